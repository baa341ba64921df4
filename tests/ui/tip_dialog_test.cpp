// The tip dialog in both modes on real windows: the modal wait box answered from a second thread with
// real input, and the modeless notice, which must be on the screen although nobody pumps messages.
#include <ostrand/config/Display.h>
#include <ostrand/ui/TipDlg.h>

#include "DialogDriver.h"
#include "ImportHook.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace ostrand;
using namespace testsupport;

namespace
{

const int kText = 1012, kIcon = 1004;

HWND FindTip(DWORD thread)
{
    return FindDialog(thread, [](HWND window) { return ::GetDlgItem(window, kText) != NULL; });
}

// Pixels of the text control, as the screen shows it, that are dark enough to be text; without `repaint`
// only what the dialog painted by itself counts.
int InkOfText(HWND dialog, bool repaint = true)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ScreenPixels(dialog, width, height, repaint);
    RECT window = {}, text = {};
    ::GetWindowRect(dialog, &window);
    ::GetWindowRect(::GetDlgItem(dialog, kText), &text);
    int ink = 0;
    for (int y = std::max(0L, text.top - window.top); y < std::min<long>(height, text.bottom - window.top);
         ++y)
        for (int x = std::max(0L, text.left - window.left);
             x < std::min<long>(width, text.right - window.left); ++x)
        {
            const uint32_t p =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            ink += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
        }
    return ink;
}

bool IconAlive(HICON icon)
{
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info))
        return false;
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return true;
}

unsigned long ReturnAtOnce(void*, void*)
{
    return 42;
}

// Waits for the stop event, then takes a while longer, as a measurement finishing its last step would.
struct SlowWork
{
    std::atomic<HWND> dialog{NULL};
    DWORD stopWait = WAIT_FAILED;
    bool dialogAliveWhenReturning = false;
    std::atomic<bool> returned{false};
};

unsigned long WaitForStop(void* context, void* stopEvent)
{
    SlowWork& work = *static_cast<SlowWork*>(context);
    work.stopWait = ::WaitForSingleObject(stopEvent, 10000);
    ::Sleep(300);
    const HWND dialog = work.dialog;
    // EndDialog hides the box at once; the window itself goes only after the work has returned.
    work.dialogAliveWhenReturning = ::IsWindow(dialog) != FALSE;
    work.returned = true;
    return 7;
}

// CreateThread as the library imports it, failing as when the process has no room for another stack.
HANDLE WINAPI NoThread(SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE, void*, DWORD, DWORD*)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

} // namespace

TEST(TipDialogTest, WorkerThatCannotStartIsReportedAndTheBoxEnds)
{
    const HMODULE library = ::GetModuleHandleW(L"ostrand.dll");
    ASSERT_NE(library, HMODULE(NULL));
    ImportHook hook(library, "kernel32.dll", "CreateThread", reinterpret_cast<void*>(&NoThread));
    ASSERT_TRUE(hook.Installed());
    std::atomic<bool> workRan{false};
    std::wstring reported;
    const DWORD thread = ::GetCurrentThreadId();
    std::thread driver(
        [&]
        {
            // The failure comes in the library's report dialog, over the wait box.
            const HWND report =
                FindDialog(thread, [](HWND window) { return ::GetDlgItem(window, 1005) != NULL; });
            ASSERT_NE(report, HWND(NULL)) << "the failed start was not reported";
            reported = TextOf(::GetDlgItem(report, 1005));
            Key(VK_RETURN);
        });
    CTipDlg tip(
        NULL, L"Waiting for a worker that never starts", false, NULL,
        [](void* ran, void*) -> unsigned long { return *static_cast<std::atomic<bool>*>(ran) = true, 5; },
        &workRan);
    driver.join();
    EXPECT_FALSE(workRan);
    EXPECT_EQ(tip.GetExitCodeThread(), 0u);
    EXPECT_EQ(tip.GetSafeHwnd(), HWND(NULL));
    wchar_t expected[256] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                     ERROR_NOT_ENOUGH_MEMORY, 0, expected, 256, NULL);
    EXPECT_NE(reported.find(std::wstring(expected).substr(0, 10)), std::wstring::npos) << reported;
}

