/*
 * Makes a throwaway certificate authority with OpenSSL and issues server certificates from it. The
 * constructor creates the authority's key and self-signed certificate, which every later server()
 * call signs with; the results pass through PEM, either into a QSslCertificate or into files in
 * the temporary folder. Those files go when the TestPki object does, so it must outlive the server
 * that reads them. A failed step that is checked throws std::runtime_error.
 */
#include "support/test_pki.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

std::shared_ptr<EVP_PKEY> make_key()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    check(key, "key");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    check(extension && X509_add_ext(cert, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by `issuer` (itself when none).
std::shared_ptr<X509> make_certificate(EVP_PKEY* key, const QString& name, int serial, X509* issuer,
                                       EVP_PKEY* issuer_key, const QString& alt_names)
{
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    check(cert && X509_set_version(cert.get(), 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until two days ahead, so a small clock difference does no harm.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    // This pointer leads into the certificate itself, so the entry added below changes its subject
    // directly. Without an issuer the same name then serves as issuer name, which makes the
    // certificate self-signed.
    X509_NAME* subject = X509_get_subject_name(cert.get());
    const QByteArray cn = name.toUtf8();
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    // "hash" is computed from the public key, so the key has to be set before this. The authority
    // key identifier of a server certificate is in turn taken from this extension of its issuer.
    add_extension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    if (!issuer) {
        add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
        add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), &ctx, NID_subject_alt_name, alt_names.toUtf8().constData());
    }
    // The signature covers everything set above, so it must come last. X509_sign returns the
    // signature's size, not 1, on success.
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "signature");
    return cert;
}

template <typename Write>
QByteArray pem(Write write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio && write(bio) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the bytes are copied before it is freed.
    QByteArray out(data, size);
    BIO_free(bio);
    return out;
}

QByteArray certificate_pem(X509* cert)
{
    return pem([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "file");
}

}  // namespace

TestPki::TestPki()
    : ca_key_(make_key())
{
    check(dir_.isValid(), "folder");
    // The authority takes serial 1, so the first server certificate has serial 2 and lies in
    // server2.pem and server2.key.
    ca_cert_ = make_certificate(ca_key_.get(), QStringLiteral("VYR test authority"), serial_++, nullptr, ca_key_.get(), {});
}

TestPki::~TestPki() = default;

QSslCertificate TestPki::ca() const
{
    return QSslCertificate(certificate_pem(ca_cert_.get()), QSsl::Pem);
}

TestPki::ServerFiles TestPki::server(const QString& host)
{
    const auto key = make_key();
    QString alt_names = QStringLiteral("DNS:") + host;
    if (host == QStringLiteral("localhost"))
        alt_names += QStringLiteral(",IP:127.0.0.1");
    const auto cert = make_certificate(key.get(), host, serial_, ca_cert_.get(), ca_key_.get(), alt_names);
    const ServerFiles files{dir_.filePath(QStringLiteral("server%1.pem").arg(serial_)),
                            dir_.filePath(QStringLiteral("server%1.key").arg(serial_))};
    ++serial_;
    write_file(files.certificate, certificate_pem(cert.get()));
    // No cipher is given, so the key is written unencrypted and a server can load it without a
    // passphrase.
    write_file(files.key, pem([&key](BIO* bio) {
                   return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
               }));
    return files;
}
