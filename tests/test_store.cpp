/*
 * Exercises the event store on real SQLite files: making and upgrading them, storing polls with or
 * without a duplicate check, resuming reads in pieces, acknowledging, parsing again, and living
 * with locks, damage and files that vanish. init() gives each case and data row a path of its own.
 * Events come from lines() through the default parser, go in through commit_poll() with a position
 * from state_at(), and are checked through the store's reads and through query(), which sees what
 * is committed. Cases that need a thread to keep its connection between polls run them on a
 * PollingThread with poll_on().
 */
#include "app/core/config.h"
#include "app/events/history_file.h"
#include "app/events/parser.h"
#include "app/events/schema.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "support/damaged_files.h"
#include "support/file_locks.h"
#include "support/file_size_limit.h"
#include "support/sqlite_neighbour.h"

#include "support/listed.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The default rules give this line category SYS and severity FALHA, so cases use it wherever a
// pending fault is needed; the one-letter lines stored beside it are not faults. STORED_ROW below
// holds the same raw text under severity INFO, which makes a new parse of that row visible.
const QString FAULT_LINE = QStringLiteral("2024-05-14 07:31:02 1523.28965/04 SYS : Paragem local ativa");

const LineParser& default_parser()
{
    // Built at the first call and then shared. The language makes the initialisation of a local
    // static safe between threads, which matters because jobs on worker threads call lines() too.
    // The parser is const, so the callers cannot change the rules for one another.
    static const LineParser parser = LineParser::from_config(AppConfig{});
    return parser;
}

Event line(const QString& raw, const QString& robot = QStringLiteral("r1"))
{
    return default_parser().parse(robot, raw);
}

// The robot set here is not what decides where a row belongs. Several cases build events with the
// default r1 and commit them under r2, then find them under r2: the robot given to commit_poll()
// is the one the row is stored for.
EventList lines(const QStringList& raws, const QString& robot = QStringLiteral("r1"))
{
    EventList events;
    for (const QString& raw : raws)
        events.append(line(raw, robot));
    return events;
}

QStringList raws_of(const EventList& events)
{
    QStringList raws;
    for (const Event& event : events)
        raws.append(event.raw);
    return raws;
}

TailState state_at(std::int64_t offset)
{
    // The offset is the one part that varies, so comparing a loaded state with state_at(n) tells
    // which poll's position is in the file. The empty optional at the end means that no read anew
    // is going on; cases about such reads set reread_after_row on the copy they get.
    return TailState{QStringLiteral("history_1.log"), offset, QByteArray("anchor"), QByteArray(), std::nullopt};
}

// One text per row of a single-column query named "v".
QStringList query(const QString& path, const char* sql)
{
    // A plain connection of its own, opened and closed within the call, so it reads what has been
    // committed to the file at the path and not what a store's connection may still hold open.
    // That also makes it a check of which file is at the path after one was moved or deleted. The
    // statement must name its column v.
    sqlite::Connection connection(path);
    sqlite::Statement statement(connection, sql);
    QStringList rows;
    while (statement.step())
        rows.append(statement.text("v"));
    return rows;
}

// Every stored value, to show that a failed write changed nothing.
QStringList snapshot(const QString& path)
{
    // In SQL a NULL joined to text gives NULL, so the nullable file_name needs ifnull, or its
    // whole row would come back blank. The byte columns go through hex() because they may hold
    // zero or non-text bytes. The update time and reread_after_row of tail_state are left out, so
    // a change to those alone would not show.
    return query(path, "SELECT id || '|' || robot_id || '|' || received_at || '|' || log_ts || '|' || code || '|' ||"
                       " category || '|' || severity || '|' || text || '|' || raw || '|' || raw_hash || '|' ||"
                       " is_history || '|' || acked AS v FROM events ORDER BY id")
        + query(path, "SELECT robot_id || '|' || ifnull(file_name, '-') || '|' || offset || '|' || hex(tail) || '|' ||"
                      " hex(partial) AS v FROM tail_state ORDER BY robot_id");
}

#ifndef Q_OS_WIN
// Qt's permission flags do not have the octal layout of Unix modes, so the nine bits are mapped
// one by one. For example 0644 has 0400, 0200, 0040 and 0004 set and gives ReadOwner, WriteOwner,
// ReadGroup and ReadOther. Bits above 0777 are dropped.
QFile::Permissions mode_bits(int mode)
{
    QFile::Permissions permissions;
    const std::pair<int, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0100, QFile::ExeOwner},
        {0040, QFile::ReadGroup}, {0020, QFile::WriteGroup}, {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther}, {0002, QFile::WriteOther}, {0001, QFile::ExeOther}};
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

int mode_of(const QString& path)
{
    // lstat describes a link itself and not its target, so a link at the path is not mistaken for
    // the file behind it. The mask keeps the set-id and sticky bits along with the nine permission
    // bits. A missing file gives -1, which equals no mode a case expects.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
#endif

// A thread of its own that keeps its connection from job to job, as a
// robot worker's thread does.
class PollingThread {
public:
    // The new thread enters serve() at once and may run before the constructor returns, so it must
    // find the mutex, the condition variable and the job already made. Members are built in the
    // order of their declaration, not of this list.
    PollingThread()
        : thread_([this] { serve(); })
    {
    }
    ~PollingThread()
    {
        {
            // Set under the mutex: without it the change could fall between serve()'s test of its
            // condition and its sleep, and the wake-up would be lost. The join must follow the
            // unlock, since serve() needs the mutex to see the flag, and must end before the
            // members it uses are destroyed.
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The thread's lambda holds this object's address, so a copy would leave the thread serving
    // the first one. Declaring the copy operations also keeps the compiler from supplying moves.
    PollingThread(const PollingThread&) = delete;
    PollingThread& operator=(const PollingThread&) = delete;

    // Runs `job` on the thread and waits for it: empty, or how it failed.
    QString run(std::function<void()> job)
    {
        // Hands over one job and blocks until serve() has emptied job_ again. The caller must be a
        // single thread outside the job: a second caller could overwrite a job not yet begun, and
        // a job that called run() would block on the mutex it is run under. Data the job captures
        // by reference may be read as soon as this returns. Taking the failure out clears it for
        // the next run.
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !job_; });
        return std::exchange(failure_, {});
    }

private:
    void serve()
    {
        // The mutex stays held while a job runs and is given up only inside the wait, so run()
        // cannot return in the middle of a job. Jobs run one after another on this same thread,
        // which is what keeps its database connection the same from poll to poll.
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || job_; });
            // A job handed over before the end was asked for is still run; the thread leaves when
            // it wakes with none to do.
            if (!job_)
                return;
            // An exception that left the thread's function would end the whole program, so the
            // failure is turned into text for run() to give back. Only types derived from
            // std::exception are caught. The text is written before job_ is emptied, as the empty
            // job is what releases the waiting caller.
            try {
                job_();
            } catch (const std::exception& e) {
                failure_ = describe_error(e);
            }
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    // One variable serves both directions: a new job or the end wakes serve(), an emptied job
    // wakes run(). Each side tests its own condition again, so a wake-up meant for the other does
    // no harm.
    std::condition_variable changed_;
    // Empty means idle. Both waits test it, so an empty function given to run() would return at
    // once with nothing done.
    std::function<void()> job_;
    QString failure_;
    bool ending_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

// A robot's poll on a worker's thread: its position loaded, then its lines
// and position stored with the log folder it listed.
struct Poll {
    QString robot;
    TailState state;
    QStringList raws;
    // Defaulted so that a poll that lists no folder can leave it out of the braces, as in {"r1",
    // state_at(20), {"depois 1"}}. Such a poll changes nothing stored about the folder.
    LogTimesChange folder = {};
};

// Makes the poll on the thread: empty, or how it failed. The position it
// loaded goes to `loaded`.
QString poll_on(PollingThread& thread, Store& store, const Poll& poll, TailState* loaded = nullptr)
{
    // Loading and storing go in one job, as a worker's poll does, so that both use the thread's
    // connection. The order matters where the file is replaced between polls: the load is the
    // first to meet the new file, and what it returns shows where the worker goes on. The write to
    // `loaded` is over before run() returns. No ReadAnew is given, so the lines are stored without
    // a duplicate check.
    return thread.run([&] {
        const TailState state = store.load_state(poll.robot);
        if (loaded)
            *loaded = state;
        EventList events = lines(poll.raws, poll.robot);
        store.commit_poll(poll.robot, poll.state, events, std::nullopt, poll.folder);
    });
}

// Takes the cursor by value because reading uses it up. An empty batch marks the end, so the loop
// asks once more after the last rows, and a history without events gives an empty list at the
// first call.
EventList drain(EventCursor cursor)
{
    EventList all;
    for (EventList batch = cursor.next_batch(); !batch.isEmpty(); batch = cursor.next_batch())
        all += batch;
    return all;
}

// An events table as the first versions wrote it: no category column.
const char* const VERSION_0_EVENTS =
    "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, robot_id TEXT NOT NULL,"
    " received_at TEXT NOT NULL, log_ts TEXT NOT NULL DEFAULT '', code TEXT NOT NULL DEFAULT '',"
    " severity TEXT NOT NULL, text TEXT NOT NULL, raw TEXT NOT NULL, raw_hash TEXT NOT NULL,"
    " is_history INTEGER NOT NULL DEFAULT 0, acked INTEGER NOT NULL DEFAULT 0);";
// The indexes of a file as this version leaves it, by name.
const QStringList EVERY_INDEX = {"ix_events_robot_hash", "ix_events_robot_mode_lines", "ix_events_robot_newest",
                                 "ix_events_robot_pending", "ix_events_unacked"};
// The indexes the previous version added, one of them since replaced.
const char* const PREVIOUS_INDEXES =
    "CREATE INDEX ix_events_robot_newest ON events(robot_id, id);"
    "CREATE INDEX ix_events_robot_mode ON events(robot_id, COALESCE(NULLIF(log_ts, ''), received_at), id)"
    " WHERE (text LIKE '%tema em%tado%' OR text LIKE '%tem%tate%');";

// Names no category, so it fits the table of version 0 as well as the later ones. Severity INFO,
// the text 'velho' and the hash 'x' disagree with what the default parser makes of raw, so a new
// parse has to change the row. The acknowledgement is set because it must survive that parse.
const char* const STORED_ROW =
    "INSERT INTO events (robot_id, received_at, severity, text, raw, raw_hash, acked)"
    " VALUES ('r1', '2024-05-14 07:31:05', 'INFO', 'velho', '2024-05-14 07:31:02 1523.28965/04 SYS : Paragem local ativa',"
    " 'x', 1);";

}  // namespace

