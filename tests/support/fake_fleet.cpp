/*
 * Answers the workers' requests from tables keyed by host, which the test fills and may change
 * while workers run. The services, logs and readers handed out keep a reference to the fleet and
 * look up its tables at each call, so the fleet must outlive them. One mutex guards the tables,
 * the record of calls and the gate; it is not recursive, so code that holds it must not call a
 * member that locks it.
 */
#include "support/fake_fleet.h"

#include "app/core/clock.h"
#include "app/util/errors.h"

#include <QMutexLocker>

#include <cerrno>

namespace {

const QString LOG_NAME = QStringLiteral("history_1.log");

}  // namespace

class FakeFleet::Source : public RemoteLog {
public:
    Source(FakeFleet& fleet, QString host) : fleet_(fleet), host_(std::move(host)) {}

    std::pair<QString, std::optional<qint64>> locate(const std::optional<QString>&) override
    {
        QMutexLocker lock(&fleet_.mutex_);
        // The size is taken at each call, so lines appended later show up as growth.
        return {LOG_NAME, fleet_.logs_.value(host_).size()};
    }

    QByteArray read_from(const QString&, qint64 offset, qint64 max_bytes) override
    {
        QMutexLocker lock(&fleet_.mutex_);
        // mid stops at the end of the content: from 10 bytes, offset 8 with a limit of 5 gives the
        // last 2, and an offset past the end gives none.
        return fleet_.logs_.value(host_).mid(offset, max_bytes);
    }

    QStringList files_written_since(const QString&, const QString&) override { return {}; }

private:
    FakeFleet& fleet_;
    QString host_;
};

class FakeFleet::Reader : public ProgramReaderApi {
public:
    Reader(FakeFleet& fleet, RobotConfig robot) : ProgramReaderApi(robot.arm), fleet_(fleet), robot_(std::move(robot))
    {
    }

    Snapshot read(const QString&) override { return fleet_.reading(robot_, arm); }

private:
    FakeFleet& fleet_;
    RobotConfig robot_;
};

FakeFleet::~FakeFleet()
{
    // Wakes connections still waiting at the gate, which would otherwise sleep on.
    release();
}

WorkerServices FakeFleet::services()
{
    WorkerServices services;
    services.open_log = [this](const RobotConfig& robot, const QString&, LogFolder&) { return open(robot); };
    services.make_reader = [this](std::shared_ptr<const RobotConfig> robot,
                                  const QString&) -> std::unique_ptr<ProgramReaderApi> {
        QMutexLocker lock(&mutex_);
        if (refused_readers_.contains(robot->host))
            throw ValueError(QStringLiteral("Leitor recusado para ") + robot->host);
        return std::make_unique<Reader>(*this, *robot);
    };
    services.read_state = [this](const QString& host) -> std::int64_t {
        QMutexLocker lock(&mutex_);
        if (!words_.contains(host))
            throw OSError(ECONNREFUSED, QStringLiteral("Conexão recusada"));
        return words_.value(host);
    };
    return services;
}

std::unique_ptr<RemoteLog> FakeFleet::open(const RobotConfig& robot)
{
    QMutexLocker lock(&mutex_);
    // Recorded before the gate and before the check for a log, so held and refused connections are
    // listed too.
    calls_.append(QStringLiteral("log:") + robot.host);
    ++waiting_;
    // The wait gives up the mutex while it sleeps, so the test can still fill tables and ask how
    // many wait. The loop checks again after waking, in case the gate was closed once more.
    while (held_)
        gate_.wait(&mutex_);
    --waiting_;
    // Checked after the gate, so a log set while the connection was held is found.
    if (!logs_.contains(robot.host))
        throw OSError(ECONNREFUSED, QStringLiteral("Conexão recusada"));
    return std::make_unique<Source>(*this, robot.host);
}

Snapshot FakeFleet::reading(const RobotConfig& robot, int arm)
{
    QMutexLocker lock(&mutex_);
    calls_.append(QStringLiteral("program:") + robot.host);
    Snapshot snap;
    snap.ok = true;
    snap.arms = arms_.value(robot.host, {1});
    // An arm the host does not have falls back to the first: with arms 2 and 3, a request for 1
    // reads 2. The list given to set_arms must therefore not be empty.
    snap.arm = snap.arms.contains(arm) ? arm : snap.arms.first();
    // Uses the installed clock, so a FakeClock decides this time.
    snap.read_at = clock_text(clock_source::current().now());
    return snap;
}

void FakeFleet::set_log(const QString& host, const QByteArray& content)
{
    QMutexLocker lock(&mutex_);
    logs_.insert(host, content);
}

void FakeFleet::append_log(const QString& host, const QByteArray& lines)
{
    QMutexLocker lock(&mutex_);
    // Creates the log when the host has none, after which the host accepts connections.
    logs_[host] += lines;
}

void FakeFleet::set_arms(const QString& host, const QList<int>& arms)
{
    QMutexLocker lock(&mutex_);
    arms_.insert(host, arms);
}

void FakeFleet::set_word(const QString& host, std::int64_t word)
{
    QMutexLocker lock(&mutex_);
    words_.insert(host, word);
}

void FakeFleet::refuse_reader(const QString& host)
{
    QMutexLocker lock(&mutex_);
    refused_readers_.insert(host);
}

void FakeFleet::hold()
{
    QMutexLocker lock(&mutex_);
    // Stops only connections opened from now on; logs already open can still be read.
    held_ = true;
}

void FakeFleet::release()
{
    QMutexLocker lock(&mutex_);
    held_ = false;
    // Wakes all the waiting threads, since one release opens the gate for each of them.
    gate_.wakeAll();
}

int FakeFleet::waiting() const
{
    QMutexLocker lock(&mutex_);
    return waiting_;
}

QStringList FakeFleet::calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}

void FakeFleet::clear_calls()
{
    QMutexLocker lock(&mutex_);
    calls_.clear();
}
