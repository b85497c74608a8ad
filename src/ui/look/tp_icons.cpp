/*
 * Draws a named picture by looking the name up in a table of drawing functions, fitting the
 * painter to the 100 x 100 canvas and calling the match. It also holds the stroke and capsule
 * builders that the other pictures combine into shapes, two of the pictures, and the caption
 * drawing. The pictures work in canvas coordinates and change pen and brush freely, so they rely
 * on paint_icon to set up the painter around them.
 */
#include "ui/look/tp_icons.h"

#include "ui/look/app_icon.h"
#include "ui/look/canvas.h"

#include <QPainterPathStroker>

#include <utility>

namespace tp_icons {

QPainterPath _stroke(const QPainterPath& path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The result is an area, not a line, so callers can unite it with other shapes, subtract from
    // it or fill it with a gradient.
    return stroker.createStroke(path);
}

QPainterPath _bar(QPointF a, QPointF b, double width)
{
    QPainterPath path(a);
    path.lineTo(b);
    return _stroke(path, width);
}

// A desktop window: title bar with caption dots, a highlighted bar and text lines.
void _mode_window(QPainter& p)
{
    const QRectF r(10, 16, 80, 68);
    p.setPen(QPen(SLATE, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(PAPER);
    p.drawRoundedRect(r, 7, 7);
    p.drawLine(QPointF(r.left(), r.top() + 15), QPointF(r.right(), r.top() + 15));

    p.setPen(Qt::NoPen);
    const QColor dots[] = {SLATE, SLATE, RED};
    // The dots stand at x = 62, 71 and 80, halfway down the 15 unit title bar; the last one is
    // red.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(r.right() - 28 + 9 * i, r.top() + 7.5), 3, 3);
    }
    p.setBrush(CYAN);
    p.drawRect(QRectF(r.left() + 8, r.top() + 23, r.width() - 16, 8));

    p.setPen(QPen(SLATE, 3, Qt::SolidLine, Qt::RoundCap));
    const double lengths[] = {48, 56, 36};
    for (int i = 0; i < 3; ++i) {
        const double y = r.top() + 41 + 9 * i;
        p.drawLine(QPointF(r.left() + 10, y), QPointF(r.left() + 10 + lengths[i], y));
    }
}

// The application picture over the whole canvas, always with its fine detail.
void _mode_tp(QPainter& p)
{
    paint_app_icon(p, QRectF(0, 0, 100, 100));
}

}  // namespace tp_icons

void paint_icon(QPainter& p, const QString& name, const QRectF& rect)
{
    using Picture = void (*)(QPainter&);
    // Built on the first call and kept. Names are compared exactly, so "Motion" would not match.
    static const std::pair<QString, Picture> pictures[] = {
        {QStringLiteral("motion"), tp_icons::_motion},
        {QStringLiteral("alarm"), tp_icons::_alarm},
        {QStringLiteral("ide"), tp_icons::_ide},
        {QStringLiteral("backup"), tp_icons::_backup},
        {QStringLiteral("setup"), tp_icons::_setup},
        {QStringLiteral("mode_window"), tp_icons::_mode_window},
        {QStringLiteral("mode_tp"), tp_icons::_mode_tp},
        {QStringLiteral("hourglass"), tp_icons::_hourglass},
    };
    // Painting runs inside paint handlers: a name outside the table draws nothing.
    for (const auto& [picture_name, picture] : pictures) {
        if (picture_name == name) {
            // The scope must be a named object that lives through the picture call: a temporary
            // would be gone before the drawing starts.
            const CanvasScope canvas(p, rect);
            picture(p);
            return;
        }
    }
}

void paint_label(QPainter& p, const QRectF& rect, const QString& text, const QColor& color, int px)
{
    if (!color.isValid())
        return;
    // Starts from the painter's own font, so family and weight stay and only the size changes.
    QFont font = p.font();
    font.setPixelSize(px);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text);
}
