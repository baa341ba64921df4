// Display and system queries: monitor density, scale factors, scaled system metrics, icon sizes, and a
// few comparisons (GUIDs, IPv4 texts, point in rectangle) plus the account that runs a process.
//
// Functions in this file: GetDPI, GetSystemScaleFactor, GetSystemScaleFactorImpl, GetScaleFactor,
// GetSystemMetrics, FindAppropriateIconSize, LoadIconW, IsWideScreen, PtInRect, CompareGUID, IsValidIP,
// CompareIP, GetUserFromProcessId.
//
// Nothing here throws. The density and the system scale factor are computed once per process (thread-safe
// one-time initialisation) and read afterwards; a change of monitor or of the Windows scale setting while
// the process runs is not noticed.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <cstddef>
#include <vector>

namespace ostrand
{

// The monitor's physical density in dots per inch, from the EDID of the first present monitor that has
// a usable one (its first detailed timing: the larger of the pixel counts over the larger of the image
// sizes, rounded). Without one: LOGPIXELSY of the screen.
OSTRAND_API unsigned int GetDPI();
// LOGPIXELSY / 96 of the screen, i.e. the scaling Windows itself applies (1.0 without a screen DC).
// GetSystemScaleFactor caches it; GetSystemScaleFactorImpl asks every time.
OSTRAND_API float GetSystemScaleFactor();
OSTRAND_API float GetSystemScaleFactorImpl();
// max(96, GetDPI()) / 96, divided by GetSystemScaleFactor() when `relativeToSystem`: the factor by which
// the library scales its own windows so that they keep their physical size.
OSTRAND_API float GetScaleFactor(bool relativeToSystem);

// The Win32 GetSystemMetrics with the caption height scaled up by GetScaleFactor(true), the icon sizes
// scaled and snapped to the standard icon sizes (16, 24, 32, 48, 64, 96, 128, 256), and SM_TABLETPC
// reported as 0 when the REG_DWORD "SuppressTabletMode" under HKEY_CURRENT_USER in
// RegGetDefaultKeyName(NULL, NULL, "GlobalSettings\General") is non-zero.
OSTRAND_API int GetSystemMetrics(int index);

// `size` when it is a candidate or when there are fewer than two distinct candidates; else the largest
// candidate below `size`, or the smallest candidate when all are larger.
OSTRAND_API int FindAppropriateIconSize(int size, const int* sizes, size_t count);
OSTRAND_API int FindAppropriateIconSize(int size, const std::vector<int>& sizes);

// LoadImageW of the icon resource `id` (taken as 16 bits) at cx x cy. The caller owns the icon unless
// `flags` holds LR_SHARED; NULL when it cannot be loaded.
OSTRAND_API HICON LoadIconW(HINSTANCE module, unsigned int id, int cx, int cy, unsigned int flags);

// A tablet (GetSystemMetrics(SM_TABLETPC) non-zero) held in landscape.
OSTRAND_API bool IsWideScreen();

// left <= x < right and top <= y < bottom.
OSTRAND_API bool PtInRect(const POINT& point, const RECT& rect);

// -1, 0 or 1 over Data1, Data2, Data3 (unsigned) and then the bytes of Data4.
OSTRAND_API int CompareGUID(const GUID& a, const GUID& b);

// Four dot-separated decimal parts of at most 255 each. A part may be empty (it counts as 0) and a
// single trailing dot is ignored, so "1..2.3" and "1.2.3.4." are valid.
OSTRAND_API bool IsValidIP(const wchar_t* text);
// -1, 0 or 1 comparing the parts numerically from the first; 0 when either text is not valid.
OSTRAND_API int CompareIP(const wchar_t* a, const wchar_t* b);

// The account name and domain of the user that runs the process. False when the process or its token
// cannot be opened or the account cannot be looked up; `user` and `domain` are then left as they were,
// or empty once the token has been read.
OSTRAND_API bool GetUserFromProcessId(unsigned long processId, ustring& user, ustring& domain);

} // namespace ostrand
