#include "system_test_util.h"

using namespace ostrand;

namespace
{
template <class F> struct Call : CAPC
{
    explicit Call(F f, DWORD mask = QS_PAINT) : CAPC(mask), m_f(f) {}
    DWORD Run() override { return worker = ::GetCurrentThreadId(), m_f(); }
    F m_f;
    DWORD worker = 0;
};
} // namespace

// The edges of each row of the mask table, and values negative as signed 32-bit numbers.
TEST(CAPCTest, TestMessageAtTheEdgesOfEachRow)
{
    const struct
    {
        DWORD mask;
        std::vector<UINT> passing, failing;
    } rows[] = {
        {QS_KEY, {0x100, 0x101, 0x104, 0x105}, {0xFF, 0x102, 0x103, 0x106}},
        {QS_MOUSEMOVE, {0x200}, {0x1FF, 0x201}},
        {QS_MOUSEBUTTON, {0x201, 0x209}, {0x200, 0x20A}},
        {QS_TIMER, {0x113}, {0x112}},
        {QS_PAINT, {0x0F}, {0x10}},
        {QS_HOTKEY, {0x312}, {0x311}},
        {QS_POSTMESSAGE, {0x400, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu}, {0x3FF, WM_COMMAND}},
        {QS_ALLINPUT, {}, {WM_COMMAND, 0x3FF}},
        {0, {}, {0x400, 0x0F}},
    };
    for (const auto& r : rows)
        for (bool passes : {true, false})
            for (UINT message : passes ? r.passing : r.failing)
                EXPECT_EQ(passes, Call([]() -> DWORD { return 0; }, r.mask).TestMessage(message))
                    << std::hex << r.mask << " " << message;
}

// The worker posts WM_USER messages and a WM_COMMAND and repaints, with a WM_QUIT already queued.
TEST(CAPCTest, TheMaskDecidesWhatReachesTheWindowAndTheQuitIsKept)
{
    const std::tuple<DWORD, bool, bool> cases[] = {
        {QS_PAINT, true, false}, {QS_PAINT | QS_POSTMESSAGE, true, true}, {QS_POSTMESSAGE, false, true}};
    for (const auto& [mask, paint, user] : cases)
    {
        SCOPED_TRACE(mask);
        threadtests::RecordingWindow window;
        ::PostQuitMessage(9);
        Call call(
            [&, paint = paint, user = user]() -> DWORD
            {
                // Pending all along, a repaint not passed must neither make the pump spin nor be dropped.
                ::InvalidateRect(window.hwnd, NULL, FALSE);
                for (UINT m : {UINT(WM_USER + 1), UINT(WM_COMMAND), UINT(WM_USER + 2)})
                    ::PostMessageW(window.hwnd, m, 0, 0);
                // Posts are removed before a repaint: a paint dispatched after this second request proves
                // the drain has seen all three. The first paint may have gone before the last post.
                const int painted = window.count[WM_PAINT];
                if (paint)
                    ::InvalidateRect(window.hwnd, NULL, FALSE);
                return (!paint || window.WaitFor(WM_PAINT, painted)) &&
                       (!user || window.WaitFor(WM_USER + 2));
            },
            mask);
        EXPECT_EQ(1u, call.Invoke());
        EXPECT_EQ(user ? 2 : 0, window.count[WM_USER + 1] + window.count[WM_USER + 2]);
        EXPECT_EQ(0, window.count[WM_COMMAND]);
        window.ExpectPaintedQuitKeptAndDropped(paint, 9, WM_COMMAND, WM_USER + 2);
    }
}

// What Run throws leaves Invoke with its own type and payload; then Run's value, even STILL_ACTIVE.
TEST(CAPCTest, InvokeGivesRunsExceptionOrValue)
{
    int calls = 0;
    Call call(
        [&calls]() -> DWORD
        {
            if (++calls == 1)
                throw CWinException(123, L"Worker", L"ReadFile", ERROR_HANDLE_EOF);
            if (calls == 2)
                throw std::runtime_error("device gone");
            return STILL_ACTIVE;
        });
    EXPECT_EQ(L"ReadFile 38 Worker", threadtests::Thrown([&] { call.Invoke(); }));
    EXPECT_EQ(L"runtime_error device gone", threadtests::Thrown([&] { call.Invoke(); }));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), call.Invoke());
    EXPECT_NE(::GetCurrentThreadId(), call.worker);
}

// A worker that sends to a window of the waiting thread (a progress bar, SetWindowTextW) is answered
// while Invoke waits, whatever the mask: the send does not wait for the end of the call.
TEST(CAPCTest, MessagesSentByTheWorkerAreDeliveredDuringTheWait)
{
    for (DWORD mask : {DWORD(QS_PAINT), DWORD(QS_POSTMESSAGE), DWORD(0)})
    {
        SCOPED_TRACE(mask);
        threadtests::RecordingWindow window;
        Call call(
            [&]() -> DWORD
            {
                DWORD_PTR answer = 0;
                return ::SendMessageTimeoutW(window.hwnd, WM_USER + 3, 0, 0, SMTO_NORMAL, 3000, &answer) != 0;
            },
            mask);
        EXPECT_EQ(1u, call.Invoke());
        EXPECT_EQ(1, window.count[WM_USER + 3]);
    }
}
