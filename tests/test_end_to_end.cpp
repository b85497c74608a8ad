// End to end: three robots, each a real FTP server (pyftpdlib) and a real web
// server answering the status word on port 80, on loopback addresses of their
// own, whose logs grow through a partial line, a rotation, a rewrite, a
// truncation, runs of NUL bytes, and a rewrite followed by a rotation before
// a robot off screen polls again. The real program, started offscreen,
// stores every line exactly once; the main window built as the program
// builds it shows every line and, when it quits, stops every worker within
// the stop deadline.
#include "app/core/config.h"
#include "app/events/store.h"
#include "app/robot/metatypes.h"
#include "app/robot/sys_state.h"
#include "support/local_ftp_server.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "ui/events/events_model.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"

#include "support/listed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <memory>

namespace {

constexpr int STEP_MS = 45000;
const QString USER = QStringLiteral("robo");
const QString PASSWORD = QStringLiteral("s3nha");
const QStringList HOSTS{QStringLiteral("127.0.0.21"), QStringLiteral("127.0.0.22"), QStringLiteral("127.0.0.23")};
const QStringList IDS{QStringLiteral("e2e00001"), QStringLiteral("e2e00002"), QStringLiteral("e2e00003")};

// Log line n of robot r: a fault every third line.
QString line(int r, int n)
{
    return QStringLiteral("2024-05-02 10:%1:%2 %3.%4/%5 SYS : Robô %6, evento %7")
        .arg(n / 60, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(100 + n)
        .arg(20000 + n)
        .arg(n % 3 == 0 ? QStringLiteral("04") : QStringLiteral("00"))
        .arg(r + 1)
        .arg(n);
}

QByteArray lines(int r, std::initializer_list<int> numbers, const QByteArray& end = "\r\n")
{
    QByteArray out;
    for (const int n : numbers)
        out += line(r, n).toUtf8() + end;
    return out;
}

// One controller: its log folder served over FTP, its status word over the web.
struct Controller {
    QTemporaryDir home;
    std::unique_ptr<LocalFtpServer> ftp;
    std::unique_ptr<LocalHttpServer> web;  // none where port 80 cannot be had
};

// The three controllers and the story of their logs. Step 0 writes the logs
// the program finds at start; each later step changes every log once.
class Plant {
public:
    Plant()
    {
        for (int r = 0; r < 3; ++r) {
            auto& c = controllers_[r];
            c.ftp = std::make_unique<LocalFtpServer>(QList<LocalFtpServer::User>{{USER, PASSWORD, c.home.path()}},
                                                     QString(), HOSTS.at(r));
            try {
                c.web = std::make_unique<LocalHttpServer>(0, HOSTS.at(r), WEB_PORT);
            } catch (const std::runtime_error&) {
                qWarning("port 80 is not free on %s: the status word is not read", qPrintable(HOSTS.at(r)));
            }
        }
    }

    AppConfig config() const
    {
        AppConfig cfg;
        cfg.robots.clear();
        for (int r = 0; r < 3; ++r) {
            RobotConfig robot;
            robot.id = IDS.at(r);
            robot.name = QStringLiteral("Robô %1").arg(r + 1);
            robot.host = HOSTS.at(r);
            robot.port = controllers_[r].ftp->port();
            robot.user = USER;
            robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(PASSWORD.toUtf8().toBase64());
            robot.remote_dir = QStringLiteral("/");
            robot.poll_seconds = 2;
            robot.timeout_seconds = 5;
            robot.program_seconds = 0;
            cfg.robots.append(robot);
        }
        cfg.shown_robot = IDS.at(0);
        return cfg;
    }

    static constexpr int STEPS = 5;

    void step(int k)
    {
        // Robot 1: a partial line, its end, then a rotation to a newer file.
        // Robot 2 (off screen): a rewrite (its lines again, with other line
        // ends, and a new one), a truncation, an append; then its log rewritten
        // with new lines and at once rotated to a newer file, both before its
        // next poll.
        // Robot 3: runs of NUL bytes before and inside lines.
        switch (k) {
        case 0:
            write(0, "history_1.log", lines(0, {1, 2, 3}));
            write(1, "history_1.log", lines(1, {1, 2, 3}));
            write(2, "history_1.log", lines(2, {1, 2}));
            break;
        case 1:
            append(0, "history_1.log", line(0, 4).left(25).toUtf8());
            write(1, "history_1.log", lines(1, {1, 2, 3, 4}, "\n"));
            append(2, "history_1.log", lines(2, {3}) + QByteArray(2000, '\0') + lines(2, {4}));
            break;
        case 2:
            append(0, "history_1.log", line(0, 4).mid(25).toUtf8() + "\r\n" + lines(0, {5}));
            write(1, "history_1.log", lines(1, {5}));
            append(2, "history_1.log", QByteArray(512, '\0'));
            break;
        case 3:
            append(0, "history_1.log", lines(0, {6}));
            write(0, "history_2.log", lines(0, {7, 8}), 60);
            append(1, "history_1.log", lines(1, {6}));
            append(2, "history_1.log", lines(2, {5}) + QByteArray(64, '\0'));
            append(2, "history_1.log", lines(2, {6}));
            break;
        case 4:
            write(1, "history_1.log", lines(1, {7, 8, 9}));
            write(1, "history_2.log", lines(1, {10, 11}), 60);
            break;
        }
        // A change of the drives-off bit makes a robot read its log at once,
        // also one that is not on screen (those read every 60 s otherwise).
        for (auto& c : controllers_) {
            if (c.web)
                c.web->set_word(k % 2 == 1 ? std::int64_t(1) << DRIVES_OFF_BIT : 0);
        }
    }

    // Every line robot r has logged after step k, in the order it logged them.
    static QStringList expected(int r, int k)
    {
        static const std::array<QList<QList<int>>, 3> story{{
            {{1, 2, 3}, {}, {4, 5}, {6, 7, 8}, {}},
            {{1, 2, 3}, {4}, {5}, {6}, {7, 8, 9, 10, 11}},
            {{1, 2}, {3, 4}, {}, {5, 6}, {}},
        }};
        QStringList out;
        for (int i = 0; i <= k; ++i) {
            for (const int n : story[r].at(i))
                out.append(line(r, n));
        }
        return out;
    }

private:
    QString path(int r, const char* name) const { return controllers_[r].home.filePath(QString::fromLatin1(name)); }

    void write(int r, const char* name, const QByteArray& content, int seconds_later = 0)
    {
        QFile file(path(r, name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
        if (seconds_later > 0) {
            // The newer log file, as the listing's times tell it.
            file.flush();
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds_later),
                                     QFileDevice::FileModificationTime));
        }
    }

    void append(int r, const char* name, const QByteArray& content)
    {
        QFile file(path(r, name));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(content), content.size());
    }

