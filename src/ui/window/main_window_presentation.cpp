// The two presentations of the one screen: the frameless pendant skin (this
// window) and the window format (the shell); their scale and places, hiding
// to the tray and coming back, and quitting.
#include "ui/window/main_window.h"

#include "app/backup/backup_queue.h"
#include "app/core/app_constants.h"
#include "app/util/rounding.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/app_icon.h"
#include "ui/look/theme.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/skin_keys.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/window_errors.h"
#include "ui/window/window_shell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

const QString QUIT_QUESTION =
    QStringLiteral("Encerrar o monitoramento?\n\n(Para continuar monitorando, minimize: o app fica na bandeja.)");
const QString BACKUP_RUNNING = QStringLiteral("\n\nHá um backup em andamento: ele será cancelado.");
}  // namespace

namespace main_window {

double fit_scale(int percent, const std::optional<QSize>& available)
{
    double scale = std::max(0.5, percent / 100.0);
    // The body never takes more than 96 % of the free area; the cap can take
    // it below the floor on a very small screen, but an area without room
    // (no screen laid out yet) never gives a zero scale.
    if (available && !available->isEmpty())
        scale = std::min({scale, available->width() * 0.96 / tp::BASE_W, available->height() * 0.96 / tp::BASE_H});
    return scale;
}

double shell_scale(int percent)
{
    return std::max(0.7, percent / 100.0);
}

QSize shell_default_size(const QSize& available)
{
    return {std::min(WINDOW_DEFAULT.width(), available.width() - 40),
            std::min(WINDOW_DEFAULT.height(), available.height() - 40)};
}

QPoint kept_inside(const QRect& window, const QRect& area)
{
    // The right and bottom edges first, so that the top-left corner wins.
    const int x = std::max(area.left(), std::min(window.left(), area.right() - window.width() + 1));
    const int y = std::max(area.top(), std::min(window.top(), area.bottom() - window.height() + 1));
    return {x, y};
}

}  // namespace main_window

// ---- the window that shows the screen ----

QWidget* MainWindow::active_window()
{
    if (window_mode && shell)
        return shell;
    return this;
}

void MainWindow::toggle_display()
{
    set_display_mode(!window_mode);
}

void MainWindow::set_display_mode(bool window)
{
    if (window == window_mode)
        return;
    if (window) {
        // At start-up the skin has not been shown: its stored place stays.
        if (isVisible())
            cfg.window_pos = std::array<int, 2>{x(), y()};
        make_shell();
        window_mode = true;
        shell->setCentralWidget(screen);
        screen->set_window_mode(true);
        shell->apply_scale(main_window::shell_scale(cfg.ui_scale));
        _apply_shell_flags();
        _restore_shell_geometry();
        screen->show();
        hide();
        if (cfg.window_maximized)
            shell->showMaximized();
        else
            shell->showNormal();
        shell->raise();
        shell->activateWindow();
    } else {
        _save_shell_geometry();
        window_mode = false;
        shell->takeCentralWidget();
        screen->setParent(this);
        screen->set_window_mode(false);
        _apply_scale();
        screen->show();
        shell->hide();
        _restore_position();
        show();
        raise();
        activateWindow();
    }
    cfg.ui_mode = window ? QStringLiteral("window") : QStringLiteral("tp");
    _save_config();
}

void MainWindow::make_shell()
{
    if (shell)
        return;
    WindowShell::Host host;
    host.robots = [this] { return cfg.robots; };
    host.shown_robot = [this] { return shown_robot(); };
    host.paused = [this] { return paused; };
    host.tray_visible = [this] { return tray_usable(); };
    host.confirm_quit = [this](QWidget* parent) { return confirm_quit(parent); };
    shell = new WindowShell(screen, host, windowTitle());
    shell->setWindowIcon(windowIcon());

    connect(shell, &WindowShell::open_settings, this, &MainWindow::open_settings);
    connect(shell, &WindowShell::export_history, this, &MainWindow::export_history);
    connect(shell, &WindowShell::hide_to_tray, this, &MainWindow::hide_to_tray);
    connect(shell, &WindowShell::quit_app, this, &MainWindow::quit_app);
    connect(shell, &WindowShell::cycle_arm, this, &MainWindow::cycle_arm);
    connect(shell, &WindowShell::toggle_display, this, &MainWindow::toggle_display);
    connect(shell, &WindowShell::show_robot, this, [this](const QString& robot_id) { show_robot(robot_id); });
    connect(shell, &WindowShell::cycle_robot, this, &MainWindow::cycle_robot);
    connect(shell, &WindowShell::open_scan, this, &MainWindow::open_scan);
    connect(shell, &WindowShell::open_backup, this, &MainWindow::open_backup);
    connect(shell, &WindowShell::poll_now, this, &MainWindow::poll_now);
    connect(shell, &WindowShell::pause_requested, act_pause, &QAction::setChecked);
    connect(shell, &WindowShell::show_help, this, &MainWindow::show_help);
    connect(shell, &WindowShell::show_updates, this, [this] { show_updates(); });
    connect(shell, &WindowShell::show_about, this, &MainWindow::show_about);
    connect(shell, &WindowShell::open_site, this, &MainWindow::open_site);
    connect(shell, &WindowShell::shutdown, this, &MainWindow::shutdown);
    connect(shell, &WindowShell::window_maximized_changed, this,
            [this](bool maximized) { cfg.window_maximized = maximized; });
}

void MainWindow::_apply_shell_flags()
{
    const bool on_top = cfg.always_on_top;
    if (shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on_top)
        shell->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
}

// ---- window-format geometry ----

