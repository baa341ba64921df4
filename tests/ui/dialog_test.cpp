#include <ostrand/config/Display.h>
#include <ostrand/ui/CompatibleDC.h>
#include <ostrand/ui/Dialog.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Png.h"
#include "ui_test_util.h"

using namespace ostrand;

namespace
{

const unsigned kExtendedId = 201, kClassicId = 202, kNoFontId = 203, kEditId = 1001;

// Opens the protected members to the tests.
class TestDialog : public CDialog
{
public:
    explicit TestDialog(unsigned id, HWND parent = NULL) : CDialog(::GetModuleHandleW(NULL), id, parent) {}

    bool OnInitDialog() override
    {
        const bool result = CDialog::OnInitDialog();
        for (WPARAM command : m_commands)
            ::PostMessageW(m_hWnd, command == WM_CLOSE ? WM_CLOSE : WM_COMMAND,
                           command == WM_CLOSE ? 0 : command, 0);
        return result;
    }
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
    void SetParent(HWND parent) { m_hParent = parent; }
    void SetHandle(HWND hwnd) { m_hWnd = hwnd; }

    std::vector<WPARAM> m_commands;
    bool m_swallowInit = false;
};

class TestWnd : public CWnd
{
public:
    TestWnd() : CWnd(NULL) {}
    void SetHandle(HWND hwnd) { m_hWnd = hwnd; }
};

std::vector<unsigned char> RawResource(unsigned id)
{
    const HMODULE module = ::GetModuleHandleW(NULL);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(module, found)));
    return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(module, found));
}

// The offset just past the UTF-16 text `face` and its terminator in `bytes`.
size_t EndOfFace(const std::vector<unsigned char>& bytes, const wchar_t* face)
{
    const size_t n = (std::wcslen(face) + 1) * 2;
    for (size_t i = 0; i + n <= bytes.size(); i += 2)
        if (std::memcmp(bytes.data() + i, face, n) == 0)
            return i + n;
    return 0;
}

uint16_t WordAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Dialog templates built byte by byte.
struct Template
{
    std::vector<unsigned char> bytes;
    Template& W(uint16_t v)
    {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
        return *this;
    }
    Template& D(uint32_t v) { return W(static_cast<uint16_t>(v)).W(static_cast<uint16_t>(v >> 16)); }
    Template& S(const wchar_t* s)
    {
        for (; *s; ++s)
            W(static_cast<uint16_t>(*s));
        return W(0);
    }
    Template& B(unsigned char b)
    {
        bytes.push_back(b);
        return *this;
    }
};

Template Classic(uint32_t style)
{
    return Template().D(style).D(0).W(0).W(0).W(0).W(100).W(50);
}

Template Extended(uint16_t version, uint32_t style)
{
    return Template().W(version).W(0xFFFF).D(DS_SETFONT).D(0).D(style).W(0).W(0).W(0).W(100).W(50);
}

