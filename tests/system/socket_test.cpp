/*
 * Tests of CWSASocket over loopback TCP and UDP. A global test environment starts Winsock once for
 * the whole program. The fixture listens on a port the system picks, and AcceptPeer starts
 * socket_peer.exe from the test executable's folder and accepts its connection. Some tests patch
 * ws2_32 imports of ostrand.dll with recorder functions that read and write the globals below, so
 * they can force setsockopt refusals, observe closesocket, and see the lengths WSASend and WSARecv
 * receive. The tests cover address formatting, Close and Detach, linger refusals on datagram
 * sockets, caps on transfer lengths, conditional accepts, overlapped I/O, select and event select,
 * and shutdown logging.
 */
#include <ostrand/errors/Exception.h>
#include <ostrand/logging/LogFileServer.h>
#include <ostrand/system/File.h>
#include <ostrand/system/Object.h>
#include <ostrand/system/Socket.h>

#include "../support/ChildProcess.h"
#include "../support/ImportHook.h"
#include "system_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace ostrand;

namespace
{

struct WinsockEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    }
    void TearDown() override { ::WSACleanup(); }
};
// gtest takes ownership of the environment. The variable exists only so the registration runs
// during static initialisation.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new WinsockEnvironment);

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    // Port 0 lets the system pick a free port when the address is bound.
    a.sin_port = ::htons(port);
    a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return a;
}

// A listener on a free loopback port; the peer process connects to it, waits and sends a text.
class SocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listener.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = Loopback(0);
        listener.BindLL(&a, sizeof a);
        listener.Listen(4);
        // Reads the bound address back to learn the port the system chose.
        listener.GetSockNameLL(&a, sizeof a);
        port = ::ntohs(a.sin_port);
    }
    // The wait covers the child process started by AcceptPeer.
    void TearDown() override { EXPECT_TRUE(peer.Wait(10000)) << "the peer did not end"; }

    void Connect(CWSASocket& client)
    {
        client.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in a = Loopback(port);
        // A connect to the listener completes from its backlog of 4 before any accept.
        client.ConnectLL(&a, sizeof a);
    }
    SOCKET AcceptPeer(int delayMs, const wchar_t* text)
    {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(NULL, self, MAX_PATH);
        std::wstring exe(self);
        // socket_peer.exe is expected in the same folder as the test executable.
        exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"socket_peer.exe";
        // The peer gets the port, the delay in milliseconds and the text to send.
        EXPECT_TRUE(peer.Start({exe, std::to_wstring(port), std::to_wstring(delayMs), text}));
        // Blocks until the peer connects.
        return listener.AcceptLL(NULL, 0);
    }

    CWSASocket listener;
    unsigned short port = 0;
    testsupport::ChildProcess peer;
};

int CALLBACK Condition(LPWSABUF, LPWSABUF, LPQOS, LPQOS, LPWSABUF, LPWSABUF, GROUP*, DWORD_PTR answer)
{
    // The verdict is the callback data AcceptLL passes through: CF_ACCEPT, CF_REJECT or CF_DEFER.
    return static_cast<int>(answer);
}

} // namespace

TEST(CWSASocketTest, FormatsIPv4AndBluetoothAddressesAndRejectsTheRest)
{
    sockaddr_in in = Loopback(80);
    in.sin_addr.s_addr = ::inet_addr("192.168.0.10");
    unsigned char bth[30] = {AF_BTH, 0};
    // Copied from offset 2 in little-endian order. The two high bytes 0xFFFF must be ignored, so
    // the address prints as 00:A0:C9:11:22:33.
    const unsigned __int64 address = 0xFFFF00A0C9112233ull; // only the six low bytes count
    std::memcpy(bth + 2, &address, 8);
    sockaddr_in6 in6 = {};
    in6.sin6_family = AF_INET6;
    const struct
    {
        const void* record;
        unsigned __int64 length;
        bool fileName;
        // With fileName set, the separators become "@" and "_" instead of ":".
        const wchar_t* text; // null: false and empty
    } rows[] = {{&in, sizeof in, false, L"192.168.0.10:80"},
                {&in, sizeof in, true, L"192.168.0.10@80"},
                {&in, 15, false, NULL},
                {bth, 30, false, L"00:A0:C9:11:22:33"},
                {bth, 30, true, L"00_A0_C9_11_22_33"},
                {bth, 29, false, NULL}, // too short to hold a Bluetooth address: no address
                {&in6, sizeof in6, false, NULL},
                {&in, 1, false, NULL}};
    for (const auto& r : rows)
    {
        // text starts as "old", so every failing row must clear it.
        ustring text(L"old");
        EXPECT_EQ(r.text != NULL, CWSASocket().GetAddressString(static_cast<const sockaddr*>(r.record),
                                                                r.length, r.fileName, text));
        EXPECT_EQ(ustring(r.text != NULL ? r.text : L""), text);
    }
}

