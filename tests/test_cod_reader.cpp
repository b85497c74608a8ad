// The decoder entry: whole files to programs, and every structural error.
#include "app/cod/cod_reader.h"
#include "app/cod/limits.h"

#include "support/cod_builder.h"
#include "support/cod_fixtures.h"

#include <QTest>
#include <QtEndian>

using namespace cod;
using namespace codbuild;

namespace {

// The decoded program is thrown away; what counts is the CodError message. A file that decodes
// without error gives a fixed text instead, so an error row whose damage goes unnoticed fails with
// a readable difference. Other exception types are not caught here.
QString error_of(const QByteArray& data)
{
    try {
        decode(data);
    } catch (const CodError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Overwrites as many bytes as the replacement holds, so inside the data the length and every later
// offset stay put. The array is taken by value, which leaves the caller's base intact and lets
// calls nest.
QByteArray with(QByteArray data, qsizetype at, const QByteArray& replacement)
{
    data.replace(at, replacement.size(), replacement);
    return data;
}

}  // namespace

class TestCodReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallest_complete_file()
    {
        // The layout written out byte by byte.
        QByteArray expected(64, '\0');
        expected.replace(0, 2, bytes({0x08, 0x7F}));
        // The body end is exclusive: the marker at 33 takes 4 bytes and its record 3, so 33 + 7 =
        // 40. The system variable table starts there, here with a count of zero.
        expected.replace(13, 4, u32(40));
        expected.replace(17, 4, u32(44));
        expected[25] = 9;
        // After the two marker bytes comes the record length 3, low byte first, then the record
        // itself: flag 0, terminator 0x01 and code 0x3E (62), the END statement.
        expected.replace(33, 7, bytes({0x0D, 0x00, 0x03, 0x00, 0x00, 0x01, 0x3E}));
        expected.replace(44, 7, bytes({0x01, 0x00, 0x04}) + "MAIN");
        // Checks the builder against the hand-written bytes first, because the other tests rely on
        // its layout.
        QCOMPARE(codfixtures::minimal(), expected);

        const Program program = decode(expected);
        QCOMPARE(program.name, "MAIN");
        QCOMPARE(program.lines, (QStringList{"PROGRAM MAIN", "BEGIN", "END MAIN"}));
        // Lines are counted from 1 here, while the list index of BEGIN is 1.
        QCOMPARE(program.begin_line, 2);
        QCOMPARE(program.unknown, 0);
        QVERIFY(program.symbols.isEmpty());
    }

    void tour()
    {
        const Program program = decode(codfixtures::tour());
        QCOMPARE(program.lines, codfixtures::tour_lines());
        QCOMPARE(program.name, "tour");
        // The search starts at index 17 to pass over any earlier BEGIN line; the + 1 turns the
        // index into a line number.
        QCOMPARE(program.begin_line, program.lines.indexOf("BEGIN", 17) + 1);
        QCOMPARE(program.unknown, 1);
        QCOMPARE(program.symbols.value(0x02000010), "$PROG_SPD_OVR");
        QCOMPARE(program.symbols.value(0x0107), "helper");
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        const QByteArray base = codfixtures::minimal();
        QTest::newRow("63 bytes") << base.left(63) << "não é um .cod do C5G";
        QTest::newRow("magic") << with(base, 1, bytes({0x7E})) << "não é um .cod do C5G";
        QTest::newRow("end 32") << with(base, 13, u32(32)) << "fim do corpo fora do arquivo";
        QTest::newRow("end at the length") << with(base, 13, u32(64)) << "fim do corpo fora do arquivo";
        // The low 31 bits are the valid end 40, so a reader that lost the top bit, or took the
        // value as signed, would go wrong here.
        QTest::newRow("end past 2^31") << with(base, 13, u32(0x80000028)) << "fim do corpo fora do arquivo";
        QTest::newRow("module table outside") << with(base, 17, u32(62)) << "tabela de módulos fora do arquivo";
        // From 60 the table has room for its count of 2 and one entry (length 1, "A"). The second
        // entry's length would lie at 64, which is the 0x40 in the message. At 62 the table is
        // refused as a whole.
        QTest::newRow("module table cut") << with(with(base, 17, u32(60)), 60, u16(2) + bytes({1, 65}))
                                           << "tabela de módulos incompleta: byte além do fim em 0x40";
        QTest::newRow("no main BEGIN") << with(base, 33, bytes({0x0E})) << "corpo do programa não encontrado";
        // The record starts at 37, so a length of 6 would reach 43, past the body end at 40.
        QTest::newRow("body does not frame") << with(base, 35, u16(6)) << "corpo do programa não encontrado";
        QTest::newRow("no declaration start") << with(base, 25, bytes({5})) << "declarações não reconhecidas";
        QTest::newRow("declarations miss BEGIN") << with(base, 25, bytes({12, 0})) << "declarações não reconhecidas";
        // The record is only flag and terminator at 37 and 38. Its code would be at 39 (0x27), and
        // the read stops at the record's end although the file goes on.
        QTest::newRow("statement code missing")
            << CodFile{.body = {bytes({0x00, 0x01})}}.build()
            << "corpo do programa incompleto: byte além do fim em 0x27";
        // Flag, two operand bytes, terminator and code fill 37 to 41, so the 4-byte id starts at
        // 42 (0x2a) with only 3 bytes left.
        QTest::newRow("system variable id missing")
            << CodFile{.body = {statement(op::small(2), 82, bytes({1, 2, 3}))}}.build()
            << "corpo do programa incompleto: leitura de 4 bytes além do fim em 0x2a";
    }

    void errors()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        QCOMPARE(error_of(data), message);
    }

