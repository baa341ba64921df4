/*
 * Wraps one loaded module handle with value semantics. The constructor loads the module by file
 * name. A copy takes an extra loader reference on the same module, a move hands the handle over
 * and leaves NULL behind, and each instance releases its own reference through
 * detail::unique_hmodule. FindProc looks up exports by a UTF-8 name.
 */
#include "internal/platform.h"
#include <ostrand/system/Library.h>
#include <ostrand/text/ustring.h>

#include <string>
#include <utility>

#include "internal/throw.h"
#include "internal/unique_any.h"

namespace ostrand
{

namespace
{
// One more loader reference on a module that this process has loaded; NULL stays NULL.
HMODULE AddReference(HMODULE module)
{
    if (module == NULL)
        return NULL;
    HMODULE again = NULL;
    // An HMODULE is the module's base address, so looking it up by address with this flag adds a
    // reference to that module without needing its file name.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module),
                              &again))
        OSTRAND_THROW_LAST_ERROR(L"GetModuleHandleEx");
    return again;
}
} // namespace

CLibrary::CLibrary(const wchar_t* fileName) : m_hModule(::LoadLibraryW(fileName))
{
    if (m_hModule == NULL)
        OSTRAND_THROW_LAST_ERROR(L"LoadLibrary");
}

CLibrary::~CLibrary()
{
    detail::unique_hmodule released(m_hModule);
}

CLibrary::CLibrary(const CLibrary& other) : m_hModule(AddReference(other.m_hModule)) {}

CLibrary& CLibrary::operator=(const CLibrary& other)
{
    if (this != &other)
    {
        // The new reference is taken before the old one is released, so a throw from AddReference
        // leaves this object unchanged.
        detail::unique_hmodule taken(AddReference(other.m_hModule));
        detail::unique_hmodule previous(m_hModule);
        m_hModule = taken.release();
    }
    return *this;
}

CLibrary::CLibrary(CLibrary&& other) noexcept : m_hModule(std::exchange(other.m_hModule, HMODULE(NULL))) {}

CLibrary& CLibrary::operator=(CLibrary&& other) noexcept
{
    if (this != &other)
    {
        detail::unique_hmodule previous(m_hModule);
        m_hModule = std::exchange(other.m_hModule, HMODULE(NULL));
    }
    return *this;
}

FARPROC CLibrary::FindProc(const wchar_t* name, bool required) const
{
    // GetProcAddress takes only narrow names, so the wide export name is converted to UTF-8 first.
    const std::string utf8 = ustring::WideCharToMultiByte(ustring(name), CP_UTF8, 0);
    FARPROC proc = ::GetProcAddress(m_hModule, utf8.c_str());
    if (proc == NULL && required)
        OSTRAND_THROW_LAST_ERROR(L"GetProcAddress");
    return proc;
}

} // namespace ostrand
