/*
 * Lets a test look at one widget from outside: paint it into an image and read colours back, send
 * it mouse events, count its paints. The mouse helpers end in send_mouse, which delivers at once
 * and reports whether the event was accepted. The calls that depend on queued events deliver those
 * themselves, so a test needs no running event loop.
 */
#include "support/widget_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

QImage render_alone(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags replace the default ones, which would also paint the window background and the
    // children.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image.convertToFormat(QImage::Format_ARGB32);
}

QColor pixel(const QImage& image, const QPointF& at)
{
    // The cast drops the fraction, so (12.9, 3.2) reads pixel (12, 3).
    return image.pixelColor(int(at.x()), int(at.y()));
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool fully_transparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

bool takes_press(QWidget& widget, const QPointF& at)
{
    return send_mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

bool send_mouse(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button)
{
    // Qt reports the buttons still down after the event, so a release no longer lists its own
    // button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

void click(QWidget& widget, const QPointF& at, Qt::MouseButton button)
{
    send_mouse(widget, QEvent::MouseButtonPress, at, button);
    send_mouse(widget, QEvent::MouseButtonRelease, at, button);
}

void flush_deletions()
{
    // Ordinary event processing can hold deferred deletions back for an outer loop, so they are
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PaintCounter::PaintCounter(QWidget* widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

int PaintCounter::take()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int taken = count_;
    count_ = 0;
    return taken;
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++count_;
    // False lets the event go on, so the widget still paints while it is being counted.
    return false;
}
