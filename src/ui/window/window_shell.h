#pragma once

#include "app/core/config.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;

namespace tp {
class TPScreen;
}

namespace window_shell {

// The window format's smallest size.
inline constexpr QSize MIN_SIZE{780, 540};

// The key toolbar's style sheet: {sp} is the spacing between its items, {pad}
// its inner margin and the top and bottom margin of its buttons, {bp} the left
// and right margin of its buttons; doubled braces stand for one brace.
inline const QString TOOLBAR_STYLE = QStringLiteral(
    "QToolBar#keys {{ spacing: {sp}px; padding: {pad}px; border: none; border-bottom: 1px solid #c8d0d8; }} "
    "QToolBar#keys QToolButton {{ padding: {pad}px {bp}px; }}");

// TOOLBAR_STYLE with its fields filled in whole pixels.
QString toolbar_style(int sp, int pad, int bp);

}  // namespace window_shell

// The window format: an ordinary resizable window with five menus and a
// toolbar of pendant keys around the one pendant screen, which the owner puts
// in and takes out as the central widget. The shell keeps no monitoring
// state: every command is a call on the screen or one of the signals below,
// each named after the owner's operation it asks for; what the shell needs to
// know it asks the owner through Host at the moment it needs it. Made once,
// without a parent; the owner deletes it. GUI thread only.
class WindowShell : public QMainWindow {
    Q_OBJECT

public:
    // What the shell asks of its owner. Every member must be set.
    struct Host {
        // The configured robots, in configuration order.
        std::function<QList<RobotConfig>()> robots;
        // The id of the robot on screen; none only with no robot configured.
        std::function<std::optional<QString>()> shown_robot;
        // Whether monitoring is paused.
        std::function<bool()> paused;
        // Whether a window hidden now could come back from the tray: the tray
        // icon is shown and the desktop has a tray.
        std::function<bool()> tray_visible;
        // Asks whether to quit, over `parent`; true when the program may end.
        std::function<bool(QWidget* parent)> confirm_quit;
    };

    // `screen` is the owner's and must outlive the shell; its commands are
    // bound once, here. `title` is the window title until the owner sets
    // another. The shell is not shown.
    WindowShell(tp::TPScreen* screen, Host host, const QString& title);

    // Scales the toolbar, the window's style sheet and the screen by s (any
    // positive factor).
    void apply_scale(double s);

    QActionGroup* view_group() const { return view_group_; }
    // The three view entries, under PROGRAM, ALARMS and SPLIT.
    const QHash<QString, QAction*>& view_actions() const { return view_actions_; }
    QMenu* robots_menu() const { return robots_menu_; }
    // The robot entries now in the robots menu, in menu order.
    const QList<QAction*>& robot_actions() const { return robot_actions_; }
    // The separator under the robot entries.
    QAction* robots_end() const { return robots_end_; }
    QAction* pause_action() const { return pause_action_; }
    QToolBar* toolbar() const { return toolbar_; }

Q_SIGNALS:
    // File menu.
    void open_settings();
    void export_history();
    void hide_to_tray();
    // Quits without the closing question.
    void quit_app();
    // View menu and toolbar.
    void cycle_arm();
    void toggle_display();
    // Robots menu.
    void show_robot(const QString& robot_id);
    void cycle_robot(int step);
    void open_scan();
    void open_backup();
    void poll_now();
    // The pause entry was chosen: the pause switch is to be set to `paused`.
    void pause_requested(bool paused);
    // Help menu.
    void show_help();
    // Without a release: the update dialog looks for one.
    void show_updates();
    void show_about();
    void open_site();
    // The window was closed and the quit confirmed: the program is to end.
    void shutdown();
    // The window went to or from maximised (never on minimising); to be kept
    // as the configuration's window_maximized, in memory.
    void window_maximized_changed(bool maximized);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A fixed menu entry: text, an optional portable shortcut text such as
    // "Ctrl+Shift+M", an optional pendant key drawn as its icon, checkable or
    // not; `slot` (a member of `receiver`, or a function that lives as long
    // as `receiver`) runs on every trigger.
    template <typename Receiver, typename Slot>
    QAction* _action(QMenu* menu, const QString& text, const Receiver* receiver, Slot slot, const QString& key = {},
                     const QString& icon = {}, bool checkable = false);

    void _build_menus();
    void build_view_menu();
    void build_robots_menu();
    // Replaces the robot entries from the owner's robots and marks the shown
    // one; the pause entry takes the owner's pause state.
    void _fill_robots_menu();
    void _build_toolbar();
    // Marks the view entry of `mode`; a menu page leaves the marks alone.
    void _sync_view(const QString& mode);

    tp::TPScreen* screen_;
    Host host_;
    QActionGroup* view_group_ = nullptr;
    QHash<QString, QAction*> view_actions_;
    QMenu* robots_menu_ = nullptr;
    QList<QAction*> robot_actions_;
    QAction* robots_end_ = nullptr;
    QAction* pause_action_ = nullptr;
    QToolBar* toolbar_ = nullptr;
};
