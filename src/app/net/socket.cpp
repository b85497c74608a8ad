/*
 * Connects to a host over TCP and moves bytes with blocking calls whose waits are bounded. Thin
 * wrappers hide the differences between Winsock and POSIX. Above them the handle is kept
 * non-blocking, so a call that cannot go on returns at once and the code waits in
 * wait_until_ready() before it tries again. wait_budget() cuts each wait to what the deadline
 * leaves, and stop_slice() cuts it further so that a stop is noticed. Bytes that read_line()
 * receives beyond its line stay in a buffer, which later reads empty before they go back to the
 * socket.
 */
#include "app/net/socket.h"

#include "app/net/net_platform.h"
#include "app/net/resolver.h"
#include "app/net/stop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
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

int last_error() { return WSAGetLastError(); }
bool would_block(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }
bool interrupted(int code) { return code == WSAEINTR; }
void close_handle(Handle h) { closesocket(static_cast<SOCKET>(h)); }
// INVALID_SOCKET becomes -1, the value of Socket::INVALID, so is_open() works alike on both
// platforms.
Handle to_handle(SOCKET s) { return s == INVALID_SOCKET ? Handle(-1) : static_cast<Handle>(s); }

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
    // Winsock reports a failed connect through this set, not as writable; without it such a
    // failure would look like a time-out.
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int rc = select(0, writable ? nullptr : &wanted, writable ? &wanted : nullptr, &failed, &tv);
    // select() counts a socket once for each set it is found in, so a 2 is possible and is folded
    // into 1.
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

Handle open_socket(const Address& address)
{
    return to_handle(socket(address.family, SOCK_STREAM, IPPROTO_TCP));
}

int connect_to(Handle h, const Address& address)
{
    return ::connect(static_cast<SOCKET>(h), reinterpret_cast<const sockaddr*>(address.sockaddr.constData()),
                     static_cast<int>(address.sockaddr.size()));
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

int last_error() { return errno; }
// EINPROGRESS is what a non-blocking connect gives when it has only begun; EAGAIN and EWOULDBLOCK
// come from send and recv.
bool would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }
bool interrupted(int code) { return code == EINTR; }
void close_handle(Handle h) { ::close(static_cast<int>(h)); }

void set_nonblocking(Handle h)
{
    const int fd = static_cast<int>(h);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
    int on = 1;
    // Where this option exists, a send to a closed peer fails with EPIPE instead of raising
    // SIGPIPE, which by default ends the process.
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
    // The clamp to INT_MAX keeps the returned count within the int it is cast to; send_all() loops
    // for the rest.
    return static_cast<int>(::send(static_cast<int>(h), data, static_cast<size_t>(std::min<qsizetype>(n, INT_MAX)), SEND_FLAGS));
}

int receive_some(Handle h, char* buffer, qsizetype n)
{
    return static_cast<int>(::recv(static_cast<int>(h), buffer, static_cast<size_t>(std::min<qsizetype>(n, INT_MAX)), 0));
}

Handle open_socket(const Address& address)
{
    return ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
}

int connect_to(Handle h, const Address& address)
{
    return ::connect(static_cast<int>(h), reinterpret_cast<const sockaddr*>(address.sockaddr.constData()),
                     static_cast<socklen_t>(address.sockaddr.size()));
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
    return OSError(code, QStringLiteral("%1: [Errno %2] %3").arg(what).arg(code).arg(platform_net::error_text(code)));
}

// The longest a step may wait now: the time-out, cut to what is left of the
// deadline; a deadline already past throws.
Timeout wait_budget(Timeout timeout, const std::optional<Deadline>& deadline)
{
    if (!deadline)
        return timeout;
    // The cast drops fractions, so less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<Timeout>(deadline->at - SteadyClock::now());
    if (left <= Timeout(0))
        throw TimeoutError(deadline->message);
    return std::min(timeout, left);
}

// The error of a wait of `budget` that ran out: the deadline's when it was
// the deadline that cut the wait short of the time-out.
TimeoutError expired(const QString& what, Timeout timeout, Timeout budget, const std::optional<Deadline>& deadline)
{
    // With a time-out of 6000 ms and 2000 ms left to the deadline, the budget was 2000 and the
    // deadline's message is used; with 9000 ms left the budget was the full 6000 and the time-out
    // is named.
    if (deadline && budget < timeout)
        return TimeoutError(deadline->message);
    return TimeoutError::waiting(timeout, what);
}

int clamp_ms(std::chrono::milliseconds ms)
{
    // A negative value must not reach poll(), which would take it as a wait without end.
    return static_cast<int>(std::clamp<std::int64_t>(ms.count(), 0, INT_MAX));
}

// Waits for the socket up to timeout, across interrupted waits and in the
// slices a thread's stop asks for: true when ready, false when the time-out
// expired; a failed or stopped wait throws.
bool wait_until_ready(Handle h, bool writable, Timeout timeout, const QString& what)
{
    const auto until = SteadyClock::now() + timeout;
    for (;;) {
        // Worked out anew each round, so interrupted and sliced waits do not add up to more than
        // the time-out; a time-out of 0 still checks the socket once.
        const auto left = std::max(std::chrono::duration_cast<Timeout>(until - SteadyClock::now()), Timeout(0));
        const int rc = wait_ready(h, writable, clamp_ms(stop_slice(left)));
        if (rc > 0)
            return true;
        // A 0 may just be the end of a slice: under a heeded stop flag 300 ms are waited in pieces
        // of at most 50 ms, and only the clock decides that the time is up.
        if (rc == 0 && SteadyClock::now() >= until)
            return false;
        if (rc == 0)
            continue;
        const int code = last_error();
        if (!interrupted(code))
            throw socket_error(QStringLiteral("Falha ao aguardar a conexão"), code);
    }
}

