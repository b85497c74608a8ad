/*
 * Checks that run_async runs a job on the thread pool and brings its result or its error back to
 * the owner's thread. Most tests start a job through run_counted, which tallies the callbacks in
 * an Outcome, then wait for the pool, for the event loop, or for both. Keeping these two waits
 * apart lets a test stop between the end of a job and its delivery. A message handler collects the
 * log, since failed jobs must also leave a line there.
 */
#include "ui/look/background.h"

#include "app/util/errors.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <stdexcept>

namespace {

// Messages written while a test runs, from any thread.
QMutex log_mutex;
QStringList log_lines;
// Kept so that captured messages still reach the test framework's own output.
QtMessageHandler previous_handler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner scope ends the lock before the message is passed on. Holding it longer would
        // deadlock if the previous handler wrote a message itself, because the mutex is not
        // recursive.
        const QMutexLocker lock(&log_mutex);
        log_lines << message;
    }
    if (previous_handler)
        previous_handler(type, context, message);
}

QStringList logged()
{
    // Returns a copy made under the lock, so the caller can read it while jobs go on writing.
    const QMutexLocker lock(&log_mutex);
    return log_lines;
}

// What reached one owner's callbacks.
struct Outcome {
    int done = 0;
    int failed = 0;
    QString result;
    background::JobError error;
    // Starts true and is combined with each callback's thread, so one callback on a wrong thread
    // leaves it false for good. It stays true if none ran, so it means something only beside the
    // counts.
    bool on_gui_thread = true;
};

void wait_for_jobs()
{
    // Waits for the pool alone. No events are handled here, so callbacks that are due stay queued.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
}

int relays_of(const QObject& owner)
{
    // Each job under way has one relay object as a child of its owner; none may be left once its
    // delivery is done.
    return owner.findChildren<background::Signals*>().size();
}

}  // namespace

class TestBackground : public QObject {
    Q_OBJECT

    template <typename Fn>
    void run_counted(QObject* owner, Fn fn, Outcome& outcome)
    {
        // Both callbacks hold the outcome by reference, so it must outlive every delivery the
        // owner can still receive.
        run_async(
            owner, std::move(fn),
            [&outcome](const QString& result) {
                ++outcome.done;
                outcome.result = result;
                outcome.on_gui_thread = outcome.on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            [&outcome](const background::JobError& error) {
                ++outcome.failed;
                outcome.error = error;
                outcome.on_gui_thread = outcome.on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
            });
    }

private Q_SLOTS:
    void initTestCase() { previous_handler = qInstallMessageHandler(capture); }

    void init()
    {
        const QMutexLocker lock(&log_mutex);
        // Runs before each test and each data row, so a count of log lines covers that row alone.
        log_lines.clear();
    }

    void result_waits_for_the_gui_thread_data()
    {
        QTest::addColumn<QString>("result");
        QTest::newRow("text") << QStringLiteral("Conectado a 10.0.0.5");
        // An empty result must still count as a delivery and not be taken for none.
        QTest::newRow("empty") << QString();
    }

    void result_waits_for_the_gui_thread()
    {
        QFETCH(QString, result);
        QObject owner;
        Outcome outcome;
        run_counted(&owner, [result] { return result; }, outcome);
        // The job has ended, but the GUI thread has not looked at its events yet.
        wait_for_jobs();
        QCOMPARE(outcome.done, 0);
        // This macro runs the event loop while it waits, which is what finally lets the callback
        // run.
        QTRY_COMPARE(outcome.done, 1);
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.failed, 0);
        QVERIFY(outcome.on_gui_thread);
        QTRY_COMPARE(relays_of(owner), 0);
        QVERIFY(logged().isEmpty());
    }

    void job_without_result()
    {
        QObject owner;
        int done = 0;
        bool ran_on_pool = false;
        run_async(
            &owner, [&ran_on_pool] { ran_on_pool = QThread::currentThread() != QCoreApplication::instance()->thread(); }, [&done] { ++done; },
            [](const background::JobError&) { QFAIL("no error expected"); });
        QTRY_COMPARE(done, 1);
        QVERIFY(ran_on_pool);
    }

