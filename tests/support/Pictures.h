// Where the tests that draw leave their pictures, named by the display density. The including target
// defines OSTRAND_PICTURE_DIR, the Linux path of the folder.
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
