/*
 * Tests of the handle wrappers: CHandle, CEvent, CFile, CMutex, CCriticalSection, the overlapped
 * records and CWSAEvent. They check the rules for Attach, Detach and Close, including when the
 * close itself fails, and they check that failures are thrown with the system call's name and
 * error code through ExpectWin. The two lambdas below probe a handle with a zero-timeout wait, one
 * for the signalled state and one for whether the handle is still open. The lock test uses a
 * second thread to hold a mutex and a critical section, and checks that zero timeouts fail at once
 * and that recursion and abandonment behave as expected.
 */
#include <ostrand/system/File.h>
#include <ostrand/system/Object.h>
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include "system_test_util.h"

using namespace ostrand;

// No handle table of the test process hands this value out, so closing it fails with 6.
static const HANDLE kBogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFFFF00));
// The wait consumes the signal of an auto-reset event, so a second call on such an event returns
// false.
static const auto IsSignalled = [](HANDLE h) { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; };
// Only WAIT_FAILED counts as closed, so an unsignalled but valid handle still counts as open.
static const auto IsOpen = [](HANDLE h) { return ::WaitForSingleObject(h, 0) != WAIT_FAILED; };

TEST(CHandleTest, OwnershipRulesHoldEvenWhenCloseFailsAndNamedEventsAreShared)
{
    HANDLE detached = NULL;
    {
        CEvent event;
        const HANDLE owned = event.GetHandle();
        // Attaching to an object that already owns a handle fails. The Detach below shows the
        // owned handle was kept.
        EXPECT_FALSE(event.Attach(kBogus));
        EXPECT_TRUE(owned == (detached = event.Detach()) && !event.IsCreated());
    }
    EXPECT_TRUE(IsOpen(detached)) << "the destructor closed a detached handle";
    CHandle handle(NULL);
    // Attaching NULL reports success but leaves the object empty.
    EXPECT_TRUE(handle.Attach(NULL) && !handle.IsCreated());
    EXPECT_TRUE(handle.Attach(detached)) << "attaching the empty value made the object owning";
    handle.Close();
    EXPECT_FALSE(handle.IsCreated() || IsOpen(detached));
    // A second Close on an empty object does nothing.
    EXPECT_NO_THROW(handle.Close());
    ASSERT_TRUE(handle.Attach(kBogus));
    // The failing CloseHandle is thrown, yet the next line shows the object is empty afterwards.
    ExpectWin([&] { handle.Close(); }, ERROR_INVALID_HANDLE, L"CloseHandle", L"Object");
    EXPECT_EQ(HANDLE(NULL), handle.GetHandle());
    CFile file;
    // An empty CFile holds INVALID_HANDLE_VALUE, not NULL.
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.Detach());
    EXPECT_TRUE(file.Attach(INVALID_HANDLE_VALUE) && !file.IsCreated());
    EXPECT_TRUE(file.Attach(kBogus)); // the process would end here if the destructor let the failure out
    const std::wstring name = L"ostrand-test-event-" + std::to_wstring(::GetCurrentProcessId());
    CEvent created(NULL, TRUE, FALSE, name.c_str());
    // Opening by name reaches the same kernel event, so Set through this temporary signals
    // created. The event is manual-reset, so it stays signalled for the check.
    CEvent(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()).Set();
    EXPECT_TRUE(IsSignalled(created.GetHandle()));
    // Opening a name nobody created fails in OpenEventW with ERROR_FILE_NOT_FOUND.
    ExpectWin([] { CEvent e(SYNCHRONIZE, FALSE, L"ostrand-test-no-such-event"); }, ERROR_FILE_NOT_FOUND,
              L"OpenEventW", L"Object");
}

