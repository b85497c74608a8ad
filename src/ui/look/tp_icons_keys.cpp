// The pendant keys of the window presentation: white symbols on round blue keys.
#include "ui/look/tp_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

void key_glyph(QPainter& p, const QString& kind, QPointF c)
{
    const QColor white(QStringLiteral("#ffffff"));
    // For solid shapes: drops the outline, which would otherwise add 1.3 units on every side.
    // Branches that mix both styles call it after their line work, because the pen is gone from
    // then on.
    const auto filled = [&p, &white] {
        p.setPen(Qt::NoPen);
        p.setBrush(white);
    };
    p.save();
    // From here the origin is the symbol's centre, so the branches use coordinates around (0, 0).
    p.translate(c);
    p.setPen(QPen(white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QString key = kind.toLower();
    if (key == u"menu") {
        filled();
        // Each square is 6.5 wide, so they cover -8 to -1.5 and 1.5 to 8, leaving a 3 unit gap
        // centred on the origin.
        for (const double x : {-8.0, 1.5})
            for (const double y : {-8.0, 1.5})
                p.drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.5, 1.5);
    } else if (key == u"split") {
        p.drawRoundedRect(QRectF(-9, -8, 18, 16), 2, 2);
        filled();
        p.drawRect(QRectF(-9, -8, 18, 7));
    } else if (key == u"toggle") {
        // The upper arrow points right, the lower one left.
        for (const auto& [y, d] : {std::pair{-4.0, 1.0}, std::pair{4.0, -1.0}}) {
            // d is the direction of the arrow. For d = 1 the shaft runs from -8 to 8 with its
            // barbs starting back at x = 4; for d = -1 the same sums give 8 to -8 with barbs at
            // -4.
            const double x0 = d > 0 ? -8 : 8;
            const double x1 = -x0;
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
            p.drawLine(QPointF(x1, y), QPointF(x1 - 4 * d, y - 3.5));
            p.drawLine(QPointF(x1, y), QPointF(x1 - 4 * d, y + 3.5));
        }
    } else if (key == u"hist") {
        // A clock whose rim, open at the top, turns back into an arrow head.
        p.drawArc(QRectF(-8.5, -8.5, 17, 17), 1920, 4640);
        // The rim's angles are in sixteenths of a degree: it starts at 1920 / 16 = 120 degrees and
        // turns 290 counter-clockwise to 50, which leaves the gap at the top.
        p.drawPolyline(QPolygonF{{-8.6, -6.8}, {-4.6, -4.6}, {-8.4, -1.6}});
        p.drawPolyline(QPolygonF{{0, -4.5}, {0, 0.5}, {3.8, 2.6}});
    } else if (key == u"arm") {
        p.drawLine(QPointF(-8.5, 8), QPointF(-1.5, 8));
        p.drawPolyline(QPolygonF{{-5, 8}, {-5, -1}, {3, -6.5}});
        p.drawPolyline(QPolygonF{{5.8, -9}, {3, -6.5}, {5.8, -3.6}});
        filled();
        p.drawEllipse(QPointF(-5, -1), 2.3, 2.3);
    } else if (key == u"more") {
        filled();
        for (const double x : {-7, 0, 7})
            p.drawEllipse(QPointF(x, 0), 2.4, 2.4);
    }
    // An unknown kind also arrives here, so the save above is matched on every path.
    p.restore();
}

QIcon key_icon(const QString& kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets the key be drawn on a 100 x 100 canvas whatever its size; at 32 px one canvas unit is
    // 0.32 px.
    p.scale(size / 100.0, size / 100.0);
    QLinearGradient body(0, 0, 0, 100);
    body.setColorAt(0, QColor(QStringLiteral("#5b8fd6")));
    body.setColorAt(1, QColor(QStringLiteral("#2f5fa6")));
    p.setPen(QPen(QColor(QStringLiteral("#1d3f6e")), 5));
    p.setBrush(body);
    p.drawEllipse(QRectF(5, 5, 90, 90));
    // One glyph unit is 2.6 canvas units: the symbol spans about half the key.
    p.translate(50, 50);
    // At the default 32 px a glyph unit is 2.6 x 0.32, about 0.83 px, so the 2.6 unit pen draws
    // lines some 2.2 px wide.
    p.scale(2.6, 2.6);
    key_glyph(p, kind, QPointF(0, 0));
    // The painter has to let go of the pixmap before the icon is made from it.
    p.end();
    return QIcon(pixmap);
}