// `size` bytes at the very end of a readable page followed by one that is not: a read past the end
// faults at once.
class GuardedBytes
{
public:
    GuardedBytes()
    {
        m_base = static_cast<unsigned char*>(
            ::VirtualAlloc(NULL, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        m_guarded = m_base != nullptr && ::VirtualProtect(m_base + kPage, kPage, PAGE_NOACCESS, &old);
    }
    ~GuardedBytes() { ::VirtualFree(m_base, 0, MEM_RELEASE); }
    bool Ready() const { return m_guarded; }
    unsigned char* Place(const unsigned char* data, size_t size)
    {
        unsigned char* at = m_base + kPage - size;
        std::memcpy(at, data, size);
        return at;
    }

private:
    static const size_t kPage = 4096;
    unsigned char* m_base = nullptr;
    bool m_guarded = false;
};

void PumpFor(DWORD milliseconds)
{
    const DWORD end = ::GetTickCount() + milliseconds;
    while (static_cast<long>(end - ::GetTickCount()) > 0)
    {
        MSG msg;
        while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    }
}

} // namespace

TEST(CDialogTest, TheProcessRunsAtTheDensityItsTestEntryAsksFor)
{
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    const char* wanted = std::getenv("OSTRAND_WINE_DPI");
    EXPECT_EQ(wanted != nullptr ? std::atoi(wanted) : 96, dpi);
}

TEST(CDialogTest, ResourceTemplatesAreCopiedWithTheirFontScaledByTheDisplayFactor)
{
    const float scale = GetScaleFactor(true);
    struct Row
    {
        unsigned id;
        bool extended;
        uint16_t pointSize; // 0: no DS_SETFONT
    } rows[] = {{kExtendedId, true, 8}, {kClassicId, false, 9}, {kNoFontId, false, 0}};
    for (const Row& r : rows)
    {
        TestDialog dialog(r.id);
        std::vector<unsigned char> expected = RawResource(r.id);
        ASSERT_FALSE(expected.empty());
        const uint32_t style = expected[r.extended ? 12 : 0] | expected[r.extended ? 13 : 1] << 8;
        EXPECT_EQ(r.pointSize != 0, (style & DS_SETFONT) != 0) << r.id;
        if (r.pointSize != 0)
        {
            const size_t at = EndOfFace(expected, L"Tahoma") - 14 - (r.extended ? 6 : 2);
            ASSERT_EQ(r.pointSize, WordAt(expected, at)) << r.id;
            const uint16_t scaled = static_cast<uint16_t>(std::lround(std::ceil(scale * r.pointSize)));
            expected[at] = static_cast<unsigned char>(scaled);
            expected[at + 1] = static_cast<unsigned char>(scaled >> 8);
        }
        EXPECT_EQ(expected, dialog.GetTemplate()) << r.id;
    }
    TestDialog missing(4242);
    EXPECT_TRUE(missing.GetTemplate().empty());
    EXPECT_FALSE(missing.Create());
    EXPECT_EQ(-1, missing.DoModal());
}

TEST(CDialogTest, PointSizeScalingOfClassicAndExtendedTemplates)
{
    struct Row
    {
        const char* what;
        Template t;
        float scale;
        int expected; // -1: left unchanged
    } rows[] = {
        {"classic, 8 at 1.25", Classic(DS_SETFONT).W(0).W(0).S(L"Title").W(8).S(L"Tahoma"), 1.25f, 10},
        {"classic, 9 at 1.5", Classic(DS_SETFONT | WS_POPUP).W(0).W(0).W(0).W(9).S(L"Tahoma"), 1.5f, 14},
        {"classic, menu name, class ordinal",
         Classic(DS_SETFONT).S(L"MENU").W(0xFFFF).W(7).S(L"T").W(9).S(L"X"), 1.0f, 9},
        {"extended, menu ordinal, class name",
         Extended(1, DS_SETFONT).W(0xFFFF).W(5).S(L"MyClass").S(L"").W(9).W(400).B(0).B(1).S(L"Tahoma"), 1.5f,
         14},
        {"extended, 8 at 1.25", Extended(1, DS_SETFONT).W(0).W(0).S(L"T").W(8).W(700).B(1).B(0).S(L"Tahoma"),
         1.25f, 10},
        {"huge scale is capped", Classic(DS_SETFONT).W(0).W(0).W(0).W(9).S(L"Tahoma"), 1e9f, 65535},
        {"classic without DS_SETFONT", Classic(WS_POPUP).W(0).W(0).W(0).W(9).S(L"Tahoma"), 1.5f, -1},
        // DS_SETFONT sits in the help identifier of this one, not in its style.
        {"extended without DS_SETFONT",
         Extended(1, WS_POPUP).W(0).W(0).W(0).W(9).W(400).B(0).B(1).S(L"Tahoma"), 1.5f, -1},
        {"extended, version 2", Extended(2, DS_SETFONT).W(0).W(0).W(0).W(9).W(400).B(0).B(1).S(L"Tahoma"),
         1.5f, -1},
        {"not a number", Classic(DS_SETFONT).W(0).W(0).W(0).W(9).S(L"Tahoma"), std::nanf(""), -1},
    };
    GuardedBytes guard;
    ASSERT_TRUE(guard.Ready());
    for (Row& r : rows)
    {
        const std::vector<unsigned char> original = r.t.bytes;
        // A control after the font, which the walk must not need.
        std::vector<unsigned char> full =
            Template(r.t).D(WS_CHILD).D(0).W(1).W(2).W(3).W(4).W(1).W(0xFFFF).W(0x80).S(L"OK").W(0).bytes;
        unsigned char* placed = guard.Place(full.data(), full.size());
        EXPECT_EQ(r.expected >= 0, CDialog::ScaleTemplateFont(placed, full.size(), r.scale)) << r.what;
        std::vector<unsigned char> expected = full;
        if (r.expected >= 0)
        {
            const size_t at = original.size() - (EndOfFace(original, L"Tahoma") != 0 ? 14 : 4) -
                              (original[2] == 0xFF ? 6 : 2);
            expected[at] = static_cast<unsigned char>(r.expected);
            expected[at + 1] = static_cast<unsigned char>(r.expected >> 8);
        }
        EXPECT_EQ(expected, std::vector<unsigned char>(placed, placed + full.size())) << r.what;
        // Cut anywhere before the face name's end: left unscaled, and nothing beyond the cut is read.
        for (size_t n = 0; n <= full.size(); ++n)
        {
            unsigned char* cut = guard.Place(full.data(), n);
            const bool scaled = CDialog::ScaleTemplateFont(cut, n, r.scale);
            EXPECT_EQ(r.expected >= 0 && n >= original.size(), scaled) << r.what << ", cut at " << n;
            if (!scaled)
            {
                EXPECT_EQ(0, std::memcmp(cut, full.data(), n)) << r.what << ", cut at " << n;
            }
        }
    }
}

TEST(CDialogTest, RealTemplatesCutAtEveryLengthAndRandomBytesStayInsideTheirBuffer)
{
    GuardedBytes guard;
    ASSERT_TRUE(guard.Ready());
    for (unsigned id : {kExtendedId, kClassicId})
    {
        const std::vector<unsigned char> real = RawResource(id);
        const size_t fontEnd = EndOfFace(real, L"Tahoma");
        ASSERT_NE(0u, fontEnd);
        for (size_t n = 0; n <= real.size(); ++n)
            EXPECT_EQ(n >= fontEnd, CDialog::ScaleTemplateFont(guard.Place(real.data(), n), n, 1.5f))
                << id << " cut at " << n;
    }
    std::mt19937 random(20261207);
    for (int k = 0; k < 4000; ++k)
    {
        std::vector<unsigned char> bytes(random() % 300);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(random() % 4 == 0 ? 0 : random());
        if (bytes.size() >= 16 && k % 2 == 0) // most walks then get past the header
        {
            const bool extended = k % 4 == 0;
            bytes[0] = extended ? 1 : DS_SETFONT;
            bytes[1] = 0;
            bytes[2] = bytes[3] = extended ? 0xFF : 0;
            bytes[12] |= DS_SETFONT;
        }
        CDialog::ScaleTemplateFont(guard.Place(bytes.data(), bytes.size()), bytes.size(), 1.5f);
    }
    EXPECT_FALSE(CDialog::ScaleTemplateFont(nullptr, 100, 1.5f));
}

TEST(CDialogTest, ModalDialogsEndWithTheirCommand)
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
        {{MAKEWPARAM(7, 0x1234)}, IDNO},                             // the notification code is ignored
        {{0, 8, MAKEWPARAM(8, BN_CLICKED), 1000, 0xFFFF, 6}, IDYES}, // not handled: the dialog stays up
        {{WM_CLOSE}, IDCANCEL},
    };
    for (const Row& r : rows)
        for (unsigned id : {kExtendedId, kClassicId})
        {
            TestDialog dialog(id);
            dialog.m_commands = r.posted;
            EXPECT_EQ(r.result, dialog.DoModal()) << id << " first command " << r.posted[0];
            EXPECT_TRUE(dialog.GetSafeHwnd() == NULL) << "WM_DESTROY did not reach OnDestroy";
        }
}

