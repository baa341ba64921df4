// Every call name the wrappers report, once: a table per family, each member called where its system
// call must fail (a closed port, a value that is no socket, a closed event). A misspelled
// literal, or a member that reports another call's name, fails here.
#include <ostrand/system/CommPort.h>
#include <ostrand/system/File.h>
#include <ostrand/system/Object.h>
#include <ostrand/system/Misc.h>
#include <ostrand/system/Socket.h>
#include <ostrand/system/Thread.h>

#include "../support/ImportHook.h"
#include "system_test_util.h"

#include <functional>

using namespace ostrand;

namespace
{
// One expected call name, paired with an action that should make the wrapper throw that name.
struct Row
{
    const wchar_t* call;
    // Each lambda captures by reference, so it acts on the test's own locals.
    std::function<void()> member;
};

// Each row throws its call name from `file` with `code`.
void ExpectAll(const std::vector<Row>& rows, DWORD code, const wchar_t* file)
{
    for (const Row& row : rows)
    {
        // All rows fail on the same line below, so the trace is what names the row that broke.
        SCOPED_TRACE(row.call);
        ExpectWin(row.member, code, row.call, file);
    }
}
} // namespace

TEST(CallNamesTest, EveryPortMemberOnAClosedPort)
{
    // The port is never opened, so every member should fail with ERROR_INVALID_HANDLE.
    CCommPort port;
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts = {};
    COMMPROP properties = {};
    COMSTAT status = {};
    // One out-parameter shared by the mask, modem-status and error-count members.
    DWORD value = 0;
    ExpectAll({{L"SetupComm", [&] { port.SetupComm(4096, 4096); }},
               {L"GetCommState", [&] { port.GetCommState(dcb); }},
               {L"SetCommState", [&] { port.SetCommState(dcb); }},
               {L"GetCommTimeouts", [&] { port.GetCommTimeouts(timeouts); }},
               {L"SetCommTimeouts", [&] { port.SetCommTimeouts(timeouts); }},
               {L"GetCommProperties", [&] { port.GetCommProperties(properties); }},
               {L"GetCommMask", [&] { port.GetCommMask(value); }},
               {L"SetCommMask", [&] { port.SetCommMask(EV_RXCHAR); }},
               {L"GetCommModemStatus", [&] { port.GetCommModemStatus(value); }},
               {L"ClearCommError", [&] { port.ClearCommError(value, status); }},
               {L"ClearCommBreak", [&] { port.ClearCommBreak(); }},
               {L"EscapeCommFunction", [&] { port.EscapeCommFunction(SETDTR); }},
               {L"PurgeComm", [&] { port.PurgeComm(PURGE_RXCLEAR); }},
               {L"TransmitCommChar", [&] { port.TransmitCommChar('x'); }},
               {L"WaitCommEvent", [&] { port.WaitCommEvent(value); }}},
              ERROR_INVALID_HANDLE, L"CommPort");
}

namespace
{
// Same signature as GetModuleFileNameW; it fails every call by returning 0 characters with
// ERROR_ACCESS_DENIED set.
DWORD WINAPI RefuseModuleName(HMODULE, LPWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}
} // namespace

// A failure always carries the code of what failed: the shell sets no last error for an unknown folder,
// and the module-name error survives the clean-up after the failed call.
TEST(CallNamesTest, PathFailuresCarryTheirCode)
{
    ustring path(L"kept");
    // Thrown runs the action and returns the message it threw, so the text can be searched.
    const std::wstring thrown = threadtests::Thrown([&] { CFile::GetSpecialFolderPath(0x7F, path); });
    // The message must start with the call name and a space, and must not carry a code of 0.
    EXPECT_TRUE(thrown.find(L"SHGetSpecialFolderPath ") == 0 && thrown.find(L" 0 ") == std::wstring::npos)
        << thrown;
    // A failed folder lookup leaves the output string as it was.
    EXPECT_EQ(ustring(L"kept"), path);
    // The hook redirects the import that ostrand.dll makes from kernel32, so only the library's
    // call is refused.
    testsupport::ImportHook hook(::GetModuleHandleW(L"ostrand.dll"), "kernel32.dll", "GetModuleFileNameW",
                                 reinterpret_cast<void*>(&RefuseModuleName));
    // Without the hook the real call would succeed, and the check below would test nothing.
    ASSERT_TRUE(hook.Installed());
    ExpectWin([&] { CFile::GetModuleFileNameW(NULL, path, true); }, ERROR_ACCESS_DENIED, L"GetModuleFileName",
              L"File");
    // Unlike the folder lookup, a failed module-name call leaves the path empty.
    EXPECT_TRUE(path.empty());
}

