/*
 * Turns EDID bytes and registry values into a density, a density into scale factors, and a scale
 * factor into caption and icon metrics.
 */
#include "internal/platform.h"
#include "DisplayMath.h"

#include <ostrand/config/Display.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace ostrand
{
namespace detail
{

unsigned int DpiFromEdid(const unsigned char* bytes, size_t size)
{
    // The first detailed timing descriptor starts at byte 54; its image size ends at byte 68.
    if (bytes == NULL || size < 69)
        return 0;
    // Each count is 12 bits: the low byte, with the high nibble of a shared byte shifted above it.
    // The two millimetre sizes share byte 68.
    const unsigned int width = bytes[56] | (bytes[58] & 0xF0u) << 4;
    const unsigned int height = bytes[59] | (bytes[61] & 0xF0u) << 4;
    const unsigned int widthMm = bytes[66] | (bytes[68] & 0xF0u) << 4;
    const unsigned int heightMm = bytes[67] | (bytes[68] & 0x0Fu) << 8;
    const unsigned int mm = std::max(widthMm, heightMm);
    if (mm == 0)
        return 0;
    // Pixels of the larger side over millimetres of the larger side, in inches: 1920 pixels over
    // 527 mm gives 48768 / 527 = 92.5, rounded to 93.
    return static_cast<unsigned int>(std::round(std::max(width, height) * 25.4 / mm));
}

unsigned int DpiFromMonitorKey(HKEY key)
{
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[128];
        DWORD nameLength = 128, type = 0;
        unsigned char data[1024];
        DWORD dataSize = sizeof data;
        const LSTATUS status = ::RegEnumValueW(key, index, name, &nameLength, NULL, &type, data, &dataSize);
        // A value too large for the buffers is skipped; any other failure (a bad key) ends the search.
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            return 0;
        // The first value named EDID, in any case, decides the result even when it yields 0.
        // ERROR_NO_MORE_ITEMS at the end returns 0 through the check above.
        if (status == ERROR_SUCCESS && ::_wcsicmp(name, L"EDID") == 0)
            return DpiFromEdid(data, dataSize);
    }
}

float ScaleFactorFor(unsigned int dpi, float systemScale, bool relativeToSystem)
{
    // Densities below 96 count as 96. At 144 dpi with a system scale of 1.25, the relative factor
    // is 1.5 / 1.25 = 1.2.
    double factor = std::max(96u, dpi) / 96.0;
    if (relativeToSystem && systemScale > 0)
        factor /= systemScale;
    return static_cast<float>(factor);
}

int ScaleSystemMetric(int index, int value, float scale)
{
    static const int kIconSizes[] = {16, 24, 32, 48, 64, 96, 128, 256};
    switch (index)
    {
    case SM_CYCAPTION:
        return static_cast<int>(std::ceil(static_cast<float>(value) * scale));
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXSMICON:
    case SM_CYSMICON:
        // Icon sizes are scaled up and snapped down to a standard size: 32 at 1.2 gives ceil(38.4)
        // = 39, then 32.
        return FindAppropriateIconSize(static_cast<int>(std::ceil(static_cast<float>(value) * scale)),
                                       kIconSizes, sizeof kIconSizes / sizeof kIconSizes[0]);
    default:
        return value;
    }
}

} // namespace detail
} // namespace ostrand
