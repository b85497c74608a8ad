#include "app/program/program_reader.h"

#include "app/cod/cod_reader.h"
#include "app/ftp/ftp_client.h"
#include "app/util/codepage.h"
#include "support/cod_fixtures.h"
#include "support/error_kind.h"
#include "support/fake_clock.h"
#include "support/local_ftp_server.h"
#include "support/program_listings.h"
#include "support/scripted_ftp_peer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace program_reader;
using Reply = ScriptedFtpPeer::Reply;

namespace {

const QString USER = QStringLiteral("robo");
const QString PASSWORD = QStringLiteral("s3nha");
const QString NOT_LOADED = QStringLiteral("Programa não encontrado na lista de programas carregados (memData)");
const QString NO_PDL = QStringLiteral("o controlador não entrega o texto (.pdl) por FTP; ");
// What the page adds when the controller refuses the compiled program.
QString cod_refused(const QString& reply = QStringLiteral("550 No such file or directory."))
{
    return QStringLiteral("; o controlador recusou o programa compilado (.cod): ") + reply;
}
// The running program of the sample cell and its compiled file.
const QString CURRENT = QStringLiteral("PECA_LONGA_B");
const QString CURRENT_COD = QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.COD");

RobotConfig robot_at(const QString& host, int port, const QString& remote_dir)
{
    RobotConfig robot;
    robot.host = host;
    robot.port = port;
    robot.user = USER;
    robot.remote_dir = remote_dir;
    robot.timeout_seconds = 5;
    return robot;
}

// What a reader sends to enter a folder, to fetch a file and to list a
// folder; without the colon style every folder is entered from "/".
QStringList enter(const QString& folder, bool colon_style)
{
    QStringList commands{QStringLiteral("CWD ") + folder};
    if (!colon_style)
        commands.prepend(QStringLiteral("CWD /"));
    return commands;
}

QStringList fetch(const QString& folder, const QString& name, bool colon_style = true)
{
    return enter(folder, colon_style) + QStringList{"TYPE I", "PASV", "RETR " + name};
}

QStringList listing(const QString& folder, bool colon_style = true)
{
    return enter(folder, colon_style) + QStringList{"TYPE A", "PASV", "NLST", "TYPE I"};
}

QStringList opening(const QString& remote_dir, const QString& password_shown = QStringLiteral("******"))
{
    return {"USER " + USER, "PASS " + password_shown, "CWD " + remote_dir, "TYPE I"};
}

QByteArray cp850_text(const QStringList& lines)
{
    return codepage::encode_strict(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), QStringLiteral("cp850"));
}

QStringList decoded(const QByteArray& cod)
{
    return cod::decode(cod).lines;
}

// A text copy of a program of the cell: its source, or an older one whose
// first comment reads otherwise.
QByteArray copy_of(const QString& program, bool current = true)
{
    QStringList lines = decoded(program_listings::cod(program.toLatin1()));
    if (!current)
        lines.replaceInStrings(QString::fromUtf8("pega a peça"), QString::fromUtf8("pega outra peça"));
    return cp850_text(lines);
}

// Content the decoder refuses, holding one length-prefixed name.
const QByteArray NOT_A_COD("XX\x05" "ABCDE");

// The sample cell served by a real FTP server, its devices folders of one
// temporary root.
class Cell {
public:
    // Each command that begins with the first text of a pair in `replies`
    // is answered with the second.
    explicit Cell(bool colon_style = true, const QList<std::pair<QString, QString>>& replies = {})
        : colon_style_(colon_style)
    {
        if (!root_.isValid() || !program_listings::write_cell(root_.path(), colon_style))
            throw std::runtime_error("cannot lay out the cell");
        LocalFtpServer::Behaviour behaviour;
        behaviour.replies = replies;
        server_ = std::make_unique<LocalFtpServer>(
            QList<LocalFtpServer::User>{{USER, PASSWORD, root_.path(), QStringLiteral("elr"), {}}}, behaviour);
    }

    RobotConfig robot() const
    {
        return robot_at(server_->host(), server_->port(),
                        colon_style_ ? QStringLiteral("VD:/file") : QStringLiteral("/VD/file"));
    }

    // A file of the disks by its controller path, such as "UD:/CELL/A.bkp".
    QString path(const QString& controller_path) const { return root_.filePath(controller_path); }
    void write(const QString& controller_path, const QByteArray& content) const
    {
        if (!program_listings::write_file(path(controller_path), content))
            throw std::runtime_error("cannot write " + controller_path.toStdString());
    }
    void remove(const QString& controller_path) const
    {
        if (!QFile::remove(path(controller_path)))
            throw std::runtime_error("cannot remove " + controller_path.toStdString());
    }
    void rename(const QString& from, const QString& to) const
    {
        if (!QDir().rename(path(from), path(to)))
            throw std::runtime_error("cannot rename " + from.toStdString());
    }

