// The statement side of the .cod decoder: expression stack, operand byte
// code, statement forms and the layout of a body.
#include "app/cod/body.h"
#include "app/cod/cod_reader.h"
#include "app/cod/statement.h"

#include "support/cod_builder.h"

#include <QTest>

using namespace cod;
using namespace codbuild;

namespace {

// Ids count up from 1, so A is stored as 01 00 00 00 and holds the terminator's value inside an
// operand. Ids used in rows but not listed here, such as 99, 500 and 5000, stand for names that
// cannot be found.
enum : quint32 { A = 1, B, C, I, V, X, Y, P, F, G, FIELD, FIELD2, R, LUN, PROG_SPD_OVR = 0x02000005 };

// The one and two leading "$" on the field names are there for the "field" row, which expects both
// to be dropped after the dot.
const NameTable NAMES{{A, "a"}, {B, "b"}, {C, "c"}, {I, "i"}, {V, "v"}, {X, "x"}, {Y, "y"}, {P, "p"},
                      {F, "F"}, {G, "G"}, {FIELD, "$X"}, {FIELD2, "$$Y"}, {R, "r"}, {PROG_SPD_OVR, "$PROG_SPD_OVR"}};
// Entry 0 is the program itself, the name END writes. Entry 3 has an empty name, and 9 is left out
// so that rows can ask for an absent module; DEACTIVATE and CALL treat these cases differently.
const ModuleTable MODS{{0, "PROG1"}, {2, "UTIL"}, {3, ""}};

QByteArray n(quint32 id)
{
    return op::ident(id);
}

// Markers are put in angle brackets so that a row can tell a marker left on the stack from
// expression text. A tag that is neither Or nor Encode is shown as a port.
QString entry_text(const Entry& entry)
{
    if (const auto* e = std::get_if<Expr>(&entry))
        return e->text;
    if (const auto* call = std::get_if<Call>(&entry))
        return "<call " + call->name + ">";
    const Tag& tag = std::get<Tag>(entry);
    return tag.kind == Tag::Or ? "<or>" : tag.kind == Tag::Encode ? "<encode>" : "<port " + tag.port + ">";
}

// The stack, bottom first, with what the motion parts hold.
QString state_of(const Statement& s)
{
    QStringList parts;
    for (const Entry& entry : s.stack())
        parts.append(entry_text(entry));
    QString out = parts.join(" | ");
    if (s.move().dest)
        out += " {dest " + *s.move().dest + (s.move().type.isEmpty() ? "" : " type " + s.move().type) + "}";
    if (s.move().advance)
        out += " {advance}";
    return out;
}

// Puts the operands first, since most rows vary those. In the built record the flag leads,
// followed by operands, 0x01, code and tail; hand-written rows such as 00 01 0A follow the same
// order.
QByteArray rec_of(const QByteArray& operands, int code, const QByteArray& tail = {}, int flag = 0)
{
    return statement(operands, code, tail, flag);
}

}  // namespace

