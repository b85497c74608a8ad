/*
 * Computes the hash that identifies a log line by its raw text.
 */
#include "app/events/event.h"

#include <openssl/evp.h>

QString Event::raw_hash() const
{
    QString encodable = raw;
    // Valid pairs are stepped over whole. Replacing lone halves before toUtf8() keeps the hash
    // independent of how Qt would encode them.
    for (qsizetype i = 0; i < encodable.size(); ++i) {
        const QChar c = encodable.at(i);
        if (c.isHighSurrogate() && i + 1 < encodable.size() && encodable.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            encodable[i] = u'?';
    }
    const QByteArray bytes = encodable.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha1(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex());
}