TEST(CallNamesTest, EveryEventMutexAndThreadCall)
{
    CEvent event;
    // Closing the handle, rather than never creating one, makes Set and Reset see an invalid
    // handle.
    event.Close();
    CMutex mutex(NULL, FALSE, NULL);
    // The mutex is created for real first, so Lock and Unlock fail only because the handle was
    // closed.
    mutex.Close();
    // The thread object is never started, so every thread call sees an invalid handle.
    CThread thread;
    CWSAEvent wsaEvent;
    ExpectAll({{L"SetEvent", [&] { event.Set(); }},
               {L"ResetEvent", [&] { event.Reset(); }},
               {L"WaitForSingleObject", [&] { mutex.Lock(0); }},
               {L"ReleaseMutex", [&] { mutex.Unlock(); }}},
              ERROR_INVALID_HANDLE, L"Object");
    ExpectAll({{L"GetExitCodeThread", [&] { thread.GetExitCode(); }},
               {L"GetThreadPriority", [&] { thread.GetPriority(); }},
               {L"SetThreadPriority", [&] { thread.SetThreadPriority(THREAD_PRIORITY_LOWEST); }},
               {L"SuspendThread", [&] { thread.Suspend(); }},
               {L"ResumeThread", [&] { thread.Resume(); }},
               {L"TerminateThread", [&] { thread.Terminate(1); }}},
              ERROR_INVALID_HANDLE, L"Thread");
    // The waits report their own file; the Winsock event is set and reset by the kernel calls.
    ExpectWin([&] { ostrand::Sleep(0, event); }, ERROR_INVALID_HANDLE, L"ostrand::Sleep", L"Misc");
    // The Winsock event is closed only here, after Sleep, and is then expected to report the same
    // kernel call names under the file Object.
    wsaEvent.Close();
    ExpectAll({{L"SetEvent", [&] { wsaEvent.Set(); }}, {L"ResetEvent", [&] { wsaEvent.Reset(); }}},
              ERROR_INVALID_HANDLE, L"Object");
}

TEST(CallNamesTest, EverySocketMemberOnAValueThatIsNoSocket)
{
    WSADATA data;
    // Winsock must be started first, or every call would fail with WSANOTINITIALISED instead of
    // WSAENOTSOCK.
    ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    {
        // The inner scope ends the wrapper's life before WSACleanup, while Winsock is still
        // running.
        CWSASocket s(static_cast<SOCKET>(0x7FFF0));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        char buffer[4];
        unsigned __int64 n = 0;
        DWORD flags = 0;
        unsigned long argument = 0;
        int option = 0;
        // A zeroed overlapped structure is enough, because the call fails on the socket before any
        // I/O.
        WSAOVERLAPPED ov = {};
        ExpectAll({{L"bind", [&] { s.BindLL(&a, sizeof a); }},
                   {L"listen", [&] { s.Listen(1); }},
                   {L"WSAAccept", [&] { s.AcceptLL(NULL, 0); }},
                   {L"WSAConnect", [&] { s.ConnectLL(&a, sizeof a); }},
                   {L"shutdown", [&] { s.Shutdown(SD_BOTH); }},
                   {L"WSASend", [&] { s.Send(buffer, sizeof buffer, n); }},
                   {L"WSARecv", [&] { s.Recv(buffer, sizeof buffer, n, flags); }},
                   {L"WSAEventSelect", [&] { s.EventSelect(NULL, 0); }},
                   {L"ioctlsocket", [&] { s.IoctlSocket(FIONREAD, argument); }},
                   {L"getsockopt", [&] { s.GetSockOptLL(SOL_SOCKET, SO_TYPE, &option, sizeof option); }},
                   {L"setsockopt", [&] { s.SetSockOptLL(SOL_SOCKET, SO_KEEPALIVE, &option, sizeof option); }},
                   {L"getsockname", [&] { s.GetSockNameLL(&a, sizeof a); }},
                   {L"WSAGetOverlappedResult", [&] { s.GetOverlappedResult(&ov, n, FALSE, flags); }},
                   {L"setsockopt", [&] { s.Close(); }}},
                  WSAENOTSOCK, L"Socket");
        // With all three sets empty, select fails with WSAEINVAL, so this needs no socket at all.
        fd_set none;
        FD_ZERO(&none);
        ExpectWin([&] { CWSASocket::Select(none, none, none, 0); }, WSAEINVAL, L"select", L"Socket");
        // An unknown socket type makes WSASocket fail with WSAESOCKTNOSUPPORT, reported under its
        // own name.
        ExpectWin([&] { s.Create(AF_INET, 12345, 0); }, WSAESOCKTNOSUPPORT, L"WSASocket", L"Socket");
    }
    ::WSACleanup();
}
