#pragma once

#include "app/events/listed_event.h"
#include "app/program/program_records.h"
#include "ui/events/events_model.h"
#include "ui/pages/backup_page.h"
#include "ui/pages/tp_menu.h"
#include "ui/screen/elided_label.h"
#include "ui/screen/fitted_label.h"
#include "ui/screen/screen_texts.h"
#include "ui/screen/softkey_row.h"
#include "ui/screen/wait_bar.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CodeView;
class EventsFilter;
class QLineEdit;
class QMouseEvent;
class QSplitter;
class QTabBar;
class QTableView;
class QToolButton;
class QWidget;
class RobotTabBar;

namespace tp {

// The heights of the program and alarms pages in the split view: 55 % and
// 45 % of the body, rounded down; a body not yet laid out counts as 2 px.
QList<int> split_sizes(int body_height);

// A label that reports a left-button press as clicked (the header's ARM
// cell); the press goes no further, and other buttons do nothing.
class ClickCell : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The pendant's main screen. Top to bottom: the header (message icon and
// line, the robot, connection, program state, arm, mode and last-read cells,
// the minimise and close buttons), the robot tab bar, the context row (main
// and current program, transient messages, line and reading time), then one
// of the body (program page, alarms page, or both split) and the three menu
// pages (desktop, robots, backup), and the seven softkeys, which follow the
// mode.
//
// The screen shows what its owner hands it through the setters and reports
// every user action through its signals; it opens no connection, reads no
// file and keeps no robot state. GUI thread only.
class TPScreen : public QFrame {
    Q_OBJECT

public:
    // `model` is shared and not owned; it must outlive the screen.
    // `robot_names` is called each time a robot's name is shown, never
    // during construction. The screen starts in PROGRAM.
    TPScreen(EventsModel* model, std::function<RobotNames()> robot_names, QWidget* parent = nullptr);

    // ---- modes and navigation ----

    // Shows the parts of one of the six modes, loads its softkeys, gives a
    // menu page the keyboard focus, splits the body 55/45 in SPLIT, shows the
    // mode in the header, scrolls the listing to the current line once
    // control is back in the event loop, and emits mode_changed, also when
    // the mode does not change. A view (not a menu page) is remembered as
    // view(). A text that is no mode changes nothing.
    void set_mode(const QString& mode);
    // PROGRAM to ALARMS; any other mode to PROGRAM.
    void toggle();
    // SPLIT to PROGRAM; any other mode to SPLIT.
    void toggle_split();
    // Flips the alarms tabs while the alarms page is shown (in SPLIT without
    // leaving it); from elsewhere opens ALARMS on "Histórico".
    void show_history();
    // The desktop, with the alarm tile preselected from the alarms view and
    // the IDE tile from the program views; from another menu page the tile
    // selection stays.
    void open_menu();
    // Back to view().
    void close_menu();
    // Robots or backup page to the desktop, desktop to view(), a view to the
    // desktop.
    void back_key();
    // Hides the minimise and close buttons while the screen sits in an
    // ordinary window, and tells the desktop.
    void set_window_mode(bool window);
    // Whether a backup run is in progress; the backup page's softkeys follow.
    void set_backup_running(bool running);
    // Loads the backup page's softkeys (only while that page is shown).
    void set_backup_keys();

    // ---- robots ----

    // The robots page lists every entry; the tab bar gets those shown as
    // tabs, in the same order; then `current` is put on screen.
    void set_robots(const QList<RobotEntry>& robots, const std::optional<QString>& current);
    // The robot on screen: its tab, its robots-page row, and the alarms
    // filter (none: every robot) with its count.
    void set_current_robot(const std::optional<QString>& robot_id);
    // The robots page takes kind, pending, status and colour; the tab bar
    // kind, pending and tip. Ids neither lists are ignored.
    void set_robot_badge(const QString& robot_id, const QString& kind, int pending, const QString& tip,
                         const QString& status = {}, const QString& color = QStringLiteral("#6b7280"));

    // ---- header and running program ----

    // Name and connection cells; the name cut short to its cell, whole in
    // its tooltip; the connection label in its own colour, the detail as
    // tooltip.
    void set_robot(const QString& name, const QString& conn_label, const QString& conn_color, const QString& detail);
    // The time of the last log read, as given; its tooltip is the caller's.
    void set_read(const QString& when);
    // Forgets the reading shown: state "—", no arm cell, empty context row,
    // no wait bar, WAITING in the listing.
    void clear_snapshot();
    // As clear_snapshot, with the arm cell showing the arm just chosen and
    // the listing saying that arm is being read.
    void show_arm_pending(int arm);
    // As clear_snapshot, with READING_OFF in the listing: the robot's
    // program is not read.
    void show_reading_off();
    // Shows one reading: state and arm cells, context row, listing (kept when
    // program, compile time and line count are unchanged) or the page that
    // stands for a missing text, and the wait bar. Kept as snapshot().
    void set_snapshot(const Snapshot& snap);
    // The message icon and line: the first pending fault with the count of
    // the others, else `latest` (null for none), else "Sem mensagens".
    void set_messages(const QList<EventPtr>& pending, const EventPtr& latest);
    // Shows a transient text in the context row for `ms` milliseconds, on a
    // menu page too (the row then holds the text alone); a newer text
    // replaces it and is never cleared by an older timer.
    void flash(const QString& text, int ms = 6000);

    // ---- alarms list and detail boxes ----

