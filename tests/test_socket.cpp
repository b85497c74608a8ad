/*
 * Drives net::Socket over the loopback against scripted peers. The tests cover reading by lines
 * and by blocks from one stream, the two limits on waiting (a time-out for a silent peer, a
 * deadline for a slow one), and the errors for refused, closed or impossible connections. Most
 * peers speak first, through a greeting that the test sets before it connects; the HTTP server is
 * sent a request.
 */
#include "app/net/socket.h"

#include "support/scripted_ftp_peer.h"
#include "support/scripted_http_server.h"

#include <QTest>

#include <cerrno>
#include <memory>
#include <stdexcept>

using Reply = ScriptedFtpPeer::Reply;

namespace {

constexpr net::Timeout TIMEOUT{5000};

}  // namespace

class TestSocket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_line_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<qsizetype>("max_bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("line ends kept, last piece at the close")
            << QByteArray("one\r\ntwo\nthree") << qsizetype(100) << QList<QByteArray>{"one\r\n", "two\n", "three", ""};
        // With a limit of 4 the first call stops at "abcd" and the next goes on to the line end
        // with "ef\n", so no byte is lost. The empty piece at the end marks the close.
        QTest::newRow("a longer line comes in pieces of max_bytes")
            << QByteArray("abcdef\nz\n") << qsizetype(4) << QList<QByteArray>{"abcd", "ef\n", "z\n", ""};
        // The line end counts towards the limit: "abc\n" is 4 bytes and comes whole, with no empty
        // piece before the close.
        QTest::newRow("a line of exactly max_bytes") << QByteArray("abc\n") << qsizetype(4) << QList<QByteArray>{"abc\n", ""};
    }

    void read_line()
    {
        QFETCH(QByteArray, sent);
        QFETCH(qsizetype, max_bytes);
        QFETCH(QList<QByteArray>, lines);
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::closing(sent));
        net::Socket socket = net::Socket::connect(peer.host(), peer.port(), TIMEOUT);
        QList<QByteArray> received;
        for (qsizetype i = 0; i < lines.size(); ++i)
            received.append(socket.read_line(max_bytes));
        QCOMPARE(received, lines);
    }

    void receive_after_read_line_continues_with_the_buffered_bytes()
    {
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::closing("HTTP/1.1 200 OK\r\n\r\ncorpo da resposta"));
        net::Socket socket = net::Socket::connect(peer.host(), peer.port(), TIMEOUT);
        QCOMPARE(socket.read_line(8192), QByteArray("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(socket.read_line(8192), QByteArray("\r\n"));
        QByteArray body;
        // Smaller than the 17 bytes of the body, so the loop needs several calls; it ends at the 0
        // that stands for the peer's close.
        char buffer[4];
        for (qsizetype n; (n = socket.receive(buffer, sizeof(buffer))) > 0;)
            body.append(buffer, n);
        QCOMPARE(body, QByteArray("corpo da resposta"));
        QCOMPARE(socket.family(), net::Family::IPv4);
        QCOMPARE(socket.peer_address(), QStringLiteral("127.0.0.1"));
    }

    void silent_peer_times_out()
    {
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::silence());
        net::Socket socket = net::Socket::connect(peer.host(), peer.port(), net::Timeout(200));
        QVERIFY_THROWS_EXCEPTION(net::TimeoutError, socket.read_line(100));
        char byte;
        // The earlier time-out must not change the outcome: a second wait on the same socket ends
        // in the same error.
        QVERIFY_THROWS_EXCEPTION(net::TimeoutError, socket.receive(&byte, 1));
    }

    // Each byte comes well within the time-out: the deadline alone ends the
    // line, long before its end arrives.
    void deadline_ends_a_trickled_line()
    {
        const QByteArray line = QByteArray(400, 'x') + "\n";
        ScriptedHttpServer server(ScriptedHttpServer::trickle(line, 20));
        net::Socket socket = net::Socket::connect(QStringLiteral("127.0.0.1"), server.port(), net::Timeout(10000));
        socket.send_all("GET / HTTP/1.1\r\n\r\n");
        // A fixed moment on the steady clock, which arriving bytes do not push back. It carries
        // its own message, and that text proves below that the deadline, not the time-out of
        // 10000, ended the read.
        socket.set_deadline(net::Deadline{net::SteadyClock::now() + net::Timeout(300), QStringLiteral("Prazo esgotado")});
        try {
            socket.read_line(1000);
            QFAIL("no error");
        } catch (const net::TimeoutError& e) {
            QCOMPARE(e.message(), QStringLiteral("Prazo esgotado"));
        }
        socket.close();
        // Fewer bytes sent than the 401 of the line: the read gave up while the server was still
        // sending.
        QVERIFY(server.bytes_sent() < line.size());
    }

    void refused_connection_is_an_os_error()
    {
        int port = 0;
        {
            // The peer lives just long enough to get a port. Once the block ends nobody listens
            // there, so the connection is refused.
            ScriptedFtpPeer gone;
            port = gone.port();
        }
        try {
            net::Socket::connect(QStringLiteral("127.0.0.1"), port, TIMEOUT);
            // Handlers are tried in order, so this one has to stand before the more general
            // OSError.
            QFAIL("no error");
        } catch (const net::TimeoutError&) {
            QFAIL("a refusal is not a time-out");
        } catch (const OSError& e) {
            QCOMPARE(e.code(), ECONNREFUSED);
        }
        // Ports end at 65535. The number must be refused, not cut to 16 bits, which would quietly
        // connect to port 4464.
        QVERIFY_THROWS_EXCEPTION(OSError, net::Socket::connect(QStringLiteral("127.0.0.1"), 70000, TIMEOUT));
    }

    void closed_socket_refuses_use()
    {
        ScriptedFtpPeer peer;
        net::Socket socket = net::Socket::connect(peer.host(), peer.port(), TIMEOUT);
        // The move hands the connection over: the source reports itself closed, and the new object
        // alone is left to close it.
        net::Socket moved = std::move(socket);
        QVERIFY(!socket.is_open());
        QVERIFY(moved.is_open());
        moved.close();
        QVERIFY_THROWS_EXCEPTION(OSError, moved.send_all("x"));
    }

    void ipv6_loopback()
    {
        // Held by pointer so that the peer can be built inside the try block and still live after
        // it.
        std::unique_ptr<ScriptedFtpPeer> peer;
        try {
            peer = std::make_unique<ScriptedFtpPeer>(QStringLiteral("::1"));
        } catch (const std::runtime_error&) {
            QSKIP("no IPv6 loopback on this machine");
        }
        net::Socket socket = net::Socket::connect(peer->host(), peer->port(), TIMEOUT);
        QCOMPARE(socket.family(), net::Family::IPv6);
        QCOMPARE(socket.peer_address(), QStringLiteral("::1"));
        // No greeting was set, so this is the one the peer sends by itself.
        QCOMPARE(socket.read_line(100), QByteArray("220 Pronto\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSocket)
#include "test_socket.moc"
