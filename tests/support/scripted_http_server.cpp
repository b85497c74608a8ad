/*
 * Plays a script of bytes to clients from a thread of its own, one connection at a time. The
 * constructor opens the listener and starts the thread; each accepted connection has its request
 * head read and stored, then the steps sent, then is closed. Waiting is cut into slices of
 * POLL_MS, so that the flag set by the destructor is noticed soon. The stored requests are shared
 * with the test's thread under a mutex, the byte counter and the flag as atomics.
 */
#include "support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

constexpr int POLL_MS = 20;  // how often a waiting server looks whether it should stop

int listen_on_loopback(int* port, const QString& host = QStringLiteral("127.0.0.1"), int wanted = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(wanted));
    socklen_t length = sizeof(address);
    // With AF_INET, inet_pton takes dotted quads only, so "::1" ends in the exception. getsockname
    // writes the bound address back, which turns a wanted port of 0 into the one the kernel chose.
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

ScriptedHttpServer::Script ScriptedHttpServer::reply(const QByteArray& bytes)
{
    return Script{{Step{bytes, 0}}, false};
}

// "abc" with 50 gives three steps of one byte, so the last byte leaves after about 150 ms.
ScriptedHttpServer::Script ScriptedHttpServer::trickle(const QByteArray& bytes, int every_ms)
{
    Script script;
    for (char c : bytes)
        script.steps.append(Step{QByteArray(1, c), every_ms});
    return script;
}

ScriptedHttpServer::Script ScriptedHttpServer::silence()
{
    return Script{{}, true};
}

ScriptedHttpServer::ScriptedHttpServer(Script script, const QString& address, int port)
    : script_(std::move(script))
{
    listener_ = listen_on_loopback(&port_, address, port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // The thread must have ended before the listener is closed, because serve() polls and accepts
    // on that descriptor until it sees the flag.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

QList<QByteArray> ScriptedHttpServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

int ScriptedHttpServer::closed_port()
{
    int port = 0;
    ::close(listen_on_loopback(&port));
    return port;
}

bool ScriptedHttpServer::wait_readable(int fd, int timeout_ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) > 0)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
    return false;
}

// The request has been read whole, so anything readable now is the client's close.
bool ScriptedHttpServer::client_gone(int fd)
{
    // The zero timeout and MSG_DONTWAIT keep this from blocking; recv gives 0 for an orderly close
    // and -1 for a reset.
    pollfd p{fd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

void ScriptedHttpServer::serve()
{
    while (!stopping_) {
        if (!wait_readable(listener_, POLL_MS))
            continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
            serve_connection(fd);
            ::close(fd);
        }
    }
}

void ScriptedHttpServer::serve_connection(int fd)
{
    // The request head, up to its blank line.
    QByteArray request;
    while (!request.contains("\r\n\r\n") && wait_readable(fd, 5000)) {
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    {
        // Stored before the first step is sent, so a test that has received bytes of the answer
        // already finds its request in requests().
        const std::lock_guard lock(mutex_);
        requests_.append(request.left(request.indexOf("\r\n\r\n") + 4));
    }
    for (const Step& step : script_.steps) {
        // A delay of 50 is slept as 20, 20 and 10 ms, with the flag checked before each slice.
        for (int waited = 0; waited < step.delay_ms && !stopping_; waited += POLL_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(POLL_MS, step.delay_ms - waited)));
        if (stopping_ || client_gone(fd)
            || ::send(fd, step.bytes.constData(), static_cast<size_t>(step.bytes.size()), MSG_NOSIGNAL) < 0)
            return;  // stopped, or the client has gone
        bytes_sent_ += step.bytes.size();
    }
    if (script_.hold_open) {
        while (!stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}
