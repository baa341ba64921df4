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
#include "DialogDriver.h"
#include "Pictures.h"

using namespace ostrand;
using testsupport::Pump;
using testsupport::ScreenDpi;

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

// Registers a window class of this executable and returns its name (registering it again changes nothing).
const wchar_t* WindowClass(const wchar_t* name, WNDPROC proc)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(NULL);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
    return name;
}

// A popup owner (client area = window area) that records into `log`, hidden unless `style` has
// WS_VISIBLE (a hidden window has no update region). A visible one is shown without activation: under
// Wine on Xvfb, hiding a window that was activated took 2 s each time we measured it.
struct Owner
{
    Owner(int width, long style, Log* log = nullptr, const wchar_t* title = L"GNSS receiver on COM5")
        : hwnd(::CreateWindowExW(0, WindowClass(L"CaptionTestOwner", OwnerProc), title,
                                 WS_POPUP | (style & ~WS_VISIBLE), 100, 100, width, 120, NULL, NULL,
                                 ::GetModuleHandleW(NULL), NULL))
    {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
        if (style & WS_VISIBLE)
            ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    }
    ~Owner() { ::DestroyWindow(hwnd); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    HWND hwnd;
};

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

// ---- Mouse, hit testing and repaints ---------------------------------------------------------------

LPARAM At(const TestCaption& caption, int target)
{
    const POINT p = caption.Centre(target);
    return MAKELPARAM(p.x, p.y);
}

// The caption's pixels as OnPaint draws them now (the pressed look reads the last message position).
std::vector<uint32_t> Render(TestCaption& caption, int width)
{
    const HDC screen = ::GetDC(NULL);
    CCompatibleDC surface;
    const bool made = surface.Create(screen, SIZE{width, caption.GetHeight()});
    ::ReleaseDC(NULL, screen);
    if (!made)
        return {};
    LRESULT result = 1;
    caption.OnPaint(surface, result);
    ::GdiFlush();
    return std::vector<uint32_t>(surface.GetBits(), surface.GetBits() + width * caption.GetHeight());
}

std::vector<uint32_t> Region(const std::vector<uint32_t>& pixels, int width, const RECT& r)
{
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(pixels.at(static_cast<size_t>(y) * width + x));
    return out;
}

// Moves the cursor over a target and lets a posted message carry that position to GetMessagePos.
bool CursorTo(const TestCaption& caption, int target)
{
    POINT p = caption.Centre(target);
    ::ClientToScreen(caption.GetHwnd(), &p);
    ::SetCursorPos(p.x, p.y);
    ::PostMessageW(caption.GetHwnd(), WM_NULL, 0, 0);
    Pump();
    const DWORD pos = ::GetMessagePos();
    return static_cast<short>(LOWORD(pos)) == p.x && static_cast<short>(HIWORD(pos)) == p.y;
}

// Each path is pressed at its first target, dragged over the middle ones and released at the last.
TEST(CCaptionCtrlMouseTest, SequencesSentAsWindowMessages)
{
    struct Case
    {
        const char* name;
        unsigned long buttons;
        long style;
        unsigned disabled; // IDOK, IDCANCEL, IDHELP or 0
        std::vector<ETarget> path;
        bool capturedAfterPress;
        Log expected;
    };
    const Case cases[] = {
        {"close", 4, 0, 0, {Close, Close}, true, {{WM_COMMAND, IDCANCEL}}},
        {"disabled close", 4, 0, IDCANCEL, {Close, Close}, false, {}},
        {"press close, release maximize", 4, kBoxes, 0, {Close, Maximize}, true, {}},
        {"press OK, release help", 7, 0, 0, {Ok, Help}, true, {}},
        {"maximize", 4, kBoxes, 0, {Maximize, Maximize}, true, {{WM_SYSCOMMAND, SC_MAXIMIZE}}},
        {"restore", 4, kBoxes | WS_MAXIMIZE, 0, {Maximize, Maximize}, true, {{WM_SYSCOMMAND, SC_RESTORE}}},
        {"minimize", 0, kBoxes, 0, {Minimize, Minimize}, true, {{WM_SYSCOMMAND, SC_MINIMIZE}}},
        {"OK", 7, 0, 0, {Ok, Ok}, true, {{WM_COMMAND, IDOK}}},
        {"help", 7, 0, 0, {Help, Help}, true, {{kHelpMessage, 0}}},
        {"disabled OK", 7, 0, IDOK, {Ok, Ok}, false, {}},
        {"disabled help", 7, 0, IDHELP, {Help, Help}, false, {}},
        {"drag off and back", 4, 0, 0, {Close, Body, Close, Close}, true, {{WM_COMMAND, IDCANCEL}}},
        {"drag off and release", 4, 0, 0, {Close, Body, Body}, true, {}},
        {"press on the body", 7, kBoxes, 0, {Body, Body}, false, {}},
        {"press on the icon", 4, 0, 0, {Icon, Icon}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log log;
        Owner owner(300, c.style, &log);
        TestCaption caption;
        ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, kIconId, ::GetModuleHandleW(NULL), c.buttons, 0));
        if (c.disabled != 0)
            caption.EnableButton(c.disabled, FALSE);
        const HWND h = caption.GetHwnd();
        ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(caption, c.path.front()));
        EXPECT_EQ(c.capturedAfterPress, ::GetCapture() == h);
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(caption, c.path[i]));
        ::SendMessageW(h, WM_LBUTTONUP, 0, At(caption, c.path.back()));
        EXPECT_TRUE(::GetCapture() == NULL);
        EXPECT_EQ(c.expected, log);
        // The keyboard route of the same commands, through the caption window itself.
        log.clear();
        ::SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ((Log{{WM_COMMAND, IDCANCEL}}), log);
    }
}

