/*
 * Builds the main window's menus and toolbar and passes their commands on. A triggered action runs
 * an operation of the screen or leaves as a signal to the owner. In the other direction, the
 * screen's mode changes move the mark among the view entries, and the robots menu is refilled from
 * Host each time it is about to open, so its entries and pause mark follow the owner's answers at
 * that moment. The two event overrides deal with minimising, maximising and closing, again asking
 * Host before they hide or close the window.
 */
#include "ui/window/window_shell.h"

#include "app/core/app_constants.h"
#include "app/util/rounding.h"
#include "ui/look/theme.h"
#include "ui/look/tp_icons.h"
#include "ui/screen/tp_screen.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace window_shell {

// With sp 6, "{{ spacing: {sp}px;" becomes "{{ spacing: 6px;" and then "{ spacing: 6px;".
QString toolbar_style(int sp, int pad, int bp)
{
    // The fields first: once they are filled, every brace left is doubled.
    return QString(TOOLBAR_STYLE)
        .replace(QStringLiteral("{sp}"), QString::number(sp))
        .replace(QStringLiteral("{pad}"), QString::number(pad))
        .replace(QStringLiteral("{bp}"), QString::number(bp))
        .replace(QStringLiteral("{{"), QStringLiteral("{"))
        .replace(QStringLiteral("}}"), QStringLiteral("}"));
}

}  // namespace window_shell

namespace {

// The widest a robots menu entry shows its robot's name, in average
// characters of the menu's font: a longer name would stretch the menu past
// the screen, its shortcuts off it.
constexpr int NAME_CHARS = 40;

// A menu text that shows `name` as written, cut short with "…" past
// NAME_CHARS: a single '&' would mark a mnemonic and vanish.
QString menu_text(const QString& name, const QFontMetrics& metrics)
{
    // The name is cut before its '&' signs are doubled, so the doubles do not count towards the
    // width and the cut cannot split a pair. "R&D" becomes "R&&D", which the menu draws as "R&D".
    QString shown = metrics.elidedText(name, Qt::ElideRight, metrics.averageCharWidth() * NAME_CHARS);
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The pendant keys of the toolbar, left to right. A key acts on the screen,
// or asks the owner for the next arm when it names no screen operation.
struct ToolbarKey {
    QString kind;
    QString text;
    QString tooltip;
    // Null makes _build_toolbar connect the key to cycle_arm instead of the screen.
    void (tp::TPScreen::*on_screen)();
    bool separator_after = false;
};

const QList<ToolbarKey> TOOLBAR_KEYS = {
    {QStringLiteral("menu"), QStringLiteral("Menu"),
     QStringLiteral("MENU — Desktop: Robôs, Alarm, IDE, Backup, Setup e formato"), &tp::TPScreen::open_menu},
    {QStringLiteral("toggle"), QStringLiteral("Programa / Alarmes"),
     QStringLiteral("TOGGLE — alterna Programa ↔ Alarmes (F1 / F2)"), &tp::TPScreen::toggle},
    {QStringLiteral("hist"), QStringLiteral("Histórico"),
     QStringLiteral("HIST — histórico de alarmes do robô mostrado (F3)"), &tp::TPScreen::show_history, true},
    {QStringLiteral("arm"), QStringLiteral("Braço"),
     QStringLiteral("ARM — programa do próximo braço, em robô com mais de um braço (F4)"), nullptr, true},
    {QStringLiteral("more"), QStringLiteral("Detalhes"),
     QStringLiteral("MORE — detalhes do programa ou do alarme selecionado (Ctrl+I)"), &tp::TPScreen::show_more},
};

}  // namespace

WindowShell::WindowShell(tp::TPScreen* screen, Host host, const QString& title)
    : QMainWindow(nullptr), screen_(screen), host_(std::move(host))
{
    // The Host functions are called later without another test, and calling an empty one throws.
    // Q_ASSERT stops only builds that have assertions on.
    Q_ASSERT(screen_ && host_.robots && host_.shown_robot && host_.paused && host_.tray_visible &&
             host_.confirm_quit);
    setWindowTitle(title);
    setMinimumSize(window_shell::MIN_SIZE);
    _build_menus();
    _build_toolbar();
    connect(screen_, &tp::TPScreen::mode_changed, this, &WindowShell::_sync_view);
}

// The window owns the action; the menu just lists it. `receiver` is also the context of the
// connection, which ends when either side is destroyed. The template's body can stay out of the
// header because it is private and used only here.
template <typename Receiver, typename Slot>
QAction* WindowShell::_action(QMenu* menu, const QString& text, const Receiver* receiver, Slot slot,
                              const QString& key, const QString& icon, bool checkable)
{
    auto* action = new QAction(text, this);
    // The portable form reads key names such as "Ctrl" the same way whatever the language of the
    // desktop.
    if (!key.isEmpty())
        action->setShortcut(QKeySequence(key, QKeySequence::PortableText));
    if (!icon.isEmpty())
        action->setIcon(key_icon(icon, 20));
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, receiver, std::move(slot));
    menu->addAction(action);
    return action;
}

