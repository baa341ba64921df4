// A plug-in that logs through the library: the host loads it (and with it ostrand.dll) at run time.
#include <ostrand/logging/LogFileServer.h>

#include <string>

using namespace ostrand;

namespace
{
// A log file of the plug-in's own, destroyed with the plug-in's other statics when it is unloaded.
CLogFile g_Log;
} // namespace

// Channel c gets the file "<prefix>-<c>-..." with the entries "<c:i>" as text, sent or received (i % 3);
// the plug-in's own log file "<folder>\\<prefix>-own.log" gets the same entries of channel 0.
extern "C" __declspec(dllexport) int LogEntries(const wchar_t* folder, const wchar_t* prefix, int channels,
                                                int entries, int close)
{
    CLogFileServer& server = CLogFileServer::Ref();
    server.SetDetail(CLogFileServer::DetailFull);
    for (int c = 0; c < channels; ++c)
        if (!server.CreateLogFile(c + 1, (std::wstring(prefix) + L"-" + std::to_wstring(c)).c_str()))
            return 1;
    if (!g_Log.Open((std::wstring(folder) + L"\\" + prefix + L"-own.log").c_str()))
        return 2;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const std::string e = "<" + std::to_string(c) + ":" + std::to_string(i) + ">";
            if (!(i % 3 == 0   ? server.LogText(c + 1, true, L"%hs", e.c_str())
                  : i % 3 == 1 ? server.LogSentData(c + 1, e.data(), e.size(), true)
                               : server.LogReceivedData(c + 1, e.data(), e.size(), false)))
                return 3;
            if (c == 0)
                i % 3 == 0   ? g_Log.LogText(L"%hs", e.c_str())
                : i % 3 == 1 ? g_Log.LogSentData(e.data(), e.size(), true)
                             : g_Log.LogReceivedData(e.data(), e.size(), false);
        }
    for (int c = 0; close && c < channels; ++c)
        if (!server.CloseLogFile(c + 1))
            return 4;
    return 0;
}
