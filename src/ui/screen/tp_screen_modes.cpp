// The screen's modes and navigation, the softkeys of each mode, and the
// robot list it hands to the tab bar and the robots page.
#include "ui/screen/tp_screen.h"

#include "ui/events/code_view.h"
#include "ui/events/event_filter.h"
#include "ui/pendant/robot_tabs.h"

#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace tp {

// Shares the height 55 to 45 between the two halves in whole pixels: 400 gives 220 and 180.
// Heights below 2 count as 2, which gives 1 and 0, so the two sizes are never both zero.
QList<int> split_sizes(int body_height)
{
    const int total = std::max(2, body_height);
    return {total * 55 / 100, total * 45 / 100};
}

// The single place where the mode changes: it shows the widgets of the new mode, swaps the
// softkeys, moves the focus on the menu pages and announces the change. An unknown mode is ignored
// and leaves everything as it was.
void TPScreen::set_mode(const QString& mode)
{
    if (!is_mode(mode))
        return;
    mode_ = mode;
    // Menu pages do not touch view_, so it still holds the last mode outside the menu when
    // close_menu() returns to it.
    const bool in_menu = MENU_PAGES.contains(mode);
    if (!in_menu)
        view_ = mode;

    desktop_->setVisible(mode == MENU);
    robots_page_->setVisible(mode == ROBOTS_PAGE);
    backup_page_->setVisible(mode == BACKUP_PAGE);
    body_->setVisible(!in_menu);
    // Reads mode_, so it must run after the assignment above.
    show_context();
    program_page_->setVisible(mode == PROGRAM || mode == SPLIT);
    alarms_page_->setVisible(mode == ALARMS || mode == SPLIT);

    // Each menu page takes the keyboard focus along with its keys. The other modes leave the focus
    // alone, and their keys are set further down.
    if (mode == MENU) {
        softkeys_->set_keys(menu_keys());
        desktop_->setFocus();
    } else if (mode == ROBOTS_PAGE) {
        softkeys_->set_keys(robots_page_keys());
        robots_page_->setFocus();
    } else if (mode == BACKUP_PAGE) {
        // Works here because mode_ is already BACKUP_PAGE; set_backup_keys() does nothing in other
        // modes.
        set_backup_keys();
        backup_page_->setFocus();
    } else if (mode == SPLIT) {
        body_->setSizes(split_sizes(body_->height()));
    }
    // The split screen falls to the second branch and gets the program keys; its key for details
    // still reaches the alarms through show_more() when the list has the focus.
    if (mode == ALARMS)
        softkeys_->set_keys(alarms_keys());
    else if (!in_menu)
        softkeys_->set_keys(program_keys());

    cell_screen_->setText(mode);
    // Runs when control is back in the event loop, after the visibility and size changes above,
    // rather than in the middle of them. With the screen as context, the call is dropped if the
    // screen is destroyed first.
    QTimer::singleShot(0, this, [this] { code_->go_to_current(); });
    Q_EMIT mode_changed(mode);
}

// An entry with a label and an empty function is a key that is named but has no action.
QList<Softkey> TPScreen::program_keys()
{
    return {
        {QStringLiteral("Programa"), [this] { show_chain(); }},
        {QStringLiteral("Modificar"), {}},
        {QStringLiteral("Linha"), [this] { code_->go_to_current(); }},
        {QStringLiteral("Introduza"), {}},
        {QStringLiteral("REC"), {}},
        {QStringLiteral("MOD"), {}},
        {QStringLiteral("Detalhes"), [this] { show_more(); }},
    };
}

// The first two keys only change the tab, and an empty entry holds a position, so copy and details
// stay in the sixth and seventh places.
QList<Softkey> TPScreen::alarms_keys()
{
    return {
        {QStringLiteral("Ativos"), [this] { tabs_->setCurrentIndex(0); }},
        {QStringLiteral("Histórico"), [this] { tabs_->setCurrentIndex(1); }},
        {},
        {},
        {},
        {QStringLiteral("Copiar"), [this] { copy_lines(); }},
        {QStringLiteral("Detalhes"), [this] { show_more(); }},
    };
}

QList<Softkey> TPScreen::menu_keys()
{
    return {
        {QStringLiteral("Abrir"), [this] { desktop_->open_selected(); }},
        {}, {}, {}, {}, {},
        {QStringLiteral("Voltar"), [this] { close_menu(); }},
    };
}

QList<Softkey> TPScreen::robots_page_keys()
{
    return {
        {QStringLiteral("Mostrar"), [this] { robots_page_->open_selected(); }},
        {QStringLiteral("Buscar na rede"), [this] { Q_EMIT scan_requested(); }},
        {QStringLiteral("Setup"), [this] { Q_EMIT settings_requested(); }},
        {}, {}, {},
        {QStringLiteral("Voltar"), [this] { set_mode(MENU); }},
    };
}

