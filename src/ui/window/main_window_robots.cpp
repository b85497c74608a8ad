// Which robot and arm are on screen, which robots have tabs, and applying a
// configuration that comes back from the scan or the settings dialog.
#include "ui/window/main_window.h"

#include "app/core/app_constants.h"
#include "app/events/parser.h"
#include "app/events/store.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/scan_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/window/window_shell.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/window_errors.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <functional>
#include <map>

namespace main_window {

ParserSettings _parser_settings(const AppConfig& cfg)
{
    return {cfg.timestamp_regex, cfg.code_regex, cfg.rules, cfg.default_severity, cfg.line_regex, cfg.ignore_regex};
}

}  // namespace main_window

// ---- robot on screen, tabs and arms ----

void MainWindow::_sync_robot_tabs()
{
    // Each robot's own tab mark goes out, not the all-robots fallback of _tab_ids().
    QList<tp::RobotEntry> entries;
    for (const RobotConfig& robot : cfg.robots)
        entries.append({robot.id, robot.name, robot.host, robot.show_tab});
    screen->set_robots(entries, _shown_robot());
    QList<tp::BackupRobot> rows;
    for (const RobotConfig& robot : _backup_candidates())
        rows.append({robot.id, robot.name, robot.host});
    screen->backup_page()->set_robots(rows);
    _refresh_badges();
}

void MainWindow::set_robot_tab(const QString& robot_id, bool shown)
{
    RobotConfig* robot = find_robot(robot_id);
    if (!robot || robot->show_tab == shown)
        return;
    if (!shown) {
        QStringList marked;
        for (const RobotConfig& r : cfg.robots) {
            if (r.show_tab)
                marked.append(r.id);
        }
        if (marked == QStringList{robot_id}) {
            screen->flash(QStringLiteral("Pelo menos um robô precisa ficar nas abas"), 5000);
            return;
        }
    }
    const std::optional<QString> on_screen = _shown_robot();
    robot->show_tab = shown;
    _save_config();
    _sync_robot_tabs();
    if (!shown && robot_id == on_screen)
        show_robot(_tab_ids().first());
    else if (_shown_robot() != on_screen)
        // With no robot chosen yet the first tab robot is on screen, and a
        // new mark can change it: the whole screen follows, not the tabs alone.
        show_robot(_shown_robot());
}

void MainWindow::_cycle_robot(int step)
{
    const QStringList ids = _tab_ids();
    const qsizetype count = ids.size();
    if (count < 2)
        return;
    const std::optional<QString> current = _shown_robot();
    const qsizetype position = current ? ids.indexOf(*current) : -1;
    // The remainder in 0 .. count - 1, also for a negative sum.
    const qsizetype next = ((position + step) % count + count) % count;
    show_robot(ids.at(next));
}

void MainWindow::cycle_robot(int step)
{
    _cycle_robot(step);
}

void MainWindow::show_robot(const std::optional<QString>& robot_id)
{
    RobotConfig* robot = robot_id ? find_robot(*robot_id) : nullptr;
    if (!robot)
        return;
    const QString id = robot->id;
    if (!robot->show_tab) {
        robot->show_tab = true;
        _save_config();
        _sync_robot_tabs();
    }
    cfg.shown_robot = id;
    screen->set_current_robot(id);
    for (const RunningWorker& running : workers)
        running.worker->program_active = running.robot_id == id;
    _show_kept_reading(*robot);
    if (const RunningWorker* running = worker_of(id)) {
        QMetaObject::invokeMethod(running->worker, "poll_program", Qt::QueuedConnection);
        QMetaObject::invokeMethod(running->worker, "catch_up", Qt::QueuedConnection);
    }
    _refresh_status();
    _refresh_estop();
    _refresh_key();
    _refresh_alarm();
}

void MainWindow::_show_kept_reading(const RobotConfig& robot)
{
    if (robot.program_seconds <= 0) {
        // No reading will come: a kept one would pass for the current program.
        snapshots.remove(robot.id);
        screen->show_reading_off();
    } else if (snapshots.contains(robot.id)) {
        screen->set_snapshot(snapshots.value(robot.id));
    } else {
        screen->clear_snapshot();
    }
}

void MainWindow::cycle_arm()
{
    const std::optional<QString> rid = _shown_robot();
    RobotConfig* robot = rid ? find_robot(*rid) : nullptr;
    if (!robot || !snapshots.contains(*rid))
        return;
    const QList<int> arms = snapshots.value(*rid).arms;
    if (arms.size() < 2) {
        screen->flash(QStringLiteral("Este robô tem um braço só"));
        return;
    }
    const qsizetype at = arms.indexOf(robot->arm);
    robot->arm = at < 0 ? arms.first() : arms.at((at + 1) % arms.size());
    _save_config();
    snapshots.remove(*rid);
    screen->show_arm_pending(robot->arm);
    if (const RunningWorker* running = worker_of(*rid)) {
        running->worker->reader().arm = robot->arm;
        QMetaObject::invokeMethod(running->worker, "poll_program", Qt::QueuedConnection);
    }
}

QList<RobotConfig> MainWindow::_backup_candidates() const
{
    QList<RobotConfig> robots;
    for (const RobotConfig& robot : cfg.robots) {
        if (!robot.is_placeholder())
            robots.append(robot);
    }
    return robots;
}

// ---- configuration changes ----

