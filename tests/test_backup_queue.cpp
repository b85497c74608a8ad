// The backup queue with a stand-in engine: which robots run when and on
// which threads, what the signals carry and in which order, cancellation,
// and the throttling of progress reports.
#include "app/backup/backup_queue.h"

#include "app/robot/metatypes.h"
#include "support/fake_clock.h"

#include <QHash>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

constexpr double LONG_WAIT = 60.0;  // a gate that nobody opens fails the test instead of hanging it

using Robots = QList<std::pair<RobotConfig, QString>>;

// The name is derived from the id, so a test can tell from a result alone whether it kept the
// right robot: "A" gives "Robô A".
RobotConfig robot(const QString& id)
{
    RobotConfig r;
    r.id = id;
    r.name = QString::fromUtf8("Robô ") + id;
    return r;
}

// Each password contains its robot's id ("senha A"), which lets a test detect passwords handed to
// the wrong robot.
Robots robots(const QStringList& ids)
{
    Robots list;
    for (const QString& id : ids)
        list.append({robot(id), "senha " + id});
    return list;
}

// The result of a script that ends normally. Only the id, name and status are given; the other
// fields keep their defaults.
backup::BackupResult finished(const RobotConfig& r, const QString& status = backup::OK)
{
    return backup::BackupResult(r.id, r.name, status);
}

// A stand-in engine: each robot's script runs on the job thread; which robot
// began where, with what, and which ended, is kept.
class FakeEngine {
public:
    using Script = std::function<backup::BackupResult(const RobotConfig&, backup::CancelEvent&,
                                                      const backup::ProgressCallback&)>;

    // What one engine call received, plus the name of the thread it ran on. It is recorded before
    // the script runs, so a robot that is still blocked or later throws is listed too.
    struct Call {
        QString id;
        QString thread;
        QString password;
        QString root;
        int keep = 0;
    };

    // Set before the run starts; read by the job threads only.
    QHash<QString, Script> scripts;

    // The returned function keeps a pointer to this object, so the fake must outlive the queue.
    // The tests declare it before the queue, which makes it be destroyed after the queue.
    backup::BackupQueue::Engine engine()
    {
        return [this](const RobotConfig& r, const QString& password, const QString& root, int keep,
                      backup::CancelEvent* cancel, const backup::ProgressCallback& on_progress) {
            {
                // This lock ends with the inner block, before the script starts. A script may wait
                // on a gate for a long time, and holding the mutex meanwhile would block both the
                // other job threads and the test's own calls to begun().
                const QMutexLocker lock(&mutex_);
                calls_.append({r.id, QThread::currentThread()->objectName(), password, root, keep});
            }
            const auto script = scripts.find(r.id);
            // A robot without a script succeeds at once. A script that throws leaves here, so its
            // robot is never added to ended_.
            backup::BackupResult result = script == scripts.end() ? finished(r) : (*script)(r, *cancel, on_progress);
            const QMutexLocker lock(&mutex_);
            ended_.append(r.id);
            return result;
        };
    }

    // Hands out a copy made under the lock, so the caller can walk through it while job threads go
    // on appending.
    QList<Call> calls() const
    {
        const QMutexLocker lock(&mutex_);
        return calls_;
    }
    // The robots whose backup began, in order.
    QStringList begun() const
    {
        QStringList ids;
        // The locking is left to calls(). Taking mutex_ here as well would deadlock, because a
        // QMutex is not recursive by default.
        for (const Call& call : calls())
            ids.append(call.id);
        return ids;
    }
    QStringList ended() const
    {
        const QMutexLocker lock(&mutex_);
        return ended_;
    }
    // Distinct names only: three jobs on one thread give a set of one.
    QSet<QString> threads() const
    {
        QSet<QString> names;
        for (const Call& call : calls())
            names.insert(call.thread);
        return names;
    }

private:
    // Guards calls_ and ended_, which job threads write while the test thread reads them. It is
    // mutable so that the const readers can lock it.
    mutable QMutex mutex_;
    QList<Call> calls_;
    QStringList ended_;
};