TEST(CCaptionCtrlMouseTest, PressedLookFollowsTheCursorWhileTheButtonIsHeld)
{
    Log log;
    Owner owner(300, kBoxes, &log);
    TestCaption caption;
    ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, 0, NULL, 7, 0));
    RECT close = {};
    caption.Rect(Close, close);
    ASSERT_TRUE(CursorTo(caption, Close)) << "the message position does not follow SetCursorPos";
    const std::vector<uint32_t> up = Region(Render(caption, 300), 300, close);
    ::SendMessageW(caption.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(caption, Close));
    const std::vector<uint32_t> pressed = Region(Render(caption, 300), 300, close);
    EXPECT_NE(up, pressed);
    ASSERT_TRUE(CursorTo(caption, Body)); // dragged off: the button pops up
    ::SendMessageW(caption.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(caption, Body));
    EXPECT_EQ(up, Region(Render(caption, 300), 300, close));
    ASSERT_TRUE(CursorTo(caption, Close)); // and back: down again
    ::SendMessageW(caption.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(caption, Close));
    EXPECT_EQ(pressed, Region(Render(caption, 300), 300, close));
    ::SendMessageW(caption.GetHwnd(), WM_LBUTTONUP, 0, At(caption, Close));
    EXPECT_EQ(up, Region(Render(caption, 300), 300, close));
    EXPECT_EQ((Log{{WM_COMMAND, IDCANCEL}}), log);
}

TEST(CCaptionCtrlMouseTest, HitTestingOfIconButtonsAndBody)
{
    Owner owner(300, kBoxes);
    TestCaption withIcon, plain;
    ASSERT_EQ(1, withIcon.Create(owner.hwnd, kCaptionId, kIconId, ::GetModuleHandleW(NULL), 7, 0));
    ASSERT_EQ(1, plain.Create(owner.hwnd, kCaptionId + 1, 0, NULL, 4, 0));
    withIcon.EnableButton(IDCANCEL, FALSE); // disabled buttons still take their clicks away from the owner
    struct Row
    {
        TestCaption* caption;
        int target;
        LRESULT expected;
    };
    const Row rows[] = {
        {&withIcon, Icon, HTCLIENT},      {&withIcon, Close, HTCLIENT},  {&withIcon, Maximize, HTCLIENT},
        {&withIcon, Minimize, HTCLIENT},  {&withIcon, Ok, HTCLIENT},     {&withIcon, Help, HTCLIENT},
        {&withIcon, Body, HTTRANSPARENT}, {&plain, Icon, HTTRANSPARENT}, {&plain, Close, HTCLIENT},
        {&plain, Maximize, HTCLIENT},     {&plain, Body, HTTRANSPARENT},
    };
    for (const Row& row : rows)
    {
        POINT p = row.caption->Centre(row.target);
        ::ClientToScreen(row.caption->GetHwnd(), &p);
        EXPECT_EQ(row.expected, ::SendMessageW(row.caption->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)))
            << "target " << row.target;
    }
    // The inset strip above the close button belongs to the body.
    POINT corner = {299, 0};
    ::ClientToScreen(plain.GetHwnd(), &corner);
    EXPECT_EQ(HTTRANSPARENT,
              ::SendMessageW(plain.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)));
}

