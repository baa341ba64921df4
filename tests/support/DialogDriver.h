// Driving dialogs as a user would: find a window of a thread on the screen (under Xvfb), press keys and
// click with real input (SendInput), and keep a picture of a window as it is on the screen.
#pragma once

#include <ostrand/platform.h>

#include "Png.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport
{

inline std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
    return text;
}

inline std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// A control's rectangle in its parent's client coordinates.
inline RECT ClientRectOf(HWND control)
{
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(NULL, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The first visible top-level dialog (#32770) of `thread` that `match` accepts, polled until `timeout`.
inline HWND FindDialog(DWORD thread, const std::function<bool(HWND)>& match, DWORD timeout = 10000)
{
    struct Search
    {
        const std::function<bool(HWND)>* match;
        HWND found;
    } search = {&match, NULL};
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < timeout; ::Sleep(20))
    {
        ::EnumThreadWindows(
            thread,
            [](HWND window, LPARAM p) -> BOOL
            {
                auto* s = reinterpret_cast<Search*>(p);
                if (!::IsWindowVisible(window) || ClassOf(window) != L"#32770" || !(*s->match)(window))
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found != NULL)
            return search.found;
    }
    return NULL;
}

// Dispatches this thread's messages for at least `milliseconds`, so that its windows have painted.
inline void Pump(int milliseconds = 0)
{
    const DWORD end = ::GetTickCount() + milliseconds;
    do
        for (MSG msg; ::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);)
            ::DispatchMessageW(&msg);
    while (static_cast<int>(end - ::GetTickCount()) > 0 && (::Sleep(5), true));
}

inline bool WaitGone(HWND window, DWORD timeout = 5000)
{
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < timeout; ::Sleep(10))
        if (!::IsWindow(window) || !::IsWindowVisible(window))
            return true;
    return false;
}

inline void Key(WORD vk)
{
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = vk;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

// Moves the mouse to the screen point and presses and releases the left button there.
inline void ClickAt(POINT p)
{
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    for (INPUT& i : input)
    {
        i.type = INPUT_MOUSE;
        i.mi.dx = static_cast<LONG>((p.x * 65535LL + w / 2) / (w - 1));
        i.mi.dy = static_cast<LONG>((p.y * 65535LL + h / 2) / (h - 1));
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    ::SendInput(3, input, sizeof(INPUT));
}

inline void Click(HWND control)
{
    RECT r = {};
    ::GetWindowRect(control, &r);
    ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// The window's pixels as they are on the screen (0x00RRGGBB, top row first), after a full repaint unless
// `repaint` is false (to see what the window painted by itself).
inline std::vector<uint32_t> ScreenPixels(HWND window, int& width, int& height, bool repaint = true)
{
    if (repaint)
        ::RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::Sleep(100);
    RECT r = {};
    ::GetWindowRect(window, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    const HDC screen = ::GetDC(NULL);
    BITMAPINFO bi = {{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    void* bits = nullptr;
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    if (bitmap != NULL)
    {
        const HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        ::GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(NULL, screen);
    return pixels;
}

// Saves the window as it is on the screen to `path`; false when nothing could be captured or written.
inline bool SaveScreenPicture(HWND window, const std::wstring& path)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ScreenPixels(window, width, height);
    return !pixels.empty() && WritePng(path, pixels.data(), width, height, width);
}

} // namespace testsupport
