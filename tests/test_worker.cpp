/*
 * Exercises one log poll (run_cycle), the sorting of failures (classify_failure) and the worker
 * that drives both (RobotWorker), with a real Store on a temporary database and fakes for the log,
 * the program reader, the status word and the clock. A test writes bytes into the shared FakeLog,
 * then calls cycle() for one piece read directly or rig() for a worker, and checks the returned
 * result, the signals and what the store holds. Settings have to be changed before rig(), because
 * the worker takes copies of them. Ticks are called by hand against a FakeClock, while the later
 * pieces of a long poll need the event loop, which QTRY_COMPARE runs. The fixture is rebuilt for
 * each data row, so no stored position passes from one row to another.
 */
#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/ftp/ftp_errors.h"
#include "app/ftp/ftp_source.h"
#include "app/ftp/tailer.h"
#include "app/net/http_client.h"
#include "app/net/socket.h"
#include "app/robot/robot_status.h"
#include "app/robot/worker.h"
#include "app/util/codepage.h"
#include "app/util/errors.h"
#include "support/fake_clock.h"
#include "support/sample_log_lines.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

// QTest::addColumn and QFETCH carry exceptions as table values here, and they accept just types
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

using namespace sample_log;


// Ends each line with a newline, the last one included, so the last line counts as complete. An
// empty list gives an empty log.
QByteArray text_of(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + '\n';
    return out;
}

// Ignored lines, so that the log is larger than a first read's window and
// every read from byte 0 is a read of the whole file.
QByteArray padding()
{
    QByteArray out;
    // The loop stops with the first line that reaches 300 KiB, so the result is at least 307,200
    // bytes and ends on a whole line.
    while (out.size() < 300 * 1024)
        out += "-- linha de comentario que o filtro descarta ---------------------------------\n";
    return out;
}

// Ignored lines longer than a poll's piece together, so that what follows
// them comes in a later piece.
QByteArray past_a_piece()
{
    // One line is 3 + 61,440 + 1 = 61,444 bytes.
    const QByteArray ignored = "-- " + QByteArray(60 * 1024, 'i') + "\n";
    // The division rounds down, so one line more than its result already exceeds MAX_PIECE. The
    // second extra line leaves a margin, and text placed behind the block cannot fall in the same
    // piece as text in front of it.
    return ignored.repeated(int(tailer::MAX_PIECE / ignored.size()) + 2);
}

// Ignored lines of exactly `bytes` bytes in all (at least 5).
QByteArray ignored_bytes(qint64 bytes)
{
    // Every line made in the loop is exactly this long: 3 bytes of prefix, 61,436 of filler and
    // the newline.
    const qint64 line = 60 * 1024;
    QByteArray out;
    // Stops while more than one line's worth is still to come, so the rest stays large enough for
    // a last line. For 200,000 bytes the loop adds two lines of 61,440, and the remaining 77,120
    // bytes become the last one.
    while (bytes - out.size() > 2 * line)
        out += "-- " + QByteArray(line - 4, 'i') + "\n";
    // Prefix and newline take 4 bytes, so the filler is the rest less 4 and the total comes out
    // exact. At the minimum of 5 bytes the filler is a single character.
    return out + "-- " + QByteArray(bytes - out.size() - 4, 'i') + "\n";
}

// The controller's log folder as the fake FTP source shows it.
struct FakeLog {
    // Changing this name is how a test rotates the log: content() then refers to a different, at
    // first empty, file.
    QString newest = QStringLiteral("history_1.log");  // the file locate() names
    QMap<QString, QByteArray> files;
    // An offset is noted before a read can fail, so failed reads are counted too.
    QList<qint64> offsets;  // every read, in order
    // opened less closed is the number of sessions open at the moment. A connection refused by
    // on_open raises neither.
    int opened = 0;
    int closed = 0;
    // Makes reads from byte 0 fail while reads further into the file go on working, which fails
    // the search for an older mode line but not the ordinary read of a log longer than the first
    // window.
    bool fail_whole_read = false;
    std::function<void()> on_open;    // runs at every connection; may throw
    std::function<void()> on_locate;  // runs as each piece begins

    // The map's operator[] adds an empty file when the name is new, so a test can append to a
    // rotated log without creating it first.
    QByteArray& content() { return files[newest]; }
    // Counts the reads that began at byte 0. This means whole reads just where the log is longer
    // than the first read's window, which is why the tests that use it put padding() in the log.
    int whole_reads() const { return static_cast<int>(offsets.count(0)); }
};

// Stands for one session: construction counts as opening and destruction as closing, so a test can
// tell whether a session was released on every path, exceptions included. It refers to the
// FakeLog, which must outlive it.
class FakeSource : public RemoteLog {
public:
    explicit FakeSource(FakeLog& log) : log_(log) { ++log_.opened; }
    ~FakeSource() override { ++log_.closed; }

    // Reports the newest file with its size at this moment. The hook runs first, so whatever it
    // does to the log or the clock is already in effect for the piece that follows.
    std::pair<QString, std::optional<qint64>> locate(const std::optional<QString>&) override
    {
        if (log_.on_locate)
            log_.on_locate();
        // value() does not add an entry, so a file never written shows as empty with size 0.
        return {log_.newest, log_.files.value(log_.newest).size()};
    }

    QByteArray read_from(const QString& name, qint64 offset, qint64 max_bytes) override
    {
        // Noted before the throw below, so that whole_reads() also sees the read that fails.
        log_.offsets.append(offset);
        if (offset == 0 && log_.fail_whole_read)
            throw OSError(104, QStringLiteral("Conexão reinicializada"));
        // mid() stops at the end of the data: a piece near the end comes out short, and a read at
        // the end is empty.
        return log_.files.value(name).mid(offset, max_bytes);
    }

    // An empty list: the fake log has no older files to offer.
    QStringList files_written_since(const QString&, const QString&) override { return {}; }

private:
    FakeLog& log_;
};

// Builds the function through which run_cycle and the worker connect. It holds the log by
// reference, so a hook or content set after the worker was made still takes effect at the next
// connection.
LogSourceOpener opener(FakeLog& log)
{
    // The hook runs before the source exists. If it throws, the connection was never made and
    // opened stays as it was, as with a refused login.
    return [&log](const RobotConfig&, const QString&, LogFolder&) -> std::unique_ptr<RemoteLog> {
        if (log.on_open)
            log.on_open();
        return std::make_unique<FakeSource>(log);
    };
}

// Leaves the periods at their defaults, on which later tests rely: 15 s for the log and 3 s for
// the program.
RobotConfig test_robot()
{
    RobotConfig robot;
    robot.id = QStringLiteral("r1");
    robot.host = QStringLiteral("robo.local");
    robot.port = 2121;
    robot.user = QStringLiteral("user");
    // The b64 form is one the worker can turn back into the password on any platform, with no key
    // or system service. cycle() passes the plain password and does not use this field.
    robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(QByteArray("senha").toBase64());
    return robot;
}

// Keeps the order of the list, so comparing the result also checks the order of the events.
QStringList raws_of(const EventList& events)
{
    QStringList raws;
    for (const Event& ev : events)
        raws.append(ev.raw);
    return raws;
}

// "raw|history|acked" for each event.
QStringList flags_of(const EventList& events)
{
    QStringList out;
    for (const Event& ev : events)
        out.append(QStringLiteral("%1|%2|%3").arg(ev.raw).arg(ev.is_history).arg(ev.acked));
    return out;
}

// One signal's emissions as "status|message" texts.
QStringList statuses(const QSignalSpy& spy)
{
    QStringList out;
    // Argument 0 is the robot's id and is left out; 1 is the status and 2 its message.
    for (const QList<QVariant>& args : spy)
        out.append(args.at(1).toString() + u'|' + args.at(2).toString());
    return out;
}

// Every signal of a worker, in emission order, by name.
class SignalLog : public QObject {
public:
    // Puts several signals into one list, which separate QSignalSpy objects cannot do, so their
    // order can be compared. Log and worker live in one thread, so each name is added during the
    // emission itself. Signals sent before construction are missing from it.
    explicit SignalLog(RobotWorker& worker)
    {
        // A status change enters under its status text, such as ONLINE, not under the name of the
        // signal.
        connect(&worker, &RobotWorker::status_changed, this,
                [this](const QString&, const QString& status, const QString&) { names.append(status); });
        connect(&worker, &RobotWorker::events_added, this,
                [this](const QString&, const EventList&) { names.append(QStringLiteral("events_added")); });
        connect(&worker, &RobotWorker::polled, this,
                [this](const QString&, const QString&, double) { names.append(QStringLiteral("polled")); });
        connect(&worker, &RobotWorker::program_read, this,
                [this](const QString&, const Snapshot&) { names.append(QStringLiteral("program_read")); });
        connect(&worker, &RobotWorker::sys_state_read, this,
                [this](const QString&, qint64) { names.append(QStringLiteral("sys_state_read")); });
    }
    QStringList names;
};

// A program reader that answers what the test sets, and records its calls.
class FakeReader : public ProgramReaderApi {
public:
    using ProgramReaderApi::ProgramReaderApi;
    // The password is noted before the failure is thrown, so an empty list proves that the reader
    // was not called at all, not that it was called and failed.
    Snapshot read(const QString& password) override
    {
        passwords.append(password);
        // A null pointer means no failure is wanted. The same exception can be thrown at each
        // call, since the pointer keeps it alive.
        if (failure)
            std::rethrow_exception(failure);
        return answer;
    }
    Snapshot answer;
    std::exception_ptr failure;
    QStringList passwords;
};

}  // namespace