class TestStore : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run; the files of different cases lie side by side in it, kept
    // apart by their names.
    QTemporaryDir dir_;
    QString path_;

    void create_fixture(const QString& script)
    {
        // The connection is a temporary, closed at the end of the statement, so the script's
        // changes are in the file and its locks are gone before the next line. Some cases also
        // call this while a store is open, to add or drop a trigger beneath it.
        sqlite::Connection(path_).execute_script(script.toUtf8().constData());
    }

    QStringList index_names() const
    {
        // The prefix leaves out the indexes SQLite makes by itself for keys, whose names begin
        // with sqlite_autoindex. The order by name makes the result comparable with EVERY_INDEX.
        return query(path_, "SELECT name AS v FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%' ORDER BY name");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        // The function's name keeps cases apart and the row's tag keeps data rows apart, so no row
        // finds the file of an earlier one. The tag comes after the extension: the row "version 2"
        // of upgrade() gets upgrade.dbversion_2. A function without rows has a null tag, which
        // adds nothing.
        path_ = dir_.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()) + QTest::currentDataTag())
                    .replace(QLatin1Char(' '), QLatin1Char('_'));
    }

    void new_file()
    {
        Store store(path_);
        QVERIFY(!store.needs_reprocess());
        // The rows for older files further down use this same text as their tables, so it has to
        // stay what those files hold. What was added later, such as reread_after_row and the
        // indexes, is made by the store beside it. A change of its length fails here.
        QCOMPARE(SCHEMA.size(), std::size_t(861));
        QCOMPARE(query(path_, "SELECT group_concat(name, ',') AS v FROM pragma_table_info('events')"),
                 QStringList{"id,robot_id,received_at,log_ts,code,category,severity,text,raw,raw_hash,is_history,acked"});
        // reread_after_row stands last because it is not in the base text but added to the table
        // afterwards. The upgrade cases look for it in the same place in older files, so a new
        // file and an upgraded one end with the same column here.
        QCOMPARE(query(path_, "SELECT group_concat(name, ',') AS v FROM pragma_table_info('tail_state')"),
                 QStringList{"robot_id,file_name,offset,tail,partial,updated_at,reread_after_row"});
        QCOMPARE(index_names(), EVERY_INDEX);
        QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"3"});
        QCOMPARE(query(path_, "SELECT journal_mode AS v FROM pragma_journal_mode"), QStringList{"wal"});
    }

    // The history, and the files SQLite keeps beside it, are for this user alone.
    void files_for_this_user_alone()
    {
#ifdef Q_OS_WIN
        QSKIP("the per-user application-data folder keeps its own rights");
#endif
        Store store(path_);
        EventList none;
        // A poll without events still writes the position. That write is needed because SQLite
        // creates the log and its shared-memory file when the database is first used, and the loop
        // below requires both to exist before it looks at their rights.
        store.commit_poll(QStringLiteral("r1"), TailState{}, none);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther;
        for (const QString& file : {path_, path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm")}) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QVERIFY2((QFileInfo(file).permissions() & others) == 0, qPrintable(file));
        }
    }

#ifndef Q_OS_WIN
    // Another program opening and closing the file, and writing to it,
    // while the store's connections are open (a database browser, a report
    // script, a backup tool): the process keeps its lock on the file through
    // every connection opened and every mode narrowed, so the last of the
    // other program's connections to close never takes itself for the last
    // user and deletes the log of changes under the store; every poll is
    // stored once and the file stays whole.
    void other_programs_beside_the_connections()
    {
        Store store(path_);
        // On Unix, closing one descriptor of a file drops the locks the process holds on it
        // through its others. A file opened beside SQLite's own connection, to check or narrow its
        // mode for example, could therefore lose the lock unseen. The same check is made again
        // after more connections have been opened and after the mode was narrowed.
        QVERIFY(holds_a_lock_on(path_));
        // Left more open by someone: narrowed while this thread's connection is open.
        QVERIFY(QFile::setPermissions(path_, mode_bits(0644)));
        constexpr int POLLS = 30;
        // Each poll brings the fault line again with one new line, and ReadAnew{} asks for the
        // duplicate check. Poll 0 stores both, the later ones only their new line, so a robot ends
        // with 30 + 1 rows. A lost duplicate check would show as repeated fault lines, a lost poll
        // as a gap in the numbers.
        const auto poll = [&](const QString& robot, int n) {
            store.load_state(robot);
            EventList events = lines({FAULT_LINE, QStringLiteral("%1 linha %2").arg(robot).arg(n)});
            store.commit_poll(robot, state_at(n), events, ReadAnew{});
        };
        std::atomic<int> polled = 0;
        std::atomic<bool> may_go_on = false;
        QString failure;
        std::thread worker([&] {
            try {
                for (int n = 0; n < POLLS; ++n) {
                    poll(QStringLiteral("r2"), n);
                    ++polled;
                    // After its first poll the worker stands still with its connection open, so
                    // the mode and the lock can be looked at while both threads' connections exist
                    // and before the other programs start. From the second poll on the condition
                    // is false and it runs freely.
                    while (n == 0 && !may_go_on)
                        std::this_thread::yield();
                }
            } catch (const std::exception& e) {
                failure = describe_error(e);
            }
        });
        while (polled == 0 && failure.isEmpty())
            std::this_thread::yield();
        // The mode was widened to 0644 while this thread's connection was open, and opening the
        // worker's connection brought it back. Waiting for the first poll above makes sure that
        // opening has happened.
        QCOMPARE(mode_of(path_), 0600);
        // Noted here but checked after the join: a failed check returns from the function, and
        // destroying a std::thread that is still joinable ends the program. The worker's failure
        // text is kept back until then for the same reason.
        const bool held = holds_a_lock_on(path_);
        {
            SqliteNeighbour reopening(SqliteNeighbour::Mode::Reopen, path_);
            SqliteNeighbour writing(SqliteNeighbour::Mode::Write, path_);
            may_go_on = true;
            for (int n = 0; n < POLLS; ++n)
                poll(QStringLiteral("r1"), n);
            worker.join();
            // Looked at while both neighbours are still running. If the store's lock were gone, a
            // neighbour closing its connection would count as the last user of the file, and
            // SQLite would then delete the log that the store is still writing to.
            QVERIFY(holds_a_lock_on(path_));
            QVERIFY(QFileInfo::exists(path_ + QStringLiteral("-wal")));
            QByteArray outside_failure;
            QVERIFY(reopening.stop(&outside_failure) > 0);
            QVERIFY(writing.stop(&outside_failure) > 0);
            QCOMPARE(outside_failure, QByteArray());
        }
        QCOMPARE(failure, QString());
        QVERIFY(held);
        for (const QString robot : {"r1", "r2"}) {
            // recent_events() gives the newest first, so the numbers run down from 29 to 0 and the
            // fault line, stored as the first row of the first poll, comes last.
            QStringList expected;
            for (int n = POLLS - 1; n >= 0; --n)
                expected.append(QStringLiteral("%1 linha %2").arg(robot).arg(n));
            expected.append(FAULT_LINE);
            QCOMPARE(raws_of(store.recent_events(QStringList{robot})), expected);
            QCOMPARE(store.load_state(robot), state_at(POLLS - 1));
        }
        QCOMPARE(query(path_, "SELECT integrity_check AS v FROM pragma_integrity_check"), QStringList{"ok"});
        QVERIFY(query(path_, "SELECT count(*) AS v FROM neighbour").at(0).toInt() > 0);
    }

    // Side files left by an earlier run (over a read-only history, say) are
    // made this user's alone and writable again when the history is, by path
    // and before the first connection reads them.
    void side_files_made_writable_with_the_history_data()
    {
        QTest::addColumn<int>("history_mode");
        QTest::addColumn<int>("side_mode");
        QTest::newRow("read-only side files") << 0600 << 0444;
        QTest::newRow("side files open to all") << 0644 << 0666;
    }

    void side_files_made_writable_with_the_history()
    {
        QFETCH(int, history_mode);
        QFETCH(int, side_mode);
        {
            Store store(path_);
            EventList events = lines({"a"});
            store.commit_poll("r1", state_at(1), events);
        }
        QVERIFY(QFile::setPermissions(path_, mode_bits(history_mode)));
        // Not empty, as a run leaves them (SQLite itself gives an empty one the history's mode).
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile file(path_ + side);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(32768, '\0')), qint64(32768));
            QVERIFY(file.setPermissions(mode_bits(side_mode)));
        }
        // The side files hold nothing but zeros, so SQLite finds no valid log header in them and
        // the row "a" stays readable from the main file. Their modes must be mended before that
        // first connection, because a read-only log would stop the write that follows.
        Store store(path_);
        for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QCOMPARE(mode_of(path_ + side), 0600);
        EventList events = lines({"b"});
        store.commit_poll("r1", state_at(2), events);
        // One row from before and one from now: the log was writable, and the leftover side files
        // took nothing from the history.
        QCOMPARE(store.count_events(), std::int64_t(2));
    }

    // A link at the history's name, or at one of its side files, put there
    // by someone else in a data folder others can write: never followed,
    // and the reason says so.
    void link_at_the_history_is_refused_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("events.db") << QString();
        QTest::newRow("-wal") << QStringLiteral("-wal");
        QTest::newRow("-shm") << QStringLiteral("-shm");
    }

    void link_at_the_history_is_refused()
    {
        QFETCH(QString, linked);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("alvo"));
        // For a link at the main name the target is a real history, so following it would have
        // worked. The refusal can therefore come only from the link itself and not from an
        // unreadable file. A side file's target can be empty.
        if (linked.isEmpty()) {
            Store(target).close();
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The listing and the bytes of the target are taken before the attempt, since following
        // the link could show in two ways: as side files made next to the target or as a change
        // within it.
        const QStringList before = QDir(elsewhere.path()).entryList(QDir::Files);
        const QByteArray content = [&] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(QFile::link(target, path_ + linked));
        try {
            Store store(path_);
            QFAIL("the link was followed");
        } catch (const sqlite::DatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("é um link que o programa não criou")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(path_ + linked), qPrintable(e.message()));
        }
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), before);
        // With only a side file linked, the history itself is made by the same opening before the
        // refusal, and already for this user alone.
        if (!linked.isEmpty())
            QCOMPARE(mode_of(path_), 0600);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    // A file of another user at the history's name, or at one of its side
    // files, put there in a data folder others can write (plain, or a second
    // name of a file they keep elsewhere), or a file of this user with a
    // second name elsewhere: never opened as the history, left as it is, and
    // the reason says which file and what to do. Nothing is made beside it.
    void file_of_another_user_at_the_history_is_refused_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        const QString theirs = QStringLiteral("pertence a outro usuário");
        const QString named = QStringLiteral("tem mais de um nome");
        QTest::newRow("events.db, empty, of another user") << QString() << "empty" << theirs;
        QTest::newRow("events.db, a history of another user") << QString() << "history" << theirs;
        QTest::newRow("events.db, a second name of another user's file") << QString() << "their link" << theirs;
        QTest::newRow("events.db, a second name of another user's text") << QString() << "their text" << theirs;
        QTest::newRow("events.db, a second name of this user's history") << QString() << "own link" << named;
        QTest::newRow("-wal of another user") << "-wal" << "empty" << theirs;
        QTest::newRow("-shm of another user") << "-shm" << "empty" << theirs;
        QTest::newRow("-wal, a second name of this user's file") << "-wal" << "own link" << named;
    }

    void file_of_another_user_at_the_history_is_refused()
    {
        QFETCH(QString, at);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        // Only root may give a file away. Without it the rows about another user could not be set
        // up, so the whole function is skipped, the rows about a second name included.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        if (!at.isEmpty())
            Store(path_).close();
        QTemporaryDir elsewhere;
        // Made in another folder first and then brought in by rename or by a second name, so that
        // the owner and the content are settled before the file appears at the history's path.
        // Both folders are temporary ones, since a hard link cannot cross file systems.
        const QString kept = elsewhere.filePath(QStringLiteral("deles"));
        const QString file = path_ + at;
        QFile::remove(file);
        // A valid history is used where the content would be acceptable: another user's history,
        // and this user's own under a second name. The refusal then rests on the owner or on the
        // number of names, not on what is inside.
        if (what == u"history" || (what == u"own link" && at.isEmpty())) {
            Store(kept).close();
        } else {
            QFile made(kept);
            QVERIFY(made.open(QIODevice::WriteOnly));
            if (what == u"their text")
                made.write("anotações de outra pessoa\n");
        }
        if (what != u"own link")
            QCOMPARE(::chown(QFile::encodeName(kept).constData(), 65534, 65534), 0);
        // Open to all, so that missing rights cannot be the reason for the refusal. The same mode
        // is looked for at the end, to show that the refused file was not narrowed as an accepted
        // history is.
        QVERIFY(QFile::setPermissions(kept, mode_bits(0666)));
        // link() gives the file a second name and leaves the first in place, which raises its link
        // count to 2; the rename moves its one name. For a file of another user the owner is the
        // expected reason in both cases, although a linked one has two names as well.
        if (what.endsWith(u"link") || what == u"their text")
            QCOMPARE(::link(QFile::encodeName(kept).constData(), QFile::encodeName(file).constData()), 0);
        else
            QVERIFY(QFile::rename(kept, file));
        const QString original = what.endsWith(u"link") || what == u"their text" ? kept : file;
        const QByteArray content = [&] {
            QFile f(original);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QStringList beside = QDir(dir_.path()).entryList({QFileInfo(path_).fileName() + u'*'}, QDir::Files);

        // Both ways into the file are tried: the look at it before the start and the opening
        // itself. Neither may change it, so the second pass finds the same state as the first, and
        // one comparison after the loop covers both.
        for (const bool preparing : {true, false}) {
            try {
                if (preparing)
                    Store::history_to_prepare(path_);
                else
                    Store store(path_);
                QFAIL(preparing ? "the file was read to prepare it" : "the file was opened as the history");
            } catch (const sqlite::DatabaseError& e) {
                QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
                QVERIFY2(e.message().contains(file), qPrintable(e.message()));
                // The message is already in the user's words, so reason() has nothing to add. It
                // is also not reported as damage, which is a separate condition with its own
                // handling at start.
                QCOMPARE(e.reason(), e.message());
                QVERIFY(!e.damaged());
            }
        }
        QCOMPARE(QDir(dir_.path()).entryList({QFileInfo(path_).fileName() + u'*'}, QDir::Files), beside);
        QCOMPARE(mode_of(original), 0666);
        QFile f(original);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // The files SQLite makes beside the history are for this user alone,
    // whatever rights the history itself was left with.
    void side_files_made_for_this_user_alone_data()
    {
        QTest::addColumn<int>("history_mode");
        QTest::newRow("history open to others") << 0644;
        QTest::newRow("history executable") << 0700;
        QTest::newRow("history for this user") << 0600;
    }

    void side_files_made_for_this_user_alone()
    {
        QFETCH(int, history_mode);
        Store(path_).close();
        // Closing the last connection lets SQLite write the log into the file and remove it. The
        // side files seen below are therefore made by the second opening, under the rights just
        // set, and are not left over from the first.
        QVERIFY(!QFileInfo::exists(path_ + QStringLiteral("-wal")));
        QVERIFY(QFile::setPermissions(path_, mode_bits(history_mode)));
        // SQLite gives a log and its shared-memory file the mode of the database. With the history
        // at 0644 they would be readable by others, so the history has to be narrowed before they
        // are made. The row with 0700 shows that the execute right goes as well.
        Store store(path_);
        EventList events = lines({"a"});
        store.commit_poll("r1", state_at(1), events);
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QCOMPARE(mode_of(path_ + side), 0600);
    }
#endif

    // Another program holding the write lock at start (a backup tool, a
    // database browser's write): a file of this version opens without
    // writing, however long the lock is held; one that must gain what this
    // version added waits for the lock as a poll does.
    void start_beside_a_held_lock_data()
    {
        QTest::addColumn<bool>("to_upgrade");
        QTest::addColumn<int>("hold_ms");
        QTest::addColumn<int>("busy_timeout_ms");
        QTest::newRow("file of this version, lock past the busy timeout") << false << 60000 << 300;
        QTest::newRow("file to upgrade, lock within the busy timeout") << true << 1000 << BUSY_TIMEOUT_MS;
    }

    void start_beside_a_held_lock()
    {
        QFETCH(bool, to_upgrade);
        QFETCH(int, hold_ms);
        QFETCH(int, busy_timeout_ms);
        Store(path_).close();
        // The column is taken out while user_version stays at 3, so the version number alone would
        // call this file current. The store has to look at the tables themselves to see what is
        // missing.
        if (to_upgrade)
            create_fixture("ALTER TABLE tail_state DROP COLUMN reread_after_row;");
        // In the first row the lock is held for 60 s against a timeout of 300 ms, so an opening
        // that tried to write would fail. In the second it is held for 1 s, well within the
        // timeout, and the upgrade has to wait for it and then go through.
        SqliteNeighbour holder(SqliteNeighbour::Mode::Hold, path_, hold_ms);
        try {
            Store store(path_, busy_timeout_ms);
            QVERIFY(!store.needs_reprocess());
            QCOMPARE(store.load_state("r1"), TailState{});
            QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"3"});
        } catch (const sqlite::DatabaseError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM pragma_table_info('tail_state')"
                              " WHERE name = 'reread_after_row'"),
                 QStringList{"1"});
        QVERIFY(holder.stop() > 0);
    }

    // The file deleted while the program runs (with its data folder, say):
    // a thread's next connection makes it again, tables and all, for this
    // user alone, and a connection kept open leaves the deleted file, so
    // what every thread stores and reads is in the one file at the path.
    void file_deleted_while_the_program_runs()
    {
        Store store(path_);
        EventList before = lines({"a"});
        store.commit_poll("r1", state_at(10), before);
        // This thread's connection is still open on the deleted file. On Unix such a file lives on
        // without a name, so writes to it would succeed and be lost; the connection has to notice
        // and leave it.
        for (const QString& file : {path_, path_ + QStringLiteral("-wal"), path_ + QStringLiteral("-shm")})
            QFile::remove(file);

        QString failure;
        // Begins as a value that neither the old nor the new file holds, so equality with an empty
        // state afterwards proves that the load ran. This thread had no position from earlier, so
        // it begins at nothing, unlike the workers of the next cases, which carry theirs over.
        TailState loaded = state_at(1);
        std::thread worker([&] {
            try {
                loaded = store.load_state("r1");
                EventList events = lines({FAULT_LINE});
                store.commit_poll("r1", state_at(20), events, ReadAnew{});
                store.close();
            } catch (const std::exception& e) {
                failure = describe_error(e);
            }
        });
        worker.join();
        QCOMPARE(failure, QString());
        QCOMPARE(loaded, TailState{});
#ifndef Q_OS_WIN
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(path_).permissions() & others, QFileDevice::Permissions());
#endif
        // Read on the thread whose connection was open on the deleted file. Finding the worker's
        // line and not "a" shows that this connection moved to the new file too; the
        // acknowledgement that follows shows that its writes go there as well.
        const EventList stored = store.recent_events();
        QCOMPARE(raws_of(stored), QStringList{FAULT_LINE});
        QVERIFY(!stored.at(0).acked);
        store.ack({*stored.at(0).id});
        QCOMPARE(query(path_, "SELECT acked AS v FROM events"), QStringList{"1"});
        QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"3"});
        QCOMPARE(index_names(), EVERY_INDEX);
        QVERIFY(!Store(path_).needs_reprocess());
    }

