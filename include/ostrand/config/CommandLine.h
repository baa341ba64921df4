// Command-line and environment parsing, and console text colours.
//
// Classes in this file: CCommandLineParser, CCommandLineParameters, CConsole.
//
// CCommandLineParser turns the argv/envp arrays of a program's entry point into two dictionaries whose
// keys are compared without regard to case: named parameters ("-name value", "/name", "--name") and
// environment variables ("NAME=value"). Nothing throws beyond allocation failures; malformed entries
// are skipped and every well-formed one is kept. Plain value class; no locks.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <map>

namespace ostrand
{

class OSTRAND_API CCommandLineParser
{
public:
    typedef std::map<ustring, ustring, LessStrNotCaseSensitiveW> map;

    // Parses both arrays (each ended by a null entry; a null array is empty). argv[0] is the program's
    // path. A parameter name is "-" or "/" followed by letters, digits or "?", or "--" followed by them
    // ("--" alone is the empty name). The entry after a name is its value unless it is a name itself;
    // a name without value maps to the empty text. A later occurrence of a name replaces the value.
    CCommandLineParser(wchar_t* const* argv, wchar_t* const* envp);

    // The value of parameter `name`. False when it is absent, or when it was given without a value and
    // `acceptEmpty` is false; `value` is emptied first.
    bool GetCommandLineArgument(const wchar_t* name, ustring& value, bool acceptEmpty) const;
    // The same on the environment captured at construction (not the live process environment).
    bool GetEnvironmentVariableW(const wchar_t* name, ustring& value, bool acceptEmpty) const;

    const map& GetAllCommandLineArguments() const { return m_mapArguments; }
    const map& GetAllEnvironmentVariables() const { return m_mapEnvironment; }

    // File name and extension of argv[0] (tool.exe for C:\bin\tool.exe).
    ustring GetExecutableName() const;

private:
    // False when an argument was a stray value or an environment entry had no "=".
    bool Initialize(wchar_t* const* argv, wchar_t* const* envp);
    void Clear();
    static bool ParseCommandLineParameterName(const wchar_t* text, ustring& name);
    static bool GetVariable(const map& variables, const wchar_t* name, ustring& value, bool acceptEmpty);

    ustring m_strDrive;
    ustring m_strDir;
    ustring m_strFileName;
    ustring m_strExt;
    map m_mapArguments;
    map m_mapEnvironment;
};

// A placeholder kept for source compatibility: it holds and does nothing.
class OSTRAND_API CCommandLineParameters
{
public:
    class OSTRAND_API CCommandLineParameter
    {
    };
};

// Colours of the text written to the process's console. The attribute is remembered in the object, not
// read back, so colours set by other code are overwritten by the next call. Every call returns false,
// quietly, when the process has no console or its output is not one (a pipe or a file). The destructor
// leaves the console grey on black.
class OSTRAND_API CConsole
{
public:
    // Foreground colours: bits 0-3 of the attribute.
    enum TextColor
    {
        TextBlack = 0,
        TextDarkBlue = FOREGROUND_BLUE,
        TextDarkGreen = FOREGROUND_GREEN,
        TextDarkCyan = FOREGROUND_GREEN | FOREGROUND_BLUE,
        TextDarkRed = FOREGROUND_RED,
        TextDarkMagenta = FOREGROUND_RED | FOREGROUND_BLUE,
        TextDarkYellow = FOREGROUND_RED | FOREGROUND_GREEN,
        TextGrey = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
        TextDarkGrey = FOREGROUND_INTENSITY,
        TextBlue = FOREGROUND_INTENSITY | FOREGROUND_BLUE,
        TextGreen = FOREGROUND_INTENSITY | FOREGROUND_GREEN,
        TextCyan = FOREGROUND_INTENSITY | FOREGROUND_GREEN | FOREGROUND_BLUE,
        TextRed = FOREGROUND_INTENSITY | FOREGROUND_RED,
        TextMagenta = FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_BLUE,
        TextYellow = FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_GREEN,
        TextWhite = FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE
    };
    // Background colours, already in bits 4-7.
    enum BkColor
    {
        BkBlack = 0,
        BkDarkBlue = BACKGROUND_BLUE,
        BkDarkGreen = BACKGROUND_GREEN,
        BkDarkCyan = BACKGROUND_GREEN | BACKGROUND_BLUE,
        BkDarkRed = BACKGROUND_RED,
        BkDarkMagenta = BACKGROUND_RED | BACKGROUND_BLUE,
        BkDarkYellow = BACKGROUND_RED | BACKGROUND_GREEN,
        BkGrey = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE,
        BkDarkGrey = BACKGROUND_INTENSITY,
        BkBlue = BACKGROUND_INTENSITY | BACKGROUND_BLUE,
        BkGreen = BACKGROUND_INTENSITY | BACKGROUND_GREEN,
        BkCyan = BACKGROUND_INTENSITY | BACKGROUND_GREEN | BACKGROUND_BLUE,
        BkRed = BACKGROUND_INTENSITY | BACKGROUND_RED,
        BkMagenta = BACKGROUND_INTENSITY | BACKGROUND_RED | BACKGROUND_BLUE,
        BkYellow = BACKGROUND_INTENSITY | BACKGROUND_RED | BACKGROUND_GREEN,
        BkWhite = BACKGROUND_INTENSITY | BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE
    };

    // Takes the standard output handle (not owned) and sets grey on black.
    CConsole();
    ~CConsole();
    CConsole(const CConsole&) = default;
    CConsole& operator=(const CConsole&) = default;

    // Attribute 0, then grey text on black.
    bool InitByDefault();
    // Replace the foreground / background bits and apply the whole attribute. The attribute is updated
    // even when applying it fails.
    bool SetTextColor(TextColor colour);
    bool SetBkColor(BkColor colour);
    unsigned short GetAttribute() const { return m_wAttribute; }

private:
    bool SetConsoleTextAttribute(unsigned short attribute);

    HANDLE m_hConsole;
    unsigned short m_wAttribute;
};

} // namespace ostrand
