/*
 * Converts between bytes and QString for UTF-8 and four single-byte code pages. The overloads that
 * take a name resolve it to a Codec first, so an unknown name throws LookupError before any byte
 * or character is looked at. UTF-8 goes through Qt's decoder, while the single-byte codecs share
 * one loop over 128-entry tables for bytes 0x80 to 0xFF. Encoding searches the same tables
 * inverted, which are built once and then only read.
 */
#include "app/util/codepage.h"

#include "app/util/codepage_tables.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <unordered_map>

namespace codepage {

namespace {

// Marks a table entry whose byte has no character. U+FFFF is a Unicode noncharacter, so it cannot
// clash with a real mapping.
constexpr char16_t UNDEFINED = 0xFFFF;

// Blanks and separators are dropped wherever they stand, so " ISO-8859-1 " becomes "iso88591".
QString normalised(const QString& name)
{
    QString key;
    for (QChar c : name.trimmed()) {
        if (c == u'-' || c == u'_' || c == u' ')
            continue;
        key.append(c.toLower());
    }
    return key;
}

// Null for Latin1, whose bytes equal their code points and need no table. Utf8 would give null
// too, but the callers branch it off beforehand.
const std::array<char16_t, 128>* high_half(Codec codec)
{
    switch (codec) {
    case Codec::Cp850: return &tables::CP850;
    case Codec::Cp437: return &tables::CP437;
    case Codec::Cp1252: return &tables::CP1252;
    default: return nullptr;
    }
}

Codec require(const QString& name)
{
    if (const auto codec = lookup(name))
        return *codec;
    throw LookupError(QStringLiteral("Codificação desconhecida: %1").arg(name));
}

// Each byte gives exactly one UTF-16 unit, so the output is sized up front and left uninitialized:
// the loop must write every position.
QString decode_single_byte(const QByteArray& bytes, Codec codec, bool strict)
{
    const auto* high = high_half(codec);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t c = b;
        if (b >= 0x80 && high) {
            // The tables start at byte 0x80, so byte 0x85 reads entry 5.
            c = (*high)[b - 0x80];
            if (c == UNDEFINED) {
                if (strict)
                    throw ValueError(QStringLiteral("Byte 0x%1 na posição %2 não pode ser decodificado")
                                         .arg(b, 2, 16, QLatin1Char('0')).arg(i));
                c = 0xFFFD;
            }
        }
        dst[i] = QChar(c);
    }
    return out;
}

// All three maps are built on the first call, whichever codec is asked for. Only the table codecs
// may be passed: any other would silently get the cp850 map.
const std::unordered_map<char16_t, char>& reverse_table(Codec codec)
{
    static const auto build = [](const std::array<char16_t, 128>& high) {
        std::unordered_map<char16_t, char> map;
        for (int i = 0; i < 128; ++i)
            if (high[i] != UNDEFINED)
                map.emplace(high[i], static_cast<char>(0x80 + i));
        return map;
    };
    static const auto cp850 = build(tables::CP850);
    static const auto cp437 = build(tables::CP437);
    static const auto cp1252 = build(tables::CP1252);
    switch (codec) {
    case Codec::Cp437: return cp437;
    case Codec::Cp1252: return cp1252;
    default: return cp850;
    }
}

// A leading byte-order mark is text like any other (U+FEFF), not dropped.
QStringDecoder utf8_decoder()
{
    // Stateless makes a sequence cut off at the end of the input an error instead of holding it
    // back for a next call.
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

[[noreturn]] void unencodable(QChar c, qsizetype at)
{
    throw ValueError(QStringLiteral("Caractere U+%1 na posição %2 não pode ser codificado")
                         .arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().arg(at));
}

}  // namespace

std::optional<Codec> lookup(const QString& name)
{
    // Keys must be in the form normalised() returns, lowercase and without separators, or they can
    // never match.
    static const QHash<QString, Codec> aliases = {
        {QStringLiteral("utf8"), Codec::Utf8},
        {QStringLiteral("latin1"), Codec::Latin1},
        {QStringLiteral("iso88591"), Codec::Latin1},
        {QStringLiteral("l1"), Codec::Latin1},
        {QStringLiteral("cp850"), Codec::Cp850},
        {QStringLiteral("850"), Codec::Cp850},
        {QStringLiteral("ibm850"), Codec::Cp850},
        {QStringLiteral("cp437"), Codec::Cp437},
        {QStringLiteral("437"), Codec::Cp437},
        {QStringLiteral("ibm437"), Codec::Cp437},
        {QStringLiteral("cp1252"), Codec::Cp1252},
        {QStringLiteral("windows1252"), Codec::Cp1252},
    };
    const auto it = aliases.constFind(normalised(name));
    if (it == aliases.constEnd())
        return std::nullopt;
    return *it;
}

bool is_known(const QString& name)
{
    return lookup(name).has_value();
}

std::optional<QString> try_decode_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder = utf8_decoder();
    // Storing the result in a QString runs the decoding, so hasError() is meaningful only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decode(const QByteArray& bytes, Codec codec)
{
    if (codec == Codec::Utf8)
        return utf8_decoder().decode(bytes);
    return decode_single_byte(bytes, codec, false);
}

QString decode(const QByteArray& bytes, const QString& name)
{
    return decode(bytes, require(name));
}

QString decode_strict(const QByteArray& bytes, Codec codec)
{
    if (codec != Codec::Utf8)
        return decode_single_byte(bytes, codec, true);
    if (auto text = try_decode_utf8(bytes))
        return *text;
    throw ValueError(QStringLiteral("Texto não é UTF-8 válido"));
}

QString decode_strict(const QByteArray& bytes, const QString& name)
{
    return decode_strict(bytes, require(name));
}

QByteArray encode_strict(const QString& text, Codec codec)
{
    if (codec == Codec::Utf8) {
        // toUtf8() does not report a lone surrogate, so the pairs are checked first. A valid pair
        // is stepped over whole, or its low half would be refused as unpaired.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                unencodable(c, i);
        }
        return text.toUtf8();
    }
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // ASCII is the same in all these codecs, and Latin1 continues one to one up to U+00FF.
        if (c < 0x80 || (codec == Codec::Latin1 && c < 0x100)) {
            out.append(static_cast<char>(c));
            continue;
        }
        if (codec == Codec::Latin1)
            unencodable(text.at(i), i);
        const auto& reverse = reverse_table(codec);
        const auto it = reverse.find(c);
        if (it == reverse.end())
            unencodable(text.at(i), i);
        out.append(it->second);
    }
    return out;
}

QByteArray encode_strict(const QString& text, const QString& name)
{
    return encode_strict(text, require(name));
}

}  // namespace codepage