void WindowShell::_build_menus()
{
    tp::TPScreen* screen = screen_;
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&Arquivo"));
    // open_settings and the other WindowShell members named in these menus are signals, so
    // triggering the entry emits them directly; the checked flag that triggered carries is dropped
    // where the signal takes no argument.
    _action(file, QStringLiteral("Configurações…"), this, &WindowShell::open_settings, QStringLiteral("Ctrl+,"));
    _action(file, QStringLiteral("Exportar histórico (CSV)…"), this, &WindowShell::export_history,
            QStringLiteral("Ctrl+E"));
    file->addSeparator();
    _action(file, QStringLiteral("Esconder na bandeja"), this, &WindowShell::hide_to_tray,
            QStringLiteral("Ctrl+H"));
    _action(file, QStringLiteral("Sair"), this, &WindowShell::quit_app, QStringLiteral("Ctrl+Q"));

    build_view_menu();
    build_robots_menu();

    QMenu* alarms = bar->addMenu(QStringLiteral("A&larmes"));
    _action(alarms, QStringLiteral("Histórico (HIST)"), screen, &tp::TPScreen::show_history,
            QStringLiteral("F3"), QStringLiteral("hist"));
    _action(alarms, QStringLiteral("Detalhes (MORE)"), screen, &tp::TPScreen::show_more,
            QStringLiteral("Ctrl+I"), QStringLiteral("more"));
    _action(alarms, QStringLiteral("Copiar linhas selecionadas"), screen, &tp::TPScreen::copy_lines);

    QMenu* help = bar->addMenu(QStringLiteral("Aj&uda"));
    _action(help, QStringLiteral("Instruções de uso"), this, &WindowShell::show_help,
            QStringLiteral("Shift+F1"));
    _action(help, QStringLiteral("Verificar atualizações…"), this, &WindowShell::show_updates);
    help->addSeparator();
    _action(help, QStringLiteral("Sobre o ") + APP_NAME + QStringLiteral("…"), this, &WindowShell::show_about);
    _action(help, QStringLiteral("Site da Veltrano"), this, &WindowShell::open_site);
}

void WindowShell::build_view_menu()
{
    tp::TPScreen* screen = screen_;
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Exibir"));
    _action(view, QStringLiteral("Desktop (MENU)"), screen, &tp::TPScreen::open_menu, {},
            QStringLiteral("menu"));
    _action(view, QStringLiteral("Voltar"), screen, &tp::TPScreen::back_key, QStringLiteral("Esc"));

    view_group_ = new QActionGroup(this);
    view_actions_.clear();
    const struct {
        QString mode, text, key, icon;
    } views[] = {
        {tp::PROGRAM, QStringLiteral("Programa"), QStringLiteral("F1"), {}},
        {tp::ALARMS, QStringLiteral("Alarmes"), QStringLiteral("F2"), {}},
        {tp::SPLIT, QStringLiteral("Tela dividida (SPLIT)"), QStringLiteral("Ctrl+D"), QStringLiteral("split")},
    };
    for (const auto& row : views) {
        // The lambda copies the mode, because `views` is gone by the time the entry is chosen.
        QAction* action = _action(
            view, row.text, screen, [screen, mode = row.mode] { screen->set_mode(mode); }, row.key, row.icon, true);
        // An action group is exclusive by default: marking one view clears the other two, whether
        // by a click or from _sync_view.
        view_group_->addAction(action);
        view_actions_.insert(row.mode, action);
    }

    _action(view, QStringLiteral("Próximo braço (ARM)"), this, &WindowShell::cycle_arm, QStringLiteral("F4"));
    view->addSeparator();
    _action(view, QStringLiteral("Formato TP"), this, &WindowShell::toggle_display,
            QStringLiteral("Ctrl+Shift+M"));
}

