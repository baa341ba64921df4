// A file that includes the library first and then uses the <windows.h> names the library's headers must
// leave alone: the generic A/W macros and what a full <windows.h> declares.
#include <ostrand/ostrand.h>

#include <windows.h>

#if defined(WIN32_LEAN_AND_MEAN) || !defined(ShellExecute) || !defined(SendMessage)
#error "the library's headers changed the application's <windows.h> configuration"
#endif

#include <cstdio>

#include "consumer.h"

namespace
{
int RunOstrandFirst()
{
    ostrand::ustring text;
    text.sprintf(L"%s %d", L"ostrand", 7);
    if (text != L"ostrand 7")
        return 1;

    std::vector<ostrand::ustring> parts;
    ostrand::ustring::split(ostrand::ustring(L"a,b,c"), L',', parts, false);
    if (parts.size() != 3)
        return 2;

    try
    {
        ostrand::CWinException(__LINE__, L"consumer", L"CreateFile", ERROR_ACCESS_DENIED).Throw();
        return 3;
    }
    catch (const ostrand::CStdException& e)
    {
        ostrand::CStdException::CExInfo info(e);
        if (info.GetErrorCodeStr() != L"5" || info.GetFunction() != L"CreateFile" ||
            info.GetSource() != L"Win32")
            return 4;
    }

    if (LoadIcon(NULL, IDI_WARNING) == NULL)
        return 5;
    PostThreadMessage(GetCurrentThreadId(), WM_APP + 1, 42, 0);
    MSG msg = {};
    if (GetMessage(&msg, NULL, 0, 0) <= 0 || msg.message != WM_APP + 1 || msg.wParam != 42)
        return 6;
    // A message-only window created through the W name answers the generic name.
    HWND window = CreateWindowExW(0, L"STATIC", text.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (window == NULL)
        return 7;
    LRESULT length = SendMessage(window, WM_GETTEXTLENGTH, 0, 0);
    DestroyWindow(window);
    if (length != static_cast<LRESULT>(text.size()))
        return 8;
    return 0;
}
} // namespace

int main()
{
    int failed = RunOstrandFirst();
    if (failed == 0)
        failed = RunWindowsFirst();
    if (failed != 0)
    {
        std::printf("consumer check %d failed\n", failed);
        return failed;
    }
    std::printf("consumer ok, ostrand %ls\n", ostrand::GetLibraryVersion());
    return 0;
}