TEST(CDialogTest, RoutingAnswersOnlyWhatItHandles)
{
    TestDialog dialog(kClassicId);
    ASSERT_TRUE(dialog.Create());
    const HWND h = dialog.GetSafeHwnd();
    EXPECT_EQ(&dialog, TestDialog::FindInstance(h));
    struct Row
    {
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } rows[] = {{WM_COMMAND, 0, FALSE},        {WM_COMMAND, 8, FALSE},  {WM_COMMAND, MAKEWPARAM(9, 0), FALSE},
                {WM_COMMAND, 3, TRUE},         {WM_USER + 5, 0, FALSE}, {WM_CLOSE, 0, TRUE},
                {WM_COMMAND, 0x00010001, TRUE}};
    for (const Row& r : rows)
        EXPECT_EQ(r.result, TestDialog::DialogProc(h, r.message, r.wParam, 0))
            << r.message << " " << r.wParam;
    const HWND stranger =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    EXPECT_EQ(FALSE, TestDialog::DialogProc(stranger, WM_COMMAND, 1, 0)) << "a window without an object";
    TestWnd plain;
    ASSERT_TRUE(TestDialog::RegisterInstance(stranger, &plain));
    EXPECT_EQ(FALSE, TestDialog::DialogProc(stranger, WM_COMMAND, 1, 0)) << "an object that is not a dialog";
    EXPECT_TRUE(TestDialog::UnregisterInstance(stranger));
    ::DestroyWindow(stranger);
    // Answering WM_INITDIALOG in OnDialogProc bypasses the registration.
    TestDialog bypass(kClassicId);
    bypass.m_swallowInit = true;
    ASSERT_TRUE(bypass.Create());
    EXPECT_TRUE(TestDialog::FindInstance(bypass.GetSafeHwnd()) == nullptr);
}

