#pragma once

#include <QFont>
#include <QLabel>

namespace tp {

// A label of a fixed box whose lines of text must show whole: the font the
// style sheet gives it is the largest it paints with, and a line too wide
// (or lines too tall) for the box make it paint with a smaller one, with a
// little room left at the sides. text(), the box and the style stay as they
// are. Plain text only.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    explicit FittedLabel(QWidget* parent = nullptr);

    // The font the text is painted with at the label's current size.
    QFont fitted_font() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tp
