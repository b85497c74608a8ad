// The robot worker in a thread of its own against a real FTP server
// (pyftpdlib) and a real web server, as it runs in the program.
#include "app/cod/cod_reader.h"
#include "app/core/config.h"
#include "app/events/store.h"
#include "app/ftp/tailer.h"
#include "app/robot/metatypes.h"
#include "app/robot/robot_status.h"
#include "app/robot/sys_state.h"
#include "app/robot/worker.h"
#include "support/file_locks.h"
#include "support/local_ftp_server.h"
#include "support/local_http_server.h"
#include "support/program_listings.h"
#include "support/sample_log_lines.h"
#include "support/scripted_http_server.h"
#include "support/sqlite_neighbour.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using namespace sample_log;

const QString PASSWORD = QStringLiteral("s3nha");
constexpr int WAIT_MS = 15000;

void append(const QString& path, const QStringList& lines)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\r\n");
}

// Comment lines, which the parser ignores, past what one poll may read.
void append_bulk_past_the_cap(const QString& path)
{
    const QByteArray comment = "-- " + QByteArray(1000, 'c') + "\r\n";
    const QByteArray chunk = comment.repeated(1024);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (qint64 written = 0; written <= tailer::MAX_READ; written += chunk.size())
        QCOMPARE(file.write(chunk), chunk.size());
}

// Writes lines to a log file (appended when `append`) and gives it the
// modification time `seconds_ago` seconds before now.
void write_log(const QString& path, const QStringList& lines, int seconds_ago, bool append = false)
{
    QFile file(path);
    QVERIFY(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\r\n");
    file.close();
    std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now()
                                                             - std::chrono::seconds(seconds_ago));
}

// Log lines of their own: "2024-05-02 10:00:NN 1NN.28965/00 SYS : <name> NN".
QStringList log_lines(const QString& name, int first, int count)
{
    QStringList lines;
    for (int n = first; n < first + count; ++n)
        lines.append(QStringLiteral("2024-05-02 10:00:%1 1%1.28965/00 SYS : %2 %1").arg(n, 2, 10, QChar(u'0')).arg(name));
    return lines;
}

QStringList raws_of(const QList<EventList>& batches)
{
    QStringList raws;
    for (const EventList& batch : batches) {
        for (const Event& ev : batch)
            raws.append(ev.raw);
    }
    return raws;
}

// Every signal of a worker as it reaches the test's thread: "name" or "name:detail".
class Recorder : public QObject {
public:
    explicit Recorder(RobotWorker* worker)
    {
        connect(worker, &RobotWorker::status_changed, this,
                [this](const QString&, const QString& status, const QString& message) {
                    entries.append(status);
                    statuses.append(status + u'|' + message);
                });
        connect(worker, &RobotWorker::events_added, this, [this](const QString&, const EventList& events) {
            entries.append(QStringLiteral("events_added"));
            batches.append(events);
        });
        connect(worker, &RobotWorker::polled, this,
                [this](const QString&, const QString&, double) { entries.append(QStringLiteral("polled")); });
        connect(worker, &RobotWorker::program_read, this, [this](const QString&, const Snapshot& snapshot) {
            entries.append(QStringLiteral("program_read"));
            snapshots.append(snapshot);
        });
        connect(worker, &RobotWorker::sys_state_read, this, [this](const QString&, qint64 word) {
            entries.append(QStringLiteral("sys_state_read:%1").arg(word));
        });
    }
    // The first status of that name, as "status|message", or empty.
    QString status(const QString& name) const
    {
        for (const QString& entry : statuses) {
            if (entry.startsWith(name + u'|'))
                return entry;
        }
        return {};
    }

    QStringList entries;
    QStringList statuses;  // "status|message"
    QList<EventList> batches;
    QList<Snapshot> snapshots;
};

}  // namespace