TEST(CWSASocketTest, CloseAndDetachLeaveTheObjectEmpty)
{
    CWSASocket empty;
    EXPECT_NO_THROW(empty.Close());
    // A value that is no socket: setsockopt and closesocket both fail, the first failure is thrown.
    CWSASocket bogus;
    // 0x7FFF0 is no socket. Attach takes it anyway, and the next Attach fails because the object
    // already owns a value.
    ASSERT_TRUE(bogus.Attach(static_cast<SOCKET>(0x7FFF0)));
    EXPECT_FALSE(bogus.Attach(static_cast<SOCKET>(0x7FFF4)));
    // Both setsockopt and closesocket fail, and the first failure is the one thrown.
    ExpectWin([&] { bogus.Close(); }, WSAENOTSOCK, L"setsockopt", L"Socket");
    EXPECT_FALSE(bogus.IsCreated());

    CWSASocket a;
    a.Create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The constructor takes over the detached socket.
    CWSASocket b(a.Detach());
    EXPECT_FALSE(a.IsCreated());
    int type = 0;
    b.GetSockOptLL(SOL_SOCKET, SO_TYPE, &type, sizeof type); // still open
    EXPECT_EQ(SOCK_DGRAM, type);
}

// What the hooked Winsock calls of the library saw and answer.
int g_nRefusedOption = 0;
// Length of the first WSABUF the last hooked WSASend or WSARecv received.
ULONG g_nLastLength = 0;
// Only SO_DONTLINGER is refused, and only while g_nRefusedOption is non-zero. Every other option
// reports success without reaching Winsock.
int WSAAPI RefuseDontLinger(SOCKET, int level, int name, const char*, int)
{
    if (level == SOL_SOCKET && name == SO_DONTLINGER && g_nRefusedOption != 0)
    {
        ::WSASetLastError(g_nRefusedOption);
        return SOCKET_ERROR;
    }
    return 0;
}
// WSASend (Flags a DWORD) and WSARecv (an LPDWORD): each says it moved 7 bytes.
template <class Flags>
int WSAAPI RecordTransfer(SOCKET, LPWSABUF b, DWORD, LPDWORD n, Flags, LPWSAOVERLAPPED,
                          LPWSAOVERLAPPED_COMPLETION_ROUTINE)
{
    // Records the length and claims 7 bytes moved without touching the buffer.
    g_nLastLength = b->len;
    *n = 7;
    return 0;
}
SOCKET g_Closed = INVALID_SOCKET;
int(WSAAPI* g_pCloseSocket)(SOCKET) = nullptr;
int WSAAPI RecordClose(SOCKET s)
{
    g_Closed = s;
    // Forwards to the real closesocket, so the socket really is closed.
    return g_pCloseSocket(s);
}
// The library whose import table the hooks patch.
const HMODULE kLibrary = ::GetModuleHandleW(L"ostrand.dll");

// Windows refuses SO_DONTLINGER on datagram sockets with 10042 (Wine accepts it, so the hook answers as
// Windows does): Close still closes without throwing, and Create on such an object makes the new socket.
TEST(CWSASocketTest, DatagramSocketsCloseAlthoughTheyRefuseTheLingerOption)
{
    testsupport::ImportHook hook(kLibrary, "ws2_32.dll", "setsockopt",
                                 reinterpret_cast<void*>(&RefuseDontLinger));
    testsupport::ImportHook close(kLibrary, "ws2_32.dll", "closesocket",
                                  reinterpret_cast<void*>(&RecordClose));
    ASSERT_TRUE(hook.Installed() && close.Installed());
    // The original closesocket, which RecordClose forwards to.
    g_pCloseSocket = close.Original<int(WSAAPI*)(SOCKET)>();
    g_nRefusedOption = WSAENOPROTOOPT;
    CWSASocket udp;
    udp.Create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const SOCKET first = udp;
    // Create on an object that owns a socket closes the old one first, as g_Closed shows.
    udp.Create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_TRUE(udp.IsCreated());
    EXPECT_EQ(first, g_Closed) << "the first socket was closed";
    EXPECT_NO_THROW(udp.Close());
    EXPECT_FALSE(udp.IsCreated());
    // Other refusals still count, and the socket is closed all the same.
    g_nRefusedOption = WSAEINVAL;
    udp.Create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ExpectWin([&] { udp.Close(); }, WSAEINVAL, L"setsockopt", L"Socket");
    EXPECT_FALSE(udp.IsCreated());
    // Resets the refusal so nothing after this test is refused.
    g_nRefusedOption = 0;
}

