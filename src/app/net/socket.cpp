#include "app/net/socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace net {

namespace {

using Handle = Socket::Handle;
constexpr qsizetype CHUNK = 8192;

// The few calls where Winsock and POSIX differ.
#ifdef _WIN32

void ensure_started()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int last_error() { return WSAGetLastError(); }
bool would_block(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
bool interrupted(int code) { return code == WSAEINTR; }
void close_handle(Handle h) { closesocket(static_cast<SOCKET>(h)); }
Handle to_handle(SOCKET s) { return s == INVALID_SOCKET ? Handle(-1) : static_cast<Handle>(s); }

QString error_text(int code)
{
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buffer, static_cast<qsizetype>(n)).trimmed()
                     : QStringLiteral("erro %1").arg(code);
    LocalFree(buffer);
    return text;
}

QString resolve_error_text(int code) { return error_text(code); }

void set_nonblocking(Handle h)
{
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(h), FIONBIO, &on);
}

// select() rather than WSAPoll, which misses failed connects on older Windows.
// Returns 1 when ready, 0 on time-out, -1 on failure (code in last_error()).
int wait_ready(Handle h, bool writable, int ms)
{
    const auto s = static_cast<SOCKET>(h);
    fd_set wanted, failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(s, &wanted);
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int rc = select(0, writable ? nullptr : &wanted, writable ? &wanted : nullptr, &failed, &tv);
    return rc > 0 ? 1 : rc;
}

int send_some(Handle h, const char* data, qsizetype n)
{
    return send(static_cast<SOCKET>(h), data, static_cast<int>(std::min<qsizetype>(n, INT_MAX)), 0);
}

int receive_some(Handle h, char* buffer, qsizetype n)
{
    return recv(static_cast<SOCKET>(h), buffer, static_cast<int>(std::min<qsizetype>(n, INT_MAX)), 0);
}

Handle open_socket(const addrinfo* ai)
{
    return to_handle(socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol));
}

int connect_to(Handle h, const addrinfo* ai)
{
    return ::connect(static_cast<SOCKET>(h), ai->ai_addr, static_cast<int>(ai->ai_addrlen));
}

int connect_error(Handle h)
{
    int error = 0;
    int length = sizeof(error);
    if (getsockopt(static_cast<SOCKET>(h), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return last_error();
    return error;
}

#else

void ensure_started() {}
int last_error() { return errno; }
bool would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }
bool interrupted(int code) { return code == EINTR; }
void close_handle(Handle h) { ::close(static_cast<int>(h)); }
QString error_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }
QString resolve_error_text(int code) { return QString::fromLocal8Bit(gai_strerror(code)); }

void set_nonblocking(Handle h)
{
    const int fd = static_cast<int>(h);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
}

int wait_ready(Handle h, bool writable, int ms)
{
    pollfd p{static_cast<int>(h), static_cast<short>(writable ? POLLOUT : POLLIN), 0};
    const int rc = ::poll(&p, 1, ms);
    // An error or hang-up condition is "ready": the next call reports it.
    return rc > 0 ? 1 : rc;
}

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;  // a closed peer gives EPIPE, not SIGPIPE
#else
constexpr int SEND_FLAGS = 0;
#endif

int send_some(Handle h, const char* data, qsizetype n)
{
    return static_cast<int>(::send(static_cast<int>(h), data, static_cast<size_t>(std::min<qsizetype>(n, INT_MAX)), SEND_FLAGS));
}

int receive_some(Handle h, char* buffer, qsizetype n)
{
    return static_cast<int>(::recv(static_cast<int>(h), buffer, static_cast<size_t>(std::min<qsizetype>(n, INT_MAX)), 0));
}

Handle open_socket(const addrinfo* ai)
{
    return ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
}

int connect_to(Handle h, const addrinfo* ai)
{
    return ::connect(static_cast<int>(h), ai->ai_addr, ai->ai_addrlen);
}

int connect_error(Handle h)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(static_cast<int>(h), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return last_error();
    return error;
}

#endif

OSError socket_error(const QString& what, int code)
{
    return OSError(code, QStringLiteral("%1: [Errno %2] %3").arg(what).arg(code).arg(error_text(code)));
}

QString seconds_text(Timeout timeout)
{
    return QString::number(static_cast<double>(timeout.count()) / 1000.0);
}

TimeoutError timed_out(const QString& what, Timeout timeout)
{
    return TimeoutError(QStringLiteral("Tempo de espera esgotado (%1 s) ao %2").arg(seconds_text(timeout), what));
}

int clamp_ms(std::chrono::milliseconds ms)
{
    return static_cast<int>(std::clamp<std::int64_t>(ms.count(), 0, INT_MAX));
}

// Waits for the socket up to timeout, across interrupted waits: true when
// ready, false when the time-out expired; a failed wait throws.
bool wait_until_ready(Handle h, bool writable, Timeout timeout, const QString& what)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int rc = wait_ready(h, writable, clamp_ms(std::max(left, std::chrono::milliseconds(0))));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        const int code = last_error();
        if (!interrupted(code))
            throw socket_error(QStringLiteral("Falha ao aguardar a conexão"), code);
    }
}

