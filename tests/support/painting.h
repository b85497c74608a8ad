#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <functional>

// Helpers for tests of pictures drawn in code on a 100 x 100 canvas.
namespace painting {

// A transparent image of w x h pixels with `paint` run on a painter over it.
QImage render(int w, int h, const std::function<void(QPainter&)>& paint);

// The pixel under canvas point (x, y) of a square image whose side spans the
// 100 canvas units.
QColor canvas_pixel(const QImage& image, double x, double y);

// Whether every channel, alpha included, is within `tolerance` of `expected`.
bool near(const QColor& actual, const QColor& expected, int tolerance);

// The colour at t (0 to 1) of a two-stop gradient from `from` to `to`.
QColor mix(const QColor& from, const QColor& to, double t);

// "#rrggbb/alpha" for failure messages.
QByteArray describe(const QColor& color);

// What a paint function must leave on the caller's painter as it found it.
struct PainterState {
    QPen pen;
    QBrush brush;
    QTransform transform;
    QPainter::RenderHints hints;
    QFont font;
    double opacity = 1;

    static PainterState of(const QPainter& p);
    friend bool operator==(const PainterState&, const PainterState&) = default;
};

// A painter state no paint function starts from by chance: odd pen, brush and
// transform, antialiasing off.
void set_unusual_state(QPainter& p);

}  // namespace painting

// Compares a colour with a tolerance and names both colours on failure.
#define COMPARE_COLOR(actual, expected, tolerance)                                                    \
    QVERIFY2(painting::near((actual), (expected), (tolerance)),                                      \
             painting::describe(actual) + " is not " + painting::describe(expected))
