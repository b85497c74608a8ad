// The robot workers and what they report: starting and stopping them, the
// events stored before this run, the handlers of their signals with the
// automatic acknowledgement of faults, the emergency-stop and operating-mode
// state seeded from stored events, and the poll-now and pause commands.
#include "ui/window/main_window.h"

#include "app/core/app_constants.h"
#include "app/core/clock.h"
#include "app/events/store.h"
#include "app/robot/robot_status.h"
#include "app/robot/sys_state.h"
#include "app/scan/scan.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/background.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/window_errors.h"
#include "ui/window/window_shell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace {

const QString BACK_IN_AUTOMATIC = QStringLiteral("o robô voltou ao automático");
const QString BACK_TO_WORK = QStringLiteral("o robô voltou a trabalhar");
const QString HISTORY_NOT_LOADED = QStringLiteral("O histórico não foi carregado na lista");

// The events of a batch that a read of the history did not find: those
// stored after what it read of their robot (ids up to `read_up_to`) and
// those never stored.
QList<EventPtr> not_read(const QList<EventPtr>& batch,
                         const std::function<std::int64_t(const ListedEvent&)>& read_up_to)
{
    QList<EventPtr> later;
    for (const EventPtr& ev : batch) {
        const std::optional<std::int64_t> id = ev->id();
        if (!id || *id > read_up_to(*ev))
            later.append(ev);
    }
    return later;
}

}  // namespace

// ---- robot lists ----

RobotNames MainWindow::_robot_names() const
{
    RobotNames names;
    for (const RobotConfig& robot : cfg.robots)
        names.insert(robot.id, robot.name);
    return names;
}

QStringList MainWindow::_robot_ids() const
{
    QStringList ids;
    for (const RobotConfig& robot : cfg.robots)
        ids.append(robot.id);
    return ids;
}

QStringList MainWindow::_tab_ids() const
{
    QStringList ids;
    for (const RobotConfig& robot : cfg.robots) {
        if (robot.show_tab)
            ids.append(robot.id);
    }
    return ids.isEmpty() ? _robot_ids() : ids;
}

std::optional<QString> MainWindow::_shown_robot() const
{
    if (!cfg.shown_robot.isEmpty() && find_robot(cfg.shown_robot))
        return cfg.shown_robot;
    const QStringList tabs = _tab_ids();
    if (tabs.isEmpty())
        return std::nullopt;
    return tabs.first();
}

std::optional<QString> MainWindow::shown_robot() const
{
    return _shown_robot();
}

const RobotConfig* MainWindow::find_robot(const QString& robot_id) const
{
    const auto found = std::find_if(cfg.robots.cbegin(), cfg.robots.cend(),
                                    [&](const RobotConfig& robot) { return robot.id == robot_id; });
    return found == cfg.robots.cend() ? nullptr : &*found;
}

RobotConfig* MainWindow::find_robot(const QString& robot_id)
{
    const auto found =
        std::find_if(cfg.robots.begin(), cfg.robots.end(), [&](const RobotConfig& robot) { return robot.id == robot_id; });
    return found == cfg.robots.end() ? nullptr : &*found;
}

QString MainWindow::robot_name(const QString& robot_id) const
{
    const RobotConfig* robot = find_robot(robot_id);
    return robot ? robot->name : robot_id;
}

// ---- workers and stored events ----

void MainWindow::_load_events()
{
    begin_history_load();
    read_whole_history();
}

void MainWindow::load_history_from_start(stored_history::NewestRows first)
{
    begin_history_load();
    if (const std::optional<QString> shown = _shown_robot()) {
        load_->first_robot = *shown;
        load_->first_read_up_to = stored_history::newest_id(first.rows);
    }
    model->set_events(first.rows);
    refresh_messages();
    read_whole_history();
}

void MainWindow::begin_history_load()
{
    // What came during a read this one replaces is still to be put over it.
    HistoryLoad next;
    next.serial = ++last_load_;
    next.robot_ids = _robot_ids();
    if (load_) {
        next.batches = std::move(load_->batches);
        next.first_robot = load_->first_robot;
        next.first_read_up_to = load_->first_read_up_to;
        next.lamp_changes = std::move(load_->lamp_changes);
    }
    load_ = std::move(next);
}

void MainWindow::read_whole_history()
{
    const quint64 serial = load_->serial;
    const auto current = [this, serial] { return load_ && load_->serial == serial; };
    run_async(
        this,
        [store = store, robot_ids = load_->robot_ids, lamps = _new_tracker()] {
            return stored_history::read_whole(*store, robot_ids, lamps);
        },
        [this, current](stored_history::Whole read) {
            if (current())
                whole_history_read(std::move(read));
        },
        [this, current](const background::JobError& error) {
            if (current())
                history_failed(error);
        });
}