#ifndef Q_OS_WIN
    // The file moved away, or deleted, while a worker's connection is open
    // on it, with or without its side files: the worker goes on in the file
    // now at the path where it was, with its log folder, sizes and the
    // folder as first seen, and the
    // lines it stores from then on are there, each once. A file moved away
    // keeps what was stored in it.
    void file_moved_or_deleted_under_a_worker_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("side_files_stay");
        QTest::newRow("moved away, side files left") << "moved" << true;
        QTest::newRow("deleted, side files left") << "deleted" << true;
        QTest::newRow("moved away with its side files") << "moved" << false;
        QTest::newRow("deleted with its side files") << "deleted" << false;
    }

    void file_moved_or_deleted_under_a_worker()
    {
        QFETCH(QString, how);
        QFETCH(bool, side_files_stay);
        Store store(path_);
        store.recent_events();  // this thread's connection stays open on the file, as the window's does
        PollingThread worker;
        // The four parts are the times to put, the names to drop, the sizes and the files as first
        // seen. All but the empty second part are compared below, since the worker must bring them
        // into a file that has none of them.
        const LogTimesChange folder{{{"history_1.log", "20240514073102"}, {"history_0.log", "20240513000000"}},
                                    {},
                                    {{"history_1.log", 4321}, {"history_0.log", 99}},
                                    {{"2024-05-14 07:31:02 linha\n", 4321}}};
        QCOMPARE(poll_on(worker, store, {"r1", state_at(10), {"antes 1", "antes 2"}, folder}), QString());
        QVERIFY(QFileInfo::exists(path_ + QStringLiteral("-wal")));

        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("guardado.db"));
        // When the side files stay, the log left at the path belongs to the file that has gone,
        // and the new file must not take it in. When they go along, they get the moved file's name
        // plus the same suffix, because SQLite finds a log by its database's name.
        for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (!side.isEmpty() && side_files_stay)
                continue;
            QVERIFY(how == u"moved" ? QFile::rename(path_ + side, moved + side) : QFile::remove(path_ + side));
        }

        TailState loaded;
        QCOMPARE(poll_on(worker, store, {"r1", state_at(20), {"depois 1"}}, &loaded), QString());
        // The new file has no position for r1, so 10 can come only from what the store kept of
        // this thread's earlier poll. Starting again at 0 would read the whole log again and store
        // its lines a second time.
        QCOMPARE(loaded, state_at(10));
        QCOMPARE(poll_on(worker, store, {"r1", state_at(30), {"depois 2"}}), QString());
        LogTimes times;
        LogSizes sizes;
        FirstSights sights;
        QCOMPARE(worker.run([&] {
            times = store.load_log_times("r1");
            sizes = store.load_log_sizes("r1");
            sights = store.load_first_sights("r1");
        }),
                 QString());
        QCOMPARE(times, folder.put);
        QCOMPARE(sizes, folder.sizes);
        QCOMPARE(sights, folder.first_sights);

        // The lines from before the move are not copied over: the new history begins with what was
        // stored after it. This read is made on the window's thread, whose connection was opened
        // on the old file.
        QCOMPARE(raws_of(store.recent_events()), (QStringList{"depois 2", "depois 1"}));
        QCOMPARE(query(path_, "SELECT raw AS v FROM events ORDER BY id"), (QStringList{"depois 1", "depois 2"}));
        QCOMPARE(query(path_, "SELECT offset AS v FROM tail_state"), QStringList{"30"});
        QCOMPARE(query(path_, "SELECT integrity_check AS v FROM pragma_integrity_check"), QStringList{"ok"});
        QCOMPARE(index_names(), EVERY_INDEX);
        if (how == u"moved") {
            // Holds for the row that left the log behind at the old path too, so the two lines
            // must have been written into the main file and not be in the log alone.
            QCOMPARE(query(moved, "SELECT raw AS v FROM events ORDER BY id"), (QStringList{"antes 1", "antes 2"}));
            QCOMPARE(query(moved, "SELECT integrity_check AS v FROM pragma_integrity_check"), QStringList{"ok"});
        }
    }

    // A poll that waits for the write lock while the file is moved away or
    // deleted (another program held the lock meanwhile): what it stores goes
    // to the file now at the path, not the one that left it, and the next
    // poll goes on from there.
    void file_moved_while_a_poll_waits_for_the_write_lock_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("side_files_stay");
        QTest::newRow("deleted with its side files") << "deleted" << false;
        QTest::newRow("deleted, side files left") << "deleted" << true;
        QTest::newRow("moved away, side files left") << "moved" << true;
    }

    void file_moved_while_a_poll_waits_for_the_write_lock()
    {
        QFETCH(QString, how);
        QFETCH(bool, side_files_stay);
        Store store(path_);
        PollingThread worker;
        QCOMPARE(poll_on(worker, store, {"r1", state_at(10), {"antes"}}), QString());

        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("guardado.db"));
        int asked = 0;
        // The hook runs when the write lock is asked for, after load_state() has read the old
        // file. That is the moment at which another program could have moved the file during the
        // wait. Only the first call acts, since the lock may be asked for again in the new file,
        // and moving that one too would undo what is being checked.
        set_before_write_lock_for_tests([&] {
            if (asked++ > 0)
                return;
            for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                if (!side.isEmpty() && side_files_stay)
                    continue;
                if (how == u"moved")
                    QFile::rename(path_ + side, moved + side);
                else
                    QFile::remove(path_ + side);
            }
        });
        QStringList stored;
        const QString failure = worker.run([&] {
            store.load_state("r1");
            EventList events = lines({FAULT_LINE, "durante"});
            stored = raws_of(store.commit_poll("r1", state_at(20), events));
        });
        // Taken out before the checks, because a failed check returns from the function and the
        // hook refers to its local variables.
        set_before_write_lock_for_tests({});
        QCOMPARE(failure, QString());
        QCOMPARE(stored, (QStringList{FAULT_LINE, "durante"}));
        QVERIFY(asked > 0);

        TailState loaded;
        QCOMPARE(poll_on(worker, store, {"r1", state_at(30), {"depois"}}, &loaded), QString());
        // The position 20 was stored by the poll that met the move, so the next poll goes on from
        // it and not from 10, which was the last position in the old file.
        QCOMPARE(loaded, state_at(20));
        QCOMPARE(query(path_, "SELECT raw AS v FROM events ORDER BY id"), (QStringList{FAULT_LINE, "durante", "depois"}));
        QCOMPARE(query(path_, "SELECT integrity_check AS v FROM pragma_integrity_check"), QStringList{"ok"});
        if (how == u"moved")
            QCOMPARE(query(moved, "SELECT raw AS v FROM events ORDER BY id"), QStringList{"antes"});
    }

    // A read anew in pieces whose piece waited for the write lock while the
    // file was deleted: it goes on in the new file, where none of the rows
    // came before the read, so a later piece's copy of a line the read
    // stored there is stored too.
    void read_anew_goes_on_in_the_file_at_the_path_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("skips taken from the file at each piece") << false;
        QTest::newRow("skips held from piece to piece") << true;
    }

    void read_anew_goes_on_in_the_file_at_the_path()
    {
        QFETCH(bool, held);
        // Declared before the store and the worker, and so destroyed after them, since the pieces
        // pass its address. Handing in the tallies or null makes the two rows: skips held in
        // memory from piece to piece, or taken from the file each time.
        SkipTallies tallies;
        Store store(path_);
        PollingThread worker;
        QCOMPARE(poll_on(worker, store, {"r1", state_at(10), {"a"}}), QString());
        std::int64_t began_after = 0;
        QStringList stored;
        const auto piece = [&](ReadAnew::Piece kind, const QStringList& raws, std::int64_t offset) {
            return worker.run([&] {
                // A later piece takes the row that the read began after from the saved position,
                // not from the variable, as a worker does that knows nothing but the file. That
                // row must be there by then, since the optional is dereferenced below; the first
                // piece has saved it.
                const TailState saved = store.load_state("r1");
                if (kind == ReadAnew::Piece::First)
                    began_after = store.last_row_id();
                TailState state = state_at(offset);
                state.reread_after_row = kind == ReadAnew::Piece::First ? began_after : saved.reread_after_row;
                EventList events = lines(raws);
                stored += raws_of(store.commit_poll("r1", state, events,
                                                    ReadAnew{kind, *state.reread_after_row, held ? &tallies : nullptr}));
            });
        };
        // "a" is row 1 and was stored before the read, so its copy is skipped and "b" is stored.
        // The read began after row 1.
        QCOMPARE(piece(ReadAnew::Piece::First, {"a", "b"}, 20), QString());
        set_before_write_lock_for_tests([&, done = false]() mutable {
            if (!std::exchange(done, true))
                QFile::remove(path_);
        });
        // The file is deleted as this piece asks for the write lock, so "b" and "c" become rows 1
        // and 2 of a new file. No row there is older than the read, so the boundary has to move
        // with it: with the old boundary of 1, row 1 would pass for a line from before, and the
        // "b" of the next piece would be skipped.
        QCOMPARE(piece(ReadAnew::Piece::Next, {"b", "c"}, 30), QString());
        set_before_write_lock_for_tests({});
        QCOMPARE(piece(ReadAnew::Piece::Next, {"b"}, 40), QString());
        QCOMPARE(stored, (QStringList{"b", "b", "c", "b"}));
        QCOMPARE(query(path_, "SELECT raw AS v FROM events ORDER BY id"), (QStringList{"b", "c", "b"}));
    }

    // An events.db of an older layout put in place of the file while the
    // program runs (a copy brought back from a backup): it is made what this
    // version keeps, as at start, and the worker goes on in it where it was.
    void older_file_put_back_while_the_program_runs_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("side_files_stay");
        const QString first = QString::fromUtf8(SCHEMA.data(), SCHEMA.size());
        QTest::newRow("the first versions' tables") << first << true;
        QTest::newRow("the first versions' tables, side files gone") << first << false;
        // A layout from between the first tables and the present ones: it has the log folder with
        // sizes and reread_after_row but not the tables of the skip tallies. An upgrade that adds
        // parts by stages must also start from such a middle one.
        QTest::newRow("without the skip tallies")
            << first + "ALTER TABLE tail_state ADD COLUMN reread_after_row INTEGER;"
                       "CREATE TABLE log_files (robot_id TEXT NOT NULL, name TEXT NOT NULL, modified TEXT NOT NULL,"
                       " size INTEGER, PRIMARY KEY (robot_id, name)) WITHOUT ROWID;"
            << true;
    }

    void older_file_put_back_while_the_program_runs()
    {
        QFETCH(QString, layout);
        QFETCH(bool, side_files_stay);
        Store store(path_);
        PollingThread worker;
        const LogTimesChange folder{{{"history_1.log", "20240514073102"}}, {}, {{"history_1.log", 4321}}};
        QCOMPARE(poll_on(worker, store, {"r1", state_at(10), {"antes"}, folder}), QString());

        QTemporaryDir elsewhere;
        const QString older = elsewhere.filePath(QStringLiteral("events.db"));
        {
            sqlite::Connection c(older);
            c.execute_script((layout + QString::fromUtf8(STORED_ROW) + "PRAGMA user_version = 2;").toUtf8().constData());
        }
        if (!side_files_stay) {
            QFile::remove(path_ + QStringLiteral("-wal"));
            QFile::remove(path_ + QStringLiteral("-shm"));
        }
        // The system's rename puts the older file in place of the present one in a single step.
        // QFile::rename would refuse, because a file with the new name exists.
        QVERIFY(::rename(QFile::encodeName(older).constData(), QFile::encodeName(path_).constData()) == 0);

        for (int n = 0; n < 2; ++n) {
            TailState loaded;
            QCOMPARE(poll_on(worker, store, {"r1", state_at(20 + n), {QStringLiteral("depois %1").arg(n)}}, &loaded),
                     QString());
            // The first poll goes on from 10, the position the worker had in the file that was
            // replaced, since the older file has none. The second reads 20, which the first has
            // stored in the older file itself.
            QCOMPARE(loaded, state_at(n == 0 ? 10 : 20));
        }
        LogSizes sizes;
        QCOMPARE(worker.run([&] { sizes = store.load_log_sizes("r1"); }), QString());
        QCOMPARE(sizes, folder.sizes);
        QCOMPARE(query(path_, "SELECT raw AS v FROM events ORDER BY id"), (QStringList{FAULT_LINE, "depois 0", "depois 1"}));
        // The tables and indexes are brought up to date at once, but the version stays 2: the
        // stored row still carries the old parse, and writing 3 would hide that from the next
        // start.
        QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"2"});
        QCOMPARE(index_names(), EVERY_INDEX);
        QCOMPARE(query(path_, "SELECT integrity_check AS v FROM pragma_integrity_check"), QStringList{"ok"});
        // The rows of the older parse are parsed again at the next start.
        QVERIFY(Store(path_).needs_reprocess());
    }

    // The write-ahead log grown by a burst while another program read (a
    // long report) shrinks back once the reader is gone and the log is
    // written into the file, on every connection.
    void write_ahead_log_shrinks_after_a_burst()
    {
        Store store(path_);
        PollingThread worker;
        const QString wal = path_ + QStringLiteral("-wal");
        const auto burst = [&](int from, int polls) {
            for (int n = from; n < from + polls; ++n) {
                QStringList raws;
                for (int i = 0; i < 100; ++i)
                    raws.append(QStringLiteral("%1 linha longa de um surto de falhas %2.%3").arg(QString(200, u'x')).arg(n).arg(i));
                // A failed comparison inside the lambda returns from the lambda only, so it marks
                // the case as failed but the following statements still run.
                QCOMPARE(poll_on(worker, store, {"r1", state_at(n), raws}), QString());
            }
        };
        {
            SqliteNeighbour reader(SqliteNeighbour::Mode::Read, path_);
            // An open read keeps its view of the file, and SQLite cannot start the log over while
            // a reader still needs it. The 40 polls of 100 long lines therefore pile up in the
            // log, and the size check proves that the limit was really passed.
            burst(0, 40);
            QVERIFY2(QFileInfo(wal).size() > JOURNAL_SIZE_LIMIT, qPrintable(QString::number(QFileInfo(wal).size())));
            QVERIFY(reader.stop() > 0);
        }
        // The log does not shrink by the reader's leaving. It takes further commits, which can
        // write the log into the file, start it over and cut it to the limit.
        burst(40, 3);
        QVERIFY2(QFileInfo(wal).size() <= JOURNAL_SIZE_LIMIT, qPrintable(QString::number(QFileInfo(wal).size())));
        QCOMPARE(store.count_events(), std::int64_t(4300));
    }