// The members are the state common to a test and its helpers. init() makes them new before each
// test function and each of its data rows, and cleanup() takes the store and its directory down
// again.
class TestWorker : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Shared with every worker made by rig(). To close the database for real, as in a restart, a
    // test must destroy its rig before it resets this pointer, because the worker holds a share.
    std::shared_ptr<Store> store_;
    // cycle() reads it at each call, but a worker gets a copy when it is made and parser_ is built
    // from it in init(), so a later change reaches neither.
    AppConfig cfg_;
    RobotConfig robot_;
    // Sources and openers refer to this object, so it is assigned to and never replaced.
    FakeLog log_;
    std::unique_ptr<LineParser> parser_;

    // Runs one poll's worth of reading, at most one piece, against the store's saved position.
    // Calls in a row therefore continue from each other like polls of a running program, and with
    // nothing saved the first one is of the initial kind.
    CycleResult cycle(bool look_for_mode = false, const std::function<bool()>& retired = {})
    {
        return run_cycle(robot_, cfg_, *store_, *parser_, QStringLiteral("senha"), retired, look_for_mode,
                         opener(log_));
    }

    // A worker on the fake log and the test's store, with its own copy of the settings.
    struct Rig {
        // The rig holds the one lasting share, so resetting the rig destroys the worker.
        std::shared_ptr<RobotWorker> worker;
        // Owned by the worker, with just a pointer kept here. It is set while the worker is
        // constructed, so tests can prepare an answer right after rig(), and it dangles once the
        // worker is gone.
        FakeReader* reader = nullptr;
        // Called through the rig at each reading, so a test can replace it after the worker was
        // made. The default is a word with no bit set.
        std::function<std::int64_t()> state = [] { return std::int64_t(0); };
    };

    // The position `place` runs from 0 up to 1 and says where in the background period the
    // worker's polls fall. Throws what the worker's constructor throws, for instance on a bad line
    // expression.
    std::unique_ptr<Rig> rig(double place = 0)
    {
        // On the heap because the service functions keep the rig's address: it has to stay the
        // same when the rig is returned.
        auto r = std::make_unique<Rig>();
        WorkerServices services;
        services.open_log = opener(log_);
        // The pointer is taken before ownership passes to the worker, which is what lets a test
        // look into the reader later.
        services.make_reader = [rig = r.get()](std::shared_ptr<const RobotConfig> robot, const QString&) {
            auto reader = std::make_unique<FakeReader>(robot->arm);
            rig->reader = reader.get();
            return reader;
        };
        services.read_state = [rig = r.get()](const QString&) { return rig->state(); };
        // Robot and settings are copied here, so a change to robot_ or cfg_ after this point does
        // not reach the worker.
        r->worker = std::make_shared<RobotWorker>(std::make_shared<const RobotConfig>(robot_),
                                                  std::make_shared<const AppConfig>(cfg_), store_, services, place);
        return r;
    }

    // When, in seconds after start, a worker at `place` off screen with its
    // status word read polls its log in its first `horizon` seconds (the one
    // poll of start left out), its timer ticking where it is started again.
    QList<double> background_polls(int poll_seconds, double place, double horizon)
    {
        // Installed before the worker is made, so that the start and the later ticks are measured
        // on the same clock.
        FakeClock clock;
        robot_.poll_seconds = poll_seconds;
        log_.content() = text_of({INFO_LINE});
        auto r = rig(place);
        r->worker->program_active = false;
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->start();
        // Taken from the timer and not from poll_seconds, since the worker limits the period: one
        // second becomes two.
        const double period = r->worker->log_timer()->interval() / 1000.0;
        QList<double> polls;
        double now = 0;
        // Ticks come at the phase plus one period, plus two, and so on. With a period of 15 s and
        // a phase of 6 s they fall at 21, 36, 51 and on. The real timer does not fire, because the
        // event loop does not run here.
        for (double tick = r->worker->log_phase() + period; tick <= horizon; tick += period) {
            clock.advance(tick - now);
            now = tick;
            // The log is a single line, so a poll is over when tick() returns, and a higher count
            // means that this very tick polled.
            const qsizetype before = polled.size();
            r->worker->tick();
            if (polled.size() > before)
                polls.append(tick);
        }
        return polls;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The parser comes after the settings it is
    // built from, and the store after the directory that holds its file.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_shared<Store>(dir_->filePath(QStringLiteral("events.db")));
        cfg_ = AppConfig{};
        robot_ = test_robot();
        cfg_.robots = {robot_};
        log_ = FakeLog{};
        parser_ = std::make_unique<LineParser>(LineParser::from_config(cfg_));
    }

    // The store goes first, because removing the temporary directory deletes the database file,
    // which some platforms refuse while it is open.
    void cleanup()
    {
        store_.reset();
        dir_.reset();
    }

    // ---- the log poll cycle -------------------------------------------------

    void flags_per_kind_data()
    {
        QTest::addColumn<QString>("change");  // how the log changes before the second poll
        QTest::addColumn<QString>("kind");

        QTest::newRow("appended lines") << "append" << "incremental";
        QTest::newRow("another file") << "rotate" << "reset";
    }

    // Polls twice and compares the flags. What matters is whether the robot had a position before:
    // the second poll is live both after an append and after a change of file, while the first one
    // is history.
    void flags_per_kind()
    {
        QFETCH(QString, change);
        QFETCH(QString, kind);

        log_.content() = text_of({INFO_LINE, FAULT_LINE});
        const CycleResult first = cycle();
        QCOMPARE(first.kind, QStringLiteral("initial"));
        QCOMPARE(first.file_name, QStringLiteral("history_1.log"));
        QCOMPARE(first.size, std::int64_t(log_.content().size()));
        // A first read is history and acknowledged, faults included.
        QCOMPARE(flags_of(first.inserted), (QStringList{INFO_LINE + "|1|1", FAULT_LINE + "|1|1"}));

        // From here on content() is the new file, so the lines appended below are all it holds.
        // Without the rotation they follow the two lines already read.
        if (change == u"rotate")
            log_.newest = QStringLiteral("history_2.log");
        log_.content() += text_of({COLLISION_LINE, OTHER_INFO});
        const CycleResult next = cycle();
        QCOMPARE(next.kind, kind);
        // Live: a fault waits for acknowledgement, anything else does not.
        QCOMPARE(flags_of(next.inserted), (QStringList{COLLISION_LINE + "|0|0", OTHER_INFO + "|0|1"}));
        // The events returned are ready to hand on: they carry the row id given by the store and
        // the time of receipt.
        for (const Event& ev : next.inserted)
            QVERIFY(ev.id && !ev.received_at.isEmpty());
    }

    void dedupe_per_kind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("stored");  // raw lines of the second poll that get stored

        QTest::newRow("initial skips stored lines") << "initial" << QStringList{INFO_LINE};
        QTest::newRow("reset skips stored lines") << "reset" << QStringList{INFO_LINE};
        QTest::newRow("incremental stores every line") << "incremental" << QStringList{FAULT_LINE, INFO_LINE};
    }

    // Shows when a line equal to a stored one is dropped. In lines read from the saved position
    // onward a repeat is a new event, while a first read or a read anew may meet the same lines
    // again and must skip them.
    void dedupe_per_kind()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, stored);

        // The fault is already stored for the robot; the saved position decides the kind.
        if (kind == u"initial") {
            // The event is committed with an empty position, so the robot has a stored fault but
            // the next poll still counts as its first.
            EventList earlier{parser_->parse(robot_.id, FAULT_LINE)};
            store_->commit_poll(robot_.id, TailState{}, earlier);
        } else {
            // This poll stores the fault together with a position. A changed file name afterwards
            // makes the next one a reset, and the same name leaves it incremental.
            log_.content() = text_of({FAULT_LINE});
            cycle();
            if (kind == u"reset")
                log_.newest = QStringLiteral("history_2.log");
        }
        // In the incremental case the file now holds the fault twice, and the second copy lies
        // past the saved position, so it is stored. In the reset case the new file holds it once,
        // and that copy is skipped.
        log_.content() += text_of({FAULT_LINE, INFO_LINE});
        const CycleResult result = cycle();
        QCOMPARE(result.kind, kind);
        QCOMPARE(raws_of(result.inserted), stored);
    }

    void first_read_keeps_the_last_lines()
    {
        QStringList lines;
        // Gives 500 different lines, one a second from 10:00:00 to 10:08:19, so each can be told
        // apart by its text.
        for (int i = 0; i < 500; ++i)
            lines.append(QStringLiteral("2024-05-02 10:%1:%2 %3.11111/00 SYS : linha %3")
                             .arg(i / 60, 2, 10, QChar(u'0'))
                             .arg(i % 60, 2, 10, QChar(u'0'))
                             .arg(i));
        log_.content() = text_of(lines);
        const CycleResult result = cycle();
        QCOMPARE(result.inserted.size(), 200);
        QCOMPARE(result.inserted.first().raw, lines.at(300));
        QCOMPARE(result.inserted.last().raw, lines.at(499));
        QCOMPARE(store_->count_events(), std::int64_t(200));
    }

    // A poll that finds nothing to store leaves the database alone, so an idle robot causes no
    // writes. The cost is that ignored lines are read again at the next poll, until an event comes
    // after them.
    void nothing_written_without_events()
    {
        log_.content() = text_of({INFO_LINE});
        cycle();
        const TailState position = store_->load_state(robot_.id);

        const CycleResult unchanged = cycle();
        QCOMPARE(unchanged.kind, QStringLiteral("unchanged"));
        QVERIFY(unchanged.inserted.isEmpty());

        // New lines that are all ignored: the position stays where it was.
        log_.content() += "-- comentario\n   \n";
        const CycleResult ignored = cycle();
        QVERIFY(ignored.inserted.isEmpty());
        // Although the file has grown, the position is still the one saved with the first event.
        QCOMPARE(store_->load_state(robot_.id), position);
        QCOMPARE(store_->count_events(), std::int64_t(1));
    }

    void first_read_without_events_stores_its_position_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("initial_lines");

        QTest::newRow("empty log") << QByteArray() << 200;
        QTest::newRow("no history wanted") << text_of({INFO_LINE, FAULT_LINE}) << 0;
        QTest::newRow("negative history") << text_of({INFO_LINE}) << -5;
        QTest::newRow("only ignored lines") << QByteArray("-- nada\n") << 200;
    }

    // A first read must save its position even with no event to go with it. Otherwise the next
    // poll would be a first read again, and a fault written in between would come in as
    // acknowledged history that nobody is told about.
    void first_read_without_events_stores_its_position()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, initial_lines);

        // Zero and negative counts behave alike: the lines present are passed over and the
        // position is set behind them.
        cfg_.initial_history_lines = initial_lines;
        log_.content() = content;
        const CycleResult first = cycle();
        QCOMPARE(first.kind, QStringLiteral("initial"));
        QVERIFY(first.inserted.isEmpty());
        QCOMPARE(store_->load_state(robot_.id).file_name, std::optional<QString>(log_.newest));

        // The first fault written afterwards is live and unacknowledged.
        log_.content() += text_of({FAULT_LINE});
        // The kind proves that the position was saved, and the flags that the fault is treated as
        // news.
        const CycleResult next = cycle();
        QCOMPARE(next.kind, QStringLiteral("incremental"));
        QCOMPARE(flags_of(next.inserted), QStringList{FAULT_LINE + "|0|0"});
    }

    // The check for a retired worker falls between reading and storing: asked once, with the
    // session already closed, and a yes means that neither events nor position are written.
    void retired_stores_nothing()
    {
        log_.content() = text_of({INFO_LINE});
        int asked = 0;
        bool closed_when_asked = false;
        const CycleResult result = cycle(false, [&] {
            ++asked;
            // Notes at the moment of the question whether the session was gone, which could not be
            // told afterwards.
            closed_when_asked = log_.closed == log_.opened;
            return true;
        });
        // The result looks like that of a quiet poll but still names the file that was found.
        QCOMPARE(result.kind, QStringLiteral("unchanged"));
        QCOMPARE(result.file_name, log_.newest);
        QVERIFY(result.inserted.isEmpty());
        QCOMPARE(asked, 1);
        QVERIFY(closed_when_asked);
        QCOMPARE(store_->count_events(), std::int64_t(0));
        QCOMPARE(store_->load_state(robot_.id), TailState{});
    }

    // Errors pass through run_cycle unchanged for the worker to sort, whether they come before the
    // session exists or while it is open.
    void failures_reach_the_caller_with_the_connection_closed()
    {
        log_.content() = text_of({INFO_LINE});
        log_.on_open = [] { throw AuthError(QStringLiteral("530 Login incorrect.")); };
        QVERIFY_THROWS_EXCEPTION(AuthError, cycle());
        // The hook threw before a source was made, so there was nothing to close.
        QCOMPARE(log_.opened, 0);

        // A failure inside the connection: closed all the same, nothing stored.
        log_.on_open = {};
        cfg_.log_encoding = QStringLiteral("no-such-codepage");
        // The two high bytes do not form valid UTF-8, so the text has to go through the code page
        // named above, and that name is unknown.
        log_.content() = QByteArray("2024-05-02 10:00:01 1.1/00 SYS : a\xe7\xe3o\n");
        QVERIFY_THROWS_EXCEPTION(codepage::LookupError, cycle());
        QCOMPARE(log_.closed, log_.opened);
        QCOMPARE(store_->count_events(), std::int64_t(0));
    }

    // The mode in force can have been announced long before the lines wanted as history. The
    // search finds it with one read of the whole log and puts it in front of them, so the events
    // keep the order of the log.
    void older_mode_stands_first()
    {
        cfg_.initial_history_lines = 2;
        // The padding keeps the mode line out of the first read's window. Without it the line
        // would be found there and no search would be needed.
        log_.content() = text_of({MODE_LINE}) + padding() + text_of({INFO_LINE, FAULT_LINE});
        const CycleResult result = cycle(true);
        QCOMPARE(flags_of(result.inserted),
                 (QStringList{MODE_LINE + "|1|1", INFO_LINE + "|1|1", FAULT_LINE + "|1|1"}));
        // The ids rise in the same order, so sorting by id later does not move the mode behind
        // newer events.
        QVERIFY(*result.inserted.at(0).id < *result.inserted.at(1).id);
        QCOMPARE(log_.whole_reads(), 1);
    }

    // The search works on a log already read as well: the poll itself finds nothing new, yet the
    // result carries the mode line.
    void older_mode_alone_is_stored_with_the_position()
    {
        // Makes a second, different mode line. It stands after the original, so the search has to
        // return this one and not the first it meets.
        const QString newer = QString(MODE_LINE).replace(QStringLiteral("AUTO-L"), QStringLiteral("T1"));
        log_.content() = text_of({MODE_LINE, newer}) + padding() + text_of({INFO_LINE});
        cycle();
        // The first poll was not asked to look, so it stayed within its window at the end of the
        // log.
        QCOMPARE(log_.whole_reads(), 0);

        const CycleResult result = cycle(true);
        // The kind describes the log, not the result: it can be unchanged while an event was
        // inserted.
        QCOMPARE(result.kind, QStringLiteral("unchanged"));
        // The newest mode line of the log, as history.
        QCOMPARE(flags_of(result.inserted), QStringList{newer + "|1|1"});
        QCOMPARE(log_.whole_reads(), 1);
        // Stored with the duplicate check: asking again finds it stored and reads nothing.
        QVERIFY(cycle(true).inserted.isEmpty());
        QCOMPARE(log_.whole_reads(), 1);
    }

    void older_mode_not_looked_for_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("a new event announces a mode") << "new";
        QTest::newRow("a stored event announces one") << "stored";
    }

    // The read of the whole log is spared when a mode is already known, either from the lines just
    // read or from the store.
    void older_mode_not_looked_for()
    {
        QFETCH(QString, why);
        if (why == u"stored") {
            EventList stored{parser_->parse(robot_.id, MODE_LINE)};
            // With an empty position the poll still counts as a first read, so the stored event
            // alone is what makes the search needless.
            store_->commit_poll(robot_.id, TailState{}, stored);
            log_.content() = text_of({MODE_LINE}) + padding() + text_of({INFO_LINE});
        } else {
            log_.content() = text_of({MODE_LINE}) + padding() + text_of({MODE_LINE, INFO_LINE});
        }
        const CycleResult result = cycle(true);
        QCOMPARE(log_.whole_reads(), 0);
        // With a new mode line in the window, that one comes first. With a stored one, the copy at
        // the head of the log is left alone and the information line leads.
        QCOMPARE(result.inserted.first().raw, why == u"new" ? MODE_LINE : INFO_LINE);
    }

    void older_mode_found_nowhere_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");

        QTest::newRow("no mode line") << QByteArray() << QByteArray();
        QTest::newRow("only in the unterminated last line") << QByteArray() << MODE_LINE.toUtf8();
        QTest::newRow("only in an ignored line") << ("-- " + MODE_LINE.toUtf8() + "\n") << QByteArray();
    }

    // A search without a result is no failure: the log is read whole once and the ordinary events
    // are stored as usual.
    void older_mode_found_nowhere()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        // The last part has no newline behind it. Such a line may still be in the middle of being
        // written, so it is not taken as a mode.
        log_.content() = head + padding() + text_of({INFO_LINE}) + tail;
        const CycleResult result = cycle(true);
        QCOMPARE(log_.whole_reads(), 1);
        QCOMPARE(raws_of(result.inserted), QStringList{INFO_LINE});
    }

    // After a restart with the position saved, the first poll is incremental:
    // the mode line stored long ago, further back than the newest 5,000
    // stored events, is known without reading the log whole and is not
    // stored again.
    void older_mode_stored_long_ago_is_not_stored_again()
    {
        EventList stored{parser_->parse(robot_.id, MODE_LINE)};
        // Puts RECENT_LIMIT newer events on top of the mode line, so a look through the newest
        // ones would miss it.
        for (int i = 0; i < RECENT_LIMIT; ++i)
            stored.append(parser_->parse(robot_.id, QStringLiteral("2024-05-02 09:%1 124.11111/00 SYS : linha %1").arg(i)));
        store_->commit_poll(robot_.id, TailState{}, stored);
        // The first poll finds just ignored lines in its window and saves the position, which
        // makes the poll under test incremental.
        log_.content() = text_of({MODE_LINE}) + padding();
        cycle();
        log_.content() += text_of({INFO_LINE});

        const CycleResult result = cycle(true);
        QCOMPARE(result.kind, QStringLiteral("incremental"));
        QCOMPARE(log_.whole_reads(), 0);
        QCOMPARE(raws_of(result.inserted), QStringList{INFO_LINE});
        // The store holds RECENT_LIMIT + 2 events by now, so a limit of 10 more covers them all,
        // the oldest included.
        QCOMPARE(raws_of(store_->recent_events(QStringList{robot_.id}, RECENT_LIMIT + 10)).count(MODE_LINE), 1);
    }

    // A piece of a long backlog that took the whole of a poll's time is
    // stored with its position even when all its lines are ignored, so the
    // next poll goes on after it, and the worker asks for that poll at once.
    void backlog_piece_without_events_moves_on()
    {
        log_.content() = text_of({INFO_LINE});
        cycle();
        // The fault lies behind more than one piece of ignored lines, so the first piece holds no
        // event at all.
        log_.content() += past_a_piece() + text_of({FAULT_LINE});

        // Each piece takes the whole of a poll's time.
        FakeClock clock;
        // One connection costs an hour, more than any period used here, so every poll ends after a
        // single piece.
        log_.on_open = [&] { clock.advance(3600); };
        auto r = rig();
        QSignalSpy added(r->worker.get(), &RobotWorker::events_added);
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->poll();
        QCOMPARE(polled.size(), 1);
        QVERIFY(added.isEmpty());
        // Unlike a short run of ignored lines, a whole piece of them does move the position.
        // Otherwise each poll would read the same piece again and never reach the fault.
        QVERIFY(store_->load_state(robot_.id).offset > tailer::MAX_PIECE / 2);
        // The second poll was queued by the first and runs when the event loop turns. The test
        // does not call it.
        QTRY_COMPARE(polled.size(), 2);
        QCOMPARE(added.size(), 1);
        QCOMPARE(raws_of(added.at(0).at(1).value<EventList>()), QStringList{FAULT_LINE});
    }

    // A backlog longer than a piece comes in one poll over one session, a
    // piece at each turn of the thread's events, each stored and handed on
    // before the next is read.
    void one_poll_reads_the_pieces_back_to_back()
    {
        log_.content() = text_of({INFO_LINE});
        cycle();
        // Each filler is longer than a piece, so the three events fall into three pieces.
        log_.content() += text_of({FAULT_LINE}) + past_a_piece() + text_of({COLLISION_LINE}) + past_a_piece()
                          + text_of({OTHER_INFO});
        QList<std::int64_t> stored_at_each_read;
        // Runs as each piece begins, so the count shows what the earlier pieces have already
        // stored: 1 for the first line, 2 with the fault, 3 with the collision.
        log_.on_locate = [&] { stored_at_each_read.append(store_->count_events()); };
        // The cycle() above opened a session of its own, which must not be counted as the poll's.
        const int opened_before = log_.opened;

        auto r = rig();
        QSignalSpy added(r->worker.get(), &RobotWorker::events_added);
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->poll();
        // poll() returns after the first piece, and the others arrive through the event loop that
        // runs here.
        QTRY_COMPARE(polled.size(), 1);
        QCOMPARE(stored_at_each_read, (QList<std::int64_t>{1, 2, 3}));
        QCOMPARE(log_.opened - opened_before, 1);
        QCOMPARE(log_.closed, log_.opened);
        QCOMPARE(added.size(), 3);
        QCOMPARE(raws_of(added.at(0).at(1).value<EventList>()), QStringList{FAULT_LINE});
        QCOMPARE(raws_of(added.at(2).at(1).value<EventList>()), QStringList{OTHER_INFO});
        // The position ends at the last byte, so nothing of the backlog is left for another poll.
        QCOMPARE(store_->load_state(robot_.id).offset, std::int64_t(log_.content().size()));
    }

    // Between two pieces of a poll the status word and the running program
    // are read as their timers come due, and the poll's other guards hold:
    // a tick or a second poll asked for starts nothing.
    void other_readings_come_between_the_pieces()
    {
        log_.content() = text_of({INFO_LINE});
        cycle();
        log_.content() += text_of({FAULT_LINE}) + past_a_piece() + text_of({COLLISION_LINE}) + past_a_piece()
                          + text_of({OTHER_INFO});
        auto r = rig();
        SignalLog seen(*r->worker);
        int pieces = 0;
        log_.on_locate = [&] {
            // A status and a program reading come due as the second piece is read.
            if (++pieces == 2) {
                // Queued calls stand in for timers that come due during the read. They are in the
                // event queue before the worker asks for its third piece, so they run between the
                // second and the third.
                QMetaObject::invokeMethod(r->worker.get(), &RobotWorker::poll_state, Qt::QueuedConnection);
                QMetaObject::invokeMethod(r->worker.get(), &RobotWorker::poll_program, Qt::QueuedConnection);
                // This one must have no effect. If it started a poll of its own, there would be a
                // second session or a second polled signal.
                QMetaObject::invokeMethod(r->worker.get(), &RobotWorker::poll, Qt::QueuedConnection);
            }
        };
        r->worker->poll();
        QTRY_COMPARE(seen.names.count(QStringLiteral("polled")), 1);
        // The status changes are taken out, since the test is about the order of the readings
        // among the pieces.
        seen.names.removeAll(QStringLiteral("CONNECTING"));
        seen.names.removeAll(QStringLiteral("ONLINE"));
        QCOMPARE(seen.names, (QStringList{"events_added", "events_added", "sys_state_read", "program_read",
                                          "events_added", "polled"}));
        QCOMPARE(pieces, 3);
    }

    // The session waits open for the poll's next piece; a worker stopped
    // before it comes closes it as it goes.
    void a_worker_gone_between_pieces_closes_its_session()
    {
        log_.content() = text_of({INFO_LINE});
        cycle();
        log_.content() += text_of({FAULT_LINE}) + past_a_piece() + text_of({OTHER_INFO});
        auto r = rig();
        // Returns with the first piece done and the next one waiting for the event loop, which
        // this test never runs.
        r->worker->poll();
        // The difference leaves out the earlier cycle(), which opened and closed one session.
        QCOMPARE(log_.opened - log_.closed, 1);
        r->worker->retired = true;
        // Destroys the worker while its next piece is still due. The open session belongs to it
        // and has to end with it.
        r.reset();
        QCOMPARE(log_.closed, log_.opened);
    }

    // Pieces are read until the poll's time, the robot's own period, is
    // spent; then a poll asked for at once goes on where it stopped.
    void a_poll_stops_when_its_time_is_spent()
    {
        // Set before rig(), since the time a poll may spend follows from the robot's period.
        robot_.poll_seconds = 20;
        log_.content() = text_of({INFO_LINE});
        cycle();
        log_.content() += text_of({FAULT_LINE}) + past_a_piece() + text_of({COLLISION_LINE}) + past_a_piece()
                          + text_of({OTHER_INFO});
        FakeClock clock;
        int reads = 0;
        // The first two pieces take half the period each.
        log_.on_locate = [&] {
            // Two pieces of 10 s use up the 20 s, so the poll ends after the second. The third
            // costs nothing and comes in the poll that follows at once.
            if (++reads <= 2)
                clock.advance(10);
        };

        auto r = rig();
        SignalLog seen(*r->worker);
        r->worker->poll();
        QTRY_COMPARE(seen.names.count(QStringLiteral("polled")), 2);
        seen.names.removeAll(QStringLiteral("CONNECTING"));
        seen.names.removeAll(QStringLiteral("ONLINE"));
        // The first polled stands after two pieces and the second after one, so the break falls
        // where the time ran out.
        QCOMPARE(seen.names, (QStringList{"events_added", "events_added", "polled", "events_added", "polled"}));
        QCOMPARE(reads, 3);
    }

    // A rewritten file larger than a piece is read from its start, a piece
    // after the other (here one a poll, each taking the poll's time): lines
    // in front of its last window are stored, and the later pieces skip a
    // line stored before, as the first piece does, also after a failed poll
    // between two pieces.
    void file_read_anew_comes_whole_and_once_data()
    {
        QTest::addColumn<bool>("fails_between");
        QTest::newRow("pieces one after the other") << false;
        QTest::newRow("a failed poll between two pieces") << true;
    }

    // The file is replaced, not extended, so the saved position no longer fits and reading begins
    // again at byte 0. The line stored by the first poll now stands in the second piece and must
    // be recognised there.
    void file_read_anew_comes_whole_and_once()
    {
        QFETCH(bool, fails_between);
        log_.content() = text_of({INFO_LINE});
        cycle();
        log_.content() = text_of({COLLISION_LINE}) + past_a_piece() + text_of({INFO_LINE, FAULT_LINE}) + padding()
                         + text_of({OTHER_INFO});
        // Each piece takes the whole of a poll's time.
        FakeClock clock;
        int connections = 0;
        log_.on_open = [&] {
            clock.advance(3600);
            // The second connection belongs to the poll that would read the second piece. Its
            // failure must not lose the fact that a read anew is under way.
            if (++connections == 2 && fails_between)
                throw OSError(104, QStringLiteral("Conexão reinicializada"));
        };

        auto r = rig();
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->poll();
        QTRY_COMPARE(polled.size(), 2);
        if (fails_between) {
            // After a failure the worker does not go on at once, so the next poll is asked for by
            // hand.
            r->worker->poll();
            QCOMPARE(polled.size(), 3);
        }
        QStringList stored = raws_of(store_->recent_events(QStringList{robot_.id}));
        // recent_events() lists the newest first, so the list is turned round to compare in the
        // order of storing.
        std::reverse(stored.begin(), stored.end());
        // The information line stands first from the opening poll and does not appear again, and
        // the collision in front of the last window is not lost.
        QCOMPARE(stored, (QStringList{INFO_LINE, COLLISION_LINE, FAULT_LINE, OTHER_INFO}));
    }

    // A read anew goes on across a new worker (a settings save replaces them
    // all) and a new start of the program: its later pieces skip the lines
    // stored before it as its first one does, so a fault acknowledged before
    // is neither stored again nor back as pending.
    void read_anew_goes_on_across_a_new_worker_data()
    {
        QTest::addColumn<bool>("reopen_store");
        QTest::newRow("the worker replaced") << false;
        QTest::newRow("the program started again") << true;
    }

    void read_anew_goes_on_across_a_new_worker()
    {
        QFETCH(bool, reopen_store);
        log_.content() = text_of({INFO_LINE});
        cycle();
        log_.content() += text_of({FAULT_LINE});
        const CycleResult live = cycle();
        QCOMPARE(raws_of(live.inserted), QStringList{FAULT_LINE});
        // Marks the fault as seen, so that a second copy of it, or the loss of the mark, would
        // show at the end.
        store_->ack({*live.inserted.at(0).id});

        // The controller trims the front of its log: what is left is read anew.
        log_.content() = past_a_piece() + text_of({INFO_LINE, FAULT_LINE, OTHER_INFO});
        // Lives longer than the block below, because the hook set there refers to it.
        FakeClock clock;
        {
            // The first piece takes the whole of the poll's time.
            log_.on_open = [&] { clock.advance(3600); };
            // Limited to the block, so this worker is gone before the next one begins and before
            // the store is closed.
            auto first = rig();
            QSignalSpy polled(first->worker.get(), &RobotWorker::polled);
            first->worker->poll();
            QCOMPARE(polled.size(), 1);
            QVERIFY(store_->load_state(robot_.id).offset > tailer::MAX_PIECE / 2);
            // Without the hook the next worker's poll takes its pieces in one go, and nothing
            // refers to the clock any more.
            log_.on_open = {};
        }
        if (reopen_store) {
            // The first worker has released its share, so this closes the database. What the new
            // store knows comes from the file alone.
            store_.reset();
            store_ = std::make_shared<Store>(dir_->filePath(QStringLiteral("events.db")));
        }
        auto next = rig();
        next->worker->poll();
        QTRY_COMPARE(store_->load_state(robot_.id).offset, std::int64_t(log_.content().size()));

        QStringList stored = raws_of(store_->recent_events(QStringList{robot_.id}));
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(stored, (QStringList{INFO_LINE, FAULT_LINE, OTHER_INFO}));
        // With the newest first, index 0 is the last information line and index 1 the fault, which
        // still carries its acknowledgement.
        QVERIFY(store_->recent_events(QStringList{robot_.id}).at(1).acked);
    }

    // A line that stands twice in a file read anew is stored twice, less
    // the copies stored before the read: the same text in the same second
    // is two events, as when its copies are appended. So it is when the
    // copies fall in different pieces, a piece's end between two adjacent
    // copies included, and when the program starts again between pieces.
    void copies_of_a_line_read_anew_data()
    {
        QTest::addColumn<int>("stored_before");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("restart_between");
        QTest::newRow("none stored before") << 0 << "one piece" << false;
        QTest::newRow("one stored before") << 1 << "one piece" << false;
        QTest::newRow("both stored before") << 2 << "one piece" << false;
        QTest::newRow("none stored before, in two pieces") << 0 << "two pieces" << false;
        QTest::newRow("one stored before, in two pieces") << 1 << "two pieces" << false;
        QTest::newRow("both stored before, in two pieces") << 2 << "two pieces" << false;
        QTest::newRow("one stored before, a piece's end between them") << 1 << "adjacent" << false;
        QTest::newRow("one stored before, in two pieces, a restart between") << 1 << "two pieces" << true;
    }

    // The file read anew holds the fault twice, so two must be stored at the end, however many
    // were there before: with none stored both are added, with one stored one is added, with two
    // stored neither.
    void copies_of_a_line_read_anew()
    {
        QFETCH(int, stored_before);
        QFETCH(QString, layout);
        QFETCH(bool, restart_between);
        log_.content() = text_of({INFO_LINE});
        cycle();
        // Each copy gets a poll of its own. These polls are incremental, and such a poll stores
        // repeats.
        for (int i = 0; i < stored_before; ++i) {
            log_.content() += text_of({FAULT_LINE});
            cycle();
        }
        const QByteArray copy = text_of({FAULT_LINE});
        // The filler is MAX_PIECE less one copy less 5 bytes, so the first copy ends 5 bytes short
        // of the piece's end and the second is cut after its first 5 bytes. The cut line has to be
        // read whole with the next piece and counted once.
        if (layout == "adjacent") {
            // The first piece ends inside the second copy.
            log_.content() = ignored_bytes(tailer::MAX_PIECE - copy.size() - 5) + copy + copy + text_of({OTHER_INFO});
        } else {
            log_.content() = copy + (layout == "two pieces" ? past_a_piece() : QByteArray()) + copy
                             + text_of({OTHER_INFO});
        }
        FakeClock clock;
        // Each piece takes the whole of a poll's time: one piece a poll.
        if (restart_between)
            log_.on_open = [&] { clock.advance(3600); };
        auto r = rig();
        r->worker->poll();
        if (restart_between) {
            // The saved position says that a read anew is under way, which is all a restarted
            // program has to go by.
            QVERIFY(store_->load_state(robot_.id).reread_after_row.has_value());
            // The worker goes before the store, because its share would keep the database open.
            r.reset();
            store_.reset();
            store_ = std::make_shared<Store>(dir_->filePath(QStringLiteral("events.db")));
            r = rig();
            r->worker->poll();
        }
        // Waits for the end of the file: without the restart the pieces follow in one poll, and
        // with it the new worker goes on from the saved position.
        QTRY_COMPARE(store_->load_state(robot_.id).offset, std::int64_t(log_.content().size()));

        const QStringList stored = raws_of(store_->recent_events(QStringList{robot_.id}));
        QCOMPARE(stored.count(FAULT_LINE), 2);
        QCOMPARE(stored.count(OTHER_INFO), 1);
        QCOMPARE(stored.count(INFO_LINE), 1);
    }

    // A read anew of lines stored before ends with its last piece, whether
    // that piece holds stored lines or none at all: the position no longer
    // says a read goes on, and no skip tally outlives it, so later lines
    // are counted against nothing of it.
    void a_read_anew_of_stored_lines_ends_with_its_last_piece_data()
    {
        QTest::addColumn<bool>("lines_in_the_last_piece");
        QTest::newRow("stored lines in the last piece") << true;
        QTest::newRow("no line in the last piece") << false;
    }

    // Calls cycle() directly, so the state between the two pieces can be looked at.
    void a_read_anew_of_stored_lines_ends_with_its_last_piece()
    {
        QFETCH(bool, lines_in_the_last_piece);
        log_.content() = text_of({INFO_LINE, FAULT_LINE});
        cycle();
        // In the first layout the second piece still has a stored line to skip. In the second all
        // stored lines are in the first piece, and the read must be closed by a piece that holds
        // no event.
        log_.content() = lines_in_the_last_piece ? text_of({INFO_LINE}) + past_a_piece() + text_of({FAULT_LINE})
                                                 : text_of({FAULT_LINE, INFO_LINE}) + past_a_piece();
        QCOMPARE(cycle().kind, QStringLiteral("reset"));
        QVERIFY(store_->load_state(robot_.id).reread_after_row.has_value());
        // The second piece is the last, so no further one is asked for.
        QVERIFY(!cycle().more);

        QCOMPARE(store_->load_state(robot_.id).reread_after_row, std::nullopt);
        // A connection of the test's own on the same file, because the tallies are looked up in
        // the tables directly.
        sqlite::Connection db(dir_->filePath(QStringLiteral("events.db")));
        for (const char* sql : {"SELECT count(*) AS n FROM reread_skips", "SELECT count(*) AS n FROM reread_skip_pieces"}) {
            sqlite::Statement tallies(db, sql);
            QVERIFY(tallies.step());
            QCOMPARE(tallies.integer("n"), std::int64_t(0));
        }
        // Still the two events of the first poll: every line of the file read anew was a repeat.
        QCOMPARE(store_->count_events(), std::int64_t(2));
    }

    // The ordinary read has succeeded by the time the search fails. Its events and position are
    // dropped all the same, so the next poll starts from nothing and can search again.
    void older_mode_read_failure_fails_the_cycle()
    {
        log_.content() = padding() + text_of({INFO_LINE});
        log_.fail_whole_read = true;
        QVERIFY_THROWS_EXCEPTION(OSError, cycle(true));
        QCOMPARE(store_->count_events(), std::int64_t(0));
        QCOMPARE(store_->load_state(robot_.id), TailState{});
        QCOMPARE(log_.closed, log_.opened);
    }

    // ---- failure kinds ------------------------------------------------------

    void classify_failure_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<int>("kind");

        // The kind is stored as an int, which QTest can print and compare without a declaration
        // for the enum.
        const auto row = [](const char* name, std::exception_ptr failure, FailureKind kind) {
            QTest::newRow(name) << failure << static_cast<int>(kind);
        };
        row("login refused", std::make_exception_ptr(AuthError(QStringLiteral("530 no"))), FailureKind::Auth);
        row("no log file", std::make_exception_ptr(RemoteFileNotFound(QStringLiteral("Nenhum"))), FailureKind::NoFile);
        row("platform", std::make_exception_ptr(OSError(111, QStringLiteral("recusada"))), FailureKind::Network);
        row("time-out", std::make_exception_ptr(net::TimeoutError(QStringLiteral("esgotado"))), FailureKind::Network);
        row("peer closed", std::make_exception_ptr(net::ConnectionClosedError(QStringLiteral("fechou"))),
            FailureKind::Network);
        row("permanent reply", std::make_exception_ptr(FtpPermanentError(QStringLiteral("550 x"))), FailureKind::Network);
        row("transient reply", std::make_exception_ptr(FtpTransientError(QStringLiteral("421 x"))), FailureKind::Network);
        row("unexpected reply", std::make_exception_ptr(FtpReplyError(QStringLiteral("125 x"))), FailureKind::Network);
        row("protocol", std::make_exception_ptr(FtpProtocolError(QStringLiteral("lixo"))), FailureKind::Network);
        row("ftp base", std::make_exception_ptr(FtpError(QStringLiteral("longa"))), FailureKind::Network);
        row("database", std::make_exception_ptr(sqlite::DatabaseError(1, QStringLiteral("disco"))), FailureKind::Other);
        row("invalid value", std::make_exception_ptr(ValueError(QStringLiteral("senha"))), FailureKind::Other);
        row("unknown code page", std::make_exception_ptr(codepage::LookupError(QStringLiteral("x"))),
            FailureKind::Other);
        row("foreign", std::make_exception_ptr(std::runtime_error("?")), FailureKind::Other);
    }

    void classify_failure()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(int, kind);
        try {
            // Rethrowing restores the original type, so the function sees a real exception through
            // its base class, as it would in the worker's own handler.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            // The leading colons pick the function under test, since this slot bears the same
            // name.
            QCOMPARE(static_cast<int>(::classify_failure(e)), kind);
        }
    }

    // ---- the worker ---------------------------------------------------------

    void worker_reports_each_outcome()
    {
        FakeClock clock;
        // With a limit of two the first failure counts as a retry and the second already as
        // offline.
        cfg_.offline_after_failures = 2;
        auto r = rig();
        QSignalSpy status(r->worker.get(), &RobotWorker::status_changed);
        QSignalSpy added(r->worker.get(), &RobotWorker::events_added);
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);

        log_.on_open = [] { throw OSError(111, QStringLiteral("Conexão recusada")); };
        r->worker->poll();
        r->worker->poll();
        log_.on_open = [] { throw AuthError(QStringLiteral("530 Login incorrect.")); };
        r->worker->poll();
        log_.on_open = {};
        // Set before content(), which writes to the file named here. The comma is there on
        // purpose: the status message shows a full stop in its place.
        log_.newest = QStringLiteral("hist,ory_1.log");
        log_.content() = text_of({INFO_LINE, FAULT_LINE});
        r->worker->poll();
        // CONNECTING comes once, with the first attempt. The polls after the failures report just
        // their outcome, without announcing a connection again.
        QCOMPARE(statuses(status), (QStringList{
                                       "CONNECTING|robo.local:2121",
                                       "RETRYING|Tentativa 1/2: Conexão recusada",
                                       "OFFLINE|Sem acesso há 2 ciclos: Conexão recusada",
                                       "AUTH|Login recusado: 530 Login incorrect.",
                                       QStringLiteral("ONLINE|hist.ory_1.log (%1 bytes)").arg(log_.content().size()),
                                   }));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toString(), robot_.id);
        QCOMPARE(raws_of(added.at(0).at(1).value<EventList>()), (QStringList{INFO_LINE, FAULT_LINE}));
        // The signal follows every poll, failed ones included, so a listener can tell that the
        // worker is alive.
        QCOMPARE(polled.size(), 4);
        QCOMPARE(polled.at(0).at(1).toString(), QStringLiteral("14:00:00"));
        QCOMPARE(polled.at(0).at(2).toDouble(), 0.0);  // the clock stood still
    }

    void worker_store_failure_is_an_error()
    {
        auto r = rig();
        QSignalSpy status(r->worker.get(), &RobotWorker::status_changed);
        QSignalSpy added(r->worker.get(), &RobotWorker::events_added);
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        log_.content() = text_of({INFO_LINE});

        // The events table disappears under the store; the tail positions stay readable.
        {
            // A second connection takes the table away while the store is in use, so reading the
            // log works and the commit fails.
            sqlite::Connection other(store_->path());
            other.execute_script("DROP TABLE events");
        }
        r->worker->poll();
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(1).at(1).toString(), robot_status::ERROR);
        // Errors without a kind of their own show the name of their type before the message.
        QVERIFY2(status.at(1).at(2).toString().startsWith(QStringLiteral("DatabaseError: ")),
                 qPrintable(status.at(1).at(2).toString()));
        QCOMPARE(added.size(), 0);
        QCOMPARE(polled.size(), 1);
        // The counter rose: the next network failure is the second one.
        log_.on_open = [] { throw OSError(113, QStringLiteral("Sem rota")); };
        r->worker->poll();
        QCOMPARE(status.last().at(2).toString(), QStringLiteral("Tentativa 2/3: Sem rota"));
    }

    void worker_unreadable_password_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message_start");

        QTest::newRow("unknown form") << "xyz:abc" << robot_status::ERROR << "ValueError: Formato de senha salva desconhecido";
        // The platform refusing to open the blob counts as a network failure.
        QTest::newRow("refused blob") << "dpapi:" + QString::fromLatin1(QByteArray(40, 'x').toBase64()) << robot_status::RETRYING
                                      << "Tentativa 1/3: ";
    }

    // A password that cannot be recovered stops both kinds of reading before a connection is made,
    // and each reports it in its own way: the log poll by a status, the program poll by a
    // snapshot.
    void worker_unreadable_password()
    {
        QFETCH(QString, stored);
        QFETCH(QString, status);
        QFETCH(QString, message_start);

        QTemporaryDir config_home;
        // Points the configuration folder at an empty temporary one, so the user's own plays no
        // part. It is declared after the directory and so destroyed before it.
        const ScopedEnv key_folder("XDG_CONFIG_HOME", QFile::encodeName(config_home.path()));
        robot_.password_enc = stored;
        auto r = rig();
        QSignalSpy statuses(r->worker.get(), &RobotWorker::status_changed);
        QSignalSpy programs(r->worker.get(), &RobotWorker::program_read);
        r->worker->poll();
        QCOMPARE(statuses.last().at(1).toString(), status);
        QVERIFY2(statuses.last().at(2).toString().startsWith(message_start), qPrintable(statuses.last().at(2).toString()));
        QCOMPARE(log_.opened, 0);
        r->worker->poll_program();
        // The reader was not called, so the error in the snapshot comes from the worker itself.
        QCOMPARE(r->reader->passwords.size(), 0);
        QVERIFY(!programs.at(0).at(1).value<Snapshot>().error.isEmpty());
    }

    // A missing file shows that the robot was reached, so the run of failures ends there. Without
    // the reset the last message would read 2/3, and CONNECTING would not come again.
    void worker_no_file_resets_the_count()
    {
        auto r = rig();
        QSignalSpy status(r->worker.get(), &RobotWorker::status_changed);
        log_.on_open = [] { throw OSError(111, QStringLiteral("recusada")); };
        r->worker->poll();
        log_.on_open = [] {
            throw RemoteFileNotFound(QStringLiteral("Nenhum arquivo 'history_*.log' em 'VD:/file'"));
        };
        r->worker->poll();
        log_.on_open = [] { throw OSError(111, QStringLiteral("recusada")); };
        r->worker->poll();
        QCOMPARE(statuses(status), (QStringList{"CONNECTING|robo.local:2121", "RETRYING|Tentativa 1/3: recusada",
                                                "NOFILE|Nenhum arquivo 'history_*.log' em 'VD:/file'",
                                                "CONNECTING|robo.local:2121", "RETRYING|Tentativa 1/3: recusada"}));
    }

    void worker_looks_for_the_mode_until_a_poll_succeeds()
    {
        // One line of history is taken by the information line, so the mode line can come in
        // through the search alone.
        cfg_.initial_history_lines = 1;
        auto r = rig();
        log_.content() = text_of({MODE_LINE}) + padding() + text_of({INFO_LINE});
        log_.fail_whole_read = true;
        r->worker->poll();  // the mode search fails the poll
        // The failed read is counted too, so the successful one below makes two.
        QCOMPARE(log_.whole_reads(), 1);
        log_.fail_whole_read = false;
        QSignalSpy added(r->worker.get(), &RobotWorker::events_added);
        r->worker->poll();
        QCOMPARE(log_.whole_reads(), 2);
        QCOMPARE(raws_of(added.at(0).at(1).value<EventList>()).first(), MODE_LINE);
        log_.content() += text_of({OTHER_INFO});
        r->worker->poll();
        QCOMPARE(log_.whole_reads(), 2);  // not after a success
    }

    // A poll may be asked for while one is running, for example when a nested event loop delivers
    // a tick. It must be dropped, neither run inside the first nor queued behind it.
    void worker_ignores_a_nested_poll()
    {
        auto r = rig();
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        QSignalSpy status(r->worker.get(), &RobotWorker::status_changed);
        log_.content() = text_of({INFO_LINE});
        int nested = 0;
        log_.on_open = [&] {
            // Asks for one poll inside the connection. The count keeps the hook from calling
            // itself without end if the inner poll did connect.
            if (nested++ == 0)
                r->worker->poll();
        };
        r->worker->poll();
        // A second connection would have raised this to 2.
        QCOMPARE(nested, 1);
        QCOMPARE(polled.size(), 1);
        QCOMPARE(status.size(), 2);  // CONNECTING, ONLINE
    }

    // While paused the timers go on, but ticks just report PAUSED and the two other readings do
    // nothing, so no connection of any kind is made.
    void worker_paused()
    {
        FakeClock clock;
        auto r = rig();
        int state_reads = 0;
        r->state = [&] {
            ++state_reads;
            return std::int64_t(0);
        };
        log_.content() = text_of({INFO_LINE});
        r->worker->poll();
        r->worker->paused = true;
        // Made after the first poll, so its signals are not in the list.
        SignalLog signals(*r->worker);
        QSignalSpy status(r->worker.get(), &RobotWorker::status_changed);
        clock.advance(15);
        r->worker->tick();
        r->worker->poll_program();
        r->worker->poll_state();
        clock.advance(15);
        r->worker->tick();
        QCOMPARE(signals.names, (QStringList{"PAUSED", "PAUSED"}));
        QCOMPARE(status.at(0).at(2).toString(), QStringLiteral("Monitoramento pausado"));
        QCOMPARE(state_reads, 0);
        QCOMPARE(r->reader->passwords.size(), 0);
        // The last poll stood still: the first tick after resuming polls at once.
        r->worker->paused = false;
        clock.advance(1);
        r->worker->tick();
        // Skips the two PAUSED entries. The log has not changed since the first poll, so no
        // events_added comes between the two.
        QCOMPARE(signals.names.mid(2), (QStringList{"ONLINE", "polled"}));
    }

    void tick_period_data()
    {
        QTest::addColumn<int>("poll_seconds");
        QTest::addColumn<bool>("on_screen");
        QTest::addColumn<bool>("web_ok");
        QTest::addColumn<int>("timer_ms");
        QTest::addColumn<QList<bool>>("polls");  // at each tick of the timer after a first poll

        QTest::newRow("15 s on screen") << 15 << true << true << 15000 << QList<bool>{true, true, true, true};
        // The background period is 60 s, so at 15 s a tick the polls fall on the fourth, eighth
        // and so on, and the fifth is skipped.
        QTest::newRow("15 s off screen, word read") << 15 << false << true << 15000
                                                    << QList<bool>{false, false, false, true, false};
        // Without the status word nothing else would tell of a change, so the log keeps its full
        // rate off screen.
        QTest::newRow("15 s off screen, word unread") << 15 << false << false << 15000
                                                      << QList<bool>{true, true, true};
        QTest::newRow("45 s off screen") << 45 << false << true << 45000 << QList<bool>{true, true};
        // 60 s is no multiple of 25 s. Every second tick polls, which is 50 s apart and nearer to
        // 60 than 75 would be.
        QTest::newRow("25 s off screen") << 25 << false << true << 25000 << QList<bool>{false, true, false, true};
        QTest::newRow("60 s off screen") << 60 << false << true << 60000 << QList<bool>{true, true};
        QTest::newRow("1 s") << 1 << true << true << 2000 << QList<bool>{true, true};
        QTest::newRow("negative, hand-edited") << -100 << true << true << 2000 << QList<bool>{true, true};
        // The period is raised to 2 s, so 29 ticks are skipped and the thirtieth, at 60 s, polls.
        QTest::newRow("negative, off screen") << -100 << false << true << 2000
                                              << (QList<bool>(29, false) << true);
        QTest::newRow("beyond a timer's reach") << INT_MAX << true << true << MAX_PERIOD_SECONDS * 1000
                                                << QList<bool>{true};
    }

    // Compares, tick by tick, whether the worker polled. The timer keeps the robot's own period,
    // and off screen the ticks in between are passed over, so coming back on screen needs no new
    // timer.
    void tick_period()
    {
        QFETCH(int, poll_seconds);
        QFETCH(bool, on_screen);
        QFETCH(bool, web_ok);
        QFETCH(int, timer_ms);
        QFETCH(QList<bool>, polls);

        FakeClock clock;
        robot_.poll_seconds = poll_seconds;
        log_.content() = text_of({INFO_LINE});
        auto r = rig();
        r->worker->program_active = on_screen;
        // A throwing read stands for a robot whose status word cannot be had. start() reads it
        // once, which settles the log's rate for the ticks below.
        r->state = [web_ok]() -> std::int64_t {
            if (!web_ok)
                throw net::TimeoutError(QStringLiteral("esgotado"));
            return 0;
        };
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->start();
        QCOMPARE(r->worker->log_timer()->interval(), timer_ms);
        QCOMPARE(polled.size(), 1);
        QList<bool> got;
        for (qsizetype i = 0; i < polls.size(); ++i) {
            // Moves the clock by exactly one timer period, in seconds, before the tick that would
            // come then.
            clock.advance(timer_ms / 1000.0);
            const qsizetype before = polled.size();
            r->worker->tick();
            got.append(polled.size() > before);
        }
        QCOMPARE(got, polls);
    }

    // Each robot's background polls fall at its own place in the period and
    // keep it; the first comes at most one and a half periods after start.
    void background_polls_keep_their_place_data()
    {
        QTest::addColumn<int>("poll_seconds");
        QTest::addColumn<double>("place");
        QTest::addColumn<double>("phase");
        QTest::addColumn<QList<double>>("polls");

        QTest::newRow("15 s, first place") << 15 << 0.0 << 0.0 << QList<double>{60, 120, 180};
        // A quarter of 60 s is 15 s, which would come too soon after the poll of start, so the
        // first one falls a period later, at 75 s.
        QTest::newRow("15 s, a quarter on") << 15 << 0.25 << 0.0 << QList<double>{75, 135, 195};
        // 0.6 of 60 s is 36 s. The ticks come every 15 s, so they are shifted by 36 - 2 x 15 = 6 s
        // to hit it.
        QTest::newRow("15 s, past the middle") << 15 << 0.6 << 6.0 << QList<double>{36, 96, 156};
        QTest::newRow("2 s, near the end") << 2 << 0.9 << 0.0 << QList<double>{54, 114, 174};
        // The place is 0.1 of 60 s, so 6 s, and polls come every second tick, 50 s apart, which
        // puts the first at 56 s.
        QTest::newRow("25 s: every second tick") << 25 << 0.1 << 6.0 << QList<double>{56, 106, 156};
        // The phase is 30 s and the timer's first tick comes a full period after it, at 90 s.
        QTest::newRow("60 s: every tick") << 60 << 0.5 << 30.0 << QList<double>{90, 150};
    }

    void background_polls_keep_their_place()
    {
        QFETCH(int, poll_seconds);
        QFETCH(double, place);
        QFETCH(double, phase);
        QFETCH(QList<double>, polls);
        robot_.poll_seconds = poll_seconds;
        // The phase is fixed when the worker is made and can be read without starting it.
        // poll_seconds must be set before, since rig() copies it.
        QCOMPARE(rig(place)->worker->log_phase(), phase);
        QCOMPARE(background_polls(poll_seconds, place, 200), polls);
    }

    // Twenty robots at the places the window gives them poll 3 s apart, each
    // once a minute, where all would poll in the same second otherwise.
    void background_polls_spread_over_the_period()
    {
        QList<double> moments;
        for (int i = 0; i < 20; ++i) {
            // All twenty workers use one store and one log, so after the first of them the polls
            // find nothing new. They still emit polled, which is what is counted.
            const QList<double> polls = background_polls(15, i / 20.0, 200);
            QVERIFY(polls.size() >= 2);
            for (qsizetype k = 1; k < polls.size(); ++k)
                QCOMPARE(polls.at(k) - polls.at(k - 1), 60.0);
            // Reduces the first poll to its second within the minute: a first poll at 75 s counts
            // as 15, one at 60 s as 0.
            moments.append(std::fmod(polls.first(), 60.0));
        }
        std::sort(moments.begin(), moments.end());
        // The places are i/20 of 60 s, so the moments are 0, 3, 6 and on to 57.
        for (qsizetype i = 0; i < moments.size(); ++i)
            QCOMPARE(moments.at(i), 3.0 * double(i));
    }

    void catch_up_data()
    {
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("polls");
        QTest::newRow("10 s after the last poll") << 10.0 << false;
        QTest::newRow("exactly one period") << 15.0 << true;
        QTest::newRow("20 s after it") << 20.0 << true;
    }

    // Polls at once if the last poll is at least the robot's own 15 s old, the exact period
    // included. The 60 s of the background do not count here, or none of the rows would poll.
    void catch_up()
    {
        QFETCH(double, after);
        QFETCH(bool, polls);
        FakeClock clock;
        log_.content() = text_of({INFO_LINE});
        auto r = rig();
        // Off screen with a readable word: the background period plays no part here.
        r->worker->program_active = false;
        // A good read of the word is what puts the log on the background period, as the next line
        // confirms.
        r->worker->poll_state();
        QCOMPARE(r->worker->log_interval(), BACKGROUND_SECONDS);
        r->worker->poll();
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        clock.advance(after);
        r->worker->catch_up();
        QCOMPARE(polled.size() == 1, polls);
    }

    void status_word_changes_bring_a_poll()
    {
        FakeClock clock;
        log_.content() = text_of({INFO_LINE});
        auto r = rig();
        // Two bits whose changes the worker watches. The test flips them one after the other.
        const std::int64_t drives = std::int64_t(1) << 29;
        const std::int64_t estop = std::int64_t(1) << 26;
        // The optional without a value makes that read fail. The word after it is compared with
        // the last good one, so the e-stop bit counts as a change although a read was missed. In
        // -1 all bits are set, the two watched ones included, so it brings no poll.
        QList<std::optional<std::int64_t>> words = {0, 0, drives, std::nullopt, drives | estop, drives | estop, -1};
        qsizetype next = 0;
        r->state = [&]() -> std::int64_t {
            const auto word = words.at(next++);
            if (!word)
                throw net::TimeoutError(QStringLiteral("esgotado"));
            return *word;
        };
        // Takes the log's line in first, so the polls brought by the word add no events to the
        // list.
        r->worker->poll();
        SignalLog signals(*r->worker);
        QSignalSpy words_read(r->worker.get(), &RobotWorker::sys_state_read);
        for (qsizetype i = 0; i < words.size(); ++i) {
            clock.advance(3);
            r->worker->poll_state();
        }
        QCOMPARE(signals.names, (QStringList{
                                    "sys_state_read",                    // first read: recorded only
                                    "sys_state_read",                    // same bits
                                    "sys_state_read", "ONLINE", "polled",  // drives off
                                    // a failed read: nothing
                                    "sys_state_read", "ONLINE", "polled",  // e-stop pressed
                                    "sys_state_read",                    // same
                                    "sys_state_read",                    // -1: both bits still set
                                }));
        QCOMPARE(words_read.last().at(1).value<qint64>(), qint64(-1));
    }

    // A poll brought by the status word counts as the last poll for the ticks too. One that comes
    // less than half a period after it is left out.
    void status_change_poll_pushes_the_ticks_back()
    {
        FakeClock clock;
        log_.content() = text_of({INFO_LINE});
        auto r = rig();
        std::int64_t word = 0;
        r->state = [&] { return word; };
        // Also reads the word once. Without a first value to compare with, the change below would
        // just be recorded.
        r->worker->start();  // polls at 0
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        clock.advance(10);
        word = std::int64_t(1) << 29;
        r->worker->poll_state();  // a poll at 10 s
        QCOMPARE(polled.size(), 1);
        clock.advance(5);
        r->worker->tick();  // 5 s < 7.5 s: skipped
        QCOMPARE(polled.size(), 1);
        clock.advance(15);
        // This tick is 20 s after the last poll, past half a period, so the usual rhythm goes on.
        r->worker->tick();
        QCOMPARE(polled.size(), 2);
    }

    void status_word_failures_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("web_ok_after");

        QTest::newRow("time-out") << std::make_exception_ptr(net::TimeoutError(QString())) << false;
        QTest::newRow("refused") << std::make_exception_ptr(OSError(111, QString())) << false;
        QTest::newRow("peer closed") << std::make_exception_ptr(net::ConnectionClosedError(QString())) << false;
        QTest::newRow("error status") << std::make_exception_ptr(http::HttpStatusError(404, QString())) << false;
        QTest::newRow("not a number") << std::make_exception_ptr(ValueError(QString())) << false;
        // Not HTTP at all: the word stays as it was known.
        QTest::newRow("malformed reply") << std::make_exception_ptr(http::HttpProtocolError(QString())) << true;
        QTest::newRow("foreign") << std::make_exception_ptr(std::runtime_error("?")) << true;
    }

    // A failed read sends no signal and brings no poll. What it can change is the log's rate: if
    // the word counts as unreadable, the background period of 60 s gives way to the robot's own 15
    // s.
    void status_word_failures()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, web_ok_after);
        auto r = rig();
        r->worker->program_active = false;
        // Starts from a known word, so a row that ends at 15 s shows a change made by the failure.
        r->worker->poll_state();  // a good read first
        QCOMPARE(r->worker->log_interval(), BACKGROUND_SECONDS);
        r->state = [failure]() -> std::int64_t { std::rethrow_exception(failure); };
        QSignalSpy words(r->worker.get(), &RobotWorker::sys_state_read);
        QSignalSpy polled(r->worker.get(), &RobotWorker::polled);
        r->worker->poll_state();
        QCOMPARE(words.size(), 0);
        QCOMPARE(polled.size(), 0);
        QCOMPARE(r->worker->log_interval(), web_ok_after ? BACKGROUND_SECONDS : 15);
    }

    void program_reads_data()
    {
        QTest::addColumn<int>("program_seconds");
        QTest::addColumn<bool>("on_screen");
        QTest::addColumn<bool>("reads");
        QTest::newRow("on screen") << 3 << true << true;
        QTest::newRow("off screen") << 3 << false << false;
        QTest::newRow("reads turned off") << 0 << true << false;
        QTest::newRow("negative period") << -1 << true << false;
    }

    // A program is read if its robot is on screen and the period is above zero. In the other rows
    // no signal comes at all, not even an empty snapshot.
    void program_reads()
    {
        QFETCH(int, program_seconds);
        QFETCH(bool, on_screen);
        QFETCH(bool, reads);
        robot_.program_seconds = program_seconds;
        auto r = rig();
        r->worker->program_active = on_screen;
        r->reader->answer.ok = true;
        r->reader->answer.program = QStringLiteral("main_prog");
        QSignalSpy programs(r->worker.get(), &RobotWorker::program_read);
        r->worker->poll_program();
        QCOMPARE(programs.size(), reads ? 1 : 0);
        if (reads) {
            QCOMPARE(programs.at(0).at(1).value<Snapshot>(), r->reader->answer);
            QCOMPARE(r->reader->passwords, QStringList{"senha"});  // recovered afresh for the read
        }
    }

    // A failed read is reported through the same signal as a good one, with the error and the time
    // in the snapshot, so a listener has one path to handle.
    void program_read_failure_is_a_snapshot()
    {
        FakeClock clock(QDateTime(QDate(2024, 5, 2), QTime(9, 8, 7)));
        auto r = rig();
        r->reader->failure = std::make_exception_ptr(net::TimeoutError(QStringLiteral("Tempo esgotado")));
        r->reader->arm = 2;
        QSignalSpy programs(r->worker.get(), &RobotWorker::program_read);
        r->worker->poll_program();
        // The whole snapshot is compared, so all fields other than the two set here must have
        // their default values.
        Snapshot expected;
        expected.error = QStringLiteral("TimeoutError: Tempo esgotado");
        expected.read_at = QStringLiteral("09:08:07");
        QCOMPARE(programs.at(0).at(1).value<Snapshot>(), expected);
    }

    void start_makes_the_timers_then_reads_once_each()
    {
        log_.content() = text_of({INFO_LINE});
        auto r = rig();
        SignalLog signals(*r->worker);
        r->worker->start();
        // The log comes first, then the program, then the status word, and each is read once
        // without waiting for its timer.
        QCOMPARE(signals.names, (QStringList{"CONNECTING", "ONLINE", "events_added", "polled", "program_read",
                                            "sys_state_read"}));
        QCOMPARE(r->worker->log_timer()->interval(), 15000);
        QCOMPARE(r->worker->program_timer()->interval(), 3000);
        QCOMPARE(r->worker->state_timer()->interval(), STATE_SECONDS * 1000);
        for (const QTimer* timer : {r->worker->log_timer(), r->worker->program_timer(), r->worker->state_timer()}) {
            QVERIFY(timer->isActive() && !timer->isSingleShot());
            // As children of the worker the timers move with it to another thread and are deleted
            // with it.
            QCOMPARE(timer->parent(), r->worker.get());
        }
    }

    void start_while_paused()
    {
        auto r = rig();
        r->worker->paused = true;
        SignalLog signals(*r->worker);
        r->worker->start();
        // One entry, from the log poll: the program and status reads stay silent while paused.
        QCOMPARE(signals.names, QStringList{"PAUSED"});
        QCOMPARE(r->reader->passwords.size(), 0);
        // The timers run all the same, so the worker resumes with the next tick and needs no
        // second start.
        QVERIFY(r->worker->log_timer()->isActive() && r->worker->state_timer()->isActive());
    }

    void start_without_program_reads()
    {
        robot_.program_seconds = 0;
        auto r = rig();
        QSignalSpy programs(r->worker.get(), &RobotWorker::program_read);
        r->worker->start();
        // With the program reads turned off the timer is not made at all, so callers must expect a
        // null pointer.
        QVERIFY(!r->worker->program_timer());
        QCOMPARE(programs.size(), 0);
        QCOMPARE(r->worker->findChildren<QTimer*>().size(), 2);
    }

    // The worker builds its own parser from the settings while it is constructed, so a bad
    // expression shows up there and not at the first poll. parser_ was made before the change and
    // is not affected.
    void construction_fails_on_a_bad_expression()
    {
        cfg_.line_regex = QStringLiteral("(unclosed");
        QVERIFY_THROWS_EXCEPTION(ValueError, rig());
    }
};

// The guiless form creates a QCoreApplication, which gives the timers and queued calls their event
// loop without needing a display. The moc file is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