void MainWindow::whole_history_read(stored_history::Whole read)
{
    if (load_->stale) {
        _load_events();
        return;
    }
    // The list becomes what was read, with what came meanwhile and was not
    // read over it: one reset, then one insertion at the top.
    const std::int64_t newest = stored_history::newest_id(read.newest.rows);
    QList<EventPtr> later;
    for (const QList<EventPtr>& batch : std::as_const(load_->batches))
        later += not_read(batch, [newest](const ListedEvent&) { return newest; });
    model->set_events(stored_history::merged(read.newest.rows, read.pending.older_faults));
    model->prepend(later);

    pending.seed(read.pending.counts, load_->robot_ids);
    const auto counted_up_to = [&read](const ListedEvent& ev) {
        return read.pending.counts.value(ev.robot_id()).newest_id;
    };
    for (const QList<EventPtr>& batch : std::as_const(load_->batches))
        pending.add(not_read(batch, counted_up_to));
    estop = std::move(*read.pending.estop);
    for (const auto& change : load_->lamp_changes)
        change(estop, newest);
    // A mode line reported during the read is the robot's newest.
    modes = read.pending.modes;
    for (const QList<EventPtr>& batch : std::as_const(load_->batches)) {
        for (const EventPtr& ev : batch) {
            if (const std::optional<OpMode> mode = mode_of(ev->event()))
                modes.insert(ev->robot_id(), *mode);
        }
    }
    load_.reset();
    _refresh_estop();
    _refresh_alarm();
    _refresh_key();
    Q_EMIT history_loaded();
}

void MainWindow::history_failed(const background::JobError& error)
{
    load_.reset();
    QString told;
    try {
        std::rethrow_exception(error.exception);
    } catch (const std::exception& e) {
        told = window_errors::not_done(HISTORY_NOT_LOADED, e);
    } catch (...) {
        told = HISTORY_NOT_LOADED + QStringLiteral(": ") + error.message;
    }
    message_box::warning(active_window(), APP_NAME, told);
    Q_EMIT history_loaded();
}

const MainWindow::RunningWorker* MainWindow::worker_of(const QString& robot_id) const
{
    const auto found = std::find_if(workers.cbegin(), workers.cend(),
                                    [&](const RunningWorker& running) { return running.robot_id == robot_id; });
    return found == workers.cend() ? nullptr : &*found;
}

bool MainWindow::is_current(const QString& robot_id, quint64 serial) const
{
    const RunningWorker* running = worker_of(robot_id);
    return running && running->serial == serial;
}

void MainWindow::_start_workers()
{
    // Every worker of this set reads the same frozen copy of the settings.
    const auto settings = std::make_shared<const AppConfig>(cfg);
    const std::optional<QString> shown = _shown_robot();
    // Workers started together get places spread evenly over their background
    // period, in configuration order, so they do not all poll at once.
    const auto monitored = std::count_if(settings->robots.cbegin(), settings->robots.cend(),
                                         [](const RobotConfig& robot) { return robot.enabled && !robot.user.isEmpty(); });
    qsizetype placed = 0;
    for (const RobotConfig& robot : settings->robots) {
        if (!robot.enabled) {
            _on_status(robot.id, robot_status::PAUSED, QStringLiteral("Robô desabilitado"));
            continue;
        }
        if (robot.user.isEmpty()) {
            _on_status(robot.id, robot_status::AUTH, QStringLiteral("Configure usuário e senha FTP em Configurações"));
            continue;
        }
        RobotWorker* worker = nullptr;
        const double place = static_cast<double>(placed++) / static_cast<double>(monitored);
        try {
            worker = new RobotWorker(std::make_shared<const RobotConfig>(robot), settings, store, services_, place);
        } catch (const std::exception& e) {
            _on_status(robot.id, robot_status::ERROR, window_errors::message_of(e));
            continue;
        }
        auto* thread = new QThread(this);
        worker->paused = paused;
        worker->program_active = shown == robot.id;
        worker->moveToThread(thread);
        connect(thread, &QThread::started, worker, &RobotWorker::start);
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);

        // A stopped worker's signals may still be queued: each handler hears
        // only the worker now registered for the robot.
        const quint64 serial = ++last_serial_;
        connect(worker, &RobotWorker::status_changed, this,
                [this, serial](const QString& id, const QString& status, const QString& detail) {
                    if (is_current(id, serial))
                        _on_status(id, status, detail);
                });
        connect(worker, &RobotWorker::events_added, this, [this, serial](const QString& id, const EventList& events) {
            if (is_current(id, serial))
                _on_events(id, events);
        });
        connect(worker, &RobotWorker::polled, this,
                [this, serial](const QString& id, const QString& when, double seconds) {
                    if (is_current(id, serial))
                        _on_polled(id, when, seconds);
                });
        connect(worker, &RobotWorker::program_read, this, [this, serial](const QString& id, const Snapshot& snap) {
            if (is_current(id, serial))
                _on_program(id, snap);
        });
        connect(worker, &RobotWorker::sys_state_read, this, [this, serial](const QString& id, qint64 value) {
            if (is_current(id, serial))
                _on_sys_state(id, value);
        });
        workers.push_back({robot.id, thread, worker, serial});
        thread->start();
    }
}

