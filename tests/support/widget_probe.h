#pragma once

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointF>

class QWidget;

// What a widget paints by itself (no background, no children), on a
// transparent image of its size, in straight (not premultiplied) ARGB.
QImage render_alone(QWidget& widget);
// The colour at a point of an image, rounded to the pixel that holds it.
QColor pixel(const QImage& image, const QPointF& at);
// Whether two colours agree channel by channel within tolerance.
bool near(const QColor& a, const QColor& b, int tolerance = 2);
// Whether every pixel of the image is fully transparent.
bool fully_transparent(const QImage& image);

// Whether the widget takes a left press at a point (else the press goes on
// to the widget beneath).
bool takes_press(QWidget& widget, const QPointF& at);

// Sends one mouse event of `button` at a point given in fractions of a pixel,
// the button held but for a release; returns whether it was accepted.
bool send_mouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button);
// A press and a release of one button at a point.
void click(QWidget& widget, const QPointF& at, Qt::MouseButton button = Qt::LeftButton);

// Deletes the objects whose deleteLater has run, as the event loop would.
void flush_deletions();

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);
    // Delivers pending updates, then returns the paints counted so far and
    // starts counting again.
    int take();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
};
