// The arithmetic behind the display queries, apart from the system calls so that it can be checked on
// given inputs (hand-built EDIDs, chosen densities).
#pragma once

#include <ostrand/platform.h>

#include <cstddef>

namespace ostrand
{
namespace detail
{

// The density in dots per inch that an EDID's first detailed timing gives (pixels over image size), or
// 0 when the bytes hold no usable EDID: fewer than the 69 bytes the layout reads, or no image size.
unsigned int DpiFromEdid(const unsigned char* bytes, size_t size);

// max(96, dpi) / 96, divided by `systemScale` when `relativeToSystem`.
float ScaleFactorFor(unsigned int dpi, float systemScale, bool relativeToSystem);

// What GetSystemMetrics(index) reports for the Win32 value `value` at the scale factor `scale`; only
// the caption height and the icon sizes change (SM_TABLETPC is handled by the caller).
int ScaleSystemMetric(int index, int value, float scale);

} // namespace detail
} // namespace ostrand
