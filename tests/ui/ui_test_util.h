// Helpers of the user-interface tests.
#pragma once

#include <ostrand/platform.h>

#include <string>

namespace testsupport
{

inline int ScreenDpi()
{
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    return dpi;
}

// Dispatches this thread's messages for at least `milliseconds`, so that its windows have painted.
inline void Pump(int milliseconds = 0)
{
    const DWORD end = ::GetTickCount() + milliseconds;
    do
        for (MSG msg; ::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);)
            ::DispatchMessageW(&msg);
    while (static_cast<int>(end - ::GetTickCount()) > 0 && (::Sleep(5), true));
}

// Where the tests leave their pictures: the "pictures" folder of the build tree (created on demand).
inline std::wstring PicturePath(const std::wstring& name)
{
    const std::string unixPath = OSTRAND_PICTURE_DIR;
    std::wstring folder = L"Z:";
    for (char c : unixPath)
        folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    ::CreateDirectoryW(folder.c_str(), NULL);
    return folder + L"\\" + name;
}

// "<stem>-<dpi>dpi.png" in the pictures folder.
inline std::wstring DpiPicturePath(const std::wstring& stem)
{
    return PicturePath(stem + L"-" + std::to_wstring(ScreenDpi()) + L"dpi.png");
}

} // namespace testsupport