void MainWindow::_save_shell_geometry()
{
    if (!shell || !window_mode)
        return;
    cfg.window_maximized = shell->isMaximized();
    const QRect g = shell->isMaximized() ? shell->normalGeometry() : shell->geometry();
    if (g.width() > 0 && g.height() > 0)
        cfg.window_geometry = std::array<int, 4>{g.x(), g.y(), g.width(), g.height()};
}

void MainWindow::_restore_shell_geometry()
{
    if (cfg.window_geometry) {
        const auto& [x, y, w, h] = *cfg.window_geometry;
        const QRect stored(x, y, w, h);
        // A size of nothing counts as no stored geometry.
        if (w > 0 && h > 0 && QGuiApplication::screenAt(stored.center())) {
            shell->setGeometry(stored);
            return;
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        shell->resize(WINDOW_DEFAULT);
        return;
    }
    const QRect free = primary->availableGeometry();
    shell->resize(main_window::shell_default_size(free.size()));
    // Centred at the size the shell really took, its minimum size applied.
    shell->move(free.center() - shell->rect().center());
}

// ---- the pendant skin ----

double MainWindow::_fit_scale(int percent) const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return main_window::fit_scale(percent, primary ? std::optional<QSize>(primary->availableGeometry().size()) : std::nullopt);
}

void MainWindow::_apply_window_flags()
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (cfg.always_on_top)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
}

void MainWindow::_apply_scale()
{
    const double scale = s;
    setFixedSize(rounding::half_even(tp::BASE_W * scale), rounding::half_even(tp::BASE_H * scale));
    setStyleSheet(tp_style(scale));
    lamp->setGeometry(tp::around(tp::ESTOP_CENTER, tp::ESTOP_RING_R + tp::ESTOP_HALO, scale).toRect());
    key->setGeometry(tp::around(tp::KEY_CENTER, tp::KEY_R, scale).toRect());
    logo->setGeometry(tp::scaled(tp::LOGO.adjusted(-6, -4, 6, 4), scale).toRect());
    for (const tp::HardwareKey& hardware : tp::BUTTONS) {
        if (tp::SkinButton* button = buttons.value(QString::fromLatin1(hardware.name)))
            button->setGeometry(tp::around(hardware.center, tp::BUTTON_R, scale).toRect());
    }
    screen->setGeometry(tp::scaled(tp::SCREEN, scale).toRect());
    screen->apply_scale(scale);
    update();
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin.pixmap(width(), height(), devicePixelRatioF()));
}

// ---- the skin window's place ----

void MainWindow::_restore_position()
{
    if (cfg.window_pos) {
        const QPoint stored((*cfg.window_pos)[0], (*cfg.window_pos)[1]);
        // The middle of the top strip must be on some screen, to be grabbed;
        // on that screen the skin lies whole where it fits, keys and all.
        if (const QScreen* home = QGuiApplication::screenAt(stored + QPoint(width() / 2, 40))) {
            move(main_window::kept_inside(QRect(stored, size()), home->availableGeometry()));
            return;
        }
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->availableGeometry().center() - rect().center());
}

void MainWindow::_save_position()
{
    if (window_mode)
        _save_shell_geometry();
    else
        cfg.window_pos = std::array<int, 2>{x(), y()};
    // The program is quitting: no box may hold the stop, so a failed save
    // goes where the other failures at quit go.
    try {
        save_config(cfg);
    } catch (const std::exception& e) {
        window_errors::to_stderr(window_errors::SETTINGS_NOT_SAVED, e);
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // The body moves the window; the screen keeps its own presses.
    if (event->button() == Qt::LeftButton && !screen->geometry().contains(event->position().toPoint())) {
        if (QWindow* handle = windowHandle()) {
            handle->startSystemMove();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- hiding, restoring and quitting ----

bool MainWindow::tray_usable() const
{
    // isVisible() is true after show() even where the desktop has no tray.
    return tray->isVisible() && tray_available();
}

void MainWindow::show_window()
{
    if (_shut)
        return;
    QWidget* window = active_window();
    if (window == shell && cfg.window_maximized)
        window->showMaximized();
    else
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void MainWindow::hide_to_tray()
{
    // Without a tray a hidden window could not come back: it is minimised.
    if (!tray_usable()) {
        active_window()->showMinimized();
        return;
    }
    active_window()->hide();
    tray->showMessage(APP_NAME, QStringLiteral("Continua monitorando aqui na bandeja."),
                      app_icon(QStringLiteral("#16a34a")), 2500);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_usable())
        QTimer::singleShot(0, this, &QWidget::hide);
    QWidget::changeEvent(event);
}

bool MainWindow::confirm_quit(QWidget* parent)
{
    if (_quitting || _shut)
        return true;
    const QString text = backups->running() ? QUIT_QUESTION + BACKUP_RUNNING : QUIT_QUESTION;
    return message_box::question(parent, APP_NAME, text) == QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirm_quit(this)) {
        event->ignore();
        return;
    }
    event->accept();
    shutdown();
}

void MainWindow::quit_app()
{
    _quitting = true;
    shutdown();
}

void MainWindow::shutdown()
{
    if (_shut)
        return;
    _shut = true;
    // Nothing of the window's own starts from here on.
    _estop_timer->stop();
    _backup_timer->stop();
    _save_position();
    backups->cancel();
    hide();
    if (shell)
        shell->hide();
    tray->hide();
    QApplication::processEvents();
    // One deadline for everything that may still run, whatever the peers do.
    const QDeadlineTimer deadline(3000);
    const bool stopped = _stop_workers(deadline);
    const bool others_ended = _others_end_by(deadline);
    force_exit_ = !stopped || !others_ended || backups->running();
    QApplication::quit();
}
