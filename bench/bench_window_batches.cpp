// The main window's GUI-thread cost while a fleet reports: every robot polls
// every 2 s and each poll brings the window what a worker sends (its status,
// its poll time and a batch of new events, with a live fault in every tenth
// poll of a robot), spread over the period, into a window whose list is full
// (20,000 rows of the robots, interleaved as their polls stored them).
// Measured over the same span of wall time at 20 robots, the reference, and
// at 100: the GUI thread's share of a core, and its cost per poll reported.
//
// Build and run:
//   cmake --build build --target bench_window_batches
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_batches

#include "app/robot/robot_status.h"
#include "support/window_rig.h"
#include "ui/events/events_model.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int PERIOD_MS = 2000;
constexpr int SPAN_MS = 10000;
constexpr int BATCH = 3;
// Polls of each robot that stored the list the window starts with.
constexpr int STORED_POLLS = 5;

struct Cost {
    double share = 0;       // of one core, over the span
    double per_poll_us = 0;  // GUI-thread time per poll reported
    int polls = 0;
};

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QString robot_id(int r)
{
    return QStringLiteral("fleet%1").arg(r, 3, 10, QLatin1Char('0'));
}

EventList batch_of(int r, int poll, std::int64_t& next_id)
{
    EventList batch;
    for (int i = 0; i < BATCH; ++i) {
        const bool fault = i == 0 && poll % 10 == 0;
        Event ev = WindowRig::event(robot_id(r), QStringLiteral("Ciclo %1.%2 concluído").arg(poll).arg(i),
                                    fault ? QStringLiteral("FALHA") : QStringLiteral("INFO"),
                                    QStringLiteral("2024-05-02 15:%1:%2")
                                        .arg(poll / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(poll % 60, 2, 10, QLatin1Char('0')));
        ev.received_at = ev.log_ts;
        ev.id = next_id++;
        batch.append(ev);
    }
    return batch;
}

Cost measure(int robots)
{
    WindowRig rig;
    AppConfig cfg;
    cfg.robots.clear();
    for (int r = 0; r < robots; ++r)
        cfg.robots.append(WindowRig::quiet_robot(robot_id(r), QStringLiteral("Robô %1").arg(r + 1),
                                                 QStringLiteral("robo%1.fleet").arg(r)));
    cfg.shown_robot = robot_id(0);
    // The offscreen platform cannot raise a window; the taskbar alert stays.
    cfg.raise_window_on_fault = false;
    // A full list, the robots' shares of it interleaved as their polls store them.
    const int per_poll = MAX_ROWS / robots / STORED_POLLS;
    for (int poll = 0; poll < STORED_POLLS; ++poll) {
        for (int r = 0; r < robots; ++r) {
            EventList stored;
            for (int n = poll * per_poll; n < (poll + 1) * per_poll; ++n)
                stored.append(WindowRig::event(robot_id(r), QStringLiteral("Histórico %1").arg(n),
                                               n % 4 == 0 ? QStringLiteral("FALHA") : QStringLiteral("INFO")));
            rig.stored(robot_id(r), stored);
        }
    }
    MainWindow& window = rig.open(cfg);
    window.start();
    QCoreApplication::processEvents();

    std::int64_t next_id = 1000000;
    int polls = 0;
    QTimer timer;
    timer.setInterval(PERIOD_MS / robots);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int r = polls % robots;
        const int round = polls / robots;
        window._on_status(robot_id(r), robot_status::ONLINE, QStringLiteral("history_1.log (12.345 bytes)"));
        window._on_polled(robot_id(r), QStringLiteral("15:00:00"), 0.05);
        window._on_events(robot_id(r), batch_of(r, round, next_id));
        ++polls;
    });

    QEventLoop span;
    QTimer::singleShot(SPAN_MS, &span, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu_before = thread_cpu_seconds();
    wall.start();
    timer.start();
    span.exec();
    timer.stop();
    const double cpu = thread_cpu_seconds() - cpu_before;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    return {cpu / seconds, cpu / polls * 1e6, polls};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Cost small = measure(20);
    const Cost large = measure(100);
    for (const auto& [robots, cost] : {std::pair{20, small}, std::pair{100, large}})
        std::printf("%3d robots polling every 2 s: GUI thread %6.2f %% of a core, %8.1f us per poll (%d polls)\n", robots,
                    cost.share * 100, cost.per_poll_us, cost.polls);
    std::printf("ratio of the shares, 100 / 20 robots: %.2f (goal: at most 3; the polls are 5 times as many)\n",
                large.share / small.share);
    std::printf("ratio of the cost per poll, 100 / 20 robots: %.2f\n", large.per_poll_us / small.per_poll_us);
    return 0;
}
