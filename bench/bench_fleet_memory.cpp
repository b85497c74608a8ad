// The process's resident memory over a long run of a fleet: 100 robots,
// each a worker in a thread of its own as the program runs them, polling its
// log on a real FTP server (pyftpdlib, a process of its own and not counted),
// each log gaining a line per period, every poll storing it in one
// events.db. What grows in such a run grows with the polls (SQLite's page
// cache of each connection fills with the pages its commits touch), so the
// robots poll every 2 s, 7.5 times as often as at 15 s: a minute here stands
// for 7.5 minutes of a run at 15 s. Run twice in one process for the same
// span: over a new events.db (the reference), then over one that already
// holds a long history (2,000,000 rows by default, spread over the robots).
// Printed each minute and at the end: the resident size and malloc's own
// figures, the growth after the fifth minute, and where a run of two hours
// at 15 s would reach at that rate (a straight line: an estimate, not a
// measurement). The goal is a figure within 20 MB of its figure at 5
// minutes (here at 40 s) over two hours, whatever the size of events.db.
//
// Linux only (it reads /proc/self/status). Build and run:
//   cmake --build build --target bench_fleet_memory && build/bench/bench_fleet_memory [minutes] [rows]

#include "app/events/store.h"
#include "app/robot/metatypes.h"
#include "app/robot/worker.h"
#include "support/polled_fleet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int ROBOTS = 100;
constexpr int PERIOD_S = 2;
// Minutes of a run at 15 s polls that one minute here stands for.
constexpr double SCALE = 15.0 / PERIOD_S;
constexpr double MB = 1e6;
constexpr double GOAL_MB = 20;
constexpr int TWO_HOURS_MIN = 120;

// "VmRSS" of /proc/self/status in MB, absent off Linux.
std::optional<double> resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024 / MB;
    }
    return std::nullopt;
}

// A history of `rows` rows spread over the robots, stored as their polls
// store lines, so that every index holds them.
void fill_history(Store& store, qint64 rows)
{
    constexpr qint64 PIECE = 10000;
    for (qint64 done = 0; done < rows;) {
        const int r = static_cast<int>(done / PIECE % ROBOTS);
        EventList events;
        for (qint64 i = 0; i < PIECE && done < rows; ++i, ++done) {
            Event ev;
            ev.robot_id = PolledFleet::robot_id(r);
            ev.raw = QString::fromUtf8(PolledFleet::log_line(1'000'000 + done)).trimmed();
            ev.log_ts = ev.raw.left(19);
            ev.code = QString::number(28965);
            ev.category = QStringLiteral("SYS");
            ev.severity = QStringLiteral("04");
            ev.text = QStringLiteral("Ciclo concluído");
            ev.is_history = true;
            ev.acked = true;
            events.append(std::move(ev));
        }
        store.commit_poll(PolledFleet::robot_id(r), TailState{}, events);
    }
    // The robots start as a first start does: their positions are not these.
    for (int r = 0; r < ROBOTS; ++r)
        store.reset_state(PolledFleet::robot_id(r));
    store.close();
}

struct Run {
    std::vector<double> minutes;  // resident MB at the end of each minute
    int polls = 0;
    int events = 0;
};

Run run_fleet(const QString& db_path, int span_min)
{
    std::optional<PolledFleet> fleet(std::in_place, ROBOTS, PERIOD_S, std::make_shared<Store>(db_path));
    Run run;
    QObject counter;
    fleet->start([&](RobotWorker* worker) {
        QObject::connect(worker, &RobotWorker::polled, &counter, [&] { ++run.polls; });
        QObject::connect(worker, &RobotWorker::events_added, &counter,
                         [&](const QString&, const EventList& added) { run.events += static_cast<int>(added.size()); });
    });

    // Each log gains a line per period, the robots' lines spread over it.
    qint64 written = 0;
    QTimer writer;
    writer.setInterval(PERIOD_S * 1000 / ROBOTS);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        fleet->append_line(static_cast<int>(written % ROBOTS), written / ROBOTS + 1);
        ++written;
    });
    writer.start();

    QEventLoop loop;
    QTimer minute;
    minute.setInterval(60000);
    QObject::connect(&minute, &QTimer::timeout, [&] {
        run.minutes.push_back(resident_mb().value_or(0));
        const struct mallinfo2 heap = mallinfo2();
        std::printf("  minute %3zu: %7.1f MB resident (malloc: %.1f MB in use, %.1f MB free in its arenas),"
                    " %d polls, %d events stored\n",
                    run.minutes.size(), run.minutes.back(), static_cast<double>(heap.uordblks) / MB,
                    static_cast<double>(heap.fordblks) / MB, run.polls, run.events);
        std::fflush(stdout);
        if (static_cast<int>(run.minutes.size()) >= span_min)
            loop.quit();
    });
    minute.start();
    loop.exec();

    writer.stop();
    fleet.reset();
    return run;
}

void report(const char* what, const Run& run)
{
    const double first = run.minutes.front();
    const double last = run.minutes.back();
    const double span = static_cast<double>(run.minutes.size() - 1);
    const double per_minute = span > 0 ? (last - first) / span : 0;
    const double two_hours = per_minute / SCALE * (TWO_HOURS_MIN - 5);
    std::printf("%s: %.1f MB at minute 1 (%.1f at 15 s), %.1f at minute %zu (%.0f at 15 s): %.3f MB a minute here,"
                " %.3f a minute at 15 s; at that rate %.1f MB above its 5-minute figure after two hours at 15 s"
                " (goal at most %.0f MB)\n",
                what, first, SCALE, last, run.minutes.size(), SCALE * static_cast<double>(run.minutes.size()),
                per_minute, per_minute / SCALE, two_hours, GOAL_MB);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    register_metatypes();
    const int span_min = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 8;
    const qint64 rows = argc > 2 ? QByteArray(argv[2]).toLongLong() : 2'000'000;
    if (!resident_mb()) {
        std::fprintf(stderr, "bench_fleet_memory: /proc/self/status is needed (Linux)\n");
        return 1;
    }

    QTemporaryDir fresh;
    std::printf("%d robots polled every %d s over a new events.db:\n", ROBOTS, PERIOD_S);
    const Run small = run_fleet(fresh.filePath(QStringLiteral("events.db")), span_min);

    QTemporaryDir long_history;
    const QString db_path = long_history.filePath(QStringLiteral("events.db"));
    {
        Store store(db_path);
        fill_history(store, rows);
    }
    malloc_trim(0);
    std::printf("the same over an events.db of %lld rows (%.0f MB):\n", static_cast<long long>(rows),
                static_cast<double>(QFileInfo(db_path).size()) / MB);
    const Run large = run_fleet(db_path, span_min);

    report("new events.db", small);
    report("long history ", large);
    std::printf("ratio of the last figures, long history / new events.db: %.2f\n",
                large.minutes.back() / small.minutes.back());
    return 0;
}
