#pragma once

#include <QPainter>
#include <QRectF>

#include <algorithm>

// Pictures drawn in code are designed on a 100 x 100 canvas. A CanvasScope
// saves the painter, turns antialiasing on and maps the canvas onto the
// largest square centred in the target rectangle; the painter gets its former
// state back when the scope ends.
class CanvasScope {
public:
    CanvasScope(QPainter& p, const QRectF& rect)
        : p_(p), side_(std::min(rect.width(), rect.height()))
    {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        p_.translate(rect.center().x() - side_ / 2, rect.center().y() - side_ / 2);
        p_.scale(side_ / 100, side_ / 100);
    }
    ~CanvasScope() { p_.restore(); }

    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

    // The side of the canvas square, in the painter's units at the call.
    double side() const { return side_; }

private:
    QPainter& p_;
    double side_;
};
