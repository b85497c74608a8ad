// A code record as a statement: flag byte, operand area, terminator 0x01, the
// statement code and the bytes some statements carry behind it.
#include "app/cod/statement.h"

#include "app/cod/cod_reader.h"
#include "app/util/text.h"

#include <QHash>

namespace cod {

namespace {

// Statements whose line is fixed.
const QHash<int, Line> BLOCKS{
    {29, {QStringLiteral("ELSE"), -1, 0}},      {30, {QStringLiteral("ENDIF"), -1, -1}},
    {34, {QStringLiteral("ENDWHILE"), -1, -1}}, {36, {QStringLiteral("ENDFOR"), -1, -1}},
    {39, {QStringLiteral("ELSE:"), -1, 0}},     {40, {QStringLiteral("ENDSELECT"), -2, -2}},
    {42, {QStringLiteral("RETURN"), 0, 0}},     {66, {QStringLiteral("PAUSE"), 0, 0}},
};

// Keyed by the byte behind statement code 74, a numbering apart from the statement codes: 66 is
// ERR_TRAP_ON here but PAUSE in BLOCKS. A number without an entry is written as a marked internal
// routine.
const QHash<int, QString> BUILTIN_PROCS{
    {60, QStringLiteral("ERR_POST")}, {66, QStringLiteral("ERR_TRAP_ON")}, {67, QStringLiteral("ERR_TRAP_OFF")},
    {147, QStringLiteral("DIR_SET")}, {238, QStringLiteral("CD_SET")},
};

// System variables the name table may lack, by identifier id.
const QHash<quint32, QString> ARM_SYSVARS{{0x022059A0u, QStringLiteral("$ARM_DEC_OVR")}};

// Compared with the flag byte after decode() has cleared bit 0x40, so 0x02 and 0x42 both match.
constexpr quint8 ENDMOVE_FLAG = 2;

const QString& unread()
{
    static const QString text = QStringLiteral("\u2039?\u203a");
    return text;
}

}  // namespace

// Runs the operand bytes first, which fills the stack and move_, and then lets the statement code
// decide how the stack is turned into text. The pops use the stack up, so a Statement serves for
// one call.
Line Statement::decode()
{
    const Bytes& r = rec_;
    const quint8 flag = r.at(0) & ~0x40;
    qint64 p;
    try {
        p = operands(1);
    } catch (const ReadError& e) {
        // An operand area that cannot be read still gives a line: the reason as marked text, with
        // no shift, so the lines after it keep their level.
        return {mark(QStringLiteral("\u2039não reconhecido: %1\u203a").arg(e.message())), 0, 0};
    } catch (const CodError& e) {
        return {mark(QStringLiteral("\u2039não reconhecido: %1\u203a").arg(e.message())), 0, 0};
    }
    // The operands ran to the end without a terminator, so there is no statement code to read;
    // only the flag can still tell an ENDMOVE.
    if (p >= r.size())
        return flag == ENDMOVE_FLAG ? Line{QStringLiteral("ENDMOVE"), -1, -1} : Line{mark(unread()), 0, 0};

    // p stands on the terminator: with p = 5 the code is byte 6, and q = 7 is the first byte that
    // a statement may carry behind it.
    const quint8 code = r.at(p + 1);
    const qint64 q = p + 2;
    if (code == 10) {
        // The text ends before the first zero byte, or with the record when there is none.
        qint64 stop = q;
        while (stop < r.size() && r[stop] != 0x00)
            ++stop;
        return {cp850_line(r.slice(q, stop)), 0, 0};
    }
    if (code == 12)
        return {QString(), 0, 0};
    // Looked up before the switch, so a code listed in BLOCKS never reaches a case below.
    if (const auto block = BLOCKS.constFind(code); block != BLOCKS.cend())
        return *block;

    switch (code) {
    case 68:
        return {close_call().text, 0, 0};
    case 28:
        return {QStringLiteral("IF ") + pop().text + QStringLiteral(" THEN"), 0, 1};
    case 33:
        return {QStringLiteral("WHILE ") + pop().text + QStringLiteral(" DO"), 0, 1};
    case 37:
        // Opens two levels: with SELECT at level 0 the lines after it stand at 2, CASE and "ELSE:"
        // (shift -1) at 1, and ENDSELECT (shift and change -2) at 0 again.
        return {QStringLiteral("SELECT ") + pop().text + QStringLiteral(" OF"), 0, 2};
    case 38:
        return case_values(q);
    case 20:
        return {QStringLiteral("DELAY ") + pop().text, 0, 0};
    case 24:
        return {QStringLiteral("WAIT FOR ") + pop().text, 0, 0};
    case 25:
        return encode();
    case 35:
        return for_loop();
    case 95:
    case 75: {
        const QString word = code == 95 ? QStringLiteral("DV_CNTRL") : QStringLiteral("SYS_CALL");
        const QStringList args = expressions();
        return {args.isEmpty() ? word : word + u'(' + joined(args) + u')', 0, 0};
    }
    case 64: {
        // The module number is the second byte behind the code; a record that ends before it falls
        // back to module 0, the one END takes its name from.
        const int module = r.contains(q + 1) ? r[q + 1] : 0;
        return {QStringLiteral("DEACTIVATE ") + mods_.value(module, QStringLiteral("?")), 0, 0};
    }
    case 69:
        return {QStringLiteral("HOLD"), 0, 0};
    case 82:
    case 77:
        return assignment_to_sysvar(q);
    case 54:
    case 55:
    case 56:
    case 58:
    case 61:
    case 78: {
        // The value was pushed last and comes off first; the target lies beneath it. The local
        // fixes that order, since C++ may evaluate the operands of + in either one.
        const QString value = pop().text;
        return {pop().text + QStringLiteral(" := ") + value, 0, 0};
    }
    case 53: {
        const quint8 array = r.at(q);
        // Top to bottom the stack holds the value and the index; the array itself is not on it but
        // coded in the byte at q.
        const QString value = pop().text;
        const QString index = pop().text;
        return {sys_array(array) + u'[' + index + QStringLiteral("] := ") + value, 0, 0};
    }
    case 74: {
        const quint8 procedure = r.at(q);
        const auto found = BUILTIN_PROCS.constFind(procedure);
        const QString word = found != BUILTIN_PROCS.cend()
            ? *found
            : mark(QStringLiteral("\u2039rotina interna %1\u203a").arg(procedure));
        const QStringList args = expressions();
        return {args.isEmpty() ? word : word + u'(' + joined(args) + u')', 0, 0};
    }
    case 48:
        return write();
    case 154: {
        const quint8 array = r.at(q);
        const QString time = pop().text;
        const QString index = pop().text;
        return {QStringLiteral("PULSE ") + sys_array(array) + u'[' + index + QStringLiteral("] FOR ") + time, 0, 0};
    }
    case 226: {
        const QString program = mods_.value(r.at(q + 1));
        return {QStringLiteral("CALL ") + (program.isEmpty() ? mark(QStringLiteral("\u2039programa\u203a")) : program),
                0, 0};
    }
    case 62:
        // rstrip takes off the blank that is left when module 0 has no name.
        return {text::rstrip(QStringLiteral("END ") + mods_.value(0)), -99, 0};
    case 73:
    case 85:
        return motion(flag, code);
    case 86:
        return {QStringLiteral("WITH ") + pop().text + u',', 0, 0};
    default:
        return {mark(QStringLiteral("\u2039instrução %1\u203a").arg(hex_byte(code))), 0, 0};
    }
}

// Looks for the name in the name table, then in ARM_SYSVARS, and otherwise writes the id as a mark
// of eight hexadecimal digits: 0x1234 becomes "$‹00001234›".
Line Statement::assignment_to_sysvar(qint64 q)
{
    const quint32 ident = _u32(rec_, q);
    QString target = names_.value(ident);
    if (target.isEmpty())
        target = ARM_SYSVARS.value(ident);
    if (target.isEmpty())
        target = mark(QStringLiteral("$\u2039%1\u203a").arg(ident, 8, 16, QLatin1Char('0')));
    return {target + QStringLiteral(" := ") + pop().text, 0, 0};
}

Line Statement::case_values(qint64 q)
{
    // The values are an operand area of their own behind 11 bytes; what is
    // unreadable there leaves the list empty, and only an empty list counts.
    QByteArray tail(1, '\0');
    const Bytes rest = rec_.slice(q + 11, rec_.size());
    tail.append(rest.data(), rest.size());
    // operands(1) skips a flag byte, so a zero byte stands in for it at the front. The origin
    // moves back by one to make up for it, and each byte keeps the position it had in the record.
    Statement values(Bytes(tail.constData(), tail.size(), rest.origin() - 1), names_, mods_);
    QStringList texts;
    try {
        values.operands(1);
        // Reached only when operands() did not throw, so values read before an error are dropped
        // too.
        texts = values.expressions();
    } catch (const ReadError&) {
    } catch (const CodError&) {
    }
    return {QStringLiteral("CASE (") + (texts.isEmpty() ? mark(unread()) : joined(texts)) + QStringLiteral("):"), -1,
            0};
}

Line Statement::encode()
{
    QStringList values;
    // Each pop yields an earlier value, hence prepend. With "a", the marker, "b" and "c" on the
    // stack this collects b and c, and the result is "ENCODE (a, b, c)".
    while (top_is_expr())
        values.prepend(pop().text);
    const bool marker = !stack_.empty() && std::holds_alternative<Tag>(stack_.back())
        && std::get<Tag>(stack_.back()).kind == Tag::Encode;
    if (!marker)
        return {mark(QStringLiteral("\u2039ENCODE?\u203a")), 0, 0};
    // The marker has to go before the next test, for it hides the expression beneath it, which is
    // the first of the list.
    stack_.pop_back();
    if (top_is_expr())
        values.prepend(pop().text);
    return {QStringLiteral("ENCODE (") + joined(values) + u')', 0, 0};
}

Line Statement::for_loop()
{
    const QStringList values = expressions();
    const qsizetype n = values.size();
    // Only the last four count when there are more: I, 1, 10, 2 gives "FOR I := 1 TO 10 STEP 2
    // DO". The arg() with several texts fills all places in one pass, so a "%2" inside a value
    // stays as it is.
    if (n >= 4)
        return {QStringLiteral("FOR %1 := %2 TO %3 STEP %4 DO")
                    .arg(values[n - 4], values[n - 3], values[n - 2], values[n - 1]),
                0, 1};
    if (n == 3)
        return {QStringLiteral("FOR %1 := %2 TO %3 DO").arg(values[0], values[1], values[2]), 0, 1};
    // Still raises the level, because the ENDFOR to come lowers it by one.
    return {mark(QStringLiteral("\u2039FOR?\u203a")), 0, 1};
}

Line Statement::write()
{
    // The deepest expression is the unit written to; the others become the list in parentheses,
    // which may be empty.
    QStringList args = expressions();
    const QString lun = args.isEmpty() ? mark(QStringLiteral("\u2039lun\u203a")) : args.takeFirst();
    return {QStringLiteral("WRITE ") + lun + QStringLiteral(" (") + joined(args) + u')', 0, 0};
}

Line Statement::motion(quint8 flag, quint8 code)
{
    // The same flag value that makes a record without a statement code an ENDMOVE wins over the
    // motion code here.
    if (flag == ENDMOVE_FLAG)
        return {QStringLiteral("ENDMOVE"), -1, -1};
    QString text = flag & 0x04 ? QStringLiteral("MOVEFLY") : QStringLiteral("MOVE");
    if (!move_.type.isEmpty())
        text += u' ' + move_.type;
    text += QStringLiteral(" TO ") + (move_.dest && !move_.dest->isEmpty() ? *move_.dest : mark(unread()));
    if (move_.advance)
        text += QStringLiteral(" ADVANCE ");
    const QStringList withs = expressions();
    // rstrip keeps the blank behind ADVANCE from doubling before WITH, as in "MOVE LINEAR TO P
    // ADVANCE WITH x".
    if (!withs.isEmpty())
        text = text::rstrip(text) + QStringLiteral(" WITH ") + joined(withs);
    // Code 85 leaves the statement open: the comma and the raised level are for the lines up to
    // ENDMOVE, which lowers it again.
    if (code == 85)
        return {text + u',', 0, 1};
    return {text, 0, 0};
}

}  // namespace cod
