// The operand byte code of a code record: a postfix program from offset 1 up
// to a terminator byte 0x01, each instruction one opcode and a fixed number
// of operand bytes (a string literal carries its own length).
#include "app/cod/statement.h"

#include "app/cod/cod_reader.h"

#include <QHash>

namespace cod {

namespace {

// System arrays by their one-byte code; the statements that address an
// element ($DIN[i] := ..., PULSE) name theirs through sys_array() too.
const QHash<int, QString> SYS_ARRAYS{
    {1, QStringLiteral("$DIN")},   {2, QStringLiteral("$DOUT")},  {11, QStringLiteral("$FDIN")},
    {15, QStringLiteral("$TIMER")}, {20, QStringLiteral("$IN")},   {21, QStringLiteral("$OUT")},
    {22, QStringLiteral("$PROG_TIMER_O")}, {27, QStringLiteral("$FMI")}, {28, QStringLiteral("$FMO")},
};

// Looked up with the u16 behind opcode 158; a code that is not listed becomes a marked
// placeholder, not an error.
const QHash<int, QString> PREDEFINED{
    {0, QStringLiteral("TRUE")},          {10, QStringLiteral("ON")},        {18, QStringLiteral("FALSE")},
    {29, QStringLiteral("OFF")},          {112, QStringLiteral("FINE")},     {122, QStringLiteral("COARSE")},
    {602, QStringLiteral("LUN_CRT")},     {615, QStringLiteral("LUN_TP")},   {1960, QStringLiteral("COLL_DSBL")},
    {1975, QStringLiteral("COLL_LOW")},   {1989, QStringLiteral("COLL_MEDIUM")},
};

// Serves twice: as the values of opcode 91 and, through enum_text(), as the words
// motion_destination() accepts as a motion type.
const QHash<int, QString> ENUMS{{62, QStringLiteral("JOINT")}, {73, QStringLiteral("LINEAR")}};

// Opcode 93 writes each of these with one argument, the expression on top of the stack.
const QHash<int, QString> BUILTIN_FUNCS{
    {7, QStringLiteral("ABS")},         {12, QStringLiteral("ROUND")},     {50, QStringLiteral("ARM_JNTP")},
    {54, QStringLiteral("VAR_UNINIT")}, {103, QStringLiteral("FL_STATE")},
};

const QHash<int, QString> MOVE_SYSVARS{
    {0, QStringLiteral("$TERM_TYPE")},     {6, QStringLiteral("$PROG_SPD_OVR")}, {7, QStringLiteral("$PROG_ACC_OVR")},
    {8, QStringLiteral("$PROG_DEC_OVR")},  {42, QStringLiteral("$ARM_SPD_OVR")}, {43, QStringLiteral("$ARM_ACC_OVR")},
    {44, QStringLiteral("$ARM_DEC_OVR")},
};

// A larger prec binds tighter; an operand of lower prec than its place asks for gets brackets.
struct Operator {
    QString text;
    int prec;
};

// Several opcodes share one text, so the output does not show which of them was read. AND has the
// same prec as < and >, which is why its operands go through logical_operand() and not paren().
const QHash<int, Operator> BINARY{
    {7, {QStringLiteral("="), 1}},   {11, {QStringLiteral("="), 1}},  {12, {QStringLiteral("="), 1}},
    {14, {QStringLiteral("<>"), 1}}, {21, {QStringLiteral("<"), 3}},  {22, {QStringLiteral("<"), 3}},
    {24, {QStringLiteral("<"), 3}},  {26, {QStringLiteral(">"), 3}},  {29, {QStringLiteral(">"), 3}},
    {41, {QStringLiteral("AND"), 3}}, {42, {QStringLiteral("AND"), 3}}, {44, {QStringLiteral("OR"), 2}},
    {55, {QStringLiteral("-"), 4}},  {59, {QStringLiteral("*"), 5}},
};

// Each of these opcodes is followed by a u32 identifier id. operands() tests this first, so an
// opcode from 99 to 144 that needs a branch of its own must be excluded here.
bool is_name_ref(quint8 op)
{
    return op == 157 || op == 207 || (op >= 99 && op <= 144);
}

// The reference returned does not depend on the argument's lifetime: it is to an entry of ENUMS or
// to the static empty string that means no match.
const QString& enum_text(const QString& text)
{
    static const QString none;
    for (const QString& value : ENUMS)
        if (value == text)
            return value;
    return none;
}

}  // namespace

// An unlisted code keeps its number in the text, so code 5 gives $‹5› and flags the statement as
// partly unknown.
QString Statement::sys_array(quint8 code)
{
    const auto found = SYS_ARRAYS.constFind(code);
    return found != SYS_ARRAYS.cend() ? *found : mark(QStringLiteral("$\u2039%1\u203a").arg(code));
}

// Runs the postfix program on stack_: operands push an Expr, operators pop theirs and push the
// composed text, and Call and Tag markers wait among them for the opcode that uses them up.
// Returns the offset of the terminator, or an offset at or past the record's end when none was
// met. An opcode without a branch raises CodError, since its length is unknown and the next
// instruction could not be found.
qint64 Statement::operands(qint64 p)
{
    const Bytes& r = rec_;
    while (p < r.size() && r[p] != 0x01) {
        const quint8 op = r[p];
        if (is_name_ref(op)) {
            push(name(_u32(r, p + 1)));
            p += 5;
        } else if (op == 158 || op == 91) {
            const int code = _u16(r, p + 1);
            const auto& table = op == 158 ? PREDEFINED : ENUMS;
            const auto found = table.constFind(code);
            push(found != table.cend()
                     ? *found
                     : mark(QStringLiteral("\u2039%1 %2\u203a")
                                .arg(op == 158 ? QStringLiteral("constante") : QStringLiteral("enum"))
                                .arg(code)));
            p += 3;
        } else if (op == 155 || op == 239) {
            push(op == 155 ? QStringLiteral("0") : QStringLiteral("1"));
            p += 1;
        } else if (op == 240) {
            // 0 and 1 have opcodes of their own, so the stored number counts from 2: byte 0 gives
            // 2 and byte 255 gives 257. Opcode 241 does the same with a u16.
            push(QString::number(r.at(p + 1) + 2));
            p += 2;
        } else if (op == 241) {
            push(QString::number(_u16(r, p + 1) + 2));
            p += 3;
        } else if (op == 151) {
            // The cast restores the sign: 0xFFFFFFFF is written as -1.
            push(QString::number(qint32(_u32(r, p + 1))));
            p += 5;
        } else if (op == 152) {
            push(real_text(_u32(r, p + 1)));
            p += 5;
        } else if (op == 154) {
            // The text starts behind the u32 length and four more bytes, and one byte follows it:
            // with n = 3 it fills p + 9 to p + 11 and the next opcode is at p + 13.
            const qint64 n = _u32(r, p + 1);
            push(_quoted(r.slice(p + 9, p + 9 + n)));
            p += 10 + n;
        } else if (op == 98) {
            const QString array = sys_array(r.at(p + 1));
            push(compose(ATOM, array, QStringLiteral("["), pop(), QStringLiteral("]")));
            p += 2;
        } else if (op == 3) {
            // Only byte 0 yields an operand; with another value the instruction is passed over and
            // the stack stays as it was.
            if (r.at(p + 1) == 0)
                push(QStringLiteral("NL"));
            p += 3;
        } else if (op == 86 || op == 85 || op == 96 || op == 97) {
            // The index was pushed last and so comes off first. The four opcodes differ here only
            // in length, as 86 has an operand byte.
            Expr index = pop();
            Expr array = pop();
            push(compose(ATOM, std::move(array), QStringLiteral("["), std::move(index), QStringLiteral("]")));
            p += op == 86 ? 2 : 1;
        } else if (op == 48) {
            push(compose(4, QStringLiteral("NOT "), paren(pop(), 4)));
            p += 1;
        } else if (BINARY.contains(op)) {
            binary(op);
            p += 1;
        } else if (op == 89) {
            // The marker stays below the arguments pushed after it until opcode 90 runs
            // close_call().
            stack_.emplace_back(Call{name(_u32(r, p + 1))});
            p += 5;
        } else if (op == 95 || op == 94 || op == 77 || op == 213 || op == 216) {
            // No effect on the stack; the length still has to be right, or the next byte read as
            // an opcode would be an operand.
            p += 1;
        } else if (op == 190 || op == 178 || op == 214) {
            p += 2;
        } else if (op == 183) {
            // Stands between the two sides of an OR: the sequence a, 183, b, 181 becomes a OR b in
            // or_chain().
            stack_.emplace_back(Tag{Tag::Or, {}});
            p += 1;
        } else if (op == 181) {
            or_chain();
            p += 1;
        } else if (op == 90) {
            push(close_call());
            p += 1;
        } else if (op == 210) {
            push(compose(ATOM, QStringLiteral("CONDITION["), pop(), QStringLiteral("]")));
            p += 1;
        } else if (op == 179) {
            stack_.emplace_back(Tag{Tag::Encode, {}});
            p += 1;
        } else if (op == 193) {
            qualified_name(r.at(p + 1));
            p += 3;
        } else if (op == 204 || op == 205) {
            QString field = name(_u32(r, p + 1));
            // Leading $ signs are dropped because the field follows a dot: the name $X on P gives
            // P.X.
            qsizetype dollars = 0;
            while (dollars < field.size() && field[dollars] == u'$')
                ++dollars;
            field.remove(0, dollars);
            push(compose(ATOM, pop(), QStringLiteral("."), std::move(field)));
            p += 5;
        } else if (op == 200) {
            Expr right = pop();
            Expr left = pop();
            push(compose(1, std::move(left), QStringLiteral(" = "), std::move(right)));
            p += 2;
        } else if (op == 236) {
            // Lower-case digits without padding: 0x0000001F is written as 0x1f.
            push(QStringLiteral("0x") + QString::number(_u32(r, p + 1), 16));
            p += 5;
        } else if (op == 93) {
            const quint8 code = r.at(p + 1);
            const auto found = BUILTIN_FUNCS.constFind(code);
            QString function = found != BUILTIN_FUNCS.cend()
                ? *found
                : mark(QStringLiteral("\u2039função %1\u203a").arg(code));
            push(compose(ATOM, std::move(function), QStringLiteral("("), pop(), QStringLiteral(")")));
            p += 2;
        } else if (op == 198) {
            const quint8 code = r.at(p + 1);
            // Kinds 1 and 2 fix the port name whatever the code is; another kind, or a record that
            // ends before this byte, falls back to the code. The name waits in a marker until
            // port_assignment() takes it.
            const int kind = r.contains(p + 2) ? r[p + 2] : -1;
            QString port = kind == 1 ? QStringLiteral("$ID_STS")
                : kind == 2          ? QStringLiteral("$DIN")
                                     : sys_array(code);
            stack_.emplace_back(Tag{Tag::Port, std::move(port)});
            p += 4;
        } else if (op == 201) {
            // This byte chooses the shape: 115 an element, 99 a comparison, and the rest, a
            // missing byte included, an assignment to the port named by the marker. For form 99,
            // code 15 with index 3 and value 5 gives $TIMER[3] > 5.
            const int form = r.contains(p + 1) ? r[p + 1] : -1;
            if (form == 115) {
                const quint8 code = r.at(p + 2);
                Expr index = pop();
                push(compose(ATOM, sys_array(code), QStringLiteral("["), std::move(index), QStringLiteral("]")));
            } else if (form == 99) {
                const quint8 code = r.at(p + 2);
                Expr value = pop();
                Expr index = pop();
                push(compose(3, sys_array(code), QStringLiteral("["), std::move(index), QStringLiteral("] > "),
                             std::move(value)));
            } else {
                port_assignment();
            }
            p += 3;
        } else if (op == 215) {
            const quint8 code = r.at(p + 1);
            const auto found = MOVE_SYSVARS.constFind(code);
            QString sysvar = found != MOVE_SYSVARS.cend() ? *found : mark(QStringLiteral("$\u2039%1\u203a").arg(code));
            // Composed as ATOM, so paren() leaves it bare although it contains an equals sign.
            push(compose(ATOM, std::move(sysvar), QStringLiteral(" = "), pop()));
            p += 2;
        } else if (op == 174) {
            // Pushes nothing; the result goes into move_.
            motion_destination();
            p += 2;
        } else if (op == 168) {
            move_.advance = true;
            p += 1;
        } else {
            throw CodError(QStringLiteral("operando ") + hex_byte(op));
        }
    }
    return p;
}

// Needs an op that BINARY contains, which operands() checks before the call. The right operand of
// an arithmetic or comparison operator must bind tighter than the operator itself, so a - (b - c)
// keeps its brackets while (a - b) - c is written a - b - c.
void Statement::binary(quint8 op)
{
    const Operator& o = BINARY[op];
    Expr right = pop();
    Expr left = pop();
    const QString separator = u' ' + o.text + u' ';
    if (o.text == u"AND" || o.text == u"OR")
        push(compose(o.prec, logical_operand(std::move(left), o.prec), separator,
                     logical_operand(std::move(right), o.prec)));
    else
        push(compose(o.prec, paren(std::move(left), o.prec), separator, paren(std::move(right), o.prec + 1)));
}

// Joins the top expression to the one below the Or marker. Without that marker the expression goes
// back unchanged, so a lone 181 does no harm to the text.
void Statement::or_chain()
{
    Expr right = pop();
    if (!stack_.empty() && std::holds_alternative<Tag>(stack_.back()) && std::get<Tag>(stack_.back()).kind == Tag::Or) {
        stack_.pop_back();
        Expr left = pop();
        push(compose(2, logical_operand(std::move(left), 2), QStringLiteral(" OR "),
                     logical_operand(std::move(right), 2)));
    } else {
        push(std::move(right));
    }
}

void Statement::qualified_name(quint8 k)
{
    const qsizetype n = qsizetype(stack_.size());
    // Tested before popping, because pop() would turn a missing part into a placeholder; here the
    // stack is left as it is.
    if ((k != 1 && k != 2) || n < 2 || !std::holds_alternative<Expr>(stack_[n - 1])
        || !std::holds_alternative<Expr>(stack_[n - 2]))
        return;
    Expr upper = pop();
    Expr lower = pop();
    push(compose(ATOM, std::move(lower), QStringLiteral("::"), std::move(upper)));
}

// Expects the port marker, the index and the value, in the order they were pushed: a marker for
// $DOUT, then 4 and ON, gives $DOUT[4] = ON. With no marker below them the port gets a flagged
// placeholder.
void Statement::port_assignment()
{
    Expr value = pop();
    Expr index = pop();
    QString port;
    if (!stack_.empty() && std::holds_alternative<Tag>(stack_.back())) {
        // Only a port marker carries a name; an OR or ENCODE marker here
        // leaves the instruction unreadable.
        if (std::get<Tag>(stack_.back()).kind != Tag::Port)
            throw IndexError(QStringLiteral("marcador sem nome de porta"));
        port = std::get<Tag>(stack_.back()).port;
        stack_.pop_back();
    } else {
        port = mark(QStringLiteral("$\u2039?\u203a"));
    }
    push(compose(1, std::move(port), QStringLiteral("["), std::move(index), QStringLiteral("] = "), std::move(value)));
}

void Statement::motion_destination()
{
    move_.dest = pop().text;
    // The motion type, when given, was pushed before the destination. It is recognised by its text
    // alone; an expression with other text stays on the stack and move_.type keeps its value.
    if (top_is_expr()) {
        const QString& type = enum_text(std::get<Expr>(stack_.back()).text);
        if (!type.isEmpty()) {
            move_.type = type;
            stack_.pop_back();
        }
    }
}

}  // namespace cod
