// The connection to the instrument: a serial port or a TCP connection, with every transfer reported to
// the log file server under the channel's handle.
#pragma once

#include <ostrand/ostrand.h>

#include <memory>
#include <string>

namespace demo
{

class Link
{
public:
    virtual ~Link() {}
    virtual unsigned __int64 Channel() const = 0;
    virtual ostrand::ustring Name() const = 0;
    // The start of the log file's name: the name without characters a file name cannot hold.
    virtual ostrand::ustring LogPrefix() const = 0;
    // A configuration call that the link refuses, to show a Win32 failure.
    virtual void WrongConfiguration() = 0;

    // Sends one command line and returns the reply line without its line end. An error reply of the
    // instrument ("{...}") throws CCommException, no reply within `timeout` ms throws CCommException
    // "no reply"; a set `cancel` ends the wait with CWinException 1223 (ERROR_CANCELLED).
    std::string Query(const std::string& command, DWORD timeout = 2000, ostrand::CEvent* cancel = nullptr);

    unsigned __int64 BytesSent() const { return m_nSent; }
    unsigned __int64 BytesReceived() const { return m_nReceived; }

protected:
    virtual void Send(const std::string& bytes) = 0;
    // What has arrived, possibly nothing; never waits long.
    virtual std::string ReadAvailable() = 0;
    // A short wait for data where the platform can tell that some has arrived.
    virtual void WaitForData() {}

    unsigned __int64 m_nSent = 0;
    unsigned __int64 m_nReceived = 0;

private:
    // Polls until something arrives or `timeout` ms have passed (then empty). The pauses between polls
    // are MsgSleep, so the waiting thread's windows stay painted and `cancel` ends the wait at once.
    std::string Receive(DWORD timeout, ostrand::CEvent* cancel);
};

// A serial port at 115200 baud, 8N1.
std::unique_ptr<Link> OpenSerialLink(const ostrand::ustring& port, unsigned long baudRate);
// A TCP connection to an IPv4 address.
std::unique_ptr<Link> OpenTcpLink(const std::string& host, unsigned short port);

} // namespace demo
