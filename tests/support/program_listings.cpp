/*
 * Supplies the listings and compiled programs of one invented cell, made to agree with each other.
 * The program names in progdata() reappear in memdata() with their file paths, and write_cell()
 * puts files built by cod() at those paths. A change to a name or path in one place therefore has
 * to be made in the others too.
 */
#include "support/program_listings.h"

#include "support/cod_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace program_listings {

// The owner "PECA_LONGA~" is cut short and fits three programs in memdata(), while "LIB_ESPERA~"
// fits one. LOGGER has neither "Hold" nor a call chain, unlike the other two. The literal is split
// after "\x87" because a hex escape would take the following "a" as another digit.
QByteArray progdata()
{
    // "\xc4" is U+2500 in code page 850, "\x87" is "ç".
    return "Program state of controller C5G-4242\r\n"
           "Program CELL_MAIN:\r\n"
           "Hold,Detached  1  5  0  100%  Running  42  CELL_MAIN\r\n"
           "Call Chain for program CELL_MAIN\r\n"
           "Call        Owner         Line  Type     Status\r\n"
           "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4  \xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4  \xc4\xc4\xc4\xc4  "
           "\xc4\xc4\xc4\xc4\xc4\xc4  \xc4\xc4\xc4\xc4\xc4\xc4\r\n"
           "WAIT_DI     LIB_ESPERA~   17    Routine  Aguardando I12_Pe\x87" "aOk   \r\n"
           "PICK        PECA_LONGA~   33    Call     -\r\n"
           "CELL_MAIN   CELL_MAIN     42    Main     -\r\n"
           "\r\n"
           "Sysvars of CELL_MAIN\r\n"
           "  $PROG_SPD_OVR  100\r\n"
           "Program LOGGER:\r\n"
           "Detached  0  1  0  5%  Running  3  LOGGER\r\n"
           "Program ARM2_MAIN:\r\n"
           "Hold  2  5  0  100%  Paused  12  ARM2_MAIN\r\n"
           "Call Chain for program ARM2_MAIN\r\n"
           "ARM2_MAIN   ARM2_MAIN     12    Main     Em pausa\r\n"
           "<DIR>\r\n";
}

// The entries differ on purpose-relevant points: PECA_LONGA_C has no Codfile and "-" for its time,
// LIB_ESPERA has no CTime line, and PECA_LONGA_B has text after its time.
QByteArray memdata()
{
    return "Loaded programs\r\n"
           "CELL_MAIN (P,L)\r\n"
           "    Codfile: UD:\\CELL\\CELL_MAIN.COD\r\n"
           "    Varfile: UD:\\CELL\\CELL_MAIN.VAR\r\n"
           "    CTime:   2024-03-01 08:15:00\r\n"
           "PECA_LONGA_A (P,L)\r\n"
           "    Codfile: UD:\\CELL\\PROG\\PECA_LONGA_A.COD\r\n"
           "    CTime:   2024-03-02 09:00:00\r\n"
           "PECA_LONGA_B (P,L)\r\n"
           "    Codfile: UD:\\CELL\\PROG\\PECA_LONGA_B.COD\r\n"
           "    CTime:   2024-03-02 09:30:00  (recompilado)\r\n"
           "PECA_LONGA_C (V,-)\r\n"
           "    Varfile: UD:\\CELL\\PECA_LONGA_C.VAR\r\n"
           "    CTime:   -\r\n"
           "LIB_ESPERA (P,L)\r\n"
           "    Codfile: UD:\\LIB\\LIB_ESPERA.COD\r\n"
           "ARM2_MAIN (P,L)\r\n"
           "    Codfile: UD:\\ARM2_MAIN.COD\r\n"
           "    CTime:   2024-02-20 17:00:00\r\n";
}

// Holds the LOGGER entry of progdata() alone, so no program in it shows "Hold".
QByteArray progdata_without_motion()
{
    return "Program LOGGER:\r\n"
           "Detached  0  1  0  5%  Running  3  LOGGER\r\n";
}

// Builds a small program with a variable, one call statement for each name in `calls`, and a
// comment at either end. Without calls the body has three statements.
QByteArray cod(const QByteArray& name, const QList<QByteArray>& calls, const QByteArray& date)
{
    using namespace codbuild;
    constexpr quint32 COUNTER = 0x100;
    constexpr quint32 FIRST_CALLED = 0x200;
    CodFile file;
    file.program_name = name;
    QList<std::pair<QByteArray, quint32>> names{{"contador", COUNTER}};
    // Called programs are numbered from 0x200 in list order, so two calls get 0x200 and 0x201. The
    // loop that writes the call statements computes the same numbers, and the two must stay in
    // step.
    for (qsizetype i = 0; i < calls.size(); ++i)
        names.append({calls.at(i), FIRST_CALLED + quint32(i)});
    file.declarations = item::comment("--$PROP_DATE: " + date + " $") + item::program() + item::var_heading()
        + item::var(names, bytes({0xFF, 1}));
    // The zero byte is added explicitly, since a QByteArray made from a literal does not count the
    // literal's terminator.
    file.body = {statement({}, 10, "-- pega a pe\x87" "a" + bytes({0})),
                 statement(op::ident(COUNTER) + op::small(2), 54)};
    for (qsizetype i = 0; i < calls.size(); ++i)
        file.body.append(statement(op::call(FIRST_CALLED + quint32(i)) + op::ident(COUNTER), 68));
    file.body.append(statement({}, 10, "--   fim  " + bytes({0})));
    return file.build();
}

// Creates the parent folders first, because opening a QFile does not. An existing file is
// replaced, and a short write counts as failure.
bool write_file(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The style decides only the device folder names, "UD:" and "VD:" or "UD" and "VD". The chain
// stops at the first failure and leaves what was written before it.
bool write_cell(const QString& root, bool colon_style)
{
    const QString ud = root + (colon_style ? QStringLiteral("/UD:") : QStringLiteral("/UD"));
    const QString vd = root + (colon_style ? QStringLiteral("/VD:") : QStringLiteral("/VD"));
    // PECA_LONGA_C gets no file, in line with its entry in memdata(). CELL_MAIN calls PECA_LONGA_B
    // alone, which singles out one of the three programs the cut owner name fits.
    return QDir().mkpath(vd + QStringLiteral("/file")) && write_file(vd + QStringLiteral("/mem/progdata.lst"), progdata())
        && write_file(vd + QStringLiteral("/mem/memdata.lst"), memdata())
        && write_file(ud + QStringLiteral("/CELL/CELL_MAIN.COD"), cod("CELL_MAIN", {"PECA_LONGA_B"}))
        && write_file(ud + QStringLiteral("/CELL/PROG/PECA_LONGA_A.COD"), cod("PECA_LONGA_A"))
        && write_file(ud + QStringLiteral("/CELL/PROG/PECA_LONGA_B.COD"), cod("PECA_LONGA_B"))
        && write_file(ud + QStringLiteral("/LIB/LIB_ESPERA.COD"), cod("LIB_ESPERA"))
        && write_file(ud + QStringLiteral("/ARM2_MAIN.COD"), cod("ARM2_MAIN"));
}

}  // namespace program_listings
