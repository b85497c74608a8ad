#pragma once

#include "app/core/config.h"
#include "app/robot/worker.h"
#include "support/local_ftp_server.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

class Store;

// Robots as the program runs them, for the fleet benchmarks: each log on one
// real FTP server (pyftpdlib), each robot a worker in a thread of its own,
// every poll storing into one Store. The workers are retired and their
// threads ended when the fleet goes.
class PolledFleet {
public:
    PolledFleet(int robots, int period_s, std::shared_ptr<Store> store);
    ~PolledFleet();
    PolledFleet(const PolledFleet&) = delete;
    PolledFleet& operator=(const PolledFleet&) = delete;

    static QString robot_id(int r);
    // The log line numbered `n`, as a controller writes it.
    static QByteArray log_line(qint64 n);

    // Starts every worker, `connect` first hooking the signals it counts.
    void start(const std::function<void(RobotWorker*)>& connect);
    // Robot `r`'s log gains line `n`.
    void append_line(int r, qint64 n) const;

private:
    QTemporaryDir root_;
    QStringList logs_;
    LocalFtpServer server_;
    std::shared_ptr<Store> store_;
    std::shared_ptr<const AppConfig> cfg_;
    std::vector<std::unique_ptr<QThread>> threads_;
    std::vector<QPointer<RobotWorker>> workers_;
};
