/*
 * Exchanges line-based commands with an instrument over a serial port or a TCP connection. Query
 * sends one command ending in CR LF and gathers Receive chunks until a newline arrives. Receive
 * calls WaitForData once, then polls ReadAvailable. Each link logs through CLogFileServer under
 * its Channel key. Transfers that finish at once are logged directly; pending ones are registered
 * before waiting on the overlapped result and committed with the byte count afterwards. The
 * factories return links that are already opened or connected.
 */
#include "Link.h"

#include "Text.h"

using namespace ostrand;

namespace demo
{

std::string Link::Query(const std::string& command, DWORD timeout, CEvent* cancel)
{
    // The command gets CR LF appended here, so callers pass it without a line end.
    Send(command + "\r\n");
    std::string reply;
    while (reply.find('\n') == std::string::npos)
    {
        const std::string part = Receive(timeout, cancel);
        // An empty chunk means Receive hit its timeout with nothing read.
        if (part.empty())
            throw CCommException(__LINE__, L"demo", L"Query", L"no reply", Name().c_str());
        reply += part;
    }
    // Trailing CR and LF are cut, so "OK\r\n" gives "OK". For "\r\n", find_last_not_of gives npos,
    // npos + 1 wraps to 0, and the reply becomes empty.
    reply.erase(reply.find_last_not_of("\r\n") + 1);
    // A reply starting with '{' is thrown as a failure carrying the reply's text.
    if (!reply.empty() && reply[0] == '{')
        throw CCommException(__LINE__, L"demo", L"Query", Widen(reply).c_str(), Name().c_str());
    return reply;
}

std::string Link::Receive(DWORD timeout, CEvent* cancel)
{
    WaitForData();
    // The deadline starts after WaitForData, so that wait comes on top of timeout.
    const ULONGLONG end = ::GetTickCount64() + timeout;
    for (;;)
    {
        const std::string part = ReadAvailable();
        // The deadline is checked after reading, so even a timeout of 0 makes one read.
        if (!part.empty() || ::GetTickCount64() >= end)
            return part;
        if (cancel != nullptr)
            MsgSleep(10, *cancel);
        else
            MsgSleep(10);
    }
}

namespace
{

class SerialLink : public Link
{
public:
    SerialLink(const ustring& port, unsigned long baudRate)
        : m_strPort(port), m_Port(port.c_str(), FILE_FLAG_OVERLAPPED)
    {
        // Sets 4096-byte driver queues, then changes only the speed and 8N1 framing in the port's
        // current state.
        m_Port.SetupComm(4096, 4096);
        DCB dcb;
        m_Port.GetCommState(dcb);
        dcb.BaudRate = baudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        m_Port.SetCommState(dcb);
        // A read returns at once with what has arrived, possibly nothing, and Receive polls. (The
        // Windows form "wait for the first byte up to a limit", MAXDWORD/MAXDWORD/limit, never ends
        // early under Wine on a pseudo-terminal.)
        COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 2000};
        // The last field gives each write a constant limit of 2000 ms.
        m_Port.SetCommTimeouts(timeouts);
        // Makes WaitCommEvent in WaitForData report received characters.
        m_Port.SetCommMask(EV_RXCHAR);
    }

    unsigned __int64 Channel() const override
    {
        return reinterpret_cast<unsigned __int64>(m_Port.GetHandle());
    }
    ustring Name() const override { return m_strPort; }
    ustring LogPrefix() const override
    {
        ustring prefix(m_strPort);
        prefix.removeForbiddenSymbols(L"\\.:/"); // "\\.\COM12" gives "COM12"
        return prefix;
    }

    // Reads the current state first, so ByteSize is the only field that differs.
    void WrongConfiguration() override
    {
        DCB dcb;
        m_Port.GetCommState(dcb);
        dcb.ByteSize = 3; // no UART has three data bits
        m_Port.SetCommState(dcb);
    }

protected:
    void Send(const std::string& bytes) override
    {
        COverlapped ov;
        unsigned __int64 n = 0;
        // true means the write finished at once and n is final; otherwise the record must exist
        // before the wait so that the commit can match &ov.
        if (m_Port.Write(bytes.data(), bytes.size(), n, &ov))
            CLogFileServer::Ref().LogSentData(Channel(), bytes.data(), static_cast<size_t>(n), true);
        else
        {
            CLogFileServer::Ref().AddPendingWriteOperation(Channel(), bytes.data(), bytes.size(), &ov);
            m_Port.GetOverlappedResult(&ov, n, TRUE);
            CLogFileServer::Ref().CommitPendingOperation(&ov, static_cast<size_t>(n));
        }
        m_nSent += n;
    }

    std::string ReadAvailable() override
    {
        char buffer[4096];
        COverlapped ov;
        unsigned __int64 n = 0;
        // With these timeouts, a read that finishes at once may return 0 bytes, and zero-length
        // results are not logged.
        if (m_Port.Read(buffer, sizeof buffer, n, &ov))
        {
            if (n > 0)
                CLogFileServer::Ref().LogReceivedData(Channel(), buffer, static_cast<size_t>(n), true);
        }
        else
        {
            CLogFileServer::Ref().AddPendingReadOperation(Channel(), buffer, sizeof buffer, &ov);
            m_Port.GetOverlappedResult(&ov, n, TRUE);
            CLogFileServer::Ref().CommitPendingOperation(&ov, static_cast<size_t>(n));
        }
        m_nReceived += n;
        // An empty string means nothing arrived; buffer and ov are still alive here because the
        // commit came first.
        return std::string(buffer, static_cast<size_t>(n));
    }