// What reaches the window's thread, in order: "progress A <phase>",
// "done A <status>", "all <ids>".
class Signals : public QObject {
public:
    // Passing this object as the context makes the slots run in the thread it lives in, the test's
    // own. The lists therefore need no lock, but they only grow while the test runs its event
    // loop, as the QTRY macros do.
    explicit Signals(backup::BackupQueue& queue)
    {
        connect(&queue, &backup::BackupQueue::progress, this, [this](const QString& id, const backup::Progress& p) {
            events.append("progress " + id + u' ' + p.phase);
            reports.append(p);
        });
        connect(&queue, &backup::BackupQueue::robot_done, this,
                [this](const QString& id, const backup::BackupResult& r) {
                    events.append("done " + id + u' ' + r.status);
                    results.append(r);
                });
        connect(&queue, &backup::BackupQueue::all_done, this,
                [this](const QList<backup::BackupResult>& rs, bool automatic) {
                    QStringList ids;
                    for (const backup::BackupResult& r : rs)
                        ids.append(r.robot_id);
                    events.append("all " + ids.join(u','));
                    batches.append(rs);
                    automatic_flags.append(automatic);
                });
    }

    // One shared log for the three signals, so that a test can check their order relative to each
    // other, which the separate lists below cannot show.
    QStringList events;
    QList<backup::Progress> reports;
    QList<backup::BackupResult> results;
    // Gains one entry per finished run, which is why most tests wait for its size before looking
    // at anything else.
    QList<QList<backup::BackupResult>> batches;
    QList<bool> automatic_flags;
};

}  // namespace

class TestBackupQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the types are registered before any queue sends them
    // from one thread to another.
    void initTestCase() { register_metatypes(); }

    void a_run_of_robots()
    {
        FakeEngine fake;
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QString run_thread;
        // A direct connection runs the lambda in the thread that emits, which is what is being
        // measured. A queued one would only report the test's thread.
        connect(&queue, &backup::BackupQueue::robot_done, &queue,
                [&] { run_thread = QThread::currentThread()->objectName(); }, Qt::DirectConnection);

        QVERIFY(!queue.running());
        QVERIFY(queue.start(robots({"A", "B"}), "/backups", 7, 1));
        QVERIFY(queue.running());
        // Waiting here runs the event loop that delivers the queued signals. The next line then
        // requires the queue to be idle by the time all_done has arrived.
        QTRY_COMPARE(seen.batches.size(), 1);
        QVERIFY(!queue.running());

        // The engine gets each robot's own password and the run's root and keep.
        const QList<FakeEngine::Call> calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        for (const FakeEngine::Call& call : calls) {
            QCOMPARE(call.password, "senha " + call.id);
            QCOMPARE(call.root, "/backups");
            QCOMPARE(call.keep, 7);
        }
        // The signals come from the run's own thread, "backup"; the engine calls run on separate
        // job threads such as "backup_0".
        QCOMPARE(run_thread, "backup");
        QCOMPARE(seen.events, (QStringList{"done A ok", "done B ok", "all A,B"}));
        QCOMPARE(seen.results.first().robot_name, QString::fromUtf8("Robô A"));
    }

    void refused_starts()
    {
        FakeEngine fake;
        backup::CancelEvent gate;
        bool cancel_seen = false;
        // The script ignores the cancel until the gate opens. That keeps the queue busy during the
        // refused start and lets A finish with its own status despite the cancel.
        fake.scripts["A"] = [&](const RobotConfig& r, backup::CancelEvent& cancel, const backup::ProgressCallback&) {
            gate.wait(LONG_WAIT);
            cancel_seen = cancel.is_set();
            return finished(r);
        };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);

        // An empty list is refused and leaves the queue idle, so no all_done is to be expected
        // from it.
        QVERIFY(!queue.start({}, "/b", 1, 1));
        QVERIFY(!queue.running());

        QVERIFY(queue.start(robots({"A", "B"}), "/b", 1, 1));
        // A must be inside its script before the cancel. Cancelled any earlier, it might never
        // reach the engine, and the expected "done A ok" would not come.
        QTRY_COMPARE(fake.begun(), QStringList{"A"});
        queue.cancel();
        QVERIFY(!queue.start(robots({"C"}), "/b", 1, 1));  // refused, and the cancel still stands
        QVERIFY(queue.running());
        gate.set();

        QTRY_COMPARE(seen.batches.size(), 1);
        // A reads the flag only after the refused start, so this fails if that start had cleared
        // the pending cancel.
        QVERIFY(cancel_seen);
        // A had already ended its own way; B never began.
        QCOMPARE(seen.events, (QStringList{"done A ok", "done B cancelado", "all A,B"}));
        // B gets a result without an engine call: cancelled status, the error text, and no path.
        QCOMPARE(seen.results.at(1).error, "Cancelado");
        QVERIFY(!seen.results.at(1).path);
        QCOMPARE(fake.begun(), QStringList{"A"});
    }

    // Zero and negative counts are expected to act like one, instead of being refused or leaving
    // the run without threads.
    void one_at_a_time_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -2;
    }

    void one_at_a_time()
    {
        QFETCH(int, parallel);

        FakeEngine fake;
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QVERIFY(queue.start(robots({"A", "B", "C"}), "/b", 1, parallel));
        QTRY_COMPARE(seen.batches.size(), 1);

        QCOMPARE(fake.begun(), (QStringList{"A", "B", "C"}));
        // Three robots on a single name show that the one job thread is reused, not replaced for
        // each robot.
        QCOMPARE(fake.threads(), QSet<QString>{"backup_0"});
        QCOMPARE(seen.events.last(), "all A,B,C");
    }

    void results_come_in_the_order_jobs_end()
    {
        FakeEngine fake;
        backup::CancelEvent gate_a;
        backup::CancelEvent gate_b;
        // The parameter is itself a reference, so the inner lambda refers to the caller's gate and
        // stays valid after held_by returns. The gates must outlive the run.
        const auto held_by = [](backup::CancelEvent& gate) {
            return [&gate](const RobotConfig& r, backup::CancelEvent&, const backup::ProgressCallback&) {
                gate.wait(LONG_WAIT);
                return finished(r);
            };
        };
        fake.scripts["A"] = held_by(gate_a);
        fake.scripts["B"] = held_by(gate_b);
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);

        QVERIFY(queue.start(robots({"A", "B", "C"}), "/b", 1, 2));
        QTRY_COMPARE(fake.begun().size(), 2);
        // Two threads may begin their jobs in either order, so the ids are sorted before they are
        // compared.
        QStringList first_two = fake.begun();
        first_two.sort();
        QCOMPARE(first_two, (QStringList{"A", "B"}));  // C waits for a free thread
        gate_b.set();
        // Opening B's gate frees one thread, which then runs C without a gate. Waiting for two
        // results makes sure both are in while A is still held, so A is bound to end last.
        QTRY_COMPARE(seen.results.size(), 2);
        QCOMPARE(fake.begun().last(), "C");
        gate_a.set();
        QTRY_COMPARE(seen.batches.size(), 1);

        // The final list follows the order of ending (B, C, A), not the order in which the robots
        // were handed in.
        QCOMPARE(seen.events, (QStringList{"done B ok", "done C ok", "done A ok", "all B,C,A"}));
        // With two threads allowed, C ran on one that was already there; a third name would mean
        // the limit was exceeded.
        QCOMPARE(fake.threads(), (QSet<QString>{"backup_0", "backup_1"}));
    }

    void cancel_while_the_first_robot_is_listed()
    {
        FakeClock clock;
        FakeEngine fake;
        fake.scripts["A"] = [&clock](const RobotConfig& r, backup::CancelEvent& cancel,
                                     const backup::ProgressCallback& on_progress) {
            backup::Progress live;
            on_progress(live);
            // Moves past the 0.25 s reporting window. Without it the listing report would be
            // dropped and the test would wait for it in vain.
            clock.advance(1.0);
            live.phase = backup::LISTING;
            on_progress(live);
            cancel.wait(LONG_WAIT);  // stands for the checks of a listing
            // No time has passed since the listing report, yet this one is expected to arrive,
            // because the final phase is not throttled.
            live.phase = backup::DONE;
            on_progress(live);
            backup::BackupResult result = finished(r, backup::CANCELLED);
            result.error = "Cancelado";
            return result;
        };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);

        QVERIFY(queue.start(robots({"A", "B", "C"}), "/b", 1, 1));
        // The cancel is sent only once the listing report has been delivered, so A is certain to
        // be past its first phase.
        QTRY_VERIFY(seen.events.contains("progress A lendo pastas"));
        queue.cancel();
        QTRY_COMPARE(seen.batches.size(), 1);

        // B and C still get a robot_done each and appear in the final list, so every robot handed
        // in is accounted for after a cancel.
        QCOMPARE(seen.events, (QStringList{"progress A conectando", "progress A lendo pastas", "progress A fim",
                                           "done A cancelado", "done B cancelado", "done C cancelado", "all A,B,C"}));
        for (const backup::BackupResult& result : seen.batches.first())
            QCOMPARE(result.error, "Cancelado");
        QCOMPARE(fake.begun(), QStringList{"A"});  // no other controller was contacted
    }

    void a_cancel_while_idle_does_not_last()
    {
        FakeEngine fake;
        // Starts as true so that the check passes only if the script really ran and found the flag
        // cleared.
        bool cancel_seen = true;
        fake.scripts["A"] = [&](const RobotConfig& r, backup::CancelEvent& cancel, const backup::ProgressCallback&) {
            cancel_seen = cancel.is_set();
            return finished(r);
        };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);

        // With no run to stop, this cancel must leave no trace: the following start has to begin
        // with a clear flag.
        queue.cancel();
        QVERIFY(queue.start(robots({"A"}), "/b", 1, 1));
        QTRY_COMPARE(seen.batches.size(), 1);
        QVERIFY(!cancel_seen);
        QCOMPARE(seen.results.first().status, backup::OK);
    }

    // An exception must not end the run or get lost. Each one becomes a failed result whose error
    // is the kind, a colon and the message; an exception that is neither ValueError nor OSError is
    // shown here as "Exception".
    void an_error_escaping_the_engine()
    {
        FakeEngine fake;
        fake.scripts["A"] = [](const RobotConfig&, backup::CancelEvent&, const backup::ProgressCallback&)
            -> backup::BackupResult { throw ValueError(QString::fromUtf8("valor inválido")); };
        fake.scripts["B"] = [](const RobotConfig&, backup::CancelEvent&, const backup::ProgressCallback&)
            -> backup::BackupResult { throw std::runtime_error("boom"); };
        fake.scripts["C"] = [](const RobotConfig&, backup::CancelEvent&, const backup::ProgressCallback&)
            -> backup::BackupResult { throw OSError(5, ""); };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);

        QVERIFY(queue.start(robots({"A", "B", "C", "D"}), "/b", 1, 1));
        QTRY_COMPARE(seen.batches.size(), 1);

        const QList<backup::BackupResult>& results = seen.batches.first();
        QCOMPARE(results.size(), 4);
        QCOMPARE(results[0].error, QString::fromUtf8("ValueError: valor inválido"));
        QCOMPARE(results[1].error, "Exception: boom");
        // An empty message still leaves the prefix and its separator, including the trailing
        // space.
        QCOMPARE(results[2].error, "OSError: ");
        for (const backup::BackupResult& broken : results.mid(0, 3)) {
            QCOMPARE(broken.status, backup::FAILED);
            // The engine returned nothing for these robots, so the queue has to fill in the id and
            // name from the robot it was given.
            QCOMPARE(broken.robot_name, QString::fromUtf8("Robô ") + broken.robot_id);
            QVERIFY(!broken.path);
            QCOMPARE(broken.seconds, 0.0);
        }
        QCOMPARE(results[3].status, backup::OK);  // the others go on
    }

    void the_automatic_flag_travels_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic") << true;
        QTest::newRow("by hand") << false;
    }

    void the_automatic_flag_travels()
    {
        QFETCH(bool, automatic);

        FakeEngine fake;
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QVERIFY(queue.start(robots({"A"}), "/b", 1, 1, automatic));
        // Compares the whole list, so it waits for the signal and checks the value in one step.
        QTRY_COMPARE(seen.automatic_flags, QList<bool>{automatic});
    }

    void the_next_run_may_start_from_all_done()
    {
        FakeEngine fake;
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QList<bool> idle;
        // The handler runs twice. The first time it records that the queue is idle and then the
        // result of the new start, which makes two entries; the second time it adds a third. The
        // size check keeps the second call from starting yet another run.
        connect(&queue, &backup::BackupQueue::all_done, this, [&] {
            idle.append(!queue.running());
            if (idle.size() == 1)
                idle.append(queue.start(robots({"B"}), "/b", 1, 1));
        });

        QVERIFY(queue.start(robots({"A"}), "/b", 1, 1));
        QTRY_COMPARE(seen.batches.size(), 2);
        QCOMPARE(idle, (QList<bool>{true, true, true}));
        QCOMPARE(seen.events, (QStringList{"done A ok", "all A", "done B ok", "all B"}));
    }

    // Each row is a timeline for one robot. Listing and downloading reports pass when at least
    // 0.25 s have gone by since the last one that passed; connecting and done pass at any time.
    void progress_is_throttled_data()
    {
        QTest::addColumn<QList<double>>("after");     // seconds since the previous report
        QTest::addColumn<QStringList>("phases");       // the reports, in order
        QTest::addColumn<QList<int>>("emitted");       // indexes of the reports that pass

        using namespace backup;
        QTest::newRow("the first report passes") << QList<double>{0} << QStringList{LISTING} << QList<int>{0};
        QTest::newRow("listing 0.1 s later is dropped")
            << QList<double>{0, 0.1} << QStringList{CONNECTING, LISTING} << QList<int>{0};
        QTest::newRow("listing 0.25 s later passes")
            << QList<double>{0, 0.25} << QStringList{CONNECTING, LISTING} << QList<int>{0, 1};
        // The listing at 0.125 s is dropped; the download at 0.25 s passes, so the limit itself
        // counts as enough. These steps are exact in binary, so rounding cannot tip the
        // comparison.
        QTest::newRow("downloading exactly 0.25 s after the last emitted")
            << QList<double>{0, 0.125, 0.125} << QStringList{CONNECTING, LISTING, DOWNLOADING} << QList<int>{0, 2};
        // The report at 0.2 s is dropped and the one at 0.3 s passes. Had the dropped one
        // restarted the window, only 0.1 s would have gone by.
        QTest::newRow("a dropped report does not restart the window")
            << QList<double>{0, 0.2, 0.1} << QStringList{CONNECTING, DOWNLOADING, DOWNLOADING} << QList<int>{0, 2};
        QTest::newRow("done always passes")
            << QList<double>{0, 0.25, 0.01} << QStringList{CONNECTING, LISTING, DONE} << QList<int>{0, 1, 2};
        // Connecting passes at 0.1 s and becomes the new reference, so the download at 0.3 s is
        // only 0.2 s later and is dropped. Measured from the first report it would have passed.
        QTest::newRow("connecting always passes and restarts the window")
            << QList<double>{0, 0.1, 0.2} << QStringList{LISTING, CONNECTING, DOWNLOADING} << QList<int>{0, 1};
        // Index 4 falls at 4 × 0.0625 = 0.25 s and passes; index 5 comes 0.0625 s after that and
        // is dropped.
        QTest::newRow("a burst of downloads")
            << QList<double>{0, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625}
            << QStringList{DOWNLOADING, DOWNLOADING, DOWNLOADING, DOWNLOADING, DOWNLOADING, DOWNLOADING}
            << QList<int>{0, 4};
    }

    void progress_is_throttled()
    {
        QFETCH(QList<double>, after);
        QFETCH(QStringList, phases);
        QFETCH(QList<int>, emitted);

        FakeClock clock;
        FakeEngine fake;
        fake.scripts["A"] = [&](const RobotConfig& r, backup::CancelEvent&, const backup::ProgressCallback& on_progress) {
            backup::Progress live;  // one record, changed between reports as the engine does
            for (qsizetype i = 0; i < phases.size(); ++i) {
                clock.advance(after.at(i));
                live.phase = phases.at(i);
                // Carries the report's index through the signal, so the receiving side can tell
                // which reports passed.
                live.files_done = static_cast<int>(i);
                on_progress(live);
            }
            return finished(r);
        };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QVERIFY(queue.start(robots({"A"}), "/b", 1, 1));
        // The reports are complete at this point, because all_done is the last signal of the run.
        QTRY_COMPARE(seen.batches.size(), 1);

        QList<int> got;
        for (const backup::Progress& p : seen.reports) {
            got.append(p.files_done);  // each report as it was when it passed
            QCOMPARE(p.phase, phases.at(p.files_done));
        }
        QCOMPARE(got, emitted);
    }

    void each_robot_has_its_own_window()
    {
        FakeClock clock;
        FakeEngine fake;
        backup::CancelEvent a_reported;
        fake.scripts["A"] = [&](const RobotConfig& r, backup::CancelEvent&, const backup::ProgressCallback& on_progress) {
            on_progress(backup::Progress{backup::LISTING});
            // Set after A's report has gone through the callback, so B's always comes second. The
            // clock is not advanced in between, and a window shared by both robots would drop B's.
            a_reported.set();
            return finished(r);
        };
        fake.scripts["B"] = [&](const RobotConfig& r, backup::CancelEvent&, const backup::ProgressCallback& on_progress) {
            a_reported.wait(LONG_WAIT);
            on_progress(backup::Progress{backup::LISTING});  // the same instant as A's
            return finished(r);
        };
        backup::BackupQueue queue(nullptr, fake.engine());
        Signals seen(queue);
        QVERIFY(queue.start(robots({"A", "B"}), "/b", 1, 2));
        QTRY_COMPARE(seen.batches.size(), 1);
        QCOMPARE(seen.events.filter("progress").size(), 2);
    }

    // Destruction in the middle of a run must set the cancel flag and then block until the run has
    // ended. The scripts use local variables of this test, so a job that outlived the queue could
    // write to them after they are gone.
    void destroying_the_queue_cancels_and_waits()
    {
        FakeEngine fake;
        bool cancel_seen = false;
        fake.scripts["A"] = [&](const RobotConfig& r, backup::CancelEvent& cancel, const backup::ProgressCallback&) {
            // The result is kept so that a wait that merely ran out of time is not taken for a
            // cancel.
            cancel_seen = cancel.wait(LONG_WAIT);
            QThread::msleep(100);  // a run takes a moment to tidy up after a cancel
            return finished(r, backup::CANCELLED);
        };
        auto queue = std::make_unique<backup::BackupQueue>(nullptr, fake.engine());
        QVERIFY(queue->start(robots({"A", "B"}), "/b", 1, 1));
        // Without this wait the queue could be destroyed before A begins, and its script would
        // never see the cancel.
        QTRY_COMPARE(fake.begun(), QStringList{"A"});

        queue.reset();
        QVERIFY(cancel_seen);
        // B is missing from the list because the cancel arrived while A held the only thread.
        QCOMPARE(fake.ended(), QStringList{"A"});  // the run was over before the queue went away
        QCoreApplication::processEvents();  // what the run emitted last reaches nobody
    }
};

// No widgets are needed, but an application object is, since the queued signals are delivered by
// its event loop.
QTEST_GUILESS_MAIN(TestBackupQueue)
#include "test_backup_queue.moc"
