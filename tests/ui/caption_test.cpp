// The caption bar on real windows under Xvfb: geometry, mouse sequences sent as window messages, hit
// testing, repaints, captions on several threads and pictures. The same executable also runs in a prefix
// at 144 dpi (see CMakeLists.txt).
#include <ostrand/config/Display.h>
#include <ostrand/ui/CaptionCtrl.h>
#include <ostrand/ui/CompatibleDC.h>
#include <ostrand/ui/Dialog.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include "Png.h"
#include "ui_test_util.h"

using namespace ostrand;

namespace
{

const unsigned kIconId = 1, kDialogId = 301, kCaptionId = 0xFFFE;
const UINT kHelpMessage = WM_APP + 1000;
const long kBoxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The buttons from right to left, then the other places a test points at.
enum ETarget
{
    Close,
    Maximize,
    Minimize,
    Ok,
    Help,
    Icon,
    Body
};

// Opens the protected members to the tests.
struct TestCaption : CCaptionCtrlChild
{
    using CCaptionCtrl::OnPaint;
    bool Rect(int target, RECT& r) const
    {
        switch (target)
        {
        case Close:
            return GetCloseButtonRect(r);
        case Maximize:
            return GetMaximizeButtonRect(r);
        case Minimize:
            return GetMinimizeButtonRect(r);
        case Ok:
            return GetOkButtonRect(r);
        case Help:
            return GetHelpButtonRect(r);
        case Icon:
            r = RECT{0, 0, GetHeight(), GetHeight()};
            return true;
        default:
            r = RECT{GetHeight() * 2, 0, GetHeight() * 3, GetHeight()};
            return true;
        }
    }
    // The centre of a target in caption coordinates.
    POINT Centre(int target) const
    {
        RECT r = {};
        Rect(target, r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// What the owner window received from its caption: WM_COMMAND, WM_SYSCOMMAND and the help message.
struct Received
{
    UINT message;
    WPARAM wParam;
    bool operator==(const Received& o) const { return message == o.message && wParam == o.wParam; }
};
using Log = std::vector<Received>;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_SYSCOMMAND || message == kHelpMessage)
    {
        if (auto* log = reinterpret_cast<Log*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            log->push_back(Received{message, wParam});
        return 0; // recorded only: the owner is not really minimized or closed
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* OwnerClass()
{
    static const bool registered = []
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = ::GetModuleHandleW(NULL);
        wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = L"CaptionTestOwner";
        return ::RegisterClassW(&wc) != 0;
    }();
    return registered ? L"CaptionTestOwner" : L"";
}

// A hidden popup owner (client area = window area) that records into `log`. Hidden: under Xvfb without a
// window manager Wine waits 2 s for every visible top-level window that is destroyed.
struct Owner
{
    Owner(int width, long style, Log* log = nullptr, const wchar_t* title = L"GNSS receiver on COM5")
        : hwnd(::CreateWindowExW(0, OwnerClass(), title, WS_POPUP | style, 100, 100, width, 120, NULL, NULL,
                                 ::GetModuleHandleW(NULL), NULL))
    {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
    }
    ~Owner() { ::DestroyWindow(hwnd); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    HWND hwnd;
};

void Pump(int milliseconds = 0)
{
    const DWORD end = ::GetTickCount() + milliseconds;
    do
        for (MSG msg; ::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);)
            ::DispatchMessageW(&msg);
    while (static_cast<int>(end - ::GetTickCount()) > 0 && (::Sleep(5), true));
}

int ScreenDpi()
{
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    return dpi;
}

const ETarget kButtons[] = {Close, Maximize, Minimize, Ok, Help};

// ---- Geometry ------------------------------------------------------------------------------------

TEST(CCaptionCtrlGeometryTest, RectanglesOfTheExamples)
{
    struct Row
    {
        unsigned long buttons;
        long style;
        int height;
        LONG left[5]; // close, maximize, minimize, OK, help; -1: absent
        LONG top, bottomInset;
    };
    const Row rows[] = {
        {4, 0, 20, {282, -1, -1, -1, -1}, 2, 2},
        {7, kBoxes, 20, {282, 262, 242, 222, 202}, 2, 2},
        {3, WS_MINIMIZEBOX, 20, {-1, -1, 282, 262, 242}, 2, 2},
        {0, WS_MAXIMIZEBOX, 20, {-1, 282, -1, -1, -1}, 2, 2},
        {7, kBoxes, 9, {291, 282, 273, 264, 255}, 0, 0},        // below 10: no inset
        {7, kBoxes, 30, {273, 243, 213, 183, 153}, 3, 3},       // the 20 px caption at 144 dpi
        {5, WS_MAXIMIZEBOX, 28, {274, 246, -1, -1, 218}, 2, 2}, // Wine's caption height at 144 dpi
    };
    for (const Row& row : rows)
    {
        Owner owner(300, row.style);
        TestCaption caption;
        ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, 0, NULL, row.buttons, row.height));
        for (int b = 0; b < 5; ++b)
        {
            SCOPED_TRACE(testing::Message()
                         << "buttons " << row.buttons << " height " << row.height << " #" << b);
            RECT r = {-7, -7, -7, -7};
            ASSERT_EQ(row.left[b] >= 0, caption.Rect(kButtons[b], r));
            if (row.left[b] < 0)
                EXPECT_EQ(-7, r.left); // untouched
            else
            {
                const LONG inset = row.height / 10;
                EXPECT_EQ(row.left[b], r.left);
                EXPECT_EQ(row.left[b] + row.height - 2 * inset, r.right);
                EXPECT_EQ(row.top, r.top);
                EXPECT_EQ(row.height - row.bottomInset, r.bottom);
            }
        }
    }
}

// Every combination of the five buttons: the present ones fill adjacent squares from the right end in
// the order close, maximize, minimize, OK, help; the owner's style is read at every call.
TEST(CCaptionCtrlGeometryTest, EveryButtonCombinationAtTheDisplaysCaptionHeight)
{
    Owner owner(400, 0);
    TestCaption caption;
    for (unsigned combination = 0; combination < 32; ++combination)
    {
        const unsigned long buttons =
            (combination & 1 ? 4 : 0) | (combination & 8 ? 2 : 0) | (combination & 16 ? 1 : 0);
        ::SetWindowLongW(owner.hwnd, GWL_STYLE,
                         WS_POPUP | WS_VISIBLE | (combination & 2 ? WS_MAXIMIZEBOX : 0) |
                             (combination & 4 ? WS_MINIMIZEBOX : 0));
        ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, 0, NULL, buttons, 0));
        const int h = caption.GetHeight(), d = h / 10;
        int slot = 0;
        for (int b = 0; b < 5; ++b)
        {
            RECT r = {};
            const bool present = (combination >> b & 1) != 0;
            ASSERT_EQ(present, caption.Rect(kButtons[b], r)) << combination << " #" << b;
            if (!present)
                continue;
            const RECT expected = {400 - h + d - slot * h, d, 400 - d - slot * h, h - d};
            EXPECT_TRUE(::EqualRect(&expected, &r)) << combination << " #" << b << " left " << r.left;
            ++slot;
        }
    }
}

