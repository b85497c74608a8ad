// Memory of one log poll that reads a large log anew: a robot followed on a
// real FTP server (pyftpdlib) whose log is rewritten with about 74 MB of
// short lines, every one kept. The polls that read it (run_cycle, a piece a
// poll, as the worker asks for them one after the other) are measured by the
// peak resident memory of the process beside its steady size just before
// them, the reference measured in the same run. The goal is a peak within
// 150 MB of the steady size, whatever the log's size.
//
// Linux only (it reads /proc/self/status and resets the peak through
// /proc/self/clear_refs). Build and run:
//   cmake --build build --target bench_poll_memory && build/bench/bench_poll_memory [megabytes]

#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/events/store.h"
#include "app/ftp/tailer.h"
#include "app/robot/worker.h"
#include "support/local_ftp_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <optional>

namespace {

const QString USER = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("bench");
const QString LOG_NAME = QStringLiteral("history_1.log");
constexpr double MB = 1e6;
constexpr double GOAL_MB = 150;

// Short lines of a controller's log, each one kept: faults, notices, loose lines.
QByteArray log_line(qint64 i)
{
    const QByteArray stamp = QDateTime(QDate(2024, 5, 14), QTime(0, 0)).addSecs(i).toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
    switch (i % 3) {
    case 0:
        return stamp + " " + QByteArray::number(1000 + i) + ".28965/04 SYS : Paragem local ativa\r\n";
    case 1:
        return stamp + " " + QByteArray::number(1000 + i) + ".12001/01 MOT : Porta aberta\r\n";
    default:
        return stamp + " ERRO " + QByteArray::number(10000 + i % 90000) + "-01: eixo " + QByteArray::number(i % 6 + 1)
               + "\r\n";
    }
}

// Rewrites the log with `bytes` bytes of whole lines numbered from `first`,
// a block at a time, so that the bench itself never holds the file. Returns
// the lines written.
qint64 rewrite_log(const QString& path, qint64 bytes, qint64 first = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    qint64 lines = 0;
    QByteArray block;
    for (qint64 written = 0; written < bytes;) {
        block += log_line(first + lines++);
        if (block.size() >= 1 << 20 || written + block.size() >= bytes) {
            written += file.write(block);
            block.clear();
        }
    }
    return lines;
}

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM"), absent off Linux.
std::optional<double> status_mb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() * 1024 / MB;
    }
    return std::nullopt;
}

// From now on the peak ("VmHWM") counts from the present size.
bool reset_peak()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 log_bytes = static_cast<qint64>((argc > 1 ? QByteArray(argv[1]).toDouble() : 74.0) * MB);

    QTemporaryDir root;
    QTemporaryDir data;
    const QString log_path = root.filePath(LOG_NAME);
    if (rewrite_log(log_path, 4096, 1'000'000'000) < 0) {
        std::fprintf(stderr, "bench_poll_memory: cannot write the log\n");
        return 1;
    }
    const LocalFtpServer server({{USER, PASSWORD, root.path(), QStringLiteral("elr"), {}}});
    RobotConfig robot;
    robot.id = QStringLiteral("bench001");
    robot.host = server.host();
    robot.port = server.port();
    robot.user = USER;
    robot.remote_dir = QString();
    robot.timeout_seconds = 30;
    AppConfig cfg;
    cfg.robots = {robot};
    const LineParser parser = LineParser::from_config(cfg);
    Store store(data.filePath(QStringLiteral("events.db")));

    // The robot is followed: its first poll, mode search included. Then its
    // log is rewritten with other lines, so the next poll reads it anew.
    run_cycle(robot, cfg, store, parser, PASSWORD, {}, true);
    const qint64 lines = rewrite_log(log_path, log_bytes);

    malloc_trim(0);
    const std::optional<double> steady = status_mb("VmRSS");
    if (!steady || !reset_peak()) {
        std::fprintf(stderr, "bench_poll_memory: /proc/self/status and clear_refs are needed (Linux)\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    int polls = 0;
    qsizetype stored = 0;
    for (bool more = true; more; ++polls) {
        const CycleResult result = run_cycle(robot, cfg, store, parser, PASSWORD);
        stored += result.inserted.size();
        more = result.more;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double peak = status_mb("VmHWM").value_or(0);

    std::printf("log rewritten with %.1f MB (%lld lines) read anew in %d polls of at most %.1f MB, %lld events stored, %.1f s\n",
                static_cast<double>(QFile(log_path).size()) / MB, static_cast<long long>(lines), polls,
                static_cast<double>(tailer::MAX_PIECE) / MB, static_cast<long long>(stored), seconds);
    std::printf("steady resident size before the polls: %8.1f MB\n", *steady);
    std::printf("peak resident size during the polls:   %8.1f MB\n", peak);
    std::printf("peak above steady: %.1f MB (goal at most %.0f MB); ratio peak / steady: %.2f\n", peak - *steady,
                GOAL_MB, peak / *steady);
    return stored == lines ? 0 : 1;
}