    // Waits briefly for EV_RXCHAR where the platform reports serial events. Wine on a pseudo-terminal
    // reports them only for data already queued (and otherwise ends the wait at once), so reading never
    // depends on this.
    void WaitForData() override
    {
        COverlapped ov;
        unsigned long mask = 0;
        try
        {
            if (m_Port.WaitCommEvent(mask, &ov))
                return;
            unsigned __int64 n = 0;
            // The wait is limited to 200 ms. On timeout the operation is cancelled and its end
            // awaited, so ov is not destroyed while the driver still uses it.
            if (::WaitForSingleObject(ov.hEvent, 200) != WAIT_OBJECT_0)
            {
                m_Port.CancelIo();
                m_Port.GetOverlappedResult(&ov, n, TRUE);
                return;
            }
            // Only a wait that ended with success is logged.
            if (m_Port.GetOverlappedResult(&ov, n, FALSE))
            {
                // Registered only once it has completed, so no record outlives `ov`.
                CLogFileServer::Ref().AddPendingWaitOperation(Channel(), &mask, &ov);
                CLogFileServer::Ref().CommitPendingOperation(&ov, sizeof mask);
            }
        }
        catch (const CWinException&)
        {
            // The platform ended the wait without an event; the reads do not need it.
        }
    }

private:
    ustring m_strPort;
    CCommPort m_Port;
};

class TcpLink : public Link
{
public:
    TcpLink(const std::string& host, unsigned short port)
        : m_strName(Widen(host + ":" + std::to_string(port)))
    {
        m_Socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        m_Address = Address(host, port);
        m_Socket.ConnectLL(&m_Address, sizeof m_Address);
    }

    ~TcpLink() override
    {
        try
        {
            // Errors are swallowed because a destructor must not throw.
            m_Socket.Shutdown(SD_SEND); // recorded in the channel's log
        }
        catch (const CStdException&)
        {
        }
    }

    unsigned __int64 Channel() const override { return static_cast<SOCKET>(m_Socket); }
    ustring Name() const override { return m_strName; }
    ustring LogPrefix() const override
    {
        ustring prefix;
        m_Socket.GetAddressString(reinterpret_cast<const sockaddr*>(&m_Address), sizeof m_Address, true,
                                  prefix);
        return prefix;
    }

    void WrongConfiguration() override
    {
        // Connecting a second socket to a port where nobody listens.
        CWSASocket other;
        other.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A copy of the peer's address with only the port changed to 1.
        sockaddr_in nowhere = m_Address;
        nowhere.sin_port = ::htons(1);
        other.ConnectLL(&nowhere, sizeof nowhere);
    }

protected:
    void Send(const std::string& bytes) override
    {
        CWSAOverlapped ov;
        unsigned __int64 n = 0;
        DWORD flags = 0;
        // Follows the same immediate-or-pending logging as SerialLink::Send; flags receives the
        // WSA result flags.
        if (m_Socket.Send(bytes.data(), bytes.size(), n, 0, &ov))
            CLogFileServer::Ref().LogSentData(Channel(), bytes.data(), static_cast<size_t>(n), true);
        else
        {
            CLogFileServer::Ref().AddPendingWriteOperation(Channel(), bytes.data(), bytes.size(), &ov);
            m_Socket.GetOverlappedResult(&ov, n, TRUE, flags);
            CLogFileServer::Ref().CommitPendingOperation(&ov, static_cast<size_t>(n));
        }
        m_nSent += n;
    }

    std::string ReadAvailable() override
    {
        fd_set r, w, e;
        FD_ZERO(&r);
        FD_ZERO(&w);
        FD_ZERO(&e);
        FD_SET(static_cast<SOCKET>(m_Socket), &r);
        // select with timeout 0 only polls, so Recv is called only when the socket is readable; a
        // closed peer also counts as readable and yields an empty string.
        if (CWSASocket::Select(r, w, e, 0) == 0)
            return std::string();
        char buffer[4096];
        CWSAOverlapped ov;
        unsigned __int64 n = 0;
        DWORD flags = 0;
        if (m_Socket.Recv(buffer, sizeof buffer, n, flags, &ov))
            CLogFileServer::Ref().LogReceivedData(Channel(), buffer, static_cast<size_t>(n), true);
        else
        {
            CLogFileServer::Ref().AddPendingReadOperation(Channel(), buffer, sizeof buffer, &ov);
            m_Socket.GetOverlappedResult(&ov, n, TRUE, flags);
            CLogFileServer::Ref().CommitPendingOperation(&ov, static_cast<size_t>(n));
        }
        m_nReceived += n;
        return std::string(buffer, static_cast<size_t>(n));
    }

private:
    // Accepts dotted IPv4 text only; host names throw.
    static sockaddr_in Address(const std::string& host, unsigned short port)
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = ::htons(port);
        if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
            throw CCommException(__LINE__, L"demo", L"inet_pton", L"not an IPv4 address",
                                 Widen(host).c_str());
        return a;
    }

    ustring m_strName;
    CWSASocket m_Socket;
    sockaddr_in m_Address;
};

} // namespace

std::unique_ptr<Link> OpenSerialLink(const ustring& port, unsigned long baudRate)
{
    // The port is opened and configured in the constructor, so failures reach the caller as
    // exceptions.
    return std::make_unique<SerialLink>(port, baudRate);
}

std::unique_ptr<Link> OpenTcpLink(const std::string& host, unsigned short port)
{
    return std::make_unique<TcpLink>(host, port);
}

} // namespace demo
