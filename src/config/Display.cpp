/*
 * Answers display questions: screen density, preferably from the monitors' EDID and otherwise from
 * the screen DC, the scale factors derived from it, and scaled system metrics and icon sizes. Also
 * holds helpers for rectangles, GUIDs, dotted IPv4 text and a process's user. Density and system
 * scale are computed once per process and cached. The handle wrappers close setup lists, screen
 * DCs and kernel handles when they leave scope.
 */
#include "internal/platform.h"
#include <ostrand/config/Display.h>
#include <ostrand/config/Registry.h>

#include "DisplayMath.h"
#include "internal/unique_any.h"

#include <setupapi.h>

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <set>

namespace ostrand
{
namespace
{

struct DevInfoTraits
{
    using type = HDEVINFO;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::SetupDiDestroyDeviceInfoList(h); }
};

// A DC of the screen from GetDC(NULL), given back with ReleaseDC.
struct ScreenDCTraits
{
    using type = HDC;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::ReleaseDC(NULL, h); }
};

struct KernelHandleTraits
{
    using type = HANDLE;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};

// {4D36E96E-E325-11CE-BFC1-08002BE10318}
const GUID kMonitorClass = {0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

int ScreenLogPixelsY()
{
    const detail::unique_any<ScreenDCTraits> dc(::GetDC(NULL));
    return dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 0;
}

// Walks the present monitor devices in order and returns the first nonzero density read from a
// device's registry EDID. Returns 0 when there is no monitor, no key or no usable EDID.
unsigned int DpiFromMonitors()
{
    const detail::unique_any<DevInfoTraits> devices(
        ::SetupDiGetClassDevsExW(&kMonitorClass, NULL, NULL, DIGCF_PRESENT, NULL, NULL, NULL));
    if (!devices)
        return 0;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices.get(), index, &device); ++index)
    {
        const HKEY opened =
            ::SetupDiOpenDevRegKey(devices.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (opened == INVALID_HANDLE_VALUE || opened == NULL)
            continue;
        const detail::unique_hkey key(opened);
        if (const unsigned int dpi = detail::DpiFromMonitorKey(key.get()))
            return dpi;
    }
    return 0;
}

bool IsTabletModeSuppressed()
{
    ustring keyName;
    unsigned long suppress = 0;
    // Each step must succeed; a missing key or value counts as not suppressed.
    return RegGetDefaultKeyName(NULL, NULL, L"GlobalSettings\\General", keyName) &&
           RegGetValue(HKEY_CURRENT_USER, keyName.c_str(), L"SuppressTabletMode", suppress, 0) &&
           suppress != 0;
}

bool IpParts(const wchar_t* text, unsigned int (&parts)[4])
{
    if (text == NULL)
        return false;
    std::vector<ustring> pieces;
    ustring::split(ustring(text), L'.', pieces, false);
    if (pieces.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
    {
        unsigned int value = 0;
        for (const wchar_t c : pieces[i])
        {
            // Only ASCII digits pass. The check after each digit stops long strings before they
            // overflow, and leading zeros are allowed, so "010" reads as 10.
            if (!std::iswdigit(c) || c < L'0' || c > L'9')
                return false;
            value = value * 10 + static_cast<unsigned int>(c - L'0');
            if (value > 255)
                return false;
        }
        parts[i] = value;
    }
    return true;
}

} // namespace

unsigned int GetDPI()
{
    // The first call fixes the density for the process: EDID first, then LOGPIXELSY of the screen,
    // which is 0 when no screen DC is available.
    static const unsigned int dpi = []
    {
        const unsigned int fromEdid = DpiFromMonitors();
        return fromEdid != 0 ? fromEdid : static_cast<unsigned int>(ScreenLogPixelsY());
    }();
    return dpi;
}

float GetSystemScaleFactor()
{
    static const float factor = GetSystemScaleFactorImpl();
    return factor;
}

float GetSystemScaleFactorImpl()
{
    const int logPixels = ScreenLogPixelsY();
    // 96 pixels per inch is scale 1: 120 gives 1.25 and 144 gives 1.5.
    return logPixels > 0 ? static_cast<float>(logPixels / 96.0) : 1.0f;
}

