/*
 * Turns a password into the text kept in the configuration and back. The prefix of the stored text
 * chooses the route: protect() writes the DPAPI form alone, while unprotect() tells three prefixes
 * apart and refuses text with none of them. Decoded bytes must be valid UTF-8, so damage there
 * raises an error instead of giving an altered password. Platform errors leave as OSError with
 * their code and message kept.
 */
#include "app/core/crypto.h"

#include "app/util/codepage.h"
#include "app/util/errors.h"
#include "platform/data_protection.h"
#include "platform/system_error.h"

namespace {

const QString PREFIX_DPAPI = QStringLiteral("dpapi:");
const QString PREFIX_KEYRING = QStringLiteral("keyring:");
const QString PREFIX_PLAIN = QStringLiteral("b64:");
const QString DESCRIPTION = QStringLiteral("OstrelMonitor");

// Gives -1 outside the alphabet. That includes "=", so the decoder has to test for padding before
// it calls this.
int base64_value(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
}

QString utf8_strict(const QByteArray& bytes)
{
    if (auto text = codepage::try_decode_utf8(bytes))
        return *text;
    throw ValueError(QStringLiteral("A senha salva não é UTF-8 válido"));
}

}  // namespace

// Collects four 6-bit values at a time into three bytes. "TQ==" gives 19 and 16, then the padding
// ends the loop, and (19 << 2) | (16 >> 4) = 77 is the single byte "M".
QByteArray decode_base64_lenient(const QString& text)
{
    QByteArray out;
    int group[4];
    int data = 0;  // data characters in the current group
    int pads = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c > 0x7F)
            throw ValueError(QStringLiteral("Base64 inválido: caractere fora do ASCII"));
        if (c == u'=') {
            // Two data characters are the fewest that make a byte, so an earlier "=" cannot be
            // padding and is skipped.
            if (data < 2)
                continue;
            ++pads;
            if (data + pads == 4)
                break;
            continue;
        }
        const int v = base64_value(c);
        if (v < 0)
            continue;
        pads = 0;  // a data character after a lone "=" goes on with the group
        group[data++] = v;
        if (data == 4) {
            out.append(char((group[0] << 2) | (group[1] >> 4)));
            out.append(char(((group[1] & 0xF) << 4) | (group[2] >> 2)));
            out.append(char(((group[2] & 0x3) << 6) | group[3]));
            data = 0;
        }
    }
    if (data == 0)
        return out;
    // One data character holds 6 bits, too few for a byte. "TQ=" fails as well, with 2 + 1 < 4.
    if (data == 1 || data + pads < 4)
        throw ValueError(QStringLiteral("Base64 inválido: o texto termina no meio de um grupo"));
    // Two data characters yield one byte, three yield two. Spare low bits are dropped unchecked,
    // so "TR==" also gives "M".
    out.append(char((group[0] << 2) | (group[1] >> 4)));
    if (data == 3)
        out.append(char(((group[1] & 0xF) << 4) | (group[2] >> 2)));
    return out;
}

QString protect(const QString& secret)
{
    // An empty secret is stored as empty text without a prefix, which unprotect() maps back to
    // empty.
    if (secret.isEmpty())
        return {};
    try {
        const QByteArray blob = platform::protect_data(secret.toUtf8(), DESCRIPTION);
        return PREFIX_DPAPI + QString::fromLatin1(blob.toBase64());
    } catch (const platform::SystemError& e) {
        throw OSError(e.code(), e.message());
    }
}

QString unprotect(const QString& stored)
{
    if (stored.isEmpty())
        return {};
    if (stored.startsWith(PREFIX_DPAPI)) {
        const QByteArray blob = decode_base64_lenient(stored.mid(PREFIX_DPAPI.size()));
        try {
            return utf8_strict(platform::unprotect_data(blob));
        } catch (const platform::SystemError& e) {
            throw OSError(e.code(), e.message());
        }
    }
    if (stored.startsWith(PREFIX_KEYRING))
        throw ValueError(QStringLiteral("Senha não encontrada no chaveiro do sistema"));
    if (stored.startsWith(PREFIX_PLAIN))
        return utf8_strict(decode_base64_lenient(stored.mid(PREFIX_PLAIN.size())));
    throw ValueError(QStringLiteral("Formato de senha salva desconhecido"));
}
