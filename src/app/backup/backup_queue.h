#pragma once

#include "app/backup/backup.h"
#include "app/core/config.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QThread;

namespace backup {

// Runs the backups of a list of robots away from the window's thread: each
// accepted start() makes one run thread ("backup"), which backs the robots up
// on at most `parallel` job threads ("backup_0", "backup_1", ...) and reports
// through three signals, emitted on those threads: progress of each robot
// (throttled), each robot's result in the order the jobs end, and the end of
// the run. One cancel flag stops every running and waiting backup of the run.
class BackupQueue : public QObject {
    Q_OBJECT

public:
    // What backs up one robot: run_backup, or a stand-in in tests.
    using Engine = std::function<BackupResult(const RobotConfig& robot, const QString& password, const QString& root,
                                              int keep, CancelEvent* cancel, const ProgressCallback& on_progress)>;

    // Seconds within which a robot's busy-phase reports after an emitted
    // one are dropped.
    static constexpr double PROGRESS_INTERVAL = 0.25;

    // An empty engine stands for run_backup.
    explicit BackupQueue(QObject* parent = nullptr, Engine engine = {});
    // Cancels a run under way and waits for its thread, so that nothing
    // reports into a queue that is gone.
    ~BackupQueue() override;

    // Starts a run with (robot, plain password) pairs in the order their jobs
    // are to begin; `parallel` below 1 counts as 1; `automatic` only travels
    // to all_done. False, changing nothing, while a run is under way or when
    // the list is empty.
    bool start(QList<std::pair<RobotConfig, QString>> robots, QString root, int keep, int parallel,
               bool automatic = false);
    // Sets the cancel flag; a job not yet begun ends CANCELLED without
    // contacting its controller, a running one where the engine next looks.
    void cancel();
    // From an accepted start() until the run's all_done has reached this
    // queue on the window's thread.
    bool running() const { return running_; }

Q_SIGNALS:
    void progress(const QString& robot_id, const backup::Progress& progress);
    void robot_done(const QString& robot_id, const backup::BackupResult& result);
    void all_done(const QList<backup::BackupResult>& results, bool automatic);

private:
    struct Batch {
        QList<std::pair<RobotConfig, QString>> robots;
        QString root;
        int keep = 0;
        int parallel = 1;
        bool automatic = false;
    };

    // The run thread: the pool, the results as the jobs end, all_done.
    void run(const Batch& batch);
    // One robot, on a job thread; an error that escapes the engine becomes a
    // FAILED result.
    BackupResult job(const RobotConfig& robot, const QString& password, const Batch& batch);

    Engine engine_;
    CancelEvent cancel_;
    std::unique_ptr<QThread> thread_;
    bool running_ = false;
};

}  // namespace backup
