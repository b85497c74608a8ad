/*
 * Makes an Ed25519 key pair with OpenSSL and signs with it, giving the public half in the
 * updater's own type. A manifest is first built as bytes, and those same bytes must then be both
 * signed and published, since a signature does not survive any change in the JSON's layout.
 */
#include "support/release_signer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <stdexcept>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

ReleaseSigner::ReleaseSigner()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        throw std::runtime_error("cannot make an Ed25519 key");
    // The deleter is stored in the shared pointer, so the header needs just a forward declaration
    // of the key type. Copies of a signer share one key.
    key_.reset(key, PkeyFree());
}

updater::PublicKey ReleaseSigner::public_key() const
{
    unsigned char raw[32];
    // Goes in as the room in the buffer and comes back as the bytes written.
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != sizeof raw)
        throw std::runtime_error("cannot read the public key");
    return updater::PublicKey::from_raw(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw));
}

QByteArray ReleaseSigner::sign(const QByteArray& message) const
{
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs with it in a single
    // call rather than piece by piece.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) != 1)
        throw std::runtime_error("cannot sign");
    return signature;
}

QByteArray ReleaseSigner::signature_file(const QByteArray& manifest) const
{
    // CONTEXT is part of the signed bytes, so sign(manifest) alone gives a different signature.
    return sign(updater::CONTEXT + manifest).toBase64() + '\n';
}

QByteArray manifest_for(const QString& version, const updater::FileInfo& installer)
{
    const QJsonObject entry{{"name", installer.name}, {"size", installer.size}, {"sha256", installer.sha256}};
    const QJsonObject top{{"app", updater::APP_ID},
                          {"version", version},
                          {"date", "2025-05-17"},
                          {"notes", "- Correções"},
                          {"files", QJsonObject{{"installer", entry}}}};
    return QJsonDocument(top).toJson();
}
