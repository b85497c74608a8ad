#include "platform/data_protection.h"

#include "platform/system_error.h"

#ifdef _WIN32

#include <windows.h>
#include <dpapi.h>

namespace platform {

namespace {

constexpr DWORD UI_FORBIDDEN = CRYPTPROTECT_UI_FORBIDDEN;

QByteArray take(DATA_BLOB& out)
{
    QByteArray copy;
    try {
        copy = QByteArray(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    } catch (...) {
        LocalFree(out.pbData);
        throw;
    }
    LocalFree(out.pbData);
    return copy;
}

}  // namespace

QByteArray protect_data(const QByteArray& plain, const QString& description)
{
    QByteArray buffer = plain;
    DATA_BLOB in{static_cast<DWORD>(buffer.size()), reinterpret_cast<BYTE*>(buffer.data())};
    DATA_BLOB out{0, nullptr};
    const std::wstring desc = description.toStdWString();
    if (!CryptProtectData(&in, desc.c_str(), nullptr, nullptr, nullptr, UI_FORBIDDEN, &out))
        throw SystemError::last(QStringLiteral("CryptProtectData"));
    return take(out);
}

QByteArray unprotect_data(const QByteArray& blob)
{
    QByteArray buffer = blob;
    DATA_BLOB in{static_cast<DWORD>(buffer.size()), reinterpret_cast<BYTE*>(buffer.data())};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, UI_FORBIDDEN, &out))
        throw SystemError::last(QStringLiteral("CryptUnprotectData"));
    return take(out);
}

QString protection_key_path()
{
    return {};
}

}  // namespace platform

#else

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int KEY_BYTES = 32;
constexpr int NONCE_BYTES = 12;
constexpr int TAG_BYTES = 16;
const QByteArray MAGIC = QByteArrayLiteral("VYR1");

SystemError refused()
{
    return SystemError(EBADMSG, QStringLiteral("Os dados protegidos são inválidos ou pertencem a outro usuário"));
}

QByteArray read_key(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemError::from_code(path, EACCES);
    const QByteArray key = file.readAll();
    if (key.size() != KEY_BYTES)
        throw SystemError(EINVAL, QStringLiteral("%1: chave de proteção inválida").arg(path));
    return key;
}

// Creates the key exclusively, so two processes starting together never
// overwrite each other's key; the loser reads the winner's.
QByteArray create_or_read_key(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return read_key(path);
        throw SystemError::last(path);
    }
    QByteArray key(KEY_BYTES, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KEY_BYTES) != 1) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        throw SystemError(EIO, QStringLiteral("Gerador de números aleatórios indisponível"));
    }
    const bool written = ::write(fd, key.constData(), KEY_BYTES) == KEY_BYTES && ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        throw SystemError::from_code(path, code);
    }
    return key;
}

QByteArray user_key()
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    return create_or_read_key(protection_key_path());
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw SystemError(ENOMEM, QStringLiteral("Sem memória para a proteção de dados"));
    return ctx;
}

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

}  // namespace

QString protection_key_path()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VYRMonitor/protection.key");
}

// Blob: "VYR1", 12-byte nonce, cipher text, 16-byte tag; the magic is
// authenticated with the text.
QByteArray protect_data(const QByteArray& plain, const QString&)
{
    const QByteArray key = user_key();
    QByteArray nonce(NONCE_BYTES, '\0');
    if (RAND_bytes(bytes(nonce), NONCE_BYTES) != 1)
        throw SystemError(EIO, QStringLiteral("Gerador de números aleatórios indisponível"));
    auto ctx = new_context();
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(TAG_BYTES, '\0');
    int length = 0;
    int final_length = 0;
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(MAGIC), int(MAGIC.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), int(plain.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &final_length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, bytes(tag)) == 1;
    if (!ok)
        throw SystemError(EIO, QStringLiteral("Falha ao proteger os dados"));
    return MAGIC + nonce + cipher + tag;
}

QByteArray unprotect_data(const QByteArray& blob)
{
    if (blob.size() < MAGIC.size() + NONCE_BYTES + TAG_BYTES || !blob.startsWith(MAGIC))
        throw refused();
    const QByteArray key = user_key();
    const QByteArray nonce = blob.mid(MAGIC.size(), NONCE_BYTES);
    const QByteArray cipher = blob.mid(MAGIC.size() + NONCE_BYTES, blob.size() - MAGIC.size() - NONCE_BYTES - TAG_BYTES);
    QByteArray tag = blob.right(TAG_BYTES);
    auto ctx = new_context();
    QByteArray plain(cipher.size(), '\0');
    int length = 0;
    int final_length = 0;
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(MAGIC), int(MAGIC.size())) == 1
        && EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &final_length) == 1;
    if (!ok)
        throw refused();
    return plain;
}

}  // namespace platform

#endif
