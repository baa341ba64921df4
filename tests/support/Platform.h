// Which platform the tests run on. Where Wine answers a call differently from Windows, a test accepts
// the Windows answer on Windows and Wine's under Wine, so the suite runs unchanged on both.
#pragma once

#include <ostrand/platform.h>

namespace testsupport
{

// True under Wine: its ntdll exports wine_get_version, which Windows' never does.
inline bool IsWine()
{
    static const bool wine = []
    {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != NULL && ::GetProcAddress(ntdll, "wine_get_version") != NULL;
    }();
    return wine;
}

// The answer expected here: `wine` under Wine, `windows` elsewhere.
template <class T> T OnPlatform(T windows, T wine)
{
    return IsWine() ? wine : windows;
}

} // namespace testsupport
