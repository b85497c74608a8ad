// The declaration walker of the .cod decoder: items, constants, variables,
// routines and their locals.
#include "app/cod/cod_reader.h"
#include "app/cod/declarations.h"

#include "support/cod_builder.h"

#include <QTest>

#include <functional>

using namespace cod;
using namespace codbuild;

namespace {

// Gaps in these tables matter to the rows: module 7 is absent and prints as "?", and 0x10000 has a
// name while 0x10001 has none.
const ModuleTable MODS{{0, "MAIN"}, {2, "UTIL"}};
const NameTable NAMES{{0x10000, "MAXN"}};
// Items are placed at this offset, behind a zero header.
constexpr qint64 AT = 40;

// lines and unknown are filled even when the call fails, so a test can check what was written
// before the error. advance keeps its -1 in that case.
struct Outcome {
    QStringList lines;
    qint64 advance = -1;  // from AT to the returned offset
    QString error;        // a CodError's text, or the read error's kind
    qsizetype unknown = 0;
};

// Puts the items behind the header, runs one walker call on them and turns exceptions into text. A
// header passed in has to be AT bytes long, or the items would not start at AT. Offsets in error
// texts count from the start of the data, so an error at the first item reads 0x28, which is 40.
Outcome run(const QByteArray& items, const std::function<qint64(Header&, qint64)>& call,
            const QByteArray& header = QByteArray(AT, '\0'))
{
    const QByteArray data = header + items;
    // The walker needs a budget here, since without one it keeps no lines to compare.
    Budget budget(1 << 30);
    Header walker(Bytes(data), MODS, NAMES, &budget);
    Outcome out;
    try {
        out.advance = call(walker, AT) - AT;
    } catch (const CodError& e) {
        out.error = e.message();
    } catch (const ReadError& e) {
        out.error = QString::fromLatin1(e.type_name());
    }
    // Read after the handlers, so output from before an error is not lost.
    out.lines = walker.lines();
    out.unknown = walker.unknown();
    return out;
}

// Closes a name that a row writes by hand as a length byte and a letter. Like any id it takes four
// bytes, which the expected advance includes.
QByteArray id()
{
    return u32(0x0100);
}

// Fits tables with the columns item, line and advance, in that order, which must exist before the
// first row. The qint64 parameter matters: streaming a plain int into a qint64 column would fail
// Qt Test's type check.
void add_item_row(const char* name, const QByteArray& item, const QString& line, qint64 advance)
{
    QTest::newRow(name) << item << line << advance;
}

}  // namespace

