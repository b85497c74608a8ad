/*
 * Checks that a stop flag raised on one thread ends another thread's network wait with
 * StoppedError, whether the wait is for a reply line or for a name lookup. The waiting thread puts
 * the flag under a HeedStop guard, which covers its waits until the guard goes. The peer stays
 * silent and the lookup is replaced, so neither wait can end by itself while the flag is down.
 */
#include "app/net/stop.h"

#include "app/net/resolver.h"
#include "support/error_kind.h"
#include "support/scripted_ftp_peer.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using Reply = ScriptedFtpPeer::Reply;

class TestStop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { net::install_name_lookup({}); }

    // A silent peer and a silent name server, each waited for far longer
    // than the test runs: the flag ends the wait under way, and once it is
    // up no wait begins.
    void raised_flag_ends_the_waits_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("raised_first");
        QTest::newRow("reply under way") << "reply" << false;
        QTest::newRow("name lookup under way") << "lookup" << false;
        QTest::newRow("reply after the stop") << "reply" << true;
        QTest::newRow("name lookup after the stop") << "lookup" << true;
    }

    void raised_flag_ends_the_waits()
    {
        QFETCH(QString, wait);
        QFETCH(bool, raised_first);
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::silence());
        // Shared, not a local: resolve() gives up while the replaced lookup still loops, so the
        // flag has to outlive this function. Setting it at the end lets that loop finish.
        const auto names_answer = std::make_shared<std::atomic<bool>>(false);
        net::install_name_lookup([names_answer](const QString&, int port) {
            while (!*names_answer)
                std::this_thread::sleep_for(10ms);
            return net::resolve(QStringLiteral("127.0.0.1"), port, 1s);
        });

        std::atomic<bool> stop{raised_first};
        std::atomic<bool> done{false};
        QString failure;
        std::thread waiting([&] {
            const net::HeedStop heed(stop);
            failure = error_kind([&] {
                if (wait == u"lookup") {
                    net::resolve(QStringLiteral("robo.local"), 21, 600s);
                } else {
                    net::Socket socket = net::Socket::connect(peer.host(), peer.port(), 600s);
                    socket.read_line(100);
                }
            });
            done = true;
        });
        if (!raised_first) {
            // Long enough for the thread to be inside its wait; done still false shows that it
            // blocks.
            QTest::qWait(200);
            QVERIFY(!done);
            stop = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        waiting.join();
        *names_answer = true;
        QCOMPARE(failure, QStringLiteral("StoppedError"));
    }

    // Once the guard is gone the thread waits as any other does.
    void flag_holds_only_while_heeded()
    {
        ScriptedFtpPeer peer;
        peer.set_greeting(Reply::silence());
        net::Socket socket = net::Socket::connect(peer.host(), peer.port(), 200ms);
        const std::atomic<bool> stop{true};
        {
            const net::HeedStop heed(stop);
            QCOMPARE(error_kind([&] { socket.read_line(100); }), QStringLiteral("StoppedError"));
        }
        // The flag is still up, yet without the guard the same socket waits out its 200 ms.
        QCOMPARE(error_kind([&] { socket.read_line(100); }), QStringLiteral("TimeoutError"));
    }
};

QTEST_GUILESS_MAIN(TestStop)
#include "test_stop.moc"
