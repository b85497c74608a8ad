#include "app/backup/backup_queue.h"

#include "app/core/clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace backup {

namespace {

// The jobs of one run: handed to the job threads in list order, their
// results taken by the run thread in the order the jobs end.
class JobBoard {
public:
    explicit JobBoard(qsizetype count) : count_(count) {}

    // The index of the next job to begin; none once every job has been given out.
    std::optional<qsizetype> take()
    {
        const QMutexLocker lock(&mutex_);
        if (next_ >= count_)
            return std::nullopt;
        return next_++;
    }

    void done(BackupResult result)
    {
        const QMutexLocker lock(&mutex_);
        ended_.push_back(std::move(result));
        changed_.wakeAll();
    }

    // Waits for the next job to end.
    BackupResult next_ended()
    {
        QMutexLocker lock(&mutex_);
        while (ended_.empty())
            changed_.wait(&mutex_);
        BackupResult result = std::move(ended_.front());
        ended_.pop_front();
        return result;
    }

private:
    QMutex mutex_;
    QWaitCondition changed_;
    const qsizetype count_;
    qsizetype next_ = 0;
    std::deque<BackupResult> ended_;
};

BackupResult run_backup_engine(const RobotConfig& robot, const QString& password, const QString& root, int keep,
                               CancelEvent* cancel, const ProgressCallback& on_progress)
{
    return run_backup(robot, password, root, keep, cancel, on_progress);
}

}  // namespace

BackupQueue::BackupQueue(QObject* parent, Engine engine)
    : QObject(parent), engine_(engine ? std::move(engine) : Engine(run_backup_engine))
{
    // Connected first, so that every other receiver of all_done sees the
    // queue idle and may start the next run at once.
    connect(this, &BackupQueue::all_done, this, [this] { running_ = false; });
}

BackupQueue::~BackupQueue()
{
    cancel_.set();
    if (thread_)
        thread_->wait();
}

bool BackupQueue::start(QList<std::pair<RobotConfig, QString>> robots, QString root, int keep, int parallel,
                        bool automatic)
{
    if (running_ || robots.isEmpty())
        return false;
    if (thread_)
        thread_->wait();  // the last run's thread, past its all_done
    // Cleared before the run thread exists: no job of this run sees an
    // earlier cancel, and a cancel from now on reaches every job.
    cancel_.clear();
    running_ = true;
    Batch batch{std::move(robots), std::move(root), keep, std::max(1, parallel), automatic};
    thread_.reset(QThread::create([this, batch = std::move(batch)] { run(batch); }));
    thread_->setObjectName(QStringLiteral("backup"));
    thread_->start();
    return true;
}

void BackupQueue::cancel()
{
    cancel_.set();
}

void BackupQueue::run(const Batch& batch)
{
    JobBoard board(batch.robots.size());
    std::vector<std::unique_ptr<QThread>> pool;
    const qsizetype threads = std::min<qsizetype>(batch.parallel, batch.robots.size());
    for (qsizetype i = 0; i < threads; ++i) {
        pool.emplace_back(QThread::create([this, &batch, &board] {
            while (const std::optional<qsizetype> index = board.take()) {
                const auto& [robot, password] = batch.robots.at(*index);
                board.done(job(robot, password, batch));
            }
        }));
        pool.back()->setObjectName(QStringLiteral("backup_%1").arg(i));
        pool.back()->start();
    }
    QList<BackupResult> results;
    while (results.size() < batch.robots.size()) {
        results.append(board.next_ended());
        Q_EMIT robot_done(results.last().robot_id, results.last());
    }
    for (const auto& thread : pool)
        thread->wait();
    Q_EMIT all_done(results, batch.automatic);
}

BackupResult BackupQueue::job(const RobotConfig& robot, const QString& password, const Batch& batch)
{
    if (cancel_.is_set()) {
        BackupResult skipped(robot.id, robot.name, CANCELLED);
        skipped.error = QStringLiteral("Cancelado");
        return skipped;
    }
    // The first report always passes, whatever the clock reads.
    std::optional<double> last_report;
    const ProgressCallback on_progress = [&](const Progress& live) {
        const double now = clock_source::current().monotonic();
        const bool busy = live.phase == LISTING || live.phase == DOWNLOADING;
        if (busy && last_report && now - *last_report < PROGRESS_INTERVAL)
            return;
        last_report = now;
        const Progress copy = live;  // the engine goes on changing its own
        Q_EMIT progress(robot.id, copy);
    };
    try {
        return engine_(robot, password, batch.root, batch.keep, &cancel_, on_progress);
    } catch (const std::exception& failure) {
        BackupResult broken(robot.id, robot.name);
        broken.error = describe_error(failure);
        return broken;
    } catch (...) {
        BackupResult broken(robot.id, robot.name);
        broken.error = QStringLiteral("Exception: ");
        return broken;
    }
}

}  // namespace backup
