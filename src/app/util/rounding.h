#pragma once

#include <algorithm>
#include <cmath>

// Scaled sizes round half to even (2.5 -> 2, 3.5 -> 4), unlike qRound, which
// rounds halves away from zero and would give other pixel sizes.
namespace rounding {

inline int half_even(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// A length scaled by s: round(base x s).
inline int scaled(double base, double s)
{
    return half_even(base * s);
}

// A margin scaled by s: never below one pixel.
inline int scaled_margin(double base, double s)
{
    return std::max(1, half_even(base * s));
}

}  // namespace rounding
