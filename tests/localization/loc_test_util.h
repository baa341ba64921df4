// Helpers of the localization tests: language files as bytes, a private folder, and access to the
// tables that the classes keep for their derived classes.
#pragma once

#include <ostrand/localization/ContextHelp.h>
#include <ostrand/localization/Translator.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace loctest
{

// The table of any language file, and the protected load of an open file.
struct Table : ostrand::CTranslator
{
    using CLanguageFile::LoadLanguageFile;
    using CLanguageFile::m_mapTable;
};

// Raw bytes: UTF-16 little-endian units, after the mark FF FE when `mark`.
inline std::string Utf16(const std::wstring& units, bool mark = true)
{
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    for (wchar_t c : units)
    {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

inline std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << ::GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(bytes.empty() ||
                ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL));
    ::CloseHandle(file);
}

inline std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A fresh folder under the temporary folder, removed with what it holds (one level deep).
class TempFolder
{
public:
    TempFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        static unsigned counter = 0;
        m_path = std::wstring(temp) + L"ostrand-loc-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        ::CreateDirectoryW(m_path.c_str(), NULL);
    }
    ~TempFolder()
    {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((m_path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE)
        {
            do
                ::DeleteFileW((m_path + L"\\" + data.cFileName).c_str());
            while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(m_path.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring operator/(const wchar_t* name) const { return m_path + L"\\" + name; }
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

inline Pairs PairsOf(const ostrand::CLanguageFile::Table& table)
{
    Pairs pairs;
    for (const auto& entry : table)
        pairs.emplace_back(entry.first, entry.second);
    return pairs;
}

} // namespace loctest
