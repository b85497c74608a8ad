// Starting the main window over a plant's history: 100 robots and 1,000,000
// stored events (10,000 each, interleaved as the robots' polls store them),
// timed from the window's construction until the pendant screen's alarms
// history shows the newest row, beside a bare SELECT of the rows the window
// shows (the newest 20,000, every column) in the same run. Then the
// process's resident memory 30 s after the window showed, while the robots'
// workers poll fake controllers that refuse at once. Last, the same window
// over an empty history, which tells what the history itself adds.
//
// A child run of this program fills the database, so the memory figure is
// the window's own.
//
// Build and run:
//   cmake --build build --target bench_startup
//   QT_QPA_PLATFORM=offscreen build/bench/bench_startup

#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "support/fake_fleet.h"
#include "support/scoped_env.h"
#include "ui/events/events_model.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int ROBOTS = 100;
constexpr int PER_ROBOT = 10000;
// Events per robot and poll: the robots' events interleave at this grain.
constexpr int PER_POLL = 100;
constexpr int SETTLE_SECONDS = 30;

QString robot_id(int r)
{
    return QStringLiteral("bench%1").arg(r, 3, 10, QLatin1Char('0'));
}

AppConfig fleet_config()
{
    AppConfig cfg;
    cfg.robots.clear();
    for (int r = 0; r < ROBOTS; ++r) {
        RobotConfig robot;
        robot.id = robot_id(r);
        robot.name = QStringLiteral("Robô %1").arg(r + 1);
        robot.host = QStringLiteral("robo%1.bench").arg(r);
        robot.user = QStringLiteral("op");
        robot.password_enc = QStringLiteral("b64:c2VuaGE=");
        cfg.robots.append(robot);
    }
    return cfg;
}

// The n-th event of robot r; a mode line now and then.
Event event_of(int r, int n)
{
    Event ev;
    ev.robot_id = robot_id(r);
    ev.received_at = QStringLiteral("2024-05-02 12:00:00");
    ev.log_ts = QStringLiteral("2024-05-02 %1:%2:%3")
                    .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
                    .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(n % 60, 2, 10, QLatin1Char('0'));
    ev.code = QStringLiteral("%1/0%2").arg(20000 + n % 9000).arg(n % 7);
    ev.category = QStringLiteral("SYS");
    ev.severity = n % 7 >= 3 ? QStringLiteral("FALHA") : QStringLiteral("INFO");
    ev.text = n % 997 == 0 ? QStringLiteral("Sistema em AUTO-L estado")
                           : QStringLiteral("Mensagem %1 do robô %2").arg(n).arg(r + 1);
    ev.raw = ev.log_ts + QStringLiteral(" %1.%2 SYS : ").arg(n).arg(ev.code) + ev.text;
    ev.acked = n % 3 != 0;
    return ev;
}

// The child run: the schema from the store, then the rows in one
// transaction, a poll's worth of each robot at a time.
int fill(const QString& path)
{
    Store(path).close();
    sqlite::Connection connection(path);
    connection.execute_script("PRAGMA synchronous = OFF");
    sqlite::Transaction transaction(connection);
    sqlite::Statement insert(connection, "INSERT INTO events (robot_id, received_at, log_ts, code, category, severity,"
                                         " text, raw, raw_hash, is_history, acked) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (int first = 0; first < PER_ROBOT; first += PER_POLL) {
        for (int r = 0; r < ROBOTS; ++r) {
            for (int n = first; n < first + PER_POLL; ++n) {
                const Event ev = event_of(r, n);
                insert.reset();
                insert.bind(ev.robot_id, ev.received_at, ev.log_ts, ev.code, ev.category, ev.severity, ev.text, ev.raw,
                            ev.raw_hash(), ev.is_history, ev.acked)
                    .execute();
            }
        }
    }
    transaction.commit();
    // As a running program's file would be: its log written back into the database.
    connection.execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
    return 0;
}

double ms_of(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB; -1 where there is none.
double status_mib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--fill")
        return fill(QString::fromLocal8Bit(argv[2]));

    QApplication app(argc, argv);
    QTemporaryDir data;
    const ScopedEnv home("VYR_MONITOR_HOME", data.path().toUtf8());
    const QString path = data.filePath(QStringLiteral("events.db"));
    QElapsedTimer filling;
    filling.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill"), path}) != 0) {
        std::fprintf(stderr, "filling the database failed\n");
        return 1;
    }
    std::printf("database of %d robots x %d events filled in %.1f s\n", ROBOTS, PER_ROBOT, filling.elapsed() / 1000.0);
    auto store = std::make_shared<Store>(path);
    // The alarms list shows the robot on screen: the first one.
    const QString newest = store->recent_events(QStringList{robot_id(0)}, 1).at(0).text;
    store->close();
    FakeFleet fleet;

    // The reference: the rows the window shows, every column, in one query.
    std::int64_t rows = 0;
    std::int64_t checksum = 0;  // keeps the reads from being optimised away
    const double select_ms = ms_of([&] {
        sqlite::Connection connection(store->path());
        sqlite::Statement statement(connection,
                                    "SELECT " + std::string(COLUMNS) + " FROM events ORDER BY id DESC LIMIT ?");
        statement.bind(std::int64_t(MAX_ROWS));
        while (statement.step()) {
            ++rows;
            for (const char* column : {"robot_id", "received_at", "log_ts", "code", "category", "severity", "text", "raw"})
                checksum += statement.text(column).size();
            checksum += statement.integer("id") + statement.integer("is_history") + statement.integer("acked");
        }
    });

    // The window over a store, until its alarms history shows `newest` (the
    // first paint, for an empty history).
    const auto open_window = [&](const std::shared_ptr<Store>& over, const QString& newest_text) {
        auto opened = std::make_unique<MainWindow>(fleet_config(), over, fleet.services());
        opened->start();
        opened->screen->set_mode(tp::ALARMS);
        opened->screen->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QTableView* table = opened->screen->table();
        while (!newest_text.isEmpty() && table->model()->index(0, COL_TEXT).data().toString() != newest_text)
            QCoreApplication::processEvents();
        return opened;
    };

    std::unique_ptr<MainWindow> window;
    const double window_ms = ms_of([&] { window = open_window(store, newest); });

    std::printf("main window, %d robots, %d stored events, until the newest row shows: %10.1f ms\n", ROBOTS,
                ROBOTS * PER_ROBOT, window_ms);
    std::printf("bare SELECT of the %lld rows shown (checksum %lld):                  %10.1f ms\n",
                static_cast<long long>(rows), static_cast<long long>(checksum), select_ms);
    std::printf("ratio window / SELECT: %.2f (goal: at most 3)\n", window_ms / select_ms);
    std::printf("rows in the window's list: %zu\n", window->model->rows().size());

    QEventLoop settle;
    QTimer::singleShot(SETTLE_SECONDS * 1000, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("resident memory %d s after start: %.0f MiB (peak %.0f MiB; goal: under 300 MiB)\n", SETTLE_SECONDS,
                status_mib("VmRSS"), status_mib("VmHWM"));
    window->_stop_workers(3000);
    window.reset();

    // What the window costs without any history (caches warm from the run above).
    QTemporaryDir empty_dir;
    const auto empty = std::make_shared<Store>(empty_dir.filePath(QStringLiteral("events.db")));
    const double empty_ms = ms_of([&] { window = open_window(empty, QString()); });
    std::printf("the same window over an empty history: %.1f ms; the history adds %.1f ms, %.2f x the SELECT\n",
                empty_ms, window_ms - empty_ms, (window_ms - empty_ms) / select_ms);
    window->_stop_workers(3000);
    return 0;
}
