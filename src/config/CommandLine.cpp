/*
 * Parses a program's argv and envp into two name-to-value maps and the executable's path parts,
 * which the getters then query. Initialize clears everything first, so a parser can be filled
 * again. Arguments are names led by '-', '--' or '/', each with an optional value after it.
 */
#include "internal/platform.h"
#include <ostrand/config/CommandLine.h>
#include <ostrand/system/File.h>

#include <cwctype>

namespace ostrand
{

CCommandLineParser::CCommandLineParser(wchar_t* const* argv, wchar_t* const* envp)
{
    Initialize(argv, envp);
}

bool CCommandLineParser::GetCommandLineArgument(const wchar_t* name, ustring& value, bool acceptEmpty) const
{
    return GetVariable(m_mapArguments, name, value, acceptEmpty);
}

bool CCommandLineParser::GetEnvironmentVariableW(const wchar_t* name, ustring& value, bool acceptEmpty) const
{
    return GetVariable(m_mapEnvironment, name, value, acceptEmpty);
}

ustring CCommandLineParser::GetExecutableName() const
{
    ustring name;
    CFile::MakePath(name, NULL, NULL, m_strFileName.c_str(), m_strExt.c_str());
    return name;
}

// Returns false when any argument cannot be read as a name, or any environment entry lacks '=';
// everything else is still stored. argv[0] supplies the drive, directory, file name and extension.
bool CCommandLineParser::Initialize(wchar_t* const* argv, wchar_t* const* envp)
{
    Clear();
    size_t errors = 0;
    if (argv != NULL && argv[0] != NULL)
    {
        CFile::SplitPath(argv[0], m_strDrive, m_strDir, m_strFileName, m_strExt);
        ustring name, next;
        for (wchar_t* const* arg = argv + 1; *arg != NULL; ++arg)
        {
            if (!ParseCommandLineParameterName(*arg, name))
            {
                ++errors;
                continue;
            }
            // An argument becomes the value only when it is not itself a name: "-out a.txt -v"
            // gives out=a.txt and an empty v. A repeated name keeps its last value.
            if (arg[1] != NULL && !ParseCommandLineParameterName(arg[1], next))
                m_mapArguments[name] = *++arg;
            else
                m_mapArguments[name].clear();
        }
    }
    if (envp == NULL)
        return errors == 0;
    for (wchar_t* const* entry = envp; *entry != NULL; ++entry)
    {
        const ustring text(*entry);
        // Only the first '=' splits, so "A=b=c" maps A to "b=c".
        const size_t equals = text.find(L'=');
        if (equals == ustring::npos)
            ++errors;
        else
            m_mapEnvironment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return errors == 0;
}

void CCommandLineParser::Clear()
{
    m_strDrive.clear();
    m_strDir.clear();
    m_strFileName.clear();
    m_strExt.clear();
    m_mapArguments.clear();
    m_mapEnvironment.clear();
}

bool CCommandLineParser::ParseCommandLineParameterName(const wchar_t* text, ustring& name)
{
    name.clear();
    // Rejects null, a single character and anything not starting with '-' or '/'. Every character
    // after the prefix must be alphanumeric or '?'.
    if (text == NULL || text[0] == L'\0' || text[1] == L'\0' || (text[0] != L'-' && text[0] != L'/'))
        return false;
    const size_t start = text[0] == L'-' && text[1] == L'-' ? 2 : 1;
    for (const wchar_t* p = text + start; *p != L'\0'; ++p)
        if (!std::iswalnum(*p) && *p != L'?')
            return false;
    name = text + start;
    return true;
}

bool CCommandLineParser::GetVariable(const map& variables, const wchar_t* name, ustring& value,
                                     bool acceptEmpty)
{
    value.clear();
    const map::const_iterator found = variables.find(ustring(name));
    // A stored empty value counts as absent unless acceptEmpty is set. The value is empty whenever
    // false is returned.
    if (found == variables.end() || (found->second.empty() && !acceptEmpty))
        return false;
    value = found->second;
    return true;
}

} // namespace ostrand