#endif

    // Older files are brought up to date in place; the version of a file
    // whose events need a re-parse is written only by that re-parse.
    void upgrade_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("needs_reprocess");
        QTest::addColumn<QString>("version_before_reparse");
        QTest::addColumn<QString>("last_column");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("offset");

        const QString full = QString::fromUtf8(SCHEMA.data(), SCHEMA.size());
        // A column added to an existing table goes to its end, so category comes last here, while
        // tables made with it end in acked. The version stays 0 until the events have been parsed
        // again.
        QTest::newRow("version 0 without category")
            << QString(VERSION_0_EVENTS) + STORED_ROW + "PRAGMA user_version = 0;" << true << "0" << "category" << 1 << 0;
        QTest::newRow("version 2") << full + STORED_ROW + "PRAGMA user_version = 2;" << true << "2" << "acked" << 1 << 0;
        QTest::newRow("version 3") << full + STORED_ROW + "PRAGMA user_version = 3;" << false << "3" << "acked" << 1 << 0;
        QTest::newRow("version 3 with the previous indexes")
            << full + PREVIOUS_INDEXES + STORED_ROW + "PRAGMA user_version = 3;" << false << "3" << "acked" << 1 << 0;
        // A version above the present one is brought back to 3 without a new parse, as the rows
        // are expected to be usable as they stand.
        QTest::newRow("version 4") << full + STORED_ROW + "PRAGMA user_version = 4;" << false << "3" << "acked" << 1 << 0;
        // The file has no events table and version 0. The table is made, and with no rows to parse
        // again the version becomes 3 at once. The position 7 must survive: losing it would make
        // the robot's log be read from its beginning.
        QTest::newRow("tail_state only")
            << "CREATE TABLE tail_state (robot_id TEXT PRIMARY KEY, file_name TEXT, offset INTEGER NOT NULL,"
               " tail BLOB NOT NULL, partial BLOB NOT NULL, updated_at TEXT NOT NULL);"
               "INSERT INTO tail_state VALUES ('r1', 'h.log', 7, x'41', x'', '2024-01-01 00:00:00');"
            << false << "3" << "acked" << 0 << 7;
    }

    void upgrade()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, needs_reprocess);
        QFETCH(QString, version_before_reparse);
        QFETCH(QString, last_column);
        QFETCH(int, events);
        QFETCH(int, offset);

        create_fixture(fixture);
        {
            Store store(path_);
            QCOMPARE(store.needs_reprocess(), needs_reprocess);
            QCOMPARE(query(path_, "SELECT name AS v FROM pragma_table_info('events') ORDER BY cid DESC LIMIT 1"),
                     QStringList{last_column});
            QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{version_before_reparse});
            // Indexes newer than the file are made at once, also before the re-parse.
            QCOMPARE(index_names(), EVERY_INDEX);
            QCOMPARE(query(path_, "SELECT name AS v FROM pragma_table_info('tail_state') ORDER BY cid DESC LIMIT 1"),
                     QStringList{"reread_after_row"});
            const EventList stored = store.recent_events();
            QCOMPARE(stored.size(), events);
            // The category is still empty, also for files of version 3 and 4 whose row was stored
            // without one: opening changes the tables but not the parsed values of the rows.
            for (const Event& event : stored)
                QCOMPARE(event.category, QString());
            QCOMPARE(store.load_state("r1").offset, std::int64_t(offset));
        }
        // A start that ends before the re-parse has succeeded leaves the upgrade pending.
        QCOMPARE(Store(path_).needs_reprocess(), needs_reprocess);

        // The new parse is asked for in each row, also where it is not needed, so the results
        // below hold whichever version the file came from. It must give category and severity from
        // the raw text and leave the acknowledgement set. The row without events passes through
        // the loop without a check.
        Store store(path_);
        store.reprocess(default_parser(), DEFAULT_LOG_ENCODING);
        QVERIFY(!store.needs_reprocess());
        QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"3"});
        QVERIFY(!Store(path_).needs_reprocess());
        for (const Event& event : store.recent_events()) {
            QCOMPARE(event.category, QStringLiteral("SYS"));
            QCOMPARE(event.severity, QStringLiteral("FALHA"));
            QVERIFY(event.acked);
        }
    }

    void failed_reparse_keeps_upgrade_pending()
    {
        create_fixture(QString::fromUtf8(SCHEMA.data(), SCHEMA.size()) + STORED_ROW + "PRAGMA user_version = 2;");
        Store store(path_, 50);
        {
            // A second connection holds the write lock, and the store waits no longer than 50 ms
            // for it. The version is written by the parse itself, so a parse that could not write
            // leaves 2 in the file, and the store goes on reporting the need. Once the lock is
            // gone the same store succeeds, and the count 1 is the one stored row.
            sqlite::Connection other(path_);
            sqlite::Transaction lock(other);
            QVERIFY_THROWS_EXCEPTION(sqlite::DatabaseError, store.reprocess(default_parser()));
        }
        QVERIFY(store.needs_reprocess());
        QVERIFY(Store(path_).needs_reprocess());
        QCOMPARE(query(path_, "SELECT user_version AS v FROM pragma_user_version"), QStringList{"2"});
        QCOMPARE(store.reprocess(default_parser()), 1);
        QVERIFY(!Store(path_).needs_reprocess());
    }

    void tail_state_round_trip_data()
    {
        QTest::addColumn<std::optional<QString>>("file_name");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<std::optional<std::int64_t>>("reread_after_row");

        // Equal to what a robot without a row gets, with the difference that here a row is stored.
        // The null file name has to come back as null and not as an empty name.
        QTest::newRow("never read") << std::optional<QString>() << qint64(0) << QByteArray() << QByteArray()
                                    << std::optional<std::int64_t>();
        QTest::newRow("empty anchor") << std::optional<QString>("history_1.log") << qint64(0) << QByteArray()
                                      << QByteArray() << std::optional<std::int64_t>();
        // The offset is 2 to the power of 40, which does not fit 32 bits, and the anchor holds a
        // zero byte and 0xff. Its length is given because a C string would end at the zero.
        QTest::newRow("binary anchor") << std::optional<QString>(QStringLiteral("histórico.log")) << qint64(1LL << 40)
                                       << QByteArray("a\0\xff\r\n", 5) << QByteArray() << std::optional<std::int64_t>();
        QTest::newRow("partial line") << std::optional<QString>("h.log") << qint64(9) << QByteArray("x")
                                      << QByteArray("meia linha") << std::optional<std::int64_t>();
        // Zero is a real value here: the read began while the history held no row. It must not
        // come back as an empty optional, which would say that no read anew is going on.
        QTest::newRow("read anew going on") << std::optional<QString>("h.log") << qint64(2097152) << QByteArray("x")
                                            << QByteArray() << std::optional<std::int64_t>(0);
        QTest::newRow("read anew after a row") << std::optional<QString>("h.log") << qint64(9) << QByteArray("x")
                                               << QByteArray() << std::optional<std::int64_t>(41);
    }

    void tail_state_round_trip()
    {
        QFETCH(std::optional<QString>, file_name);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, tail);
        QFETCH(QByteArray, partial);
        QFETCH(std::optional<std::int64_t>, reread_after_row);

        Store store(path_);
        QCOMPARE(store.load_state("r1"), TailState());
        const TailState saved{file_name, offset, tail, partial, reread_after_row};
        EventList none;
        QVERIFY(store.commit_poll("r1", saved, none, ReadAnew{}).isEmpty());
        // Closed so that the load comes from the file through a new connection.
        store.close();
        const TailState loaded = store.load_state("r1");
        QCOMPARE(loaded, saved);
        // Qt counts a null and an empty byte array as equal, so the comparison above cannot tell
        // them apart. This check and the next do, and the column types below show the same in the
        // file.
        QVERIFY(!loaded.tail.isNull());
        QVERIFY(!loaded.partial.isNull());
        // Empty byte strings are stored as zero-length BLOBs, never NULL.
        QCOMPARE(query(path_, "SELECT typeof(tail) || ',' || typeof(partial) || ',' || typeof(file_name) AS v FROM tail_state"),
                 QStringList{QStringLiteral("blob,blob,") + (file_name ? "text" : "null")});
        QCOMPARE(store.load_state("r2"), TailState());

        // A forgotten position reads as that of a robot never seen. Forgetting one that was never
        // stored is no error.
        store.reset_state("r1");
        QCOMPARE(store.load_state("r1"), TailState());
        store.reset_state("nobody");
    }

    // A robot's log folder is stored with its position, in the same
    // transaction, and forgotten with it, as the folder first seen; a file of
    // an older version gains its tables at open, and one of the last version
    // the sizes' column.
    void log_times_round_trip_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("no folder table") << "CREATE TABLE tail_state (robot_id TEXT PRIMARY KEY, file_name TEXT,"
                                            " offset INTEGER NOT NULL, tail BLOB NOT NULL, partial BLOB NOT NULL,"
                                            " updated_at TEXT NOT NULL);";
        QTest::newRow("a folder table without sizes")
            << "CREATE TABLE log_files (robot_id TEXT NOT NULL, name TEXT NOT NULL, modified TEXT NOT NULL,"
               " PRIMARY KEY (robot_id, name)) WITHOUT ROWID;";
    }

    void log_times_round_trip()
    {
        QFETCH(QString, fixture);
        create_fixture(fixture);
        Store store(path_);
        QCOMPARE(store.load_log_times("r1"), LogTimes());
        EventList none;
        const LogTimes first{{"a.log", "20240101000000"}, {"b.log", ""}};
        // The empty time of b.log is kept as it is: a file listed without one is still a file of
        // the folder. r2 has a file of the same name, which shows that the rows are kept by robot
        // and name together.
        store.commit_poll("r1", TailState{}, none, ReadAnew{}, LogTimesChange{first, {}});
        store.commit_poll("r2", TailState{}, none, ReadAnew{}, LogTimesChange{{{"a.log", "x"}}, {}});
        QCOMPARE(store.load_log_times("r1"), first);

        QCOMPARE(store.load_log_sizes("r1"), LogSizes());

        // The listed sizes go with the texts; a name put without one loses its size.
        store.commit_poll("r1", TailState{}, none, ReadAnew{},
                          LogTimesChange{{{"a.log", "20240102000000"}}, {"b.log"}, {{"a.log", 1234}}});
        QCOMPARE(store.load_log_times("r1"), (LogTimes{{"a.log", "20240102000000"}}));
        QCOMPARE(store.load_log_sizes("r1"), (LogSizes{{"a.log", 1234}}));
        QCOMPARE(store.load_log_times("r2"), (LogTimes{{"a.log", "x"}}));
        store.commit_poll("r1", TailState{}, none, ReadAnew{}, LogTimesChange{{{"a.log", "20240103000000"}}, {}});
        QCOMPARE(store.load_log_sizes("r1"), LogSizes());

        // The files as first seen: stored once, whatever later polls say.
        QCOMPARE(store.load_first_sights("r1"), FirstSights());
        // The second text begins with a zero byte, so it has to be stored as bytes with a length.
        // The sizes 8 and 3000 also give the order for the comparison below, as the order in which
        // these come back is not relied on.
        const FirstSights seen{{"linha 1\n", 8}, {QByteArray("\0x\n", 3), 3000}};
        LogTimesChange first_poll;
        first_poll.first_sights = seen;
        store.commit_poll("r1", TailState{}, none, ReadAnew{}, first_poll);
        // The same sights are given twice and then none at all. Repeats must not add rows, and an
        // empty change must not take the stored ones away.
        store.commit_poll("r1", TailState{}, none, ReadAnew{}, first_poll);
        store.commit_poll("r1", TailState{}, none, ReadAnew{}, LogTimesChange{});
        FirstSights loaded = store.load_first_sights("r1");
        std::sort(loaded.begin(), loaded.end(), [](const FirstSight& a, const FirstSight& b) { return a.size < b.size; });
        QCOMPARE(loaded, seen);
        QCOMPARE(store.load_first_sights("r2"), FirstSights());

        store.reset_state("r1");
        QCOMPARE(store.load_log_times("r1"), LogTimes());
        QCOMPARE(store.load_first_sights("r1"), FirstSights());
        QCOMPARE(store.load_log_times("r2").size(), 1);
    }

    // Which lines one poll stores, by whether it de-duplicates.
    void commit_poll_data()
    {
        QTest::addColumn<QStringList>("stored_before");  // for robot r1
        QTest::addColumn<QString>("robot");
        QTest::addColumn<QStringList>("poll");
        QTest::addColumn<bool>("dedupe");
        QTest::addColumn<QStringList>("stored");

        // The duplicate check counts copies instead of asking whether a line is known: for each
        // line it skips as many copies as the robot had stored before the poll and stores the
        // rest. With "a" stored once, the list a, b, a loses its first "a" and stores "b" and the
        // second "a". A line that really stands twice in the log is thus kept twice.
        QTest::newRow("line stored before is skipped") << QStringList{"a"} << "r1" << QStringList{"a", "b"} << true
                                                       << QStringList{"b"};
        QTest::newRow("repeat after the first insert") << QStringList{"a"} << "r1" << QStringList{"b", "a"} << true
                                                       << QStringList{"b"};
        // A line that stands twice in the log, stored as often as it stood there before.
        QTest::newRow("line repeated within the list") << QStringList{} << "r1" << QStringList{"c", "d", "c"} << true
                                                       << QStringList{"c", "d", "c"};
        QTest::newRow("line stored once, twice in the list") << QStringList{"a"} << "r1" << QStringList{"a", "b", "a"}
                                                             << true << QStringList{"b", "a"};
        QTest::newRow("line stored twice, three times in the list")
            << QStringList{"a", "a"} << "r1" << QStringList{"a", "a", "a"} << true << QStringList{"a"};
        QTest::newRow("same line of another robot") << QStringList{"a"} << "r2" << QStringList{"a"} << true
                                                    << QStringList{"a"};
        QTest::newRow("duplicates only") << QStringList{"a", "b"} << "r1" << QStringList{"b", "a"} << true
                                         << QStringList{};
        QTest::newRow("trailing blanks do not make a new line") << QStringList{"a"} << "r1" << QStringList{"a \r"}
                                                                << true << QStringList{};
        // Without the check nothing is compared. This is the way of a poll that reads on from its
        // position, where a repeated line is a new event.
        QTest::newRow("incremental read stores everything") << QStringList{"a"} << "r1" << QStringList{"a", "a"}
                                                            << false << QStringList{"a", "a"};
    }

    void commit_poll()
    {
        QFETCH(QStringList, stored_before);
        QFETCH(QString, robot);
        QFETCH(QStringList, poll);
        QFETCH(bool, dedupe);
        QFETCH(QStringList, stored);

        Store store(path_);
        EventList before = lines(stored_before);
        store.commit_poll("r1", state_at(10), before);

        EventList events = lines(poll, robot);
        // A ReadAnew without members asks for the check within this one poll; an empty optional
        // turns it off.
        const EventList result =
            store.commit_poll(robot, state_at(20), events, dedupe ? std::optional(ReadAnew{}) : std::nullopt);
        QCOMPARE(raws_of(result), stored);
        QCOMPARE(store.count_events(), std::int64_t(stored_before.size() + stored.size()));
        QCOMPARE(store.load_state(robot), state_at(20));

        // The caller's own records carry id and received time exactly when stored.
        qsizetype with_id = 0;
        for (const Event& event : events) {
            if (event.id) {
                ++with_id;
                // commit_poll() fills in the caller's own events, and the records it returns are
                // equal to them in every field. A skipped event keeps neither id nor time, so the
                // caller can tell from its own list which lines were new.
                QCOMPARE(result.count(event), 1);
            } else {
                QCOMPARE(event.received_at, QString());
            }
        }
        QCOMPARE(with_id, result.size());
        for (const Event& event : result)
            QCOMPARE(store.recent_events(QStringList{robot}, 1000).count(event), 1);
    }

    void received_time()
    {
        Store store(path_);
        EventList events = lines({"a", "b"});
        // A time already set is kept, and one left empty gets the time of the poll. The position's
        // updated_at equals the first event's time, so the poll has one time for both and the two
        // cannot differ by a second.
        events[1].received_at = QStringLiteral("2020-01-02 03:04:05");
        const EventList stored = store.commit_poll("r1", state_at(1), events);
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(stored[0].received_at).hasMatch());
        QCOMPARE(stored[1].received_at, QStringLiteral("2020-01-02 03:04:05"));
        QCOMPARE(query(path_, "SELECT updated_at AS v FROM tail_state"), QStringList{stored[0].received_at});
        QCOMPARE(store.recent_events(), (EventList{stored[1], stored[0]}));
    }

    // A write that fails leaves the file as it was and reports SQLite's error.
    void failed_write_changes_nothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("commit_poll") << "commit_poll";
        QTest::newRow("reset_state") << "reset_state";
        QTest::newRow("ack") << "ack";
        QTest::newRow("ack_all") << "ack_all";
        QTest::newRow("reprocess") << "reprocess";
    }

    void failed_write_changes_nothing()
    {
        QFETCH(QString, operation);
        // A timeout of 50 ms, so that each write gives up soon on the lock held below.
        Store store(path_, 50);
        EventList first = lines({FAULT_LINE, "b"});
        store.commit_poll("r1", state_at(10), first);
        const QStringList before = snapshot(path_);

        EventList more = lines({"c"});
        // Kept as a function because it runs twice: once against the held lock, where it must
        // change nothing, and once after it is released, where it must change something. Without
        // the second run an operation with no effect at all would pass. The parser for reprocess
        // has AVISO as its default severity and no rules, so that it finds rows to change.
        const auto run = [&] {
            if (operation == "commit_poll")
                store.commit_poll("r1", state_at(20), more, ReadAnew{});
            else if (operation == "reset_state")
                store.reset_state("r1");
            else if (operation == "ack")
                store.ack({*first[0].id, *first[1].id});
            else if (operation == "ack_all")
                store.ack_all();
            else
                store.reprocess(LineParser(QString(), QString(), {}, "AVISO"));
        };
        {
            sqlite::Connection other(path_);
            sqlite::Transaction lock(other);
            try {
                run();
                QFAIL("the write went through a held lock");
            } catch (const sqlite::DatabaseError& e) {
                QVERIFY2(describe_error(e).startsWith("DatabaseError: "), qPrintable(describe_error(e)));
                QVERIFY(e.message().contains("locked"));
            }
        }
        QCOMPARE(snapshot(path_), before);
        run();
        QVERIFY(snapshot(path_) != before);
    }

    // A box tells a failure in the user's words: a Portuguese reason for the
    // failures of the file a user meets, SQLite's own text for the others.
    void reasons_of_failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("data folder replaced by a file") << "no folder" << "o arquivo não pôde ser aberto";
        QTest::newRow("not a database") << "noise" << "o arquivo está danificado";
        QTest::newRow("damaged table") << "damaged table" << "o arquivo está danificado";
        QTest::newRow("held by another program") << "locked" << "outro programa está usando o arquivo";
        QTest::newRow("read-only") << "read-only" << "o arquivo é somente leitura";
        // A write past the file-size limit is refused as on a full disk, with EFBIG.
        QTest::newRow("write refused") << "full" << "a leitura ou a gravação do arquivo falhou";
        QTest::newRow("any other failure") << "no table" << "no such table: missing";
    }

    void reasons_of_failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QString file = path_;
        const auto fill = [this] {
            Store store(path_);
            EventList events;
            for (int i = 0; i < 500; ++i)
                events.append(line(QStringLiteral("linha %1").arg(i)));
            store.commit_poll("r1", state_at(10), events);
        };
        try {
            if (fault == "no folder") {
                // A plain file stands where the history's folder should be, so a database below it
                // cannot be opened.
                QFile placeholder(path_);
                QVERIFY(placeholder.open(QIODevice::WriteOnly));
                placeholder.close();
                file = path_ + QStringLiteral("/events.db");
                Store store(file);
            } else if (fault == "noise") {
                QFile garbage(path_);
                QVERIFY(garbage.open(QIODevice::WriteOnly));
                garbage.write(QByteArray(8192, '\x5a'));
                garbage.close();
                Store store(path_);
            } else if (fault == "damaged table") {
                fill();
                damaged_files::noise_over_root(path_, QStringLiteral("events"));
                // The opening succeeds, as it does not read the rows; the damage is met by the
                // first read of the table.
                Store(path_).recent_events();
            } else if (fault == "locked") {
                Store store(path_, 50);
                sqlite::Connection other(path_);
                sqlite::Transaction lock(other);
                store.ack_all();
            } else if (fault == "read-only") {
                sqlite::Connection c(path_);
                // With query_only set, SQLite refuses the insert as a write to a read-only
                // database. This gives the same error for root, whom file permissions would not
                // stop.
                c.execute_script("CREATE TABLE t (x); PRAGMA query_only = 1; INSERT INTO t VALUES (1)");
            } else if (fault == "full") {
                Store store(path_);
                EventList events;
                for (int i = 0; i < 2000; ++i)
                    events.append(line(QStringLiteral("linha %1 ").arg(i) + QString(200, u'x')));
                // 2000 lines of more than 200 characters come to over 400 KB, far beyond the limit
                // of 64 KiB. The limit is made after the store has opened, so it meets the commit
                // and not the opening, and it is destroyed before the store, which then closes
                // without it.
                const FileSizeLimit full(64 * 1024);
                QVERIFY(full.holds());
                store.commit_poll("r1", state_at(10), events);
            } else {
                sqlite::Connection(path_).execute_script("SELECT * FROM missing");
            }
            QFAIL("the fault was not met");
        } catch (const sqlite::DatabaseError& e) {
            // Reasons in Portuguese carry the file's path in brackets. A failure without such a
            // reason keeps SQLite's text alone.
            const bool sqlite_text = fault == "no table";
            const QString expected = sqlite_text ? reason : reason + QStringLiteral(" (%1)").arg(file);
            QCOMPARE(e.reason(), expected);
            QCOMPARE(reason_of(e), expected);
            // The kind and SQLite's text stay in what is logged and shown as a status.
            QVERIFY2(describe_error(e).startsWith(QStringLiteral("DatabaseError: ")), qPrintable(describe_error(e)));
            QVERIFY(sqlite_text || !describe_error(e).contains(reason));
        }
    }

    // An index whose pages are noise fails every poll: it is built again from
    // its table, which holds every value, and the poll is stored.
    void damaged_index_is_rebuilt_data()
    {
        QTest::addColumn<QString>("index");
        QTest::newRow("duplicate check") << "ix_events_robot_hash";
        QTest::newRow("pending faults") << "ix_events_unacked";
        QTest::newRow("newest of a robot") << "ix_events_robot_newest";
    }

    void damaged_index_is_rebuilt()
    {
        QFETCH(QString, index);
        QStringList stored_lines;
        {
            Store store(path_);
            EventList events;
            // The number stands twice in each line, in the code and at the end, so every line and
            // its hash are distinct. 3000 rows also spread an index over many pages, so the noise
            // over its root cuts off the rest.
            for (int i = 0; i < 3000; ++i) {
                stored_lines.append(QStringLiteral("2024-05-14 07:31:02 %1.28965/04 SYS : Paragem %1").arg(i));
                events.append(line(stored_lines.last()));
            }
            store.commit_poll("r1", state_at(10), events);
        }
        damaged_files::noise_over_root(path_, index);

        Store store(path_);
        // Two new lines and one stored before. The old one matters most: the duplicate check has
        // to find it through an index that was just noise, and an index rebuilt empty would store
        // it again.
        EventList fresh = lines({"nova 1", "nova 2", stored_lines.at(7)});
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(20), fresh, ReadAnew{})), (QStringList{"nova 1", "nova 2"}));
        QCOMPARE(store.count_events(), std::int64_t(3002));
        QCOMPARE(index_names(), EVERY_INDEX);
        // The rebuilt index answers for every row.
        QVERIFY(store.has_line("r1", line(stored_lines.at(2999)).raw_hash()));
        // One line from the last poll and one from before the damage, so the rebuilt index has to
        // hold both the rows it was built from and those added since.
        EventList again = lines({"nova 1", stored_lines.at(0)});
        QVERIFY(store.commit_poll("r1", state_at(30), again, ReadAnew{}).isEmpty());
        QCOMPARE(store.recent_events(QStringList{"r1"}, 3).size(), 3);
        QCOMPARE(store.load_state("r1"), state_at(30));
        // What the file still lacks is only the old pages, left unused.
        const QStringList check = query(path_, "SELECT quick_check AS v FROM pragma_quick_check");
        QVERIFY(!check.isEmpty());
        for (const QString& problem : check.join(u'\n').split(u'\n'))
            QVERIFY2(problem.startsWith("*** in database main") || problem.endsWith("is never used"), qPrintable(problem));
    }

    // Damage no index explains is told as a damaged history, and nothing of
    // the schema is taken out.
    void damaged_table_is_told_as_a_damaged_history()
    {
        {
            Store store(path_);
            EventList events;
            for (int i = 0; i < 3000; ++i)
                events.append(line(QStringLiteral("linha %1").arg(i)));
            store.commit_poll("r1", state_at(10), events);
        }
        damaged_files::noise_over_root(path_, QStringLiteral("events"));
        Store store(path_);
        // Tried twice, because the first failure must leave the store able to report the same
        // thing again. An attempt to mend an index on the way must not leave one missing, which
        // the index names show after the loop.
        for (int poll = 0; poll < 2; ++poll) {
            EventList events = lines({"nova"});
            try {
                store.commit_poll("r1", state_at(20), events, ReadAnew{});
                QFAIL("a poll was stored in a damaged table");
            } catch (const sqlite::DatabaseError& e) {
                QVERIFY(e.damaged());
                QVERIFY2(describe_error(e).startsWith(QStringLiteral("DatabaseError: O histórico de eventos está danificado: ")),
                         qPrintable(describe_error(e)));
            }
        }
        QCOMPARE(index_names(), EVERY_INDEX);
    }

    // The later pieces of a read anew skip only the copies of lines stored
    // before the read began: copies its earlier pieces stored are lines of
    // the log like any other.
    void pieces_of_a_read_anew_skip_only_what_was_stored_before_it()
    {
        Store store(path_);
        EventList before = lines({"a"});
        store.commit_poll("r1", state_at(10), before);
        // Row 1 is the last one before the read. Rows with higher ids are the read's own and do
        // not count as stored before.
        const std::int64_t began_after = store.last_row_id();
        EventList first = lines({"a", "a", "b"});
        const ReadAnew piece{ReadAnew::Piece::Next, began_after};
        // Of the two copies of "a" one is skipped, for the one stored before, and the other is
        // stored with "b".
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(20), first, piece)), (QStringList{"a", "b"}));
        EventList second = lines({"a", "b", "c"});
        // The one skip for "a" is used up, and "b" was stored by the read itself, so all three are
        // stored. That makes 1 + 2 + 3 = 6 rows.
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(30), second, piece)), (QStringList{"a", "b", "c"}));
        QCOMPARE(store.count_events(), std::int64_t(6));
    }

    // A read anew counts the copies it skipped across its pieces, kept with
    // the position (a new Store between them, as a restart): a line stored
    // once before is skipped once in all, whichever piece holds its copies.
    // A read that begins again, or a position forgotten, starts the count
    // again.
    void skips_of_a_read_anew_are_counted_across_its_pieces_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("stored");
        // The first piece has already skipped the one "a" stored before. If the read goes on, both
        // copies in the next piece are stored; if it begins again or the position was forgotten,
        // the count is at zero and one of them is skipped.
        QTest::newRow("the read goes on") << "goes on" << QStringList{"a", "a", "b"};
        QTest::newRow("the read begins again") << "begins" << QStringList{"a", "b"};
        QTest::newRow("the position forgotten between") << "reset" << QStringList{"a", "b"};
    }

    void skips_of_a_read_anew_are_counted_across_its_pieces()
    {
        QFETCH(QString, second);
        QFETCH(QStringList, stored);
        std::int64_t began_after = 0;
        {
            Store store(path_);
            EventList before = lines({"a", "x"});
            store.commit_poll("r1", state_at(10), before);
            began_after = store.last_row_id();
            EventList first = lines({"a", "x"});
            QVERIFY(
                store.commit_poll("r1", state_at(20), first, ReadAnew{ReadAnew::Piece::First, began_after}).isEmpty());
        }
        // The ReadAnew carries no tallies and the store is a new one, so the count from the first
        // piece can come from nowhere but the file.
        Store store(path_);
        if (second == "reset")
            store.reset_state("r1");
        EventList next = lines({"a", "a", "b"});
        const ReadAnew::Piece piece = second == "begins" ? ReadAnew::Piece::First : ReadAnew::Piece::Next;
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(30), next, ReadAnew{piece, began_after})), stored);
        // The read ends: a commit outside a read anew drops the count.
        EventList live = lines({"c"});
        store.commit_poll("r1", state_at(40), live);
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skips"), QStringList{"0"});
    }

    // The robot workers' connections, one per robot, each keep a small page
    // cache, so that their sum does not grow with events.db; a connection
    // opened for the history's other reads keeps SQLite's own, on any thread.
    void worker_connections_keep_a_small_page_cache()
    {
        const auto cache_size = [](sqlite::Connection& c) {
            sqlite::Statement statement(c, "PRAGMA cache_size");
            return statement.step() ? statement.integer("cache_size") : 0;
        };
        // HistoryFile gives each thread a connection of its own, so each measurement that needs a
        // fresh one is made on a fresh thread. Those threads close theirs before they end, and are
        // joined before the values are read.
        HistoryFile file(path_, BUSY_TIMEOUT_MS);
        const std::int64_t own = cache_size(*file.thread_connection());
        std::int64_t worker = 0;
        std::int64_t reader = 0;
        std::thread([&] {
            worker = cache_size(file.connection_holding(QStringLiteral("r1")));
            file.close();
        }).join();
        std::thread([&] {
            reader = cache_size(*file.thread_connection());
            file.close();
        }).join();
        sqlite::Connection plain(path_);
        QCOMPARE(own, cache_size(plain));
        QCOMPARE(reader, own);
        // SQLite reads a negative cache_size as a size in KiB and a positive one as a number of
        // pages. Its own setting is negative too, so both sides are negated in the next comparison
        // to compare the sizes themselves.
        QCOMPARE(worker, std::int64_t(-HistoryFile::WORKER_CACHE_KIB));
        QVERIFY(-worker < -own);
    }

    // Between a robot's polls its connection holds none of the pages its
    // commit read: with a hundred robots they would add up for nothing.
    void a_commit_leaves_no_pages_held()
    {
        const auto heap_in_use = [] { return static_cast<std::int64_t>(mallinfo2().uordblks); };
        Store store(path_);
        EventList first = lines({QStringLiteral("primeira")});
        // One small poll before measuring, so that the connection and whatever it keeps for good
        // are already counted.
        store.commit_poll("r1", state_at(1), first);
        const std::int64_t held_before = heap_in_use();
        {
            // The lists live in a block of their own and are freed before the second measurement.
            // What is left to count is what the store holds after taking in 20000 rows.
            QStringList history;
            for (int n = 0; n < 20000; ++n)
                history.append(QStringLiteral("2026-12-27 10:00:00 %1.28965/04 SRVO : Falha no eixo %1").arg(n));
            EventList stored = lines(history);
            store.commit_poll("r1", state_at(2), stored);
        }
        for (int poll = 0; poll < 40; ++poll) {
            // The 40 polls go round 20 robots, r2 to r21, two polls each: poll 0 and poll 20 are
            // both for r2. None of them is for r1, whose large commit came before.
            const QString robot = QStringLiteral("r%1").arg(2 + poll % 20);
            EventList polled = lines({QStringLiteral("linha %1 a").arg(poll), QStringLiteral("linha %1 b").arg(poll)}, robot);
            store.commit_poll(robot, state_at(poll), polled);
        }
        const std::int64_t grown = heap_in_use() - held_before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("%1 bytes more held").arg(grown)));
    }

    // The last piece of a read anew goes on from the tallies of the pieces
    // before and takes them along in its own transaction: none is left once
    // the read ends.
    void the_last_piece_of_a_read_anew_takes_its_tallies_along()
    {
        Store store(path_);
        EventList before = lines({"a", "x"});
        store.commit_poll("r1", state_at(10), before);
        const std::int64_t began_after = store.last_row_id();
        EventList first = lines({"a"});
        QVERIFY(store.commit_poll("r1", state_at(20), first, ReadAnew{ReadAnew::Piece::First, began_after}).isEmpty());
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skip_pieces"), QStringList{"1"});
        EventList last = lines({"a", "x"});
        // The first piece used the one skip for "a", so this copy is stored, while "x" still has
        // its skip and is left out. The read is then over and its row goes in the same commit.
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(30), last, ReadAnew{ReadAnew::Piece::Last, began_after})),
                 QStringList{"a"});
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skip_pieces"), QStringList{"0"});
    }

    // A read anew in pieces keeps its skips in one row per piece that skipped
    // a line, none a line, whoever holds them between the pieces: the
    // caller from piece to piece, nobody (a restart before each piece), or a
    // new caller after the first piece (a new worker). Each line stored
    // before is skipped once in all, and the read's last piece takes every
    // row along.
    void each_piece_of_a_read_anew_keeps_its_skips_in_one_row_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("held from piece to piece") << "held";
        QTest::newRow("a restart before each piece") << "restart";
        QTest::newRow("a new holder after the first piece") << "new holder";
    }

    void each_piece_of_a_read_anew_keeps_its_skips_in_one_row()
    {
        QFETCH(QString, holder);
        auto store = std::make_unique<Store>(path_);
        EventList before = lines({"a", "a", "b", "x"});
        store->commit_poll("r1", state_at(10), before);
        const std::int64_t began_after = store->last_row_id();
        SkipTallies held;
        // What one piece reads and stores, and how many rows of skips the file holds afterwards.
        struct Piece {
            ReadAnew::Piece kind;
            QStringList raws;
            QStringList stored;
            int rows;  // of reread_skip_pieces once it is committed
        };
        // Stored before the read: "a" twice, "b" and "x" once. The first piece skips one "a"; the
        // second skips the other "a" and "b" and stores its last "a"; the third skips nothing and
        // so adds no row, as "c" was stored by the read itself. In the last, "b" and "a" have used
        // up their skips and are stored, "x" is skipped, and the rows go.
        const QList<Piece> pieces = {
            {ReadAnew::Piece::First, {"a", "c"}, {"c"}, 1},
            {ReadAnew::Piece::Next, {"a", "b", "a"}, {"a"}, 2},
            {ReadAnew::Piece::Next, {"c", "d"}, {"c", "d"}, 2},
            {ReadAnew::Piece::Last, {"b", "a", "x"}, {"b", "a"}, 0},
        };
        std::int64_t offset = 20;
        for (const Piece& piece : pieces) {
            if (holder == "restart")
                store = std::make_unique<Store>(path_);
            // Null leaves the count to the file. The new holder joins at the second piece with
            // empty tallies, so it has to take in what the first piece left there, or "a" would be
            // skipped once too often.
            SkipTallies* tallies = holder == "restart" || (holder == "new holder" && piece.kind == ReadAnew::Piece::First)
                                       ? nullptr
                                       : &held;
            TailState state = state_at(offset += 10);
            // The last piece leaves the field empty: once it is committed, no read anew is going
            // on.
            if (piece.kind != ReadAnew::Piece::Last)
                state.reread_after_row = began_after;
            EventList events = lines(piece.raws);
            QCOMPARE(raws_of(store->commit_poll("r1", state, events, ReadAnew{piece.kind, began_after, tallies})),
                     piece.stored);
            QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skip_pieces"), QStringList{QString::number(piece.rows)});
            QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skips"), QStringList{"0"});
        }
        // Four rows from before the read and the six its pieces stored: c, then a, then c and d,
        // then b and a.
        QCOMPARE(store->count_events(), std::int64_t(4 + 6));
        // Emptied by the last piece, so the same tallies can serve the robot's next read anew.
        // With a restart before each piece they were not used.
        QCOMPARE(held.size(), std::size_t(0));
    }

    // A read anew that an earlier version left half-way, its skips kept a
    // row a line, goes on from them: a line skipped by then is skipped no
    // more than stored before, and the rows are only read, then dropped by
    // the read's last piece.
    void a_read_anew_left_with_a_row_a_line_goes_on_data()
    {
        QTest::addColumn<bool>("restart_between");
        QTest::newRow("one holder") << false;
        QTest::newRow("a restart before the last piece") << true;
    }

    void a_read_anew_left_with_a_row_a_line_goes_on()
    {
        QFETCH(bool, restart_between);
        std::int64_t began_after = 0;
        {
            Store store(path_);
            EventList before = lines({"a", "a", "b"});
            store.commit_poll("r1", state_at(10), before);
            began_after = store.last_row_id();
        }
        // Its first piece read {a} and skipped one of the two copies stored before.
        sqlite::Connection(path_).execute_script(
            QStringLiteral("INSERT INTO reread_skips (robot_id, raw_hash, skipped) VALUES ('r1', '%1', 1);"
                           "UPDATE tail_state SET offset = 20, reread_after_row = %2;")
                .arg(line("a").raw_hash())
                .arg(began_after)
                .toUtf8()
                .constData());
        auto store = std::make_unique<Store>(path_);
        SkipTallies held;
        TailState state = state_at(30);
        state.reread_after_row = began_after;
        // "a" was stored twice before and one copy is already skipped in the old row, so the first
        // "a" uses the last skip, "b" uses its only one, and the second "a" is stored.
        EventList next = lines({"a", "b", "a"});
        QCOMPARE(raws_of(store->commit_poll("r1", state, next, ReadAnew{ReadAnew::Piece::Next, began_after, &held})),
                 QStringList{"a"});
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skips"), QStringList{"1"});
        // Still 1 although "a" has been skipped twice by now: the new skips are in a row of the
        // piece, and the old row is left as it was found.
        QCOMPARE(query(path_, "SELECT skipped AS v FROM reread_skips"), QStringList{"1"});
        if (restart_between) {
            store = std::make_unique<Store>(path_);
            // With the tallies forgotten, the last piece has to add up the old row and the new one
            // from the file. Reading just one of them would leave "a" a skip that it has already
            // used.
            held.forget();
        }
        EventList last = lines({"a", "b"});
        QCOMPARE(raws_of(store->commit_poll("r1", state_at(40), last, ReadAnew{ReadAnew::Piece::Last, began_after, &held})),
                 (QStringList{"a", "b"}));
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skips"), QStringList{"0"});
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skip_pieces"), QStringList{"0"});
    }

    // A piece whose commit fails leaves the caller's skips as they were, so
    // the same piece read again skips its stored lines once, not twice.
    void a_failed_piece_leaves_the_skips_as_they_were()
    {
        Store store(path_);
        EventList before = lines({"a", "a"});
        store.commit_poll("r1", state_at(10), before);
        const std::int64_t began_after = store.last_row_id();
        SkipTallies held;
        TailState state = state_at(20);
        state.reread_after_row = began_after;
        EventList first = lines({"a"});
        QVERIFY(store.commit_poll("r1", state, first, ReadAnew{ReadAnew::Piece::First, began_after, &held}).isEmpty());
        // The tallies are kept by a key made from the line's hash, so a case can ask for a single
        // line's count.
        const SkipTallies::Key a = SkipTallies::key_of(line("a").raw_hash());
        QCOMPARE(held.skipped(a), std::uint32_t(1));

        // The trigger refuses just this line, with ABORT, so the failure comes at the second
        // insert of a piece that has by then met a copy to skip.
        create_fixture("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.raw = 'boom'"
                       " BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
        state.offset = 30;
        const ReadAnew next{ReadAnew::Piece::Next, began_after, &held};
        // The copy of "a" would be the second skip. As the piece fails it must not count: with 2
        // in the tallies, the same piece read again would store "a" although a skip is left for
        // it.
        EventList refused = lines({"a", "boom"});
        QVERIFY_THROWS_EXCEPTION(sqlite::DatabaseError, store.commit_poll("r1", state, refused, next));
        QCOMPARE(held.skipped(a), std::uint32_t(1));
        QCOMPARE(query(path_, "SELECT count(*) AS v FROM reread_skip_pieces"), QStringList{"1"});

        create_fixture("DROP TRIGGER refuse;");
        EventList again = lines({"a", "boom"});
        QCOMPARE(raws_of(store.commit_poll("r1", state, again, next)), QStringList{"boom"});
        QCOMPARE(held.skipped(a), std::uint32_t(2));
        // Both skips are used up by now, so a third copy is stored.
        EventList last = lines({"a"});
        QCOMPARE(raws_of(store.commit_poll("r1", state_at(40), last, ReadAnew{ReadAnew::Piece::Last, began_after, &held})),
                 QStringList{"a"});
    }

    // The store catches nothing: an insert refused half-way through a poll
    // undoes the poll's earlier inserts and its tail position too.
    void failure_mid_poll_rolls_back()
    {
        Store store(path_);
        EventList first = lines({"a"});
        store.commit_poll("r1", state_at(10), first);
        create_fixture("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.raw = 'boom'"
                       " BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
        const QStringList before = snapshot(path_);
        // "b" and "c" are inserted before the refused line and "d" would come after it. The
        // snapshot is the same afterwards, so no part of the poll stays, and the position is still
        // 10, from which the lines can be read again.
        EventList events = lines({"b", "c", "boom", "d"});
        try {
            store.commit_poll("r1", state_at(40), events, ReadAnew{});
            QFAIL("the refused insert was not reported");
        } catch (const sqlite::DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("disco cheio"));
        }
        QCOMPARE(snapshot(path_), before);
        QCOMPARE(store.load_state("r1"), state_at(10));
        // The connection is left outside any transaction: the next poll goes through.
        EventList next = lines({"b", "d"});
        // Both are stored although the duplicate check is on: the "b" of the failed poll left no
        // trace to be compared with.
        QCOMPARE(store.commit_poll("r1", state_at(40), next, ReadAnew{}).size(), 2);
        QCOMPARE(store.load_state("r1"), state_at(40));
    }

    void writer_waits_for_the_lock()
    {
        Store store(path_);
        std::atomic<bool> locked = false;
        std::thread holder([&] {
            sqlite::Connection other(path_);
            sqlite::Transaction lock(other);
            sqlite::Statement(other, "INSERT INTO events (robot_id, received_at, severity, text, raw, raw_hash)"
                                     " VALUES ('r9', '', 'INFO', '', 'outro', '')").execute();
            // Set after the insert, when the write lock is certainly held; the poll below must not
            // start sooner, or it could go first and wait for nothing. The lock is then kept for
            // 200 ms.
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            lock.commit();
        });
        while (!locked)
            std::this_thread::yield();
        EventList events = lines({"a"});
        const EventList stored = store.commit_poll("r1", state_at(1), events, ReadAnew{});
        holder.join();
        QCOMPARE(stored.size(), 1);
        // The holder's line and this poll's: the wait ended in a commit after the other one and
        // replaced nothing.
        QCOMPARE(store.count_events(), std::int64_t(2));
    }

    // Two threads commit at once, each on its own connection (closed after
    // every poll here, so that polls open connections meanwhile too), while
    // the GUI thread reads.
    void threads_commit_at_once()
    {
        Store store(path_);
        constexpr int POLLS = 40;
        constexpr int PER_POLL = 25;
        const auto worker = [&](QString robot) {
            for (int poll = 0; poll < POLLS; ++poll) {
                QStringList raws;
                for (int i = 0; i < PER_POLL; ++i)
                    raws.append(QStringLiteral("%1 linha %2.%3").arg(robot).arg(poll).arg(i));
                store.load_state(robot);
                EventList events = lines(raws);
                // Even polls check for duplicates and odd ones do not, so both ways of committing
                // run against each other. The lines are all distinct, so both store the full 25.
                store.commit_poll(robot, state_at(poll), events,
                                  poll % 2 == 0 ? std::optional(ReadAnew{}) : std::nullopt);
                store.close();
            }
        };
        std::thread first(worker, QStringLiteral("r1"));
        std::thread second(worker, QStringLiteral("r2"));
        // The reads go on until half of the 2000 rows are in, so they overlap with the writing,
        // and the joins wait for the rest.
        while (store.count_events() < 2 * POLLS * PER_POLL / 2)
            store.recent_events(std::nullopt, 10);
        first.join();
        second.join();

        QCOMPARE(store.count_events(), std::int64_t(2 * POLLS * PER_POLL));
        // A set drops repeats, so 2000 ids in it mean that no two rows share one. The limit -1
        // asks for the rows without a limit.
        std::set<std::int64_t> ids;
        for (const Event& event : store.recent_events(std::nullopt, -1))
            ids.insert(*event.id);
        QCOMPARE(ids.size(), std::size_t(2 * POLLS * PER_POLL));
        QCOMPARE(store.load_state("r1"), state_at(POLLS - 1));
        QCOMPARE(store.load_state("r2"), state_at(POLLS - 1));
    }

    // SQLite keeps no memory statistics: with them, every allocation of
    // every connection takes one global mutex, which the worker threads
    // would contend for. Unkept, they read zero.
    void no_memory_statistics()
    {
        Store store(path_);
        EventList events = lines({"a", "b"});
        store.commit_poll("r1", state_at(1), events);
        QCOMPARE(sqlite3_memory_used(), sqlite3_int64(0));
    }

    void ids_grow_after_deletion()
    {
        Store store(path_);
        EventList events = lines({"a", "b", "-- c"});
        store.commit_poll("r1", state_at(1), events);
        QCOMPARE(store.reprocess(default_parser()), 1);  // the ignored line goes
        EventList next = lines({"d"});
        store.commit_poll("r1", state_at(2), next);
        // The ignored line was row 3, the highest, and is gone. A plain row id would be given out
        // again; the new line must get a higher one, because an id known to a window or used as a
        // boundary must not come to mean another row.
        QVERIFY(*next[0].id > *events[2].id);
    }

    void close_and_reopen()
    {
        Store store(path_);
        store.close();
        store.close();
        // Closing twice and closing on a thread that has no connection do nothing, and the next
        // use opens a connection again.
        std::thread([&] { store.close(); }).join();
        EventList events = lines({"a"});
        store.commit_poll("r1", state_at(1), events);
        QCOMPARE(store.count_events(), std::int64_t(1));
    }

    void recent_events_data()
    {
        QTest::addColumn<bool>("all_robots");
        QTest::addColumn<QStringList>("robot_ids");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("raws");

        QTest::newRow("all robots") << true << QStringList{} << qint64(5000) << QStringList{"b1", "a2", "a1"};
        QTest::newRow("one robot") << false << QStringList{"r1"} << qint64(5000) << QStringList{"a2", "a1"};
        QTest::newRow("robot without events") << false << QStringList{"r3", "r2"} << qint64(5000)
                                              << QStringList{"b1"};
        QTest::newRow("limit over the whole result") << false << QStringList{"r1", "r2"} << qint64(2)
                                                     << QStringList{"b1", "a2"};
        // An empty list means no robots, while no list at all means every robot. Mixing the two up
        // would show the whole history where nothing was selected.
        QTest::newRow("empty list") << false << QStringList{} << qint64(5000) << QStringList{};
        QTest::newRow("limit 0") << true << QStringList{} << qint64(0) << QStringList{};
        QTest::newRow("negative limit") << true << QStringList{} << qint64(-1) << QStringList{"b1", "a2", "a1"};
    }

    void recent_events()
    {
        QFETCH(bool, all_robots);
        QFETCH(QStringList, robot_ids);
        QFETCH(qint64, limit);
        QFETCH(QStringList, raws);

        Store store(path_);
        QVERIFY(store.recent_events().isEmpty());
        EventList r1 = lines({"a1", "a2"});
        EventList r2 = lines({"b1"});
        store.commit_poll("r1", state_at(1), r1);
        store.commit_poll("r2", state_at(1), r2);
        const auto ids = all_robots ? std::nullopt : std::optional<QStringList>(robot_ids);
        QCOMPARE(raws_of(store.recent_events(ids, limit)), raws);
    }

    // The window's list: the beginning of each robot's recent_events,
    // merged by id, cut at the limit.
    void newest_events_data()
    {
        QTest::addColumn<QStringList>("robot_ids");
        QTest::addColumn<qint64>("per_robot");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("raws");

        // The polls below give a1 to a2 the ids 1 and 2, then b1 3, c1 4, a3 5, b2 6 and c2 7, and
        // the list runs from 7 down. With two per robot a1 drops out; a limit of 4 then keeps ids
        // 7 to 4.
        QTest::newRow("interleaved by id") << QStringList{"r1", "r2", "r3"} << qint64(10) << qint64(100)
                                           << QStringList{"c2", "b2", "a3", "c1", "b1", "a2", "a1"};
        QTest::newRow("each robot capped") << QStringList{"r1", "r2", "r3"} << qint64(2) << qint64(100)
                                           << QStringList{"c2", "b2", "a3", "c1", "b1", "a2"};
        QTest::newRow("cut at the limit") << QStringList{"r1", "r2", "r3"} << qint64(2) << qint64(4)
                                          << QStringList{"c2", "b2", "a3", "c1"};
        QTest::newRow("configured order plays no part") << QStringList{"r3", "r1"} << qint64(10) << qint64(100)
                                                        << QStringList{"c2", "a3", "c1", "a2", "a1"};
        QTest::newRow("robot without events") << QStringList{"gone", "r2"} << qint64(10) << qint64(100)
                                              << QStringList{"b2", "b1"};
        QTest::newRow("no robot") << QStringList{} << qint64(10) << qint64(100) << QStringList{};
        QTest::newRow("limit 0") << QStringList{"r1"} << qint64(10) << qint64(0) << QStringList{};
    }

    void newest_events()
    {
        QFETCH(QStringList, robot_ids);
        QFETCH(qint64, per_robot);
        QFETCH(qint64, limit);
        QFETCH(QStringList, raws);

        Store store(path_);
        for (const auto& [robot, raws_stored] : {std::pair<QString, QStringList>{"r1", {"a1", "a2"}},
                                                 {"r2", {"b1"}}, {"r3", {"c1"}}, {"r1", {"a3"}}, {"r2", {"b2"}},
                                                 {"r3", {"c2"}}}) {
            EventList events = lines(raws_stored, robot);
            store.commit_poll(robot, state_at(1), events);
        }
        EventList newest;
        for (const EventPtr& ev : store.newest_events(robot_ids, per_robot, limit))
            newest.append(ev->event());
        QCOMPARE(raws_of(newest), raws);
        for (const Event& ev : newest)
            QVERIFY(ev.id && !ev.received_at.isEmpty());
    }

    // The top of that list for one robot: its rows among those newest_events
    // gives, newest first, at most `count`.
    void newest_events_of_data()
    {
        QTest::addColumn<QString>("robot");
        QTest::addColumn<QStringList>("robot_ids");
        QTest::addColumn<qint64>("per_robot");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("raws");

        const QStringList all{"r1", "r2", "r3"};
        QTest::newRow("the robot's rows, newest first") << "r1" << all << qint64(10) << qint64(100) << qint64(10)
                                                        << QStringList{"a3", "a2", "a1"};
        QTest::newRow("at most count") << "r1" << all << qint64(10) << qint64(100) << qint64(2)
                                       << QStringList{"a3", "a2"};
        QTest::newRow("the robot capped") << "r1" << all << qint64(2) << qint64(100) << qint64(10)
                                          << QStringList{"a3", "a2"};
        // The limit is applied to the merged list first: its newest four are c2, b2, a3 and c1, so
        // a3 is the one row of r1 among them. With a limit of 2 there is none, even though r1 has
        // three rows.
        QTest::newRow("only those within the limit") << "r1" << all << qint64(10) << qint64(4) << qint64(10)
                                                     << QStringList{"a3"};
        QTest::newRow("all beyond the limit") << "r1" << all << qint64(10) << qint64(2) << qint64(10) << QStringList{};
        QTest::newRow("a robot not listed") << "r1" << QStringList{"r2", "r3"} << qint64(10) << qint64(100)
                                            << qint64(10) << QStringList{};
        QTest::newRow("a robot without events") << "gone" << QStringList{"gone", "r2"} << qint64(10) << qint64(100)
                                                << qint64(10) << QStringList{};
        QTest::newRow("count 0") << "r1" << all << qint64(10) << qint64(100) << qint64(0) << QStringList{};
    }

    void newest_events_of()
    {
        QFETCH(QString, robot);
        QFETCH(QStringList, robot_ids);
        QFETCH(qint64, per_robot);
        QFETCH(qint64, limit);
        QFETCH(qint64, count);
        QFETCH(QStringList, raws);

        Store store(path_);
        for (const auto& [robot_id, raws_stored] : {std::pair<QString, QStringList>{"r1", {"a1", "a2"}},
                                                    {"r2", {"b1"}}, {"r3", {"c1"}}, {"r1", {"a3"}}, {"r2", {"b2"}},
                                                    {"r3", {"c2"}}}) {
            EventList events = lines(raws_stored, robot_id);
            store.commit_poll(robot_id, state_at(1), events);
        }
        const QList<EventPtr> top = store.newest_events_of(robot, robot_ids, per_robot, limit, count);
        EventList newest;
        for (const EventPtr& ev : top)
            newest.append(ev->event());
        QCOMPARE(raws_of(newest), raws);
        // Each record as the whole list reads it, every field.
        const QList<EventPtr> listed = store.newest_events(robot_ids, per_robot, limit);
        for (const EventPtr& ev : top) {
            // Found by id, since the position of a row in the merged list differs from that in the
            // robot's own.
            const auto same = std::find_if(listed.cbegin(), listed.cend(), [&](const EventPtr& l) { return l->id() == ev->id(); });
            QVERIFY(same != listed.cend());
            QCOMPARE(ev->event(), (*same)->event());
        }
    }

    void all_events_in_display_order()
    {
        Store store(path_);
        QVERIFY(drain(store.all_events()).isEmpty());
        QCOMPARE(store.count_events(), std::int64_t(0));

        const auto stamped = [](QString raw, QString log_ts, QString received_at) {
            Event event = line(raw);
            event.log_ts = log_ts;
            event.received_at = received_at;
            return event;
        };
        // Rows are ordered by the log's time, or the received time where that is empty, and then
        // by id, newest first. x2 counts as 08:00; x1 and x3 share 07:00, so the higher id goes
        // first. The times are compared as text, so x4 comes last: "14/05" sorts below "2024".
        EventList events = {
            stamped("x1", "2024-05-14 07:00:00", "2024-05-15 00:00:00"),
            stamped("x2", "", "2024-05-14 08:00:00"),
            stamped("x3", "2024-05-14 07:00:00", "2024-05-14 07:00:01"),
            stamped("x4", "14/05/2024 09:00", "2024-05-14 09:00:00"),
        };
        events[2].is_history = true;
        events[2].acked = true;
        store.commit_poll("r1", state_at(1), events);

        EventCursor cursor = store.all_events();
        // Three rows and then one: the cursor goes on where the last batch ended, and after the
        // last row it gives an empty one.
        const EventList first = cursor.next_batch(3);
        QCOMPARE(raws_of(first), (QStringList{"x2", "x3", "x1"}));
        QCOMPARE(first[1], events[2]);  // every field reads back
        QCOMPARE(raws_of(cursor.next_batch(3)), QStringList{"x4"});
        QVERIFY(cursor.next_batch(3).isEmpty());
        QCOMPARE(store.count_events(), std::int64_t(4));
    }

    void flags_other_than_one_read_as_true()
    {
        Store store(path_);
        EventList events = lines({"a"});
        store.commit_poll("r1", state_at(1), events);
        // Values that the store does not write itself but a file may hold; anything other than 0
        // counts as set.
        create_fixture("UPDATE events SET is_history = 2, acked = -1");
        const Event stored = store.recent_events().front();
        QVERIFY(stored.is_history);
        QVERIFY(stored.acked);
    }

    void acknowledgement()
    {
        Store store(path_);
        EventList r1 = lines({FAULT_LINE, "a", "b"});
        EventList r2 = lines({FAULT_LINE});
        store.commit_poll("r1", state_at(1), r1);
        store.commit_poll("r2", state_at(1), r2);
        const auto acked = [&] {
            QStringList flags;
            // One "id:flag" text per row, sorted as text, which follows the ids as long as they
            // have one digit.
            for (const Event& event : drain(store.all_events()))
                flags.append(QStringLiteral("%1:%2").arg(*event.id).arg(event.acked));
            flags.sort();
            return flags;
        };

        store.ack({});
        QCOMPARE(acked(), (QStringList{"1:0", "2:0", "3:0", "4:0"}));
        // The id 999 belongs to no row and is passed over; the others are still acknowledged.
        store.ack({*r1[0].id, *r1[2].id, 999});
        QCOMPARE(acked(), (QStringList{"1:1", "2:0", "3:1", "4:0"}));
        Event changed = r1[0];
        changed.acked = true;
        QCOMPARE(store.recent_events(QStringList{"r1"}).back(), changed);

        // As with the reads, an empty list stands for no robot and changes nothing, while the call
        // without a list below takes them all.
        store.ack_all(QStringList{});
        QCOMPARE(acked(), (QStringList{"1:1", "2:0", "3:1", "4:0"}));
        store.ack_all(QStringList{"r2"});
        QCOMPARE(acked(), (QStringList{"1:1", "2:0", "3:1", "4:1"}));
        store.ack_all();
        QCOMPARE(acked(), (QStringList{"1:1", "2:1", "3:1", "4:1"}));
    }

    // Each robot's faults not yet acknowledged; acknowledging a robot's up
    // to a row leaves its later faults and the other robots' pending.
    void pending_faults_and_their_acknowledgement()
    {
        Store store(path_);
        QVERIFY(store.pending_faults().isEmpty());
        EventList r1 = lines({FAULT_LINE, "a", FAULT_LINE});
        EventList r2 = lines({"b", FAULT_LINE}, QStringLiteral("r2"));
        EventList later = lines({FAULT_LINE});
        store.commit_poll("r1", state_at(1), r1);
        store.commit_poll("r2", state_at(1), r2);
        store.commit_poll("r1", state_at(2), later);
        store.ack({*r1[0].id});
        const auto counts = [&store] {
            QStringList found;
            const QHash<QString, PendingFaults> pending = store.pending_faults();
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                found.append(QStringLiteral("%1:%2@%3").arg(it.key()).arg(it->count).arg(it->newest_id));
            found.sort();
            return found;
        };
        // The rows are 1 to 3 for r1, 4 and 5 for r2 and 6 for r1 again. Row 1 is acknowledged, so
        // r1 has rows 3 and 6 pending and r2 has row 5.
        QCOMPARE(counts(), (QStringList{"r1:2@6", "r2:1@5"}));

        store.ack_faults_through("r1", *r1[2].id);
        QCOMPARE(counts(), (QStringList{"r1:1@6", "r2:1@5"}));
        // The boundary is row 6, which belongs to r1. It covers r2's row 5, and r1's own row 6
        // still stays pending, so the robot limits the change as well as the id.
        store.ack_faults_through("r2", *later[0].id);
        QCOMPARE(counts(), QStringList{"r1:1@6"});
        // The other rows keep their flag: only faults are acknowledged.
        QCOMPARE(query(path_, "SELECT acked AS v FROM events ORDER BY id"), (QStringList{"1", "0", "1", "0", "1", "0"}));
    }

    // Rows 1-7: r1 fault (acknowledged), r1 "a", r1 fault, r2 fault, r1
    // fault, r1 "c", r1 fault.
    void pending_faults_before_data()
    {
        QTest::addColumn<QString>("robot");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QList<qint64>>("ids");

        QTest::newRow("every one") << "r1" << qint64(100) << qint64(10) << QList<qint64>{7, 5, 3};
        // The bound itself is left out: before row 5 there is row 3, and row 1 is already
        // acknowledged. The ids come newest first, so a caller can go on with the last one as its
        // next bound.
        QTest::newRow("before a row") << "r1" << qint64(5) << qint64(10) << QList<qint64>{3};
        QTest::newRow("the newest up to the limit") << "r1" << qint64(100) << qint64(2) << QList<qint64>{7, 5};
        QTest::newRow("another robot") << "r2" << qint64(100) << qint64(10) << QList<qint64>{4};
        QTest::newRow("none before") << "r1" << qint64(3) << qint64(10) << QList<qint64>{};
    }

    void pending_faults_before()
    {
        QFETCH(QString, robot);
        QFETCH(qint64, before);
        QFETCH(qint64, limit);
        QFETCH(QList<qint64>, ids);

        Store store(path_);
        EventList first = lines({FAULT_LINE, "a", FAULT_LINE});
        EventList other = lines({FAULT_LINE}, QStringLiteral("r2"));
        EventList later = lines({FAULT_LINE, "c", FAULT_LINE});
        store.commit_poll("r1", state_at(1), first);
        store.commit_poll("r2", state_at(1), other);
        store.commit_poll("r1", state_at(2), later);
        store.ack({*first[0].id});
        QList<qint64> found;
        for (const EventPtr& ev : store.pending_faults_before(robot, before, limit)) {
            QCOMPARE(ev->robot_id(), robot);
            QVERIFY(ev->is_fault() && !ev->acked());
            found.append(*ev->id());
        }
        QCOMPARE(found, ids);
    }

    void repair_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("repaired");

        // The broken text is cp850 bytes that were read as Windows-1252. The sign ‡ is byte 0x87
        // there, which cp850 reads as ç, and Æ is 0xC6, read as ã, so "Posi‡Æo" becomes "Posição".
        QTest::newRow("two letters") << "Posi‡Æo" << "cp850" << "Posição";
        QTest::newRow("one letter") << "Emergˆncia" << "cp850" << "Emergência";
        QTest::newRow("capitals") << "Prote‡Æo µREA" << "cp850" << "Proteção ÁREA";
        QTest::newRow("already right") << "Emergência" << "cp850" << "Emergência";
        QTest::newRow("a tie keeps the text") << "é" << "cp850" << "é";
        // The first word is already right, and its letters would be broken by the same conversion
        // that mends the second. A line is converted as a whole, so it is kept.
        QTest::newRow("whole line or nothing") << "Atenção: Posi‡Æo" << "cp850" << "Atenção: Posi‡Æo";
        QTest::newRow("utf-8, tie") << "PosiÃ§Ã£o" << "utf-8" << "PosiÃ§Ã£o";
        QTest::newRow("utf-8, invalid bytes") << "Emergência" << "utf-8" << "Emergência";
        // The arrow has no byte in Windows-1252, so the text cannot have come from it and is left
        // alone.
        QTest::newRow("no Windows-1252 byte") << "Seta → fim" << "cp850" << "Seta → fim";
        QTest::newRow("undefined Windows-1252 byte") << "Posi\u0081‡Æo" << "cp850" << "Posi\u0081‡Æo";
        QTest::newRow("ascii") << "Erro 123" << "cp850" << "Erro 123";
        QTest::newRow("unknown code page") << "Posi‡Æo" << "klingon" << "Posi‡Æo";
        QTest::newRow("cp1252 changes nothing") << "Posi‡Æo" << "cp1252" << "Posi‡Æo";
        QTest::newRow("empty name is the log default") << "Posi‡Æo" << "" << "Posição";
        QTest::newRow("empty text") << "" << "cp850" << "";
    }

    void repair()
    {
        QFETCH(QString, stored);
        QFETCH(QString, encoding);
        QFETCH(QString, repaired);
        QCOMPARE(repair_mojibake(stored, encoding), repaired);
    }

    void reprocess()
    {
        Store store(path_);
        QCOMPARE(store.reprocess(default_parser()), 0);

        // Stored by a parser without rules and without an ignore expression.
        const LineParser before(DEFAULT_TIMESTAMP_REGEX, DEFAULT_CODE_REGEX, {}, "INFO", DEFAULT_LINE_REGEX);
        const auto stored_by_old_parser = [&](const QStringList& raws) {
            EventList events;
            for (const QString& raw : raws)
                events.append(before.parse("r1", raw));
            return events;
        };
        EventList events = stored_by_old_parser({
            FAULT_LINE,                              // 1: becomes a fault
            "-- nota",                               // 2: now ignored
            "texto livre",                           // 3: see below
            QStringLiteral("Alarme de Emergˆncia"),  // 4: a fault now, repaired later
            QStringLiteral("Posi‡Æo 1"),             // 5: repaired, then like 6
            QStringLiteral("Posição 1"),             // 6: unchanged
            QStringLiteral("-- Posi‡Æo"),            // 7: now ignored
        });
        // Set on the row that becomes a fault: a new parse changes the parsed values and must
        // leave what the user or the reading added.
        events[0].is_history = true;
        events[0].acked = true;
        store.commit_poll("r1", state_at(1), events);
        // 3: trailing blanks, as lines stored by earlier versions may carry.
        create_fixture("UPDATE events SET raw = raw || '  ', raw_hash = 'stale' WHERE id = 3");

        // Changed and deleted rows are counted together. Rows 2 and 7 are the deleted ones, so 7 -
        // 2 = 5 rows stay, and rows 5 and 6 are not written at all.
        QCOMPARE(store.reprocess(default_parser(), QString()), 5);  // 1, 2, 3, 4 and 7
        QCOMPARE(store.count_events(), std::int64_t(5));
        // Looks a row up by its id, since the ids stay the same through a new parse while
        // positions in the list shift. A deleted row gives an empty event.
        const auto stored = [&](std::int64_t id) {
            for (const Event& event : store.recent_events())
                if (event.id == id)
                    return event;
            return Event();
        };
        QCOMPARE(stored(1).severity, QStringLiteral("FALHA"));
        QVERIFY(stored(1).is_history);
        QVERIFY(stored(1).acked);
        QCOMPARE(stored(3).raw, QStringLiteral("texto livre"));
        QCOMPARE(query(path_, "SELECT raw_hash AS v FROM events WHERE id = 3").front(), stored(3).raw_hash());
        QCOMPARE(stored(4).raw, QStringLiteral("Alarme de Emergˆncia"));

        // A second pass with the same rules finds nothing to do, so the first one has written all
        // that it derives from the raw text.
        QCOMPARE(store.reprocess(default_parser()), 0);
        QCOMPARE(store.reprocess(default_parser(), QStringLiteral("cp850")), 2);  // 4 and 5
        QCOMPARE(stored(4).raw, QStringLiteral("Alarme de Emergência"));
        QCOMPARE(stored(4).text, QStringLiteral("Alarme de Emergência"));
        QCOMPARE(stored(4).severity, QStringLiteral("FALHA"));
        QCOMPARE(query(path_, "SELECT raw_hash AS v FROM events WHERE id = 4").front(), stored(4).raw_hash());
        // Rows that became alike both stay.
        QCOMPARE(stored(5).raw, stored(6).raw);
        QCOMPARE(store.reprocess(default_parser(), QStringLiteral("cp850")), 0);
    }

    void reprocess_deletes_repaired_lines_it_ignores()
    {
        Store store(path_);
        EventList events = lines({QStringLiteral("Posi‡Æo"), QStringLiteral("Posi‡Æo"), "outra"});
        store.commit_poll("r1", state_at(1), events);
        AppConfig cfg;
        // Matches the right spelling only. Without the repair neither broken line is ignored; with
        // it the line is repaired first and then tested, so both are deleted and counted.
        cfg.ignore_regex = QStringLiteral("Posição");
        const LineParser parser = LineParser::from_config(cfg);
        QCOMPARE(store.reprocess(parser), 0);
        QCOMPARE(store.reprocess(parser, QStringLiteral("cp850")), 2);
        QCOMPARE(raws_of(store.recent_events()), QStringList{"outra"});
    }

    // Re-parsing walks the history in batches: more rows than one batch.
    void reprocess_long_history()
    {
        Store store(path_);
        constexpr int ROWS = 2500;
        for (int first = 0; first < ROWS; first += 500) {
            QStringList raws;
            for (int i = first; i < first + 500; ++i)
                raws.append(i % 3 == 0 ? QStringLiteral("-- %1").arg(i) : QStringLiteral("erro %1").arg(i));
            EventList events = lines(raws);
            store.commit_poll("r1", state_at(first), events);
        }
        const LineParser reclassify(QString(), QString(), {{"AVISO", "erro"}}, "INFO", QString(), DEFAULT_IGNORE_REGEX);
        // The multiples of 3 from 0 to 2499 are ignored: (2500 + 2) / 3 = 834. Deleting them in
        // the middle of the walk must not make it pass over rows of a later batch.
        const int ignored = (ROWS + 2) / 3;
        // The 834 deleted rows and the 1666 that become AVISO add up to the 2500 stored, so each
        // row was reached.
        QCOMPARE(store.reprocess(reclassify), ROWS);
        QCOMPARE(store.count_events(), std::int64_t(ROWS - ignored));
        for (const Event& event : store.recent_events(std::nullopt, -1))
            QCOMPARE(event.severity, QStringLiteral("AVISO"));
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