void WindowShell::build_robots_menu()
{
    robots_menu_ = menuBar()->addMenu(QStringLiteral("&Robôs"));
    robot_actions_.clear();
    // The robot entries go in before this separator and the fixed entries after it, so a refill
    // leaves the fixed ones in place.
    robots_end_ = robots_menu_->addSeparator();
    _action(robots_menu_, QStringLiteral("Próximo robô"), this, [this] { Q_EMIT cycle_robot(1); },
            QStringLiteral("Ctrl+Tab"));
    _action(robots_menu_, QStringLiteral("Robô anterior"), this, [this] { Q_EMIT cycle_robot(-1); },
            QStringLiteral("Ctrl+Shift+Tab"));
    robots_menu_->addSeparator();
    _action(robots_menu_, QStringLiteral("Buscar robôs na rede…"), this, &WindowShell::open_scan);
    _action(robots_menu_, QStringLiteral("Backup dos robôs…"), this, &WindowShell::open_backup,
            QStringLiteral("Ctrl+B"));
    _action(robots_menu_, QStringLiteral("Ler agora"), this, &WindowShell::poll_now, QStringLiteral("F5"));
    // The entry was just marked from the pause state as the menu opened, so
    // the state it passes on is always the other one.
    pause_action_ = _action(robots_menu_, QStringLiteral("Pausar monitoramento"), this,
                            &WindowShell::pause_requested, {}, {}, true);
    // aboutToShow comes before the menu appears, so the user sees the new entries. The connection
    // is made last, when the separator and the pause entry that the refill uses exist.
    connect(robots_menu_, &QMenu::aboutToShow, this, &WindowShell::_fill_robots_menu);
}

void WindowShell::_fill_robots_menu()
{
    for (QAction* action : std::as_const(robot_actions_)) {
        // removeAction only takes the entry out of the menu. The window still owns it, so without
        // deleteLater the old entries would pile up with each opening.
        robots_menu_->removeAction(action);
        action->deleteLater();
    }
    const std::optional<QString> shown = host_.shown_robot();
    robot_actions_ = {};
    for (const RobotConfig& robot : host_.robots()) {
        auto* action = new QAction(menu_text(robot.name, robots_menu_->fontMetrics()), this);
        action->setCheckable(true);
        // With no robot on screen no entry is marked, and `shown` is not dereferenced.
        action->setChecked(shown && robot.id == *shown);
        // The entry keeps its own copy of the id, since the list being walked is a temporary that
        // ends with the loop.
        connect(action, &QAction::triggered, this, [this, id = robot.id] { Q_EMIT show_robot(id); });
        // Inserting each entry before the same separator keeps the order in which Host gives the
        // robots.
        robots_menu_->insertAction(robots_end_, action);
        robot_actions_.append(action);
    }
    // Set from code: no triggered, so nothing goes back to the pause switch.
    pause_action_->setChecked(host_.paused());
}

void WindowShell::_build_toolbar()
{
    toolbar_ = new QToolBar(QStringLiteral("Teclas do TP"));
    // TOOLBAR_STYLE selects on this name ("QToolBar#keys"); under another name its rules would not
    // apply.
    toolbar_->setObjectName(QStringLiteral("keys"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The main window's context menu lists the toggle actions of its toolbars; with this one
    // hidden, the keys cannot be switched off there.
    toolbar_->toggleViewAction()->setVisible(false);

    for (const ToolbarKey& key : TOOLBAR_KEYS) {
        auto* action = new QAction(key_icon(key.kind, 48), key.text, this);
        action->setToolTip(key.tooltip);
        if (key.on_screen)
            connect(action, &QAction::triggered, screen_, key.on_screen);
        else
            connect(action, &QAction::triggered, this, &WindowShell::cycle_arm);
        toolbar_->addAction(action);
        if (key.separator_after)
            toolbar_->addSeparator();
    }
    // The toolbar was made without a parent; the window takes ownership of it here.
    addToolBar(toolbar_);
}

void WindowShell::_sync_view(const QString& mode)
{
    // A mark set from code emits no triggered, so it sets no mode of its own.
    if (QAction* action = view_actions_.value(mode))
        action->setChecked(true);
}

void WindowShell::apply_scale(double s)
{
    // Sizes are worked out from the unscaled base each time, so repeated calls do not add up.
    const auto r = [s](int base) { return rounding::scaled_margin(base, s); };
    toolbar_->setIconSize(QSize(r(24), r(24)));
    // setStyleSheet replaces the whole sheet, so the theme and the toolbar rules have to go in
    // together.
    setStyleSheet(tp_style(s) + window_shell::toolbar_style(r(6), r(3), r(8)));
    screen_->apply_scale(s);
}

void WindowShell::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // The hide waits for the next turn of the event loop, after this state change has been
        // handled, and is dropped if the window is destroyed first.
        if (isMinimized()) {
            // Without a tray to come back from, the window stays minimised on
            // the task bar.
            if (host_.tray_visible())
                QTimer::singleShot(0, this, &QWidget::hide);
        } else {
            // Sent after any state change that does not end minimised, so coming back from the
            // task bar can repeat the value last sent.
            Q_EMIT window_maximized_changed(isMaximized());
        }
    }
    QMainWindow::changeEvent(event);
}

void WindowShell::closeEvent(QCloseEvent* event)
{
    // The question comes before anything else: a refusal leaves the window open and shutdown
    // unsent.
    if (!host_.confirm_quit(this)) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT shutdown();
}
