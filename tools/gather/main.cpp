// ostrand-gather MODULE OUT.lng [EXISTING.lng]
//
// Writes the translation template of an application: every string, dialog text and menu text of MODULE
// (an .exe or .dll, loaded as data only, so none of its code runs), with the translations of
// EXISTING.lng kept and new texts left empty. A translator fills in the empty lines and the result is
// put beside the executable as xRU.lng.
#include <ostrand/errors/Exception.h>
#include <ostrand/localization/Translator.h>

#include <cstdio>
#include <string>

#include "internal/unique_any.h"

namespace
{

class CTemplate : public ostrand::CTranslator
{
public:
    size_t Count() const { return m_mapTable.size(); }
    // An icon or bitmap control of a dialog template names its image by number; its window text is then
    // U+FFFF and the number, which is no text a translator could translate.
    void DropResourceReferences()
    {
        for (Table::iterator entry = m_mapTable.begin(); entry != m_mapTable.end();)
            entry = !entry->first.empty() && entry->first[0] == 0xFFFF ? m_mapTable.erase(entry) : ++entry;
    }
    size_t Translated() const
    {
        size_t n = 0;
        for (const Table::value_type& entry : m_mapTable)
            n += entry.second.empty() ? 0 : 1;
        return n;
    }
};

// MODULE as a full path. The loader searches a bare or relative name in the tool's own folder before the
// current one, so "ostrand-gather ostrand.dll ..." would read the library beside the tool instead of the
// file the user named.
std::wstring FullPath(const wchar_t* path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = ::GetFullPathNameW(path, static_cast<DWORD>(full.size()), &full[0], NULL);
        if (n == 0)
            return path;
        if (n < full.size())
        {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

int Run(int argc, wchar_t** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: ostrand-gather MODULE OUT.lng [EXISTING.lng]\n");
        return 2;
    }
    CTemplate table;
    if (argc == 4 && !table.LoadLanguageFile(argv[3]))
    {
        std::fprintf(stderr, "ostrand-gather: %ls not found\n", argv[3]);
        return 1;
    }
    ostrand::detail::unique_hmodule module(
        ::LoadLibraryExW(FullPath(argv[1]).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
    {
        std::fprintf(stderr, "ostrand-gather: cannot load %ls (error %lu)\n", argv[1], ::GetLastError());
        return 1;
    }
    table.Gather(module.get());
    table.DropResourceReferences();
    table.SaveLanguageFile(argv[2]);
    std::printf("%ls: %u texts, %u of them translated\n", argv[2], static_cast<unsigned>(table.Count()),
                static_cast<unsigned>(table.Translated()));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const ostrand::CStdException& e)
    {
        ostrand::ustring message;
        e.GetErrorMessage(message);
        std::fprintf(stderr, "ostrand-gather: %ls failed (%ls): %ls\n", e.GetFunction().c_str(),
                     e.GetErrorCodeStr().c_str(), message.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ostrand-gather: %s\n", e.what());
    }
    return 1;
}