TEST(CCaptionCtrlMouseTest, EnablingRepaintsOnlyOnChange)
{
    Owner owner(300, WS_VISIBLE);
    TestCaption caption;
    ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, 0, NULL, 7, 0));
    const HWND h = caption.GetHwnd();
    const auto invalidated = [h] { return ::GetUpdateRect(h, NULL, FALSE) != FALSE; };
    RECT close = {}, ok = {}, body = {};
    caption.Rect(Close, close), caption.Rect(Ok, ok), caption.Rect(Body, body);
    const std::vector<uint32_t> before = Render(caption, 300);
    struct Row
    {
        unsigned id;
        int enable;
        bool repaints;
    };
    const Row rows[] = {{IDCANCEL, TRUE, false},  {3, FALSE, false}, {IDCANCEL, FALSE, true},
                        {IDCANCEL, FALSE, false}, {IDOK, 0, true},   {IDHELP, 5, false}};
    for (const Row& row : rows)
    {
        ::ValidateRect(h, NULL);
        EXPECT_TRUE(caption.EnableButton(row.id, row.enable));
        EXPECT_EQ(row.repaints, invalidated()) << row.id << " " << row.enable;
    }
    EXPECT_FALSE(caption.IsButtonEnabled(IDCANCEL));
    EXPECT_FALSE(caption.IsButtonEnabled(IDOK));
    EXPECT_TRUE(caption.IsButtonEnabled(IDHELP));
    EXPECT_FALSE(caption.IsButtonEnabled(3));
    const std::vector<uint32_t> disabled = Render(caption, 300);
    EXPECT_NE(Region(before, 300, close), Region(disabled, 300, close));
    EXPECT_NE(Region(before, 300, ok), Region(disabled, 300, ok));
    for (bool active : {true, false})
    {
        ::ValidateRect(h, NULL);
        caption.EnableCaption(active);
        EXPECT_TRUE(invalidated()); // always, even unchanged
        EXPECT_EQ(active, caption.IsCaptionEnabled());
    }
    EXPECT_NE(Region(disabled, 300, body), Region(Render(caption, 300), 300, body));
    ::SendMessageW(h, WM_COMMAND, IDOK, 0); // the window still routes it: ForwardToCaption is the guard
}

// The glue a host calls first from its window or dialog procedure.
TEST(CCaptionCtrlMouseTest, ForwardToCaptionSwallowsCommandsOfDisabledButtonsOnly)
{
    Owner owner(300, 0), other(300, 0);
    TestCaption caption;
    LRESULT result = 7;
    EXPECT_FALSE(ForwardToCaption(caption, owner.hwnd, WM_COMMAND, IDCANCEL, 0, result)); // not created
    ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, 0, NULL, 7, 0));
    caption.EnableButton(IDCANCEL, FALSE);
    EXPECT_TRUE(ForwardToCaption(caption, owner.hwnd, WM_COMMAND, IDCANCEL, 0, result));
    EXPECT_EQ(0, result);
    EXPECT_FALSE(ForwardToCaption(caption, other.hwnd, WM_COMMAND, IDCANCEL, 0, result));
    EXPECT_FALSE(ForwardToCaption(caption, owner.hwnd, WM_COMMAND, IDOK, 0, result));
    EXPECT_FALSE(ForwardToCaption(caption, owner.hwnd, WM_SIZE, 0, MAKELPARAM(220, 90), result));
    RECT r = {};
    ::GetWindowRect(caption.GetHwnd(), &r);
    EXPECT_EQ(220, r.right - r.left);
    EXPECT_FALSE(ForwardToCaption(caption, owner.hwnd, WM_ACTIVATE, WA_INACTIVE, 0, result));
    EXPECT_FALSE(caption.IsCaptionEnabled());
    EXPECT_FALSE(ForwardToCaption(caption, owner.hwnd, WM_ACTIVATE, WA_CLICKACTIVE, 0, result));
    EXPECT_TRUE(caption.IsCaptionEnabled());
}

// ---- Threads --------------------------------------------------------------------------------------