TEST(TipDialogTest, WorkThatReturnsAtOnceEndsTheBoxAndLeavesItsResult)
{
    const HICON icon = ::CopyIcon(::LoadIconW(NULL, IDI_WARNING));
    ASSERT_NE(icon, HICON(NULL));
    {
        CTipDlg tip(NULL, L"Reading the calibration table", false, icon, ReturnAtOnce, nullptr);
        EXPECT_EQ(tip.GetExitCodeThread(), 42u);
        EXPECT_EQ(tip.GetSafeHwnd(), HWND(NULL));
    }
    EXPECT_TRUE(IconAlive(icon)) << "the dialog destroyed the caller's icon";
    ::DestroyIcon(icon);
}

TEST(TipDialogTest, CancelSignalsTheStopEventAndTheBoxWaitsForTheWork)
{
    SlowWork work;
    const DWORD thread = ::GetCurrentThreadId();
    std::thread driver(
        [&]
        {
            const HWND dialog = FindTip(thread);
            ASSERT_NE(dialog, HWND(NULL)) << "no wait box appeared";
            work.dialog = dialog;
            const HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
            ASSERT_NE(cancel, HWND(NULL));
            EXPECT_TRUE(::IsWindowEnabled(cancel));
            EXPECT_EQ(TextOf(cancel), L"Cancel");
            EXPECT_GT(InkOfText(dialog), 30) << "the message is not painted";
            EXPECT_TRUE(SaveScreenPicture(dialog, DpiPicturePath(L"tip-wait")));
            Click(cancel);
        });
    CTipDlg tip(NULL, L"Acquiring 2,000 readings from the instrument; this takes a few seconds", false, NULL,
                WaitForStop, &work);
    driver.join();
    EXPECT_TRUE(work.returned);
    EXPECT_EQ(work.stopWait, DWORD(WAIT_OBJECT_0)) << "Cancel did not signal the stop event";
    EXPECT_TRUE(work.dialogAliveWhenReturning) << "the box was destroyed before the work returned";
    EXPECT_EQ(tip.GetExitCodeThread(), 7u);
}

TEST(TipDialogTest, NoticeIsPaintedWithoutAMessageLoopAndGoesWithTheObject)
{
    HWND window = NULL;
    HICON loaded = NULL;
    {
        CTipDlg notice(NULL,
                       L"Searching for instruments on the serial ports. The first answer ends the search.");
        window = notice.GetSafeHwnd();
        ASSERT_TRUE(::IsWindow(window));
        EXPECT_TRUE(::IsWindowVisible(window));
        EXPECT_EQ(::GetDlgItem(window, IDCANCEL), HWND(NULL)) << "a notice has no Cancel button";
        // No message has been dispatched on this thread since the constructor returned.
        EXPECT_GT(InkOfText(window, false), 30) << "the message is not painted";
        EXPECT_TRUE(SaveScreenPicture(window, DpiPicturePath(L"tip-notice")));
        loaded = reinterpret_cast<HICON>(::SendDlgItemMessageW(window, kIcon, STM_GETIMAGE, IMAGE_ICON, 0));
        ASSERT_NE(loaded, HICON(NULL));
        EXPECT_TRUE(IconAlive(loaded));
        RECT icon = {};
        ::GetWindowRect(::GetDlgItem(window, kIcon), &icon);
        EXPECT_EQ(icon.right - icon.left, ostrand::GetSystemMetrics(SM_CXICON));
    }
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_FALSE(IconAlive(loaded)) << "the icon the dialog loaded outlived it";

    // A deferred notice is neither created nor shown.
    CTipDlg deferred(NULL, L"later", true);
    EXPECT_EQ(deferred.GetSafeHwnd(), HWND(NULL));
}
