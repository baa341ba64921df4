// The context-help map: names of windows to the names of their help files.
//
// Classes in this file: CContextHelp, CContextHelpInstance.
//
// The map is a language file (see LanguageFile.h) of name and help-file pairs. Names asked for with
// RegisterClassW that are not yet in the map are added with an empty help file, so the map can be saved
// as a template for the help authors.
//
// Threads: no locks; the instance is used by one thread at a time.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/localization/LanguageFile.h>
#include <ostrand/localization/PhoenixSingleton.h>
#include <ostrand/text/ustring.h>

namespace ostrand
{

class OSTRAND_API CContextHelp : public CLanguageFile
{
public:
    CContextHelp();
    CContextHelp(const CContextHelp& other);
    CContextHelp& operator=(const CContextHelp& other);
    virtual ~CContextHelp();

    // The help file mapped to `name` (exact, case-sensitive), or the empty string.
    ustring GetHelpFileName(const wchar_t* name) const;
    // Adds `name` with an empty help file; an existing entry keeps its help file.
    void RegisterClassW(const wchar_t* name);
};

extern template class OSTRAND_API CPhoenixSingleton<CContextHelp>;

// The process-wide map. The first Ref() loads "Help//ContextHelpMap.lng" below the executable's folder,
// once per process whatever the outcome; concurrent first calls each wait for that load.
class OSTRAND_API CContextHelpInstance
{
public:
    static CContextHelp& Ref();

private:
    CContextHelpInstance() = delete;
    static bool m_bIsInitilized;
};

} // namespace ostrand
