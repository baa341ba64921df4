/*
 * Tests the dialog and window wrappers against real Win32 windows. It covers dialog templates
 * loaded from the test executable and scaled by the display factor, and a bounds-checked font walk
 * over arbitrary template bytes. It also covers modal results, message routing, the
 * handle-to-object registry on several threads, the style and centring helpers, the wait cursor,
 * and a screenshot of a live dialog. TestDialog posts a list of commands once it is initialised,
 * so modal loops end without user input. Template bytes are built from 16-bit words and placed
 * just before a no-access page, so any read past a given length faults at once.
 */
#include <ostrand/config/Display.h>
#include <ostrand/ui/CompatibleDC.h>
#include <ostrand/ui/Dialog.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "DialogDriver.h"
#include "Pictures.h"

using namespace ostrand;

namespace
{

// Dialog resource identifiers the tests load from the executable's own module, and the control
// identifier of the edit box the text and picture tests write to.
const unsigned kExtendedId = 201, kClassicId = 202, kNoFontId = 203, kEditId = 1001;

// Opens the protected members to the tests; posts `m_commands` (WM_CLOSE stands for itself) on init.
class TestDialog : public CDialog
{
public:
    explicit TestDialog(unsigned id, HWND parent = NULL) : CDialog(::GetModuleHandleW(NULL), id, parent) {}
    // The base initialisation runs first. The commands are posted rather than sent, so they wait
    // in the queue and are handled by the dialog's message loop after initialisation. For DoModal
    // they are what ends the loop.
    bool OnInitDialog() override
    {
        const bool result = CDialog::OnInitDialog();
        for (WPARAM c : m_commands)
            ::PostMessageW(m_hWnd, c == WM_CLOSE ? WM_CLOSE : WM_COMMAND, c == WM_CLOSE ? 0 : c, 0);
        return result;
    }
    // Answers only WM_INITDIALOG, and only when m_swallowInit is set. Every other message is left
    // unanswered here.
    bool OnDialogProc(HWND, unsigned int message, WPARAM, LPARAM) override
    {
        return m_swallowInit && message == WM_INITDIALOG;
    }
    using CDialog::DialogProc;
    using CWnd::CenterWindow;
    using CWnd::FindInstance;
    using CWnd::GetStyle;
    using CWnd::GetStyleEx;
    using CWnd::ModifyStyle;
    using CWnd::ModifyStyleEx;
    using CWnd::RegisterInstance;
    using CWnd::SetDlgCtrlId;
    using CWnd::UnregisterInstance;
    // Overwrites the handle and parent in place, so the centring test can change the window it
    // centres over without creating a new dialog.
    void Set(HWND hwnd, HWND parent) { m_hWnd = hwnd, m_hParent = parent; }

    std::vector<WPARAM> m_commands;
    bool m_swallowInit = false;
};

struct TestWnd : CWnd
{
    // Wraps an existing handle by setting m_hWnd directly, with no window creation and no
    // registration.
    explicit TestWnd(HWND hwnd = NULL) : CWnd(NULL) { m_hWnd = hwnd; }
};

// A parentless STATIC popup that no wrapper object owns. It is never shown, because WS_VISIBLE is
// not passed.
HWND Popup(int x = 0, int y = 0, int w = 10, int h = 10)
{
    return ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, x, y, w, h, NULL, NULL, NULL, NULL);
}

// The raw template bytes exactly as stored, before any font scaling.
std::vector<unsigned char> RawResource(unsigned id)
{
    const HMODULE module = ::GetModuleHandleW(NULL);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(module, found)));
    return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(module, found));
}

// The offset just past the UTF-16 text `face` and its terminator, 0 when it is not there.
size_t EndOfFace(const std::vector<unsigned char>& bytes, const wchar_t* face)
{
    // The pattern length in bytes includes the terminator, e.g. L"Tahoma" is 7 words or 14 bytes.
    // The scan steps by 2 so matches stay on UTF-16 word boundaries.
    const size_t n = (std::wcslen(face) + 1) * 2;
    for (size_t i = 0; i + n <= bytes.size(); i += 2)
        if (std::memcmp(bytes.data() + i, face, n) == 0)
            return i + n;
    return 0;
}

