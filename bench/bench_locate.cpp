// FTP commands of one log poll as the log folder fills with old logs: a robot
// whose folder holds 1, 5, 500 and 8,000 matching logs, its newest one
// growing by a line before each poll, polled as its worker polls it
// (run_cycle with the worker's LogFolder and a real events.db) against the
// scripted FTP peer. Printed per folder: the commands of the robot's first
// poll (which times every name), the mean of the ordinary polls after it,
// those of the first poll after a restart (the folder taken from events.db),
// and the ordinary poll's commands over those of the folder with one log,
// the reference measured in the same run. The goal is an ordinary poll that
// costs as many commands at 8,000 logs as at 5.
//
// Build and run:
//   cmake --build build --target bench_locate && build/bench/bench_locate [polls]

#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/events/store.h"
#include "app/ftp/log_folder.h"
#include "app/robot/worker.h"
#include "support/scripted_ftp_peer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString PASSWORD = QStringLiteral("bench");

QString name_of(int i)
{
    return QStringLiteral("history_%1.log").arg(i);
}

QString time_of(int i)
{
    return QStringLiteral("2024%1").arg(i, 10, 10, QChar(u'0'));
}

QByteArray line(int n)
{
    return "2024-05-14 07:31:02 " + QByteArray::number(1000 + n) + ".28965/00 SYS : linha " + QByteArray::number(n)
           + "\r\n";
}

struct Figures {
    qsizetype first = 0;
    double ordinary = 0;
    qsizetype ordinary_mdtm = 0;
    qsizetype restarted = 0;
};

Figures measure(int names, int polls)
{
    ScriptedFtpPeer peer;
    for (int i = 0; i < names; ++i)
        peer.add_file(name_of(i), line(i), time_of(i));
    const int newest = names - 1;
    QByteArray content = line(newest);
    int stamp = names;
    const auto grow = [&] {
        content += line(stamp);
        peer.add_file(name_of(newest), content, time_of(stamp++));
    };

    QTemporaryDir data;
    Store store(data.filePath(QStringLiteral("events.db")));
    RobotConfig robot;
    robot.id = QStringLiteral("bench001");
    robot.host = peer.host();
    robot.port = peer.port();
    robot.user = QStringLiteral("bench");
    robot.remote_dir = QString();
    robot.timeout_seconds = 30;
    AppConfig cfg;
    cfg.robots = {robot};
    const LineParser parser = LineParser::from_config(cfg);

    const auto commands_of_a_poll = [&](LogFolder& folder) {
        const qsizetype before = peer.commands().size();
        run_cycle(robot, cfg, store, parser, PASSWORD, {}, false, open_ftp_log, &folder);
        return peer.commands().size() - before;
    };
    Figures figures;
    LogFolder folder;
    figures.first = commands_of_a_poll(folder);
    qsizetype total = 0;
    const qsizetype mdtm_before = peer.commands().filter(QStringLiteral("MDTM ")).size();
    for (int poll = 0; poll < polls; ++poll) {
        grow();
        total += commands_of_a_poll(folder);
    }
    figures.ordinary = static_cast<double>(total) / polls;
    figures.ordinary_mdtm = (peer.commands().filter(QStringLiteral("MDTM ")).size() - mdtm_before) / polls;
    grow();
    LogFolder restarted;
    figures.restarted = commands_of_a_poll(restarted);
    if (store.count_events() != polls + 2) {
        std::fprintf(stderr, "bench_locate: %lld events stored at %d names, %d expected\n",
                     static_cast<long long>(store.count_events()), names, polls + 2);
        std::exit(1);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const Figures one = measure(1, polls);
    std::printf("FTP commands of one log poll (login and QUIT included), %d ordinary polls each\n", polls);
    std::printf("%8s %12s %15s %14s %18s %14s\n", "logs", "first poll", "ordinary poll", "MDTM of it",
                "after a restart", "ordinary/1 log");
    for (const int names : {1, 5, 500, 8000}) {
        const Figures f = names == 1 ? one : measure(names, polls);
        std::printf("%8d %12lld %15.1f %14lld %18lld %14.2f\n", names, static_cast<long long>(f.first), f.ordinary,
                    static_cast<long long>(f.ordinary_mdtm), static_cast<long long>(f.restarted),
                    f.ordinary / one.ordinary);
    }
    return 0;
}