// One call moves at most what a WSABUF holds: 4 GiB + 10 bytes asks for 0xFFFFFFFF, not 10.
TEST(CWSASocketTest, TransfersBeyond32BitsAreCappedNotCut)
{
    testsupport::ImportHook send(kLibrary, "ws2_32.dll", "WSASend",
                                 reinterpret_cast<void*>(&RecordTransfer<DWORD>));
    testsupport::ImportHook recv(kLibrary, "ws2_32.dll", "WSARecv",
                                 reinterpret_cast<void*>(&RecordTransfer<LPDWORD>));
    ASSERT_TRUE(send.Installed() && recv.Installed());
    // The value never reaches Winsock, because the hooked calls ignore it.
    CWSASocket s(static_cast<SOCKET>(0x7FFF0)); // never reaches Winsock
    const unsigned __int64 sizes[][2] = {
        {0x10000000Aull, 0xFFFFFFFFu}, {0xFFFFFFFFull, 0xFFFFFFFFu}, {10, 10}};
    for (const auto& size : sizes)
    {
        unsigned __int64 n = 0;
        DWORD flags = 0;
        EXPECT_TRUE(s.Send("", size[0], n));
        EXPECT_EQ(size[1], g_nLastLength);
        EXPECT_EQ(7u, n);
        EXPECT_TRUE(s.Recv(NULL, size[0], n, flags));
        EXPECT_EQ(size[1], g_nLastLength);
        EXPECT_EQ(7u, n);
    }
    // Detach keeps the destructor from closing the bogus value.
    s.Detach();
}

TEST_F(SocketTest, ConditionFunctionRejectsDefersAndAccepts)
{
    CWSASocket first, second;
    Connect(first);
    // The first pending connection is refused, and the reason is left in WSAGetLastError.
    EXPECT_EQ(INVALID_SOCKET, listener.AcceptLL(NULL, 0, Condition, CF_REJECT));
    EXPECT_EQ(WSAECONNREFUSED, ::WSAGetLastError());
    Connect(second);
    // Deferring keeps the second connection queued and reports WSATRY_AGAIN.
    EXPECT_EQ(INVALID_SOCKET, listener.AcceptLL(NULL, 0, Condition, CF_DEFER));
    EXPECT_EQ(WSATRY_AGAIN, ::WSAGetLastError());
    sockaddr_in from = {};
    // The deferred connection is taken now, and from receives the loopback address.
    CWSASocket server(listener.AcceptLL(&from, sizeof from, Condition, CF_ACCEPT)); // the deferred one
    EXPECT_TRUE(server.IsCreated());
    EXPECT_EQ(::htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);
}

TEST_F(SocketTest, OverlappedReceivePendsUntilThePeerSends)
{
    // The peer waits 500 ms before it sends "hello".
    CWSASocket server(AcceptPeer(500, L"hello"));
    CWSAOverlapped ov;
    char buffer[64] = {};
    unsigned __int64 received = 0;
    DWORD flags = 0;
    // The peer has not sent yet, so the overlapped Recv cannot complete and returns false.
    ASSERT_FALSE(server.Recv(buffer, sizeof buffer, received, flags, &ov)) << "the peer has not sent yet";
    // Polling with FALSE fails while the receive is still pending.
    EXPECT_FALSE(server.GetOverlappedResult(&ov, received, FALSE, flags));
    ASSERT_TRUE(server.GetOverlappedResult(&ov, received, TRUE, flags));
    EXPECT_EQ("hello", std::string(buffer, static_cast<size_t>(received)));

    // An overlapped send, which the peer echoes.
    CWSAOverlapped sendOv;
    unsigned __int64 sent = 0;
    // The send may complete at once. Only if it does not is it waited for.
    if (!server.Send("0123456789", 10, sent, 0, &sendOv))
    {
        ASSERT_TRUE(server.GetOverlappedResult(&sendOv, sent, TRUE, flags));
    }
    EXPECT_EQ(10u, sent);
    std::string echoed;
    // Loops until 10 echoed bytes arrive, stopping on a failure or a zero-byte read.
    while (echoed.size() < 10 && server.Recv(buffer, sizeof buffer, received, flags) && received > 0)
        echoed.append(buffer, static_cast<size_t>(received));
    EXPECT_EQ("0123456789", echoed);
    // Ends the sending side toward the peer after the exchange.
    server.Shutdown(SD_SEND);
}

