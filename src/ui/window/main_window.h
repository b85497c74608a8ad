#pragma once

#include "app/backup/backup.h"
#include "app/core/config.h"
#include "app/events/event.h"
#include "app/program/program_records.h"
#include "app/robot/estop.h"
#include "app/robot/op_mode.h"
#include "app/robot/worker.h"
#include "app/update/release.h"
#include "ui/events/events_model.h"
#include "ui/look/background.h"
#include "ui/pendant/skin.h"
#include "ui/window/pending_counts.h"
#include "ui/window/stored_history.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HelpDialog;
class QAction;
class QCloseEvent;
class QEvent;
class QMenu;
class QMouseEvent;
class QPaintEvent;
class QSystemTrayIcon;
class QThread;
class QTimer;
class QUrl;
class Store;
class WindowShell;

namespace backup {
class BackupQueue;
}
namespace tp {
class EStopLamp;
class KeySwitch;
class LogoLink;
class SkinButton;
class TPScreen;
}  // namespace tp

// The window format's size when no saved geometry lies on a screen; each side
// at most the primary screen's free area less 40 px.
inline constexpr QSize WINDOW_DEFAULT(1100, 760);

// The folder beside the program that holds the licence texts of the
// libraries the program uses.
QString licenses_dir();

namespace main_window {

// The settings whose change makes the stored history be parsed again.
struct ParserSettings {
    QString timestamp_regex;
    QString code_regex;
    QList<SeverityRule> rules;
    QString default_severity;
    QString line_regex;
    QString ignore_regex;

    friend bool operator==(const ParserSettings&, const ParserSettings&) = default;
};
ParserSettings _parser_settings(const AppConfig& cfg);

// The skin scale for a size in percent on a primary screen whose free area
// is `available` (none: no screen).
double fit_scale(int percent, const std::optional<QSize>& available);
// The window format's scale for a size in percent: never below 0.7, not
// fitted to the screen.
double shell_scale(int percent);
// The window format's size on a free area, before its minimum size applies.
QSize shell_default_size(const QSize& available);
// The top-left corner nearest to `window`'s that keeps it inside `area`; a
// window larger than the area keeps to the area's top-left corner.
QPoint kept_inside(const QRect& window, const QRect& area);

// How long ago a backup was made: "há 5 min", "há 3 h", "há 2 dias".
QString _ago(const QDateTime& when);
// The status text of a robot's backup result and its colour.
std::pair<QString, QString> _result_text(const backup::BackupResult& res);

// Whether the daily release check is to run today: only the distributed
// build, set up by its installer, with the check switched on, once a day.
bool update_check_due(const AppConfig& cfg, const QDate& today, bool packaged, bool installed);

}  // namespace main_window