QString numeric_host(const sockaddr* address, socklen_t length)
{
    // NI_NUMERICHOST below writes the address in digits without a name lookup, which could block;
    // a failure gives an empty text.
    char host[NI_MAXHOST] = {};
    if (getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return QString::fromLatin1(host);
}

}  // namespace

QString seconds_text(Timeout timeout)
{
    return QString::number(static_cast<double>(timeout.count()) / 1000.0);
}

TimeoutError::TimeoutError(const QString& message)
    : OSError(ETIMEDOUT, message)
{
}

TimeoutError TimeoutError::waiting(Timeout timeout, const QString& what)
{
    return TimeoutError(QStringLiteral("Tempo de espera esgotado (%1 s) ao %2").arg(seconds_text(timeout), what));
}

Socket::Socket(Handle handle, Family family, QString peer_address, Timeout timeout)
    : handle_(handle), family_(family), peer_address_(std::move(peer_address)), timeout_(timeout)
{
}

Socket::~Socket()
{
    close();
}

// The member initialisers have already made this a closed socket, so the assignment's close()
// finds nothing to close.
Socket::Socket(Socket&& other) noexcept
{
    *this = std::move(other);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        // Leaves the source closed, so that its destructor does not close the handle now owned
        // here.
        handle_ = std::exchange(other.handle_, INVALID);
        family_ = other.family_;
        peer_address_ = std::move(other.peer_address_);
        timeout_ = other.timeout_;
        deadline_ = std::move(other.deadline_);
        buffered_ = std::move(other.buffered_);
    }
    return *this;
}

Socket Socket::connect(const QString& host, int port, Timeout timeout, const std::optional<Deadline>& deadline)
{
    platform_net::ensure_started();
    const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
    if (port < 1 || port > 65535)
        throw OSError(EINVAL, QStringLiteral("Porta inválida para %1").arg(target));
    const QList<Address> addresses = resolve(host, port, wait_budget(timeout, deadline));

    // The failure of the last address tried is the one reported.
    std::optional<OSError> failure;
    for (const Address& address : addresses) {
        const QString what = QStringLiteral("Falha ao conectar a %1").arg(target);
        // Taken anew for each address, so a slow attempt uses up time of those after it; once the
        // deadline has passed this throws, whatever failure was noted before.
        const Timeout budget = wait_budget(timeout, deadline);
        // The handle has an owner from the start, so each continue and each throw below closes it.
        Socket attempt(open_socket(address), address.family == AF_INET6 ? Family::IPv6 : Family::IPv4,
                       numeric_host(reinterpret_cast<const sockaddr*>(address.sockaddr.constData()),
                                    static_cast<socklen_t>(address.sockaddr.size())),
                       timeout);
        if (!attempt.is_open()) {
            failure = socket_error(what, last_error());
            continue;
        }
        set_nonblocking(attempt.handle_);
        int code = 0;
        if (connect_to(attempt.handle_, address) != 0) {
            code = last_error();
            if (would_block(code)) {
                if (!wait_until_ready(attempt.handle_, true, budget, what)) {
                    failure = expired(QStringLiteral("conectar a %1").arg(target), timeout, budget, deadline);
                    continue;
                }
                // Writable only means that the attempt is over; SO_ERROR tells whether it
                // succeeded, with 0 for success.
                code = connect_error(attempt.handle_);
            }
        }
        if (code != 0) {
            failure = socket_error(what, code);
            continue;
        }
        attempt.deadline_ = deadline;
        return attempt;
    }
    if (failure)
        throw *failure;
    // Reached only with an empty address list, as each pass of the loop returns, throws or sets
    // failure.
    throw OSError(EHOSTUNREACH, QStringLiteral("Nenhum endereço para %1").arg(target));
}

bool Socket::quiet() const
{
    // A peer's close also makes the socket readable and a failed check gives -1, so only a 0
    // counts as quiet.
    return is_open() && buffered_.isEmpty() && wait_ready(handle_, false, 0) == 0;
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
    // Each wait gets the full time-out again; only the deadline limits their sum.
    const Timeout budget = wait_budget(timeout_, deadline_);
    if (!wait_until_ready(require_open(), writable, budget, action))
        throw expired(action, timeout_, budget, deadline_);
}

// Tries to send first and waits only when there is no room. If the first send of 10000 bytes takes
// 8192, data moves on by that much and 1808 are left. An interrupted call is simply repeated. When
// this throws, part of the bytes may already have been sent.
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
    // Returns what is buffered without waiting for more: 100 buffered bytes and room for 8192 give
    // 100.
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
    // Bytes already searched hold no LF, so each round looks only at the new ones.
    qsizetype searched = 0;
    for (;;) {
        const qsizetype lf = buffered_.indexOf('\n', searched);
        // With max_bytes 10, an LF at index 9 completes a line of 10 bytes; with the LF at index
        // 10 the first ten are returned without it, and it opens the next read.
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
        // If this throws, the bytes gathered so far stay buffered for a later call.
        const qsizetype n = receive_raw(chunk, CHUNK);
        // The unfinished rest is handed out once; a further call finds the buffer empty.
        if (n == 0)
            return std::exchange(buffered_, QByteArray());
        buffered_.append(chunk, n);
    }
}

void Socket::close() noexcept
{
    // The handle is marked invalid as it is closed, so a second close, such as the destructor's,
    // does nothing.
    if (handle_ != INVALID)
        close_handle(std::exchange(handle_, INVALID));
    // Otherwise receive() would still hand out old bytes from a closed socket.
    buffered_.clear();
}

}  // namespace net
