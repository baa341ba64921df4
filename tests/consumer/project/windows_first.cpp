// A file that includes <windows.h> before the library, as existing programs do, and uses the generic
// Win32 names beside library calls. WIN32_LEAN_AND_MEAN keeps the old <winsock.h> out of <windows.h>,
// which the library's <winsock2.h> must precede. UNICODE comes from ostrand::ostrand, not from here.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <ostrand/ostrand.h>

#include "consumer.h"

static_assert(sizeof(TCHAR) == sizeof(wchar_t), "ostrand::ostrand makes its users Unicode programs");

namespace
{
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(window, message, wParam, lParam);
}
} // namespace

int RunWindowsFirst()
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandle(NULL);
    wc.lpszClassName = TEXT("OstrandConsumer");
    wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    if (wc.hIcon == NULL)
        return 10;
    if (RegisterClass(&wc) == 0)
        return 11;
    HWND window =
        CreateWindow(wc.lpszClassName, TEXT(""), 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
    if (window == NULL)
        return 12;

    // The text travels through the generic and the W name: both must be the wide call.
    ostrand::ustring text;
    text.sprintf(L"port %s at %d baud", L"COM5", 115200);
    SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    wchar_t buffer[64] = {};
    SendMessageW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
    if (text != buffer)
        return 13;

    PostMessage(window, WM_APP, 7, 0);
    MSG msg = {};
    if (GetMessage(&msg, window, 0, 0) <= 0 || msg.message != WM_APP || msg.wParam != 7)
        return 14;
    DestroyWindow(window);

    try
    {
        ostrand::CFile file(L"C:\\no such folder\\no such file.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
        return 15;
    }
    catch (const ostrand::CWinException& e)
    {
        if (e.GetErrorCode() != ERROR_PATH_NOT_FOUND || e.GetFunction() != L"CreateFile")
            return 16;
    }
    return 0;
}
