// Starting the main window over a full history: 20 robots and 100,000
// stored events (5,000 each), timed from the window's construction until the
// pendant screen's alarms history shows the newest row, beside a bare SELECT
// of the same rows (every column, the same per-robot queries) in the same run.
// The robots' workers start on fake controllers that refuse at once.
//
// Build and run:
//   cmake --build build --target bench_startup
//   QT_QPA_PLATFORM=offscreen build/bench/bench_startup

#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/ftp/tail_state.h"
#include "support/fake_fleet.h"
#include "support/scoped_env.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int ROBOTS = 20;
constexpr int PER_ROBOT = 5000;
constexpr int BATCH = 1000;

QString robot_id(int r)
{
    return QStringLiteral("bench%1").arg(r, 3, 10, QLatin1Char('0'));
}

AppConfig twenty_robots()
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

// The robots' events as a log would bring them, stored a poll's batch at a time.
void fill(Store& store)
{
    for (int r = 0; r < ROBOTS; ++r) {
        for (int first = 0; first < PER_ROBOT; first += BATCH) {
            EventList events;
            for (int n = first; n < first + BATCH; ++n) {
                Event ev;
                ev.robot_id = robot_id(r);
                ev.log_ts = QStringLiteral("2024-05-02 %1:%2:%3")
                                .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
                                .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(n % 60, 2, 10, QLatin1Char('0'));
                ev.code = QStringLiteral("%1/0%2").arg(20000 + n % 9000).arg(n % 7);
                ev.category = QStringLiteral("SYS");
                ev.severity = n % 7 >= 3 ? QStringLiteral("FALHA") : QStringLiteral("INFO");
                ev.text = QStringLiteral("Mensagem %1 do robô %2").arg(n).arg(r + 1);
                ev.raw = ev.log_ts + QStringLiteral(" %1.%2 SYS : ").arg(n).arg(ev.code) + ev.text;
                ev.acked = n % 3 != 0;
                events.append(ev);
            }
            store.commit_poll(robot_id(r), TailState{}, events, false);
        }
    }
}

double ms_of(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir data;
    const ScopedEnv home("VYR_MONITOR_HOME", data.path().toUtf8());
    auto store = std::make_shared<Store>(data.filePath(QStringLiteral("events.db")));
    fill(*store);
    store->close();
    // The alarms list shows the robot on screen: the first one.
    const QString newest = store->recent_events(QStringList{robot_id(0)}, 1).at(0).text;
    FakeFleet fleet;

    // The reference: the same rows, every column, one query per robot.
    std::int64_t rows = 0;
    qsizetype characters = 0;  // keeps the reads from being optimised away
    const double select_ms = ms_of([&] {
        sqlite::Connection connection(store->path());
        for (int r = 0; r < ROBOTS; ++r) {
            sqlite::Statement statement(connection, "SELECT " + std::string(COLUMNS) +
                                                        " FROM events WHERE robot_id = ? ORDER BY id DESC LIMIT ?");
            statement.bind(robot_id(r), std::int64_t(RECENT_LIMIT));
            while (statement.step()) {
                ++rows;
                for (const char* column : {"robot_id", "received_at", "log_ts", "code", "category", "severity", "text",
                                           "raw"})
                    characters += statement.text(column).size();
                characters += statement.integer("id") + statement.integer("is_history") + statement.integer("acked");
            }
        }
    });

    std::unique_ptr<MainWindow> window;
    const double window_ms = ms_of([&] {
        window = std::make_unique<MainWindow>(twenty_robots(), store, fleet.services());
        window->start();
        window->screen->set_mode(tp::ALARMS);
        window->screen->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QTableView* table = window->screen->table();
        while (table->model()->index(0, COL_TEXT).data().toString() != newest)
            QCoreApplication::processEvents();
    });

    std::printf("main window, %d robots, %d stored events, until the newest row shows: %10.1f ms\n", ROBOTS,
                ROBOTS * PER_ROBOT, window_ms);
    std::printf("bare SELECT of the same %lld rows (%lld characters read):        %10.1f ms\n",
                static_cast<long long>(rows), static_cast<long long>(characters), select_ms);
    std::printf("ratio window / SELECT: %.2f\n", window_ms / select_ms);
    window->_stop_workers(3000);
    return 0;
}
