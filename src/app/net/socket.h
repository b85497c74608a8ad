#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// A small blocking TCP client socket with poll-based time-outs, for the
// program's own protocol clients (FTP, the controller's status word over
// HTTP). Every blocking step (the host-name lookup, the connect, each wait
// for data to read or room to write) waits at most the socket's time-out,
// and no longer than the deadline when one is set, so a peer that trickles
// its bytes cannot hold a thread past it; nothing runs an event loop, so it
// works the same in any thread. A thread told to stop (app/net/stop.h) gives
// its waits up at once.
//
// Failures: a refused platform call (connection refused or reset, host
// unreachable, unknown host) is an OSError with the platform's code; an
// expired time-out or deadline is a net::TimeoutError, itself an OSError, and
// so is a wait given up at a stop (net::StoppedError).
namespace net {

using Timeout = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// A time-out in seconds as the error texts write it: "0.3", "6".
QString seconds_text(Timeout timeout);

// A blocking step that did not complete within the socket's time-out.
class TimeoutError : public OSError {
public:
    explicit TimeoutError(const QString& message);
    const char* type_name() const noexcept override { return "TimeoutError"; }

    // "Tempo de espera esgotado (N s) ao <what>".
    static TimeoutError waiting(Timeout timeout, const QString& what);
};

// When a whole exchange must be over, and what its expiry reports.
struct Deadline {
    SteadyClock::time_point at;
    QString message;  // the TimeoutError's text
};

// The peer closed the connection while more was awaited (a protocol reply,
// the rest of a message). A clean end of a data stream is no error.
class ConnectionClosedError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "ConnectionClosedError"; }
};

enum class Family { IPv4, IPv6 };

class Socket {
public:
    // The platform's socket handle (an int on POSIX, a SOCKET on Windows).
    using Handle = std::intptr_t;

    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves host (a name or an IPv4 or IPv6 address) and connects to the
    // first address that accepts; the lookup and each attempt wait at most
    // timeout and end by the deadline; the last attempt's failure is thrown.
    // The time-out and the deadline stay the socket's own.
    static Socket connect(const QString& host, int port, Timeout timeout,
                          const std::optional<Deadline>& deadline = std::nullopt);

    bool is_open() const { return handle_ != INVALID; }
    Family family() const { return family_; }
    // The numeric address of the peer ("127.0.0.1", "::1").
    const QString& peer_address() const { return peer_address_; }

    Timeout timeout() const { return timeout_; }
    void set_timeout(Timeout timeout) { timeout_ = timeout; }
    // From now on every wait also ends by the deadline (none: the time-out
    // alone bounds each wait).
    const std::optional<Deadline>& deadline() const { return deadline_; }
    void set_deadline(std::optional<Deadline> deadline) { deadline_ = std::move(deadline); }

    // Sends every byte, waiting at most the time-out for room each time.
    void send_all(const QByteArray& bytes);

    // Receives up to max_bytes into buffer (bytes already buffered by
    // read_line first); 0 means the peer closed the connection.
    qsizetype receive(char* buffer, qsizetype max_bytes);

    // One line up to and including its LF, at most max_bytes long: a result
    // of max_bytes without LF means the line is longer. Without LF and
    // shorter, the peer closed the connection after it; empty at the end.
    QByteArray read_line(qsizetype max_bytes);

    // Whether the connection is open and the peer has sent nothing unread
    // (no data, no close): asked without waiting.
    bool quiet() const;

    // Closes the connection; a closed socket throws on every later use.
    void close() noexcept;

private:
    static constexpr Handle INVALID = -1;

    explicit Socket(Handle handle, Family family, QString peer_address, Timeout timeout);
    // Waits until the socket is readable (or writable); throws TimeoutError.
    void wait_for(bool writable, const char* what);
    Handle require_open() const;
    // Receives from the socket itself into buffer, 0 at the peer's close.
    qsizetype receive_raw(char* buffer, qsizetype max_bytes);

    Handle handle_ = INVALID;
    Family family_ = Family::IPv4;
    QString peer_address_;
    Timeout timeout_{0};
    std::optional<Deadline> deadline_;
    QByteArray buffered_;  // received by read_line beyond the line it returned
};

}  // namespace net