// The program's controller and its pendant-skin window. It owns the
// configuration in use, the per-robot state the workers report, the events
// model, the pendant screen (shown on the painted skin, or in the window
// shell), the backup queue, the tray icon and the timers.
//
// Its member functions belong to three concerns, each in a source file of
// its own: construction (main_window.cpp), monitoring of the robots
// (main_window_monitoring.cpp and main_window_refresh.cpp), presentation,
// tray and quitting (main_window_presentation.cpp), and the backup, update,
// export and notice actions (main_window_actions.cpp). Everything runs on
// the GUI thread but the reads of the stored history (stored_history.h),
// made in the background pool; the workers, the backup queue and those
// reads reach it only through queued signals.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // One robot's worker and the thread it runs in. `serial` tells this
    // worker from any earlier one of the same robot whose signals may still
    // be queued.
    struct RunningWorker {
        QString robot_id;
        QThread* thread = nullptr;
        RobotWorker* worker = nullptr;
        quint64 serial = 0;
    };
    struct RobotStatus {
        QString status;
        QString detail;
    };
    struct PollTime {
        QString when;  // local "HH:MM:SS" of the end of the last log read
        double seconds = 0;
    };

    // `services` is what every worker reaches its controller through.
    MainWindow(AppConfig cfg, std::shared_ptr<Store> store, WorkerServices services = {});
    ~MainWindow() override;

    // ---- data, in the order the constructor makes it ----

    AppConfig cfg;
    std::shared_ptr<Store> store;
    // The running workers, in the order they were started (configuration order).
    std::vector<RunningWorker> workers;
    // Workers whose thread outlived a stop, until their thread ends.
    QList<RunningWorker> _stuck_workers;
    QHash<QString, RobotStatus> statuses;
    QHash<QString, PollTime> polls;
    bool paused = false;
    bool _quitting = false;
    HelpDialog* _help = nullptr;
    EStopTracker estop;
    QHash<QString, OpMode> modes;
    QHash<QString, bool> _drives_off;
    QSet<QString> _live_state;
    QHash<QString, Snapshot> snapshots;
    tp::Skin skin;
    WindowShell* shell = nullptr;
    bool window_mode = false;
    double s = 1.0;
    tp::EStopLamp* lamp = nullptr;
    tp::KeySwitch* key = nullptr;
    tp::LogoLink* logo = nullptr;
    std::unique_ptr<EventsModel> model;
    // What each robot has stored and pending, whatever the list still holds.
    PendingCounts pending;
    tp::TPScreen* screen = nullptr;
    backup::BackupQueue* backups = nullptr;
    QHash<QString, backup::BackupResult> backup_results;
    QHash<QString, double> backup_fraction;
    // Monotonic seconds of each robot's last automatic backup attempt.
    QHash<QString, double> _auto_tried;
    QHash<QString, tp::SkinButton*> buttons;
    QSystemTrayIcon* tray = nullptr;
    QAction* act_pause = nullptr;
    QTimer* _estop_timer = nullptr;
    QTimer* _backup_timer = nullptr;
    std::optional<updater::Release> _new_release;
    bool _shut = false;

    // Worker threads (or jobs of the background pool) did not end in time,
    // or a backup still ran, when the program shut down: the process must
    // end without waiting for them.
    bool force_exit() const { return force_exit_; }

    // ---- construction and start ----

    // Shows the window format when the configuration says so, else the skin.
    void start();
    // Writes the configuration; a file-system failure is told in a warning
    // box (the settings were not saved, and why), and the configuration in
    // memory keeps the change.
    void _save_config();

    // ---- presentation ----

    // The window that shows the screen now: the shell in the window format.
    QWidget* active_window();
    void toggle_display();
    void set_display_mode(bool window);
    void _apply_shell_flags();
    void _restore_shell_geometry();
    void _save_shell_geometry();
    void _build_keys();
    void _build_tray();
    // The skin scale for a size in percent, fitted to the primary screen.
    double _fit_scale(int percent) const;
    void _apply_window_flags();
    void _apply_scale();
    void _restore_position();
    // At quit: the place of the window shown, then the configuration; a
    // failed save goes to standard error.
    void _save_position();

    // ---- robot lists ----

    RobotNames _robot_names() const;
    QStringList _robot_ids() const;
    QStringList _tab_ids() const;
    std::optional<QString> _shown_robot() const;
    std::optional<QString> shown_robot() const;

    // ---- workers and stored events ----

    // Reads the stored history the list, the counts, the key switch and the
    // lamps start from, in the background, in one read: the newest rows,
    // what each robot has pending (its pending faults older than those rows
    // too), its mode and the lamps' state. The window answers meanwhile;
    // what the workers report during the read is shown at once and stays,
    // once, over what it read. A read that fails leaves the list and the
    // counts as they were and says so in a box.
    void _load_events();
    // Whether such a read is under way.
    bool history_loading() const { return load_.has_value(); }
    void _start_workers();
    // True when every worker thread ended before the one common deadline.
    bool _stop_workers(int timeout_ms);
    bool _stop_workers(const QDeadlineTimer& deadline);
    // True when every thread kept from an earlier stop, every scan's probe
    // and every job of the background pool has ended by the deadline.
    bool _others_end_by(const QDeadlineTimer& deadline);

    // ---- robot on screen, tabs and arms ----

    void cycle_robot(int step);
    void _sync_robot_tabs();
    void set_robot_tab(const QString& robot_id, bool shown);
    void show_robot(const std::optional<QString>& robot_id);
    // The program page of a robot just put on screen: its kept reading, the
    // waiting text, or that its program is not read.
    void _show_kept_reading(const RobotConfig& robot);
    void _cycle_robot(int step);
    void cycle_arm();

    // ---- worker signal handlers ----

    void _on_status(const QString& robot_id, const QString& status, const QString& detail);
    void _on_polled(const QString& robot_id, const QString& when, double seconds);
    void _on_program(const QString& robot_id, const Snapshot& snap);
    void _on_events(const QString& robot_id, const EventList& events);
    void _on_sys_state(const QString& robot_id, qint64 value);
    void _clear_faults(const QString& robot_id, const QString& reason);

    // ---- emergency stop and operating modes ----

    EStopTracker _new_tracker() const;

    // ---- refreshers: what the screen, lamp, key switch, badges, titles and tray show ----

    void _refresh_status();
    void _refresh_key();
    void _tick();
    void _refresh_estop();
    void _refresh_badges();
    void _refresh_alarm();
    void _refresh_tray();
    void _draw_attention();

    // ---- configuration changes ----

    void open_scan();
    void open_settings();
    void _apply_config(AppConfig new_cfg);
    void _apply_look();
    // The robots a network scan found, added to the configuration.
    void _add_scanned(const QList<RobotConfig>& added);

    // ---- poll now and pause ----

    void poll_now();
    void toggle_pause(bool paused);

    // ---- actions ----

    void export_history();
    void show_about();
    void show_licenses();
    void show_help();
    void _auto_check_updates();
    void _on_release(const updater::Release& release);
    void show_updates(const std::optional<updater::Release>& release = std::nullopt);
    void open_site();
    QList<RobotConfig> _backup_candidates() const;
    void open_backup();
    bool start_backup(const QStringList& robot_ids, bool automatic = false);
    void _backup_message(const QString& text, const QString& color);
    void _on_backup_progress(const QString& robot_id, const backup::Progress& p);
    void _on_backup_done(const QString& robot_id, const backup::BackupResult& res);
    void _on_backups_finished(const QList<backup::BackupResult>& results, bool automatic);
    void _backup_badge();
    void _refresh_backup_page();
    void _refresh_backup_last(const QString& robot_id, const std::optional<QString>& root = std::nullopt);
    void open_backup_folder(const QString& robot_id);
    void show_backup_details(const QString& robot_id);
    void _auto_backup();

    // Starts the installer the update dialog downloaded, then quits.
    void install_update(const QString& installer);

    // ---- hiding, restoring and quitting ----

    // Whether the desktop has a system tray to hide to; tests replace it.
    std::function<bool()> tray_available;
    // Asks the desktop to open an address (a folder in its file manager);
    // false when it cannot. Tests replace it.
    std::function<bool(const QUrl&)> desktop_open;

    void show_window();
    void hide_to_tray();
    bool confirm_quit(QWidget* parent);
    void shutdown();
    void quit_app();

