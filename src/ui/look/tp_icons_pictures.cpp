// The desktop tiles' pictures: robot arm, setup wheel and spanner, alarm list,
// program sheet and backup.
#include "ui/look/tp_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace tp_icons {

namespace {

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath polygon(const QPolygonF& points)
{
    // addPolygon leaves the outline open unless the last point equals the first, so the path is
    // closed here.
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

QLinearGradient gradient(QPointF from, QPointF to, const QColor& start, const QColor& end)
{
    // The end points are canvas coordinates, not fractions of the shape being filled. Moving a
    // shape means moving its gradient too.
    QLinearGradient g(from, to);
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    return g;
}

}  // namespace

QPainterPath _gear(double cx, double cy, double r_out, double r_in, int teeth, double hole)
{
    // Four equal steps per tooth: root, tip, tip, root.
    const int n = 4 * teeth;
    QPolygonF wheel;
    for (int i = 0; i < n; ++i) {
        // The quarter turn back makes i = 0 point up, since y grows downwards. With 9 teeth there
        // are 36 vertices 10 degrees apart.
        const double a = 2 * std::numbers::pi * i / n - std::numbers::pi / 2;
        // Vertices 1 and 2 of each group of four lie on the tip radius, 0 and 3 on the root
        // radius. The edge from 0 to 1 rises, 1 to 2 is the tip, 2 to 3 falls, and 3 to the next 0
        // is the gap between teeth.
        const double r = (i % 4 == 1 || i % 4 == 2) ? r_out : r_in;
        wheel << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    // Zero or fewer teeth leave no vertices, and the result is an empty path instead of a lone
    // hole.
    if (wheel.isEmpty())
        return {};
    // The hole is cut out of the area, so whatever lies behind the wheel shows through it.
    return polygon(wheel).subtracted(circle(QPointF(cx, cy), hole));
}

QPainterPath _wrench(QPointF a, QPointF b, double width, double jaw)
{
    // The jaw looks away from the handle; its bite reaches past the head's rim.
    const double ang = std::atan2(b.y() - a.y(), b.x() - a.x()) + std::numbers::pi;
    // The bite's centre lies 0.7 jaw from a and its radius is 0.55 jaw, so it spans 0.15 to 1.25
    // jaw. For a jaw of 11 that is 1.65 to 13.75, open at the rim but short of the head's centre.
    const QPointF bite(a.x() + std::cos(ang) * jaw * 0.7, a.y() + std::sin(ang) * jaw * 0.7);
    // The bite is subtracted last on purpose: the handle's round cap reaches past a, and adding it
    // afterwards would fill part of the notch again.
    return _bar(a, b, width).united(circle(a, jaw)).subtracted(circle(bite, 0.55 * jaw));
}

void _motion(QPainter& p)
{
    // Drawn about (52, 58) and grown by 1.15 onto the canvas around (50, 52).
    QTransform t;
    // QTransform applies the last call first: a point is moved to the origin, grown, then placed.
    // The joint at (80, 45) becomes (28, -13), then (32.2, -14.95), and ends at (82.2, 37.05).
    t.translate(50, 52);
    t.scale(1.15, 1.15);
    t.translate(-52, -58);

    QPainterPath base;
    base.addRoundedRect(QRectF(18, 80, 46, 11), 4, 4);
    const QPainterPath column = polygon({{28, 80}, {54, 80}, {49, 68}, {33, 68}});
    // The two links are united into one area so that a single gradient runs over both without a
    // seam at the elbow.
    const QPainterPath arm = _bar({41, 64}, {56, 33}, 13).united(_bar({56, 33}, {80, 45}, 10));
    const QPainterPath grip = _bar({80, 45}, {80, 57}, 5)
                                  .united(_bar({74, 59}, {86, 59}, 4))
                                  .united(_bar({74, 59}, {74, 66}, 4))
                                  .united(_bar({86, 59}, {86, 66}, 4));

    p.fillPath(t.map(base.united(column)), STEEL);
    p.fillPath(t.map(grip), STEEL);
    // The paths are mapped, not the painter, so the gradient's end points are final canvas
    // coordinates and are not grown by 1.15.
    p.fillPath(t.map(arm), gradient({30, 25}, {80, 70}, RED.lighter(115), RED.darker(115)));

    p.setPen(Qt::NoPen);
    const std::pair<QPointF, double> joints[] = {{{41, 64}, 8.5}, {{56, 33}, 7}, {{80, 45}, 5}};
    // Only the centres go through the transform, so the radii carry the growth themselves: 1.15 r
    // for the dark ring and 0.46 r, which is 0.4 x 1.15, for the light hub. The first joint gets
    // 9.775 and 3.91. Drawn after the arm, they cover the ends of its links.
    for (const auto& [centre, r] : joints) {
        const QPointF c = t.map(centre);
        p.setBrush(QColor(QStringLiteral("#3c4550")));
        p.drawEllipse(c, 1.15 * r, 1.15 * r);
        p.setBrush(QColor(QStringLiteral("#c9d1da")));
        p.drawEllipse(c, 0.46 * r, 0.46 * r);
    }
}

void _setup(QPainter& p)
{
    p.fillPath(_gear(42, 46, 33, 26, 9, 11), gradient({10, 10}, {75, 80}, BLUE.lighter(125), BLUE.darker(115)));
    // The handle runs down to the left, so the jaw opens to the upper right. It is painted after
    // the wheel and lies over it where they meet.
    const QPainterPath spanner = _wrench({80, 54}, {44, 90}, 9, 11);
    p.fillPath(spanner, QColor(QStringLiteral("#9aa4b0")));
    p.setPen(QPen(QColor(QStringLiteral("#5f6873")), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(spanner);
}

void _symbol(QPainter& p, const QString& kind, QPointF c, double r, const QColor& color)
{
    // Turns offsets given in units of r into canvas points, so the symbol's shape grows with r.
    // The pen widths below are fixed and do not.
    const auto at = [c, r](double dx, double dy) { return QPointF(c.x() + dx * r, c.y() + dy * r); };
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (kind == u"!") {
        // Outlined in its own colour, which rounds the triangle's corners.
        p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With r = 8.5 the tip is 9.775 above c and the base 7.225 below it, so the triangle
        // reaches a little higher than a disc of the same size.
        p.drawPolygon(QPolygonF{at(0, -1.15), at(1.1, 0.85), at(-1.1, 0.85)});
        p.setPen(QPen(QColor(QStringLiteral("#3b2b00")), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0, -0.45), at(0, 0.15));
        // A point drawn with a round-capped pen is a dot as wide as the pen, which makes the dot
        // of the sign.
        p.drawPoint(at(0, 0.55));
        return;
    }
    // The disc shared by "i" and the cross; it needs the brush and the missing outline set at the
    // top.
    p.drawEllipse(c, r, r);
    p.setPen(QPen(PAPER, 2.4, Qt::SolidLine, Qt::RoundCap));
    if (kind == u"i") {
        p.drawLine(at(0, -0.1), at(0, 0.5));
        p.drawPoint(at(0, -0.5));
        return;
    }
    p.drawLine(at(-0.42, -0.42), at(0.42, 0.42));
    p.drawLine(at(0.42, -0.42), at(-0.42, 0.42));
}

void _alarm(QPainter& p)
{
    struct Card {
        double top;
        QColor color;
        QString kind;
    };
    const Card cards[] = {{14, BLUE, QStringLiteral("i")}, {40, RED, QStringLiteral("x")}, {66, YELLOW, QStringLiteral("!")}};
    // The cards start at x = 10, 14 and 18 and lose the same amount in width, so their right edges
    // line up at 90. Tops 26 apart with a height of 22 leave gaps of 4.
    for (int i = 0; i < 3; ++i) {
        const QRectF card(10 + 4 * i, cards[i].top, 80 - 4 * i, 22);
        p.setPen(QPen(QColor(QStringLiteral("#b6c3d1")), 1.6));
        p.setBrush(QColor(QStringLiteral("#eef3f8")));
        p.drawRoundedRect(card, 5, 5);
        const QPointF c(card.left() + 12, card.top() + 11);
        _symbol(p, cards[i].kind, c, 8.5, cards[i].color);
        // _symbol leaves its own pen and brush behind, so the pen is set again for the text lines
        // here, and both are set again for the next card.
        p.setPen(QPen(QColor(QStringLiteral("#9aa8b8")), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(card.left() + 26, c.y() - 3), QPointF(card.right() - 10, c.y() - 3));
        p.drawLine(QPointF(card.left() + 26, c.y() + 4), QPointF(card.right() - 26, c.y() + 4));
    }
}

void _pencil(QPainter& p, QPointF a, QPointF b)
{
    // Drawn along its own axis: x from the eraser (0) to the tip (length), 13 wide.
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const QColor outline(QStringLiteral("#7a5a00"));
    p.save();
    p.translate(a);
    // rotate takes degrees while atan2 gives radians. With y pointing down, a positive angle turns
    // clockwise, which matches the direction from a to b.
    p.rotate(std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi);
    p.setPen(QPen(outline, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(QStringLiteral("#f28b9b")));
    p.drawRoundedRect(QRectF(0, -6.5, 9, 13), 3, 3);
    p.setBrush(QColor(QStringLiteral("#c8ccd2")));
    p.drawRect(QRectF(9, -6.5, 5, 13));
    p.setBrush(YELLOW);
    // The body fills what the 14 units of eraser and band and the 16 unit cone leave over, so the
    // pencil must be longer than 30. In _ide it is about 68.3 long, which gives a body of 38.3.
    p.drawRect(QRectF(14, -6.5, length - 30, 13));
    p.setBrush(QColor(QStringLiteral("#f4d6a8")));
    p.drawPolygon(QPolygonF{{length - 16, -6.5}, {length, 0}, {length - 16, 6.5}});
    p.setBrush(outline);
    // The lead covers the last 5.5 units; its half width of 2.21 closely follows the slope of the
    // cone, 6.5 over 16.
    p.drawPolygon(QPolygonF{{length - 5.5, -2.21}, {length, 0}, {length - 5.5, 2.21}});
    p.restore();
}

void _ide(QPainter& p)
{
    const QRectF r(14, 10, 56, 78);
    const double fold = 14;
    // The outline cuts across the top right corner; the polyline drawn after it adds the two edges
    // of the folded flap.
    QPainterPath sheet(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();

    const QColor edge(QStringLiteral("#9fb0c2"));
    p.setPen(QPen(edge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(PAPER);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF{{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});

    // Six code lines; the third is the current line, on a green band behind an arrow.
    const double widths[] = {26, 32, 20, 30, 24, 16};
    for (int i = 0; i < 6; ++i) {
        // Lines stand at y = 30 to 80 in steps of 10, on a sheet that ends at 88.
        const double y = r.top() + 20 + 10 * i;
        if (i == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(QStringLiteral("#bfe6a8")));
            p.drawRect(QRectF(r.left() + 3, y - 4.5, r.width() - 6, 9));
            p.setBrush(edge);
            p.drawPolygon(QPolygonF{{r.left() + 5, y - 3.5}, {r.left() + 11, y}, {r.left() + 5, y + 3.5}});
        }
        // Set inside the loop because the current line's band switches the pen off.
        p.setPen(QPen(edge, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 15, y), QPointF(r.left() + 15 + widths[i], y));
    }
    // Drawn last so that the pencil lies over the sheet and its lines.
    _pencil(p, {88, 26}, {52, 84});
}

void _backup(QPainter& p)
{
    // The controller box under a download badge.
    const QRectF r(12, 52, 76, 34);
    p.setPen(QPen(QColor(QStringLiteral("#5f6a77")), 2));
    p.setBrush(gradient({0, r.top()}, {0, r.bottom()}, QColor(QStringLiteral("#a1abb8")), QColor(QStringLiteral("#7c8794"))));
    p.drawRoundedRect(r, 7, 7);
    // Half-transparent white takes on the shade of the gradient under it, so the groove follows
    // the box's colour.
    p.setPen(QPen(QColor(255, 255, 255, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + 6, r.top() + 11), QPointF(r.right() - 6, r.top() + 11));
    p.setPen(Qt::NoPen);
    p.setBrush(GREEN);
    p.drawEllipse(QPointF(r.right() - 12, r.bottom() - 10), 4, 4);
    p.setBrush(QColor(255, 255, 255, 140));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(r.left() + 10 + 8 * i, r.bottom() - 13, 4, 7), 1.5, 1.5);

    // The badge ends at y = 53, one unit below the box's top edge, and is drawn later, so it sits
    // on the box without a gap.
    const QPointF c(50, 32);
    const double rad = 21;
    p.setPen(QPen(GREEN.darker(125), 2));
    p.setBrush(GREEN);
    p.drawEllipse(c, rad, rad);
    p.setPen(QPen(PAPER, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft ends at y = 41.45, just above the arrow head's tip at 41.87, so the thick round
    // strokes merge into one arrow.
    p.drawLine(QPointF(c.x(), c.y() - 0.5 * rad), QPointF(c.x(), c.y() + 0.45 * rad));
    p.drawPolyline(QPolygonF{{c.x() - 0.42 * rad, c.y() + 0.05 * rad},
                             {c.x(), c.y() + 0.47 * rad},
                             {c.x() + 0.42 * rad, c.y() + 0.05 * rad}});
}

}  // namespace tp_icons
