/*
 * Tests the address ranges, the single probe and the threaded scanner, from pure text handling up
 * to whole scans of fake controllers on loopback addresses. The range tests are tables of text in
 * and text or error out. The scanner tests hand a probe function to a Scanner, start it on a list
 * of addresses and let a Collector gather its signals through the event loop. Tests that need
 * probes caught in mid-run use a shared gate: wait until the workers are inside, act on the
 * scanner, then open it. That order is what makes their exact counts repeatable.
 */
#include "app/scan/scan.h"
#include "app/util/errors.h"
#include "support/fake_controllers.h"
#include "support/probe_gate.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <memory>

using scan::FtpState;
using scan::Found;

// QTest columns are typed by metatype, and probe_data() has a column of this enum.
Q_DECLARE_METATYPE(scan::FtpState)

namespace {

// What a scanner reported, received in the test's thread.
class Collector : public QObject {
public:
    // Queued delivery runs the lambdas in the collector's own thread, so the fields need no lock.
    // It also means nothing arrives until the event loop runs, which is why the tests wait with
    // QTRY macros before they read. The collector is the context object of the connections, so
    // deleting it ends them.
    explicit Collector(scan::Scanner& scanner)
    {
        connect(&scanner, &scan::Scanner::found, this, [this](const Found& f) { found.append(f); },
                Qt::QueuedConnection);
        connect(&scanner, &scan::Scanner::progress, this, [this](int done, int total) { progress.append({done, total}); },
                Qt::QueuedConnection);
        connect(&scanner, &scan::Scanner::finished, this, [this] { ++finished; }, Qt::QueuedConnection);
    }

    QList<Found> found;
    // Pairs of probes done and probes in the scan; entries of successive scans pile up in one
    // list.
    QList<std::pair<int, int>> progress;
    int finished = 0;
};

QStringList addresses(int first, int last)
{
    QStringList ips;
    for (int host = first; host <= last; ++host)
        ips.append(QStringLiteral("127.0.0.%1").arg(host));
    return ips;
}

// Time-outs are short so that the silent peers cost little. Tests that must prove a halt ended the
// waiting raise them to 120 seconds.
scan::ProbeSettings live_settings(const FakeControllers& peers)
{
    scan::ProbeSettings settings;
    settings.user = FakeControllers::USER;
    settings.password = FakeControllers::PASSWORD;
    settings.ftp_port = peers.ftp_port();
    settings.web_port = peers.web_port();
    settings.web_timeout = 0.5;
    settings.ftp_timeout = std::chrono::milliseconds(1000);
    return settings;
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeControllers> peers_;

private Q_SLOTS:
    // One set of peers serves the whole class; it must exist before live_settings() asks it for
    // its ports.
    void initTestCase() { peers_ = std::make_unique<FakeControllers>(); }

    void ip_range_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");

        const QString invalid = QStringLiteral("IP inválido");
        const QString other_network = QStringLiteral("O IP inicial e o final precisam estar na mesma rede (x.y.z.*)");
        const QString reversed = QStringLiteral("O IP inicial é maior que o final");
        QStringList whole;
        for (int host = 0; host <= 255; ++host)
            whole.append(QStringLiteral("10.1.2.%1").arg(host));

        QTest::newRow("one address") << "192.168.1.5" << "192.168.1.5" << QStringList{"192.168.1.5"} << QString();
        QTest::newRow("both ends included") << "192.168.1.9" << "192.168.1.11"
                                            << QStringList{"192.168.1.9", "192.168.1.10", "192.168.1.11"} << QString();
        QTest::newRow("from 0 to 255") << "10.1.2.0" << "10.1.2.255" << whole << QString();
        QTest::newRow("white space around") << " 10.0.0.1\t" << "\n10.0.0.2 " << QStringList{"10.0.0.1", "10.0.0.2"}
                                            << QString();
        // Parts with leading zeros are not octal: 010 is 10, so the range runs from 8 to 10 in
        // network 192.168.10.
        QTest::newRow("leading zeros are decimal values")
            << "192.168.010.8" << "192.168.010.010"
            << QStringList{"192.168.10.8", "192.168.10.9", "192.168.10.10"} << QString();
        QTest::newRow("same network by value") << "010.0.0.1" << "10.000.0.1" << QStringList{"10.0.0.1"} << QString();
        QTest::newRow("long run of zeros") << "10.0.0.0000000000000000000001" << "10.0.0.1" << QStringList{"10.0.0.1"}
                                           << QString();

        QTest::newRow("three parts") << "10.0.0" << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("five parts") << "10.0.0.1.2" << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("empty part") << "10..0.1" << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("trailing dot") << "10.0.0." << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("blank") << "  " << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("above 255") << "10.0.0.1" << "10.0.0.256" << QStringList() << invalid;
        // Too large for a 64-bit integer, so a parser that let the value wrap around could take it
        // for a valid part.
        QTest::newRow("digits beyond any integer") << "10.0.0.1" << "10.0.0.99999999999999999999999" << QStringList()
                                                   << invalid;
        QTest::newRow("letters") << "10.0.0.a" << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("sign") << "10.0.0.+1" << "10.0.0.5" << QStringList() << invalid;
        QTest::newRow("blank inside") << "10.0. 0.1" << "10.0.0.5" << QStringList() << invalid;
        // Unicode counts this character and the fullwidth one below as decimal digits, so a check
        // by digit class alone would let them in; only ASCII digits are accepted.
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf16(u"10.0.0.\u0661") << "10.0.0.5" << QStringList()
                                            << invalid;
        QTest::newRow("fullwidth digit") << QString::fromUtf16(u"10.0.0.\uFF11") << "10.0.0.5" << QStringList()
                                         << invalid;
        QTest::newRow("host name") << "robo1" << "10.0.0.5" << QStringList() << invalid;
        // Both errors apply here; the row fixes that the form of the addresses is judged before
        // their networks.
        QTest::newRow("a bad address before another network") << "10.0.0.x" << "11.0.0.1" << QStringList() << invalid;

        QTest::newRow("other network") << "192.168.1.1" << "192.168.2.1" << QStringList() << other_network;
        QTest::newRow("other first part") << "10.0.0.1" << "11.0.0.1" << QStringList() << other_network;
        QTest::newRow("start above end") << "192.168.1.20" << "192.168.1.10" << QStringList() << reversed;
        QTest::newRow("ends compared by value, not text") << "192.168.1.9" << "192.168.1.010" << QStringList{
            "192.168.1.9", "192.168.1.10"} << QString();
    }