void MainWindow::open_scan()
{
    ScanDialog dialog(cfg, active_window());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!accepted || dialog.added().isEmpty()) {
        // The dialog wrote the range it scanned into the running configuration.
        try {
            save_config(cfg);
        } catch (const std::exception& e) {
            message_box::warning(active_window(), APP_NAME, window_errors::settings_not_saved(e));
        }
        return;
    }
    _add_scanned(dialog.added());
}

void MainWindow::_add_scanned(const QList<RobotConfig>& added)
{
    AppConfig copy = cfg;
    // The never-configured default robot gives way to real controllers.
    copy.robots.removeIf([](const RobotConfig& robot) { return robot.is_placeholder(); });
    copy.robots.append(added);
    const std::optional<QString> shown = _shown_robot();
    const bool still_there = shown && std::any_of(copy.robots.cbegin(), copy.robots.cend(),
                                                  [&](const RobotConfig& robot) { return robot.id == *shown; });
    copy.shown_robot = still_there ? *shown : added.first().id;
    _apply_config(std::move(copy));

    QStringList names;
    for (const RobotConfig& robot : added)
        names.append(robot.name);
    screen->flash(QStringLiteral("%1 robô(s) adicionado(s): ").arg(added.size()) + names.join(QStringLiteral(", ")),
                  8000);
}

void MainWindow::_apply_config(AppConfig new_cfg)
{
    // Each step that fails is told at the end, one sentence each; the others
    // still run, above all the restart of the workers.
    QStringList failures;
    const auto attempt = [&failures](const QString& not_done, const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            failures.append(window_errors::not_done(not_done, e));
        }
    };

    std::map<QString, std::pair<QString, std::tuple<QString, int, QString, QString>>> old_connections;
    for (const RobotConfig& robot : cfg.robots)
        old_connections[robot.id] = {robot.host, robot.connection_key()};
    const std::pair<int, bool> old_look{cfg.ui_scale, cfg.always_on_top};
    const main_window::ParserSettings old_parser = main_window::_parser_settings(cfg);

    _stop_workers(1500);
    _save_shell_geometry();
    // Where the windows are and which one shows belong to the window, not to a dialog.
    new_cfg.window_pos = window_mode ? cfg.window_pos : std::optional<std::array<int, 2>>({x(), y()});
    new_cfg.ui_mode = cfg.ui_mode;
    new_cfg.window_geometry = cfg.window_geometry;
    new_cfg.window_maximized = cfg.window_maximized;
    sort_robots(new_cfg);
    cfg = std::move(new_cfg);

    for (RobotConfig& robot : cfg.robots) {
        const auto old = old_connections.find(robot.id);
        const QString old_host = old == old_connections.end() ? robot.host : old->second.first;
        const auto old_key = old == old_connections.end() ? robot.connection_key() : old->second.second;
        if (robot.host != old_host) {
            // Another controller: a robot of its own, with a history of its own.
            if (cfg.shown_robot == robot.id)
                cfg.shown_robot.clear();
            robot.id = new_robot_id();
        } else if (robot.connection_key() != old_key) {
            attempt(QStringLiteral("A posição de leitura do log de %1 não foi apagada").arg(robot.name),
                    [&] { store->reset_state(robot.id); });
        }
    }
    attempt(window_errors::SETTINGS_NOT_SAVED, [&] { save_config(cfg); });

    int reclassified = 0;
    if (main_window::_parser_settings(cfg) != old_parser)
        attempt(QStringLiteral("O histórico não foi reclassificado"),
                [&] { reclassified = store->reprocess(LineParser::from_config(cfg)); });
    model->set_robot_names(_robot_names());
    _load_events();
    statuses.clear();
    polls.clear();
    const QStringList ids = _robot_ids();
    snapshots.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
    estop = _new_tracker();
    if (std::pair<int, bool>{cfg.ui_scale, cfg.always_on_top} != old_look)
        _apply_look();
    _sync_robot_tabs();
    show_robot(_shown_robot());
    // A backup page on screen shows the new robots, folder and schedule at once.
    if (screen->mode() == tp::BACKUP_PAGE)
        _refresh_backup_page();
    _start_workers();
    _refresh_status();
    if (reclassified != 0)
        screen->flash(QStringLiteral("%1 evento(s) do histórico reclassificado(s)").arg(reclassified));
    if (!failures.isEmpty())
        message_box::warning(active_window(), APP_NAME, failures.join(u'\n'));
}

void MainWindow::_apply_look()
{
    if (window_mode) {
        // The hidden skin takes its new scale when it is shown again.
        _apply_window_flags();
        s = _fit_scale(cfg.ui_scale);
        shell->apply_scale(main_window::shell_scale(cfg.ui_scale));
        _apply_shell_flags();
        shell->show();
        return;
    }
    // The skin keeps its place on the screen; the stored position is not consulted.
    const QRect before(pos(), size());
    const QScreen* home = QGuiApplication::screenAt(before.center());
    if (!home)
        home = QGuiApplication::screenAt(before.topLeft() + QPoint(before.width() / 2, 40));
    _apply_window_flags();
    s = _fit_scale(cfg.ui_scale);
    _apply_scale();
    // A new size that would take the skin out of its screen's free area
    // brings it back in, keys and all.
    const bool resized = size() != before.size();
    move(resized && home ? main_window::kept_inside(QRect(before.topLeft(), size()), home->availableGeometry())
                         : before.topLeft());
    show();
}

void MainWindow::open_settings()
{
    SettingsDialog dialog(cfg, active_window(), store.get(), [this] { show_updates(); });
    if (dialog.exec() == QDialog::Accepted)
        _apply_config(dialog.cfg());
}
