// Helpers of the user-interface tests.
#pragma once

#include <ostrand/platform.h>

#include <string>

namespace testsupport
{

// Where the tests leave their pictures: the "pictures" folder of the build tree (created on demand).
inline std::wstring PicturePath(const wchar_t* name)
{
    const std::string unixPath = OSTRAND_PICTURE_DIR;
    std::wstring folder = L"Z:";
    for (char c : unixPath)
        folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    ::CreateDirectoryW(folder.c_str(), NULL);
    return folder + L"\\" + name;
}

} // namespace testsupport
