/*
 * Draws the picture back to front in canvas units from 0 to 100, so later shapes cover earlier
 * ones and the same coordinates serve every size. An icon is built by painting each size afresh on
 * its own transparent pixmap, not by scaling one image, and is then kept in a cache keyed by the
 * badge text.
 */
#include "ui/look/app_icon.h"

#include "ui/look/canvas.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace {

// Below this side the text lines and the keys are too small to show.
constexpr double DETAIL_SIDE = 24;

// The pendant body: a notch in the top edge, bevelled corners.
const QPolygonF BODY = {{12, 8}, {33, 8}, {38, 14}, {62, 14}, {67, 8}, {88, 8},
                        {94, 14}, {94, 80}, {84, 93}, {16, 93}, {6, 80}, {6, 14}};

// Sets only the brush; the outline comes from whatever pen is current, which the badge relies on
// for its rim.
void fill_disc(QPainter& p, QPointF centre, double radius, const QBrush& brush)
{
    p.setBrush(brush);
    p.drawEllipse(centre, radius, radius);
}

void fill_rect(QPainter& p, const QRectF& rect, const QBrush& brush)
{
    p.setBrush(brush);
    p.drawRect(rect);
}

}  // namespace

void paint_app_icon(QPainter& p, const QRectF& rect, const QString& badge)
{
    const CanvasScope canvas(p, rect);

    QPainterPath body;
    body.addPolygon(BODY);
    body.closeSubpath();
    // The gradient spans the body's own height, from its top edge at y 8 to its bottom at y 93.
    QLinearGradient body_fill(0, 8, 0, 93);
    body_fill.setColorAt(0, QColor(QStringLiteral("#4b545c")));
    body_fill.setColorAt(1, QColor(QStringLiteral("#262c31")));
    p.setPen(QPen(QColor(QStringLiteral("#14181b")), 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(body_fill);
    p.drawPath(body);

    // No outlines from here until the badge sets its own pen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#161a1e")));
    p.drawRoundedRect(QRectF(12, 30, 76, 48), 3, 3);
    fill_rect(p, QRectF(15, 33, 70, 42), QColor(QStringLiteral("#e3e8ee")));
    fill_rect(p, QRectF(15, 33, 70, 8), QColor(QStringLiteral("#a9c1d9")));
    fill_rect(p, QRectF(15, 41, 70, 8), QColor(QStringLiteral("#d63a32")));

    // The side is in the painter's units: pixmaps of 16 and 20 skip this block, 24 already draws
    // it.
    if (canvas.side() >= DETAIL_SIDE) {
        const double widths[] = {44, 56, 36};
        for (int i = 0; i < 3; ++i)
            fill_rect(p, QRectF(19, 54 + 7 * i, widths[i], 3.2), QColor(QStringLiteral("#9fb0c2")));
        for (const double x : {38, 44, 50, 56, 62})
            fill_disc(p, QPointF(x, 85.5), 2.3, QColor(QStringLiteral("#4f86d0")));
    }

    fill_disc(p, QPointF(22, 20), 6.5, QColor(QStringLiteral("#c9ced4")));
    fill_rect(p, QRectF(20.8, 15.5, 2.4, 9), QColor(QStringLiteral("#2b2f33")));

    fill_disc(p, QPointF(78, 20), 10, QColor(QStringLiteral("#1b1f23")));
    // Centred up and left of the disc's centre (78, 20), so the highlight sits off-centre.
    QRadialGradient mushroom(QPointF(75, 17), 10);
    mushroom.setColorAt(0, QColor(QStringLiteral("#ff7b6b")));
    mushroom.setColorAt(1, QColor(QStringLiteral("#c42a20")));
    fill_disc(p, QPointF(78, 20), 7.8, mushroom);

    const QColor status(badge);
    if (!badge.isEmpty() && status.isValid()) {
        // Half of the 5-wide pen falls outside the radius: 80 + 17 + 2.5 = 99.5, just within the
        // canvas.
        p.setPen(QPen(QColor(QStringLiteral("#ffffff")), 5));
        fill_disc(p, QPointF(80, 80), 17, status);
    }
}

QPixmap app_pixmap(int size, const QString& badge)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint_app_icon(painter, QRectF(0, 0, size, size), badge);
    // Painting must end before the pixmap is handed over.
    painter.end();
    return pixmap;
}

QIcon app_icon(const QString& badge)
{
    // GUI thread only, like every pixmap; a handful of badge colours exist.
    static QHash<QString, QIcon> painted;
    const auto found = painted.constFind(badge);
    if (found != painted.constEnd())
        return *found;
    QIcon icon;
    for (const int size : APP_ICON_SIZES)
        icon.addPixmap(app_pixmap(size, badge));
    painted.insert(badge, icon);
    return icon;
}