float GetScaleFactor(bool relativeToSystem)
{
    return detail::ScaleFactorFor(GetDPI(), GetSystemScaleFactor(), relativeToSystem);
}

int GetSystemMetrics(int index)
{
    // Tablet mode is reported as absent when the user setting suppresses it. Every other metric
    // passes through ScaleSystemMetric.
    if (index == SM_TABLETPC)
        return IsTabletModeSuppressed() ? 0 : ::GetSystemMetrics(SM_TABLETPC);
    return detail::ScaleSystemMetric(index, ::GetSystemMetrics(index), GetScaleFactor(true));
}

int FindAppropriateIconSize(int size, const int* sizes, size_t count)
{
    // The set sorts the sizes and drops duplicates; a null list gives an empty set. With fewer
    // than two distinct sizes, or an exact match, the request comes back unchanged.
    const std::set<int> candidates(sizes, sizes == NULL ? sizes : sizes + count);
    if (candidates.size() < 2 || candidates.count(size) != 0)
        return size;
    const std::set<int>::const_iterator above = candidates.lower_bound(size);
    // Otherwise the result is the largest candidate below size, or the smallest when size is below
    // all. For 16, 24, 32, 48, a request of 40 gives 32, 10 gives 16 and 60 gives 48.
    return above == candidates.begin() ? *above : *std::prev(above);
}

int FindAppropriateIconSize(int size, const std::vector<int>& sizes)
{
    return FindAppropriateIconSize(size, sizes.data(), sizes.size());
}

HICON LoadIconW(HINSTANCE module, unsigned int id, int cx, int cy, unsigned int flags)
{
    // The identifier is cut to 16 bits for MAKEINTRESOURCEW.
    return static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), IMAGE_ICON, cx, cy, flags));
}

bool IsWideScreen()
{
    // Only a tablet, as GetSystemMetrics above reports it, whose screen is wider than tall counts
    // as wide.
    if (GetSystemMetrics(SM_TABLETPC) == 0)
        return false;
    return ::GetSystemMetrics(SM_CXSCREEN) > ::GetSystemMetrics(SM_CYSCREEN);
}

bool PtInRect(const POINT& point, const RECT& rect)
{
    // Left and top edges are inside; right and bottom edges are outside.
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

int CompareGUID(const GUID& a, const GUID& b)
{
    // Orders field by field, Data1 first, so the order follows the numeric fields rather than the
    // bytes in memory.
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3 ? -1 : 1;
    for (size_t i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return a.Data4[i] < b.Data4[i] ? -1 : 1;
    return 0;
}

bool IsValidIP(const wchar_t* text)
{
    unsigned int parts[4];
    return IpParts(text, parts);
}

int CompareIP(const wchar_t* a, const wchar_t* b)
{
    unsigned int left[4], right[4];
    // Malformed text on either side compares as equal (0).
    if (!IpParts(a, left) || !IpParts(b, right))
        return 0;
    for (size_t i = 0; i < 4; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

bool GetUserFromProcessId(unsigned long processId, ustring& user, ustring& domain)
{
    const detail::unique_any<KernelHandleTraits> process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    detail::unique_any<KernelHandleTraits> token;
    if (!::OpenProcessToken(process.get(), TOKEN_QUERY, token.put()))
        return false;
    user.clear();
    domain.clear();
    DWORD size = 0;
    // This first call only asks for the needed size, so failing with ERROR_INSUFFICIENT_BUFFER is
    // expected.
    if (!::GetTokenInformation(token.get(), TokenUser, NULL, 0, &size) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<unsigned char> buffer(size);
    if (size < sizeof(TOKEN_USER) ||
        !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return false;
    const TOKEN_USER* tokenUser = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t name[256], domainName[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use = SidTypeUnknown;
    // Names longer than the 256-character buffers make the lookup fail, and the function then
    // returns false.
    if (!::LookupAccountSidW(NULL, tokenUser->User.Sid, name, &nameLength, domainName, &domainLength, &use))
        return false;
    user = name;
    domain = domainName;
    return true;
}

} // namespace ostrand
