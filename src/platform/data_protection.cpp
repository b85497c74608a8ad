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
#include <QScopeGuard>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int KEY_BYTES = 32;
// How often, and how far apart, a key file without a whole key is read again.
constexpr int KEY_READ_ATTEMPTS = 10;
constexpr std::chrono::milliseconds KEY_READ_PAUSE{20};
constexpr int NONCE_BYTES = 12;
constexpr int TAG_BYTES = 16;
const QByteArray MAGIC = QByteArrayLiteral("VYR1");

SystemError refused()
{
    return SystemError(EBADMSG, QStringLiteral("Os dados protegidos são inválidos ou pertencem a outro usuário"));
}

// What the key file holds: a key, nothing usable (an empty or short file,
// as a crash while it was written leaves it), or no file at all.
struct KeyFile {
    bool exists = false;
    std::optional<QByteArray> key;
};

KeyFile read_key_file(const QString& path)
{
    // One open tells a missing file from an unreadable one: asking again
    // whether it exists would take a key another copy just put in place
    // for an unreadable file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw SystemError::last(path);
    }
    const auto close_file = qScopeGuard([fd] { ::close(fd); });
    QByteArray bytes(KEY_BYTES + 1, '\0');
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SystemError::last(path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    if (bytes.size() > KEY_BYTES)
        throw SystemError(EINVAL, QStringLiteral("%1: chave de proteção inválida").arg(path));
    if (bytes.size() < KEY_BYTES)
        return {true, std::nullopt};
    return {true, bytes};
}

// Holds an exclusive lock on a file beside the key while the key is made,
// so that copies of the program starting together make one key between them.
class KeyLock {
public:
    explicit KeyLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0)
            throw SystemError::last(path);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const SystemError error = SystemError::last(path);
                ::close(fd_);
                throw error;
            }
        }
    }
    ~KeyLock() { ::close(fd_); }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

private:
    int fd_;
};

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A fresh key written whole to a file of its own in the key's folder, then
// put in place in one step: linked, so that a key that appeared meanwhile is
// never replaced (absent then), or renamed over a file that holds no key.
std::optional<QByteArray> place_new_key(const QString& path, bool replace)
{
    QByteArray key(KEY_BYTES, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KEY_BYTES) != 1)
        throw SystemError(EIO, QStringLiteral("Gerador de números aleatórios indisponível"));
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0)
        throw SystemError::last(path);
    const bool written = ::write(fd, key.constData(), KEY_BYTES) == KEY_BYTES && ::fsync(fd) == 0;
    const int write_error = errno;
    ::close(fd);
    const auto discard = qScopeGuard([&] { ::unlink(temporary.constData()); });
    if (!written)
        throw SystemError::from_code(path, write_error);

    const QByteArray target = QFile::encodeName(path);
    if (!replace && ::link(temporary.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return std::nullopt;
        // A file system without hard links: under the lock a rename is as safe.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
            throw SystemError::last(path);
        replace = true;
    }
    if (replace && ::rename(temporary.constData(), target.constData()) != 0)
        throw SystemError::last(path);
    sync_folder(QFileInfo(path).absolutePath());
    return key;
}

// The user's key; made when there is none. A file that holds no key is first
// read again for a moment (a copy of the program may be writing it in place,
// as earlier versions did), then replaced: no password can depend on it.
QByteArray create_or_read_key(const QString& path)
{
    if (const KeyFile found = read_key_file(path); found.key)
        return *found.key;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const KeyLock lock(path + QStringLiteral(".lock"));
    for (int attempt = 1;; ++attempt) {
        const KeyFile found = read_key_file(path);
        if (found.key)
            return *found.key;
        if (found.exists && attempt < KEY_READ_ATTEMPTS) {
            std::this_thread::sleep_for(KEY_READ_PAUSE);
            continue;
        }
        if (auto placed = place_new_key(path, found.exists))
            return *placed;
    }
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
