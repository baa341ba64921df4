// Replaces one imported function of a loaded module for as long as the hook lives, by rewriting the
// module's import address table. Tests use it to make a system call answer as Windows does where Wine
// cannot be brought to (an option Windows refuses), or to see what the library passed to the call.
#pragma once

#include <ostrand/platform.h>

#include <cstring>

namespace testsupport
{

class ImportHook
{
public:
    // Hooks `function` of `dll` as `module` imports it (by name); Installed() tells whether it was found.
    ImportHook(HMODULE module, const char* dll, const char* function, void* replacement)
    {
        auto* base = reinterpret_cast<unsigned char*>(module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (dir.VirtualAddress == 0)
            return;
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             imp->Name != 0; ++imp)
        {
            if (::lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slots)
            {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                {
                    m_slot = &slots->u1.Function;
                    m_original = *m_slot;
                    Write(reinterpret_cast<ULONGLONG>(replacement));
                    return;
                }
            }
        }
    }
    ~ImportHook()
    {
        if (m_slot != nullptr)
            Write(m_original);
    }
    bool Installed() const { return m_slot != nullptr; }
    // The function the import pointed to before the hook.
    template <class F> F Original() const { return reinterpret_cast<F>(m_original); }

    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

private:
    void Write(ULONGLONG value)
    {
        DWORD old = 0;
        ::VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &old);
        *m_slot = value;
        ::VirtualProtect(m_slot, sizeof *m_slot, old, &old);
    }
    ULONGLONG* m_slot = nullptr;
    ULONGLONG m_original = 0;
};

} // namespace testsupport
