// FTP read throughput of the log session against curl, on one local
// pyftpdlib server in the same run:
//   - a whole-file RETR of a 50 MB log;
//   - a restarted (REST) read of its last 64 KiB.
// Each case is timed from the connect to the last byte (login included, QUIT
// not), for our FtpSource and for curl fetching the same bytes from the same
// server; the best of several alternating runs is kept. The ratio printed is
// curl's time over ours, i.e. our throughput as a share of curl's; the goal is
// at least 0.9. curl drops the bytes, while the log session must hold a whole
// file in memory, so two more figures tell the transfer from the holding: the
// same whole transfer with its blocks dropped, and the time this machine takes
// to fill 50 MB of fresh memory.
//
// Build and run (scripts/test installs curl and python3-pyftpdlib):
//   cmake --build build --target bench_ftp && build/bench/bench_ftp [runs]

#include "app/ftp/ftp_source.h"

#include "support/local_ftp_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 LOG_SIZE = 50'000'000;
constexpr qint64 TAIL_SIZE = 64 * 1024;
const QString USER = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("bench");
const QString LOG_NAME = QStringLiteral("history_bench.log");

// A log of realistic lines, exactly LOG_SIZE bytes.
QByteArray make_log()
{
    QByteArray log;
    log.reserve(LOG_SIZE);
    for (int i = 0; log.size() < LOG_SIZE; ++i)
        log += "2024-05-17 10:" + QByteArray::number(10 + i % 50) + ":00 " + QByteArray::number(i)
               + ".28965/2 ALARME : Parada de emergência pressionada no painel\r\n";
    log.truncate(LOG_SIZE);
    return log;
}

// Seconds for one read with our session, checking the bytes.
double time_ours(const RobotConfig& robot, qint64 offset, const QByteArray& expected)
{
    QElapsedTimer timer;
    timer.start();
    FtpSource source(robot, PASSWORD);
    source.open();
    source.size(LOG_NAME);  // as the tailer's locate() does, and curl too
    const QByteArray data = source.read_from(LOG_NAME, offset);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (data != expected) {
        std::fprintf(stderr, "bench_ftp: wrong bytes from FtpSource (%lld)\n", static_cast<long long>(data.size()));
        std::exit(1);
    }
    return seconds;
}

// Seconds for the same whole transfer through the client alone, the blocks
// counted and dropped as curl drops them.
double time_streamed(const RobotConfig& robot, qint64 expected_size)
{
    QElapsedTimer timer;
    timer.start();
    FtpSource source(robot, PASSWORD);
    source.open();
    qint64 received = 0;
    source.ftp()->retrieve_blocks(QStringLiteral("RETR ") + LOG_NAME, [&](QByteArrayView block) { received += block.size(); });
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (received != expected_size) {
        std::fprintf(stderr, "bench_ftp: wrong size streamed (%lld)\n", static_cast<long long>(received));
        std::exit(1);
    }
    return seconds;
}

// Seconds curl reports for fetching the same bytes into nothing.
double time_curl(const LocalFtpServer& server, qint64 offset)
{
    QStringList args = {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--output"),
                        QStringLiteral("/dev/null"), QStringLiteral("--write-out"), QStringLiteral("%{time_total}"),
                        QStringLiteral("--user"), USER + u':' + PASSWORD};
    if (offset > 0)
        args << QStringLiteral("--range") << QStringLiteral("%1-").arg(offset);
    args << QStringLiteral("ftp://%1:%2/%3").arg(server.host()).arg(server.port()).arg(LOG_NAME);
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "bench_ftp: curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return curl.readAllStandardOutput().trimmed().toDouble();
}

// Seconds to fill LOG_SIZE bytes of fresh memory: the least that holding a
// whole file in memory costs on this machine, a cost curl, writing to
// /dev/null, never pays.
double time_fresh_memory()
{
    QElapsedTimer timer;
    timer.start();
    QByteArray block(LOG_SIZE, Qt::Uninitialized);
    std::memset(block.data(), 'x', static_cast<size_t>(block.size()));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return block.at(LOG_SIZE / 2) == 'x' ? seconds : 0.0;
}

struct Best {
    double ours = std::numeric_limits<double>::max();
    double curl = std::numeric_limits<double>::max();
};

void report(const char* label, qint64 bytes, const Best& best)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-22s ours %8.4f s (%8.1f MB/s)   curl %8.4f s (%8.1f MB/s)   ratio %.2f\n", label, best.ours,
                mb / best.ours, best.curl, mb / best.curl, best.curl / best.ours);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir root;
    const QByteArray log = make_log();
    {
        QFile file(root.path() + u'/' + LOG_NAME);
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size()) {
            std::fprintf(stderr, "bench_ftp: cannot write the log\n");
            return 1;
        }
    }
    const LocalFtpServer server({{USER, PASSWORD, root.path(), QStringLiteral("elr"), {}}});
    RobotConfig robot;
    robot.host = server.host();
    robot.port = server.port();
    robot.user = USER;
    robot.remote_dir = QString();
    robot.timeout_seconds = 30;

    const qint64 tail_offset = LOG_SIZE - TAIL_SIZE;
    const QByteArray tail = log.mid(tail_offset);
    Best whole;
    Best streamed;
    Best rest;
    double fresh_memory = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        fresh_memory = std::min(fresh_memory, time_fresh_memory());
        whole.curl = std::min(whole.curl, time_curl(server, 0));
        whole.ours = std::min(whole.ours, time_ours(robot, 0, log));
        streamed.ours = std::min(streamed.ours, time_streamed(robot, LOG_SIZE));
        rest.ours = std::min(rest.ours, time_ours(robot, tail_offset, tail));
        rest.curl = std::min(rest.curl, time_curl(server, tail_offset));
    }
    std::printf("best of %d runs against pyftpdlib on %s:%d\n", runs, qPrintable(server.host()), server.port());
    report("whole RETR, 50 MB", LOG_SIZE, whole);
    streamed.curl = whole.curl;
    report("same, blocks dropped", LOG_SIZE, streamed);
    report("REST read, last 64 KiB", TAIL_SIZE, rest);
    std::printf("filling 50 MB of fresh memory takes %.4f s here: the floor of any whole read held in memory\n",
                fresh_memory);
    return 0;
}