// Template bytes from 16-bit words, where a string stands for its UTF-16 words and terminator.
struct Words
{
    Words(std::initializer_list<uint16_t> w) : words(w) {}
    // Keeps the terminating zero, so L"T" contributes two words.
    Words(const wchar_t* s) : words(s, s + std::wcslen(s) + 1) {}
    std::vector<uint16_t> words;
};

// Each word is written low byte first, the order Win32 templates use.
std::vector<unsigned char> Bytes(std::initializer_list<Words> parts)
{
    std::vector<unsigned char> out;
    for (const Words& part : parts)
        for (uint16_t w : part.words)
            out.insert(out.end(), {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8)});
    return out;
}

// A classic header stores its 32-bit style low word first, so WS_POPUP contributes only its high
// word. That word goes second in a header, while DS_SETFONT fits in the first.
const uint16_t kSetFont = DS_SETFONT, kPopup = WS_POPUP >> 16;
// Classic header: style, extended style, item count, x, y, cx, cy. Extended header: version, 0xFFFF,
// help id, extended style, style, item count, x, y, cx, cy.
const Words kClassic = {kSetFont, 0, 0, 0, 0, 0, 0, 100, 50};
// Word 2 is the low word of the help identifier and word 6 the low word of the style. Putting
// kSetFont in the help identifier means a walk reading the wrong field sees the flag set.
Words Extended(uint16_t version, uint16_t style)
{
    return {version, 0xFFFF, kSetFont, 0, 0, 0, style, 0, 0, 0, 0, 100, 50};
}

