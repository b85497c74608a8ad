/*
 * Lays out and paints what robot rows have in common. place() turns a row's size and scale into
 * rectangles, line widths and font sizes; the press test, the painters and row_fonts only read
 * that result, so it must be filled first. Nothing is kept between calls, but the background and
 * mark box leave their last pen and brush on the painter.
 */
#include "ui/pages/marked_row.h"

#include "app/util/rounding.h"
#include "ui/look/tp_icons.h"
#include "ui/pages/tp_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tp {

namespace {

const QColor OUTLINE{QStringLiteral("#b8c4d1")};
const QColor FILL{QStringLiteral("#f4f7fa")};
const QColor LIT_FILL{QStringLiteral("#dfe8f1")};
const QColor MARK_OFF_FRAME{QStringLiteral("#8a97a6")};

constexpr double UNMARKED_OPACITY = 0.45;

}  // namespace

void MarkedRowGeometry::place(const QSizeF& size, double s)
{
    // This 1 px inset does not scale: it leaves room for the outer half of the outline, which the
    // widget's edge would otherwise cut off.
    frame = QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1);
    radius = 6 * s;
    const double inset = 2.5 * s;
    face = frame.adjusted(inset, inset, -inset, -inset);
    face_radius = 4 * s;

    const double side = 18 * s;
    // In a 60 px high row at scale 1 the box spans x 15 to 33 and y 21 to 39, its press area x 7
    // to 41 and y 13 to 47.
    box = QRectF(1 + 14 * s, size.height() / 2 - side / 2, side, side);
    box_radius = 3 * s;
    box_pen = 1.6 * s;
    press_area = box.adjusted(-8 * s, -8 * s, 8 * s, 8 * s);
    const auto at = [this](double fx, double fy) {
        return QPointF(box.left() + fx * box.width(), box.top() + fy * box.height());
    };
    tick = {at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)};
    tick_pen = 2.4 * s;

    // At scale 0.5 the products 7.5 and 6.5 end up below the floors, so the fonts stay at 10 and 9
    // px.
    name_px = std::max(10, rounding::scaled(15, s));
    text_px = std::max(9, rounding::scaled(13, s));
}

bool press_on_mark_box(QMouseEvent& event, const MarkedRowGeometry& g, const std::function<void()>& flip)
{
    if (!g.press_area.contains(event.position()))
        return false;
    if (event.button() == Qt::LeftButton)
        flip();
    event.accept();
    return true;
}

void paint_row_background(QPainter& p, const MarkedRowGeometry& g, bool current, bool lit)
{
    if (current) {
        // Without a pen, the border is just the band, 2.5 s wide along the sides, that the face
        // leaves uncovered.
        p.setPen(Qt::NoPen);
        p.setBrush(SELECT_BORDER);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
        p.setBrush(SELECT_BG);
        p.drawRoundedRect(g.face, g.face_radius, g.face_radius);
    } else {
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(lit ? LIT_FILL : FILL);
        p.drawRoundedRect(g.frame, g.radius, g.radius);
    }
}

void paint_mark_box(QPainter& p, const MarkedRowGeometry& g, bool marked)
{
    p.setPen(QPen(marked ? ROW_MARK_COLOR : MARK_OFF_FRAME, g.box_pen));
    p.setBrush(marked ? ROW_MARK_COLOR : QColor(Qt::white));
    p.drawRoundedRect(g.box, g.box_radius, g.box_radius);
    if (marked) {
        QPainterPath tick(g.tick[0]);
        tick.lineTo(g.tick[1]);
        tick.lineTo(g.tick[2]);
        p.setPen(QPen(Qt::white, g.tick_pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

void paint_robot_picture(QPainter& p, const QRectF& picture, bool marked)
{
    if (!marked)
        p.setOpacity(UNMARKED_OPACITY);
    paint_icon(p, QStringLiteral("motion"), picture);
    p.setOpacity(1.0);
}

RowFonts row_fonts(QFont font, const MarkedRowGeometry& g)
{
    font.setPixelSize(g.name_px);
    font.setBold(true);
    // Copied while still bold; the changes below touch only the other font.
    const QFont name = font;
    font.setBold(false);
    font.setPixelSize(g.text_px);
    return {name, font};
}

}  // namespace tp
