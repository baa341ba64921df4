// Helpers of the localization tests: language files as bytes, a private folder, the classes' tables.
#pragma once

#include <ostrand/localization/ContextHelp.h>
#include <ostrand/localization/Translator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace loctest
{

struct Table : ostrand::CTranslator // a translator whose table the tests can read and fill
{
    using CLanguageFile::m_mapTable;
};

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

inline Pairs PairsOf(const ostrand::CLanguageFile::Table& table)
{
    return Pairs(table.begin(), table.end());
}

// UTF-16 little-endian units, after the mark FF FE when `mark`.
inline std::string Utf16(const std::wstring& units, bool mark = true)
{
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (wchar_t c : units)
        bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
}

inline std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

inline std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    const std::wstring file(path, ::GetModuleFileNameW(NULL, path, MAX_PATH));
    return file.substr(0, file.find_last_of(L'\\'));
}

// A fresh folder under the temporary folder, removed with what it holds.
class TempFolder
{
public:
    TempFolder()
    {
        static unsigned counter = 0;
        wchar_t temp[MAX_PATH] = {};
        m_path = std::wstring(temp, ::GetTempPathW(MAX_PATH, temp)) + L"ostrand-loc-" +
                 std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        ::CreateDirectoryW(m_path.c_str(), NULL);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring operator/(const wchar_t* name) const { return m_path + L"\\" + name; }
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

} // namespace loctest
