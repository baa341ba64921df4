/*
 * Reads and writes an INI file through the platform's private-profile calls, each call naming the
 * file stored at construction. Reads whose length is not known in advance go through ReadGrowing,
 * which retries with a doubled buffer until the text fits. Section and key listings then hand the
 * zero-separated list the platform returns to ustring::split. TranslateSection works on a single
 * line of text without touching the file, sorting it into a section header, an entry or an empty
 * line.
 */
#include "internal/platform.h"
#include <ostrand/config/IniFile.h>

#include <vector>

namespace ostrand
{
namespace
{

// Calls `read(buffer, size)` with a buffer that starts at 64 characters and doubles while the result is
// size - `truncated`, the platform's sign that the text did not fit. Returns the text read (zeros kept).
template <class Read> ustring ReadGrowing(DWORD truncated, Read read)
{
    std::vector<wchar_t> buffer(64);
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = read(buffer.data(), size);
        // Worked: a 100-character value first comes back as 63 characters in 64 slots, and 63 + 1
        // equals 64, so the buffer grows to 128. Then 100 + 1 differs from 128 and the 100
        // characters are returned. The 0x40000000 cap ends the doubling, and size - 1 characters
        // are returned.
        if (n + truncated != size || size >= 0x40000000u)
            return ustring(buffer.data(), n < size ? n : size - 1);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

} // namespace

CIniFile::CIniFile(const wchar_t* fileName) : m_strFileName(fileName) {}

CIniFile::~CIniFile() = default;

ustring CIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) const
{
    // With a null section or key the platform returns a list, whose truncation shows as size - 2.
    const ustring text = ReadGrowing(section == NULL || key == NULL ? 2 : 1,
                                     [&](wchar_t* buffer, DWORD size) {
                                         return ::GetPrivateProfileStringW(section, key, defaultValue, buffer,
                                                                           size, m_strFileName.c_str());
                                     });
    // Rebuilding from c_str keeps only the text before the first zero, so a list read with a null
    // section or key yields only its first name.
    return ustring(text.c_str());
}

int CIniFile::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const
{
    return static_cast<int>(::GetPrivateProfileIntW(section, key, defaultValue, m_strFileName.c_str()));
}

bool CIniFile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    return ::WritePrivateProfileStringW(section, key, value, m_strFileName.c_str()) != FALSE;
}

bool CIniFile::WriteInt(const wchar_t* section, const wchar_t* key, int value) const
{
    ustring text;
    text.sprintf(L"%d", value);
    return WriteString(section, key, text.c_str());
}

bool CIniFile::DeleteEntry(const wchar_t* section, const wchar_t* key) const
{
    return ::WritePrivateProfileStringW(section, key, NULL, m_strFileName.c_str()) != FALSE;
}

bool CIniFile::DeleteSection(const wchar_t* section) const
{
    return ::WritePrivateProfileSectionW(section, NULL, m_strFileName.c_str()) != FALSE;
}

void CIniFile::EnumSections(std::vector<ustring>& sections) const
{
    sections.clear();
    const ustring list =
        ReadGrowing(2, [&](wchar_t* buffer, DWORD size)
                    { return ::GetPrivateProfileSectionNamesW(buffer, size, m_strFileName.c_str()); });
    ustring::split(list, sections);
}

void CIniFile::EnumEntries(const wchar_t* section, std::vector<ustring>& keys) const
{
    keys.clear();
    const ustring list =
        ReadGrowing(2, [&](wchar_t* buffer, DWORD size)
                    { return ::GetPrivateProfileSectionW(section, buffer, size, m_strFileName.c_str()); });
    std::vector<ustring> lines;
    ustring::split(list, lines);
    // A line with no '=' makes find return npos, so the whole line is kept as the key.
    for (const ustring& line : lines)
        keys.push_back(line.substr(0, line.find(L'=')));
}

CIniFile::EType CIniFile::TranslateSection(const ustring& line, ustring& name, ustring& value)
{
    name.clear();
    value.clear();
    // Anything from the first ';' on is dropped before brackets or '=' are looked for. Example:
    // "[Main] ; x" gives section "Main", and "size=3" gives name "size" with value "3". A ']' that
    // comes before '[' falls through to entry parsing.
    const ustring text = line.substr(0, line.find(L';'));
    const size_t open = text.find(L'[');
    const size_t close = text.find(L']');
    if (open != ustring::npos && close != ustring::npos && close > open)
    {
        name = text.substr(open + 1, close - open - 1);
        return TypeSection;
    }
    std::vector<ustring> parts;
    ustring::split(text, L'=', parts, false);
    if (parts.empty())
        return TypeEmpty;
    name = parts[0];
    if (parts.size() > 1)
        value = parts[1];
    return TypeEntry;
}

} // namespace ostrand
