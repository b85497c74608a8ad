/*
 * Checks how net::resolve uses the name lookup set by net::install_name_lookup: numeric addresses
 * go round it, names go through it, and waiting for it is bounded by the caller's time-out. The
 * lookup is shared by the whole program, so each test that installs one relies on cleanup() to
 * take it out again. Where a lookup has to be caught in progress, HeldNameServer blocks it on a
 * condition variable until release(), after which the same name must resolve.
 */
#include "app/net/resolver.h"
#include "app/net/socket.h"

#include "support/error_kind.h"
#include "support/scripted_ftp_peer.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace std::chrono_literals;

namespace {

// A name server the test holds silent until it lets go; it answers every
// name with the loopback address. Its state outlives it, for the lookup
// threads that are still waking up.
class HeldNameServer {
public:
    HeldNameServer()
    {
        // The callback holds its own copy of the shared pointer and not `this`, so the mutex and
        // the condition variable stay alive for a thread that wakes after the destructor.
        net::install_name_lookup([state = state_](const QString&, int port) {
            // Counted before the wait, so that calls() also sees a lookup that is still blocked.
            ++state->calls;
            {
                std::unique_lock lock(state->mutex);
                state->released.wait(lock, [&] { return state->open; });
            }
            // A numeric address does not come back to the installed lookup, so this call cannot
            // recurse.
            return net::resolve(QStringLiteral("127.0.0.1"), port, 1s);
        });
    }
    ~HeldNameServer()
    {
        // Without this a lookup still waiting would stay blocked for good, as nothing else opens
        // the gate.
        release();
        net::install_name_lookup({});
    }

    void release()
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->released.notify_all();
    }

    int calls() const { return state_->calls; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        std::atomic<int> calls{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

class TestResolver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and data row, failed ones too.
    void cleanup() { net::install_name_lookup({}); }

    void numeric_addresses_need_no_lookup_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("family");
        QTest::newRow("IPv4") << "127.0.0.1" << int(AF_INET);
        QTest::newRow("IPv6") << "::1" << int(AF_INET6);
    }

    void numeric_addresses_need_no_lookup()
    {
        QFETCH(QString, host);
        QFETCH(int, family);
        int calls = 0;
        // It returns nothing, so the one address found below cannot have come from here.
        net::install_name_lookup([&calls](const QString&, int) -> QList<net::Address> {
            ++calls;
            return {};
        });
        const QList<net::Address> found = net::resolve(host, 21, 1s);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().family, family);
        QCOMPARE(calls, 0);
    }

    void names_go_through_the_lookup()
    {
        net::install_name_lookup([](const QString& host, int port) -> QList<net::Address> {
            if (host == u"robo.invalid")
                throw OSError(-2, QStringLiteral("Não foi possível resolver 'robo.invalid'"));
            return net::resolve(QStringLiteral("127.0.0.1"), port, 1s);
        });
        QCOMPARE(net::resolve(QStringLiteral("robo-1.local"), 21, 1s).size(), 1);
        QCOMPARE(error_kind([] { net::resolve(QStringLiteral("robo.invalid"), 21, 1s); }), QStringLiteral("OSError"));
    }

    void the_platform_finds_localhost()
    {
        QVERIFY(!net::resolve(QStringLiteral("localhost"), 21, 5s).isEmpty());
    }

    // A silent name server ends the wait at the time-out, and callers who ask
    // meanwhile share the one lookup under way instead of starting more.
    void a_silent_name_server_is_waited_for_at_most_the_time_out()
    {
        HeldNameServer names;
        QCOMPARE(error_kind([] { net::resolve(QStringLiteral("robo-1.local"), 21, 100ms); }), QStringLiteral("TimeoutError"));
        QCOMPARE(error_kind([] { net::resolve(QStringLiteral("robo-1.local"), 21, 100ms); }), QStringLiteral("TimeoutError"));
        QCOMPARE(names.calls(), 1);

        names.release();
        QCOMPARE(net::resolve(QStringLiteral("robo-1.local"), 21, 5s).size(), 1);
    }

    void connect_bounds_the_lookup()
    {
        ScriptedFtpPeer peer;
        HeldNameServer names;
        // The port has a real listener, so the time-out can only come from the lookup.
        QCOMPARE(error_kind([&] { net::Socket::connect(QStringLiteral("robo-2.local"), peer.port(), 100ms); }),
                 QStringLiteral("TimeoutError"));
        names.release();
        net::Socket socket = net::Socket::connect(QStringLiteral("robo-2.local"), peer.port(), 5s);
        QCOMPARE(socket.read_line(100), QByteArray("220 Pronto\r\n"));
    }
};

// Nothing here needs widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestResolver)
#include "test_resolver.moc"
