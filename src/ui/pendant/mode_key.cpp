/*
 * Draws a round key switch whose slot is turned to the angle KEY_ANGLES gives for the current
 * position, or a "?" when the map has no entry for it. Each paint derives its lengths afresh from
 * the widget's size, so a resize leaves nothing stale. set_position stores the position that the
 * next paint looks up.
 */
#include "ui/pendant/mode_key.h"

#include "app/util/rounding.h"
#include "ui/look/plain_tooltip.h"
#include "ui/pendant/skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace tp {

KeyFace KeyFace::for_size(int w, int h)
{
    KeyFace f;
    f.r = std::min(w, h) / 2.0;
    f.center = QPointF(w / 2.0, h / 2.0);
    // The outline straddles this radius: 0.97 r plus half of 0.06 r is exactly r, so the stroke
    // touches the widget's edge without being cut.
    f.face_radius = 0.97 * f.r;
    f.outline = 0.06 * f.r;
    // Never below 6 pixels, however small the widget; at r = 31, 0.9 r is 27.9 and gives 28.
    f.mark_px = std::max(6, rounding::half_even(0.9 * f.r));
    f.slot = QRectF(-0.13 * f.r, -0.68 * f.r, 0.26 * f.r, 1.36 * f.r);
    f.slot_outline = 0.04 * f.r;
    f.slot_corner = 0.05 * f.r;
    return f;
}

KeySwitch::KeySwitch(QWidget* parent) : QWidget(parent)
{
    setToolTip(UNKNOWN_TIP);
}

void KeySwitch::set_position(const QString& position, const QString& tooltip)
{
    setToolTip(plain_tooltip(tooltip));
    if (position == position_)
        return;
    position_ = position;
    update();
}

void KeySwitch::paintEvent(QPaintEvent*)
{
    const KeyFace f = KeyFace::for_size(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Lit from the upper left.
    QRadialGradient face(QPointF(f.center.x() - 0.3 * f.r, f.center.y() - 0.35 * f.r), 1.3 * f.r);
    face.setColorAt(0.0, QColor(QStringLiteral("#f1f2f4")));
    face.setColorAt(0.7, QColor(QStringLiteral("#c3c6cb")));
    face.setColorAt(1.0, QColor(QStringLiteral("#8d9197")));
    p.setPen(QPen(QColor(QStringLiteral("#2b2c2f")), f.outline));
    p.setBrush(face);
    p.drawEllipse(f.center, f.face_radius, f.face_radius);

    const auto angle = KEY_ANGLES.constFind(position_);
    if (angle == KEY_ANGLES.cend()) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(f.mark_px);
        p.setFont(font);
        p.setPen(QColor(QStringLiteral("#6b6f75")));
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter, QStringLiteral("?"));
        p.end();
        return;
    }

    // The origin moves to the face's centre before the turn, so the slot, centred on (0, 0), spins
    // in place.
    p.translate(f.center);
    p.rotate(*angle);
    // Darker on the slot's left edge.
    QLinearGradient slot(QPointF(-0.12 * f.r, 0), QPointF(0.12 * f.r, 0));
    slot.setColorAt(0.0, QColor(QStringLiteral("#2a2b2e")));
    slot.setColorAt(1.0, QColor(QStringLiteral("#4a4c50")));
    p.setBrush(slot);
    p.setPen(QPen(QColor(QStringLiteral("#1b1c1e")), f.slot_outline));
    p.drawRoundedRect(f.slot, f.slot_corner, f.slot_corner);
    p.end();
}

}  // namespace tp
