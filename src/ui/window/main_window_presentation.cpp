// The two presentations of the one screen: the frameless pendant skin (this
// window) and the window format (the shell); their scale and places, and
// hiding to the tray and coming back.
#include "ui/window/main_window.h"

#include "app/util/rounding.h"
#include "ui/look/theme.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/mode_key.h"
#include "ui/pendant/skin_keys.h"
#include "ui/screen/tp_screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

QWidget* MainWindow::active_window()
{
    return this;
}

void MainWindow::show_window()
{
    QWidget* window = active_window();
    if (window != this && cfg.window_maximized)
        window->showMaximized();
    else
        window->showNormal();
    window->raise();
    window->activateWindow();
}

// ---- the pendant skin ----

double MainWindow::_fit_scale(int percent) const
{
    double scale = std::max(0.5, percent / 100.0);
    // The body never takes more than 96 % of the primary screen's free area;
    // the cap can take it below the floor on a very small screen.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect free = primary->availableGeometry();
        scale = std::min({scale, free.width() * 0.96 / tp::BASE_W, free.height() * 0.96 / tp::BASE_H});
    }
    return scale;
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
