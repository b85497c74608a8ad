/*
 * Sets up a folder and log per robot behind one FTP server, then runs a worker per robot against
 * it. The constructor prepares the files and the configuration, start() creates the workers and
 * threads, and append_line() writes straight into the served folder, where a later poll can find
 * the line.
 */
#include "support/polled_fleet.h"

#include "app/events/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QString USER = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("bench");

// Needs a running server, since the port is known only then. Each remote_dir is "/" and the
// robot's id, the same folder the constructor makes under the server's root.
std::shared_ptr<const AppConfig> fleet_config(const LocalFtpServer& server, int robots, int period_s)
{
    AppConfig cfg;
    cfg.robots.clear();
    for (int r = 0; r < robots; ++r) {
        RobotConfig robot;
        robot.id = PolledFleet::robot_id(r);
        robot.host = server.host();
        robot.port = server.port();
        robot.user = USER;
        robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(PASSWORD.toUtf8().toBase64());
        robot.remote_dir = u'/' + robot.id;
        robot.poll_seconds = period_s;
        robot.program_seconds = 0;
        cfg.robots.append(robot);
    }
    return std::make_shared<const AppConfig>(cfg);
}

}  // namespace

// The initializers depend on the declaration order in the class: root_ exists before the server
// that serves it, and the server before the configuration that asks for its port.
PolledFleet::PolledFleet(int robots, int period_s, std::shared_ptr<Store> store)
    : server_({{USER, PASSWORD, root_.path(), QStringLiteral("elr"), {}}}),
      store_(std::move(store)),
      cfg_(fleet_config(server_, robots, period_s))
{
    for (int r = 0; r < robots; ++r) {
        QDir(root_.path()).mkpath(robot_id(r));
        logs_.append(root_.filePath(robot_id(r) + QStringLiteral("/history_1.log")));
        append_line(r, 0);
    }
}

PolledFleet::~PolledFleet()
{
    // All workers are flagged before the first wait, so the later ones already know while an
    // earlier thread winds down. The QPointer is null for a worker that is already deleted.
    for (const QPointer<RobotWorker>& worker : workers_) {
        if (worker)
            worker->retired = true;
    }
    for (auto& thread : threads_) {
        thread->quit();
        thread->wait();
    }
    // Runs the deferred deletions still queued for the calling thread now, without waiting for its
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pads to three digits, so 7 gives "fleet007".
QString PolledFleet::robot_id(int r)
{
    return QStringLiteral("fleet%1").arg(r, 3, 10, QLatin1Char('0'));
}

// Reads n as seconds of the day: 3725 gives 01:02:05. The clock wraps at 86400 while the date
// stays, but n itself also stands in the line twice, so lines remain distinct.
QByteArray PolledFleet::log_line(qint64 n)
{
    return QStringLiteral("2024-05-14 %1:%2:%3 %4.28965/04 SYS : Ciclo %4 concluído\r\n")
        .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(n)
        .toUtf8();
}

void PolledFleet::start(const std::function<void(RobotWorker*)>& connect)
{
    const auto robots = cfg_->robots.size();
    for (qsizetype r = 0; r < robots; ++r) {
        WorkerServices services;
        services.read_state = [](const QString&) { return std::int64_t(0); };
        // The last argument spreads the robots evenly over 0 to below 1: four robots get 0, 0.25,
        // 0.5 and 0.75. The worker has no parent, because an object with one cannot move to
        // another thread.
        auto* worker = new RobotWorker(std::make_shared<const RobotConfig>(cfg_->robots.at(r)), cfg_, store_, services,
                                       static_cast<double>(r) / static_cast<double>(robots));
        // Hooked before the thread starts, so no signal of the running worker is missed.
        connect(worker);
        workers_.emplace_back(worker);
        auto& thread = threads_.emplace_back(std::make_unique<QThread>());
        worker->moveToThread(thread.get());
        // The worker already belongs to the new thread, so start() runs there and not in the
        // caller's.
        QObject::connect(thread.get(), &QThread::started, worker, &RobotWorker::start);
        QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
        thread->start();
    }
}

void PolledFleet::append_line(int r, qint64 n) const
{
    QFile file(logs_.at(r));
    if (file.open(QIODevice::Append))
        file.write(log_line(n));
}
