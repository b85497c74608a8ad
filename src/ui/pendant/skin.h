#pragma once

#include "app/core/app_constants.h"

#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <tuple>

// The pendant body: the size of the skin image and where each live part lies
// on it, in skin units (pixels of the skin at scale 1, x to the right and y
// downwards from its top-left corner). At scale s a skin point (x, y) is the
// window point (x s, y s).
namespace tp {

inline constexpr int BASE_W = 975;
inline constexpr int BASE_H = 780;
inline const QString SKIN = QStringLiteral("tp_skin.png");

// The display area, covered by the pendant screen.
inline constexpr QRectF SCREEN(100, 197, 776, 422);
// The emergency-stop button and the ring around it; the lamp's square
// reaches ESTOP_HALO units beyond the ring.
inline constexpr QPointF ESTOP_CENTER(799, 114);
inline constexpr int ESTOP_R = 42;
inline constexpr int ESTOP_RING_R = 50;
inline constexpr int ESTOP_HALO = 22;
// The operating-mode key switch.
inline constexpr QPointF KEY_CENTER(175.5, 116);
inline constexpr int KEY_R = 31;
// Angle of the key's slot per operating-mode position, in degrees as
// QPainter::rotate takes them (positive turns clockwise on screen).
inline const QMap<QString, int> KEY_ANGLES = {
    {QStringLiteral("manual"), -46},
    {QStringLiteral("local"), 0},
    {QStringLiteral("remote"), 42},
};
// The maker's logo plate and the page it opens.
inline constexpr QRectF LOGO(392, 108, 190, 52);
inline const QString& LOGO_URL = SITE;

// The five round hardware keys under the display, left to right.
struct HardwareKey {
    const char* name;
    QPointF center;
};
inline constexpr int BUTTON_R = 18;
inline constexpr std::array<HardwareKey, 5> BUTTONS = {{
    {"MENU", QPointF(366.5, 684.5)},
    {"TOGGLE", QPointF(425.5, 684.5)},
    {"HIST", QPointF(484.5, 684.5)},
    {"ARM", QPointF(540, 684.5)},
    {"MORE", QPointF(599, 684.5)},
}};

// A skin rectangle in window coordinates at scale s, not rounded.
QRectF scaled(const QRectF& rect, double s);
// The square enclosing a skin circle, in window coordinates at scale s, not rounded.
QRectF around(const QPointF& center, double radius, double s);

// The skin image, read once, handed out scaled to the window's size. The
// last copy is kept, since the window repaints its skin far more often than
// its size or screen changes.
class Skin {
public:
    // Reads asset(SKIN); a missing or unreadable file leaves a null source.
    Skin();
    explicit Skin(const QString& path);

    // The skin stretched to cover width x height logical pixels at device
    // pixel ratio dpr (a null pixmap when the source is null).
    QPixmap pixmap(int width, int height, double dpr);

    const QPixmap& source() const { return source_; }

private:
    using Key = std::tuple<int, int, double>;

    QPixmap source_;
    std::optional<std::pair<Key, QPixmap>> cache_;
};

}  // namespace tp