TEST(CDialogTest, ItemTextsGoThroughTheDialogsControls)
{
    TestDialog dialog(kExtendedId);
    ASSERT_TRUE(dialog.Create());
    ustring text = L"stale";
    const wchar_t* texts[] = {L"Gr\u00FC\u00DFe vom Empf\u00E4nger", L"x", L""};
    for (const wchar_t* t : texts)
    {
        EXPECT_TRUE(dialog.SetDlgItemTextW(kEditId, t));
        EXPECT_EQ(std::wcslen(t), dialog.GetDlgItemTextLength(kEditId));
        EXPECT_EQ(std::wcslen(t), dialog.GetDlgItemTextW(kEditId, text));
        EXPECT_EQ(std::wstring(t), std::wstring(text));
    }
    text = L"stale";
    EXPECT_FALSE(dialog.SetDlgItemTextW(4711, L"nowhere"));
    EXPECT_EQ(0u, dialog.GetDlgItemTextW(4711, text));
    EXPECT_TRUE(text.empty());
}

TEST(CWndTest, RegistryRefusesASecondBindingAndForgetsDestroyedWindows)
{
    const HWND h = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(h != NULL);
    TestWnd first, second;
    EXPECT_FALSE(TestDialog::RegisterInstance(NULL, &first));
    EXPECT_TRUE(TestDialog::RegisterInstance(h, &first));
    EXPECT_FALSE(TestDialog::RegisterInstance(h, &second));
    EXPECT_EQ(&first, TestDialog::FindInstance(h));
    EXPECT_TRUE(TestDialog::UnregisterInstance(h));
    EXPECT_FALSE(TestDialog::UnregisterInstance(h));
    EXPECT_TRUE(TestDialog::FindInstance(h) == nullptr);
    first.SetHandle(h);
    EXPECT_EQ(0, first.OnCreate(nullptr));
    EXPECT_EQ(&first, TestDialog::FindInstance(h));
    first.OnDestroy();
    EXPECT_TRUE(TestDialog::FindInstance(h) == nullptr && first.GetSafeHwnd() == NULL);
    ::DestroyWindow(h);
    // An object whose window is gone removes no other object's binding of that handle.
    ASSERT_TRUE(TestDialog::RegisterInstance(h, &second));
    {
        TestWnd stale;
        stale.SetHandle(h);
    }
    EXPECT_EQ(&second, TestDialog::FindInstance(h));
    EXPECT_TRUE(TestDialog::UnregisterInstance(h));
    // Destroying a dialog's window deregisters it; destroying the object destroys the window.
    HWND gone = NULL;
    {
        TestDialog dialog(kClassicId);
        ASSERT_TRUE(dialog.Create());
        gone = dialog.GetSafeHwnd();
        EXPECT_EQ(&dialog, TestDialog::FindInstance(gone));
    }
    EXPECT_FALSE(::IsWindow(gone));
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
                for (int i = 0; i < 30; ++i)
                {
                    TestDialog dialog(t % 2 ? kClassicId : kExtendedId);
                    if (!dialog.Create())
                    {
                        ++failures;
                        continue;
                    }
                    ++created;
                    const HWND h = dialog.GetSafeHwnd();
                    if (TestDialog::FindInstance(h) != &dialog)
                        ++failures;
                    if (i % 2 == 0)
                    {
                        ::DestroyWindow(h);
                        if (TestDialog::FindInstance(h) != nullptr || dialog.GetSafeHwnd() != NULL)
                            ++failures;
                    }
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(120, created.load());
}

TEST(CWndTest, StylesIdentifiersCentringAndBackground)
{
    const HWND parent =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 80, 400, 300, NULL, NULL, NULL, NULL);
    const HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent,
                                         reinterpret_cast<HMENU>(55), NULL, NULL);
    ASSERT_TRUE(parent != NULL && child != NULL);
    EXPECT_TRUE(TestDialog::ModifyStyle(child, 0, WS_BORDER));
    EXPECT_EQ(WS_BORDER, TestDialog::GetStyle(child) & WS_BORDER);
    EXPECT_TRUE(TestDialog::ModifyStyle(child, WS_BORDER, 0));
    EXPECT_EQ(0, TestDialog::GetStyle(child) & WS_BORDER);
    EXPECT_EQ(0, TestDialog::GetStyleEx(child));
    EXPECT_TRUE(TestDialog::ModifyStyleEx(child, 0, WS_EX_CLIENTEDGE))
        << "a previous value of 0 is no failure";
    EXPECT_EQ(WS_EX_CLIENTEDGE, TestDialog::GetStyleEx(child) & WS_EX_CLIENTEDGE);
    const HWND bogus = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF1234));
    EXPECT_FALSE(TestDialog::ModifyStyle(bogus, 0, WS_BORDER));
    EXPECT_FALSE(TestDialog::ModifyStyleEx(bogus, 0, WS_EX_CLIENTEDGE));
    EXPECT_EQ(55, TestDialog::SetDlgCtrlId(child, 77));
    EXPECT_EQ(77, ::GetDlgCtrlID(child));

    TestDialog dialog(kClassicId, parent);
    ASSERT_TRUE(dialog.Create());
    const auto rect = [](HWND h)
    {
        RECT r = {};
        ::GetWindowRect(h, &r);
        return r;
    };
    for (HWND over : {parent, HWND(NULL)})
    {
        dialog.SetParent(over);
        dialog.CenterWindow();
        const RECT w = rect(dialog.GetSafeHwnd()), p = rect(over != NULL ? over : ::GetDesktopWindow());
        EXPECT_EQ((p.right + p.left) / 2 - (w.right - w.left) / 2, w.left);
        EXPECT_EQ((p.bottom + p.top) / 2 - (w.bottom - w.top) / 2, w.top);
    }
    ::SetWindowPos(dialog.GetSafeHwnd(), NULL, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.SetParent(child);
    ::DestroyWindow(child);
    dialog.CenterWindow(); // a parent that is gone: nothing moves
    EXPECT_EQ(3, rect(dialog.GetSafeHwnd()).left);

    RECT client = {};
    ::GetClientRect(dialog.GetSafeHwnd(), &client);
    CCompatibleDC surface;
    const HDC screen = ::GetDC(NULL);
    ASSERT_TRUE(surface.Create(screen, SIZE{client.right, client.bottom}));
    ::ReleaseDC(NULL, screen);
    dialog.OnEraseBkgnd(surface);
    ::GdiFlush();
    const unsigned long menu = ::GetSysColor(COLOR_MENU);
    int wrong = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            wrong += surface.GetPixel(x, y) != menu;
    EXPECT_EQ(0, wrong) << "pixels not in COLOR_MENU";
    ::DestroyWindow(parent);
}

