/*
 * Paints the emergency-stop lamp as translucent layers over the skin, in one of three looks chosen
 * by the state string. set_state() starts the timer for the lit state and stops it for the others;
 * each tick moves the phase and asks for a repaint, and paintEvent() turns the phase into
 * brightness.
 */
#include "ui/pendant/estop_lamp.h"

#include "ui/look/plain_tooltip.h"
#include "ui/pendant/skin.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace tp {

namespace {

constexpr int PULSE_MS = 60;
// A full cycle takes 2.0 / 0.06, or about 33 ticks of 60 ms: roughly two seconds.
constexpr double PHASE_STEP = 0.06;
constexpr double PHASE_PERIOD = 2.0;

const QColor HALO_RED(255, 50, 30);

}  // namespace

EStopLamp::EStopLamp(QWidget* parent) : QWidget(parent)
{
    timer_.setInterval(PULSE_MS);
    connect(&timer_, &QTimer::timeout, this, &EStopLamp::pulse);
}

void EStopLamp::set_state(const QString& state, const QString& tooltip)
{
    setToolTip(plain_tooltip(tooltip));
    // Repeating the same state must not restart the timer, which would delay the next tick.
    if (state == state_)
        return;
    state_ = state;
    if (state_ == ON)
        timer_.start();
    else
        timer_.stop();
    update();
}

void EStopLamp::pulse()
{
    // Wrapping keeps the remainder: 1.98 goes to 0.04.
    phase_ = std::fmod(phase_ + PHASE_STEP, PHASE_PERIOD);
    update();
}

void EStopLamp::paintEvent(QPaintEvent*)
{
    const double w = width();
    // The halo's outer edge touches the sides of the widget, so its width sets the scale.
    const double k = w / (2 * (ESTOP_RING_R + ESTOP_HALO));  // one skin unit in pixels
    const QPointF c(w / 2, height() / 2.0);
    const double cap = ESTOP_R * k;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (state_ == ON) {
        // A triangle wave: dimmest at phases 0 and 2, brightest at 1.
        const double glow = 1 - std::abs(1 - phase_);
        const double halo_r = (ESTOP_RING_R + ESTOP_HALO) * k;
        QRadialGradient halo(c, halo_r);
        QColor inner = HALO_RED;
        // At phase 0.5 the glow is 0.5 and the alpha 120; it ranges from 60 to 180.
        inner.setAlpha(static_cast<int>(60 + 120 * glow));
        QColor outer = HALO_RED;
        outer.setAlpha(0);
        halo.setColorAt(0.7, inner);
        halo.setColorAt(1.0, outer);
        p.setBrush(halo);
        p.drawEllipse(c, halo_r, halo_r);

        // The lit button adds its light to the halo and the skin beneath.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        QRadialGradient light(QPointF(c.x() - 0.3 * cap, c.y() - 0.3 * cap), 1.3 * cap);
        light.setColorAt(0.0, QColor(255, 170, 150, static_cast<int>(140 + 60 * glow)));
        light.setColorAt(0.6, QColor(255, 40, 20, 70));
        light.setColorAt(1.0, QColor(255, 0, 0, 0));
        p.setBrush(light);
        p.drawEllipse(c, cap, cap);
    } else if (state_ == UNKNOWN) {
        p.setBrush(QColor(70, 72, 76, 200));
        p.drawEllipse(c, cap, cap);
    } else {
        p.setBrush(QColor(20, 0, 0, 120));
        p.drawEllipse(c, cap, cap);
    }
    p.end();
}

}  // namespace tp
