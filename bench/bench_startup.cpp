// Starting the main window over a plant's history: 100 robots and 1,000,000
// stored events (10,000 each, interleaved as the robots' polls store them),
// timed from the window's construction until the pendant screen's alarms
// history shows the newest row of the robot on screen, beside a bare SELECT
// of the rows the window's list holds (the newest 20,000, every column)
// made in the same process just before. Each round is a process of its own,
// as a start is, and is followed by a process that opens the same window
// over an empty history, which tells what the history itself adds. The
// figure is the median of the rounds' ratios, printed with the lowest and
// highest; so is the time until the whole list is read, which goes on in
// the background after the first rows show. Last, in a process of its own,
// the resident memory 30 s after the window showed, while the robots'
// workers poll fake controllers that refuse at once.
//
// A child run of this program fills the database, so the memory figure is
// the window's own.
//
// Build and run:
//   cmake --build build --target bench_startup
//   QT_QPA_PLATFORM=offscreen build/bench/bench_startup [rounds]

#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "support/fake_fleet.h"
#include "support/scoped_env.h"
#include "support/spread.h"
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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ROBOTS = 100;
constexpr int PER_ROBOT = 10000;
// Events per robot and poll: the robots' events interleave at this grain.
constexpr int PER_POLL = 100;
constexpr int SETTLE_SECONDS = 30;
constexpr int DEFAULT_ROUNDS = 7;
constexpr double GOAL = 3.0;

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

