/*
 * Tests http::get() against a scripted server on the local machine, from the exact bytes of the
 * request to the status, body or failure that comes out. request_to() builds a request with short
 * limits, and failure_of() turns an exception into its type name, so that success and failures can
 * be compared as text. The tables feed raw replies to the client, well formed in reply_forms and
 * broken in malformed_replies. The remaining tests cover the two time limits, a closed port, hosts
 * refused before any connection, and require_success(), which is called without a server.
 */
#include "app/core/app_constants.h"
#include "app/net/http_client.h"
#include "app/net/socket.h"
#include "support/error_kind.h"
#include "support/scripted_http_server.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// `timeout` limits the wait for more data and `deadline` the request as a whole; both end in the
// same TimeoutError, so a test of one sets the other far higher. The body cap of 64 bytes is what
// the longer replies below are cut to.
http::Request request_to(int port, std::chrono::milliseconds timeout = 2000ms, std::chrono::milliseconds deadline = 4000ms)
{
    http::Request request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = QByteArrayLiteral("/get?sys_state");
    request.timeout = timeout;
    request.deadline = deadline;
    request.max_body = 64;
    return request;
}

// The type name of what get() throws, or "" when it succeeds.
QString failure_of(const http::Request& request)
{
    return error_kind([&] { http::get(request); });
}

