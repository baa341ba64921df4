// Pixel words shared by the surface and the primitives drawn into it.
#pragma once

#include <cstdint>

namespace ostrand
{
namespace detail
{
// COLORREF 0x00BBGGRR <-> DIB word 0x00RRGGBB; the top byte is kept.
inline uint32_t SwapRedBlue(unsigned long v)
{
    const uint32_t c = static_cast<uint32_t>(v);
    return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
}

// The blend of CDCEx::MixColors: c1 weighted by alpha, c2 by 255 - alpha, channel by channel.
inline uint32_t Mix(uint32_t c1, uint32_t c2, unsigned alpha)
{
    if (alpha == 0)
        return c2;
    if (alpha == 255)
        return c1;
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const uint32_t a = c1 >> shift & 0xFF, b = c2 >> shift & 0xFF;
        const uint32_t v = alpha == 128 ? (a + b) / 2 : (a * alpha + b * (255 - alpha)) / 255;
        out |= v << shift;
    }
    return out;
}
} // namespace detail
} // namespace ostrand
