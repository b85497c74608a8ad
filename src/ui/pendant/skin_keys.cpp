#include "ui/pendant/skin_keys.h"

#include <QPainter>

namespace tp {

SkinButton::SkinButton(const QString& name, const QString& tooltip, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(name);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void SkinButton::set_active(bool active)
{
    active_ = active;
    update();
}

bool SkinButton::hitButton(const QPoint& pos) const
{
    // The radius comes from the width alone; a point on the circle is a hit.
    const double r = width() / 2.0;
    const QPointF d = QPointF(pos) - QPointF(r, height() / 2.0);
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void SkinButton::paintEvent(QPaintEvent*)
{
    const double r = width() / 2.0;
    const QPointF c(r, height() / 2.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (active_) {
        p.setPen(QPen(QColor(150, 220, 255, 230), 0.16 * r));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 0.9 * r, 0.9 * r);
    }
    p.setPen(Qt::NoPen);
    // Held down wins over hovering; both shades lie over the ring.
    if (isDown()) {
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(c, 0.95 * r, 0.95 * r);
    } else if (underMouse()) {
        p.setBrush(QColor(255, 255, 255, 55));
        p.drawEllipse(c, 0.95 * r, 0.95 * r);
    }
    p.end();
}

}  // namespace tp
