#include "ui/screen/fitted_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tp {

namespace {

// The share of the box's width left free on each side of the widest line.
constexpr double SIDE_ROOM = 1.0 / 16;

QSizeF text_size(const QFont& font, const QStringList& lines)
{
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width, metrics.height() * lines.size()};
}

// The same font at another size, in the unit the font was given in.
QFont resized(QFont font, double size, bool pixels)
{
    if (pixels)
        font.setPixelSize(std::max(1, int(std::floor(size))));
    else
        font.setPointSizeF(std::max(1.0, size));
    return font;
}

}  // namespace

FittedLabel::FittedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QFont FittedLabel::fitted_font() const
{
    const QStringList lines = text().split(u'\n');
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QSizeF room(box.width() * (1 - 2 * SIDE_ROOM), box.height());
    QFont font = this->font();
    const bool pixels = font.pixelSize() > 0;
    double size = pixels ? font.pixelSize() : font.pointSizeF();
    // Each step shrinks by what the widest or tallest part asks, and at
    // least by one unit, so the loop ends at the smallest size.
    for (QSizeF need = text_size(font, lines); (need.width() > room.width() || need.height() > room.height()) && size > 1;
         need = text_size(font, lines)) {
        const double ratio = std::min(room.width() / need.width(), room.height() / need.height());
        size = std::max(1.0, std::min(size - 1, std::floor(size * ratio)));
        font = resized(font, size, pixels);
    }
    return font;
}

void FittedLabel::paintEvent(QPaintEvent*)
{
    // As a plain-text label paints itself, in the fitted font.
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(fitted_font());
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QStyleOption option;
    option.initFrom(this);
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&painter, box, flags, option.palette, isEnabled(), text(), foregroundRole());
}

}  // namespace tp