bool MainWindow::_stop_workers(int timeout_ms)
{
    return _stop_workers(QDeadlineTimer(std::max(0, timeout_ms)));
}

bool MainWindow::_stop_workers(const QDeadlineTimer& deadline)
{
    // Every worker is retired (which also ends its network waits) and every
    // thread asked to end before any wait.
    for (const RunningWorker& running : workers) {
        running.worker->retired = true;
        disconnect(running.worker, nullptr, this, nullptr);
        running.thread->quit();
    }
    bool stopped = true;
    for (const RunningWorker& running : workers)
        stopped = running.thread->wait(deadline) && stopped;

    for (const RunningWorker& running : workers) {
        // A thread still running is never terminated: it is kept until it ends.
        const QPointer<QThread> thread = running.thread;
        connect(running.thread, &QThread::finished, this, [this, thread] {
            _stuck_workers.removeIf([&](const RunningWorker& stuck) { return stuck.thread == thread; });
            if (thread)
                thread->deleteLater();
        });
        if (running.thread->isRunning())
            _stuck_workers.append(running);
        else
            running.thread->deleteLater();
    }
    workers.clear();
    return stopped;
}

bool MainWindow::_others_end_by(const QDeadlineTimer& deadline)
{
    bool ended = true;
    for (const RunningWorker& stuck : _stuck_workers)
        ended = stuck.thread->wait(deadline) && ended;
    // Scans still probing: the application holds those whose dialog has
    // gone, and its end would wait for their probes without any bound.
    QList<scan::Scanner*> scanners = QCoreApplication::instance()->findChildren<scan::Scanner*>();
    scanners += findChildren<scan::Scanner*>();
    if (shell)
        scanners += shell->findChildren<scan::Scanner*>();
    for (scan::Scanner* scanner : std::as_const(scanners))
        ended = scanner->end_by(deadline) && ended;
    // The application's end waits for the pool's jobs without any bound.
    const int left_ms = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
    return QThreadPool::globalInstance()->waitForDone(left_ms) && ended;
}

// ---- worker signal handlers ----

void MainWindow::_on_status(const QString& robot_id, const QString& status, const QString& detail)
{
    statuses.insert(robot_id, {status, detail});
    // The header and the lamp tell of the robot on screen only.
    if (robot_id == _shown_robot()) {
        _refresh_status();
        refresh_lamp();
    }
    if (const RobotConfig* robot = find_robot(robot_id))
        refresh_badge(*robot);
    _refresh_tray();
}

void MainWindow::_on_polled(const QString& robot_id, const QString& when, double seconds)
{
    polls.insert(robot_id, {when, seconds});
    if (robot_id == _shown_robot())
        _refresh_status();
}

void MainWindow::_on_program(const QString& robot_id, const Snapshot& snap)
{
    // A reading made for an arm no longer chosen was on its way when the arm changed.
    if (const RobotConfig* robot = find_robot(robot_id)) {
        if (snap.arm != robot->arm && snap.arms.contains(robot->arm))
            return;
    }
    snapshots.insert(robot_id, snap);
    if (robot_id == _shown_robot())
        screen->set_snapshot(snap);
}

