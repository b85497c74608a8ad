#include "app/update/release.h"

#include "app/util/codepage.h"
#include "app/util/json_writer.h"
#include "app/util/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cmath>
#include <limits>

namespace updater {

namespace {

// File names a manifest may list, and the SHA-256 form (after lower-casing).
const QRegularExpression NAME(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*")));
const QRegularExpression HEX64(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
const QRegularExpression WHOLE_NUMBER(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
// A version as the comparison reads it whole: an optional "v", then numbers
// joined by dots, and short. Anything else in the dialog's label (a control
// or direction character, a text longer than the window) would garble it.
const QRegularExpression VERSION_TEXT(QRegularExpression::anchoredPattern(QStringLiteral("[vV]?[0-9]+(\\.[0-9]+)*")));
constexpr qsizetype MAX_VERSION_LENGTH = 32;

const QString BAD_SIGNATURE_FORM = QStringLiteral("assinatura do manifesto ilegível");
const QString SIGNATURE_MISMATCH =
    QStringLiteral("a assinatura do manifesto não confere (arquivo alterado ou de outra origem)");

// A fault of reading a manifest whose signature verified: its description
// follows "manifesto inválido: ".
class ManifestFault : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "ManifestFault"; }
};

// A text in single quotes, with quotes, backslashes, control characters and
// the characters that change the direction or the breaks of what follows
// escaped, so a line break, a quote or a right-to-left mark in a manifest's
// value shows as such.
QString quoted(const QString& text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const QChar::Category category = c.category();
        if (u == u'\'' || u == u'\\')
            out += u'\\', out += c;
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else if (category == QChar::Other_Format || category == QChar::Separator_Line
                 || category == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'\'';
}

// A version in a fault: quoted, and cut where a version would have ended.
QString shown_version(const QString& version)
{
    if (version.size() <= MAX_VERSION_LENGTH)
        return quoted(version);
    return quoted(version.left(MAX_VERSION_LENGTH)) + QStringLiteral("…");
}

bool is_integer(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// A JSON value as a text field takes it: a string unchanged; integers in
// decimal; true, false and null (or a missing value) as True, False and None;
// other numbers, arrays and objects in their JSON form.
QString as_text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double:
        return is_integer(value) ? QString::number(value.toInteger()) : json::number_text(value.toDouble());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("None");
}

// The value found where one was expected, as a fault shows it.
QString shown(const QJsonValue& value)
{
    return value.isString() ? quoted(value.toString()) : as_text(value);
}

// A file size: an integer, a number truncated toward zero, a string holding a
// decimal integer (blanks around allowed), or true and false as 1 and 0.
qint64 as_size(const QJsonValue& value)
{
    if (is_integer(value))
        return value.toInteger();
    if (value.isDouble()) {
        const double whole = std::trunc(value.toDouble());
        // 2^63 is the first double beyond qint64.
        if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
            return static_cast<qint64>(whole);
        throw ManifestFault(QStringLiteral("tamanho fora do intervalo (%1)").arg(as_text(value)));
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        const QString digits = text::strip(value.toString());
        bool ok = false;
        const qint64 size = digits.toLongLong(&ok);
        if (WHOLE_NUMBER.match(digits).hasMatch() && ok)
            return size;
    }
    throw ManifestFault(QStringLiteral("tamanho não é um número inteiro (%1)").arg(shown(value)));
}

QJsonValue required(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        throw ManifestFault(quoted(key));
    return value;
}

QJsonObject as_object(const QJsonValue& value, const QString& what)
{
    if (!value.isObject())
        throw ManifestFault(QStringLiteral("%1 não é um objeto").arg(quoted(what)));
    return value.toObject();
}

// A "portable" entry that counts as absent: null, false, 0, "", [] or {}.
bool is_empty(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return true;
    case QJsonValue::Bool:
        return !value.toBool();
    case QJsonValue::Double:
        return value.toDouble() == 0;
    case QJsonValue::String:
        return value.toString().isEmpty();
    case QJsonValue::Array:
        return value.toArray().isEmpty();
    case QJsonValue::Object:
        return value.toObject().isEmpty();
    }
    return false;
}

// One file entry of "files"; `entry` names it in a fault.
FileInfo _file(const QJsonValue& raw, const QString& entry)
{
    const QJsonObject object = as_object(raw, entry);
    FileInfo info;
    info.name = as_text(required(object, QStringLiteral("name")));
    info.size = as_size(required(object, QStringLiteral("size")));
    info.sha256 = as_text(required(object, QStringLiteral("sha256"))).toLower();
    if (!NAME.match(info.name).hasMatch() || info.size <= 0 || !HEX64.match(info.sha256).hasMatch())
        throw ManifestFault(QStringLiteral("arquivo ") + quoted(info.name));
    return info;
}

QJsonObject parse_object(const QByteArray& data)
{
    // The decoder below would drop a byte-order mark; the format has none.
    if (data.startsWith("\xEF\xBB\xBF"))
        throw ManifestFault(QStringLiteral("JSON inválido (marca de ordem de bytes na posição 0)"));
    if (!codepage::try_decode_utf8(data))
        throw ManifestFault(QStringLiteral("o texto não é UTF-8 válido"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw ManifestFault(QStringLiteral("JSON inválido (%1 na posição %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw ManifestFault(QStringLiteral("o manifesto não é um objeto JSON"));
    return document.object();
}

Release read_manifest(const QByteArray& data)
{
    const QJsonObject top = parse_object(data);
    const QJsonValue app = top.value(QStringLiteral("app"));
    if (!app.isString() || app.toString() != APP_ID)
        throw ManifestFault(QStringLiteral("manifesto de outro programa (%1)").arg(shown(app)));
    const QJsonValue files = required(top, QStringLiteral("files"));
    Release release;
    release.version = as_text(required(top, QStringLiteral("version")));
    if (top.contains(QStringLiteral("date")))
        release.date = as_text(top.value(QStringLiteral("date")));
    if (top.contains(QStringLiteral("notes")))
        release.notes = as_text(top.value(QStringLiteral("notes")));
    const QJsonObject entries = as_object(files, QStringLiteral("files"));
    release.installer = _file(required(entries, QStringLiteral("installer")), QStringLiteral("installer"));
    const QJsonValue portable = entries.value(QStringLiteral("portable"));
    if (!is_empty(portable))
        release.portable = _file(portable, QStringLiteral("portable"));
    return release;
}

// Standard Base64 as RFC 4648 writes it: whole groups of four, "=" only as
// the padding the last group needs; nothing else is decoded.
std::optional<QByteArray> decode_base64_strict(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype pads = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - pads; ++i) {
        const char c = text[i];
        const bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!in_alphabet)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool Release::is_newer(const QString& current) const
{
    // QList orders lexicographically, a sequence above each of its beginnings.
    return parse_version(version) > parse_version(current);
}

QList<qint64> parse_version(const QString& text)
{
    QString rest = text::strip(text);
    qsizetype skip = 0;
    while (skip < rest.size() && (rest[skip] == u'v' || rest[skip] == u'V'))
        ++skip;
    rest = rest.mid(skip);
    QList<qint64> numbers;
    for (const QString& part : rest.split(u'.')) {
        qint64 number = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                break;
            const int digit = c.unicode() - u'0';
            // A number too large for 64 bits stays at the largest one.
            number = number > (std::numeric_limits<qint64>::max() - digit) / 10 ? std::numeric_limits<qint64>::max()
                                                                                 : number * 10 + digit;
        }
        numbers.append(number);
    }
    return numbers;
}

PublicKey PublicKey::from_raw(const QByteArray& raw)
{
    if (raw.size() != 32)
        throw ValueError(QStringLiteral("Chave Ed25519 de %1 bytes (esperados 32)").arg(raw.size()));
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(raw.constData()), 32);
    if (!key) {
        ERR_clear_error();
        throw ValueError(QStringLiteral("Chave Ed25519 recusada pela biblioteca de criptografia"));
    }
    return PublicKey(std::shared_ptr<EVP_PKEY>(key, PkeyFree()));
}

bool PublicKey::verifies(const QByteArray& message, const QByteArray& signature) const
{
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1
                    && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                                        size_t(message.size())) == 1;
    // A refused signature leaves its reason on this thread's error queue.
    ERR_clear_error();
    return ok;
}

PublicKey public_key()
{
    return PublicKey::from_raw(QByteArray::fromHex(PUBLIC_KEY.toLatin1()));
}

Release verify_manifest(const QByteArray& data, const QByteArray& signature, const std::optional<PublicKey>& key)
{
    const auto decoded = decode_base64_strict(signature.trimmed());
    if (!decoded)
        throw UpdateError(BAD_SIGNATURE_FORM);
    if (!(key ? *key : public_key()).verifies(CONTEXT + data, *decoded))
        throw UpdateError(SIGNATURE_MISMATCH);
    Release release;
    try {
        release = read_manifest(data);
    } catch (const ManifestFault& fault) {
        throw UpdateError(QStringLiteral("manifesto inválido: ") + fault.message());
    }
    if (release.version.size() > MAX_VERSION_LENGTH || !VERSION_TEXT.match(release.version).hasMatch()
        || parse_version(release.version) == QList<qint64>{0})
        throw UpdateError(QStringLiteral("manifesto inválido: versão ") + shown_version(release.version));
    return release;
}

}  // namespace updater
