#pragma once

#include <QImage>

// The teach-pendant body at twice the skin's base size, outside transparent,
// with every live part pictured where the body geometry places it.
inline constexpr int SKIN_ART_SCALE = 2;
QImage paint_skin();
