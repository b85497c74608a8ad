/*
 * Turns the declaration part of a program into source lines. Header keeps a position p_; step()
 * reads the kind byte there and picks a handler, which emits text and yields the offset just past
 * its item, and parse() repeats this up to the main BEGIN marker. Routines nest the same scheme
 * through local_declarations and then hand their records to _body. The handlers share in_var_,
 * which decides how a VAR heading is written, and has_program_, which decides how comments are
 * indented. With a null budget the same walk runs without keeping lines.
 */
#include "app/cod/declarations.h"

#include "app/cod/body.h"
#include "app/cod/cod_reader.h"
#include "app/cod/framing.h"

#include <tuple>

namespace cod {

namespace {

const QString PROGRAM_PREFIX = QStringLiteral("PROGRAM ");

bool is_positional(const QString& type)
{
    return type == u"POSITION" || type == u"JOINTPOS" || type == u"XTNDPOS";
}

QString unknown_type()
{
    return QStringLiteral("\u2039tipo\u203a");
}

QString arm_part(quint32 arm)
{
    // The values 0 and 255 both mean that no arm is written.
    return arm != 0 && arm != 255 ? QStringLiteral(" FOR ARM[%1]").arg(arm) : QString();
}

}  // namespace

const QHash<int, QString>& TYPES()
{
    static const QHash<int, QString> table{
        {1, QStringLiteral("INTEGER")},  {2, QStringLiteral("REAL")},     {3, QStringLiteral("BOOLEAN")},
        {4, QStringLiteral("STRING")},   {6, QStringLiteral("POSITION")}, {7, QStringLiteral("JOINTPOS")},
        {8, QStringLiteral("XTNDPOS")},
    };
    return table;
}

Header::Header(Bytes d, const ModuleTable& mods, const NameTable& names, Budget* budget)
    : d_(d), mods_(mods), names_(names), budget_(budget)
{
}

void Header::emit(QString line)
{
    // The flag is set before the budget test, so a walker that keeps no lines goes through the
    // same states as one that does.
    if (line.startsWith(PROGRAM_PREFIX))
        has_program_ = true;
    if (!budget_)
        return;
    bool capped = false;
    lines_.append(budget_->fit(std::move(line), capped));
    if (capped)
        ++unknown_;
}

const QStringList& Header::parse(qint64 start, qint64 begin)
{
    start_at(start);
    while (p_ < begin)
        step();
    // Items have their own lengths, so the last step can jump past `begin`; such a walk is
    // rejected instead of being cut short.
    if (p_ != begin)
        throw CodError(QStringLiteral("declarações não terminam no BEGIN"));
    return lines_;
}

QString Header::comment(qint64 text_at, int n) const
{
    return cp850_line(d_.slice(text_at, text_at + n));
}

void Header::step()
{
    const qint64 p = p_;
    const quint8 t = d_.at(p);
    if (t == 10 && d_.at(p + 1) == 0) {
        const int n = d_.at(p + 2);
        const QString text = comment(p + 3, n);
        // Comments ahead of the PROGRAM line stay at the left margin; those after it are indented.
        emit(has_program_ ? INDENT + text : text);
        p_ = p + 3 + n;
    } else if (t == 12 && d_.at(p + 1) == 0) {
        emit(QString());
        p_ = p + 2;
    } else if (t == 9) {
        emit(program_line());
        // The item is skipped as eight bytes; program_line takes its values from fixed file
        // offsets, not from p.
        p_ = p + 8;
    } else if (t == 7 && d_.at(p + 1) == 8) {
        emit(QStringLiteral("CONST"));
        in_var_ = false;
        p_ = p + 2;
    } else if (t == 7) {
        p_ = constant(p);
    } else if (t == 1) {
        p_ = var(p);
    } else if (t == 8 && d_.at(p + 1) == 0) {
        p_ = routine(p);
    } else {
        throw CodError(QStringLiteral("item de declaração desconhecido %1 em %2").arg(hex_byte(t), hex_offset(p)));
    }
}

QString Header::program_line() const
{
    QStringList attributes;
    const int arm = d_.at(23);
    if (arm != 0 && arm != 255)
        attributes.append(QStringLiteral("PROG_ARM = %1").arg(arm));
    const int stack = _u16(d_, 21);
    if (stack != 0 && stack != 65535)
        attributes.append(QStringLiteral("STACK = %1").arg(stack));
    QString line = PROGRAM_PREFIX + program_name(mods_);
    if (!attributes.isEmpty())
        line += u' ' + attributes.join(QStringLiteral(", "));
    return line;
}

qint64 Header::constant(qint64 p)
{
    const quint8 flags = d_.at(p + 1);
    const QString unknown_kind = QStringLiteral("constante de tipo desconhecido em ") + hex_offset(p);
    if (!d_.contains(p + 3) || d_[p + 2] != 0 || d_[p + 3] != 0)
        throw CodError(unknown_kind);
    const quint8 type = d_.at(p + 4);
    QString value;
    qint64 q;
    qint64 string_length = 0;
    switch (type) {
    case 1:
        // The cast restores the sign: four bytes of 0xFF give -1.
        value = QString::number(qint32(_u32(d_, p + 5)));
        q = p + 9;
        break;
    case 2:
        value = real_text(_u32(d_, p + 5));
        q = p + 9;
        break;
    case 4:
        string_length = _u32(d_, p + 5);
        // The text starts at p + 13 and one more byte lies between it and the name. With p = 100
        // and a length of 5, the text fills 113 to 117 and the name entry starts at 119. The
        // 64-bit length keeps a huge value from wrapping.
        q = p + 14 + string_length;
        break;
    default:
        throw CodError(unknown_kind);
    }
    const auto entry = _name_at(d_, q);
    if (!entry)
        throw CodError(QStringLiteral("constante ilegível em ") + hex_offset(p));
    if (type == 4)  // the text is made only once its name shows the item whole
        value = _quoted(d_.slice(p + 13, p + 13 + string_length));
    // Bit 0x08 puts the keyword on the constant's own line; without it the constant is written as
    // an indented line under a heading.
    emit((flags & 0x08 ? QStringLiteral("CONST ") : INDENT) + entry->name + QStringLiteral(" = ") + value);
    in_var_ = false;
    return entry->next;
}

// Finds the names behind a descriptor whose length is not stored. It tries each skip from 0 to
// tries - 1 and takes the first from which `count` identifier entries follow one another. The
// bytes skipped become the descriptor: with `from` at 200 and a match at skip 6, it covers 200 to
// 205 and the names start at 206. When no skip fits, it raises CodError with the offset of the
// item.
std::pair<Bytes, Header::Declared> Header::declared_names(qint64 p, qint64 from, int count, int tries,
                                                         const QString& unreadable) const
{
    for (int skip = 0; skip < tries; ++skip) {
        qint64 r = from + skip;
        int found = 0;
        while (found < count) {
            // entry_at makes no text, so failed tries stay cheap; the names are built only for the
            // skip that fits.
            const auto span = entry_at(d_, r);
            if (!span)
                break;
            r = span->next;
            ++found;
        }
        if (found < count)
            continue;
        Declared declared{{}, r};
        for (qint64 at = from + skip; at < r;) {
            const auto entry = _name_at(d_, at);
            // The same bytes passed entry_at above, so the entry is present here.
            declared.names.append(entry->name);
            at = entry->next;
        }
        return {d_.slice(from, from + skip), std::move(declared)};
    }
    throw CodError(unreadable + hex_offset(p));
}

qint64 Header::var_heading(qint64 p)
{
    // A second heading within a run of variables becomes an empty line instead of another "VAR".
    emit(in_var_ ? QString() : QStringLiteral("VAR"));
    in_var_ = true;
    return p + 3;
}

qint64 Header::var(qint64 p)
{
    const quint8 flags = d_.at(p + 1);
    const int count = d_.at(p + 2);
    if (count == 0)
        return var_heading(p);
    const auto [descriptor, declared] = declared_names(p, p + 3, count, 20, QStringLiteral("VAR ilegível em "));
    // A descriptor too short to hold these bytes gives 255, meaning no module, and 0, which is not
    // in TYPES and so yields the unknown type mark.
    const int module = descriptor.size() >= 1 ? descriptor[0] : 255;
    const int code = descriptor.size() >= 2 ? descriptor[1] : 0;

    QString type;
    quint32 arm = 0;
    if (TYPES().contains(code - ARRAY_BASE) && descriptor.size() >= 6) {
        // The module and code bytes are cut off, so array() finds its first value at offset 0, as
        // it does for local variables.
        std::tie(type, arm) = array(code - ARRAY_BASE, descriptor.slice(2, descriptor.size()));
    } else {
        type = TYPES().value(code, unknown_type());
        if (is_positional(type) && descriptor.size() > 2)
            arm = descriptor[2];
    }
    QString text = declared.names.join(QStringLiteral(", ")) + QStringLiteral(" : ") + type;
    // The length lies in descriptor bytes 2 to 5; a zero leaves the type as plain STRING.
    if (type == u"STRING" && descriptor.size() >= 6)
        if (const quint32 length = _u32(descriptor, 2); length != 0)
            text += QStringLiteral("[%1]").arg(length);
    text += arm_part(arm);
    if (module != 255)
        text += QStringLiteral(" EXPORTED FROM ") + mods_.value(module, QStringLiteral("?"));
    if (flags & 0x10)
        text += QStringLiteral(" NOSAVE");
    emit((flags & 0x08 ? QStringLiteral("VAR ") : INDENT) + text);
    in_var_ = true;
    return declared.next;
}

// Works like var(), but the type code has its own byte at p + 3. The descriptor therefore starts
// one byte later, holds neither module nor code, and has its length or arm at offset 0.
qint64 Header::local_var(qint64 p)
{
    const quint8 flags = d_.at(p + 1);
    const int count = d_.at(p + 2);
    if (count == 0)
        return var_heading(p);
    const int code = d_.at(p + 3);
    const auto [descriptor, declared] =
        declared_names(p, p + 4, count, 25, QStringLiteral("VAR local ilegível em "));

    QString type;
    quint32 arm = 0;
    if (TYPES().contains(code - ARRAY_BASE) && descriptor.size() >= 8) {
        std::tie(type, arm) = array(code - ARRAY_BASE, descriptor);
    } else {
        type = TYPES().value(code, unknown_type());
        if (code == 4 && descriptor.size() >= 4)
            type += QStringLiteral("[%1]").arg(_u32(descriptor, 0));
        if (code >= 6 && code <= 8 && descriptor.size() >= 4)
            arm = _u32(descriptor, 0);
    }
    QString text = declared.names.join(QStringLiteral(", ")) + QStringLiteral(" : ") + type + arm_part(arm);
    // The number in brackets comes from descriptor bytes 1 to 4, or is 0 when the descriptor has
    // fewer than five bytes.
    if (flags & 0x80)
        text += QStringLiteral(" (%1)").arg(descriptor.size() >= 5 ? _u32(descriptor, 1) : 0u);
    emit((flags & 0x08 ? QStringLiteral("VAR ") : INDENT) + text);
    in_var_ = true;
    return declared.next;
}

// The meaning of the first value depends on the element: a length for STRING, an arm for
// positional types, and otherwise the dimension itself. In the first two cases the dimension is
// the second value, so 20 and 5 with STRING give "ARRAY[5] OF STRING[20]". A read past the end of
// `rest` raises ShortRead.
std::pair<QString, quint32> Header::array(int base, Bytes rest) const
{
    QString element = TYPES().value(base);
    quint32 arm = 0;
    quint32 dim = _u32(rest, 0);
    if (element == u"STRING") {
        element = QStringLiteral("STRING[") + size(dim) + u']';
        dim = _u32(rest, 4);
    } else if (is_positional(element)) {
        arm = dim;
        dim = _u32(rest, 4);
    }
    return {QStringLiteral("ARRAY[") + size(dim) + QStringLiteral("] OF ") + element, arm};
}

QString Header::size(quint32 value) const
{
    if (value == 0)
        return QStringLiteral("*");
    // A value above 65535 may be the id of a named constant and is then written by name; one
    // without a name is written as a number.
    if (value > 65535)
        if (const auto found = names_.constFind(value); found != names_.cend())
            return *found;
    return QString::number(value);
}

qint64 Header::routine(qint64 p)
{
    const int module = d_.at(p + 2);
    const int count = d_.at(p + 3);
    const int returns = d_.at(p + 4);
    const int global = d_.at(p + 5);
    const auto name = _name_at(d_, p + 11);
    if (!name)
        throw CodError(QStringLiteral("ROUTINE ilegível em ") + hex_offset(p));
    qint64 q = name->next;

    QList<std::pair<QStringList, QString>> groups;  // names of one type text, in order
    for (int i = 0; i < count; ++i) {
        const quint8 flag = d_.at(q + 1);
        QString type = TYPES().value(d_.at(q), QStringLiteral("?"));
        if (flag & 0x0F)
            type += QStringLiteral("()");
        // Bit 0x02 means five more bytes stand between the flag and the name.
        const auto parameter = _name_at(d_, flag & 0x02 ? q + 7 : q + 2);
        if (!parameter)
            throw CodError(QStringLiteral("parâmetro ilegível em ") + hex_offset(q));
        // Only neighbours of equal type text are merged, which keeps the parameter order: a and b
        // as INTEGER, then c as REAL, give "(a, b : INTEGER; c : REAL)".
        if (!groups.isEmpty() && groups.last().second == type)
            groups.last().first.append(parameter->name);
        else
            groups.append({{parameter->name}, type});
        q = parameter->next;
    }

    QString line = QStringLiteral("ROUTINE ") + name->name;
    if (!groups.isEmpty()) {
        QStringList parts;
        for (const auto& [names, type] : groups)
            parts.append(names.join(QStringLiteral(", ")) + QStringLiteral(" : ") + type);
        line += u'(' + parts.join(QStringLiteral("; ")) + u')';
    }
    if (returns != 0)
        line += QStringLiteral(" : ") + TYPES().value(returns, QStringLiteral("?"));
    // 252 and 253 name this program itself, 0, 254 and 255 write no clause, and other numbers are
    // looked up in the module table.
    if (module == 252 || module == 253)
        line += QStringLiteral(" EXPORTED FROM ") + program_name(mods_);
    else if (module != 0 && module != 254 && module != 255)
        line += QStringLiteral(" EXPORTED FROM ") + mods_.value(module, QStringLiteral("?"));
    if (global != 0)
        line += QStringLiteral(" GLOBAL");
    emit(line);

    // A body follows only when both bytes are zero. Otherwise the heading stands alone and the
    // next item starts at q.
    if (d_.at(q) != 0 || d_.at(q + 2) != 0)
        return q;
    const qint64 marker = local_declarations(q + 3);
    // The records start just past the two-byte marker that local_declarations stopped on.
    const Framed framed = _records(d_, marker + 2, d_.size(), true);
    // A walker that keeps no lines still decodes the body, for its errors.
    Budget nothing(0);
    const BodyLines body = _body(*framed.recs, names_, mods_, budget_ ? *budget_ : nothing);
    emit(QStringLiteral("BEGIN"));
    // The body's last line is left out because the END line below, with the routine's name, takes
    // its place.
    if (budget_)
        lines_.append(body.lines.first(body.lines.size() - 1));
    emit(QStringLiteral("END ") + name->name);
    unknown_ += body.unknown;
    return framed.next;
}

qint64 Header::local_declarations(qint64 p)
{
    // The condition covers both bytes read at the top of the loop, which is why they need no
    // checked access; reads further on use at().
    while (p + 1 < d_.size()) {
        const quint8 t = d_[p];
        const quint8 b = d_[p + 1];
        if (t == 0x0D && b == 0x40)
            return p;
        // 72 is 0x48, the 8 of the global heading with bit 0x40 added. It has to come before the
        // constant case, whose test it would also pass.
        if (t == 7 && b == 72) {
            emit(QStringLiteral("CONST"));
            in_var_ = false;
            p += 2;
        } else if (t == 7 && (b & 0x40)) {
            p = constant(p);
        } else if (t == 2 && b == 10) {
            const int n = d_.at(p + 3);
            emit(INDENT + comment(p + 4, n));
            p += 4 + n;
        } else if (t == 2) {
            p = local_var(p);
        } else if (t == 10 && b == 0) {
            const int n = d_.at(p + 2);
            emit(INDENT + comment(p + 3, n));
            p += 3 + n;
        } else if (t == 12 && (b == 0 || b == 64)) {
            emit(QString());
            p += 2;
        } else {
            throw CodError(QStringLiteral("declaração local desconhecida %1 em %2").arg(hex_byte(t), hex_offset(p)));
        }
    }
    // The bytes ran out before the BEGIN marker, so there is no offset to return for the body.
    throw CodError(QStringLiteral("rotina local sem BEGIN"));
}

}  // namespace cod
