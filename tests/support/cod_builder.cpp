/*
 * Turns values into little-endian bytes and joins them by plain concatenation. The helpers that
 * add lengths frame names and payloads, the operand and declaration functions compose those, and
 * CodFile::build lays out code area, system-variable table and module table in that order. The
 * header is written last, because the table offsets are known only once what precedes them has
 * been built. Lengths and codes are cut to the width of their field, so callers keep them in
 * range.
 */
#include "support/cod_builder.h"

#include <QtEndian>

#include <cstring>

namespace codbuild {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

QByteArray u16(int value)
{
    // Low byte first: 2000 is 0x07D0 and gives D0 07.
    return bytes({value & 0xFF, (value >> 8) & 0xFF});
}

QByteArray u32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray f32(float value)
{
    quint32 bits;
    // Copies the bit pattern instead of converting the number: 1.5f is 0x3FC00000 and gives 00 00
    // C0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

QByteArray entry(const QByteArray& name, quint32 id)
{
    // The length has one byte, so a name holds at most 255 bytes.
    return char(name.size()) + name + u32(id);
}

QByteArray record(const QByteArray& payload)
{
    // The length leaves out its own two bytes: the main END becomes 03 00 00 01 3E.
    return u16(int(payload.size())) + payload;
}

QByteArray statement(const QByteArray& operands, int code, const QByteArray& tail, int flag)
{
    return char(flag) + operands + bytes({0x01, code}) + tail;
}

QByteArray main_end()
{
    return bytes({0x00, 0x01, 0x3E});
}

namespace op {

QByteArray ident(quint32 id)
{
    return char(157) + u32(id);
}

QByteArray integer(qint32 value)
{
    return char(151) + u32(quint32(value));
}

QByteArray small(int value)
{
    // The byte holds the value less 2, so 80 is stored as 78 and 257 as 255.
    return bytes({240, value - 2});
}

QByteArray real(float value)
{
    return char(152) + f32(value);
}

QByteArray string(const QByteArray& text)
{
    // The length does not count the closing zero byte: "valor" is stored with length 5 and takes 6
    // bytes.
    return char(154) + u32(quint32(text.size())) + u32(0) + text + char(0);
}

QByteArray predefined(int code)
{
    return char(158) + u16(code);
}

QByteArray motion_type(int code)
{
    return char(91) + u16(code);
}

QByteArray call(quint32 id)
{
    return char(89) + u32(id);
}

}  // namespace op

namespace item {

QByteArray program()
{
    return QByteArray(1, char(9)) + QByteArray(7, '\0');
}

QByteArray comment(const QByteArray& text)
{
    return bytes({10, 0, int(text.size())}) + text;
}

QByteArray blank()
{
    return bytes({12, 0});
}

QByteArray const_heading()
{
    return bytes({7, 8});
}

QByteArray integer_const(const QByteArray& name, quint32 id, qint32 value, int flags)
{
    // The value comes before the name. The fifth byte tells the constants apart: 1 integer, 2
    // real, 4 string.
    return bytes({7, flags, 0, 0, 1}) + u32(quint32(value)) + entry(name, id);
}

QByteArray real_const(const QByteArray& name, quint32 id, float value, int flags)
{
    return bytes({7, flags, 0, 0, 2}) + f32(value) + entry(name, id);
}

QByteArray string_const(const QByteArray& name, quint32 id, const QByteArray& text, int flags)
{
    return bytes({7, flags, 0, 0, 4}) + u32(quint32(text.size())) + u32(0) + text + char(0) + entry(name, id);
}

QByteArray var_heading()
{
    return bytes({1, 0, 0});
}

namespace {

QByteArray entries(const QList<std::pair<QByteArray, quint32>>& names)
{
    QByteArray out;
    for (const auto& [name, id] : names)
        out += entry(name, id);
    return out;
}

}  // namespace

QByteArray var(const QList<std::pair<QByteArray, quint32>>& names, const QByteArray& descriptor, int flags)
{
    return bytes({1, flags, int(names.size())}) + descriptor + entries(names);
}

QByteArray local_var(const QList<std::pair<QByteArray, quint32>>& names, int type, const QByteArray& descriptor,
                     int flags)
{
    return bytes({2, flags, int(names.size()), type}) + descriptor + entries(names);
}

QByteArray Routine::build() const
{
    QByteArray out = bytes({8, 0, module, int(parameters.size()), returns, global}) + QByteArray(5, '\0');
    out += entry(name, id);
    for (const Parameter& p : parameters) {
        out += bytes({p.type, p.flag});
        // Bit 0x02 of the flag puts five more bytes between the parameter's header and its name.
        if (p.flag & 0x02)
            out += QByteArray(5, '\0');
        out += entry(p.name, p.id);
    }
    if (!with_body)
        return out;
    out += bytes({0, 0, 0}) + locals + bytes({0x0D, 0x40});
    // Taken by value because the flag byte is changed below; the routine's own list stays as it
    // was. A record must not be empty, since its first byte is rewritten.
    for (QByteArray rec : body) {
        rec[0] = char(rec[0] | 0x40);
        out += record(rec);
    }
    return out + record(bytes({0x40, 0x01, 0x3E}));
}

}  // namespace item

QByteArray CodFile::build() const
{
    QByteArray code = QByteArray(declaration_start, '\0') + declarations + bytes({0x0D, 0x00});
    for (const QByteArray& rec : body)
        code += record(rec);
    code += record(main_end());
    // The size so far is also the offset at which the system-variable table starts.
    const auto end = quint32(code.size());

    QByteArray tables = u16(int(sysvars.size())) + u16(0);
    for (const auto& [name, id] : sysvars)
        tables += char(name.size()) + name + char(0) + u32(id);
    const auto module_table = quint32(end + tables.size());
    // The count includes the program itself, whose entry comes first and has no index byte.
    tables += u16(int(modules.size()) + 1) + char(program_name.size()) + program_name;
    for (const auto& [index, name] : modules)
        tables += bytes({index, int(name.size())}) + name;

    QByteArray file = code + tables;
    // Padding goes after the tables, so the offsets already taken stay right. With the defaults,
    // code ends at 40, the module table is at 44 and the 51 bytes grow to 64.
    if (file.size() < 64)
        file.append(QByteArray(64 - file.size(), '\0'));
    file[0] = char(0x08);
    file[1] = char(0x7F);
    // These fields overwrite bytes 13 to 23 in place, so a declaration area must start at 24 or
    // later to stay whole.
    file.replace(13, 4, u32(end));
    file.replace(17, 4, u32(module_table));
    file.replace(21, 2, u16(stack));
    file[23] = char(prog_arm);
    return file;
}

}  // namespace codbuild
