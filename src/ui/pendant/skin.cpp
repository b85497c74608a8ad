/*
 * Converts skin units to window units and supplies the skin image at the window's size, keeping
 * one scaled copy until the size or pixel ratio changes.
 */
#include "ui/pendant/skin.h"

#include "app/core/paths.h"
#include "app/util/rounding.h"

namespace tp {

QRectF scaled(const QRectF& rect, double s)
{
    return QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
}

QRectF around(const QPointF& center, double radius, double s)
{
    // For centre (799, 114), radius 50 and s = 0.5 the square starts at (374.5, 32) and is 50
    // wide.
    return QRectF((center.x() - radius) * s, (center.y() - radius) * s, 2 * radius * s, 2 * radius * s);
}

Skin::Skin() : Skin(asset(SKIN)) {}

Skin::Skin(const QString& path) : source_(path) {}

QPixmap Skin::pixmap(int width, int height, double dpr)
{
    const Key key{width, height, dpr};
    if (!cache_ || cache_->first != key) {
        // A missing skin stays silent: no scaling, so no warning on every size.
        QPixmap copy;
        if (!source_.isNull()) {
            copy = source_.scaled(rounding::half_even(width * dpr), rounding::half_even(height * dpr),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            copy.setDevicePixelRatio(dpr);
        }
        // A null copy is stored too.
        cache_.emplace(key, copy);
    }
    return cache_->second;
}

}  // namespace tp