// Gives a body whose content shows its position: digits(12) is 012345678901, so a lost or repeated
// piece changes the result and not just its length.
QByteArray digits(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += char('0' + i % 10);
    return out;
}

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sends_exactly_the_request()
    {
        ScriptedHttpServer server;
        http::get(request_to(server.port()));
        // The comparison is byte for byte, so the order of the headers counts too. Asking for the
        // identity encoding tells the server not to compress the body.
        const QByteArray expected = "GET /get?sys_state HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"
                                    "Connection: close\r\n"
                                    "Accept-Encoding: identity\r\n"
                                    "User-Agent: VYRMonitor/" + VERSION.toLatin1() + "\r\n"
                                    "\r\n";
        // A list of one also shows that the request was sent once.
        QCOMPARE(server.requests(), QList<QByteArray>{expected});
    }

    void reply_forms_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("content length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345") << 200
                                        << QByteArray("12345");
        // The spaces around the value must be dropped as well, before it is read as a number.
        QTest::newRow("header names in any case") << QByteArray("HTTP/1.1 200 OK\r\ncontent-LENGTH:  2 \r\n\r\n42")
                                                  << 200 << QByteArray("42");
        // Reading stops at the cap without an error: of 100 bytes the first 64 are returned.
        QTest::newRow("longer than read") << "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + digits(100) << 200
                                          << digits(64);
        // Chunks of 3 and 2 bytes are joined into one body, and what follows the semicolon in a
        // size line is ignored.
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3\r\n123\r\n2;name=value\r\n45\r\n0\r\n\r\n")
                                 << 200 << QByteArray("12345");
        // Chunk sizes are hexadecimal, so 28 means 40 bytes. The first chunk fits whole and the
        // second is cut to 24, which makes the cap of 64; its digits start from 0 again.
        QTest::newRow("chunked longer than read")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + digits(40) + "\r\n28\r\n" + digits(40)
                   + "\r\n0\r\n\r\n"
            << 200 << digits(40) + digits(24);
        // If the length were used, the body would fall short of 99 bytes and the request would
        // fail.
        QTest::newRow("chunked wins over length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n42\r\n0\r\n\r\n")
            << 200 << QByteArray("42");
        // With neither a length nor chunks the body runs until the connection closes, and its
        // final line break belongs to it.
        QTest::newRow("until the close") << QByteArray("HTTP/1.0 200 OK\r\nServer: x\r\n\r\n42\r\n") << 200
                                         << QByteArray("42\r\n");
        // Both 1xx replies are read past, the second along with its header, and the first final
        // reply is the one returned.
        QTest::newRow("interim replies skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n"
                          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n42")
            << 200 << QByteArray("42");
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray();
        // A redirection is an ordinary reply to get(); refusing its status is left to
        // require_success().
        QTest::newRow("redirection not followed")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://outro/\r\nContent-Length: 0\r\n\r\n") << 302
            << QByteArray();
        QTest::newRow("no reason") << QByteArray("HTTP/1.1 200\r\nContent-Length: 1\r\n\r\n7") << 200 << QByteArray("7");
    }

    void reply_forms()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        ScriptedHttpServer server(ScriptedHttpServer::reply(reply));
        const http::Reply got = http::get(request_to(server.port()));
        QCOMPARE(got.status, status);
        QCOMPARE(got.body, body);
    }

    // Two kinds of failure are told apart: bytes that break the rules of HTTP give
    // HttpProtocolError, and a connection that ends while more is due gives ConnectionClosedError.
    void malformed_replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");

        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << "HttpProtocolError";
        QTest::newRow("bad status code") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << "HttpProtocolError";
        QTest::newRow("bad version") << QByteArray("HTTP/2 200 OK\r\n\r\n") << "HttpProtocolError";
        QTest::newRow("header without colon") << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\n") << "HttpProtocolError";
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n") << "HttpProtocolError";
        // The body fits the first length, so the disagreement alone has to cause the failure.
        QTest::newRow("lengths disagree")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n42") << "HttpProtocolError";
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << "HttpProtocolError";
        QTest::newRow("head over the cap") << "HTTP/1.1 200 OK\r\nX: " + QByteArray(17000, 'a') + "\r\n\r\n"
                                           << "HttpProtocolError";
        // One interim reply takes 25 bytes, far below the cap, so this row passes only if the cap
        // counts the heads of all replies together. Counted one by one, they would be read to the
        // end and the failure would be ConnectionClosedError.
        QByteArray interim;
        while (interim.size() <= http::MAX_HEAD_BYTES)
            interim += "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("endless interim replies") << interim << "HttpProtocolError";
        QTest::newRow("closed before a reply") << QByteArray() << "ConnectionClosedError";
        QTest::newRow("closed in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << "ConnectionClosedError";
        // Only 3 of the 10 announced bytes arrive; a short body is a failure, not a shorter
        // result.
        QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n123")
                                        << "ConnectionClosedError";
        QTest::newRow("chunk cut short") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n12")
                                         << "ConnectionClosedError";
    }

    void malformed_replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        ScriptedHttpServer server(ScriptedHttpServer::reply(reply));
        QCOMPARE(failure_of(request_to(server.port())), failure);
    }

    void silent_server_times_out()
    {
        ScriptedHttpServer server(ScriptedHttpServer::silence());
        // With 10 seconds of deadline, the 200 ms time-out is what ends the wait.
        QCOMPARE(failure_of(request_to(server.port(), 200ms, 10s)), QStringLiteral("TimeoutError"));
        // The request did reach the server, and it was not sent again after the time-out.
        QCOMPARE(server.requests().size(), 1);
    }

    void refused_port()
    {
        QCOMPARE(failure_of(request_to(ScriptedHttpServer::closed_port())), QStringLiteral("OSError"));
    }

    void trickled_head_meets_the_deadline()
    {
        // Every byte comes well within the time-out; only the deadline can end
        // this, and it must end it inside the first line, which alone would
        // take seconds to arrive.
        const QByteArray status_line = "HTTP/1.1 200 " + QByteArray(300, 'x') + "\r\n";
        // The status line is 13 + 300 + 2 = 315 bytes long, and the trickled reply goes on after
        // it.
        ScriptedHttpServer server(ScriptedHttpServer::trickle(status_line + "Content-Length: 1\r\n\r\n0", 20));
        QCOMPARE(failure_of(request_to(server.port(), 10s, 300ms)), QStringLiteral("TimeoutError"));
        // A deadline looked at just between lines would let the whole first line through, and the
        // count would reach its size.
        QVERIFY2(server.bytes_sent() < status_line.size(), qPrintable(QString::number(server.bytes_sent())));
    }

    void hosts_refused_before_connecting_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "127.0.0.1 x";
        QTest::newRow("tab") << "127.0.0.1\t";
        // Placed in the Host header as it stands, this text would add a header line of its own to
        // the request.
        QTest::newRow("line break") << "127.0.0.1\r\nX-Injected: 1";
        QTest::newRow("control") << QStringLiteral("127.0.0.1") + QChar(0x01);
        QTest::newRow("unicode space") << QStringLiteral("127.0.0.1") + QChar(0x2028);
        QTest::newRow("separator") << QStringLiteral("127.0.0.1") + QChar(0x1f);
        // This row and the two after it hold other parts of a URL, which do not belong in a host
        // name.
        QTest::newRow("slash") << "127.0.0.1/x";
        QTest::newRow("user part") << "user@127.0.0.1";
        QTest::newRow("query") << "127.0.0.1?x";
    }

    void hosts_refused_before_connecting()
    {
        QFETCH(QString, host);
        // The server listens on the port of the request, so a client that connected before
        // checking the host would leave a request here.
        ScriptedHttpServer server;
        http::Request request = request_to(server.port());
        request.host = host;
        QCOMPARE(failure_of(request), QStringLiteral("ValueError"));
        QVERIFY(server.requests().isEmpty());
    }

    // The rows at 200 and 299 mark the ends of the accepted range.
    void require_success_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("302") << 302 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }

    void require_success()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        http::Reply reply;
        reply.status = status;
        reply.reason = "Razão";
        if (ok) {
            http::require_success(reply);
            return;
        }
        try {
            // Expected to throw. If it returns, QFAIL records the failure and leaves the method;
            // it is not caught below.
            http::require_success(reply);
            QFAIL("accepted");
        } catch (const http::HttpStatusError& e) {
            QCOMPARE(e.status(), status);
            // Compares the start of the message alone, so the wording after the status is free to
            // change.
            QVERIFY(e.message().startsWith(QStringLiteral("HTTP %1").arg(status)));
        }
    }
};

// Nothing here needs a window, so the tests run with a QCoreApplication and no display.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
