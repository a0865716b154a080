// Trims a turned layer to its visible pixels through the cut-out family's AlphaCrop where the
// library has it; without it the layer keeps the full turned size, transparent corners included.
#pragma once

namespace alphacropbridge {

template <class Image>
void AlphaCrop(Image& img)
{
    if constexpr (requires { img.AlphaCrop(); })
        img.AlphaCrop();
}

}  // namespace alphacropbridge