class TestWorkerLive : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir data_;
    std::unique_ptr<LocalFtpServer> ftp_;
    std::unique_ptr<LocalHttpServer> web_;
    std::shared_ptr<Store> store_;
    QString log_path_;

    RobotConfig robot(const QString& id, const QString& remote_dir = QStringLiteral("/")) const
    {
        RobotConfig r;
        r.id = id;
        r.host = ftp_->host();
        r.port = ftp_->port();
        r.user = QStringLiteral("robo");
        r.password_enc = QStringLiteral("b64:") + QString::fromLatin1(PASSWORD.toUtf8().toBase64());
        r.remote_dir = remote_dir;
        r.poll_seconds = 600;  // the test asks for every poll itself
        r.timeout_seconds = 5;
        return r;
    }

    // A worker moved into its own thread and started, as the main window does it.
    struct Running {
        QThread thread;
        QPointer<RobotWorker> worker;
        std::unique_ptr<Recorder> recorder;

        ~Running()
        {
            if (thread.isRunning()) {
                thread.quit();
                thread.wait();
            }
        }

        // Retired, silenced, its thread asked to end; the worker goes with it.
        void stop()
        {
            worker->retired = true;
            worker->blockSignals(true);
            thread.quit();
            QVERIFY(thread.wait(WAIT_MS));
            QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), WAIT_MS);
        }

        // Asks for one log poll and waits for it to end.
        void poll_once()
        {
            const qsizetype before = recorder->entries.count(QStringLiteral("polled"));
            QMetaObject::invokeMethod(worker, "poll", Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(recorder->entries.count(QStringLiteral("polled")) > before, WAIT_MS);
        }
    };

    // A log file of its own for a robot whose log folder is `folder` (the
    // first append to it fails the test when the folder could not be made).
    QString log_in(const QString& folder) const
    {
        QDir(home_.path()).mkpath(folder);
        return home_.filePath(folder + QStringLiteral("/history_1.log"));
    }

    // The worker stores into the fixture's store, or into `store`; the status
    // word comes from the fixture's web server, or from the one on `web_port`.
    std::unique_ptr<Running> run(const RobotConfig& robot_config, AppConfig cfg = {},
                                 std::shared_ptr<Store> store = nullptr, int web_port = 0) const
    {
        cfg.robots = {robot_config};
        auto running = std::make_unique<Running>();
        WorkerServices services;
        services.read_state = [port = web_port > 0 ? web_port : web_->port()](const QString& host) {
            return read_sys_state(host, port, 2.0);
        };
        auto* worker = new RobotWorker(std::make_shared<const RobotConfig>(robot_config),
                                       std::make_shared<const AppConfig>(cfg), store ? store : store_, services);
        running->worker = worker;
        running->recorder = std::make_unique<Recorder>(worker);
        worker->moveToThread(&running->thread);
        connect(&running->thread, &QThread::started, worker, &RobotWorker::start);
        connect(&running->thread, &QThread::finished, worker, &QObject::deleteLater);
        running->thread.start();
        return running;
    }