TEST(CCaptionCtrlGeometryTest, DefaultHeightAndWindowFollowTheDisplay)
{
    // Wine's SM_CYCAPTION is 19 at 96 dpi and 28 at 144 dpi, where the library's relative factor is 1.
    const int dpi = ScreenDpi();
    const int expected = dpi == 144 ? 28 : 19;
    ASSERT_TRUE(dpi == 96 || dpi == 144) << dpi;
    Owner owner(300, 0);
    TestCaption caption;
    EXPECT_EQ(0, caption.Create(NULL, kCaptionId, 0, NULL, 4, 0));
    ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, kIconId, ::GetModuleHandleW(NULL), 4, 0));
    Pump();
    EXPECT_EQ(expected, caption.GetHeight());
    RECT r = {};
    ::GetWindowRect(caption.GetHwnd(), &r);
    EXPECT_EQ(300, r.right - r.left);
    EXPECT_EQ(expected, r.bottom - r.top);
    wchar_t cls[32] = {};
    ::GetClassNameW(caption.GetHwnd(), cls, 32);
    EXPECT_STREQ(L"CaptionCtrl32", cls);
    EXPECT_EQ(kCaptionId, static_cast<unsigned>(::GetDlgCtrlID(caption.GetHwnd())));
    EXPECT_TRUE(caption.SetWidth(250));
    ::GetWindowRect(caption.GetHwnd(), &r);
    EXPECT_EQ(250, r.right - r.left);
    RECT close = {};
    caption.Rect(Close, close);
    EXPECT_EQ(250 - expected / 10, close.right);
    // A window destroyed with its owner leaves no handle behind.
    ::DestroyWindow(owner.hwnd);
    EXPECT_TRUE(caption.GetHwnd() == NULL);
    EXPECT_EQ(0, caption.Destroy());
}

} // namespace