double ms_since(const QElapsedTimer& timer)
{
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

// The reference: the rows the window's list holds, every column, in one
// query, and the sum of their sizes and numbers, which keeps the reads from
// being optimised away.
struct Selected {
    double ms = 0;
    std::int64_t checksum = 0;
};

Selected select_rows(const QString& path)
{
    Selected selected;
    QElapsedTimer timer;
    timer.start();
    sqlite::Connection connection(path);
    sqlite::Statement statement(connection, "SELECT " + std::string(COLUMNS) + " FROM events ORDER BY id DESC LIMIT ?");
    statement.bind(std::int64_t(MAX_ROWS));
    while (statement.step()) {
        for (const char* column : {"robot_id", "received_at", "log_ts", "code", "category", "severity", "text", "raw"})
            selected.checksum += statement.text(column).size();
        selected.checksum += statement.integer("id") + statement.integer("is_history") + statement.integer("acked");
    }
    selected.ms = ms_since(timer);
    return selected;
}

// What a child run measured, one line on its standard output.
struct Opened {
    double first_row_ms = 0;  // until the alarms history shows the newest row (the first paint, for none)
    double whole_ms = 0;      // until the whole list is read
    std::size_t rows = 0;     // in the list then
};

// The window over `store`, the pendant screen on its alarms history, until
// that shows `newest_text` and then until the whole list is read; the
// window is kept in `window`.
Opened open_window(const std::shared_ptr<Store>& store, const QString& newest_text, FakeFleet& fleet,
                   std::unique_ptr<MainWindow>& window)
{
    Opened opened;
    QElapsedTimer timer;
    timer.start();
    window = std::make_unique<MainWindow>(fleet_config(), store, fleet.services());
    window->start();
    window->screen->set_mode(tp::ALARMS);
    window->screen->tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QTableView* table = window->screen->table();
    while (!newest_text.isEmpty() && table->model()->index(0, COL_TEXT).data().toString() != newest_text)
        QCoreApplication::processEvents();
    opened.first_row_ms = ms_since(timer);
    if (window->history_loading()) {
        QEventLoop loop;
        QObject::connect(window.get(), &MainWindow::history_loaded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    opened.whole_ms = ms_since(timer);
    opened.rows = window->model->rows().size();
    return opened;
}

// The newest text of the robot on screen (the first one).
QString newest_shown(const QString& path)
{
    Store store(path);
    const QString text = store.recent_events(QStringList{robot_id(0)}, 1).at(0).text;
    store.close();
    return text;
}

// A child run: the SELECT over the history, then the window over it, or,
// `over_empty`, over an empty history made beforehand, as the start makes
// it: "select first_row whole rows checksum".
int round_of(const QString& path, bool over_empty)
{
    const QString newest = newest_shown(path);
    const Selected selected = select_rows(path);
    QTemporaryDir empty_dir;
    auto store = std::make_shared<Store>(over_empty ? empty_dir.filePath(QStringLiteral("events.db")) : path);
    store->count_events();
    FakeFleet fleet;
    std::unique_ptr<MainWindow> window;
    const Opened opened = open_window(store, over_empty ? QString() : newest, fleet, window);
    std::printf("%.3f %.3f %.3f %zu %lld\n", selected.ms, opened.first_row_ms, opened.whole_ms, opened.rows,
                static_cast<long long>(selected.checksum));
    window->_stop_workers(3000);
    return 0;
}

// A child run: the window over the history left running: "rss peak".
int settle(const QString& path)
{
    const QString newest = newest_shown(path);
    FakeFleet fleet;
    std::unique_ptr<MainWindow> window;
    open_window(std::make_shared<Store>(path), newest, fleet, window);
    QEventLoop wait;
    QTimer::singleShot(SETTLE_SECONDS * 1000, &wait, &QEventLoop::quit);
    wait.exec();
    std::printf("%.1f %.1f\n", status_mib("VmRSS"), status_mib("VmHWM"));
    window->_stop_workers(3000);
    return 0;
}

// Runs this program with `arguments`; the numbers of its last line of output.
std::vector<double> child_figures(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return {};
    std::vector<double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& field : lines.last().split(' '))
        figures.push_back(field.toDouble());
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (argc == 3 && mode == "--fill")
        return fill(QString::fromLocal8Bit(argv[2]));

    QApplication app(argc, argv);
    QTemporaryDir home;
    const ScopedEnv home_env("VYR_MONITOR_HOME", home.path().toUtf8());
    if (argc == 3 && (mode == "--history" || mode == "--empty"))
        return round_of(QString::fromLocal8Bit(argv[2]), mode == "--empty");
    if (argc == 3 && mode == "--settle")
        return settle(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc == 2 ? std::max(1, mode.toInt()) : DEFAULT_ROUNDS;

    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("events.db"));
    QElapsedTimer filling;
    filling.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill"), path}) != 0) {
        std::fprintf(stderr, "filling the database failed\n");
        return 1;
    }
    std::printf("database of %d robots x %d events filled in %.1f s\n", ROBOTS, PER_ROBOT, filling.elapsed() / 1000.0);

    std::vector<double> ratios, selects, firsts, wholes, empties, added, whole_ratios;
    std::printf("round   SELECT ms   window ms (ratio)   whole list ms (ratio, rows)   empty window ms   history adds"
                "   checksum\n");
    for (int round = 1; round <= rounds; ++round) {
        const std::vector<double> history = child_figures({QStringLiteral("--history"), path});
        const std::vector<double> empty = child_figures({QStringLiteral("--empty"), path});
        if (history.size() != 5 || empty.size() != 5) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        const double select = history[0];
        selects.push_back(select);
        firsts.push_back(history[1]);
        ratios.push_back(history[1] / select);
        wholes.push_back(history[2]);
        whole_ratios.push_back(history[2] / select);
        empties.push_back(empty[1]);
        added.push_back((history[1] - empty[1]) / select);
        std::printf("%5d %11.1f %11.1f (%5.2f) %15.1f (%5.2f, %.0f) %15.1f %10.2f x   %.0f\n", round, select,
                    history[1], ratios.back(), history[2], whole_ratios.back(), history[3], empty[1], added.back(),
                    history[4]);
        std::fflush(stdout);
    }
    const auto print = [](const char* what, const std::vector<double>& values, const char* unit) {
        const Spread s = spread_of(values);
        std::printf("%-62s median %8.2f%s (lowest %.2f, highest %.2f)\n", what, s.median, unit, s.low, s.high);
    };
    std::printf("%d robots, %d stored events, %d rounds, each a process of its own:\n", ROBOTS, ROBOTS * PER_ROBOT,
                rounds);
    print("bare SELECT of the rows the list holds:", selects, " ms");
    print("main window until the newest row shows:", firsts, " ms");
    print("the same window over an empty history:", empties, " ms");
    print("the whole list read (in the background):", wholes, " ms");
    print("ratio window / SELECT:", ratios, " x");
    print("the history adds, against the SELECT:", added, " x");
    print("whole list / SELECT:", whole_ratios, " x");
    const auto within = std::count_if(ratios.cbegin(), ratios.cend(), [](double r) { return r <= GOAL; });
    std::printf("goal: window / SELECT at most %.0f: %s by the median; %lld of %d rounds within it\n", GOAL,
                spread_of(ratios).median <= GOAL ? "met" : "not met", static_cast<long long>(within), rounds);

    const std::vector<double> memory = child_figures({QStringLiteral("--settle"), path});
    if (memory.size() == 2)
        std::printf("resident memory %d s after start: %.0f MiB (peak %.0f MiB; goal: under 300 MiB)\n", SETTLE_SECONDS,
                    memory[0], memory[1]);
    return 0;
}