private Q_SLOTS:
    void initTestCase()
    {
        register_metatypes();
        log_path_ = home_.filePath(QStringLiteral("history_1.log"));
        append(log_path_, {INFO_LINE, FAULT_LINE});
        LocalFtpServer::User user;
        user.name = QStringLiteral("robo");
        user.password = PASSWORD;
        user.home = home_.path();
        ftp_ = std::make_unique<LocalFtpServer>(QList<LocalFtpServer::User>{user});
        web_ = std::make_unique<LocalHttpServer>(0);
        store_ = std::make_shared<Store>(data_.filePath(QStringLiteral("events.db")));
    }

    void follows_a_robot_and_stops_cleanly()
    {
        auto running = run(robot(QStringLiteral("live0001")));
        Recorder& seen = *running->recorder;

        // The first log poll, program read and status read, at once and in this order.
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.size() >= 6, WAIT_MS);
        QCOMPARE(seen.entries.mid(0, 6), (QStringList{robot_status::CONNECTING, robot_status::ONLINE,
                                                     "events_added", "polled", "program_read", "sys_state_read:0"}));
        QCOMPARE(seen.statuses.mid(0, 2),
                 (QStringList{QStringLiteral("CONNECTING|127.0.0.1:%1").arg(ftp_->port()),
                              QStringLiteral("ONLINE|history_1.log (%1 bytes)").arg(QFile(log_path_).size())}));
        QCOMPARE(seen.batches.at(0).size(), 2);
        QVERIFY(seen.batches.at(0).at(1).is_history && seen.batches.at(0).at(1).acked);

        // New lines arrive as live events at the next poll.
        append(log_path_, {COLLISION_LINE});
        QMetaObject::invokeMethod(running->worker, "poll", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(seen.batches.size(), 2, WAIT_MS);
        QCOMPARE(seen.batches.at(1).size(), 1);
        QCOMPARE(seen.batches.at(1).at(0).raw, COLLISION_LINE);
        QVERIFY(!seen.batches.at(1).at(0).is_history && !seen.batches.at(1).at(0).acked);

        // The drives go off: the status read that sees it brings a log poll at once.
        append(log_path_, {OTHER_INFO});
        const qint64 drives_off_word = qint64(1) << DRIVES_OFF_BIT;
        web_->set_word(drives_off_word);
        QMetaObject::invokeMethod(running->worker, "poll_state", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(seen.batches.size(), 3, WAIT_MS);
        const qsizetype flip = seen.entries.indexOf(QStringLiteral("sys_state_read:%1").arg(drives_off_word));
        QVERIFY(flip > 0);
        QCOMPARE(seen.entries.mid(flip + 1, 3), (QStringList{robot_status::ONLINE, "events_added", "polled"}));
        QCOMPARE(seen.batches.at(2).at(0).raw, OTHER_INFO);
        web_->set_word(0);

        running->stop();
        QCOMPARE(store_->recent_events(QStringList{QStringLiteral("live0001")}).size(), 4);
    }

    // Too big to search for an older operating mode: none is found, and the
    // robot is followed as any other.
    void log_past_the_retrieval_cap_is_followed()
    {
        const QString path = log_in(QStringLiteral("big"));
        append(path, {MODE_LINE});
        append_bulk_past_the_cap(path);
        append(path, {INFO_LINE});
        auto running = run(robot(QStringLiteral("live0005"), QStringLiteral("/big")));
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        QCOMPARE(raws_of(seen.batches), QStringList{INFO_LINE});

        append(path, {FAULT_LINE});
        QMetaObject::invokeMethod(running->worker, "poll", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(seen.batches.size(), 2, WAIT_MS);
        QCOMPARE(raws_of(seen.batches), (QStringList{INFO_LINE, FAULT_LINE}));
        QVERIFY(seen.status(robot_status::RETRYING).isEmpty());
    }

    // After an outage of heavy logging: read in pieces, none lost or read twice.
    void backlog_past_the_retrieval_cap_comes_in_pieces()
    {
        const QString path = log_in(QStringLiteral("backlog"));
        append(path, {INFO_LINE});
        auto running = run(robot(QStringLiteral("live0006"), QStringLiteral("/backlog")));
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        QCOMPARE(seen.batches.size(), 1);

        append(path, {FAULT_LINE});
        append_bulk_past_the_cap(path);
        append(path, {COLLISION_LINE, OTHER_INFO});
        QMetaObject::invokeMethod(running->worker, "poll", Qt::QueuedConnection);
        const QStringList all{INFO_LINE, FAULT_LINE, COLLISION_LINE, OTHER_INFO};
        QTRY_COMPARE_WITH_TIMEOUT(raws_of(seen.batches).size(), all.size(), WAIT_MS);
        QCOMPARE(raws_of(seen.batches), all);
        QVERIFY(seen.status(robot_status::RETRYING).isEmpty());
    }

    // A log read anew in several pieces from a slow controller (each
    // retrieval waits a second, so the pieces after the first take longer
    // than a status period): the status word keeps being asked for between
    // the pieces, as its timer comes due, and the whole read is one FTP
    // session.
    void status_word_keeps_coming_while_a_log_is_read_anew()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history_1.log"));
        append(path, {INFO_LINE});
        LocalFtpServer::User user{QStringLiteral("robo"), PASSWORD, folder.path()};
        LocalFtpServer::Behaviour slow;
        slow.retrieval_delay = 1;
        const LocalFtpServer controller({user}, slow);
        ScriptedHttpServer web;
        RobotConfig config = robot(QStringLiteral("live0010"));
        config.host = controller.host();
        config.port = controller.port();
        config.program_seconds = 0;  // no program reads on the slow server
        auto running = run(config, {}, nullptr, web.port());
        Recorder& seen = *running->recorder;
        // The first poll ends (its batch comes before its end) before the next is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        QCOMPARE(seen.batches.size(), 1);

        // Rewritten: five pieces' worth, read anew from its start.
        QFile rewritten(path);
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewritten.write(FAULT_LINE.toUtf8() + "\r\n");
        const QByteArray comment = "-- " + QByteArray(1000, 'c') + "\r\n";
        while (rewritten.size() < 5 * tailer::MAX_PIECE - comment.size())
            rewritten.write(comment.repeated(64));
        rewritten.write(OTHER_INFO.toUtf8() + "\r\n");
        rewritten.close();
        const qsizetype entries_before = seen.entries.size();
        const qsizetype requests_before = web.requests().size();
        running->poll_once();
        const qsizetype requests_during = web.requests().size() - requests_before;

        QCOMPARE(raws_of(seen.batches), (QStringList{INFO_LINE, FAULT_LINE, OTHER_INFO}));
        const QStringList poll = seen.entries.mid(entries_before);
        const qsizetype first_piece = poll.indexOf(robot_status::ONLINE);
        const qsizetype reads_between =
            poll.mid(first_piece, poll.indexOf(QStringLiteral("polled")) - first_piece).count(QStringLiteral("sys_state_read:0"));
        QVERIFY2(reads_between >= 1, qPrintable(poll.join(u' ')));
        QVERIFY(requests_during >= reads_between);
        QVERIFY(poll.count(robot_status::ONLINE) >= 5);
        // The session of the first poll, kept, served the whole read.
        QCOMPARE(controller.commands().count(QStringLiteral("USER robo")), 1);
        running->stop();
    }

    // The session of one poll serves the next while the controller keeps it
    // open: no login, no QUIT between them; a pause ends it. One the
    // controller ended meanwhile (here for its silence) gives way to a new
    // one, the poll going through as any other.
    void a_session_serves_the_next_poll_while_the_controller_keeps_it_data()
    {
        QTest::addColumn<bool>("ended_by_the_controller");
        QTest::newRow("kept by the controller") << false;
        QTest::newRow("ended by the controller") << true;
    }

    void a_session_serves_the_next_poll_while_the_controller_keeps_it()
    {
        QFETCH(bool, ended_by_the_controller);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("history_1.log"));
        append(path, {INFO_LINE});
        LocalFtpServer::User user{QStringLiteral("robo"), PASSWORD, folder.path()};
        LocalFtpServer::Behaviour behaviour;
        if (ended_by_the_controller)
            behaviour.idle_timeout = 1;
        const LocalFtpServer controller({user}, behaviour);
        ScriptedHttpServer web;
        RobotConfig config = robot(ended_by_the_controller ? QStringLiteral("live0012") : QStringLiteral("live0011"));
        config.host = controller.host();
        config.port = controller.port();
        config.program_seconds = 0;
        auto running = run(config, {}, nullptr, web.port());
        Recorder& seen = *running->recorder;
        QTRY_COMPARE_WITH_TIMEOUT(seen.entries.count(QStringLiteral("polled")), 1, WAIT_MS);

        if (ended_by_the_controller)
            QTRY_VERIFY_WITH_TIMEOUT(controller.commands().contains(LocalFtpServer::IDLE_SESSION_CLOSED), WAIT_MS);
        append(path, {FAULT_LINE});
        running->poll_once();
        QCOMPARE(raws_of(seen.batches), (QStringList{INFO_LINE, FAULT_LINE}));
        QCOMPARE(controller.commands().count(QStringLiteral("USER robo")), ended_by_the_controller ? 2 : 1);
        QCOMPARE(controller.commands().count(QStringLiteral("QUIT")), 0);
        QVERIFY(seen.status(robot_status::RETRYING).isEmpty());
        QVERIFY(seen.status(robot_status::OFFLINE).isEmpty());

        running->worker->paused = true;
        QMetaObject::invokeMethod(running->worker, "poll", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(controller.commands().count(QStringLiteral("QUIT")), 1, WAIT_MS);
        running->stop();
    }

    // A log that grows while its time does not say so is read at the next
    // poll: one whose modification time stays the same (a server whose
    // times count minutes), and the current log while an old one is timed
    // ahead of it (a controller clock set back before the first start),
    // among many old logs.
    void a_log_grown_whatever_its_time_says_is_read_at_the_next_poll_data()
    {
        QTest::addColumn<bool>("timed_ahead");
        QTest::newRow("the same time") << false;
        QTest::newRow("an old log timed ahead of it") << true;
    }

    void a_log_grown_whatever_its_time_says_is_read_at_the_next_poll()
    {
        QFETCH(bool, timed_ahead);
        const QString folder = QStringLiteral("grown_%1").arg(timed_ahead);
        const QString dir = QFileInfo(log_in(folder)).path() + u'/';
        const QString grown = dir + QStringLiteral("history_2.log");
        write_log(grown, log_lines(QStringLiteral("antes"), 0, 1), timed_ahead ? 10 : 100);
        if (timed_ahead) {
            for (int i = 0; i < 40; ++i)
                write_log(dir + QStringLiteral("history_old%1.log").arg(i), log_lines(QStringLiteral("velho"), i, 1),
                          86400);
            write_log(dir + QStringLiteral("history_1.log"), log_lines(QStringLiteral("adiantado"), 0, 1), -3600);
        } else {
            write_log(dir + QStringLiteral("history_1.log"), log_lines(QStringLiteral("seguido"), 0, 1), 10);
        }
        auto running = run(robot(QStringLiteral("grown%1").arg(timed_ahead), u'/' + folder));
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        QVERIFY(seen.status(robot_status::ONLINE).contains(QStringLiteral("history_1.log")));

        const auto time = std::filesystem::last_write_time(grown.toStdString());
        write_log(grown, log_lines(QStringLiteral("depois"), 0, 2), 0, true);
        if (!timed_ahead)
            std::filesystem::last_write_time(grown.toStdString(), time);
        running->poll_once();
        QCOMPARE(raws_of(seen.batches).filter(QStringLiteral("depois")), log_lines(QStringLiteral("depois"), 0, 2));
        running->stop();
    }

    // Logs that move to other files between two polls in ways their names
    // and times do not tell: a log that keeps its name while the full one is
    // renamed away, a ring of two names reused twice, a controller clock set
    // back an hour before the log rotated twice. Every line reaches the store
    // once, at the next poll, also when the worker is replaced before it (a
    // restart, or a settings save).
    void moved_logs_lose_no_line_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("replaced");
        for (const char* story : {"renamed when full", "ring reused twice", "clock set back"}) {
            QTest::newRow(story) << QString::fromLatin1(story) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, worker replaced").arg(QLatin1String(story))))
                << QString::fromLatin1(story) << true;
        }
    }

    void moved_logs_lose_no_line()
    {
        QFETCH(QString, story);
        QFETCH(bool, replaced);
        const QString folder = QStringLiteral("moved_%1_%2").arg(story.left(4)).arg(replaced);
        const QString current = log_in(folder);  // history_1.log
        const QString dir = QFileInfo(current).path() + u'/';
        const QString id = QStringLiteral("mv%1%2").arg(story.left(4)).arg(replaced);
        QStringList expected;

        // What the first poll finds.
        if (story == u"renamed when full") {
            write_log(dir + QStringLiteral("history_current.log"), log_lines(QStringLiteral("cheio"), 0, 2),
                      100);
            expected = log_lines(QStringLiteral("cheio"), 0, 2);
        } else if (story == u"ring reused twice") {
            write_log(dir + QStringLiteral("history_2.log"), log_lines(QStringLiteral("antigo"), 0, 1), 400);
            write_log(current, log_lines(QStringLiteral("anel 1"), 0, 1), 300);
            expected = log_lines(QStringLiteral("anel 1"), 0, 1);
        } else {
            write_log(current, log_lines(QStringLiteral("antes"), 0, 1), 0);
            expected = log_lines(QStringLiteral("antes"), 0, 1);
        }
        auto running = run(robot(id, u'/' + folder));
        QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);
        if (replaced)
            running->stop();

        // What happens before the next poll.
        if (story == u"renamed when full") {
            write_log(dir + QStringLiteral("history_current.log"), log_lines(QStringLiteral("cheio"), 2, 3),
                      50, true);
            QVERIFY(QFile::rename(dir + QStringLiteral("history_current.log"), dir + QStringLiteral("history_20261219.log")));
            write_log(dir + QStringLiteral("history_current.log"), log_lines(QStringLiteral("novo"), 0, 2), 10);
            expected += log_lines(QStringLiteral("cheio"), 2, 3) + log_lines(QStringLiteral("novo"), 0, 2);
        } else if (story == u"ring reused twice") {
            write_log(dir + QStringLiteral("history_2.log"), log_lines(QStringLiteral("anel 2"), 0, 4), 200);
            write_log(current, log_lines(QStringLiteral("anel 1 de novo"), 0, 2), 100);
            expected += log_lines(QStringLiteral("anel 2"), 0, 4) + log_lines(QStringLiteral("anel 1 de novo"), 0, 2);
        } else {
            write_log(dir + QStringLiteral("history_2.log"), log_lines(QStringLiteral("depois"), 0, 4), 3600);
            write_log(dir + QStringLiteral("history_3.log"), log_lines(QStringLiteral("depois"), 4, 2), 1800);
            expected += log_lines(QStringLiteral("depois"), 0, 6);
        }
        if (replaced) {
            // The new worker's own first poll is the next poll; asking for
            // another one here could count that first one as its end.
            running = run(robot(id, u'/' + folder));
            QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);
        } else {
            running->poll_once();
        }
        QStringList stored = raws_of({store_->recent_events(QStringList{id})});
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(stored, expected);

        if (story == u"clock set back") {
            // Once the clock has passed the old file's time, the log goes on as usual.
            write_log(dir + QStringLiteral("history_3.log"), log_lines(QStringLiteral("depois"), 6, 1), -60, true);
            running->poll_once();
            stored = raws_of({store_->recent_events(QStringList{id})});
            std::reverse(stored.begin(), stored.end());
            QCOMPARE(stored, expected + log_lines(QStringLiteral("depois"), 6, 1));
        }
    }

    // Lines that stood in the controller's logs before the program first saw
    // it are not new, however the logs move afterwards: an old log timed
    // ahead of the current one (a clock set back before the first start),
    // and a numbered ring whose files all move one number up when the
    // current one is full, also when the worker is replaced between (a
    // restart). Only the lines written after the first poll are live; none
    // is stored twice.
    void lines_there_before_the_first_poll_are_not_new_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("replaced");
        for (const char* story : {"old log timed ahead", "ring moved up"}) {
            QTest::newRow(story) << QString::fromLatin1(story) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, worker replaced").arg(QLatin1String(story))))
                << QString::fromLatin1(story) << true;
        }
    }

    void lines_there_before_the_first_poll_are_not_new()
    {
        QFETCH(QString, story);
        QFETCH(bool, replaced);
        const bool ring = story == u"ring moved up";
        const QString folder = QStringLiteral("before_%1_%2").arg(ring).arg(replaced);
        const QString dir = QFileInfo(log_in(folder)).path() + u'/';
        const QString id = QStringLiteral("before%1%2").arg(ring).arg(replaced);
        const auto ring_file = [&dir](int n) { return dir + QStringLiteral("history_%1.log").arg(n); };
        if (ring) {
            for (int n = 3; n >= 1; --n)
                write_log(ring_file(n), log_lines(QStringLiteral("anel %1").arg(n), 0, 40), 1000 * n);
            write_log(ring_file(0), log_lines(QStringLiteral("atual"), 0, 40), 10);
        } else {
            write_log(dir + QStringLiteral("history_0002.log"), log_lines(QStringLiteral("adiantado"), 0, 40), -3600);
            write_log(dir + QStringLiteral("history_0003.log"), log_lines(QStringLiteral("atual"), 0, 40), 10);
        }
        AppConfig cfg;
        cfg.initial_history_lines = 5;
        auto running = run(robot(id, u'/' + folder), cfg);
        QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);
        if (replaced)
            running->stop();

        QStringList written;
        if (ring) {
            written = log_lines(QStringLiteral("antes"), 0, 1) + log_lines(QStringLiteral("depois"), 0, 2);
            write_log(ring_file(0), written.mid(0, 1), 5, true);
            for (int n = 3; n >= 0; --n)
                QVERIFY(QFile::rename(ring_file(n), ring_file(n + 1)));
            write_log(ring_file(0), written.mid(1), 0);
        } else {
            written = log_lines(QStringLiteral("depois"), 0, 2);
            write_log(dir + QStringLiteral("history_0003.log"), written, 0, true);
        }
        if (replaced) {
            running = run(robot(id, u'/' + folder), cfg);
            QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);
        } else {
            running->poll_once();
        }
        const EventList stored = store_->recent_events(QStringList{id});
        QStringList live;
        QStringList raws;
        for (auto ev = stored.crbegin(); ev != stored.crend(); ++ev) {
            raws.append(ev->raw);
            if (!ev->is_history)
                live.append(ev->raw);
        }
        QCOMPARE(live, written);
        QCOMPARE(QSet<QString>(raws.cbegin(), raws.cend()).size(), raws.size());
        QCOMPARE(raws.size(), cfg.initial_history_lines + written.size());
    }

    // A link in the log folder to the log beside it (a name some controllers
    // keep for the current log), seen through each form of listing: every
    // line is stored once, and a listing that also writes "." and ".." still
    // gives the files and their sizes, with no second listing.
    void a_link_to_the_log_is_not_a_second_log_data()
    {
        QTest::addColumn<bool>("list_dots");
        QTest::addColumn<bool>("refuse_list");
        QTest::newRow("LIST") << false << false;
        QTest::newRow("LIST with . and ..") << true << false;
        QTest::newRow("NLST, LIST refused") << false << true;
    }

    void a_link_to_the_log_is_not_a_second_log()
    {
        QFETCH(bool, list_dots);
        QFETCH(bool, refuse_list);
        QTemporaryDir folder;
        write_log(folder.filePath(QStringLiteral("history_0003.log")), log_lines(QStringLiteral("velho"), 0, 2), 500);
        const QString current = folder.filePath(QStringLiteral("history_0004.log"));
        write_log(current, log_lines(QStringLiteral("atual"), 0, 1), 0);
        QVERIFY(QFile::link(QStringLiteral("history_0004.log"), folder.filePath(QStringLiteral("history_link.log"))));
        LocalFtpServer::User user{QStringLiteral("robo"), PASSWORD, folder.path()};
        LocalFtpServer::Behaviour behaviour;
        behaviour.list_dots = list_dots;
        behaviour.refuse_list = refuse_list;
        const LocalFtpServer controller({user}, behaviour);
        RobotConfig config = robot(QStringLiteral("link%1%2").arg(list_dots).arg(refuse_list));
        config.host = controller.host();
        config.port = controller.port();
        config.program_seconds = 0;
        auto running = run(config);
        QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);

        QStringList expected = log_lines(QStringLiteral("atual"), 0, 1);
        for (int round = 0; round < 3; ++round) {
            const QStringList added = log_lines(QStringLiteral("novo"), 2 * round, 2);
            write_log(current, added, 0, true);
            running->poll_once();
            expected += added;
        }
        running->stop();
        QStringList stored = raws_of({store_->recent_events(QStringList{config.id})});
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(stored, expected);
        QCOMPARE(controller.commands().contains(QStringLiteral("NLST")), refuse_list);
    }

    // Other programs on events.db while a robot is polled: one opening and
    // closing it over and over (a database browser, a report script), one
    // writing beside the program (a backup tool's own table). Every line
    // is stored once, as it came, and the file stays whole.
    void other_programs_on_the_history_lose_no_line()
    {
        const QString path = log_in(QStringLiteral("neighbours"));
        append(path, {INFO_LINE});
        auto running = run(robot(QStringLiteral("live0007"), QStringLiteral("/neighbours")));
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        QStringList expected{INFO_LINE};
        {
            SqliteNeighbour reopening(SqliteNeighbour::Mode::Reopen, store_->path());
            SqliteNeighbour writing(SqliteNeighbour::Mode::Write, store_->path());
            for (int n = 0; n < 20; ++n) {
                const QStringList lines = log_lines(QStringLiteral("vizinho"), n, 1);
                append(path, lines);
                expected += lines;
                running->poll_once();
            }
            QByteArray failure;
            QVERIFY(reopening.stop(&failure) > 0);
            QVERIFY(writing.stop(&failure) > 0);
            QCOMPARE(failure, QByteArray());
        }
        running->stop();
        QStringList stored = raws_of({store_->recent_events(QStringList{QStringLiteral("live0007")})});
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(stored, expected);
        QCOMPARE(seen.status(robot_status::RETRYING), QString());
        sqlite::Connection check(store_->path());
        sqlite::Statement integrity(check, "PRAGMA integrity_check");
        QVERIFY(integrity.step());
        QCOMPARE(integrity.text("integrity_check"), QStringLiteral("ok"));
    }

    // A worker keeps its connection to events.db from poll to poll (opening
    // one reads the whole schema again), and with it the lock that tells
    // other programs on the file that it is in use; the connection ends
    // with the worker's thread.
    void worker_keeps_its_connection()
    {
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("events.db"));
        const auto store = std::make_shared<Store>(file);
        store->close();
        QVERIFY(!holds_a_lock_on(file));
        const QString path = log_in(QStringLiteral("kept"));
        append(path, {INFO_LINE});
        auto running = run(robot(QStringLiteral("live0009"), QStringLiteral("/kept")), {}, store);
        QTRY_VERIFY_WITH_TIMEOUT(running->recorder->entries.contains(QStringLiteral("polled")), WAIT_MS);
        QVERIFY(holds_a_lock_on(file));
        append(path, {OTHER_INFO});
        running->poll_once();
        QVERIFY(holds_a_lock_on(file));
        running->stop();
        // The thread's own storage goes after QThread::wait has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!holds_a_lock_on(file), WAIT_MS);
        QCOMPARE(store->count_events(), std::int64_t(2));
    }

    // The data folder deleted while a robot is polled: the store makes it
    // again for this user alone and the worker goes on from where it was,
    // so the lines written meanwhile are live events, each stored once.
    void data_folder_deleted_while_polling()
    {
        QTemporaryDir base;
        const QString data = base.filePath(QStringLiteral("dados"));
        QVERIFY(QDir().mkpath(data));
        const auto store = std::make_shared<Store>(data + QStringLiteral("/events.db"));
        const QString path = log_in(QStringLiteral("deleted"));
        append(path, {INFO_LINE});
        auto running = run(robot(QStringLiteral("live0008"), QStringLiteral("/deleted")), {}, store);
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);

        QVERIFY(QDir(data).removeRecursively());
        append(path, {COLLISION_LINE, OTHER_INFO});
        running->poll_once();
        QVERIFY(QFileInfo(data).isDir());