TEST_F(SocketTest, SelectPollsTimesOutBlocksAndEventsSignal)
{
    // The peer sends "x" after 300 ms.
    CWSASocket server(AcceptPeer(300, L"x"));
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    FD_SET(static_cast<SOCKET>(server), &r);
    // A timeout of 0 only polls, and nothing is readable yet.
    EXPECT_EQ(0, CWSASocket::Select(r, w, e, 0));

    CWSASocket idle;
    idle.Create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    FD_ZERO(&r);
    FD_SET(static_cast<SOCKET>(idle), &r);
    const DWORD t0 = ::GetTickCount();
    EXPECT_EQ(0, CWSASocket::Select(r, w, e, 1500)); // 1 s and 500,000 us
    // 1400 ms leaves room for the coarse tick counter.
    EXPECT_GE(::GetTickCount() - t0, 1400u);

    FD_ZERO(&r);
    FD_SET(static_cast<SOCKET>(server), &r);
    // INFINITE blocks until the peer's "x" arrives, with one socket ready.
    EXPECT_EQ(1, CWSASocket::Select(r, w, e, INFINITE));
    unsigned long pending = 0;
    server.IoctlSocket(FIONREAD, pending);
    EXPECT_EQ(1u, pending);

    CWSAEvent event;
    // WSAEventSelect also makes the socket non-blocking.
    server.EventSelect(event.GetHandle(), FD_READ);
    char c;
    unsigned __int64 n = 0;
    DWORD flags = 0;
    ASSERT_TRUE(server.Recv(&c, 1, n, flags)); // re-enables FD_READ
    ASSERT_TRUE(server.Send("y", 1, n));       // echoed back by the peer
    WSAEVENT h = event.GetHandle();
    // The echoed byte signals the event within 10 s.
    EXPECT_EQ(WSA_WAIT_EVENT_0, ::WSAWaitForMultipleEvents(1, &h, TRUE, 10000, FALSE));
    // Cancels the event association before the shutdown.
    server.EventSelect(NULL, 0);
    server.Shutdown(SD_SEND);
}

// At DetailNone nothing is recorded: no log file, and the shutdown itself still succeeds.
TEST_F(SocketTest, ShutdownIsRecordedInTheChannelLogByDetail)
{
    CLogFileServer& logs = CLogFileServer::Ref();
    ustring folder;
    // Log files are looked for under the Documents folder in "_Debug".
    CFile::GetSpecialFolderPath(CSIDL_PERSONAL, folder);
    folder += L"\\_Debug\\";
    const struct
    {
        CLogFileServer::LogFileDetail detail;
        const wchar_t* prefix;
    } rows[] = {{CLogFileServer::DetailNormal, L"shutdown-normal"},
                {CLogFileServer::DetailFull, L"shutdown-full"},
                {CLogFileServer::DetailNone, L"shutdown-none"}};
    for (const auto& r : rows)
    {
        const bool logged = r.detail != CLogFileServer::DetailNone;
        CWSASocket client;
        Connect(client);
        CWSASocket server(listener.AcceptLL(NULL, 0));
        // The detail level is set before the log file is created, since CreateLogFile fails at
        // DetailNone.
        logs.SetDetail(r.detail);
        EXPECT_EQ(logged, logs.CreateLogFile(static_cast<SOCKET>(client), r.prefix));
        EXPECT_NO_THROW(client.Shutdown(SD_SEND));
        // Closing the log writes what was queued, so the file can be read afterwards.
        EXPECT_EQ(logged, logs.CloseLogFile(static_cast<SOCKET>(client))); // writes what was queued
        WIN32_FIND_DATAW found;
        // A log file's name starts with the prefix and a dash.
        const HANDLE search = ::FindFirstFileW((folder + r.prefix + L"-*.log").c_str(), &found);
        ASSERT_EQ(logged, search != INVALID_HANDLE_VALUE) << r.prefix;
        if (!logged)
            continue;
        ::FindClose(search);
        const ustring path = folder + found.cFileName;
        std::ifstream in(path.c_str(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        // The log is removed so later runs find only their own file.
        CFile::Remove(path.c_str());
        EXPECT_NE(std::string::npos, content.find("shutdown(int how=1) succeeded.")) << content;
    }
}