    void the_lowest_start_that_reaches_the_marker_wins()
    {
        // A blank line at 25 and the program item behind it: starts 25 and 27
        // both walk up to the marker.
        CodFile file;
        // The empty first line in the result shows that 25 was taken; a start at 27 would lose it
        // without any error.
        file.declarations = item::blank() + item::program();
        QCOMPARE(decode(file.build()).lines, (QStringList{"", "PROGRAM MAIN", "BEGIN", "END MAIN"}));
        // A routine item (kind 8) is never tried as a start, though its walk
        // would end at the marker.
        file.declarations = item::Routine{"R", 1}.build();
        QCOMPARE(error_of(file.build()), "declarações não reconhecidas");
    }

    void markers_inside_the_declarations_are_passed_over()
    {
        // Every comment holds main BEGIN markers that frame; no walk ends at
        // them, so the marker behind the comments is the program's body.
        const int comments = 3000;
        const Program program = decode(codfixtures::marker_chain(comments));
        QCOMPARE(program.begin_line, comments + 2);
        QCOMPARE(program.lines.size(), comments + 3);
        // The CR byte (0x0D) of each marker is written as a blank.
        QVERIFY(program.lines[1].startsWith(INDENT + QChar(u' ') + QChar(0) + QChar(3)));
        QCOMPARE(program.lines.last(), "END MAIN");
    }

    void damaged_system_variables_name_nothing()
    {
        CodFile file;
        // The declared variable and the system variable share the id 0x0500. While the table is
        // readable, its name wins and gets a "$" in front.
        file.declarations = item::program() + item::var({{"ovr", 0x0500}}, bytes({0xFF, 1}));
        file.body = {statement(op::ident(0x0500), 20)};
        file.sysvars = {{"ARM_OVR", 0x0500}};
        QCOMPARE(decode(file.build()).lines[3], "  DELAY $ARM_OVR");
        // Table count larger than its entries: the id runs past the file.
        QByteArray damaged = file.build();
        // The header field at 13 is the body end, which is also where the table's count stands.
        const qint64 end = qFromLittleEndian<quint32>(damaged.constData() + 13);
        damaged.replace(end, 2, u16(40));
        const Program program = decode(damaged);
        QCOMPARE(program.lines[3], "  DELAY ovr");
        // The first table entry is still intact, yet it names nothing either: one bad read drops
        // the table as a whole and the declared name is used.
        QCOMPARE(program.symbols, (QHash<quint32, QString>{{0x0500, "ovr"}}));
    }