    std::array<Controller, 3> controllers_;
};

// The raw lines stored for a robot, in the order they were stored.
QStringList stored(Store& store, const QString& robot_id)
{
    QStringList raws;
    for (const Event& ev : store.recent_events(QStringList{robot_id}))
        raws.prepend(ev.raw);
    return raws;
}

bool stored_as_expected(Store& store, int k)
{
    for (int r = 0; r < 3; ++r) {
        if (stored(store, IDS.at(r)) != Plant::expected(r, k))
            return false;
    }
    return true;
}

// What a failed wait leaves in the log of the test.
QString report(Store& store)
{
    QString text;
    for (int r = 0; r < 3; ++r)
        text += QStringLiteral("\n%1: %2").arg(IDS.at(r), stored(store, IDS.at(r)).join(QStringLiteral(" | ")));
    return text;
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { register_metatypes(); }

    void the_program_stores_every_line_once()
    {
        Plant plant;
        QTemporaryDir data;
        plant.step(0);
        save_config(plant.config(), data.filePath(QStringLiteral("config.json")));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VYR_MONITOR_HOME"), data.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VYR_BUILD_DIR "/VYRMonitor"), {});
        QVERIFY(program.waitForStarted());

        // The program made the database; the test reads it on a connection of its own.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath(QStringLiteral("events.db"))), STEP_MS);
        Store store(data.filePath(QStringLiteral("events.db")));
        for (int k = 0; k < Plant::STEPS; ++k) {
            if (k > 0)
                plant.step(k);
            QTRY_VERIFY2_WITH_TIMEOUT(stored_as_expected(store, k), qPrintable(report(store)), STEP_MS);
        }
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    }

    void the_window_shows_every_line_and_quits_in_time()
    {
        Plant plant;
        QTemporaryDir data;
        const ScopedEnv home("VYR_MONITOR_HOME", data.path().toUtf8());
        reset_data_dir_for_tests();
        plant.step(0);
        auto store = std::make_shared<Store>(data.filePath(QStringLiteral("events.db")));
        // As the program builds it: the controllers' own FTP and web servers.
        MainWindow w(plant.config(), store);
        w.start();
        for (int k = 0; k < Plant::STEPS; ++k) {
            if (k > 0)
                plant.step(k);
            QTRY_VERIFY2_WITH_TIMEOUT(stored_as_expected(*store, k), qPrintable(report(*store)), STEP_MS);
        }
        // Every line is a row of the list, once (the last batch may still be
        // on its way from the worker); the robot on screen's are the alarms list's.
        const auto shown = [&w](int r) {
            QStringList raws;
            for (const EventPtr& ev : w.model->rows()) {
                if (ev->robot_id() == IDS.at(r))
                    raws.prepend(ev->raw());
            }
            return raws;
        };
        for (int r = 0; r < 3; ++r)
            QTRY_COMPARE_WITH_TIMEOUT(shown(r), Plant::expected(r, Plant::STEPS - 1), STEP_MS);
        w.screen->set_mode(tp::ALARMS);
        w.screen->tabs()->setCurrentIndex(1);
        QCOMPARE(w.screen->table()->model()->rowCount(), Plant::expected(0, Plant::STEPS - 1).size());

        QList<QThread*> threads;
        for (const MainWindow::RunningWorker& running : w.workers)
            threads.append(running.thread);
        QCOMPARE(threads.size(), 3);
        w.quit_app();
        // Every worker thread ended before the common deadline.
        QVERIFY(!w.force_exit());
        QVERIFY(w._stuck_workers.isEmpty());
        reset_data_dir_for_tests();
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