    // The commands received since the last call.
    QStringList new_commands()
    {
        const QStringList all = server_->commands();
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

private:
    bool colon_style_;
    QTemporaryDir root_;
    std::unique_ptr<LocalFtpServer> server_;
    qsizetype seen_ = 0;
};

// The sample cell as a scripted peer serves it: every file in one folder
// that every CWD reaches.
void serve_cell(ScriptedFtpPeer& peer, bool with_memdata = true)
{
    peer.add_file(QStringLiteral("progdata.lst"), program_listings::progdata());
    if (with_memdata)
        peer.add_file(QStringLiteral("memdata.lst"), program_listings::memdata());
    peer.add_file(QStringLiteral("CELL_MAIN.COD"), program_listings::cod("CELL_MAIN", {"PECA_LONGA_B"}));
    peer.add_file(QStringLiteral("PECA_LONGA_B.COD"), program_listings::cod("PECA_LONGA_B"));
}

RobotConfig robot_of(const ScriptedFtpPeer& peer)
{
    return robot_at(peer.host(), peer.port(), QStringLiteral("VD:/file"));
}

qsizetype count_of(const QStringList& commands, const QString& command)
{
    return commands.count(command);
}

// The fields of a reading that tell what was found, one text.
QString describe(const Snapshot& s)
{
    QStringList chain;
    for (const auto& [program, line] : s.chain)
        chain.append(program + u':' + QString::number(line));
    QStringList arms;
    for (int arm : s.arms)
        arms.append(QString::number(arm));
    return QStringList{s.ok ? "ok" : "failed", s.error, s.main, s.program, QString::number(s.line), s.state,
                       chain.join(u','), s.compiled, s.lines ? QStringLiteral("text") : QStringLiteral("no text"),
                       s.text_note, QString::number(s.arm), arms.join(u',')}
        .join(u';');
}

}  // namespace

class TestProgramReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mem_dir_data()
    {
        QTest::addColumn<QString>("remote_dir");
        QTest::addColumn<QString>("mem");

        QTest::newRow("device folder") << "VD:/file" << "VD:/mem";
        QTest::newRow("backslashes and blanks") << " VD:\\file\\ \t" << "VD:/mem";
        QTest::newRow("device without slash") << "VD:file" << "VD:/mem";
        QTest::newRow("deeper folder") << "VD:/LOG/FILE" << "VD:/LOG/mem";
        QTest::newRow("absolute folder") << "/logs/file" << "/logs/mem";
        QTest::newRow("root folder") << "/file" << "mem";
        QTest::newRow("bare name") << "file" << "mem";
        QTest::newRow("device alone") << "VD:" << "mem";
        QTest::newRow("empty") << "" << "mem";
        QTest::newRow("upper-case FILE without slash") << "VD:FILE" << "mem";
    }

    void mem_dir()
    {
        QFETCH(QString, remote_dir);
        QFETCH(QString, mem);
        QCOMPARE(program_reader::mem_dir(remote_dir), mem);
    }

    void folders_up_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QStringList>("folders");

        QTest::newRow("stops at the drive root") << "UD:/A/B" << 3 << QStringList{"UD:/A/B", "UD:/A"};
        QTest::newRow("top folder without colon") << "UD/A/B" << 3 << QStringList{"UD/A/B", "UD/A", "UD"};
        QTest::newRow("three levels at most") << "UD:/A/B/C/D" << 3 << QStringList{"UD:/A/B/C/D", "UD:/A/B/C", "UD:/A/B"};
        QTest::newRow("one name") << "A" << 3 << QStringList{"A"};
        QTest::newRow("empty") << "" << 3 << QStringList{};
        QTest::newRow("drive root") << "UD:" << 3 << QStringList{};
        QTest::newRow("no levels") << "UD:/A" << 0 << QStringList{};
    }

    void folders_up()
    {
        QFETCH(QString, folder);
        QFETCH(int, levels);
        QFETCH(QStringList, folders);
        QCOMPARE(program_reader::folders_up(folder, levels), folders);
    }

    void text_lines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("CR LF") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
        QTest::newRow("one empty line kept") << QByteArray("A\n\n") << QStringList{"A", ""};
        QTest::newRow("no final LF") << QByteArray("A") << QStringList{"A"};
        QTest::newRow("several CRs") << QByteArray("A\r\r\n") << QStringList{"A"};
        QTest::newRow("NUL bytes vanish") << QByteArray("A\0B\n", 4) << QStringList{"AB"};
        QTest::newRow("UTF-8 beside code page 850")
            << QByteArray("pe\xc3\xa7" "a\npe\x87" "a\n") << QStringList{QString::fromUtf8("peça"), QString::fromUtf8("peça")};
    }

    void text_lines()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, lines);
        QCOMPARE(program_reader::text_lines(data, QStringLiteral("cp850")), lines);
    }

    // The sample cell on a real server, read with the real clock.
    void reads_the_running_program()
    {
        Cell cell;
        ProgramReader reader(cell.robot());
        const Snapshot snap = reader.read(PASSWORD);

        QVERIFY(snap.ok);
        QCOMPARE(snap.error, QString());
        QCOMPARE(snap.arms, (QList<int>{1, 2}));
        QCOMPARE(snap.arm, 1);
        QCOMPARE(snap.main, QStringLiteral("CELL_MAIN"));
        QCOMPARE(snap.state, QStringLiteral("Running"));
        // The shortened owner is the program CELL_MAIN's compiled file names.
        QCOMPARE(snap.chain, (QList<ChainEntry>{{"CELL_MAIN", 42}, {CURRENT, 33}}));
        QCOMPARE(snap.program, CURRENT);
        QCOMPARE(snap.line, 33);
        QCOMPARE(snap.waiting_in, QStringLiteral("WAIT_DI"));
        QCOMPARE(snap.status, QString::fromUtf8("Aguardando I12_PeçaOk"));
        QCOMPARE(snap.inner, QString());
        QCOMPARE(snap.compiled, QStringLiteral("2024-03-02 09:30:00"));
        QCOMPARE(snap.lines, std::optional(decoded(program_listings::cod("PECA_LONGA_B"))));
        QCOMPARE(snap.text_source, "traduzido do .cod pelo app (" + CURRENT_COD + ")");
        QCOMPARE(snap.text_note, QString());
        QVERIFY(snap.symbols.isEmpty());
        QCOMPARE(snap.read_at.size(), 8);
        QVERIFY(snap.seconds > 0.0);
    }

    // Every command of a first and of a steady reading, with and without the
    // colon style; without it the top folder UD lies within the three
    // folders searched for copies.
    void command_orders_data()
    {
        QTest::addColumn<bool>("colon_style");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("steady");

        const QStringList colon = opening("VD:/file") + listing("VD:/mem") + fetch("VD:/mem", "progdata.lst")
            + fetch("VD:/mem", "memdata.lst") + fetch("UD:/CELL", "CELL_MAIN.COD")
            + fetch("UD:/CELL/PROG", "PECA_LONGA_B.pdl") + fetch("UD:/CELL/PROG", "PECA_LONGA_B.COD")
            + listing("UD:/CELL/PROG") + listing("UD:/CELL") + QStringList{"QUIT"};
        QTest::newRow("colon style") << true << colon
                                     << opening("VD:/file") + fetch("VD:/mem", "progdata.lst") + QStringList{"QUIT"};
        const QStringList plain = opening("/VD/file") + listing("/VD/mem", false)
            + fetch("/VD/mem", "progdata.lst", false) + fetch("/VD/mem", "memdata.lst", false)
            + fetch("UD/CELL", "CELL_MAIN.COD", false) + fetch("UD/CELL/PROG", "PECA_LONGA_B.pdl", false)
            + fetch("UD/CELL/PROG", "PECA_LONGA_B.COD", false) + listing("UD/CELL/PROG", false)
            + listing("UD/CELL", false) + listing("UD", false) + QStringList{"QUIT"};
        QTest::newRow("without colon") << false << plain
                                       << opening("/VD/file") + fetch("/VD/mem", "progdata.lst", false)
                + QStringList{"QUIT"};
    }

    void command_orders()
    {
        QFETCH(bool, colon_style);
        QFETCH(QStringList, first);
        QFETCH(QStringList, steady);

        FakeClock clock;
        Cell cell(colon_style);
        ProgramReader reader(cell.robot());
        const Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(cell.new_commands(), first);
        QVERIFY(snap.lines);
        clock.advance(3);
        const Snapshot again = reader.read(PASSWORD);
        QCOMPARE(cell.new_commands(), steady);
        QCOMPARE(describe(again), describe(snap));
        QCOMPARE(again.lines, snap.lines);
        QCOMPARE(again.text_source, snap.text_source);
    }

    void arm_choice_data()
    {
        QTest::addColumn<int>("arm");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("source");

        QTest::newRow("arm 1") << 1 << 1 << CURRENT << "traduzido do .cod pelo app (" + CURRENT_COD + ")";
        // A program directly under a drive root has no folder to search.
        QTest::newRow("arm 2") << 2 << 2 << "ARM2_MAIN" << "traduzido do .cod pelo app (UD:/ARM2_MAIN.COD)";
        QTest::newRow("an arm without motion") << 3 << 1 << CURRENT << "traduzido do .cod pelo app (" + CURRENT_COD + ")";
    }

    void arm_choice()
    {
        QFETCH(int, arm);
        QFETCH(int, shown);
        QFETCH(QString, program);
        QFETCH(QString, source);

        Cell cell;
        ProgramReader reader(cell.robot());
        reader.arm = arm;
        const Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(snap.arm, shown);
        QCOMPARE(snap.arms, (QList<int>{1, 2}));
        QCOMPARE(snap.program, program);
        QCOMPARE(snap.text_source, source);
        QCOMPARE(reader.arm.load(), arm);
        const QStringList commands = cell.new_commands();
        QCOMPARE(count_of(commands, "NLST"), shown == 2 ? 1 : 3);
    }

    // A mem folder that cannot be entered: one long error, a minute without
    // sessions, then the folder is looked for again.
    void mem_folder_missing()
    {
        FakeClock clock;
        Cell cell;
        cell.rename(QStringLiteral("VD:/mem"), QStringLiteral("VD:/mem.off"));
        ProgramReader reader(cell.robot());
        const Snapshot refused = reader.read(PASSWORD);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith(QStringLiteral("Pasta VD:/mem não disponível neste controlador (550 ")),
                 qPrintable(refused.error));
        QVERIFY(refused.error.endsWith(u')'));
        QCOMPARE(refused.seconds, 0.0);
        QCOMPARE(cell.new_commands(), opening("VD:/file") + QStringList({"CWD VD:/mem", "QUIT"}));

        cell.rename(QStringLiteral("VD:/mem.off"), QStringLiteral("VD:/mem"));
        clock.advance(30);
        const Snapshot paused = reader.read(PASSWORD);
        QCOMPARE(paused.error, QStringLiteral("Pasta VD:/mem não disponível neste controlador"));
        QVERIFY(!paused.ok);
        QCOMPARE(paused.seconds, 0.0);
        QCOMPARE(paused.read_at, QStringLiteral("14:00:30"));
        QCOMPARE(cell.new_commands(), QStringList{});

        clock.advance(31);
        const Snapshot back = reader.read(PASSWORD);
        QVERIFY(back.ok);
        QCOMPARE(back.program, CURRENT);
        QCOMPARE(cell.new_commands().mid(4, 5), listing("VD:/mem"));
    }

    // A progdata file whose name was learnt and that then goes: handled as a
    // missing mem folder, and found under its new name after the pause.
    void progdata_renamed()
    {
        FakeClock clock;
        Cell cell;
        ProgramReader reader(cell.robot());
        QVERIFY(reader.read(PASSWORD).ok);
        cell.new_commands();

        cell.rename(QStringLiteral("VD:/mem/progdata.lst"), QStringLiteral("VD:/mem/PROGDATA.LST"));
        clock.advance(3);
        const Snapshot refused = reader.read(PASSWORD);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith(QStringLiteral("Pasta VD:/mem não disponível neste controlador (550 ")),
                 qPrintable(refused.error));
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst") + QStringList{"QUIT"});

        clock.advance(61);
        const Snapshot back = reader.read(PASSWORD);
        QVERIFY(back.ok);
        const QStringList commands = cell.new_commands();
        QCOMPARE(commands.mid(4, 9), listing("VD:/mem") + fetch("VD:/mem", "PROGDATA.LST"));
    }

    // The controller's refusal is quoted with its control characters as
    // marks, and the quote keeps its bound: a mark that would pass it goes.
    void mem_folder_refused_with_control_characters_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("quoted");
        const QString escape = QString::fromLatin1("\x1b[31m\x07") + QChar(0);
        QTest::newRow("short") << QStringLiteral("550 ") + escape + QStringLiteral(" negado\x01")
                               << "550 ^[[31m^G^@ negado^A";
        QTest::newRow("past the bound") << QStringLiteral("550 ") + QString(50, u'x') + QString::fromLatin1("\x1b[31mABC")
                                        << QStringLiteral("550 ") + QString(50, u'x') + QStringLiteral("^[[31m");
        QTest::newRow("a mark across the bound") << QStringLiteral("550 ") + QString(55, u'x') + QString::fromLatin1("\x07y")
                                                 << QStringLiteral("550 ") + QString(55, u'x');
    }

    void mem_folder_refused_with_control_characters()
    {
        QFETCH(QString, reply);
        QFETCH(QString, quoted);
        Cell cell(true, {{QStringLiteral("CWD VD:/mem"), reply}});
        ProgramReader reader(cell.robot());
        const Snapshot refused = reader.read(PASSWORD);
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("Pasta VD:/mem não disponível neste controlador (") + quoted + u')');
    }

    void mem_folder_without_progdata()
    {
        Cell cell;
        cell.remove(QStringLiteral("VD:/mem/progdata.lst"));
        ProgramReader reader(cell.robot());
        const Snapshot snap = reader.read(PASSWORD);
        QVERIFY(!snap.ok);
        QCOMPARE(snap.error,
                 QStringLiteral("Pasta VD:/mem não disponível neste controlador (progdata não encontrado em VD:/mem)"));
        QCOMPARE(snap.seconds, 0.0);
    }

    // Where the current program's text comes from, by the files beside and
    // above its compiled file. A file is "path=kind": the program's source
    // ("match"), an older copy ("stale"), another program ("other"), empty,
    // content the decoder refuses ("not-a-cod"), a partly decodable program
    // ("partial") or no file ("missing").
    void text_sources_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text_from");  // a path, "cod" for the decoded .cod, "" for none
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("symbols");

        const QString pdl = QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.pdl");
        const QString bkp = QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.bkp");
        const QString above = QStringLiteral("UD:/CELL/PECA_LONGA_B.pdl~");
        const auto copy = [](const QString& path) {
            return "backup " + path + QStringLiteral(" (conferido com o .cod em execução)");
        };
        const auto stale = [](const QString& path) {
            return "o backup " + path + QStringLiteral(" está desatualizado (diferente do .cod em execução)");
        };
        const QString refused_cod = QStringLiteral("não foi possível ler o .cod (não é um .cod do C5G)");
        const QString no_copy = QStringLiteral("não há backup (.bkp) do programa");
        const QString decoded_cod = "traduzido do .cod pelo app (" + CURRENT_COD + ")";

        QTest::newRow(".pdl beside the .cod, unchecked")
            << QStringList{pdl + "=other", bkp + "=match"} << pdl << "texto (.pdl) do controlador" << "" << QStringList{};
        QTest::newRow("empty .pdl") << QStringList{pdl + "=empty"} << pdl << "texto (.pdl) do controlador" << ""
                                    << QStringList{};
        QTest::newRow("proven copy") << QStringList{bkp + "=match"} << bkp << copy(bkp) << "" << QStringList{};
        QTest::newRow("copy listed in upper case")
            << QStringList{"UD:/CELL/PROG/PECA_LONGA_B.BKP=match"} << "UD:/CELL/PROG/PECA_LONGA_B.BKP"
            << copy("UD:/CELL/PROG/PECA_LONGA_B.BKP") << "" << QStringList{};
        QTest::newRow("older copy, proven one above")
            << QStringList{bkp + "=stale", above + "=match"} << above << copy(above) << "" << QStringList{};
        QTest::newRow(".pdl above is a copy")
            << QStringList{"UD:/CELL/PECA_LONGA_B.pdl=match"} << "UD:/CELL/PECA_LONGA_B.pdl"
            << copy("UD:/CELL/PECA_LONGA_B.pdl") << "" << QStringList{};
        QTest::newRow("older copy, decoded .cod") << QStringList{bkp + "=stale"} << "cod" << decoded_cod << ""
                                                  << QStringList{};
        QTest::newRow("partly decoded") << QStringList{CURRENT_COD + "=partial"} << "cod"
                                        << "traduzido do .cod pelo app (" + CURRENT_COD
                + QString::fromUtf8(", 1 linha(s) com trechos não reconhecidos ‹…›)")
                                        << "" << QStringList{};
        QTest::newRow("two older copies, .cod refused")
            << QStringList{CURRENT_COD + "=not-a-cod", bkp + "=stale", above + "=stale"} << "" << ""
            << NO_PDL + stale(above) + "; " + refused_cod << QStringList{"ABCDE"};
        QTest::newRow("no copy, no .cod") << QStringList{CURRENT_COD + "=missing"} << "" << ""
                                          << NO_PDL + no_copy + cod_refused() << QStringList{};
        QTest::newRow("copy without a .cod to prove it")
            << QStringList{CURRENT_COD + "=missing", bkp + "=match"} << "" << ""
            << NO_PDL + "o backup " + bkp + QStringLiteral(" não pôde ser conferido com o .cod em execução")
                + cod_refused()
            << QStringList{};
        QTest::newRow("no copy, .cod refused") << QStringList{CURRENT_COD + "=not-a-cod"} << "" << ""
                                               << NO_PDL + no_copy + "; " + refused_cod << QStringList{"ABCDE"};
    }

    void text_sources()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, text_from);
        QFETCH(QString, source);
        QFETCH(QString, note);
        QFETCH(QStringList, symbols);

        Cell cell;
        for (const QString& file : files) {
            const auto [path, kind] = std::pair(file.section(u'=', 0, 0), file.section(u'=', 1));
            if (kind == QLatin1String("missing"))
                cell.remove(path);
            else if (kind == QLatin1String("match"))
                cell.write(path, copy_of(CURRENT));
            else if (kind == QLatin1String("stale"))
                cell.write(path, copy_of(CURRENT, false));
            else if (kind == QLatin1String("other"))
                cell.write(path, copy_of(QStringLiteral("OUTRO")));
            else if (kind == QLatin1String("empty"))
                cell.write(path, {});
            else if (kind == QLatin1String("not-a-cod"))
                cell.write(path, NOT_A_COD);
            else if (kind == QLatin1String("partial"))
                cell.write(path, codfixtures::tour());
        }
        ProgramReader reader(cell.robot());
        const Snapshot snap = reader.read(PASSWORD);

        QVERIFY(snap.ok);
        QCOMPARE(snap.program, CURRENT);
        if (text_from.isEmpty()) {
            QVERIFY(!snap.lines);
        } else if (text_from == QLatin1String("cod")) {
            QFile cod(cell.path(CURRENT_COD));
            QVERIFY(cod.open(QIODevice::ReadOnly));
            QCOMPARE(snap.lines, std::optional(decoded(cod.readAll())));
        } else {
            QFile text(cell.path(text_from));
            QVERIFY(text.open(QIODevice::ReadOnly));
            QCOMPARE(snap.lines, std::optional(program_reader::text_lines(text.readAll(), QStringLiteral("cp850"))));
        }
        QCOMPARE(snap.text_source, source);
        QCOMPARE(snap.text_note, note);
        QCOMPARE(snap.symbols, symbols);
    }

    // A search that found nothing is repeated after ten minutes, or, when it
    // went without the refused .cod, as soon as the controller serves the
    // .cod; a text once found is kept until memdata shows another compile time.
    void text_cache_windows()
    {
        FakeClock clock;
        Cell cell;
        const QByteArray cod_bytes = program_listings::cod("PECA_LONGA_B");
        cell.remove(CURRENT_COD);
        ProgramReader reader(cell.robot());
        QCOMPARE(reader.read(PASSWORD).text_note, NO_PDL + "não há backup (.bkp) do programa" + cod_refused());
        cell.new_commands();

        // The failed search is not repeated; the refused .cod is asked for once at each reading.
        clock.advance(10);
        Snapshot snap = reader.read(PASSWORD);
        QVERIFY(!snap.lines);
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst")
                                          + fetch("UD:/CELL/PROG", "PECA_LONGA_B.COD") + QStringList{"QUIT"});

        // Memdata refreshed, the compile time unchanged, the .cod served
        // again: the stored failure goes and the .cod is decoded at once,
        // the .pdl window and the listings still holding.
        cell.write(CURRENT_COD, cod_bytes);
        clock.advance(300);
        snap = reader.read(PASSWORD);
        QCOMPARE(snap.lines, std::optional(decoded(cod_bytes)));
        QCOMPARE(snap.text_source, "traduzido do .cod pelo app (" + CURRENT_COD + ")");
        QVERIFY(snap.text_note.isEmpty());
        QVERIFY(snap.symbols.isEmpty());
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst")
                                          + fetch("VD:/mem", "memdata.lst") + fetch("UD:/CELL/PROG", "PECA_LONGA_B.COD")
                                          + QStringList{"QUIT"});

        // A found text outlives memdata refreshes while the compile time holds.
        clock.advance(1000);
        QVERIFY(reader.read(PASSWORD).lines);
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst")
                                          + fetch("VD:/mem", "memdata.lst") + QStringList{"QUIT"});

        // Recompiled: the next memdata refresh brings the new .cod and its text.
        const QByteArray recompiled = program_listings::cod("PECA_LONGA_B", {}, "2024-04-01");
        cell.write(CURRENT_COD, recompiled);
        const QByteArray memdata = program_listings::memdata();
        cell.write(QStringLiteral("VD:/mem/memdata.lst"),
                   QByteArray(memdata).replace("2024-03-02 09:30:00", "2024-04-01 10:00:00"));
        clock.advance(100);
        QCOMPARE(reader.read(PASSWORD).lines, std::optional(decoded(cod_bytes)));
        cell.new_commands();
        clock.advance(201);
        snap = reader.read(PASSWORD);
        QCOMPARE(snap.compiled, QStringLiteral("2024-04-01 10:00:00"));
        QCOMPARE(snap.lines, std::optional(decoded(recompiled)));
        QVERIFY(cell.new_commands().contains(QStringLiteral("RETR PECA_LONGA_B.COD")));

        // Recompiled into a .cod the decoder refuses: that failure, made
        // with the .cod at hand, is kept ten minutes.
        cell.write(CURRENT_COD, NOT_A_COD);
        cell.write(QStringLiteral("VD:/mem/memdata.lst"),
                   QByteArray(memdata).replace("2024-03-02 09:30:00", "2024-05-01 10:00:00"));
        clock.advance(301);
        snap = reader.read(PASSWORD);
        QVERIFY(!snap.lines);
        QVERIFY2(snap.text_note.endsWith(QStringLiteral("não foi possível ler o .cod (não é um .cod do C5G)")),
                 qPrintable(snap.text_note));
        cell.new_commands();
        clock.advance(10);
        QVERIFY(!reader.read(PASSWORD).lines);
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst") + QStringList{"QUIT"});

        // Ten minutes after the failed search: searched again, listings and .pdl included.
        clock.advance(590);
        QVERIFY(!reader.read(PASSWORD).lines);
        QCOMPARE(cell.new_commands(), opening("VD:/file") + fetch("VD:/mem", "progdata.lst")
                                          + fetch("VD:/mem", "memdata.lst") + fetch("UD:/CELL/PROG", "PECA_LONGA_B.pdl")
                                          + listing("UD:/CELL/PROG") + listing("UD:/CELL") + QStringList{"QUIT"});
    }

    // One refused .pdl stops .pdl requests for every program of the reader
    // for ten minutes; a .pdl among the copies still counts.
    void pdl_window()
    {
        FakeClock clock;
        Cell cell;
        cell.write(QStringLiteral("UD:/CELL/PROG/PECA_LONGA_A.pdl"), copy_of(QStringLiteral("PECA_LONGA_A")));
        ProgramReader reader(cell.robot());
        QVERIFY(reader.read(PASSWORD).lines);
        QVERIFY(cell.new_commands().contains(QStringLiteral("RETR PECA_LONGA_B.pdl")));

        const QByteArray progdata = program_listings::progdata();
        const auto running = [&](const QByteArray& owner) {
            cell.write(QStringLiteral("VD:/mem/progdata.lst"), QByteArray(progdata).replace("PECA_LONGA~ ", owner));
        };
        running("PECA_LONGA_A");
        clock.advance(10);
        Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(snap.program, QStringLiteral("PECA_LONGA_A"));
        QCOMPARE(snap.text_source,
                 QStringLiteral("backup UD:/CELL/PROG/PECA_LONGA_A.pdl (conferido com o .cod em execução)"));
        QStringList commands = cell.new_commands();
        QCOMPARE(count_of(commands, "RETR PECA_LONGA_A.pdl"), 1);
        QVERIFY(commands.indexOf("RETR PECA_LONGA_A.COD") < commands.indexOf("RETR PECA_LONGA_A.pdl"));

        reader.arm = 2;
        clock.advance(10);
        QCOMPARE(reader.read(PASSWORD).program, QStringLiteral("ARM2_MAIN"));
        QVERIFY(!cell.new_commands().contains(QStringLiteral("RETR ARM2_MAIN.pdl")));

        reader.arm = 1;
        running("LIB_ESPERA  ");
        clock.advance(581);
        snap = reader.read(PASSWORD);
        QCOMPARE(snap.program, QStringLiteral("LIB_ESPERA"));
        QVERIFY(cell.new_commands().contains(QStringLiteral("RETR LIB_ESPERA.pdl")));
    }

    // A file too large to hold counts as refused: the reading goes on without it.
    void oversized_file_counts_as_refused()
    {
        Cell cell;
        QFile pdl(cell.path(QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.pdl")));
        QVERIFY(pdl.open(QIODevice::WriteOnly));
        QVERIFY(pdl.resize(FtpClient::MAX_RETRIEVAL + 1));
        pdl.close();
        ProgramReader reader(cell.robot());
        const Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(snap.text_source, "traduzido do .cod pelo app (" + CURRENT_COD + ")");
    }

    // A program folder of more names than a log listing may hold: its copies
    // are still found, and the folder is not listed again at the next reading.
    void a_crowded_program_folder_is_searched()
    {
        FakeClock clock;
        Cell cell;
        for (int i = 0; i < 10050; ++i) {
            QFile file(cell.path(QStringLiteral("UD:/CELL/PROG/PROG_%1.cod").arg(i, 5, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString bkp = QStringLiteral("UD:/CELL/PROG/PECA_LONGA_B.bkp");
        cell.write(bkp, copy_of(CURRENT));
        ProgramReader reader(cell.robot());
        Snapshot snap;
        QCOMPARE(error_kind([&] { snap = reader.read(PASSWORD); }), QString());
        QCOMPARE(snap.error, QString());
        QCOMPARE(snap.text_source, "backup " + bkp + QStringLiteral(" (conferido com o .cod em execução)"));
        QCOMPARE(count_of(cell.new_commands(), "NLST"), 2);
        clock.advance(3);
        QCOMPARE(reader.read(PASSWORD).lines, snap.lines);
        QCOMPARE(count_of(cell.new_commands(), "NLST"), 0);
    }

    // A folder whose listing never ends counts as empty for as long as a
    // listing lasts: the readings go on, with the text decoded from the .cod.
    void an_endless_folder_counts_as_empty()
    {
        FakeClock clock;
        ScriptedFtpPeer peer;
        serve_cell(peer);
        peer.on(QStringLiteral("NLST"), Reply::transfer("progdata.lst\r\nmemdata.lst\r\n"), 1);
        peer.on(QStringLiteral("NLST"), Reply::endless_transfer("PECA_LONGA_B.bkp\r\n"));
        peer.on(QStringLiteral("RETR PECA_LONGA_B.COD"), Reply::line(QStringLiteral("550 Negado")));
        ProgramReader reader(robot_of(peer));
        for (int reading = 0; reading < 3; ++reading) {
            Snapshot snap;
            QCOMPARE(error_kind([&] { snap = reader.read(PASSWORD); }), QString());
            QVERIFY(snap.ok);
            QCOMPARE(snap.text_note, NO_PDL + QStringLiteral("não há backup (.bkp) do programa")
                                         + cod_refused(QStringLiteral("550 Negado")));
            clock.advance(3);
        }
        const QStringList commands = peer.commands();
        QCOMPARE(count_of(commands, "NLST"), 3);
        QVERIFY(!commands.contains(QStringLiteral("RETR PECA_LONGA_B.bkp")));
        clock.advance(600);
        QVERIFY(reader.read(PASSWORD).ok);
        QCOMPARE(count_of(peer.commands(), "NLST"), 5);
    }

    // Readings of listings that end early or name unknown programs, on the
    // cell's files served from one folder.
    void readings_of_listings_data()
    {
        QTest::addColumn<QByteArray>("progdata");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("memdata_fetched");

        QTest::newRow("no motion program") << program_listings::progdata_without_motion()
                                           << "ok;Nenhum programa de movimento ativo;;;0;;;;no text;;0;" << false;
        QTest::newRow("no position") << QByteArray("Program CELL_M~:\nHold 1 0 0 1% Run 5 x\n"
                                                   "Call Chain for program CELL_M~\nr LIB 3 Routine -\n")
                                     << "ok;;CELL_M~;;0;Run;;;no text;;1;1" << false;
        QTest::newRow("empty chain") << QByteArray("Program CELL_MAIN:\nHold 1 0 0 1% Run 5 x\n")
                                     << "ok;;CELL_MAIN;CELL_MAIN;5;Run;;2024-03-01 08:15:00;text;;1;1" << true;
        QTest::newRow("shortened motion program name")
            << QByteArray("Program CELL_M~:\nHold 1 0 0 1% Run 5 x\n")
            << "ok;;CELL_MAIN;CELL_M~;5;Run;;;no text;" + NOT_LOADED + ";1;1" << true;
        QTest::newRow("program memdata does not list")
            << QByteArray("Program CELL_MAIN:\nHold 1 0 0 1% Run 5 x\nCall Chain for program CELL_MAIN\n"
                          "r NOVO 7 Call -\nCELL_MAIN CELL_MAIN 9 Main -\n")
            << "ok;;CELL_MAIN;NOVO;7;Run;CELL_MAIN:9,NOVO:7;;no text;" + NOT_LOADED + ";1;1" << true;
    }

    void readings_of_listings()
    {
        QFETCH(QByteArray, progdata);
        QFETCH(QString, reading);
        QFETCH(bool, memdata_fetched);

        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("progdata.lst"), progdata);
        peer.add_file(QStringLiteral("memdata.lst"), program_listings::memdata());
        peer.add_file(QStringLiteral("CELL_MAIN.COD"), program_listings::cod("CELL_MAIN"));
        ProgramReader reader(robot_of(peer));
        const Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(describe(snap), reading);
        QVERIFY(snap.symbols.isEmpty());
        QVERIFY(snap.seconds >= 0.0);
        QCOMPARE(peer.commands().contains(QStringLiteral("RETR memdata.lst")), memdata_fetched);
    }

    // Name-list entries with folders in front, in any letter case: the bare
    // names are fetched as listed, and a later progdata entry wins.
    void mem_folder_entries()
    {
        ScriptedFtpPeer peer;
        serve_cell(peer, false);
        peer.add_file(QStringLiteral("progdata.bak"), program_listings::progdata());
        peer.add_file(QStringLiteral("MEMDATA.lst"), program_listings::memdata());
        peer.on(QStringLiteral("NLST"), Reply::transfer("VD:\\mem\\ProgData.LST\r\nmem/MEMDATA.lst\r\nprogdata.bak\r\n"));
        ProgramReader reader(robot_of(peer));
        const Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(snap.program, CURRENT);
        QCOMPARE(snap.compiled, QStringLiteral("2024-03-02 09:30:00"));
        const QStringList commands = peer.commands();
        QVERIFY(commands.contains(QStringLiteral("RETR progdata.bak")));
        QVERIFY(commands.contains(QStringLiteral("RETR MEMDATA.lst")));
        QVERIFY(!commands.contains(QStringLiteral("RETR ProgData.LST")));
    }

    // Without a memdata file every reading lists the mem folder again, and
    // the programs stay unknown.
    void mem_folder_without_memdata()
    {
        ScriptedFtpPeer peer;
        serve_cell(peer, false);
        ProgramReader reader(robot_of(peer));
        Snapshot snap = reader.read(PASSWORD);
        QCOMPARE(count_of(peer.commands(), "NLST"), 2);
        snap = reader.read(PASSWORD);
        QCOMPARE(count_of(peer.commands(), "NLST"), 3);
        QVERIFY(snap.ok);
        QCOMPARE(snap.chain, (QList<ChainEntry>{{"CELL_MAIN", 42}, {"PECA_LONGA~", 33}}));
        QCOMPARE(snap.main, QStringLiteral("CELL_MAIN"));
        QCOMPARE(snap.compiled, QString());
        QVERIFY(!snap.lines);
        QCOMPARE(snap.text_note, NOT_LOADED);
        QVERIFY(snap.symbols.isEmpty());
    }

    // Failures other than a refusal end the reading; what it stored stays
    // and no pause begins.
    void other_failures_escape()
    {
        FakeClock clock;
        ScriptedFtpPeer peer;
        serve_cell(peer);
        peer.on(QStringLiteral("RETR progdata.lst"), Reply::line(QStringLiteral("450 Ocupado")), 1);
        ProgramReader reader(robot_of(peer));
        QCOMPARE(error_kind([&] { reader.read(PASSWORD); }), QStringLiteral("FtpTransientError"));
        QCOMPARE(peer.commands().last(), QStringLiteral("QUIT"));

        // The names were kept: no listing of the mem folder this time.
        peer.on(QStringLiteral("RETR PECA_LONGA_B.COD"), Reply::line(QStringLiteral("451 Falha local")), 1);
        const qsizetype before = peer.commands().size();
        QCOMPARE(error_kind([&] { reader.read(PASSWORD); }), QStringLiteral("FtpTransientError"));
        QStringList commands = peer.commands().mid(before);
        QCOMPARE(commands.mid(4, 4), fetch("VD:/mem", "progdata.lst"));
        QCOMPARE(commands.last(), QStringLiteral("QUIT"));

        // Memdata and the caller's .cod were kept; the .pdl pause holds.
        const qsizetype second = peer.commands().size();
        QVERIFY(reader.read(PASSWORD).lines);
        commands = peer.commands().mid(second);
        QCOMPARE(commands, opening("VD:/file", PASSWORD) + fetch("VD:/mem", "progdata.lst")
                               + fetch("UD:/CELL/PROG", "PECA_LONGA_B.COD") + listing("UD:/CELL/PROG")
                               + listing("UD:/CELL") + QStringList{"QUIT"});
    }

    // A transfer that never sends a byte is a silence, not a slow link; its
    // session is dropped without QUIT, so a reading costs one time-out, not two.
    void stalled_transfer_is_a_silence()
    {
        ScriptedFtpPeer peer;
        serve_cell(peer);
        // The data comes only long after the reader has given up.
        peer.on(QStringLiteral("RETR progdata.lst"), Reply::trickled_transfer(program_listings::progdata(), 3000, 1 << 20),
                1);
        RobotConfig robot = robot_of(peer);
        robot.timeout_seconds = 1;
        ProgramReader reader(robot);
        try {
            reader.read(PASSWORD);
            QFAIL("no time-out");
        } catch (const net::TimeoutError& e) {
            QCOMPARE(e.message(), QStringLiteral("Tempo de espera esgotado (1 s) ao receber os dados da transferência FTP"));
        }
        // The peer takes the next reading's session once it has heard the
        // first to its end, some seconds on.
        ProgramReader later(robot_of(peer));
        QVERIFY(later.read(PASSWORD).ok);
        QCOMPARE(count_of(peer.commands(), "QUIT"), 1);
        QCOMPARE(peer.commands().last(), QStringLiteral("QUIT"));
    }

    // The refusal quoted in the error is stripped and cut to 60 characters.
    void long_refusal_is_cut()
    {
        ScriptedFtpPeer peer;
        const QString reply = "550 " + QString(80, u'x');
        peer.on(QStringLiteral("CWD VD:/mem"), Reply::line(reply));
        ProgramReader reader(robot_of(peer));
        QCOMPARE(reader.read(PASSWORD).error,
                 "Pasta VD:/mem não disponível neste controlador (" + reply.left(60) + ")");
    }
};

QTEST_GUILESS_MAIN(TestProgramReader)
#include "test_program_reader.moc"