    void unknown_adds_routine_and_main_bodies()
    {
        item::Routine routine{"R", 0x0201};
        routine.with_body = true;
        routine.body = {statement({}, 5), statement(op::ident(0xABCD), 20)};
        CodFile file;
        file.declarations = item::program() + routine.build();
        file.body = {statement({}, 227), statement({}, 28), statement({}, 30)};
        const Program program = decode(file.build());
        // Two come from the routine (code 5 and the id without a name) and two from the main body
        // (code 227 and the IF without a condition). The ENDIF is not counted.
        QCOMPARE(program.unknown, 4);
        QCOMPARE(program.lines[3], QString::fromUtf8("  \u2039instrução 0x05\u203a"));
        QCOMPARE(program.lines[4], QString::fromUtf8("  DELAY \u2039" "0000abcd\u203a"));
    }

    void a_record_of_nots_is_cut_and_counted()
    {
        const Program program = decode(codfixtures::not_record());
        const QString& line = program.lines[2];
        // The bound covers the whole line, indentation and "IF" included; the mark is added on top
        // of it.
        QCOMPARE(line.size(), MAX_LINE + CUT.size());
        QVERIFY(line.startsWith("  IF NOT NOT NOT "));
        QVERIFY(line.endsWith(CUT));
        QCOMPARE(program.unknown, 1);
    }

    void deep_blocks_are_written_at_the_indentation_cap()
    {
        const int depth = 20000;
        const Program program = decode(codfixtures::nested_ifs(depth));
        const qsizetype first = program.begin_line;  // 0-based index of the first body line
        // The first body line already has one level, so index MAX_INDENT - 1 is the last line that
        // fits. The next one keeps the same indentation and gets the mark.
        QCOMPARE(program.lines[first + MAX_INDENT - 1], INDENT.repeated(MAX_INDENT) + "IF 65 THEN");
        QCOMPARE(program.lines[first + MAX_INDENT], INDENT.repeated(MAX_INDENT) + CUT + "IF 66 THEN");
        // The last ENDIF is back at one level, so the real depth is still tracked past the cap and
        // only the written blanks are limited.
        QCOMPARE(program.lines[first + 2 * depth - 1], "  ENDIF");
        QCOMPARE(program.lines.last(), "END MAIN");
        // Past the cap every line counts, the IFs and their ENDIFs.
        QCOMPARE(program.unknown, 2 * (depth - MAX_INDENT));
    }

    void output_is_bounded_by_the_input()
    {
        // A long module name written by every CALL: far more text than bytes.
        const QByteArray module(255, 'M');
        CodFile file;
        file.modules = {{1, module}};
        // Each record is 5 bytes but asks for a line of 262 characters: 7 for the indented "CALL "
        // and 255 for the name.
        for (int i = 0; i < 4000; ++i)
            file.body.append(statement({}, 226, bytes({0, 1})));
        const QByteArray data = file.build();
        const Program program = decode(data);
        qint64 written = 0;
        for (const QString& line : program.lines)
            written += line.size();
        // The mark is allowed for once per line on top of the budget, because a line that no
        // longer fits is still written as the mark.
        QVERIFY(written <= OUTPUT_PER_BYTE * data.size() + program.lines.size() * CUT.size());
        QCOMPARE(program.lines[2], "  CALL " + QString::fromLatin1(module));
        QCOMPARE(program.lines[program.lines.size() - 2], CUT);
        // No line is dropped when the budget runs out: PROGRAM, BEGIN, 4000 calls and END MAIN.
        // Line numbers therefore stay right.
        QCOMPARE(program.lines.size(), 4003);
        QVERIFY(program.unknown > 0);
    }
};

QTEST_GUILESS_MAIN(TestCodReader)
#include "test_cod_reader.moc"