// `size` bytes at the very end of a readable page followed by one that is not: a read past the end
// faults at once.
class GuardedBytes
{
public:
    // Commits two 4096-byte pages and makes the second inaccessible. m_guarded stays false if
    // either call fails.
    GuardedBytes()
        : m_base(static_cast<unsigned char*>(
              ::VirtualAlloc(NULL, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
    {
        DWORD old = 0;
        m_guarded = m_base != nullptr && ::VirtualProtect(m_base + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~GuardedBytes() { ::VirtualFree(m_base, 0, MEM_RELEASE); }
    // Copies so the last byte lands on the last readable byte, returning the start. size must not
    // exceed 4096.
    unsigned char* Place(const unsigned char* data, size_t size)
    {
        return static_cast<unsigned char*>(std::memcpy(m_base + 4096 - size, data, size));
    }
    unsigned char* m_base;
    bool m_guarded = false;
};

} // namespace

TEST(CDialogTest, ResourceTemplatesAreCopiedWithTheirFontScaledByTheDisplayFactor)
{
    const HDC screen = ::GetDC(NULL);
    const char* wanted = std::getenv("OSTRAND_WINE_DPI");
    // The expected scaled sizes depend on the DPI, so the run must use the one the environment
    // asks for, 96 by default.
    EXPECT_EQ(wanted != nullptr ? std::atoi(wanted) : 96, ::GetDeviceCaps(screen, LOGPIXELSY))
        << "the test entry";
    ::ReleaseDC(NULL, screen);
    for (unsigned id : {kExtendedId, kClassicId, kNoFontId})
    {
        std::vector<unsigned char> expected = RawResource(id);
        // An extended template starts with version 1 and then 0xFFFF, so byte 2 is the signature's
        // low byte.
        const bool extended = expected[2] == 0xFF;
        if (const size_t end = EndOfFace(expected, L"Tahoma"))
        {
            // end - 14 is where the face name starts. The point size is the word just before it in
            // a classic template, while in an extended one weight, italic and charset come in
            // between. For example, a face ending at 100 puts the size at 84 (classic) or 80
            // (extended).
            const size_t at = end - 14 - (extended ? 6 : 2);
            // Rounds up, e.g. factor 1.25 and size 8 give 10. Only the low byte is read, as these
            // sizes are below 256.
            const uint16_t scaled = static_cast<uint16_t>(std::ceil(GetScaleFactor(true) * (expected[at])));
            EXPECT_EQ(extended ? 8 : 9, expected[at]);
            expected[at] = static_cast<unsigned char>(scaled),
            expected[at + 1] = static_cast<unsigned char>(scaled >> 8);
        }
        EXPECT_EQ(expected, TestDialog(id).GetTemplate()) << id;
    }
    // A missing resource yields an empty template, and both ways of showing the dialog fail.
    TestDialog missing(4242);
    EXPECT_TRUE(missing.GetTemplate().empty());
    EXPECT_FALSE(missing.Create());
    EXPECT_EQ(-1, missing.DoModal());
}

TEST(CDialogTest, FontScalingWalksOnlyInsideTheTemplate)
{
    struct Row
    {
        const char* what;
        std::vector<unsigned char> bytes; // ending with the face name
        float scale;
        int expected; // -1: left unchanged
    } rows[] = {
        {"classic, 8 at 1.25", Bytes({kClassic, {0, 0}, L"Title", {8}, L"Tahoma"}), 1.25f, 10},
        {"classic, 9 at 1.5", Bytes({kClassic, {0, 0, 0, 9}, L"Tahoma"}), 1.5f, 14},
        {"classic, menu name, class ordinal", Bytes({kClassic, L"MENU", {0xFFFF, 7}, L"T", {9}, L"X"}), 1, 9},
        {"extended, menu ordinal, class name",
         Bytes({Extended(1, kSetFont), {0xFFFF, 5}, L"MyClass", {0, 9, 400, 0x100}, L"Tahoma"}), 1.5f, 14},
        {"huge scale is capped", Bytes({kClassic, {0, 0, 0, 9}, L"Tahoma"}), 1e9f, 65535},
        {"classic without DS_SETFONT", Bytes({{0, kPopup, 0, 0, 0, 0, 0, 100, 50}, {0, 0, 0, 9}, L"Tahoma"}),
         1.5f, -1},
        // DS_SETFONT sits in the help identifier of this one, not in its style.
        {"extended without DS_SETFONT", Bytes({Extended(1, 0), {0, 0, 0, 9, 400, 0x100}, L"Tahoma"}), 1.5f,
         -1},
        {"extended, version 2", Bytes({Extended(2, kSetFont), {0, 0, 0, 9, 400, 0x100}, L"Tahoma"}), 1.5f,
         -1},
        {"not a number", Bytes({kClassic, {0, 0, 0, 9}, L"Tahoma"}), std::nanf(""), -1},
    };
    GuardedBytes guard;
    ASSERT_TRUE(guard.m_guarded);
    for (Row& r : rows)
    {
        // The offset of the point size: the face is L"Tahoma" (14 bytes) or L"X" (4 bytes). For
        // "classic, 9 at 1.5", 40 - 14 - 2 = 24, just after the 18-byte header and three empty
        // words.
        const size_t font = r.bytes.size() - (EndOfFace(r.bytes, L"Tahoma") ? 14 : 4) - (r.bytes[2] ? 6 : 2);
        std::vector<unsigned char> full = r.bytes, expected = r.bytes;
        // Filler stands for whatever follows the font. The walk must finish at the end of the face
        // name without touching it.
        full.resize(full.size() + 30, 0x55); // a control after the font, which the walk must not need
        expected.resize(full.size(), 0x55);
        if (r.expected >= 0)
            expected[font] = static_cast<unsigned char>(r.expected), expected[font + 1] = r.expected >> 8;
        // Cut anywhere before the face name's end: left unscaled, and nothing beyond the cut is read.
        for (size_t n = 0; n <= full.size(); ++n)
        {
            // Each cut is placed against the guard page, so reading even one byte past n faults.
            unsigned char* at = guard.Place(full.data(), n);
            const bool scaled = CDialog::ScaleTemplateFont(at, n, r.scale);
            EXPECT_EQ(r.expected >= 0 && n >= r.bytes.size(), scaled) << r.what << ", cut at " << n;
            EXPECT_EQ(0, std::memcmp(at, (scaled ? expected : full).data(), n)) << r.what << ", cut at " << n;
        }
    }
    // The real resources: scaling succeeds exactly from the length that ends the face name.
    for (unsigned id : {kExtendedId, kClassicId})
    {
        const std::vector<unsigned char> real = RawResource(id);
        for (size_t n = 0; n <= real.size(); ++n)
            EXPECT_EQ(n >= EndOfFace(real, L"Tahoma"),
                      CDialog::ScaleTemplateFont(guard.Place(real.data(), n), n, 1.5f))
                << id << " cut at " << n;
    }
    // A fixed seed keeps the fuzz run repeatable. Lengths stay under 300, and about a quarter of
    // the bytes are zero so strings terminate. Only the absence of a fault is checked.
    std::mt19937 random(20261207);
    for (int k = 0; k < 4000; ++k)
    {
        std::vector<unsigned char> bytes(random() % 300);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(random() % 4 == 0 ? 0 : random());
        // Half of the long buffers get a plausible header: an extended signature on every fourth,
        // otherwise a classic DS_SETFONT. Byte 12 is the low style byte of an extended header.
        if (bytes.size() >= 16 && k % 2 == 0) // most walks then get past the header
        {
            bytes[0] = k % 4 == 0 ? 1 : DS_SETFONT;
            bytes[2] = bytes[3] = k % 4 == 0 ? 0xFF : 0;
            bytes[12] |= DS_SETFONT;
        }
        CDialog::ScaleTemplateFont(guard.Place(bytes.data(), bytes.size()), bytes.size(), 1.5f);
    }
    // A null buffer is refused whatever length is given.
    EXPECT_FALSE(CDialog::ScaleTemplateFont(nullptr, 100, 1.5f));
}

TEST(CDialogTest, ModalDialogsEndWithTheirCommandAndRoutingAnswersOnlyWhatItHandles)
{
    struct Row
    {
        std::vector<WPARAM> posted;
        long long result;
    } rows[] = {
        {{1}, IDOK},
        {{MAKEWPARAM(2, BN_CLICKED)}, IDCANCEL},
        {{3}, IDABORT},
        {{4}, IDRETRY},
        {{5}, IDIGNORE},
        {{6}, IDYES},
        {{MAKEWPARAM(7, 0x1234)}, IDNO}, // the notification code is ignored
        {{WM_CLOSE}, IDCANCEL},
        {{0, 8, MAKEWPARAM(8, BN_CLICKED), 1000, 6}, IDYES}, // 0 and 8 do not end it
    };
    for (const Row& r : rows)
        for (unsigned id : {kExtendedId, kClassicId})
        {
            TestDialog dialog(id);
            dialog.m_commands = r.posted;
            // The low word of the first command that ends the loop becomes the result. WM_CLOSE
            // gives IDCANCEL.
            EXPECT_EQ(r.result, dialog.DoModal()) << id << " first command " << r.posted[0];
            // The handle must be cleared once the modal dialog is destroyed.
            EXPECT_TRUE(dialog.GetSafeHwnd() == NULL) << "WM_DESTROY did not reach OnDestroy";
        }
    TestDialog dialog(kClassicId);
    ASSERT_TRUE(dialog.Create());
    // stranger is bound to a plain window object rather than a dialog, so DialogProc must leave
    // its messages unanswered.
    const HWND h = dialog.GetSafeHwnd(), stranger = Popup();
    TestWnd plain;
    ASSERT_TRUE(TestDialog::RegisterInstance(stranger, &plain));
    struct Call
    {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } calls[] = {
        {h, WM_COMMAND, 0, FALSE},        {h, WM_COMMAND, 8, FALSE},      {h, WM_COMMAND, 3, TRUE},
        {h, WM_COMMAND, 0x10001, TRUE},   {h, WM_USER + 5, 0, FALSE},     {h, WM_CLOSE, 0, TRUE},
        {stranger, WM_COMMAND, 1, FALSE}, {Popup(), WM_COMMAND, 1, FALSE}}; // not a dialog; no object
    for (const Call& c : calls)
        EXPECT_EQ(c.result, TestDialog::DialogProc(c.hwnd, c.message, c.wParam, 0))
            << c.message << " " << c.wParam;
    // Removes the binding before plain, a local, goes out of scope.
    EXPECT_TRUE(TestDialog::UnregisterInstance(stranger));
    TestDialog bypass(kClassicId); // answering WM_INITDIALOG in OnDialogProc bypasses the registration
    bypass.m_swallowInit = true;
    ASSERT_TRUE(bypass.Create());
    EXPECT_TRUE(TestDialog::FindInstance(bypass.GetSafeHwnd()) == nullptr);
}

TEST(CDialogTest, ItemTextsGoThroughTheDialogsControls)
{
    TestDialog dialog(kExtendedId);
    ASSERT_TRUE(dialog.Create());
    ustring text;
    for (const wchar_t* t : {L"Gr\u00FC\u00DFe vom Empf\u00E4nger", L"x", L""})
    {
        // Resetting to "stale" shows that each read overwrites the output.
        text = L"stale";
        EXPECT_TRUE(dialog.SetDlgItemTextW(kEditId, t));
        EXPECT_EQ(std::wcslen(t), dialog.GetDlgItemTextLength(kEditId));
        EXPECT_EQ(std::wcslen(t), dialog.GetDlgItemTextW(kEditId, text));
        EXPECT_EQ(std::wstring(t), std::wstring(text));
    }
    text = L"stale";
    // For an absent control, setting fails and reading returns 0 and empties the output.
    EXPECT_FALSE(dialog.SetDlgItemTextW(4711, L"nowhere"));
    EXPECT_EQ(0u, dialog.GetDlgItemTextW(4711, text));
    EXPECT_TRUE(text.empty());
}

TEST(CWndTest, RegistryRefusesASecondBindingAndForgetsDestroyedWindows)
{
    const HWND h = Popup();
    TestWnd first(h), second;
    EXPECT_FALSE(TestDialog::RegisterInstance(NULL, &first));
    // OnCreate binds the object to the handle it already holds and reports 0.
    EXPECT_EQ(0, first.OnCreate(nullptr));
    EXPECT_FALSE(TestDialog::RegisterInstance(h, &second));
    EXPECT_EQ(&first, TestDialog::FindInstance(h));
    // OnDestroy removes the binding and clears the handle, so a second removal finds nothing.
    first.OnDestroy();
    EXPECT_TRUE(TestDialog::FindInstance(h) == nullptr && first.GetSafeHwnd() == NULL);
    EXPECT_FALSE(TestDialog::UnregisterInstance(h));
    ::DestroyWindow(h);
    // An object whose window is gone removes no other object's binding of that handle.
    ASSERT_TRUE(TestDialog::RegisterInstance(h, &second));
    {
        // This object holds the same handle but is not the one bound, so its destruction must
        // leave second's binding in place.
        const TestWnd stale(h);
    }
    EXPECT_EQ(&second, TestDialog::FindInstance(h));
    EXPECT_TRUE(TestDialog::UnregisterInstance(h));
    HWND gone = NULL;
    {
        // Leaving this scope destroys the object, which must destroy the window and drop the
        // binding.
        TestDialog dialog(kClassicId);
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(&dialog, TestDialog::FindInstance(gone = dialog.GetSafeHwnd()));
    }
    EXPECT_FALSE(::IsWindow(gone)) << "destroying the object destroys the window";
    EXPECT_TRUE(TestDialog::FindInstance(gone) == nullptr);
}

TEST(CWndTest, WindowsOnSeveralThreadsAtOnce)
{
    std::atomic<int> failures{0}, created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // 4 threads × 30 dialogs gives the 120 creations checked below. Every even
                // iteration destroys through the API to check the WM_DESTROY path. The rest are
                // destroyed by the object at the end of each iteration, on the thread that created
                // them.
                for (int i = 0; i < 30; ++i)
                {
                    TestDialog dialog(t % 2 ? kClassicId : kExtendedId);
                    created += dialog.Create();
                    const HWND h = dialog.GetSafeHwnd();
                    failures += TestDialog::FindInstance(h) != &dialog;
                    if (i % 2 == 0 && ::DestroyWindow(h))
                        failures += TestDialog::FindInstance(h) != nullptr || dialog.GetSafeHwnd() != NULL;
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(120, created.load());
}

TEST(CWndTest, StylesIdentifiersCentringAndBackground)
{
    const HWND parent = Popup(100, 80, 400, 300);
    // A child's menu argument is its control identifier, here 55.
    const HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent,
                                         reinterpret_cast<HMENU>(55), NULL, NULL);
    EXPECT_TRUE(TestDialog::ModifyStyle(child, 0, WS_BORDER) && (TestDialog::GetStyle(child) & WS_BORDER));
    EXPECT_TRUE(TestDialog::ModifyStyle(child, WS_BORDER, 0) && !(TestDialog::GetStyle(child) & WS_BORDER));
    EXPECT_EQ(0, TestDialog::GetStyleEx(child));
    EXPECT_TRUE(TestDialog::ModifyStyleEx(child, 0, WS_EX_CLIENTEDGE))
        << "a previous value of 0 is no failure";
    EXPECT_EQ(WS_EX_CLIENTEDGE, TestDialog::GetStyleEx(child) & WS_EX_CLIENTEDGE);
    // A value that is not a window handle: both modifications must report failure.
    const HWND bogus = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF1234));
    EXPECT_FALSE(TestDialog::ModifyStyle(bogus, 0, WS_BORDER) || TestDialog::ModifyStyleEx(bogus, 0, 1));
    // Returns the previous identifier.
    EXPECT_EQ(55, TestDialog::SetDlgCtrlId(child, 77));
    EXPECT_EQ(77, ::GetDlgCtrlID(child));

    TestDialog dialog(kClassicId, parent);
    ASSERT_TRUE(dialog.Create());
    const HWND h = dialog.GetSafeHwnd();
    RECT w = {}, p = {};
    for (HWND over : {parent, HWND(NULL)})
    {
        dialog.Set(h, over);
        dialog.CenterWindow();
        ::GetWindowRect(h, &w);
        ::GetWindowRect(over != NULL ? over : ::GetDesktopWindow(), &p);
        // The expected left edge is the centre of the reference rectangle minus half the width.
        // For example, a parent from 100 to 500 and a width of 200 give 300 - 100 = 200.
        EXPECT_EQ((p.right + p.left) / 2 - (w.right - w.left) / 2, w.left);
        EXPECT_EQ((p.bottom + p.top) / 2 - (w.bottom - w.top) / 2, w.top);
    }
    ::SetWindowPos(h, NULL, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::DestroyWindow(child);
    // The destroyed child as parent: centring must leave the window where it was moved to, at 3,
    // 4.
    dialog.Set(h, child);
    dialog.CenterWindow();
    ::GetWindowRect(h, &w);
    EXPECT_EQ(3, w.left) << "centred over a parent that is gone";

    RECT client = {};
    ::GetClientRect(h, &client);
    CCompatibleDC surface;
    const HDC screen = ::GetDC(NULL);
    // A memory surface the size of the client area, so erasing can be checked pixel by pixel.
    ASSERT_TRUE(surface.Create(screen, SIZE{client.right, client.bottom}));
    ::ReleaseDC(NULL, screen);
    dialog.OnEraseBkgnd(surface);
    ::GdiFlush();
    int wrong = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            wrong += surface.GetPixel(x, y) != ::GetSysColor(COLOR_MENU);
    EXPECT_EQ(0, wrong) << "pixels not in COLOR_MENU";
    ::DestroyWindow(parent);
}

TEST(CWaitCursorTest, SwapsTheCursorForItsScope)
{
    const HCURSOR arrow = ::LoadCursorW(NULL, IDC_ARROW);
    ::SetCursor(arrow);
    {
        // Explicit NULL cursors hide the cursor for the scope, and the arrow returns on exit.
        CWaitCursor hidden(NULL, NULL);
        EXPECT_TRUE(::GetCursor() == NULL);
    }
    EXPECT_EQ(arrow, ::GetCursor());
    {
        CWaitCursor wait;
        EXPECT_EQ(::LoadCursorW(NULL, IDC_WAIT), ::GetCursor());
        // Restore brings the arrow back early. The destructor still restores it after the cursor
        // is changed again inside the scope.
        wait.Restore();
        EXPECT_EQ(arrow, ::GetCursor());
        ::SetCursor(NULL);
    }
    EXPECT_EQ(arrow, ::GetCursor());
}

TEST(CDialogTest, PictureOfADialog)
{
    TestDialog dialog(kExtendedId);
    ASSERT_TRUE(dialog.Create());
    const HWND h = dialog.GetSafeHwnd();
    dialog.SetDlgItemTextW(kEditId, L"GNSS receiver on COM5");
    ::CheckDlgButton(h, 1002, BST_CHECKED);
    ::SetWindowPos(h, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // Lets the dialog process its queued paint messages before the screen is captured.
    testsupport::Pump(300);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = testsupport::ScreenPixels(h, width, height);
    ASSERT_EQ(static_cast<size_t>(width * height), pixels.size());
    // Something was painted: the picture is not of one colour.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(),
                            [&](uint32_t p) { return p != pixels[(height / 2) * width + width / 2]; }),
              100);
    EXPECT_TRUE(
        testsupport::WritePng(testsupport::DpiPicturePath(L"dialog"), pixels.data(), width, height, width));
}
