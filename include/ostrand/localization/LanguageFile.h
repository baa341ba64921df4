// Language files: tables of text pairs kept in a small UTF-16 file format.
//
// Classes in this file: CLanguageFile.
//
// A language file is UTF-16 little-endian text that starts with the byte-order mark FF FE and holds
// one text per line, each written as "[" text "]"; brackets inside a text belong to it. Lines pair up
// in order, key then value; an odd last line is ignored and a later pair overwrites an earlier one with
// the same key. Inside a text a backslash followed by "r" stands for a carriage return and one followed
// by "n" for a line feed; nothing else is escaped, not even the backslash. Files are written with CR LF
// after every line; on reading CR LF, a lone CR and a lone LF all end a line.
//
// Failures: a file shorter than two bytes or without the mark throws CWinException with error 13
// (ERROR_INVALID_DATA), the function "ostrand::CLanguageFile::LoadLanguageFile" and the file
// "Translator". A file with any malformed line (an empty line, a line without its brackets) loads as an
// empty table without an error: such a file has been damaged by hand and no part of it is trusted.
// Errors of the file itself are thrown by CFile.
//
// Threads: no locks; one object is used by one thread at a time.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <map>

namespace ostrand
{

class CFile;

class OSTRAND_API CLanguageFile
{
public:
    // Source text to replacement, ordered by ustring's ordinal code-unit comparison.
    typedef std::map<ustring, ustring> Table;

    CLanguageFile();
    CLanguageFile(const CLanguageFile& other);
    CLanguageFile(CLanguageFile&& other) noexcept;
    CLanguageFile& operator=(const CLanguageFile& other);
    CLanguageFile& operator=(CLanguageFile&& other) noexcept;
    ~CLanguageFile();

    // Replaces the table with the file's pairs. False, with the table untouched, when the file or its
    // folder does not exist (errors 2 and 3); every other failure throws (see above).
    bool LoadLanguageFile(const wchar_t* path);
    // Creates or overwrites `path` with the table, in key order. Throws on failure.
    void SaveLanguageFile(const wchar_t* path);

protected:
    // Reads `file` from its start. The table is emptied first, also when the load then throws.
    void LoadLanguageFile(CFile& file);
    // Truncates `file`, writes the table and closes the file.
    void SaveLanguageFile(CFile& file);

    Table m_mapTable;
};

} // namespace ostrand