// Built from the state at the moment of the call: whether a copy runs and whether all robots are
// marked. The keys do not follow later changes by themselves, so they must be set again through
// set_backup_keys().
QList<Softkey> TPScreen::backup_keys()
{
    const bool idle = !backup_running_;
    // Passes the action through when idle and gives an empty function during a copy, so the key
    // keeps its label and place but starts nothing.
    const auto when_idle = [idle](std::function<void()> action) { return idle ? action : std::function<void()>(); };
    return {
        {QStringLiteral("Fazer backup"), when_idle([this] { backup_page_->start_marked(); })},
        {backup_page_->all_marked() ? QStringLiteral("Desmarcar todos") : QStringLiteral("Marcar todos"),
         [this] { backup_page_->toggle_all(); }},
        {QStringLiteral("Abrir pasta"), [this] { backup_page_->open_current(); }},
        {QStringLiteral("Detalhes"), [this] { backup_page_->details_current(); }},
        {QStringLiteral("Setup"), when_idle([this] { Q_EMIT settings_requested(); })},
        idle ? Softkey{} : Softkey{QStringLiteral("Cancelar"), [this] { Q_EMIT backup_cancel_requested(); }},
        {QStringLiteral("Voltar"), [this] { set_mode(MENU); }},
    };
}

// Any mode but PROGRAM leads to PROGRAM, so from the split screen or a menu page the first press
// shows the program and the next one the alarms.
void TPScreen::toggle()
{
    set_mode(mode_ == PROGRAM ? ALARMS : PROGRAM);
}

void TPScreen::toggle_split()
{
    set_mode(mode_ == SPLIT ? PROGRAM : SPLIT);
}

// A second call with the history in view goes back to the active faults. Otherwise the history
// opens, within the split screen if that is the mode, else in ALARMS, which also leaves a menu
// page.
void TPScreen::show_history()
{
    if ((mode_ == ALARMS || mode_ == SPLIT) && tabs_->currentIndex() == 1) {
        tabs_->setCurrentIndex(0);
        return;
    }
    if (mode_ != SPLIT)
        set_mode(ALARMS);
    tabs_->setCurrentIndex(1);
}

// The icon of the view being left is preselected, and the split screen counts as the program.
// Coming from a menu page, the desktop's selection is not touched.
void TPScreen::open_menu()
{
    if (!MENU_PAGES.contains(mode_))
        desktop_->select(view_ == ALARMS ? ALARM : IDE);
    set_mode(MENU);
}

void TPScreen::close_menu()
{
    set_mode(view_);
}

// Goes up one level at a time: robots or backup page to the desktop, desktop to the last view.
// From a view it opens the desktop, so repeated presses alternate between the two.
void TPScreen::back_key()
{
    if (mode_ == ROBOTS_PAGE || mode_ == BACKUP_PAGE)
        set_mode(MENU);
    else if (mode_ == MENU)
        close_menu();
    else
        open_menu();
}

void TPScreen::desktop_chosen(const QString& key)
{
    if (key == ROBOTS) {
        set_mode(ROBOTS_PAGE);
    } else if (key == ALARM) {
        set_mode(ALARMS);
    } else if (key == IDE) {
        set_mode(PROGRAM);
    } else if (key == BACKUP) {
        set_mode(BACKUP_PAGE);
    } else if (key == SETUP) {
        // The menu closes before the signal goes out, so whoever handles it finds the screen back
        // in its last view.
        close_menu();
        Q_EMIT settings_requested();
    } else if (key == DISPLAY) {
        close_menu();
        Q_EMIT display_toggle_requested();
    }
}

void TPScreen::set_window_mode(bool window)
{
    btn_min_->setVisible(!window);
    btn_close_->setVisible(!window);
    desktop_->set_window_mode(window);
}

// The flag is kept even when another page is shown; set_mode() builds the keys from it on the next
// visit to the backup page.
void TPScreen::set_backup_running(bool running)
{
    backup_running_ = running;
    set_backup_keys();
}

// All modes share one row of softkeys, so the backup keys may replace it only while their page is
// shown.
void TPScreen::set_backup_keys()
{
    if (mode_ == BACKUP_PAGE)
        softkeys_->set_keys(backup_keys());
}

void TPScreen::set_robots(const QList<RobotEntry>& robots, const std::optional<QString>& current)
{
    robots_page_->set_robots(robots, current);
    QList<TabRobot> tabs;
    for (const RobotEntry& robot : robots) {
        // A robot without a tab is still listed on the robots page, which got the full list above.
        if (robot.shown)
            tabs.append({robot.id, robot.name});
    }
    robot_bar_->set_tabs(tabs, current);
    set_current_robot(current);
}

// The tab bar, the robots page and the alarm list must agree on the robot. The count comes last
// because the proxy's new robot changes the rows it counts.
void TPScreen::set_current_robot(const std::optional<QString>& robot_id)
{
    robot_bar_->set_current(robot_id);
    robots_page_->set_current(robot_id);
    proxy_->set_robot(robot_id);
    update_count();
}

void TPScreen::set_robot_badge(const QString& robot_id, const QString& kind, int pending, const QString& tip,
                               const QString& status, const QString& color)
{
    robots_page_->set_badge(robot_id, kind, pending, status, color);
    robot_bar_->set_badge(robot_id, kind, pending, tip);
}

void TPScreen::robot_chosen(const QString& robot_id)
{
    // The main window switches robots while the robots page is still shown.
    Q_EMIT robot_selected(robot_id);
    close_menu();
}

}  // namespace tp