TEST(CLockTest, ZeroTimeoutFailsAtOnceWhileAnotherThreadOwnsTheLockWhichRecursesOnTheOwner)
{
    CMutex mutex(NULL, FALSE, NULL);
    CCriticalSection cs;
    CEvent held, release;
    std::atomic<bool> owned{false};
    std::thread owner(
        [&]
        {
            // The owner enters the critical section twice, once through each form of Lock, so it
            // has to leave twice.
            cs.Lock(true);
            owned = mutex.Lock(INFINITE) && cs.Lock(false);
            held.Set();
            ::WaitForSingleObject(release.GetHandle(), INFINITE);
            mutex.Unlock();
            cs.Unlock();
            cs.Unlock();
        });
    // Waits up to 10 s for the owner to hold both locks before probing them.
    EXPECT_TRUE(::WaitForSingleObject(held.GetHandle(), 10000) == WAIT_OBJECT_0 && owned.load());
    const DWORD start = ::GetTickCount();
    // Both attempts must fail while the other thread owns the locks, and the next line requires
    // that they return within a second.
    EXPECT_FALSE(mutex.Lock(0) || cs.Lock(false));
    EXPECT_LT(::GetTickCount() - start, 1000u);
    release.Set();
    owner.join();
    // Entering only works after the owner ran both of its Unlock calls.
    EXPECT_TRUE(cs.Lock(false)) << "the owner's two levels did not both end";
    cs.Unlock();
    // A mutex recurses on its owner, so two zero-timeout locks need two unlocks. The third unlock
    // fails with ERROR_NOT_OWNER.
    EXPECT_TRUE(mutex.Lock(0) && mutex.Lock(0));
    mutex.Unlock();
    mutex.Unlock();
    ExpectWin([&] { mutex.Unlock(); }, ERROR_NOT_OWNER, L"ReleaseMutex", L"Object");
    // The thread ends while it still owns the mutex, which leaves the mutex abandoned.
    std::thread([&] { EXPECT_TRUE(mutex.Lock(INFINITE)); }).join(); // ends without Unlock
    EXPECT_TRUE(mutex.Lock(0)) << "an abandoned mutex counts as acquired";
    // The Unlock succeeds only if the abandoned mutex now belongs to this thread.
    EXPECT_NO_THROW(mutex.Unlock()) << "Lock reported an abandoned mutex as acquired but it is not ours";
}

TEST(COverlappedTest, EventsResetAsAskedAndDieWithTheirRecord)
{
    WSADATA data;
    // Winsock must be started before CWSAOverlapped and CWSAEvent are created.
    ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    HANDLE h = NULL;
    {
        COverlapped ov, manual(NULL, TRUE, TRUE, NULL);
        CWSAOverlapped wsa;
        h = ov.hEvent;
        ov.SetEvent();
        wsa.SetEvent();
        // The event of a default COverlapped resets itself on the first successful wait.
        EXPECT_TRUE(IsSignalled(h) && !IsSignalled(h));
        // The manual-reset record and the WSA record keep their signals across waits.
        EXPECT_TRUE(IsSignalled(manual.hEvent) && IsSignalled(wsa.hEvent) && IsSignalled(wsa.hEvent));
        // Every other OVERLAPPED field starts at zero.
        EXPECT_EQ(0u, ov.Internal + ov.InternalHigh + ov.Offset + ov.OffsetHigh + wsa.Internal +
                          wsa.InternalHigh + wsa.Offset + wsa.OffsetHigh);
        manual.ResetEvent();
        wsa.ResetEvent();
        EXPECT_FALSE(IsSignalled(manual.hEvent) || IsSignalled(wsa.hEvent));
    }
    // The record's event was closed when the record went out of scope.
    EXPECT_FALSE(IsOpen(h));
    CWSAEvent event;
    h = event.GetHandle(), event.Close();
    EXPECT_FALSE(event.IsCreated() || IsOpen(h));
    EXPECT_TRUE(event.Attach(kBogus));
    ExpectWin([&] { event.Close(); }, WSA_INVALID_HANDLE, L"WSACloseEvent", L"Object");
    // Unlike CHandle, a CWSAEvent whose close fails keeps the handle, so Detach hands it back.
    EXPECT_EQ(kBogus, event.Detach()) << "a failing WSACloseEvent lost the handle";
    ::WSACleanup();
}