// Most tables here pair the raw bytes of an item with the source text expected from it. Tables for
// a single item also give its size as advance, which shows that the walker would find the next
// item in the right place.
class TestCodDeclarations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        const QByteArray note = item::comment("-- nota");
        // The same comment is printed flush left before the PROGRAM line and indented by two
        // blanks after it.
        QTest::newRow("comment before the program item") << note + item::program() << QStringList{"-- nota", "PROGRAM MAIN"}
                                                         << "";
        QTest::newRow("comment after it") << item::program() + note << QStringList{"PROGRAM MAIN", "  -- nota"} << "";
        // The indent follows the text of the lines: a comment that reads "PROGRAM x" makes the
        // next one indented, without any program item.
        QTest::newRow("comment reading PROGRAM") << item::comment("PROGRAM x") + note
                                                 << QStringList{"PROGRAM x", "  -- nota"} << "";
        QTest::newRow("comment cp850, line breaks as blanks") << item::comment("a\x87\r\nb")
                                                              << QStringList{QString::fromUtf8("aç  b")} << "";
        QTest::newRow("blank line") << item::blank() << QStringList{""} << "";
        QTest::newRow("CONST section")
            << item::const_heading() + item::integer_const("speed", 1, 5) + item::real_const("k", 2, 1.0f)
            << QStringList{"CONST", "  speed = 5", "  k = 1.0"} << "";
        // With flags 0x09 the constant carries its own CONST and stands flush left. With 0x01, as
        // in the next row, it is an indented line that relies on a heading.
        QTest::newRow("stand-alone STRING constant") << item::string_const("msg", 1, "a\\c", 0x09)
                                                     << QStringList{"CONST msg = 'a\\\\c'"} << "";
        QTest::newRow("negative integer, flags 1") << item::integer_const("n", 1, -7, 0x01) << QStringList{"  n = -7"}
                                                   << "";
        // Flag 0x08 without 0x01 makes the first two bytes a complete CONST heading. The walk goes
        // on at 0x28 + 2 = 0x2a, where the next byte is 0x00 and no item starts with that. The
        // heading is already among the lines.
        QTest::newRow("flags 0x08 read as a CONST heading")
            << item::integer_const("n", 1, 5, 0x08) << QStringList{"CONST"} << "item de declaração desconhecido 0x00 em 0x2a";
        QTest::newRow("constant type 3") << with_byte(item::integer_const("n", 1, 5), 4, 3) << QStringList{}
                                         << "constante de tipo desconhecido em 0x28";
        QTest::newRow("constant bytes 2-3 not zero") << with_byte(item::integer_const("n", 1, 5), 3, 1) << QStringList{}
                                                     << "constante de tipo desconhecido em 0x28";
        QTest::newRow("STRING running past the end") << item::string_const("msg", 1, "abc").left(16) << QStringList{}
                                                     << "constante ilegível em 0x28";
        // The text would start at 40 + 13 = 53. Adding 0xFFFFFFF0 in 32 bits would wrap to 37,
        // back inside the data, so the sum has to be wider for the constant to be found
        // unreadable.
        QTest::newRow("STRING length near 2^32")
            << bytes({7, 0, 0, 0, 4}) + u32(0xFFFFFFF0) + u32(0) + "abc" + entry("msg", 1) << QStringList{}
            << "constante ilegível em 0x28";
        // A cut number surfaces as the plain read error, while a cut STRING is reported as an
        // unreadable constant with its offset.
        QTest::newRow("INTEGER value cut") << item::integer_const("n", 1, 5).left(7) << QStringList{} << "ShortRead";
        // A second VAR heading in an open section becomes a blank line. A CONST heading closes the
        // section, so in the next row VAR is printed again.
        QTest::newRow("two VAR headings") << item::var_heading() + item::var_heading() << QStringList{"VAR", ""} << "";
        QTest::newRow("CONST closes the VAR section") << item::var_heading() + item::const_heading() + item::var_heading()
                                                      << QStringList{"VAR", "CONST", "VAR"} << "";
        QTest::newRow("0A 01") << bytes({10, 1}) << QStringList{} << "item de declaração desconhecido 0x0a em 0x28";
        QTest::newRow("0C 05") << bytes({12, 5}) << QStringList{} << "item de declaração desconhecido 0x0c em 0x28";
        QTest::newRow("08 01") << bytes({8, 1}) << QStringList{} << "item de declaração desconhecido 0x08 em 0x28";
        // The kind takes a second byte to decide, and reading that byte past the end raises
        // IndexError before any "unknown item" message.
        QTest::newRow("kind byte at the end") << bytes({10}) << QStringList{} << "IndexError";
    }

    void parse()
    {
        QFETCH(QByteArray, items);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        // The returned offset serves just to satisfy run(). The test compares the lines and the
        // error, including lines written before a failure.
        const Outcome out = run(items, [&](Header& h, qint64 p) {
            h.parse(p, p + items.size());
            return p + items.size();
        });
        QCOMPARE(out.error, error);
        QCOMPARE(out.lines, lines);
    }

    // The items must end exactly at begin. Both together take ten bytes: 10 succeeds, 9 falls
    // inside the blank-line item and fails. A start behind begin, 2 against 1, is the same error
    // and not an empty walk; equal offsets are a valid empty walk.
    void parse_ends_exactly_at_begin()
    {
        const QByteArray items = item::program() + item::blank();
        auto walk = [&](qint64 start, qint64 begin) {
            return run(items, [&](Header& h, qint64 p) {
                h.parse(p + start, p + begin);
                return p;
            });
        };
        QCOMPARE(walk(0, 0).lines, QStringList{});
        QCOMPARE(walk(0, 0).error, "");
        QCOMPARE(walk(0, 9).error, "declarações não terminam no BEGIN");
        QCOMPARE(walk(2, 1).error, "declarações não terminam no BEGIN");
        QCOMPARE(walk(0, 10).lines, (QStringList{"PROGRAM MAIN", ""}));
    }

    // Each setting has two values for "off": 0 and 255 for the arm, 0 and 65535 for the stack. The
    // comma is written just when both are present.
    void program_line_data()
    {
        QTest::addColumn<int>("arm");
        QTest::addColumn<int>("stack");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << 0 << "PROGRAM MAIN";
        QTest::newRow("both off") << 255 << 65535 << "PROGRAM MAIN";
        QTest::newRow("arm") << 2 << 0 << "PROGRAM MAIN PROG_ARM = 2";
        QTest::newRow("stack") << 255 << 3000 << "PROGRAM MAIN STACK = 3000";
        QTest::newRow("both") << 1 << 3000 << "PROGRAM MAIN PROG_ARM = 1, STACK = 3000";
    }

    void program_line()
    {
        QFETCH(int, arm);
        QFETCH(int, stack);
        QFETCH(QString, line);
        QByteArray header(AT, '\0');
        // The stack size is the 16-bit value at offset 21 and the arm is the byte at 23, both in
        // the header ahead of the items.
        header.replace(21, 2, u16(stack));
        header[23] = char(arm);
        const QByteArray data = header;
        Header walker(Bytes(data), MODS, NAMES, nullptr);
        QCOMPARE(walker.program_line(), line);
        const ModuleTable nameless;
        // Without a name for module 0 the line shows "?". Comparing nine characters leaves the
        // rest of the line out of the test.
        QCOMPARE(Header(Bytes(data), nameless, NAMES, nullptr).program_line().left(9), "PROGRAM ?");
    }

    // An item is kind 1, flags, a count of names, a module byte, a type with its details, and then
    // the name entries. Flag 0x08 puts VAR on the same line and 0x10 adds NOSAVE. Example: the
    // INTEGER row has 3 leading bytes, 0xFF for no module, type 1 and a 6-byte entry, 11 in all. A
    // count of 0 is the heading.
    void var_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("line");  // or the error
        QTest::addColumn<qint64>("advance");
        add_item_row("heading", bytes({1, 0, 0}), "VAR", 3);
        add_item_row("own VAR prefix", bytes({1, 8, 1, 0xFF, 1, 1, 'I'}) + id(), "VAR I : INTEGER", 11);
        add_item_row("positional with arm", bytes({1, 8, 1, 0xFF, 6, 2, 1, 'P'}) + id(), "VAR P : POSITION FOR ARM[2]", 12);
        add_item_row("exported, NOSAVE", bytes({1, 0x18, 1, 2, 2, 1, 'R'}) + id(),
                     "VAR R : REAL EXPORTED FROM UTIL NOSAVE", 11);
        // An array's type is 30 plus the element type: 0x21 is 33, so the elements are type 3,
        // BOOLEAN.
        add_item_row("array of BOOLEAN", bytes({1, 8, 1, 0xFF, 0x21, 10, 0, 0, 0, 1, 'V'}) + id(),
                     "VAR V : ARRAY[10] OF BOOLEAN", 15);
        // The bytes between the count and the first name are the descriptor, and it may be empty.
        // The type is then a placeholder, and 3 + 6 + 6 = 15 bytes are still consumed correctly.
        add_item_row("two names, gap 0", bytes({1, 0, 2}) + entry("A", 1) + entry("B", 2), "  A, B : \u2039tipo\u203a", 15);
        // A single descriptor byte is taken as the module, here 2 for UTIL, and leaves no byte for
        // the type.
        add_item_row("one descriptor byte", bytes({1, 0, 1, 2, 1, 'X'}) + id(), "  X : \u2039tipo\u203a EXPORTED FROM UTIL",
                     10);
        add_item_row("exported from the program", bytes({1, 0, 1, 0, 1, 1, 'X'}) + id(),
                     "  X : INTEGER EXPORTED FROM MAIN", 11);
        add_item_row("unknown module", bytes({1, 0, 1, 7, 1, 1, 'X'}) + id(), "  X : INTEGER EXPORTED FROM ?", 11);
        add_item_row("arm 255", bytes({1, 0, 1, 0xFF, 7, 0xFF, 1, 'J'}) + id(), "  J : JOINTPOS", 12);
        add_item_row("STRING length", bytes({1, 0, 1, 0xFF, 4}) + u32(20) + entry("S", 1), "  S : STRING[20]", 15);
        // Here length 0 prints a plain STRING. The same length in a local variable prints
        // STRING[0], and as an array element it prints STRING[*].
        add_item_row("STRING length 0", bytes({1, 0, 1, 0xFF, 4}) + u32(0) + entry("S", 1), "  S : STRING", 15);
        add_item_row("STRING without length", bytes({1, 0, 1, 0xFF, 4, 0, 0, 1, 'S'}) + id(), "  S : STRING", 13);
        // For STRING elements the element length comes first and the array size second. For
        // INTEGER elements the size comes directly after the type.
        add_item_row("array of STRING", bytes({1, 0, 1, 0xFF, 34}) + u32(0) + u32(5) + entry("T", 1),
                     "  T : ARRAY[5] OF STRING[*]", 19);
        // The size is looked up in the name table when it can be an id: 0x10000 prints MAXN. With
        // no name for 0x10001 the number itself is printed, 65537.
        add_item_row("array size named", bytes({1, 0, 1, 0xFF, 31}) + u32(0x10000) + entry("T", 1),
                     "  T : ARRAY[MAXN] OF INTEGER", 15);
        add_item_row("array size unnamed", bytes({1, 0, 1, 0xFF, 31}) + u32(0x10001) + entry("T", 1),
                     "  T : ARRAY[65537] OF INTEGER", 15);
        add_item_row("array size 65535", bytes({1, 0, 1, 0xFF, 31}) + u32(65535) + entry("T", 1),
                     "  T : ARRAY[65535] OF INTEGER", 15);
        add_item_row("array of positions", bytes({1, 0, 1, 0xFF, 36}) + u32(1) + u32(4) + entry("T", 1),
                     "  T : ARRAY[4] OF POSITION FOR ARM[1]", 19);
        // The size has three bytes before the name begins. The name's bytes would complete it, but
        // reads are bounded by the descriptor, so the result is ShortRead and not a wrong size.
        add_item_row("array of STRING, 7 bytes", bytes({1, 0, 1, 0xFF, 34}) + u32(0) + bytes({1}) + entry("T", 1),
                     "ShortRead", -1);
        // Module, type and two bytes make four. An array needs at least six, the four bytes of the
        // size included, so the type stays a placeholder and the name is still read.
        add_item_row("array descriptor under 6 bytes", bytes({1, 0, 1, 0xFF, 31, 0, 0, 1, 'T'}) + id(),
                     "  T : \u2039tipo\u203a", 13);
        add_item_row("type 5", bytes({1, 0, 1, 0xFF, 5, 1, 'X'}) + id(), "  X : \u2039tipo\u203a", 11);
        add_item_row("type 30", bytes({1, 0, 1, 0xFF, 30, 0, 0, 0, 0, 1, 'X'}) + id(), "  X : \u2039tipo\u203a", 15);
        add_item_row("type 35", bytes({1, 0, 1, 0xFF, 35, 0, 0, 0, 0, 1, 'X'}) + id(), "  X : \u2039tipo\u203a", 15);
        // Zeros cannot start a name, so the search moves on over them. It reaches a name after 19
        // bytes but not after 20, and then the whole item is an error.
        add_item_row("gap of 20", bytes({1, 0, 1}) + QByteArray(20, '\0') + entry("X", 1), "VAR ilegível em 0x28", -1);
        add_item_row("gap of 19", bytes({1, 0, 1, 0xFF}) + QByteArray(18, '\0') + entry("X", 1), "  X : \u2039tipo\u203a", 28);
        add_item_row("count byte missing", bytes({1, 0}), "IndexError", -1);
    }

    void var()
    {
        check_item_row([](Header& h, qint64 p) { return h.var(p); });
    }

    // Local items have kind 2 and no module byte, so the type follows the count directly. Flag
    // 0x08 again puts VAR on the line, and 0x80 announces a default value.
    void local_var_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("advance");
        add_item_row("heading", bytes({2, 0, 0}), "VAR", 3);
        add_item_row("two strings", bytes({2, 0, 2, 4}) + u32(20) + entry("A", 1) + entry("B", 2), "  A, B : STRING[20]",
                     20);
        // The default is the 32-bit value directly before the name. With no such bytes, as in the
        // next row, 0 is printed.
        add_item_row("default value", bytes({2, 0x80, 1, 1, 0}) + u32(5) + entry("N", 1), "  N : INTEGER (5)", 15);
        add_item_row("default without descriptor", bytes({2, 0x88, 1, 1}) + entry("N", 1), "VAR N : INTEGER (0)", 10);
        add_item_row("STRING length 0", bytes({2, 0, 1, 4}) + u32(0) + entry("S", 1), "  S : STRING[0]", 14);
        // The arm is read here as a full 32-bit number, so 256 is a real arm and not cut down to
        // 0.
        add_item_row("arm 256", bytes({2, 0, 1, 6}) + u32(256) + entry("P", 1), "  P : POSITION FOR ARM[256]", 14);
        add_item_row("array, 8 bytes", bytes({2, 0, 1, 31}) + u32(3) + u32(0) + entry("T", 1), "  T : ARRAY[3] OF INTEGER",
                     18);
        // One byte short of the row above, the array falls back to the placeholder type. It raises
        // no error, unlike the exported kind of item with a cut STRING array.
        add_item_row("array, 7 bytes", bytes({2, 0, 1, 31}) + u32(3) + bytes({0, 0, 0}) + entry("T", 1),
                     "  T : \u2039tipo\u203a", 17);
        // As in var_data, the element length 8 precedes the size, and the size is looked up by id.
        add_item_row("array of STRING", bytes({2, 0, 1, 34}) + u32(8) + u32(0x10000) + entry("T", 1),
                     "  T : ARRAY[MAXN] OF STRING[8]", 18);
        add_item_row("gap of 25", bytes({2, 0, 1, 1}) + QByteArray(25, '\0') + entry("X", 1),
                     "VAR local ilegível em 0x28", -1);
        add_item_row("type byte missing", bytes({2, 0, 1}), "IndexError", -1);
    }

    void local_var()
    {
        check_item_row([](Header& h, qint64 p) { return h.local_var(p); });
    }

    void routine_header_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("advance");
        using item::Parameter;
        using item::Routine;
        // After the header the walker tests the following bytes to see whether a body begins, so
        // some must exist. The two added here are not consumed: a routine P without parameters
        // advances 17.
        auto header = [](const Routine& r) { return r.build() + bytes({12, 0}); };  // a next item follows
        QTest::newRow("no parameters")
            << header(Routine{"P", 1}) << "ROUTINE P" << qint64(17);
        // Neighbours of one type are joined by commas and a change of type starts a new group
        // after a semicolon. Each parameter adds 8 bytes: 17 + 3 * 8 = 41.
        QTest::newRow("groups, return, GLOBAL")
            << header(Routine{"P", 1, {{"A", 2, 1}, {"B", 3, 1}, {"C", 4, 2}}, 3, 0, 1})
            << "ROUTINE P(A, B : INTEGER; C : REAL) : BOOLEAN GLOBAL" << qint64(41);
        // A and C have the same type but B stands between them, so they are not joined. Joining
        // them would change the order of the parameters.
        QTest::newRow("only adjacent parameters share a group")
            << header(Routine{"P", 1, {{"A", 2, 1}, {"B", 3, 2}, {"C", 4, 1}}})
            << "ROUTINE P(A : INTEGER; B : REAL; C : INTEGER)" << qint64(41);
        // The flag adds five bytes ahead of the name, 17 + 8 + 5 = 30, and "()" after the type.
        // Flag 0x01 in the next row adds the "()" but no bytes.
        QTest::newRow("flag 0x02 moves the name, exported from the program")
            << header(Routine{"P", 1, {{"X", 2, 1, 0x02}}, 0, 253}) << "ROUTINE P(X : INTEGER()) EXPORTED FROM MAIN"
            << qint64(30);
        QTest::newRow("flags 0x01 and 0x10") << header(Routine{"P", 1, {{"X", 2, 1, 0x01}, {"Y", 3, 1, 0x10}}})
                                             << "ROUTINE P(X : INTEGER(); Y : INTEGER)" << qint64(33);
        QTest::newRow("array and unknown types") << header(Routine{"P", 1, {{"X", 2, 31}}, 9})
                                                 << "ROUTINE P(X : ?) : ?" << qint64(25);
        // Values 252 and 253 both stand for the program itself, 254 for no export, and small
        // numbers are looked up in the module table.
        QTest::newRow("module 252") << header(Routine{"P", 1, {}, 0, 252}) << "ROUTINE P EXPORTED FROM MAIN" << qint64(17);
        QTest::newRow("module 2") << header(Routine{"P", 1, {}, 0, 2}) << "ROUTINE P EXPORTED FROM UTIL" << qint64(17);
        QTest::newRow("module 7") << header(Routine{"P", 1, {}, 0, 7}) << "ROUTINE P EXPORTED FROM ?" << qint64(17);
        QTest::newRow("module 254") << header(Routine{"P", 1, {}, 0, 254}) << "ROUTINE P" << qint64(17);
        QTest::newRow("name unreadable") << bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) << "ROUTINE ilegível em 0x28"
                                         << qint64(-1);
        // The first parameter would begin 17 bytes into the item: 40 + 17 = 57, which is 0x39 in
        // the message.
        QTest::newRow("parameter unreadable") << (Routine{"P", 1, {{"X", 2, 1}}}.build().left(19) + bytes({0, 0, 0}))
                                              << "parâmetro ilegível em 0x39" << qint64(-1);
        // Without the two extra bytes the test for a body reads past the end, so a routine header
        // cannot be the last thing in the data.
        QTest::newRow("body test past the end") << Routine{"P", 1}.build() << "IndexError" << qint64(-1);
    }

    void routine_header()
    {
        check_item_row([](Header& h, qint64 p) { return h.routine(p); });
    }

    // Takes one routine through all its stages: header, local declarations, BEGIN, statements and
    // END. The returned offset must be the end of the built bytes, so that a following item would
    // be found.
    void routine_with_body()
    {
        item::Routine routine{"R", 1, {{"A", 2, 1}}};
        routine.with_body = true;
        // The pieces are a variable, comments, a blank line, a CONST heading (72 is 0x40 plus
        // 0x08) and a constant. The CR inside the second comment turns into a blank, which is why
        // "  c2 " ends with one.
        routine.locals = item::local_var({{"i", 3}}, 1) + item::comment("-- local") + bytes({2, 10, 0, 3}) + "c2\r"
            + bytes({12, 64}) + bytes({7, 72}) + item::integer_const("n", 4, 9, 0x40);
        // Identifiers are given by id and resolved through the names below: 3 is i and 2 is A. No
        // statement is known for 250, so it is printed as 0xfa and counted as the one unknown.
        routine.body = {codbuild::statement(op::ident(3) + op::ident(2), 54), codbuild::statement({}, 250)};
        const QByteArray built = routine.build();
        const NameTable names{{2, "A"}, {3, "i"}};
        const QByteArray data = QByteArray(AT, '\0') + built;
        Budget budget(1 << 30);
        Header walker(Bytes(data), MODS, names, &budget);
        QCOMPARE(walker.routine(AT), AT + built.size());
        QCOMPARE(walker.lines(), (QStringList{"ROUTINE R(A : INTEGER)", "  i : INTEGER", "  -- local", "  c2 ", "", "CONST",
                                              "  n = 9", "BEGIN", "  i := A", "  \u2039instrução 0xfa\u203a", "END R"}));
        QCOMPARE(walker.unknown(), 1);
        QVERIFY(!walker.in_var());  // the local constant closed the VAR section
    }

    // Local declarations of this routine begin at 0x3c, twenty bytes after AT. Inside a routine a
    // constant or heading of kind 7 needs bit 0x40, which the same item outside does not.
    void routine_body_errors_data()
    {
        QTest::addColumn<QByteArray>("locals");
        QTest::addColumn<QList<QByteArray>>("body");
        QTest::addColumn<bool>("local_end");
        QTest::addColumn<QString>("error");
        const QList<QByteArray> none;
        QTest::newRow("kind 7 without bit 0x40") << bytes({7, 0}) << none << true
                                                 << "declaração local desconhecida 0x07 em 0x3c";
        QTest::newRow("blank line 0C 05") << bytes({12, 5}) << none << true << "declaração local desconhecida 0x0c em 0x3c";
        // The record frames correctly, but its two bytes are fewer than the statement decoder
        // reads. The failure therefore comes from decoding and not from framing.
        QTest::newRow("record too short for its statement") << QByteArray() << QList<QByteArray>{bytes({0, 1})} << true
                                                           << "IndexError";
        QTest::newRow("no local END") << QByteArray() << none << false << "rotina local sem END";
    }

    void routine_body_errors()
    {
        QFETCH(QByteArray, locals);
        QFETCH(QList<QByteArray>, body);
        QFETCH(bool, local_end);
        QFETCH(QString, error);
        item::Routine routine{"R", 1};
        routine.with_body = true;
        routine.locals = locals;
        routine.body = body;
        QByteArray built = routine.build();
        // The closing END record is a 2-byte length and 3 payload bytes. Without those five,
        // framing runs to the end of the data and finds no END.
        if (!local_end)
            built.chop(5);
        QCOMPARE(run(built, [](Header& h, qint64 p) { return h.routine(p); }).error, error);
    }

    // A local body starts with 0D 40, where a main body has 0D 00. The walk returns the offset of
    // that marker without consuming it, hence the advance of 2 behind a two-byte blank line.
    void local_declarations_need_their_begin()
    {
        // The marker in the last two bytes is found; one byte left is not enough.
        QCOMPARE(run(bytes({12, 0, 0x0D, 0x40}), [](Header& h, qint64 p) { return h.local_declarations(p); }).advance, 2);
        QCOMPARE(run(bytes({12, 0, 0x0D}), [](Header& h, qint64 p) { return h.local_declarations(p); }).error,
                 "rotina local sem BEGIN");
        // A comment cut by the end of the data keeps what remains.
        QCOMPARE(run(bytes({10, 0, 9}) + "ab", [](Header& h, qint64 p) { return h.local_declarations(p); }).lines,
                 QStringList{"  ab"});
    }

    // The comment reading "PROGRAM x" changes how later lines are indented, so a walker has to
    // follow the text even when it stores none. same_course() must then hold between the walker
    // without a budget and the one with it.
    void walkers_without_budget_keep_no_lines_but_walk_alike()
    {
        const QByteArray data = QByteArray(AT, '\0') + item::comment("PROGRAM x") + item::comment("-- c") + item::var_heading();
        Header dry(Bytes(data), MODS, NAMES, nullptr);
        Budget budget(1 << 30);
        Header kept(Bytes(data), MODS, NAMES, &budget);
        dry.parse(AT, data.size());
        kept.parse(AT, data.size());
        QVERIFY(dry.lines().isEmpty());
        QCOMPARE(kept.lines(), (QStringList{"PROGRAM x", "  -- c", "VAR"}));
        QVERIFY(dry.same_course(kept));
    }

private:
    // One row of an item table: the item's one line (or its error) and where
    // the next item begins. Declarations never count toward `unknown`.
    static void check_item_row(const std::function<qint64(Header&, qint64)>& decode_item)
    {
        // The values come from the current row of the calling slot's table, so that slot must
        // define columns with exactly these names and types.
        QFETCH(QByteArray, item);
        QFETCH(QString, line);
        QFETCH(qint64, advance);
        const Outcome out = run(item, decode_item);
        // A call that failed left advance at -1, and the line column then holds the expected
        // error. value(0) yields an empty string when there are no lines, where indexing would be
        // out of range.
        QCOMPARE(out.advance >= 0 ? out.lines.value(0) : out.error, line);
        QCOMPARE(out.advance, advance);
        QCOMPARE(out.unknown, 0);
    }

    // Works on its own copy, so an item passed in stays as it was. The position must lie inside
    // the item.
    static QByteArray with_byte(QByteArray item, int at, int value)
    {
        item[at] = char(value);
        return item;
    }
};

QTEST_GUILESS_MAIN(TestCodDeclarations)
#include "test_cod_declarations.moc"
