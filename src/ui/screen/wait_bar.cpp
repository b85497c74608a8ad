/*
 * Paints an hourglass at the left of a label and keeps the text clear of it with an indent. Both
 * are measured from the font height: the rectangle at every paint, the indent again when the font
 * or style changes.
 */
#include "ui/screen/wait_bar.h"

#include "ui/look/tp_icons.h"

#include <QEvent>
#include <QPainter>

namespace tp {

WaitBar::WaitBar(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    fit_indent();
}

QRectF WaitBar::hourglass_rect() const
{
    const QRect r = contentsRect();
    const int side = fontMetrics().height();
    // Centred vertically: in an area 30 pixels high, a 16-pixel side leaves 7 above.
    return {double(r.left()), r.top() + (r.height() - side) / 2.0, double(side), double(side)};
}

void WaitBar::fit_indent()
{
    setIndent(fontMetrics().height() + fontMetrics().horizontalAdvance(QStringLiteral("  ")));
}

void WaitBar::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    paint_icon(p, QStringLiteral("hourglass"), hourglass_rect());
}

void WaitBar::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new style sheet (a new scale) brings another font size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit_indent();
}

}  // namespace tp
