// INI files through the platform's private-profile functions.
//
// Classes in this file: CIniFile.
//
// CIniFile binds the private-profile functions to one file path. Reads of any length come back whole
// (the buffers grow until nothing is cut). Nothing throws for a missing file, section or key: reads give
// the default or an empty list, writes return false. The file format is the platform's own; keys and
// values have the blanks around "=" trimmed by it. The object takes no lock.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <vector>

namespace ostrand
{

class OSTRAND_API CIniFile
{
public:
    // What one line of INI text is (TranslateSection).
    enum EType
    {
        TypeSection = 0,
        TypeEntry = 1,
        TypeEmpty = 2
    };

    explicit CIniFile(const wchar_t* fileName);
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = default;
    CIniFile& operator=(const CIniFile&) = default;

    const ustring& GetFileName() const { return m_strFileName; }

    // The value of `key`, whole whatever its length, or `defaultValue` when it is missing.
    ustring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) const;
    // The platform's reading of the value as an integer (leading digits), or `defaultValue`.
    int GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const;
    bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    bool WriteInt(const wchar_t* section, const wchar_t* key, int value) const;
    bool DeleteEntry(const wchar_t* section, const wchar_t* key) const;
    bool DeleteSection(const wchar_t* section) const;

    // The section names in file order; empty for a missing file. An empty section name ("[]") ends the
    // list, because the platform returns the names as a zero-separated list.
    void EnumSections(std::vector<ustring>& sections) const;
    // The keys of `section` in file order (a line without "=" counts as a key); values are not returned.
    void EnumEntries(const wchar_t* section, std::vector<ustring>& keys) const;

    // Classifies one line: a comment starts at the first ";"; a "[" followed later by "]" makes a section
    // named by the text between them; otherwise a non-empty text is an entry whose name is the text
    // before the first "=" and whose value is the text up to a second "=" (a=b=c gives a and b). Blanks
    // are kept. `name` and `value` are emptied first.
    static EType TranslateSection(const ustring& line, ustring& name, ustring& value);

private:
    ustring m_strFileName;
};

} // namespace ostrand