Q_SIGNALS:
    // The read begun by the last _load_events ended, done or failed.
    void history_loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A read of the stored history under way, and what came meanwhile.
    struct HistoryLoad {
        quint64 serial = 0;
        QStringList robot_ids;
        // Faults were acknowledged during the read: it is made again.
        bool stale = false;
        // The batches reported since the read began, in order.
        QList<QList<EventPtr>> batches;
        // The robot whose newest rows the list shows from the start's first
        // read, and the largest row id that read found: its events up to it
        // are in the list already.
        QString first_robot;
        std::int64_t first_read_up_to = 0;
        // What changed the lamps since the read began, in order, to be put
        // over the lamps seeded from the rows read: the status-word
        // readings, and the events of the batches the read did not find
        // (those above the newest row id it read).
        std::vector<std::function<void(EStopTracker&, std::int64_t newest_read)>> lamp_changes;
    };
    // A read begins, taking over what came during one it replaces.
    void begin_history_load();
    // The top of the list the constructor read, where the start still
    // offers to set a damaged history aside, shown; the whole read in the
    // background.
    void load_history_from_start(stored_history::NewestRows first);
    // The whole read of the load under way, in the background.
    void read_whole_history();
    void whole_history_read(stored_history::Whole read);
    void history_failed(const background::JobError& error);

    // The entry of a running worker, or none.
    const RunningWorker* worker_of(const QString& robot_id) const;
    // Whether a signal of the worker started with `serial` is to be heard:
    // it is still the robot's running worker.
    bool is_current(const QString& robot_id, quint64 serial) const;
    // The configured robot with that id, or none.
    RobotConfig* find_robot(const QString& robot_id);
    const RobotConfig* find_robot(const QString& robot_id) const;
    // The robot's display name, its id when it has none.
    QString robot_name(const QString& robot_id) const;
    void connect_screen();
    void connect_backups();
    void build_shortcuts();
    void start_timers();
    // Builds the window format's window on first use.
    void make_shell();
    // A window hidden now can come back from the tray.
    bool tray_usable() const;
    // Opens a folder in the file manager; where the desktop cannot, a box
    // titled `title` says so and gives the folder's path.
    void open_folder(const QString& folder, const QString& title);

    // Parts of the refreshers, so that what one robot reports costs the
    // window that robot's share only.
    void refresh_lamp();
    void refresh_badge(const RobotConfig& robot);
    void refresh_messages();
    void refresh_title();
    // The message line when the robot on screen is among them, the titles,
    // their badges and the tray.
    void refresh_alarm_of(const QStringList& robot_ids);

    WorkerServices services_;
    std::unique_ptr<QMenu> tray_menu_;
    quint64 last_serial_ = 0;
    // The colour last given to the tray and window icons.
    QString icon_color_;
    bool force_exit_ = false;
    std::optional<HistoryLoad> load_;
    quint64 last_load_ = 0;
};
