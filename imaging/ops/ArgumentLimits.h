// Bounds on the numbers the public operations take from their callers. A NaN or an infinity is
// refused, and a value far outside any picture is brought into range at the call, so the
// arithmetic behind never overflows a long or turns a non-finite float into an integer.
#pragma once

#include <algorithm>
#include <cmath>

namespace arglimits {

// Pixel positions and sizes: far beyond any picture the library can hold.
constexpr long kPosition = 1L << 28;
// Colour amounts (brightness, contrast, saturation): beyond these every result is saturated.
constexpr long kAmount = 1L << 24;
// Blur radii: a kernel of this reach already spans the largest pictures.
constexpr float kRadius = 2000.0f;
// Side of a convolution kernel.
constexpr long kKernelSide = 255;

inline constexpr char kBadArgument[] = "invalid argument";

inline bool Finite(double v)
{
    return std::isfinite(v);
}

// Compared without negating: the most negative long has no positive counterpart.
inline bool Beyond(long v, long limit)
{
    return v > limit || v < -limit;
}

inline long Clamp(long v, long limit)
{
    return std::clamp(v, -limit, limit);
}

inline float Clamp(float v, float limit)
{
    return std::clamp(v, -limit, limit);
}

}  // namespace arglimits
