#pragma once

#include <QLabel>
#include <QRectF>

namespace tp {

// The PLC wait bar under the program listing: a plain-text label whose text
// follows a painted hourglass, which draws whatever fonts the machine has.
// The hourglass is as tall as a line of the bar's font, so it scales with
// the style sheet.
class WaitBar : public QLabel {
    Q_OBJECT

public:
    explicit WaitBar(QWidget* parent = nullptr);

    // Where the hourglass is painted, in the bar's coordinates.
    QRectF hourglass_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Leaves the hourglass and a gap of two blanks before the text.
    void fit_indent();
};

}  // namespace tp