// Every GUI thread's caption windows share one instance map: creating, looking up and destroying them on
// two threads at once must neither corrupt it nor route a message to another thread's caption.
TEST(CCaptionCtrlThreadTest, CaptionsOnTwoThreadsCreatedAndDestroyedAtOnce)
{
    std::atomic<int> rounds{0}, faults{0};
    const auto work = [&]
    {
        const DWORD end = ::GetTickCount() + 1500;
        while (static_cast<int>(end - ::GetTickCount()) > 0)
        {
            Log log;
            Owner owner(300, 0, &log);
            TestCaption captions[3];
            for (TestCaption& c : captions)
                faults += c.Create(owner.hwnd, kCaptionId, 0, NULL, 4, 0) != 1;
            for (TestCaption& c : captions)
            {
                POINT p = c.Centre(Close);
                ::ClientToScreen(c.GetHwnd(), &p);
                faults += ::SendMessageW(c.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLIENT;
                ::SendMessageW(c.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(c, Close));
                ::SendMessageW(c.GetHwnd(), WM_LBUTTONUP, 0, At(c, Close));
            }
            Pump();
            faults += log != Log(3, Received{WM_COMMAND, IDCANCEL});
            captions[1].Destroy(); // one by hand, the others with their owner
            ++rounds;
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_GT(rounds.load(), 20);
}

// ---- Pictures -------------------------------------------------------------------------------------

std::wstring PictureName(const wchar_t* what)
{
    return testsupport::DpiPicturePath(std::wstring(L"caption-") + what);
}

// Saves what the screen shows of a window (after it has painted) and checks that something was drawn.
void SaveScreenOf(HWND hwnd, const wchar_t* what)
{
    Pump(100);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = testsupport::ScreenPixels(hwnd, width, height);
    ASSERT_EQ(static_cast<size_t>(width * height), pixels.size());
    ASSERT_GT(height, 4);
    int differing = 0;
    for (int x = 0; x < width; ++x)
        differing += pixels[4 * width + x] != pixels[(height - 4) * width + width / 2];
    EXPECT_GT(differing, width / 2); // the caption strip differs from the window's body
    EXPECT_TRUE(testsupport::WritePng(PictureName(what), pixels.data(), width, height, width));
}

// Caption bars in their states, one under the other: active, inactive, close pressed, OK pressed, disabled
// buttons, a title too long for the bar, a maximized owner.
TEST(CCaptionCtrlPictureTest, CaptionBarsInTheirStates)
{
    const int width = 380 * ScreenDpi() / 96, gap = 4;
    const wchar_t* const title = L"GNSS receiver on COM5";
    const wchar_t* const longTitle =
        L"GNSS receiver on COM5 - position, velocity and raw measurements at 10 Hz";
    struct Row
    {
        const wchar_t* title;
        long style;
        bool active;
        int pressed; // a button held down under the cursor, or -1
        bool disabled;
    };
    const Row rows[] = {{title, kBoxes, true, -1, false},
                        {title, kBoxes, false, -1, false},
                        {title, kBoxes, true, Close, false},
                        {title, kBoxes, true, Ok, false},
                        {title, kBoxes, true, -1, true},
                        {longTitle, kBoxes, true, -1, false},
                        {title, kBoxes | WS_MAXIMIZE, true, Maximize, false}};
    std::vector<uint32_t> picture;
    int height = 0;
    for (const Row& row : rows)
    {
        Owner owner(width, row.style | WS_VISIBLE, nullptr, row.title);
        TestCaption caption;
        ASSERT_EQ(1, caption.Create(owner.hwnd, kCaptionId, kIconId, ::GetModuleHandleW(NULL), 7, 0));
        height = caption.GetHeight();
        caption.EnableCaption(row.active);
        if (row.disabled)
            caption.EnableButton(IDOK, FALSE), caption.EnableButton(IDHELP, FALSE),
                caption.EnableButton(IDCANCEL, FALSE);
        if (row.pressed >= 0)
        {
            ASSERT_TRUE(CursorTo(caption, row.pressed));
            ::SendMessageW(caption.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(caption, row.pressed));
        }
        const std::vector<uint32_t> bar = Render(caption, width);
        ASSERT_EQ(static_cast<size_t>(width * height), bar.size());
        ::ReleaseCapture();
        picture.insert(picture.end(), bar.begin(), bar.end());
        picture.insert(picture.end(), static_cast<size_t>(width * gap), 0xFFFFFF);
    }
    // The inactive bar is drawn in other colours than the active one.
    EXPECT_NE(picture[static_cast<size_t>(width) * (height / 2) + width / 2],
              picture[static_cast<size_t>(width) * (height + gap + height / 2) + width / 2]);
    const int rowsHeight = static_cast<int>(picture.size()) / width;
    EXPECT_TRUE(testsupport::WritePng(PictureName(L"bars"), picture.data(), width, rowsHeight, width));
}

// A dialog without a system caption that hosts the caption bar as its first child.
struct CaptionDialog : CDialog
{
    CaptionDialog() : CDialog(::GetModuleHandleW(NULL), kDialogId, NULL) {}
    bool OnInitDialog() override
    {
        const bool result = CDialog::OnInitDialog();
        // The title the caption bar shows; a CAPTION in the template would add the system's title bar.
        ::SetWindowTextW(m_hWnd, L"Receiver error on COM5");
        m_caption.Create(m_hWnd, kCaptionId, kIconId, ::GetModuleHandleW(NULL), 4 | 1, 0);
        return result;
    }
    bool OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = 0;
        return ForwardToCaption(m_caption, hwnd, message, wParam, lParam, result);
    }
    TestCaption m_caption;
};

TEST(CCaptionCtrlPictureTest, DialogWithAChildCaption)
{
    CaptionDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const HWND h = dialog.GetSafeHwnd();
    ::SetWindowPos(h, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ASSERT_TRUE(dialog.m_caption.GetHwnd() != NULL);
    SaveScreenOf(h, L"dialog");
    ::DestroyWindow(h);
}

// A window whose own procedure keeps a caption strip in its non-client area and lets the caption paint
// it. It has a dialog frame instead of the system caption: under Wine on Xvfb the frame of a window
// with a system caption never reached the screen in our captures.
struct NCCaption : CCaptionCtrlNC
{
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<NCCaption*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        LRESULT result = 0;
        if (self != nullptr && self->GetParent() == hwnd)
        {
            if (message == WM_NCCALCSIZE) // the strip above the client area holds the caption
            {
                result = ::DefWindowProcW(hwnd, message, wParam, lParam);
                reinterpret_cast<RECT*>(lParam)->top += self->GetHeight();
                return result;
            }
            POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if ((message == WM_NCPAINT && self->OnNcPaint(hwnd, result)) ||
                (message == WM_NCACTIVATE && self->OnNcActivate(hwnd, wParam, lParam, result)) ||
                (message == WM_NCHITTEST && self->OnNcHitTest(p, result)))
                return result;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

TEST(CCaptionCtrlPictureTest, WindowWithTheNonClientCaption)
{
    const int scale = ScreenDpi();
    const HWND h = ::CreateWindowExW(0, WindowClass(L"CaptionTestNC", NCCaption::Proc), L"Receiver monitor",
                                     WS_POPUP | WS_DLGFRAME | kBoxes, 60, 60, 360 * scale / 96,
                                     140 * scale / 96, NULL, NULL, ::GetModuleHandleW(NULL), NULL);
    ASSERT_TRUE(h != NULL);
    NCCaption caption;
    ASSERT_EQ(1, caption.Create(h, kIconId, ::GetModuleHandleW(NULL), 4, 0));
    ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&caption));
    ::SetWindowPos(h, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ::ShowWindow(h, SW_SHOWNOACTIVATE);
    caption.Invalidate();
    // The caption strip answers HTCAPTION; the client area is left to the window.
    RECT local = {}, window = {};
    ASSERT_TRUE(caption.GetLocalRect(local));
    ::GetWindowRect(h, &window);
    RECT client = {};
    ::GetClientRect(h, &client);
    EXPECT_EQ(client.right, local.right - local.left); // the close button is not cut off by the frame
    const POINT inStrip = {window.left + local.left + 40, window.top + local.top + caption.GetHeight() / 2};
    EXPECT_EQ(HTCAPTION, ::SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(inStrip.x, inStrip.y)));
    EXPECT_EQ(HTCLIENT,
              ::SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(inStrip.x, inStrip.y + caption.GetHeight() + 5)));
    SaveScreenOf(h, L"nc");
    ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    ::DestroyWindow(h);
}

} // namespace