QString numeric_host(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST] = {};
    if (getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return QString::fromLatin1(host);
}

}  // namespace

TimeoutError::TimeoutError(const QString& message)
    : OSError(ETIMEDOUT, message)
{
}

Socket::Socket(Handle handle, Family family, QString peer_address, Timeout timeout)
    : handle_(handle), family_(family), peer_address_(std::move(peer_address)), timeout_(timeout)
{
}

Socket::~Socket()
{
    close();
}

Socket::Socket(Socket&& other) noexcept
{
    *this = std::move(other);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, INVALID);
        family_ = other.family_;
        peer_address_ = std::move(other.peer_address_);
        timeout_ = other.timeout_;
        buffered_ = std::move(other.buffered_);
    }
    return *this;
}

Socket Socket::connect(const QString& host, int port, Timeout timeout)
{
    ensure_started();
    const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
    if (port < 1 || port > 65535)
        throw OSError(EINVAL, QStringLiteral("Porta inválida para %1").arg(target));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        throw OSError(rc, QStringLiteral("Não foi possível resolver '%1': %2").arg(host, resolve_error_text(rc)));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);

    // The failure of the last address tried is the one reported.
    std::optional<OSError> failure;
    for (const addrinfo* ai = addresses.get(); ai; ai = ai->ai_next) {
        const QString what = QStringLiteral("Falha ao conectar a %1").arg(target);
        Socket attempt(open_socket(ai), ai->ai_family == AF_INET6 ? Family::IPv6 : Family::IPv4,
                       numeric_host(ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)), timeout);
        if (!attempt.is_open()) {
            failure = socket_error(what, last_error());
            continue;
        }
        set_nonblocking(attempt.handle_);
        int code = 0;
        if (connect_to(attempt.handle_, ai) != 0) {
            code = last_error();
            if (would_block(code)) {
                if (!wait_until_ready(attempt.handle_, true, timeout, what)) {
                    failure = timed_out(QStringLiteral("conectar a %1").arg(target), timeout);
                    continue;
                }
                code = connect_error(attempt.handle_);
            }
        }
        if (code != 0) {
            failure = socket_error(what, code);
            continue;
        }
        return attempt;
    }
    if (failure)
        throw *failure;
    throw OSError(EHOSTUNREACH, QStringLiteral("Nenhum endereço para %1").arg(target));
}

Socket::Handle Socket::require_open() const
{
    if (handle_ == INVALID)
        throw OSError(ENOTCONN, QStringLiteral("A conexão já foi fechada"));
    return handle_;
}

void Socket::wait_for(bool writable, const char* what)
{
    const QString action = QString::fromLatin1(what);
    if (!wait_until_ready(require_open(), writable, timeout_, action))
        throw timed_out(action, timeout_);
}

void Socket::send_all(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const int n = send_some(require_open(), data, left);
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        const int code = last_error();
        if (n < 0 && would_block(code))
            wait_for(true, "enviar");
        else if (n < 0 && !interrupted(code))
            throw socket_error(QStringLiteral("Falha ao enviar"), code);
    }
}

qsizetype Socket::receive_raw(char* buffer, qsizetype max_bytes)
{
    for (;;) {
        const int n = receive_some(require_open(), buffer, max_bytes);
        if (n >= 0)
            return n;
        const int code = last_error();
        if (would_block(code))
            wait_for(false, "receber");
        else if (!interrupted(code))
            throw socket_error(QStringLiteral("Falha ao receber"), code);
    }
}

qsizetype Socket::receive(char* buffer, qsizetype max_bytes)
{
    if (!buffered_.isEmpty()) {
        const qsizetype n = std::min(max_bytes, buffered_.size());
        std::memcpy(buffer, buffered_.constData(), static_cast<size_t>(n));
        buffered_.remove(0, n);
        return n;
    }
    return receive_raw(buffer, max_bytes);
}

QByteArray Socket::read_line(qsizetype max_bytes)
{
    qsizetype searched = 0;
    for (;;) {
        const qsizetype lf = buffered_.indexOf('\n', searched);
        if (lf >= 0 && lf < max_bytes) {
            QByteArray line = buffered_.left(lf + 1);
            buffered_.remove(0, lf + 1);
            return line;
        }
        if (buffered_.size() >= max_bytes) {
            QByteArray line = buffered_.left(max_bytes);
            buffered_.remove(0, max_bytes);
            return line;
        }
        searched = buffered_.size();
        char chunk[CHUNK];
        const qsizetype n = receive_raw(chunk, CHUNK);
        if (n == 0)
            return std::exchange(buffered_, QByteArray());
        buffered_.append(chunk, n);
    }
}

void Socket::close() noexcept
{
    if (handle_ != INVALID)
        close_handle(std::exchange(handle_, INVALID));
    buffered_.clear();
}

}  // namespace net
