// Reaches into a CLogFileServer for tests: holds the clock that names its log files still.
#pragma once

#include <ostrand/logging/LogFileServer.h>

namespace ostrand
{

class CLogFileServerPeer
{
public:
    // Every later CreateLogFile of `server` names its file after `time`.
    static void HoldClock(CLogFileServer& server, const SYSTEMTIME& time)
    {
        Held() = time;
        server.m_pfnGetLocalTime = &HeldTime;
    }

private:
    static SYSTEMTIME& Held()
    {
        static SYSTEMTIME time;
        return time;
    }
    static void WINAPI HeldTime(SYSTEMTIME* time) { *time = Held(); }
};

} // namespace ostrand