    void error_reaches_on_error_and_standard_error_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // An error of the program keeps its type name, a standard exception is reported as
        // "Exception" with its own text, and a thrown value that is no exception gets a fixed
        // text.
        QTest::newRow("ours") << 0 << "ValueError" << "Formato de senha salva desconhecido";
        QTest::newRow("standard") << 1 << "Exception" << "socket fechado";
        QTest::newRow("anything") << 2 << "Exception" << "erro desconhecido";
    }

    void error_reaches_on_error_and_standard_error()
    {
        QFETCH(int, thrown);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QObject owner;
        Outcome outcome;
        run_counted(
            &owner,
            [thrown]() -> QString {
                if (thrown == 0)
                    throw ValueError(QStringLiteral("Formato de senha salva desconhecido"));
                if (thrown == 1)
                    throw std::runtime_error("socket fechado");
                throw 42;
            },
            outcome);
        QTRY_COMPARE(outcome.failed, 1);
        QCOMPARE(outcome.done, 0);
        QCOMPARE(outcome.error.kind, kind);
        QCOMPARE(outcome.error.message, message);
        QVERIFY(outcome.error.exception);
        QVERIFY(outcome.on_gui_thread);
        QCOMPARE(logged().size(), 1);
        // The line holds kind and message together, for instance "Exception: socket fechado".
        QVERIFY(logged().first().contains(kind + QStringLiteral(": ") + message));
        QTRY_COMPARE(relays_of(owner), 0);
    }

    void error_keeps_its_type()
    {
        QObject owner;
        Outcome outcome;
        run_counted(&owner, []() -> QString { throw OSError(111, QStringLiteral("Conexão recusada")); }, outcome);
        QTRY_COMPARE(outcome.failed, 1);
        try {
            // Rethrowing is the way to look into a stored exception. The return in the matching
            // handler is the passing path; another type falls through to the failure below.
            std::rethrow_exception(outcome.error.exception);
        } catch (const OSError& e) {
            QCOMPARE(e.code(), 111);
            return;
        } catch (...) {
        }
        QFAIL("the job's own exception was not delivered");
    }

    void owner_gone_while_the_job_runs_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void owner_gone_while_the_job_runs()
    {
        QFETCH(bool, fails);
        // The semaphore starts at zero, so the job cannot finish before the test releases it.
        // Sharing the pointer keeps it alive for as long as either side uses it.
        auto gate = std::make_shared<QSemaphore>();
        Outcome outcome;
        auto* owner = new QObject;
        run_counted(
            owner,
            [gate, fails]() -> QString {
                gate->acquire();
                if (fails)
                    throw ValueError(QStringLiteral("Login recusado: 530"));
                return QStringLiteral("tarde demais");
            },
            outcome);
        // Deleting before the release guarantees that the job ends with its owner already gone.
        delete owner;
        gate->release();
        wait_for_jobs();
        // Runs the event loop for a moment, so that a stray delivery would show up in the counts.
        QTest::qWait(20);
        QCOMPARE(outcome.done, 0);
        QCOMPARE(outcome.failed, 0);
        // A failure is still written: the trace comes before the delivery.
        QCOMPARE(logged().size(), fails ? 1 : 0);
    }

    void owner_gone_before_the_delivery_is_handled()
    {
        Outcome outcome;
        auto* owner = new QObject;
        run_counted(owner, [] { return QStringLiteral("entregue tarde"); }, outcome);
        wait_for_jobs();  // emitted: the delivery waits in the GUI thread's queue
        delete owner;
        QTest::qWait(20);
        QCOMPARE(outcome.done, 0);
        QCOMPARE(outcome.failed, 0);
    }

    void two_jobs_of_one_owner()
    {
        QObject owner;
        Outcome first, second;
        run_counted(&owner, [] { return QStringLiteral("um"); }, first);
        run_counted(&owner, [] { return QStringLiteral("dois"); }, second);
        // No event has been handled since the jobs were started, so both relays must still be
        // there even if the jobs have ended.
        QCOMPARE(relays_of(owner), 2);
        QTRY_VERIFY(first.done == 1 && second.done == 1);
        QCOMPARE(first.result, QStringLiteral("um"));
        QCOMPARE(second.result, QStringLiteral("dois"));
        QTRY_COMPARE(relays_of(owner), 0);
        // A second delivery of either result would arrive during this wait and raise the sum above
        // two.
        QTest::qWait(20);
        QCOMPARE(first.done + second.done, 2);
    }

    void owners_destroyed_while_jobs_end()
    {
        // Jobs end on the pool while the GUI thread destroys their owners: no
        // emission may reach a dying relay, and nothing is delivered afterwards.
        int delivered = 0;
        for (int round = 0; round < 200; ++round) {
            auto* owner = new QObject;
            run_async(
                owner, [round] { return round; }, [&delivered](int) { ++delivered; },
                [&delivered](const background::JobError&) { ++delivered; });
            // Yielding in every other round shifts the moment of deletion, so that it falls at
            // different points of the job's end.
            if (round % 2 == 0)
                QThread::yieldCurrentThread();
            delete owner;
        }
        wait_for_jobs();
        QTest::qWait(20);
        QCOMPARE(delivered, 0);
    }

    void callback_errors_stay_inside()
    {
        QObject owner;
        bool reached = false;
        run_async(
            &owner, [] { return 1; },
            [&reached](int) {
                reached = true;
                // If this escaped into the event loop it could end the program; it has to be
                // caught and logged on the way.
                throw ValueError(QStringLiteral("janela fechada"));
            },
            [](const background::JobError&) {});
        QTRY_VERIFY(reached);
        QTRY_COMPARE(logged().size(), 1);
        QVERIFY(logged().first().contains(QStringLiteral("ValueError: janela fechada")));
    }
};

// No widget is involved, so a core application is enough; its main thread plays the GUI thread.
QTEST_GUILESS_MAIN(TestBackground)
#include "test_background.moc"
