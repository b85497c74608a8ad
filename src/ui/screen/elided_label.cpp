#include "ui/screen/elided_label.h"

#include <QEvent>

#include <algorithm>

namespace tp {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    // The cell's width is the layout's to give: the text's own width would
    // take it from the cells beside it.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedLabel::set_full_text(const QString& text)
{
    full_text_ = text;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new scale comes as a new font from the style sheet.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    // A hidden label has no width of its own yet.
    const int room = std::max(0, contentsRect().width() - 2 * margin());
    const QString shown = isVisible() ? fontMetrics().elidedText(full_text_, mode_, room) : full_text_;
    if (shown != text())
        setText(shown);
}

}  // namespace tp
