#pragma once

#include "app/core/config.h"
#include "app/events/event.h"
#include "support/fake_clock.h"
#include "support/fake_fleet.h"
#include "support/message_box_recorder.h"
#include "support/scoped_env.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class MainWindow;
class Store;

// A main window on a data folder (config.json) and an events.db of the
// test's own, its workers on a FakeFleet, the program's clock a FakeClock,
// its message boxes answered by a recorder. The store is there before the
// window, so a test can fill it first. The workers are stopped before the
// window goes.
class WindowRig {
public:
    // `busy_timeout_ms`: how long the store waits for another connection's write lock.
    explicit WindowRig(int busy_timeout_ms = 200);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // The window, once it has read the stored history.
    MainWindow& open(const AppConfig& cfg);
    // The same, its workers reaching their controllers through `services`
    // (WorkerServices{}: the real network) instead of the fleet.
    MainWindow& open(const AppConfig& cfg, const WorkerServices& services);
    // The window as its constructor leaves it, its read of the stored
    // history under way.
    MainWindow& open_unread(const AppConfig& cfg);
    MainWindow& window() { return *window_; }
    // Waits up to HISTORY_WAIT_MS for the window's read of the stored
    // history (begun when it opened, or by an applied configuration) to
    // end; false when it has not.
    bool history_read();
    static constexpr int HISTORY_WAIT_MS = 10000;
    Store& store() { return *store_; }
    const std::shared_ptr<Store>& shared_store() const { return store_; }
    QString config_file() const;

    // Stores the events of one robot as a worker does; gives them back with
    // their ids and reception times.
    EventList stored(const QString& robot_id, EventList events);

    // A robot on host `host` with an FTP login, monitored.
    static RobotConfig robot(const QString& id, const QString& name, const QString& host);
    // A robot that gets no worker (no FTP user).
    static RobotConfig quiet_robot(const QString& id, const QString& name,
                                   const QString& host = QStringLiteral("robo.test"));
    // An event of the robot; `severity` "FALHA" makes it a fault, which a
    // live (not history) line leaves unacknowledged.
    static Event event(const QString& robot_id, const QString& text, const QString& severity = QStringLiteral("INFO"),
                       const QString& log_ts = QStringLiteral("2024-05-02 10:00:00"), bool history = false);
    // An event announcing the operating mode `word` ("AUTO-R", "T1"...).
    static Event mode_event(const QString& robot_id, const QString& word,
                            const QString& log_ts = QStringLiteral("2024-05-02 10:00:00"), bool history = false);

    FakeClock clock;
    FakeFleet fleet;
    MessageBoxRecorder boxes;

private:
    QTemporaryDir data_;
    ScopedEnv home_;
    std::shared_ptr<Store> store_;
    std::unique_ptr<MainWindow> window_;
};
