/*
 * Starts a group of loopback servers that share one FTP port and one web port. Ports are found by
 * binding and releasing them on each address, so another process can take one before the servers
 * start; the constructor then tries again with a new pair. The servers live in one Peers object,
 * which exists either complete or not at all.
 */
#include "support/fake_controllers.h"

#include "support/local_ftp_server.h"
#include "support/local_http_server.h"
#include "support/scripted_ftp_peer.h"
#include "support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr int ATTEMPTS = 20;

// Binds (and releases) the address and port; 0 asks for an ephemeral port.
// Returns the port bound, 0 when the bind fails.
int try_bind(const QString& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof(address);
    int bound = 0;
    // The steps stop at the first failure and leave the result 0. getsockname is needed because a
    // bind to port 0 lets the system pick the number.
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) == 1
        && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

// A port nothing holds on any of the six addresses.
int free_port()
{
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const int port = try_bind(FakeControllers::FIRST, 0);
        bool free = port != 0;
        // The first address has just given the port, so the search goes on from .3. It includes
        // .6, where nothing is started: a port held there by another program would answer in its
        // place.
        for (int last = 3; free && last <= 7; ++last)
            free = try_bind(FakeControllers::address(last), port) == port;
        if (free)
            return port;
    }
    throw std::runtime_error("fake controllers: no port free on 127.0.0.2-127.0.0.7");
}

QByteArray status_reply()
{
    // The body is the status word as text, one character long, to match Content-Length.
    return "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n0";
}

}  // namespace

struct FakeControllers::Peers {
    // No member is made for .6, so connections to it are refused.
    Peers(const QString& home, int ftp, int web)
        : controller_web(0, address(2), web)
        , controller_ftp({{USER, PASSWORD, home, QStringLiteral("elr"), {}}},
                         QStringLiteral("C5G pronto. Sys_id: ") + SYS_ID, address(2), ftp)
        , refusing_web(ScriptedHttpServer::reply(status_reply()), address(3), web)
        , refusing_ftp(address(3), ftp)
        , silent_ftp_web(ScriptedHttpServer::reply(status_reply()), address(4), web)
        , silent_ftp(address(4), ftp)
        , missing_page(ScriptedHttpServer::reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
                       address(5), web)
        , stalled_web(ScriptedHttpServer::silence(), address(7), web)
    {
        // The replies are set before the constructor ends, and so before a test can learn the
        // ports.
        refusing_ftp.set_greeting(ScriptedFtpPeer::Reply::line(QStringLiteral("220 Sys_id: ") + REFUSED_SYS_ID));
        refusing_ftp.on(QStringLiteral("PASS"), ScriptedFtpPeer::Reply::line(QStringLiteral("530 Login incorrect.")));
        silent_ftp.set_greeting(ScriptedFtpPeer::Reply::silence());
    }

    LocalHttpServer controller_web;
    LocalFtpServer controller_ftp;
    ScriptedHttpServer refusing_web;
    ScriptedFtpPeer refusing_ftp;
    ScriptedHttpServer silent_ftp_web;
    ScriptedFtpPeer silent_ftp;
    ScriptedHttpServer missing_page;
    ScriptedHttpServer stalled_web;
};

FakeControllers::FakeControllers()
{
    std::string failure;
    for (int attempt = 0; attempt < ATTEMPTS && !peers_; ++attempt) {
        // This call is outside the try: when no port is found, its exception ends the constructor
        // without a further attempt.
        ftp_port_ = free_port();
        // The first port was released after its probe, so the second search may return the same
        // number.
        do
            web_port_ = free_port();
        while (web_port_ == ftp_port_);
        try {
            // When one server fails to start, those already built are destroyed and peers_ stays
            // empty, which keeps the loop going.
            peers_ = std::make_unique<Peers>(home_.path(), ftp_port_, web_port_);
        } catch (const std::runtime_error& e) {
            failure = e.what();  // a port taken meanwhile: try others
        }
    }
    if (!peers_)
        throw std::runtime_error("fake controllers: " + failure);
}

// Defined here, where Peers is complete, as unique_ptr needs to delete it. The servers are
// destroyed before the temporary home directory, which was declared earlier.
FakeControllers::~FakeControllers() = default;

QString FakeControllers::address(int last)
{
    return QStringLiteral("127.0.0.%1").arg(last);
}