    void ip_range()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        // Each row ends one way. If ip_range() returns, the row must expect no error and the lists
        // must match; if it throws ValueError, the message must be the expected one, so a row that
        // expects a list fails on any message with text in it.
        try {
            const QStringList ips = scan::ip_range(start, end);
            QVERIFY2(error.isEmpty(), "the range was accepted");
            QCOMPARE(ips, expected);
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void network_range_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        QTest::newRow("/24") << "192.168.1.37" << 24 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("/16 keeps the PC's x.y.z.*") << "10.20.30.40" << 16 << "10.20.30.1" << "10.20.30.254";
        QTest::newRow("/8") << "10.20.30.40" << 8 << "10.20.30.1" << "10.20.30.254";
        QTest::newRow("/0") << "10.20.30.40" << 0 << "10.20.30.1" << "10.20.30.254";
        QTest::newRow("/25 upper half") << "192.168.1.130" << 25 << "192.168.1.129" << "192.168.1.254";
        QTest::newRow("/26") << "192.168.1.37" << 26 << "192.168.1.1" << "192.168.1.62";
        QTest::newRow("/30") << "192.168.1.6" << 30 << "192.168.1.5" << "192.168.1.6";
        // Taking off both ends of a block of two addresses, or of one, would leave nothing to
        // scan, so these prefixes fall back to 24, as does the unknown length -1.
        QTest::newRow("/31 counts as /24") << "192.168.1.6" << 31 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("/32 counts as /24") << "192.168.1.6" << 32 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("unknown length") << "172.16.5.9" << -1 << "172.16.5.1" << "172.16.5.254";
    }

    void network_range()
    {
        QFETCH(QString, address);
        QFETCH(int, prefix);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto range = scan::network_range(QHostAddress(address).toIPv4Address(), prefix);
        QCOMPARE(range[0], first);
        QCOMPARE(range[1], last);
        QVERIFY(!scan::ip_range(range[0], range[1]).isEmpty());  // always a range the dialog accepts
    }

    void probe_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("controller");
        QTest::addColumn<QString>("sys_id");
        QTest::addColumn<FtpState>("ftp");