// The tests climb through the decoder in steps: single stack calls, then operands() on a record's
// byte code, then decode() for one statement's line, and last _body() for the layout of many
// records. Each slot with a matching _data slot runs once per row, so a new case is normally just
// a new row.
class TestCodStatements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pop_and_names()
    {
        const QByteArray rec = bytes({0});
        Statement s(Bytes(rec), NAMES, MODS);
        // Popping an empty stack does not throw. It gives a placeholder at ATOM level, so no
        // parentheses are put around it, and marks the statement as unknown.
        const Expr missing = s.pop();
        QCOMPARE(missing.text, "\u2039?\u203a");
        QCOMPARE(missing.prec, ATOM);
        QVERIFY(s.unknown());
        QVERIFY(s.stack().empty());

        // A new statement is needed because the first one already has its unknown flag set.
        Statement t(Bytes(rec), NAMES, MODS);
        t.push("x");
        QCOMPARE(t.name(A), "a");
        QVERIFY(!t.unknown());
        // 5000 is 0x1388, padded to eight hex digits.
        QCOMPARE(t.name(5000), "\u2039" "00001388\u203a");
        QVERIFY(t.unknown());
        QCOMPARE(t.mark("m"), "m");
        QCOMPARE(std::get<Expr>(t.stack().back()).prec, ATOM);
    }

    void pop_leaves_markers()
    {
        const QByteArray rec = rec_of(op::call(F), 1);
        Statement s(Bytes(rec), NAMES, MODS);
        // Operands start at offset 1, behind the flag byte.
        s.operands(1);
        // The call marker is no expression, so pop() gives the placeholder and leaves the marker
        // where it is for the opcode that closes the call.
        QCOMPARE(s.pop().text, "\u2039?\u203a");
        QCOMPARE(state_of(s), "<call F>");
    }

    void parentheses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("prec");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<QString>("paren");
        QTest::addColumn<QString>("logical");
        QTest::newRow("equal levels") << "a - b" << 4 << 4 << "a - b" << "a - b";
        // Parentheses appear when the text's level is below the wanted one; at 4 against 4 there
        // are none.
        QTest::newRow("one below") << "a - b" << 4 << 5 << "(a - b)" << "(a - b)";
        // Level 9 is above the wanted 3, so paren() adds nothing. logical_operand() also looks at
        // whether the text holds a comparison, and adds them.
        QTest::newRow("comparison as an atom") << "a <> b" << 9 << 3 << "a <> b" << "(a <> b)";
        // A comparison is recognised by its operator with blanks around it, so this text does not
        // count as one.
        QTest::newRow("no blanks") << "a<>b" << 9 << 3 << "a<>b" << "a<>b";
    }

    void parentheses()
    {
        QFETCH(QString, text);
        QFETCH(int, prec);
        QFETCH(int, wanted);
        QFETCH(QString, paren);
        QFETCH(QString, logical);
        const Expr e{text, prec, holds_comparison(text)};
        // The fetched local named paren hides the function, so the call has to be qualified.
        QCOMPARE(cod::paren(e, wanted).text, paren);
        QCOMPARE(cod::logical_operand(e, wanted).text, logical);
    }

    void operands_data()
    {
        QTest::addColumn<QByteArray>("ops");
        QTest::addColumn<QString>("state");  // or the error
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<qint64>("stop");  // offset returned, the record being 00 + ops
        // The stop value -2 means the default, one past the last operand byte (flag plus ops). A
        // stop of -1 means that the row expects an exception, whose message or type name is then
        // in the state column.
        auto row = [](const char* name, const QByteArray& ops, const QString& state, bool unknown = false,
                      qint64 stop = -2) {
            QTest::newRow(name) << ops << state << unknown << (stop == -2 ? qint64(ops.size() + 1) : stop);
        };
        // The walk ends on the terminator at offset 1; had 155 been run, a 0 would be on the
        // stack.
        row("terminator first", bytes({0x01, 155}), "", false, 1);
        row("nothing", {}, "", false, 1);
        // The name operand is an opcode and 4 id bytes. The 0x01 at offset 2 belongs to the id,
        // and the real terminator is at 6.
        row("0x01 inside an id", n(A) + bytes({1}), "a", false, 6);
        // The byte after 190 is skipped without being read, so the offset returned is 3 although
        // the record has only 2 bytes.
        row("190 last", bytes({190}), "", false, 3);
        row("241 short", bytes({241, 0}), "ShortRead", false, -1);
        row("0 and 1", bytes({155, 239}), "0 | 1");
        // The stored byte is the value less 2, as 0 and 1 have opcodes of their own: 0 gives 2 and
        // 255 gives 257.
        row("small", bytes({240, 0, 240, 255}), "2 | 257");
        row("u16 plus 2", bytes({241, 0, 0, 241, 255, 255}), "2 | 65537");
        row("integer", bytes({151, 255, 255, 255, 255}), "-1");
        row("hexadecimal", bytes({236, 255, 0, 0, 0, 236, 0, 0, 0, 0}), "0xff | 0x0");
        row("real", op::real(2.5f), "2.5");
        row("string", op::string("ABC"), "'ABC'");
        row("empty string", op::string(""), "''");
        // The length says 9 but only 3 characters are there, so the text is clipped. The offset
        // still moves by the stated length: 1 flag, 9 bytes of opcode and header, 9 of text and 1
        // more give 20.
        row("string past the end", bytes({154, 9, 0, 0, 0, 0, 0, 0, 0}) + "ABC", "'ABC'", false, 20);
        // The offset goes past 32 bits here, so it must be computed in 64 or the walk would wrap
        // back into the record.
        row("string length near 2^32", bytes({154}) + u32(0xFFFFFFFF) + u32(0) + "ABC", "'ABC'", false,
            1 + 10 + qint64(0xFFFFFFFF));
        row("predefined", op::predefined(0) + op::predefined(602), "TRUE | LUN_CRT");
        row("predefined unknown", op::predefined(5), "\u2039constante 5\u203a", true);
        row("enum", op::motion_type(62) + op::motion_type(9), "JOINT | \u2039enum 9\u203a", true);
        row("left grouping", n(A) + n(B) + bytes({55}) + n(C) + bytes({55}), "a - b - c");
        // A right operand of the same level needs parentheses, a left one does not; without this
        // rule a - (b - c) would read like the row above.
        row("right grouping", n(A) + n(B) + n(C) + bytes({55, 55}), "a - (b - c)");
        row("product of a difference", n(A) + n(B) + bytes({55}) + n(C) + bytes({59}), "(a - b) * c");
        // Opcodes 7 and 12 both write "=". The comparisons get their parentheses from being
        // operands of AND, not from their level.
        row("comparisons under AND", n(X) + bytes({239, 7}) + n(Y) + op::small(2) + bytes({12, 41}),
            "(x = 1) AND (y = 2)");
        row("OR of ANDs", n(A) + n(B) + bytes({42}) + n(C) + bytes({44}), "a AND b OR c");
        row("NOT of AND", n(A) + n(B) + bytes({41, 48}), "NOT (a AND b)");
        row("NOT of an atom", n(X) + bytes({48}), "NOT x");
        row("missing operand", bytes({55}), "\u2039?\u203a - \u2039?\u203a", true);
        // 183 leaves a marker between the two sides and 181 joins them across it. Without the
        // marker 181 leaves the operand as it is.
        row("OR chain", n(A) + bytes({183}) + n(B) + bytes({181}), "a OR b");
        row("OR chain without marker", n(X) + bytes({181}), "x");
        row("OR chain on nothing", bytes({181}), "\u2039?\u203a", true);
        // 198 takes three bytes and leaves a port marker below index and value; 201 pops the
        // value, then the index, then looks for that marker.
        row("port assignment", bytes({198, 0, 2, 0}) + n(I) + n(V) + bytes({201, 0, 0}), "$DIN[i] = v");
        row("port by code", bytes({198, 21, 0, 0}) + n(I) + n(V) + bytes({201, 0, 0}), "$OUT[i] = v");
        // Only the first of the three bytes has to exist. The offset still moves past all of them,
        // to 5 in a 3-byte record.
        row("port name from the code at the end", bytes({198, 1}), "<port $DIN>", false, 5);
        row("port code missing", bytes({198}), "IndexError", false, -1);
        row("port without marker", n(I) + n(V) + bytes({201, 0, 0}), "$\u2039?\u203a[i] = v", true);
        // A marker of another kind in the port's place is an error, while an empty place in the
        // row above only gives the placeholder.
        row("port over an OR marker", bytes({183}) + n(I) + n(V) + bytes({201, 0, 0}), "IndexError", false, -1);
        row("array element 115", op::small(3) + bytes({201, 115, 1}), "$DIN[3]");
        row("array compare 99", n(I) + n(V) + bytes({201, 99, 2}), "$DOUT[i] > v");
        row("system array", n(I) + bytes({98, 2}), "$DOUT[i]");
        row("system array unknown", n(I) + bytes({98, 3}), "$\u2039" "3\u203a[i]", true);
        row("element", n(A) + n(I) + bytes({85}) + n(B) + n(I) + bytes({86, 0}), "a[i] | b[i]");
        row("qualified", n(A) + n(B) + bytes({193, 1, 0}), "a::b");
        row("qualified, other kind", n(A) + n(B) + bytes({193, 3, 0}), "a | b");
        // The left side is a marker, not an expression, so nothing is joined and the right name
        // stays on the stack.
        row("qualified over a marker", bytes({183}) + n(B) + bytes({193, 1, 0}), "<or> | b");
        row("motion", op::motion_type(62) + n(P) + bytes({174, 0}), " {dest p type JOINT}");
        // x is no motion type, so it stays on the stack and only the destination is taken.
        row("motion without type", n(X) + n(P) + bytes({174, 0}), "x {dest p}");
        row("advance", bytes({168}), " {advance}");
        row("field", n(R) + bytes({204}) + u32(FIELD) + n(R) + bytes({205}) + u32(FIELD2), "r.X | r.Y");
        row("built-in", n(X) + bytes({93, 7}) + n(X) + bytes({93, 99}), "ABS(x) | \u2039função 99\u203a(x)", true);
        row("motion clause", n(X) + bytes({215, 6}), "$PROG_SPD_OVR = x");
        row("equality without parentheses", n(A) + n(B) + bytes({44}) + n(C) + bytes({200, 0}), "a OR b = c");
        row("condition", n(X) + bytes({210}), "CONDITION[x]");
        row("line feed", bytes({3, 0, 0, 3, 1, 0}), "NL");
        // The first 90 closes the nearest marker, turning G and b into "G(b)". That text is then
        // an argument when the second 90 closes F.
        row("calls", op::call(F) + n(A) + op::call(G) + n(B) + bytes({90, 90}), "F(a, G(b))");
        row("call without arguments", op::call(F) + bytes({90}), "F");
        row("call without marker", n(X) + bytes({90}), "\u2039rotina\u203a(x)", true);
        row("call without marker, nothing", bytes({90}), "\u2039rotina\u203a()", true);
        // Arguments are gathered only down to the nearest marker of any kind. The tag is not a
        // call, so it stays and the routine's name is a placeholder.
        row("call over a tag marker", bytes({179}) + n(X) + bytes({90}), "<encode> | \u2039rotina\u203a(x)", true);
        row("argument without parentheses", op::call(F) + n(A) + n(B) + bytes({7, 90}), "F(a = b)");
        // 0x00 is an unknown opcode by itself, as the next row shows, so each 0 here must be
        // consumed as the operand of 190, 178 or 214.
        row("no effect", bytes({95, 94, 77, 213, 216, 190, 0, 178, 0, 214, 0}), "");
        row("unknown opcode", bytes({0}), "operando 0x00", false, -1);
        row("unknown opcode 250", bytes({250}), "operando 0xfa", false, -1);
    }

    void operands()
    {
        QFETCH(QByteArray, ops);
        QFETCH(QString, state);
        QFETCH(bool, unknown);
        QFETCH(qint64, stop);
        const QByteArray rec = bytes({0}) + ops;
        Statement s(Bytes(rec), NAMES, MODS);
        try {
            // For a row that expects an error the call throws before any comparison is made. The
            // handlers then require a stop of -1, so a row that expects a result fails if it
            // throws.
            QCOMPARE(s.operands(1), stop);
            QCOMPARE(state_of(s), state);
            QCOMPARE(s.unknown(), unknown);
        } catch (const CodError& e) {
            QCOMPARE(e.message(), state);
            QCOMPARE(stop, -1);
        } catch (const ReadError& e) {
            QCOMPARE(QString::fromLatin1(e.type_name()), state);
            QCOMPARE(stop, -1);
        }
    }

    // "here" shifts the line itself and "after" the lines behind it, both from the current level.
    // ELSE is -1 and 0: one step out, with the next line back in. SELECT adds 2 so that CASE, at
    // -1, sits between SELECT and its statements, and ENDSELECT takes both levels back.
    void statements_data()
    {
        QTest::addColumn<QByteArray>("rec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("here");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("counted");
        auto row = [](const char* name, const QByteArray& rec, const QString& text, int here = 0, int after = 0,
                      bool counted = false) { QTest::newRow(name) << rec << text << here << after << counted; };
        const QString unread = "\u2039?\u203a";
        row("flag 2 alone", bytes({2}), "ENDMOVE", -1, -1);
        row("flag 0x42 alone", bytes({0x42}), "ENDMOVE", -1, -1);
        row("no terminator", bytes({0}), unread, 0, 0, true);
        // The comment text ends at the first zero byte, so the "C" behind it is not written.
        row("comment", bytes({0, 1, 10, 0x41, 0x42, 0, 0x43}), "AB");
        // Carriage return and line feed become one blank each, which keeps the comment on a single
        // line.
        row("comment, line breaks as blanks", bytes({0, 1, 10, 0x41, 0x0D, 0x0A, 0x42}), "A  B");
        row("empty comment", bytes({0, 1, 10}), "");
        row("empty line", bytes({0, 1, 12}), "");
        row("ELSE", rec_of({}, 29), "ELSE", -1, 0);
        row("ENDIF", rec_of({}, 30), "ENDIF", -1, -1);
        row("ENDSELECT", rec_of({}, 40), "ENDSELECT", -2, -2);
        row("ELSE:", rec_of({}, 39), "ELSE:", -1, 0);
        row("RETURN", rec_of({}, 42), "RETURN");
        row("IF", rec_of(n(X), 28), "IF x THEN", 0, 1);
        row("IF without condition", rec_of({}, 28), "IF " + unread + " THEN", 0, 1, true);
        row("WHILE", rec_of(n(X), 33), "WHILE x DO", 0, 1);
        row("SELECT", rec_of(n(X), 37), "SELECT x OF", 0, 2);
        // Entries below the top are dropped without being counted as unknown.
        row("DELAY takes the top", rec_of(n(A) + n(B), 20), "DELAY b");
        row("WAIT FOR", rec_of(n(X), 24), "WAIT FOR x");
        row("HOLD", rec_of({}, 69), "HOLD");
        row("call statement", rec_of(op::call(F) + n(A) + n(B), 68), "F(a, b)");
        row("assignment", rec_of(n(A) + op::small(5), 54), "a := 5");
        row("assignment without target", rec_of(op::small(5), 78), unread + " := 5", 0, 0, true);
        row("array assignment", rec_of(n(I) + bytes({239}), 53, bytes({2})), "$DOUT[i] := 1");
        row("array assignment, unknown array", rec_of(n(I) + bytes({239}), 53, bytes({3})), "$\u2039" "3\u203a[i] := 1",
            0, 0, true);
        row("PULSE", rec_of(n(I) + n(X), 154, bytes({21})), "PULSE $OUT[i] FOR x");
        row("system variable", rec_of(op::small(50), 82, u32(PROG_SPD_OVR)), "$PROG_SPD_OVR := 50");
        // This id is not in NAMES, so the name has to come from the decoder itself.
        row("arm system variable", rec_of(op::small(50), 77, u32(0x022059A0)), "$ARM_DEC_OVR := 50");
        row("unnamed system variable", rec_of(op::small(50), 82, u32(500)), "$\u2039" "000001f4\u203a := 50", 0, 0, true);
        row("FOR", rec_of(n(I) + bytes({239}) + op::small(10), 35), "FOR i := 1 TO 10 DO", 0, 1);
        row("FOR with STEP", rec_of(n(I) + bytes({239}) + op::small(10) + op::small(2), 35),
            "FOR i := 1 TO 10 STEP 2 DO", 0, 1);
        // With five entries the lowest one is ignored; variable, start, end and step are counted
        // from the top.
        row("FOR takes the last four", rec_of(n(X) + n(I) + bytes({239}) + op::small(10) + op::small(2), 35),
            "FOR i := 1 TO 10 STEP 2 DO", 0, 1);
        // Two entries are too few for a FOR, but the line still opens a level. Otherwise the end
        // of the block would pull the lines behind it one step too far out.
        row("FOR short", rec_of(n(I) + bytes({239}), 35), "\u2039FOR?\u203a", 0, 1, true);
        row("DV_CNTRL", rec_of({}, 95), "DV_CNTRL");
        row("DV_CNTRL with arguments", rec_of(n(A) + n(B), 95), "DV_CNTRL(a, b)");
        row("SYS_CALL", rec_of(n(A) + n(B), 75), "SYS_CALL(a, b)");
        row("built-in procedure", rec_of(n(X), 74, bytes({60})), "ERR_POST(x)");
        row("built-in procedure alone", rec_of({}, 74, bytes({60})), "ERR_POST");
        row("unknown built-in procedure", rec_of({}, 74, bytes({61})), "\u2039rotina interna 61\u203a", 0, 0, true);
        row("WRITE", rec_of(op::predefined(602) + n(A) + n(B), 48), "WRITE LUN_CRT (a, b)");
        row("WRITE nothing", rec_of(op::predefined(602), 48), "WRITE LUN_CRT ()");
        row("WRITE without unit", rec_of({}, 48), "WRITE \u2039lun\u203a ()", 0, 0, true);
        // The entry below the marker is the target and comes first in the list, followed by those
        // above the marker.
        row("ENCODE", rec_of(n(X) + bytes({179}) + n(A) + n(B), 25), "ENCODE (x, a, b)");
        row("ENCODE from the marker", rec_of(bytes({179}) + n(A), 25), "ENCODE (a)");
        row("ENCODE without marker", rec_of(n(A), 25), "\u2039ENCODE?\u203a", 0, 0, true);
        // The values are operand byte code of their own, starting behind 11 bytes of the tail: 239
        // gives 1 and the small operand gives 2.
        row("CASE", rec_of({}, 38, QByteArray(11, '\0') + bytes({239}) + op::small(2)), "CASE (1, 2):", -1, 0);
        row("CASE without values", rec_of({}, 38), "CASE (" + unread + "):", -1, 0, true);
        // An id without a name among the values is written in hex but does not mark the statement
        // as unknown, unlike values that cannot be read at all.
        row("CASE with an unnamed value", rec_of({}, 38, QByteArray(11, '\0') + n(99)),
            "CASE (\u2039" "00000063\u203a):", -1, 0);
        row("CASE with unreadable values", rec_of({}, 38, QByteArray(11, '\0') + bytes({250})), "CASE (" + unread + "):",
            -1, 0, true);
        row("DEACTIVATE", rec_of({}, 64, bytes({0, 2})), "DEACTIVATE UTIL");
        // DEACTIVATE writes "?" or an empty name without counting it. CALL treats an unknown index
        // and an empty name alike, with a counted placeholder.
        row("DEACTIVATE unknown module", rec_of({}, 64, bytes({0, 9})), "DEACTIVATE ?");
        row("DEACTIVATE empty name", rec_of({}, 64, bytes({0, 3})), "DEACTIVATE ");
        row("DEACTIVATE short", rec_of({}, 64, bytes({0})), "DEACTIVATE PROG1");
        row("CALL", rec_of({}, 226, bytes({0, 2})), "CALL UTIL");
        row("CALL unknown", rec_of({}, 226, bytes({0, 9})), "CALL \u2039programa\u203a", 0, 0, true);
        row("CALL empty name", rec_of({}, 226, bytes({0, 3})), "CALL \u2039programa\u203a", 0, 0, true);
        // -99 is far more than any level in these rows and puts END in column 0; the level for
        // later lines stays as it was.
        row("END", rec_of({}, 62), "END PROG1", -99, 0);
        // Code 85 ends in a comma and opens a block, which a record with flag 2 closes. Code 73 is
        // the same move without a block.
        row("MOVE with block", rec_of(op::motion_type(73) + n(P) + bytes({174, 0}), 85), "MOVE LINEAR TO p,", 0, 1);
        row("MOVEFLY without destination", rec_of({}, 73, {}, 0x04), "MOVEFLY TO " + unread, 0, 0, true);
        // The flag decides before the operands count: the destination is read but not written. On
        // code 42 further down the same flag changes nothing.
        row("ENDMOVE by flag", rec_of(n(P) + bytes({174, 0}), 73, {}, 2), "ENDMOVE", -1, -1);
        row("ENDMOVE by flag 0x42", rec_of({}, 85, {}, 0x42), "ENDMOVE", -1, -1);
        row("flag 2 elsewhere", rec_of({}, 42, {}, 2), "RETURN");
        // The blank at the end is kept on purpose here; the body layout removes it only when a
        // comment is joined to the line.
        row("ADVANCE keeps its blank", rec_of(n(P) + bytes({174, 0, 168}), 73, {}, 0x04), "MOVEFLY TO p ADVANCE ");
        row("ADVANCE then WITH", rec_of(op::motion_type(73) + n(P) + bytes({174, 0, 168}) + op::small(50) + bytes({215, 6}), 73),
            "MOVE LINEAR TO p ADVANCE WITH $PROG_SPD_OVR = 50");
        row("WITH", rec_of(op::predefined(112) + bytes({215, 0}), 86), "WITH $TERM_TYPE = FINE,");
        row("unknown statement", rec_of({}, 227), "\u2039instrução 0xe3\u203a", 0, 0, true);
        row("unknown statement 5", rec_of({}, 5), "\u2039instrução 0x05\u203a", 0, 0, true);
        row("unreadable operands", rec_of(bytes({250}), 28), "\u2039não reconhecido: operando 0xfa\u203a", 0, 0, true);
        // The record is cut to 00 97 01, so the 4-byte integer starts at offset 2 with one byte
        // left. The error becomes the text of the line instead of leaving decode().
        row("operand cut short", rec_of(bytes({151, 1}), 28).left(3),
            "\u2039não reconhecido: leitura de 4 bytes além do fim em 0x2\u203a", 0, 0, true);
    }

    void statements()
    {
        QFETCH(QByteArray, rec);
        QFETCH(QString, text);
        QFETCH(int, here);
        QFETCH(int, after);
        QFETCH(bool, counted);
        Statement s(Bytes(rec), NAMES, MODS);
        // Text and both shifts are compared as one value.
        QCOMPARE(s.decode(), (Line{text, here, after}));
        QCOMPARE(s.unknown(), counted);
    }

    void end_without_a_program_name()
    {
        const QByteArray rec = rec_of({}, 62);
        // A name of blanks only counts as no name, so END is written without a trailing blank.
        const ModuleTable nameless{{0, "  "}};
        QCOMPARE(Statement(Bytes(rec), NAMES, {}).decode(), (Line{"END", -99, 0}));
        QCOMPARE(Statement(Bytes(rec), NAMES, nameless).decode(), (Line{"END", -99, 0}));
    }

    void records_too_short_for_their_statement()
    {
        // Fields behind the code, such as an array or module number, are needed to write the
        // statement. If they run past the record the exception leaves decode(), unlike an error
        // among the operands, which is turned into text.
        for (const QByteArray& rec : {bytes({0, 1}), bytes({0, 1, 53}), bytes({0, 1, 74}), bytes({0, 1, 154}),
                                      bytes({0, 1, 226, 0})})
            QVERIFY_THROWS_EXCEPTION(IndexError, Statement(Bytes(rec), NAMES, MODS).decode());
        // Three of the four id bytes are present, so this is a short read and not an index error.
        const QByteArray rec = bytes({0, 1, 82, 1, 2, 3});
        QVERIFY_THROWS_EXCEPTION(ShortRead, Statement(Bytes(rec), NAMES, MODS).decode());
    }

    void long_expressions_are_cut_and_marked()
    {
        // 20,000 names joined by "-": the text stops at the line bound.
        QByteArray ops = n(A);
        for (int i = 0; i < 20000; ++i)
            ops += n(B) + bytes({55});
        const QByteArray rec = rec_of(ops, 20);
        Statement s(Bytes(rec), NAMES, MODS);
        const Line line = s.decode();
        QVERIFY(line.text.startsWith("DELAY a - b - b"));
        QVERIFY(line.text.endsWith(CUT));
        // The 6 is "DELAY ". The expression is cut to the bound before the keyword is put in
        // front, so at this stage the line is longer than MAX_LINE.
        QCOMPARE(line.text.size(), 6 + MAX_LINE + CUT.size());
        QVERIFY(s.unknown());
    }

    void body_layout_data()
    {
        QTest::addColumn<QList<QByteArray>>("recs");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("unknown");
        const QByteArray comment = bytes({0, 1, 10}) + "-- c";
        // Flag 0x20 on a record lets a comment in the next record join its line. This comment
        // carries it too and so passes the joining on.
        const QByteArray joining_comment = bytes({0x20, 1, 10}) + "-- d";
        const QByteArray endif = rec_of({}, 30);
        QTest::newRow("empty") << QList<QByteArray>{} << QStringList{} << 0;
        QTest::newRow("block shifts")
            << QList<QByteArray>{rec_of(n(X), 28), rec_of({}, 42), rec_of({}, 29), rec_of({}, 42), endif, rec_of({}, 62)}
            << QStringList{"  IF x THEN", "    RETURN", "  ELSE", "    RETURN", "  ENDIF", "END PROG1"} << 0;
        QTest::newRow("comment first") << QList<QByteArray>{comment} << QStringList{"  -- c"} << 0;
        QTest::newRow("comment after a plain record") << QList<QByteArray>{rec_of({}, 42), comment}
                                                      << QStringList{"  RETURN", "  -- c"} << 0;
        // The trailing blank of ADVANCE goes first, then three blanks and the comment follow.
        // Without that step there would be four.
        QTest::newRow("joined, trailing blank removed")
            << QList<QByteArray>{rec_of(n(P) + bytes({174, 0, 168}), 73, {}, 0x20), comment}
            << QStringList{"  MOVE TO p ADVANCE   -- c"} << 0;
        QTest::newRow("trailing blank kept without a comment")
            << QList<QByteArray>{rec_of(n(P) + bytes({174, 0, 168}), 73, {}, 0x20)} << QStringList{"  MOVE TO p ADVANCE "}
            << 0;
        QTest::newRow("second comment joins through the first")
            << QList<QByteArray>{rec_of({}, 42, {}, 0x20), joining_comment, comment}
            << QStringList{"  RETURN   -- d   -- c"} << 0;
        // The first comment has no 0x20 flag, so the chain ends with it and the second one starts
        // a line.
        QTest::newRow("second comment on its own line")
            << QList<QByteArray>{rec_of({}, 42, {}, 0x20), comment, comment} << QStringList{"  RETURN   -- c", "  -- c"} << 0;
        // An empty line has no indentation, so only the three separating blanks stand before the
        // comment.
        QTest::newRow("joined to an empty line") << QList<QByteArray>{bytes({0x20, 1, 12}), comment} << QStringList{"   -- c"}
                                                 << 0;
        QTest::newRow("empty comment joined") << QList<QByteArray>{rec_of({}, 42, {}, 0x20), bytes({0, 1, 10})}
                                              << QStringList{"  RETURN   "} << 0;
        // The level starts at 1 and never falls below it for the lines that follow. Both ENDIFs
        // are written one step out, in column 0, and RETURN is back at one level.
        QTest::newRow("surplus block end") << QList<QByteArray>{endif, endif, rec_of({}, 42)}
                                           << QStringList{"ENDIF", "ENDIF", "  RETURN"} << 0;
        QTest::newRow("column 0 inside a block") << QList<QByteArray>{rec_of(n(X), 28), rec_of({}, 62), rec_of({}, 42)}
                                                 << QStringList{"  IF x THEN", "END PROG1", "    RETURN"} << 0;
        // Three operands are absent, but the count is of records with something unknown, not of
        // placeholders.
        QTest::newRow("a record counts once") << QList<QByteArray>{rec_of(bytes({55, 55}), 20)}
                                              << QStringList{"  DELAY \u2039?\u203a - (\u2039?\u203a - \u2039?\u203a)"} << 1;
        QTest::newRow("marked lines counted")
            << QList<QByteArray>{rec_of({}, 28), comment, rec_of({}, 5), endif}
            << QStringList{"  IF \u2039?\u203a THEN", "    -- c", "    \u2039instrução 0x05\u203a", "  ENDIF"} << 2;
    }

    void body_layout()
    {
        QFETCH(QList<QByteArray>, recs);
        QFETCH(QStringList, lines);
        QFETCH(int, unknown);
        Records views;
        for (const QByteArray& rec : recs)
            views.push_back(Bytes(rec));
        // Large enough that the budget plays no part in the layout rows.
        Budget budget(1 << 30);
        const BodyLines body = _body(views, NAMES, MODS, budget);
        QCOMPARE(body.lines, lines);
        QCOMPARE(body.unknown, unknown);
    }

    void body_past_the_budget_writes_marks()
    {
        const QList<QByteArray> recs = {rec_of(n(X), 28), rec_of({}, 42), bytes({0, 1, 10}) + "-- c", rec_of({}, 30)};
        Records views;
        for (const QByteArray& rec : recs)
            views.push_back(Bytes(rec));
        // The first line uses 11 of the 20 characters. RETURN with its 4 blanks needs 10 more and
        // becomes the mark, while the comment with 8 still fits (19). ENDIF needs 7 and is marked
        // again. The comment's indentation shows that levels are followed through marked lines.
        Budget budget(20);
        const BodyLines body = _body(views, NAMES, MODS, budget);
        QCOMPARE(body.lines, (QStringList{"  IF x THEN", CUT, "    -- c", CUT}));
        QCOMPARE(body.unknown, 2);
    }
};

QTEST_GUILESS_MAIN(TestCodStatements)
#include "test_cod_statements.moc"
