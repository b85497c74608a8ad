/*
 * Renders paint functions into images and checks the pixels against expected colours within a
 * tolerance. The painter state helpers serve a second check: set an odd state, take a snapshot,
 * paint, and compare with a new snapshot.
 */
#include "support/painting.h"

#include <cmath>
#include <cstdlib>

namespace painting {

QImage render(int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so pixels the paint function leaves alone would
    // otherwise be random.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

QColor canvas_pixel(const QImage& image, double x, double y)
{
    // In an image 200 pixels wide the scale is 2, so canvas point (50.5, 10) reads pixel (101,
    // 20). A coordinate of 100 falls just outside the image.
    const double scale = image.width() / 100.0;
    return image.pixelColor(int(std::floor(x * scale)), int(std::floor(y * scale)));
}

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    // Rounds to the nearest integer: from 0 to 255 at t = 0.5 is 127.5, which becomes 128.
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

QByteArray describe(const QColor& color)
{
    // name() leaves alpha out, so it is added in decimal, as in "#ff0000/128".
    return color.name().toLatin1() + '/' + QByteArray::number(color.alpha());
}

PainterState PainterState::of(const QPainter& p)
{
    return {p.pen(), p.brush(), p.worldTransform(), p.renderHints(), p.font(), p.opacity()};
}

void set_unusual_state(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(1, 2, 3), 7, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(QBrush(QColor(4, 5, 6), Qt::Dense3Pattern));
    p.setTransform(QTransform::fromTranslate(3, 4).rotate(1));
    p.setOpacity(0.75);
}

}  // namespace painting
