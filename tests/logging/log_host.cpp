// A host that knows nothing of the library: it loads a plug-in that logs, and either returns from main
// with the plug-in loaded ("exit") or unloads it ("unload", "close-unload": the plug-in closes its
// channels first). It writes "<LogEntries result> <ms that FreeLibrary took> <ostrand.dll still loaded>"
// into the result file before it returns.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 7)
        return 2;
    const wchar_t *plugin = argv[1], *mode = argv[2], *folder = argv[3], *prefix = argv[4], *result = argv[6];
    const int entries = _wtoi(argv[5]);
    const HMODULE module = ::LoadLibraryW(plugin);
    using LogEntries = int (*)(const wchar_t*, const wchar_t*, int, int, int);
    const FARPROC proc = module != NULL ? ::GetProcAddress(module, "LogEntries") : NULL;
    const LogEntries log = reinterpret_cast<LogEntries>(reinterpret_cast<void*>(proc));
    if (log == NULL)
        return 3;
    const int logged = log(folder, prefix, 3, entries, std::wcscmp(mode, L"close-unload") == 0);
    ULONGLONG ms = 0;
    if (std::wcscmp(mode, L"exit") != 0)
    {
        const ULONGLONG start = ::GetTickCount64();
        ::FreeLibrary(module);
        ms = ::GetTickCount64() - start;
        ::Sleep(300); // a worker left running in the unloaded code would crash the host now
    }
    FILE* f = _wfopen(result, L"w");
    if (f == NULL)
        return 4;
    std::fprintf(f, "%d %llu %d\n", logged, ms, ::GetModuleHandleW(L"ostrand.dll") != NULL);
    std::fclose(f);
    return 0;
}
