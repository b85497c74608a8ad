/*
 * Builds a main window with a store and data folder of its own for one test, and takes them down
 * again. The constructor points the home variable at a temporary folder before it creates the
 * store there; a test may then fill the store through stored() and open the window on it. The
 * static helpers build plain robot and event records and touch no window.
 */
#include "support/window_rig.h"

#include "app/events/store.h"
#include "app/ftp/tail_state.h"
#include "app/robot/metatypes.h"
#include "ui/window/main_window.h"

#include <QEventLoop>
#include <QTimer>

// data_ is declared before home_, so the folder's path exists when the variable is set from it.
WindowRig::WindowRig(int busy_timeout_ms)
    : home_("VYR_MONITOR_HOME", data_.path().toUtf8())
{
    register_metatypes();
    reset_data_dir_for_tests();
    store_ = std::make_shared<Store>(data_.filePath(QStringLiteral("events.db")), busy_timeout_ms);
}

WindowRig::~WindowRig()
{
    // The order matters: the workers stop while their window still exists, and the rig lets go of
    // the store after the window is gone.
    fleet.release();
    if (window_) {
        window_->_stop_workers(10000);
        window_.reset();
    }
    store_.reset();
    reset_data_dir_for_tests();
}

MainWindow& WindowRig::open(const AppConfig& cfg)
{
    return open(cfg, fleet.services());
}

MainWindow& WindowRig::open(const AppConfig& cfg, const WorkerServices& services)
{
    window_ = std::make_unique<MainWindow>(cfg, store_, services);
    history_read();
    return *window_;
}

MainWindow& WindowRig::open_unread(const AppConfig& cfg)
{
    window_ = std::make_unique<MainWindow>(cfg, store_, fleet.services());
    return *window_;
}

bool WindowRig::history_read()
{
    // Checked first, because a read that has already ended would not signal again and the loop
    // would sit out the full ten seconds.
    if (!window_->history_loading())
        return true;
    QEventLoop loop;
    QObject::connect(window_.get(), &MainWindow::history_loaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(HISTORY_WAIT_MS, &loop, &QEventLoop::quit);
    loop.exec();
    // Either the signal or the timer may have ended the loop, so the window is asked once more.
    return !window_->history_loading();
}

QString WindowRig::config_file() const
{
    return data_.filePath(QStringLiteral("config.json"));
}

EventList WindowRig::stored(const QString& robot_id, EventList events)
{
    return store_->commit_poll(robot_id, TailState{}, events);
}

RobotConfig WindowRig::robot(const QString& id, const QString& name, const QString& host)
{
    RobotConfig robot;
    robot.id = id;
    robot.name = name;
    robot.host = host;
    robot.user = QStringLiteral("op");
    robot.password_enc = QStringLiteral("b64:") + QString::fromLatin1(QByteArray("senha").toBase64());
    // The test asks for every reading itself.
    robot.poll_seconds = 3600;
    robot.program_seconds = 3600;
    return robot;
}

RobotConfig WindowRig::quiet_robot(const QString& id, const QString& name, const QString& host)
{
    RobotConfig robot = WindowRig::robot(id, name, host);
    robot.user.clear();
    return robot;
}

Event WindowRig::event(const QString& robot_id, const QString& text, const QString& severity, const QString& log_ts,
                       bool history)
{
    Event ev;
    ev.robot_id = robot_id;
    ev.log_ts = log_ts;
    ev.code = QStringLiteral("12345/04");
    ev.category = QStringLiteral("SYS");
    ev.severity = severity;
    ev.text = text;
    ev.raw = log_ts + QStringLiteral(" 1.12345/04 SYS : ") + text;
    ev.is_history = history;
    ev.acked = history || !ev.is_fault();
    return ev;
}

Event WindowRig::mode_event(const QString& robot_id, const QString& word, const QString& log_ts, bool history)
{
    return event(robot_id, QStringLiteral("Sistema em %1 estado").arg(word), QStringLiteral("INFO"), log_ts, history);
}