        const QString right = FakeControllers::PASSWORD;
        // The web page decides whether an address is a controller at all; FTP only sets the state.
        // Host 4 is therefore found although its FTP is silent, while host 5 is not found. In rows
        // without a controller the last two columns are fillers that probe() does not compare.
        QTest::newRow("controller") << 2 << right << true << FakeControllers::SYS_ID << FtpState::LoggedIn;
        QTest::newRow("controller, wrong password") << 2 << "errada" << true << FakeControllers::SYS_ID
                                                    << FtpState::LoginRefused;
        QTest::newRow("login refused") << 3 << right << true << FakeControllers::REFUSED_SYS_ID << FtpState::LoginRefused;
        QTest::newRow("FTP silent") << 4 << right << true << QString() << FtpState::NoAnswer;
        QTest::newRow("web page missing") << 5 << right << false << QString() << FtpState::NoAnswer;
        QTest::newRow("nothing listening") << 6 << right << false << QString() << FtpState::NoAnswer;
        QTest::newRow("web server stalled") << 7 << right << false << QString() << FtpState::NoAnswer;
    }

    void probe()
    {
        QFETCH(int, host);
        QFETCH(QString, password);
        QFETCH(bool, controller);
        QFETCH(QString, sys_id);
        QFETCH(FtpState, ftp);
        scan::ProbeSettings settings = live_settings(*peers_);
        settings.password = password;
        const auto found = scan::probe_address(FakeControllers::address(host), settings);
        QCOMPARE(found.has_value(), controller);
        // The optional is empty from here on for the rows without a controller and must not be
        // dereferenced.
        if (!found)
            return;
        QCOMPARE(found->ip, FakeControllers::address(host));
        QCOMPARE(found->sys_id, sys_id);
        QCOMPARE(found->ftp, ftp);
        // Only an accepted login makes a controller one that can be added.
        QCOMPARE(found->can_add(), ftp == FtpState::LoggedIn);
        QVERIFY(found->name.isEmpty());
    }

    void a_scan_reports_the_controllers_of_its_range()
    {
        scan::Scanner scanner;
        Collector seen(scanner);
        QVERIFY(scanner.start(scan::ip_range(FakeControllers::FIRST, FakeControllers::LAST), live_settings(*peers_)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.finished, 1, 30000);
        QVERIFY(!scanner.running());

        // Workers finish in no fixed order, so the results are compared by address. A map would
        // hide an address reported twice, hence the separate check of the list's size.
        QMap<QString, FtpState> states;
        for (const Found& f : seen.found)
            states.insert(f.ip, f.ftp);
        const QMap<QString, FtpState> expected{{FakeControllers::address(2), FtpState::LoggedIn},
                                               {FakeControllers::address(3), FtpState::LoginRefused},
                                               {FakeControllers::address(4), FtpState::NoAnswer}};
        QCOMPARE(states, expected);
        QCOMPARE(seen.found.size(), 3);
        // One report for each of the six addresses, including those where no controller was found.
        QCOMPARE(seen.progress.size(), 6);
        QCOMPARE(seen.progress.last(), std::make_pair(6, 6));
    }

    void a_halted_scan_drops_the_probes_not_started()
    {
        const auto gate = std::make_shared<ProbeGate>();
        scan::Scanner scanner(ProbeGate::probe(gate));
        Collector seen(scanner);
        QVERIFY(scanner.start(addresses(1, 100), {}));
        // Each worker is now held inside a probe and the other addresses are still waiting, which
        // is the state the halt has to meet.
        QTRY_COMPARE(gate->entered(), scan::WORKERS);
        QVERIFY(scanner.running());
        QVERIFY(!scanner.start(addresses(1, 3), {}));  // one scan at a time

        // The halt must come before the gate opens. The other way round, freed workers could take
        // further addresses and the count of entered probes would pass WORKERS.
        scanner.halt();
        gate->open();
        QTRY_COMPARE(seen.finished, 1);
        QCOMPARE(gate->entered(), scan::WORKERS);
        // Probes already running at the halt still count and report if they come to a result; only
        // the waiting ones are dropped. The total stays 100.
        QCOMPARE(seen.found.size(), scan::WORKERS);
        QCOMPARE(seen.progress.size(), scan::WORKERS);
        for (int i = 0; i < seen.progress.size(); ++i)
            QCOMPARE(seen.progress.at(i), std::make_pair(i + 1, 100));
        QVERIFY(!scanner.running());

        // The next scan counts afresh.
        QVERIFY(scanner.start(addresses(1, 3), {}));
        QTRY_COMPARE(seen.finished, 2);
        // The collector still holds the first scan's WORKERS entries; mid() skips them.
        QCOMPARE(seen.progress.mid(scan::WORKERS),
                 (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    }

    // Probes waiting on peers that never answer (a web server that accepts
    // and says nothing, an FTP server that never greets) give their waits up
    // at the halt: the scan ends long before the probes' own time-outs would
    // have ended them, and what they saw so far is not reported.
    void a_halt_ends_the_probes_waiting_on_silent_peers()
    {
        scan::ProbeSettings settings = live_settings(*peers_);
        settings.web_timeout = 120;
        settings.ftp_timeout = std::chrono::seconds(120);
        // Worker threads raise it while the test's thread reads it. It is declared before the
        // scanner that refers to it, so it is destroyed after it.
        std::atomic<int> entered{0};
        scan::Scanner scanner([&entered](const QString& ip, const scan::ProbeSettings& given) {
            ++entered;
            return scan::probe_address(ip, given);
        });
        Collector seen(scanner);
        const QStringList silent{FakeControllers::address(4), FakeControllers::address(7)};
        QVERIFY(scanner.start(silent, settings));
        // Both probes must have begun: a halt before that would merely drop them and prove nothing
        // about their waits.
        QTRY_COMPARE(entered.load(), 2);

        scanner.halt();
        // A tenth of the probes' time-out: only the halt can have ended them.
        QTRY_COMPARE_WITH_TIMEOUT(seen.finished, 1, 12000);
        QVERIFY(!scanner.running());
        // Address 4 counts as a controller in an undisturbed scan, so an empty list shows that a
        // probe cut short is discarded rather than reported as NoAnswer.
        QVERIFY(seen.found.isEmpty());
        QVERIFY(seen.progress.isEmpty());
    }

    // The program's end waits for a scan's probes against its own deadline:
    // probes that heed the halt have ended by it; one that does not is told.
    void a_scan_ends_by_a_deadline()
    {
        scan::ProbeSettings settings = live_settings(*peers_);
        settings.ftp_timeout = std::chrono::seconds(120);
        std::atomic<int> entered{0};
        // The scanner has no parent and goes away by itself after dispose(); the QPointer turns
        // null when that happens.
        QPointer<scan::Scanner> heeding = new scan::Scanner([&entered](const QString& ip, const scan::ProbeSettings& given) {
            ++entered;
            return scan::probe_address(ip, given);
        });
        QVERIFY(heeding->start({FakeControllers::address(4)}, settings));
        QTRY_COMPARE(entered.load(), 1);
        // With a probe still running dispose() does not delete at once, so end_by() can still be
        // called; the deletion is awaited after it.
        heeding->dispose();
        QVERIFY(heeding->end_by(QDeadlineTimer(12000)));
        QTRY_VERIFY(heeding.isNull());

        const auto gate = std::make_shared<ProbeGate>();
        scan::Scanner deaf(ProbeGate::probe(gate));
        QVERIFY(deaf.start(addresses(1, 3), {}));
        QTRY_COMPARE(gate->entered(), 3);
        // A deadline of 0 has already passed, so this only asks. The gated probes ignore the halt
        // and the answer is false, with the scanner still running.
        QVERIFY(!deaf.end_by(QDeadlineTimer(0)));
        QVERIFY(deaf.running());
        gate->open();
        QVERIFY(deaf.end_by(QDeadlineTimer(QDeadlineTimer::Forever)));
    }

    void a_failing_probe_still_counts()
    {
        // Address .2 throws the program's own Error and .3 a plain int, which no handler for an
        // exception class would catch. Addresses .1 and .4 succeed, which gives two results but
        // four steps of progress.
        scan::Scanner scanner([](const QString& ip, const scan::ProbeSettings&) -> std::optional<Found> {
            if (ip.endsWith(QLatin1String(".2")))
                throw Error(QStringLiteral("falha de teste"));
            if (ip.endsWith(QLatin1String(".3")))
                throw 42;
            return Found{ip, {}, {}, FtpState::LoggedIn};
        });
        Collector seen(scanner);
        QVERIFY(scanner.start(addresses(1, 4), {}));
        QTRY_COMPARE(seen.finished, 1);
        QCOMPARE(seen.found.size(), 2);
        QCOMPARE(seen.progress.last(), std::make_pair(4, 4));
    }

    void a_disposed_scanner_ends_after_its_probes()
    {
        const auto gate = std::make_shared<ProbeGate>();
        QPointer<scan::Scanner> scanner = new scan::Scanner(ProbeGate::probe(gate));
        auto* seen = new Collector(*scanner);
        QVERIFY(scanner->start(addresses(1, 100), {}));
        QTRY_COMPARE(gate->entered(), scan::WORKERS);

        // The connections go with the collector, so results that arrive later have no receiver.
        delete seen;  // its owner goes away mid-scan
        scanner->dispose();
        QCoreApplication::processEvents();
        QVERIFY(scanner);  // its probes still run
        gate->open();
        QTRY_VERIFY(scanner.isNull());
        QCOMPARE(gate->entered(), scan::WORKERS);
        // As many probes left as entered, so none was still running when the scanner was gone.
        QCOMPARE(gate->left(), scan::WORKERS);
    }

    void an_idle_scanner_is_disposed_at_once()
    {
        QPointer<scan::Scanner> scanner = new scan::Scanner;
        scanner->dispose();
        QTRY_VERIFY(scanner.isNull());
    }

    void an_empty_scan_ends_at_once()
    {
        scan::Scanner scanner;
        Collector seen(scanner);
        QVERIFY(scanner.start({}, {}));
        // Even with nothing to probe, finished is emitted once, so a caller can rely on it after
        // each successful start.
        QTRY_COMPARE(seen.finished, 1);
        QVERIFY(seen.progress.isEmpty());
        QVERIFY(!scanner.running());
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// below it.
QTEST_MAIN(TestScan)
#include "test_scan.moc"
