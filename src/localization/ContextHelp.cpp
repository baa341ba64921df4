/*
 * Keeps a process-wide table that maps a name to a help file name. Names are registered with empty
 * values and looked up later. CContextHelpInstance::Ref loads the table once from a file beside
 * the executable and returns the phoenix singleton that holds it.
 */
#include "internal/platform.h"
#include <ostrand/localization/ContextHelp.h>

#include <mutex>

#include "localization/BesideExecutable.h"
#include "localization/PhoenixSingletonImpl.h"

namespace ostrand
{

template class CPhoenixSingleton<CContextHelp>;

CContextHelp::CContextHelp() {}
CContextHelp::CContextHelp(const CContextHelp& other) : CLanguageFile(other) {}
CContextHelp::~CContextHelp() {}

CContextHelp& CContextHelp::operator=(const CContextHelp& other)
{
    CLanguageFile::operator=(other);
    return *this;
}

ustring CContextHelp::GetHelpFileName(const wchar_t* name) const
{
    const Table::const_iterator found = m_mapTable.find(ustring(name));
    // An unknown name and a registered name without a file both give an empty string.
    return found == m_mapTable.end() ? ustring() : found->second;
}

void CContextHelp::RegisterClassW(const wchar_t* name)
{
    // emplace keeps an existing entry, so registering a name again leaves its file name as it was.
    m_mapTable.emplace(ustring(name), ustring());
}

bool CContextHelpInstance::m_bIsInitilized = false;

CContextHelp& CContextHelpInstance::Ref()
{
    static std::once_flag once;
    // Concurrent first callers wait until the load has finished; the flag is set before loading,
    // so it is true even when no file was found.
    std::call_once(once,
                   []
                   {
                       m_bIsInitilized = true;
                       detail::LoadBesideExecutable(CPhoenixSingleton<CContextHelp>::Ref(),
                                                    L"Help//ContextHelpMap.lng", NULL);
                   });
    return CPhoenixSingleton<CContextHelp>::Ref();
}

} // namespace ostrand
