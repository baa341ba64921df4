// The owning wrapper of a loaded module, and run-time binding of its functions.
//
// Classes in this file: CLibrary.
//
// A CLibrary holds one loader reference on its module and gives it back in its destructor. Copies share
// the module through the loader's own reference count: a copy takes one more reference (so each object
// frees exactly the one it took), a move hands the reference over and leaves the source empty.
// Failures throw CWinException with the file "Library": "LoadLibrary" when the module cannot be loaded,
// "GetProcAddress" when a required function is missing, "GetModuleHandleEx" when a copy cannot take
// its reference.
//
// Threads: no locks; the loader serialises the calls themselves.
#pragma once

#include <ostrand/platform.h>

namespace ostrand
{

class OSTRAND_API CLibrary
{
public:
    // LoadLibraryW(fileName); throws "LoadLibrary" with GetLastError() when it fails.
    explicit CLibrary(const wchar_t* fileName);
    virtual ~CLibrary();

    CLibrary(const CLibrary& other);
    CLibrary& operator=(const CLibrary& other);
    CLibrary(CLibrary&& other) noexcept;
    CLibrary& operator=(CLibrary&& other) noexcept;

    HMODULE GetModule() const { return m_hModule; }

    // Looks `name` up (converted to UTF-8) and stores the address, possibly null, in `target`. When
    // `required` is true a missing function throws "GetProcAddress" with GetLastError().
    template <class T> void GetProcAddress(const wchar_t* name, T& target, bool required)
    {
        target = reinterpret_cast<T>(reinterpret_cast<void*>(FindProc(name, required)));
    }

private:
    FARPROC FindProc(const wchar_t* name, bool required) const;

    HMODULE m_hModule;
};

} // namespace ostrand