TEST(CWaitCursorTest, SwapsTheCursorForItsScope)
{
    const HCURSOR arrow = ::LoadCursorW(NULL, IDC_ARROW);
    ::SetCursor(arrow);
    {
        CWaitCursor hidden(NULL, NULL);
        EXPECT_TRUE(::GetCursor() == NULL);
    }
    EXPECT_EQ(arrow, ::GetCursor());
    {
        CWaitCursor wait;
        EXPECT_EQ(::LoadCursorW(NULL, IDC_WAIT), ::GetCursor());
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
    ::UpdateWindow(h);
    PumpFor(400);
    RECT r = {};
    ::GetWindowRect(h, &r);
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    CCompatibleDC surface;
    ASSERT_TRUE(surface.Create(screen, SIZE{r.right - r.left, r.bottom - r.top}));
    EXPECT_TRUE(::BitBlt(surface, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY));
    ::ReleaseDC(NULL, screen);
    ::GdiFlush();
    // Something was painted: the picture is not of one colour.
    int differing = 0;
    for (int y = 0; y < r.bottom - r.top; ++y)
        for (int x = 0; x < r.right - r.left; ++x)
            differing += surface.GetPixelBGR(x, y) != surface.GetPixelBGR(0, 0);
    EXPECT_GT(differing, 100);
    const std::wstring name = L"dialog-" + std::to_wstring(dpi) + L"dpi.png";
    EXPECT_TRUE(testsupport::WritePng(testsupport::PicturePath(name.c_str()), surface.GetBits(),
                                      r.right - r.left, r.bottom - r.top, r.right - r.left));
}