    // In ALARMS, or in SPLIT while the table has the focus, the "Evento" box
    // of the selected (else the top) row; anywhere else the box of the
    // running program.
    void show_more();
    // The raw lines of the selected rows, top to bottom, onto the clipboard.
    void copy_lines();

    // Margins, spacings, the message icon's width, the table's row height,
    // its columns, and the scale of the tab bar and the menu pages.
    void apply_scale(double s);

    // ---- state ----

    const QString& mode() const { return mode_; }
    // The last mode set that is not a menu page.
    const QString& view() const { return view_; }
    bool backup_running() const { return backup_running_; }
    // The reading shown, none before the first and after clear_snapshot.
    const std::optional<Snapshot>& snapshot() const { return snapshot_; }
    // Grows by one with every flash.
    int msg_token() const { return msg_token_; }
    // The tab bar's own map, robot id to tab; empty while it has no tabs.
    const QHash<QString, QToolButton*>& robot_tabs() const;

    // ---- parts ----

    DesktopPage* desktop() const { return desktop_; }
    RobotsPage* robots_page() const { return robots_page_; }
    BackupPage* backup_page() const { return backup_page_; }
    RobotTabBar* robot_bar() const { return robot_bar_; }
    QLabel* msg_icon() const { return msg_icon_; }
    QLabel* msg_line() const { return msg_line_; }
    QLabel* cell_robot() const { return cell_robot_; }
    QLabel* cell_conn() const { return cell_conn_; }
    QLabel* cell_state() const { return cell_state_; }
    ClickCell* cell_arm() const { return cell_arm_; }
    QLabel* cell_screen() const { return cell_screen_; }
    QLabel* cell_read() const { return cell_read_; }
    QToolButton* btn_min() const { return btn_min_; }
    QToolButton* btn_close() const { return btn_close_; }
    QFrame* ctx() const { return ctx_; }
    QLabel* ctx_main() const { return ctx_main_; }
    QLabel* ctx_current() const { return ctx_current_; }
    QLabel* ctx_info() const { return ctx_info_; }
    QLabel* flash_label() const { return flash_label_; }
    QSplitter* body() const { return body_; }
    QWidget* program_page() const { return program_page_; }
    QWidget* alarms_page() const { return alarms_page_; }
    CodeView* code() const { return code_; }
    WaitBar* wait_bar() const { return wait_bar_; }
    QTabBar* tabs() const { return tabs_; }
    QLineEdit* search() const { return search_; }
    QLabel* count() const { return count_; }
    EventsFilter* proxy() const { return proxy_; }
    QTableView* table() const { return table_; }
    SoftkeyRow* softkeys() const { return softkeys_; }

Q_SIGNALS:
    void minimize_requested();
    void close_requested();
    void mode_changed(const QString& mode);
    void robot_selected(const QString& robot_id);
    void settings_requested();
    void robot_tab_toggled(const QString& robot_id, bool shown);
    void display_toggle_requested();
    void scan_requested();
    void backup_cancel_requested();
    void arm_requested();

private:
    QFrame* build_header();
    QFrame* build_robot_bar();
    QFrame* build_context();
    // The context row in the current mode: a menu page shows it only while
    // a transient text does, and then that text alone.
    void show_context();
    QWidget* build_program_page();
    QWidget* build_alarms_page();

    QList<Softkey> program_keys();
    QList<Softkey> alarms_keys();
    QList<Softkey> menu_keys();
    QList<Softkey> robots_page_keys();
    QList<Softkey> backup_keys();
    void desktop_chosen(const QString& key);
    void robot_chosen(const QString& robot_id);

    void update_wait_bar(const Snapshot& snap);
    void apply_filter();
    void update_count();
    // The first selected row's event, else the top row's; null for an empty list.
    EventPtr selected_event() const;
    // The event of a row of the table.
    EventPtr event_at(int proxy_row) const;
    void show_event(const ListedEvent& ev);
    void show_chain();

    EventsModel* model_;
    std::function<RobotNames()> robot_names_;
    QString mode_;
    QString view_;
    std::optional<Snapshot> snapshot_;
    int msg_token_ = 0;
    bool backup_running_ = false;

    FittedLabel* msg_icon_ = nullptr;
    ElidedLabel* cell_robot_ = nullptr;
    QLabel* cell_conn_ = nullptr;
    QLabel* cell_state_ = nullptr;
    ClickCell* cell_arm_ = nullptr;
    QLabel* cell_screen_ = nullptr;
    QLabel* cell_read_ = nullptr;
    QToolButton* btn_min_ = nullptr;
    QToolButton* btn_close_ = nullptr;
    ElidedLabel* msg_line_ = nullptr;
    RobotTabBar* robot_bar_ = nullptr;
    QFrame* ctx_ = nullptr;
    QLabel* ctx_main_ = nullptr;
    QLabel* ctx_current_ = nullptr;
    QLabel* ctx_info_ = nullptr;
    QLabel* flash_label_ = nullptr;
    QWidget* program_page_ = nullptr;
    CodeView* code_ = nullptr;
    WaitBar* wait_bar_ = nullptr;
    QWidget* alarms_page_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    EventsFilter* proxy_ = nullptr;
    QTableView* table_ = nullptr;
    QSplitter* body_ = nullptr;
    DesktopPage* desktop_ = nullptr;
    RobotsPage* robots_page_ = nullptr;
    BackupPage* backup_page_ = nullptr;
    SoftkeyRow* softkeys_ = nullptr;
};

}  // namespace tp
