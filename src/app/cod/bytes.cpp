/*
 * Reads integers, identifier entries and texts out of a Bytes view and writes numbers and offsets
 * as text. The integer readers check their range and raise ShortRead, while entry_at answers with
 * nothing when the bytes do not fit, so callers can probe any offset. _name_at builds on entry_at
 * and only adds the text. Errors add the view's origin to the position, so they name offsets in
 * the file even for a slice.
 */
#include "app/cod/bytes.h"

#include "app/util/codepage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace cod {

namespace {

constexpr std::array<bool, 256> ident_table(bool digits)
{
    std::array<bool, 256> table{};
    table['$'] = table['_'] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    if (digits)
        for (int c = '0'; c <= '9'; ++c)
            table[c] = true;
    return table;
}

constexpr std::array<bool, 256> IDENT_FIRST = ident_table(false);
constexpr std::array<bool, 256> IDENT_REST = ident_table(true);

// Every line of the result is one line of the code view: line breaks inside
// a text become blanks.
QString on_one_line(QString text)
{
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

[[noreturn]] void short_read(Bytes d, qint64 p, int width)
{
    throw ShortRead(QStringLiteral("leitura de %1 bytes além do fim em %2")
                        .arg(width)
                        .arg(hex_offset(d.origin() + p)));
}

}  // namespace

quint8 Bytes::at(qint64 p) const
{
    if (!contains(p))
        throw IndexError(QStringLiteral("byte além do fim em %1").arg(hex_offset(origin_ + p)));
    return data_[p];
}

Bytes Bytes::slice(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, size_);
    // Clamping against the already clamped `from` makes a reversed range empty instead of negative
    // in size.
    to = std::clamp<qint64>(to, from, size_);
    return Bytes(data() + from, to - from, origin_ + from);
}

quint16 _u16(Bytes d, qint64 p)
{
    if (p < 0 || p + 2 > d.size())
        short_read(d, p, 2);
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
    return quint16(d[p] | d[p + 1] << 8);
}

quint32 _u32(Bytes d, qint64 p)
{
    if (p < 0 || p + 4 > d.size())
        short_read(d, p, 4);
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    return quint32(d[p]) | quint32(d[p + 1]) << 8 | quint32(d[p + 2]) << 16 | quint32(d[p + 3]) << 24;
}

bool is_ident_first(quint8 b)
{
    return IDENT_FIRST[b];
}

bool is_ident_rest(quint8 b)
{
    return IDENT_REST[b];
}

std::optional<EntrySpan> entry_at(Bytes d, qint64 p)
{
    if (!d.contains(p))
        return std::nullopt;
    const int n = d[p];
    // This covers the length byte, the name and the id together, so the reads below stay inside
    // the view. With p = 10 and n = 3 the name fills 11 to 13, the id 14 to 17, and the next item
    // starts at 18.
    if (n < 1 || n > 64 || p + 1 + n + 4 > d.size())
        return std::nullopt;
    if (!IDENT_FIRST[d[p + 1]])
        return std::nullopt;
    for (qint64 i = p + 2; i <= p + n; ++i)
        if (!IDENT_REST[d[i]])
            return std::nullopt;
    return EntrySpan{p, n, _u32(d, p + 1 + n), p + 1 + n + 4};
}

std::optional<NameEntry> _name_at(Bytes d, qint64 p)
{
    const auto span = entry_at(d, p);
    if (!span)
        return std::nullopt;
    return NameEntry{QString::fromLatin1(d.data() + p + 1, span->length), span->id, span->next};
}

QString _quoted(Bytes raw)
{
    QString text = cp850_line(raw);
    text.replace(u'\\', QStringLiteral("\\\\"));
    return u'\'' + text + u'\'';
}

QString cp850_line(Bytes raw)
{
    return on_one_line(codepage::decode(QByteArray::fromRawData(raw.data(), raw.size()), codepage::Codec::Cp850));
}

QString table_name(Bytes raw)
{
    QString text(raw.size(), Qt::Uninitialized);
    for (qint64 i = 0; i < raw.size(); ++i)
        text[i] = raw[i] < 0x80 ? QChar(raw[i]) : QChar(0xFFFD);
    return on_one_line(std::move(text));
}

QString real_text(quint32 bits)
{
    float single;
    std::memcpy(&single, &bits, sizeof single);
    const double value = single;
    if (std::isnan(value))
        return QStringLiteral("nan");
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    // A whole number gets a decimal part so that it still reads as a real: 5 becomes "5.0".
    // Exponent forms and "inf" are left alone, the latter through the test for "n".
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

QString hex_offset(qint64 p)
{
    return QStringLiteral("0x") + QString::number(p, 16);
}

QString hex_byte(quint8 b)
{
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

}  // namespace cod
