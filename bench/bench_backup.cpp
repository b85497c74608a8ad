// Backup of a controller's user disk against lftp, on one local pyftpdlib
// server in the same run: a "UD:" tree of 1,000 files (100 MB in all, in 20
// folders two levels deep) copied by run_backup and mirrored by
// `lftp -e "mirror"` (one transfer at a time, as run_backup copies). Each
// copy is timed from the first connection to the last byte written, into a
// fresh folder; the best of several alternating runs is kept. The ratio is
// lftp's time over ours; the goal is at least 1.0 (no slower than lftp).
//
// Build and run (scripts/test installs lftp and python3-pyftpdlib):
//   cmake --build build --target bench_backup && build/bench/bench_backup [runs]

#include "app/backup/backup.h"

#include "support/local_ftp_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int FILES = 1000;
constexpr qint64 TOTAL = 100'000'000;
constexpr qint64 FILE_SIZE = TOTAL / FILES;
const QString USER = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("bench");

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_backup: %s\n", qPrintable(what));
    std::exit(1);
}

// The controller's disk: STARTUP.cod on top, the rest in DIRnn/SUBn folders.
void make_disk(const QString& disk)
{
    QByteArray content(FILE_SIZE, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    for (int n = 0; n < FILES; ++n) {
        const QString folder = n == 0 ? disk : QStringLiteral("%1/DIR%2/SUB%3").arg(disk).arg(n % 10).arg(n % 2);
        const QString name = n == 0 ? QStringLiteral("STARTUP.cod") : QStringLiteral("PROG%1.cod").arg(n, 4, 10, QLatin1Char('0'));
        QFile file(folder + u'/' + name);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
}

double time_ours(const RobotConfig& robot, const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    const backup::BackupResult result = backup::run_backup(robot, PASSWORD, root, 0);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!result.ok() || result.files != FILES || result.bytes != TOTAL)
        fail(QStringLiteral("run_backup: %1 %2 files %3 bytes").arg(result.status, result.error).arg(result.files));
    return seconds;
}

double time_lftp(const LocalFtpServer& server, const QString& target)
{
    const QString script = QStringLiteral(
        "set cmd:fail-exit yes; set ftp:ssl-allow no; set net:max-retries 1; set ftp:passive-mode on; "
        "mirror --parallel=1 /UD: %1; quit").arg(target);
    QElapsedTimer timer;
    timer.start();
    QProcess lftp;
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-u"), USER + u',' + PASSWORD, QStringLiteral("-p"),
                                        QString::number(server.port()), QStringLiteral("-e"), script, server.host()});
    if (!lftp.waitForFinished(600000) || lftp.exitStatus() != QProcess::NormalExit || lftp.exitCode() != 0)
        fail(QStringLiteral("lftp failed: ") + QString::fromLocal8Bit(lftp.readAllStandardError()));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const auto [files, bytes] = backup::folder_stats(target);
    if (files != FILES || bytes != TOTAL)
        fail(QStringLiteral("lftp copied %1 files, %2 bytes").arg(files).arg(bytes));
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;

    QTemporaryDir home;
    QTemporaryDir copies;
    if (!home.isValid() || !copies.isValid())
        fail(QStringLiteral("no temporary folder"));
    make_disk(home.path() + QStringLiteral("/UD:"));
    LocalFtpServer::Behaviour behaviour;
    behaviour.device_roots = true;
    const LocalFtpServer server({{USER, PASSWORD, home.path(), QStringLiteral("elr"), {}}}, behaviour);
    RobotConfig robot;
    robot.name = QStringLiteral("bench");
    robot.host = server.host();
    robot.port = server.port();
    robot.user = USER;

    double ours = std::numeric_limits<double>::max();
    double lftp = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const QString round = copies.path() + QStringLiteral("/%1").arg(i);
        lftp = std::min(lftp, time_lftp(server, round + QStringLiteral("/lftp")));
        ours = std::min(ours, time_ours(robot, round + QStringLiteral("/ours")));
        QDir(round).removeRecursively();
    }
    std::printf("best of %d runs against pyftpdlib on %s:%d, %d files, %.0f MB\n", runs, qPrintable(server.host()),
                server.port(), FILES, static_cast<double>(TOTAL) / 1e6);
    std::printf("run_backup %8.3f s (%7.1f MB/s)   lftp mirror %8.3f s (%7.1f MB/s)   ratio %.2f\n", ours,
                static_cast<double>(TOTAL) / 1e6 / ours, lftp, static_cast<double>(TOTAL) / 1e6 / lftp, lftp / ours);
    return 0;
}
