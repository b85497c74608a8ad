// The wait bar's hourglass: no font the program relies on has one.
#include "ui/look/tp_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace tp_icons {

void _hourglass(QPainter& p)
{
    // Two bulbs meeting at a neck between the caps, sand running from the
    // upper bulb onto a heap in the lower one.
    QPainterPath glass(QPointF(27, 16));
    glass.lineTo(73, 16);
    glass.cubicTo(73, 36, 56, 42, 54, 50);
    glass.cubicTo(56, 58, 73, 64, 73, 84);
    glass.lineTo(27, 84);
    glass.cubicTo(27, 64, 44, 58, 46, 50);
    glass.cubicTo(44, 42, 27, 36, 27, 16);
    glass.closeSubpath();
    p.setPen(QPen(WOOD, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(PAPER);
    p.drawPath(glass);

    QPainterPath upper(QPointF(32, 31));
    upper.lineTo(68, 31);
    upper.cubicTo(64, 40, 54, 44, 52, 50);
    upper.lineTo(48, 50);
    upper.cubicTo(46, 44, 36, 40, 32, 31);
    QPainterPath heap(QPointF(30, 82));
    heap.cubicTo(34, 68, 43, 62, 50, 62);
    heap.cubicTo(57, 62, 66, 68, 70, 82);
    heap.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(SAND);
    p.drawPath(upper);
    p.drawPath(heap);
    p.drawRect(QRectF(48, 50, 4, 13));

    p.setBrush(WOOD);
    p.drawRoundedRect(QRectF(18, 6, 64, 11), 4, 4);
    p.drawRoundedRect(QRectF(18, 83, 64, 11), 4, 4);
}

}  // namespace tp_icons
