// The whole process's share of a core while a fleet is polled: every robot a
// worker in a thread of its own, as the program runs them, polling its log
// on a real FTP server (pyftpdlib, a process of its own and not counted)
// every 2 s, each log gaining a line per period, every poll storing it in
// one events.db. Status words are answered at once and no program is read,
// so the figure is the log polls'. Measured over the same span of wall time
// at 20 robots, the reference, and at 100: the process's share of a core, and
// apart from it the main thread's, which here only writes the controllers'
// lines and counts the signals (the window's own share is what
// bench_window_batches measures). The goal is at most 10 % of a core for the
// polls of 100 robots.
//
// Build and run:
//   cmake --build build --target bench_fleet_polls && build/bench/bench_fleet_polls

#include "app/events/store.h"
#include "app/robot/metatypes.h"
#include "app/robot/worker.h"
#include "support/polled_fleet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace {

constexpr int PERIOD_S = 2;
constexpr int SPAN_MS = 20000;
constexpr int WARM_UP_MS = 60000;
constexpr double GOAL_SHARE = 0.10;

struct Cost {
    double share = 0;         // of one core, over the span
    double main_share = 0;    // the main thread's part of it
    double per_poll_us = 0;   // time of the other threads per poll
    int polls = 0;            // polls ended within the span
    int events = 0;           // events stored within the span
};

double cpu_seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Cost measure(int robots)
{
    QTemporaryDir data;
    const auto store = std::make_shared<Store>(data.filePath(QStringLiteral("events.db")));
    std::optional<PolledFleet> fleet(std::in_place, robots, PERIOD_S, store);
    int polls = 0;
    int events = 0;
    // Until every robot has polled a few times: first reads and connections done.
    QEventLoop warm_up;
    QTimer::singleShot(WARM_UP_MS, &warm_up, &QEventLoop::quit);
    QObject counter;
    fleet->start([&](RobotWorker* worker) {
        QObject::connect(worker, &RobotWorker::polled, &counter, [&] {
            if (++polls == 3 * robots)
                warm_up.quit();
        });
        QObject::connect(worker, &RobotWorker::events_added, &counter,
                         [&](const QString&, const EventList& added) { events += static_cast<int>(added.size()); });
    });

    // Each log gains a line per period, the robots' lines spread over it.
    int written = 0;
    QTimer writer;
    writer.setInterval(PERIOD_S * 1000 / robots);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        fleet->append_line(written % robots, written / robots + 1);
        ++written;
    });
    writer.start();

    warm_up.exec();

    const int polls_before = polls;
    const int events_before = events;
    QEventLoop span;
    QTimer::singleShot(SPAN_MS, &span, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double main_before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    wall.start();
    span.exec();
    const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_before;
    const double main_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - main_before;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const Cost cost{cpu / seconds, main_cpu / seconds, (cpu - main_cpu) / std::max(1, polls - polls_before) * 1e6,
                    polls - polls_before, events - events_before};

    writer.stop();
    fleet.reset();
    return cost;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    register_metatypes();
    const Cost small = measure(20);
    const Cost large = measure(100);
    for (const auto& [robots, cost] : {std::pair{20, small}, std::pair{100, large}})
        std::printf("%3d robots polled every %d s: process %6.2f %% of a core, of which the bench's main thread"
                    " %5.2f %%; the polls %6.2f %%, %8.1f us per poll (%d polls, %d events stored)\n",
                    robots, PERIOD_S, cost.share * 100, cost.main_share * 100, (cost.share - cost.main_share) * 100,
                    cost.per_poll_us, cost.polls, cost.events);
    std::printf("the polls of 100 robots: %.2f %% of a core (goal: at most %.0f %%)\n",
                (large.share - large.main_share) * 100, GOAL_SHARE * 100);
    std::printf("ratio of the polls' shares, 100 / 20 robots: %.2f (the polls are 5 times as many)\n",
                (large.share - large.main_share) / (small.share - small.main_share));
    return 0;
}