#ifndef Q_OS_WIN
        QCOMPARE(QFileInfo(data).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
        append(path, {FAULT_LINE});
        running->poll_once();
        running->stop();
        QCOMPARE(seen.status(robot_status::RETRYING), QString());
        EventList stored = store->recent_events();
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(raws_of({stored}), (QStringList{COLLISION_LINE, OTHER_INFO, FAULT_LINE}));
        for (const Event& event : stored)
            QVERIFY2(!event.is_history && event.acked == !event.is_fault(), qPrintable(event.raw));
    }

    // events.db moved away, deleted while its side files stay, or replaced
    // by an older copy put back, while a robot is polled and its log grows:
    // the worker goes on where it was in the file now at the path, so every
    // line written after is stored there once, as a live event, and none of
    // the earlier ones comes again.
    void history_file_moved_while_polling_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("moved away, side files left") << "moved";
        QTest::newRow("deleted, side files left") << "deleted";
        QTest::newRow("an older copy put back") << "put back";
    }

    void history_file_moved_while_polling()
    {
        QFETCH(QString, how);
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("events.db"));
        const auto store = std::make_shared<Store>(file);
        const QString folder = QStringLiteral("history_%1").arg(QString(how).replace(u' ', u'_'));
        const QString path = log_in(folder);
        const QStringList first = log_lines(QStringLiteral("antes"), 0, 3);
        append(path, first);
        const QString id = QStringLiteral("hist_%1").arg(how.left(3));
        auto running = run(robot(id, u'/' + folder), {}, store);
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(seen.entries.contains(QStringLiteral("polled")), WAIT_MS);
        const QStringList live_before = log_lines(QStringLiteral("antes ao vivo"), 0, 2);
        append(path, live_before);
        running->poll_once();

        QTemporaryDir elsewhere;
        const QString aside = elsewhere.filePath(QStringLiteral("events.db"));
        if (how == u"put back") {
            sqlite::Connection(aside).execute_script(
                "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, robot_id TEXT NOT NULL,"
                " received_at TEXT NOT NULL, log_ts TEXT NOT NULL DEFAULT '', code TEXT NOT NULL DEFAULT '',"
                " severity TEXT NOT NULL, text TEXT NOT NULL, raw TEXT NOT NULL, raw_hash TEXT NOT NULL,"
                " is_history INTEGER NOT NULL DEFAULT 0, acked INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE tail_state (robot_id TEXT PRIMARY KEY, file_name TEXT, offset INTEGER NOT NULL,"
                " tail BLOB NOT NULL, partial BLOB NOT NULL, updated_at TEXT NOT NULL);"
                "PRAGMA user_version = 1;");
            QVERIFY(std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(file).constData()) == 0);
        } else if (how == u"moved") {
            QVERIFY(QFile::rename(file, aside));
        } else {
            QVERIFY(QFile::remove(file));
        }
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-wal")) || how == u"put back");

        QStringList after;
        for (int n = 0; n < 3; ++n) {
            const QStringList lines = log_lines(QStringLiteral("depois"), 2 * n, 2);
            append(path, lines);
            after += lines;
            running->poll_once();
        }
        running->stop();
        QCOMPARE(seen.status(robot_status::RETRYING), QString());
        QCOMPARE(seen.status(robot_status::ERROR), QString());
        EventList stored = store->recent_events(QStringList{id});
        std::reverse(stored.begin(), stored.end());
        QCOMPARE(raws_of({stored}), after);
        for (const Event& event : stored)
            QVERIFY2(!event.is_history, qPrintable(event.raw));
        if (how == u"moved") {
            Store moved(aside);
            QCOMPARE(moved.count_events(), std::int64_t(first.size() + live_before.size()));
        }
    }

    void refused_login()
    {
        RobotConfig r = robot(QStringLiteral("live0002"));
        r.password_enc = QStringLiteral("b64:") + QString::fromLatin1(QByteArray("errada").toBase64());
        auto running = run(r);
        QTRY_VERIFY_WITH_TIMEOUT(!running->recorder->status(robot_status::AUTH).isEmpty(), WAIT_MS);
        const QString auth = running->recorder->status(robot_status::AUTH);
        QVERIFY2(auth.startsWith(QStringLiteral("AUTH|Login recusado: 530")), qPrintable(auth));
    }

    void no_log_file()
    {
        RobotConfig r = robot(QStringLiteral("live0003"));
        r.file_pattern = QStringLiteral("nada_*.log");
        auto running = run(r);
        QTRY_VERIFY_WITH_TIMEOUT(!running->recorder->status(robot_status::NOFILE).isEmpty(), WAIT_MS);
        const QString nofile = running->recorder->status(robot_status::NOFILE);
        QVERIFY2(nofile.startsWith(QStringLiteral("NOFILE|Nenhum arquivo 'nada_*.log'")), qPrintable(nofile));
    }

    // The running program of a controller whose disks hold the listings and
    // compiled programs: the worker's first reading brings the decoded text
    // of the program the call chain stands in.
    void reads_the_running_program()
    {
        QTemporaryDir disks;
        QVERIFY(program_listings::write_cell(disks.path()));
        append(disks.filePath(QStringLiteral("VD:/file/history_1.log")), {INFO_LINE});
        LocalFtpServer::User user;
        user.name = QStringLiteral("robo");
        user.password = PASSWORD;
        user.home = disks.path();
        const LocalFtpServer controller(QList<LocalFtpServer::User>{user});

        RobotConfig r = robot(QStringLiteral("live0005"));
        r.port = controller.port();
        r.remote_dir = QStringLiteral("VD:/file");
        r.program_seconds = 600;  // the test asks for every later reading itself
        auto running = run(r);
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(!seen.snapshots.isEmpty(), WAIT_MS);
        const Snapshot& snap = seen.snapshots.first();
        QVERIFY2(snap.ok, qPrintable(snap.error));
        QCOMPARE(snap.main, QStringLiteral("CELL_MAIN"));
        QCOMPARE(snap.program, QStringLiteral("PECA_LONGA_B"));
        QCOMPARE(snap.line, 33);
        QCOMPARE(snap.lines, std::optional(cod::decode(program_listings::cod("PECA_LONGA_B")).lines));
        QCOMPARE(snap.text_source, QStringLiteral("traduzido do .cod pelo app (UD:/CELL/PROG/PECA_LONGA_B.COD)"));

        // After an arm switch the next reading shows the other arm.
        running->worker->reader().arm = 2;
        QMetaObject::invokeMethod(running->worker, "poll_program", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 2, WAIT_MS);
        QCOMPARE(seen.snapshots.last().arm, 2);
        QCOMPARE(seen.snapshots.last().program, QStringLiteral("ARM2_MAIN"));
    }

    void closed_port_goes_offline()
    {
        RobotConfig r = robot(QStringLiteral("live0004"));
        r.port = ScriptedHttpServer::closed_port();
        AppConfig cfg;
        cfg.offline_after_failures = 2;
        auto running = run(r, cfg);
        Recorder& seen = *running->recorder;
        QTRY_VERIFY_WITH_TIMEOUT(!seen.status(robot_status::RETRYING).isEmpty(), WAIT_MS);
        QMetaObject::invokeMethod(running->worker, "poll", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.status(robot_status::OFFLINE).isEmpty(), WAIT_MS);
        QCOMPARE(seen.statuses.size(), 3);
        QVERIFY(seen.statuses.at(0).startsWith(QStringLiteral("CONNECTING|")));
        QVERIFY2(seen.statuses.at(1).startsWith(QStringLiteral("RETRYING|Tentativa 1/2: ")), qPrintable(seen.statuses.at(1)));
        QVERIFY2(seen.statuses.at(2).startsWith(QStringLiteral("OFFLINE|Sem acesso há 2 ciclos: ")),
                 qPrintable(seen.statuses.at(2)));
    }
};

QTEST_GUILESS_MAIN(TestWorkerLive)
#include "test_worker_live.moc"