void MainWindow::_on_events(const QString& robot_id, const EventList& events)
{
    // One shared record per event: the model, the acknowledgement and the
    // new-fault test below all see the same ones.
    QList<EventPtr> batch;
    batch.reserve(events.size());
    for (const Event& ev : events)
        batch.append(std::make_shared<ListedEvent>(ev));
    // While the start's read goes on, the list may hold them already; the
    // robot's counts change all the same.
    QStringList changed =
        model->prepend(load_ && robot_id == load_->first_robot
                           ? not_read(batch, [up_to = load_->first_read_up_to](const ListedEvent&) { return up_to; })
                           : batch);
    if (!batch.isEmpty() && !changed.contains(robot_id))
        changed.append(robot_id);
    pending.add(batch);
    if (load_) {
        load_->batches.append(batch);
        load_->lamp_changes.push_back([batch](EStopTracker& lamps, std::int64_t read_up_to) {
            EventList later;
            for (const EventPtr& ev : not_read(batch, [read_up_to](const ListedEvent&) { return read_up_to; }))
                later.append(ev->event());
            lamps.feed(later);
        });
    }
    if (estop.feed(events))
        _refresh_estop();

    // Back in automatic when, of the batch's mode lines and faults, the last
    // is a live switch to a local or remote automatic mode.
    bool back_in_automatic = false;
    for (const Event& ev : events) {
        if (const std::optional<OpMode> mode = mode_of(ev)) {
            modes.insert(robot_id, *mode);
            back_in_automatic = (mode->position == LOCAL || mode->position == REMOTE) && !ev.is_history;
        } else if (ev.is_fault()) {
            back_in_automatic = false;
        }
    }
    // A robot whose status word is read is judged by its drives instead.
    if (back_in_automatic && !_live_state.contains(robot_id))
        _clear_faults(robot_id, BACK_IN_AUTOMATIC);
    _refresh_key();
    refresh_alarm_of(changed);

    if (std::any_of(batch.cbegin(), batch.cend(), [](const EventPtr& ev) { return pending_fault(*ev); })) {
        _draw_attention();
        if (robot_id != _shown_robot())
            screen->flash(QStringLiteral("Falha nova em ") + robot_name(robot_id), 8000);
    }
}

void MainWindow::_on_sys_state(const QString& robot_id, qint64 value)
{
    _live_state.insert(robot_id);
    const bool pressed = estop_pressed(value);
    const QDateTime now = clock_source::current().now();
    if (load_)
        load_->lamp_changes.push_back(
            [robot_id, pressed, now](EStopTracker& lamps, std::int64_t) { lamps.set_live(robot_id, pressed, now); });
    if (estop.set_live(robot_id, pressed, now)) {
        _refresh_estop();
        _refresh_tray();
    }
    const std::optional<bool> was_off =
        _drives_off.contains(robot_id) ? std::optional<bool>(_drives_off.value(robot_id)) : std::nullopt;
    const bool off = drives_off(value);
    _drives_off.insert(robot_id, off);
    if (was_off == true && !off)
        _clear_faults(robot_id, BACK_TO_WORK);
}

void MainWindow::_clear_faults(const QString& robot_id, const QString& reason)
{
    const int count = pending.count(robot_id);
    if (count == 0)
        return;
    // The database first: the screen never shows as acknowledged a fault the
    // database still holds as active. Every fault counted goes, those the
    // list no longer holds too; one stored after them has not been shown yet.
    try {
        store->ack_faults_through(robot_id, pending.newest_id(robot_id));
    } catch (const std::exception& e) {
        window_errors::to_stderr(QStringLiteral("robô %1, reconhecimento de falhas").arg(robot_id), e);
        return;
    }
    model->acknowledge(model->unacked_faults(robot_id));
    pending.clear(robot_id);
    // A read of the history under way may have found them pending.
    if (load_)
        load_->stale = true;
    refresh_alarm_of({robot_id});
    screen->flash(QStringLiteral("%1 falha(s) do %2 saíram da tela (%3)").arg(count).arg(robot_name(robot_id), reason),
                  8000);
}

// ---- emergency stop and operating modes ----

EStopTracker MainWindow::_new_tracker() const
{
    try {
        return EStopTracker(cfg.estop_on_regex, cfg.estop_off_regex, cfg.estop_auto_off_minutes);
    } catch (const std::exception&) {
        // A faulty expression never stops the window; it stays saved and is
        // tried again at the next build.
        return EStopTracker(DEFAULT_ESTOP_ON_REGEX, DEFAULT_ESTOP_OFF_REGEX, cfg.estop_auto_off_minutes);
    }
}

// ---- poll now and pause ----

void MainWindow::poll_now()
{
    for (const RunningWorker& running : workers) {
        QMetaObject::invokeMethod(running.worker, "poll", Qt::QueuedConnection);
        QMetaObject::invokeMethod(running.worker, "poll_program", Qt::QueuedConnection);
    }
    if (!workers.empty() && !paused)
        screen->flash(QStringLiteral("Lendo…"), 3000);
}

void MainWindow::toggle_pause(bool paused_now)
{
    paused = paused_now;
    screen->flash(paused ? QStringLiteral("Monitoramento pausado") : QStringLiteral("Monitoramento retomado"), 4000);
    for (const RunningWorker& running : workers)
        running.worker->paused = paused;
    poll_now();
}
