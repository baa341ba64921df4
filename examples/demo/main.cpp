// ostrand-demo: the typical run of an instrument application.
//
//   ostrand-demo.exe [--port COMn | --tcp host:port | --ble [device]] [--gui [--screenshots folder]]
//                    [--lang en|ru]
//
// Reads its settings from ostrand-demo.ini beside the executable (written with the defaults on the first
// run) and the time of the last session from the registry; opens the link to the instrument (a serial
// port, or a TCP connection), configures it, logs every transfer into a log file of the channel, sends a
// few commands, waits for a slow measurement, shows the instrument's error replies and a failing Win32
// call as the library reports them, and prints the start of the log. With --ble it reads a Bluetooth LE
// heart-rate sensor instead. Texts come from the demo's string table through the translator: --lang ru
// (or a Russian user interface) puts the Russian language file beside the executable.
#include <ostrand/ostrand.h>

#include "Ble.h"
#include "Gui.h"
#include "Link.h"
#include "Text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using namespace ostrand;
using namespace demo;

namespace
{

// The folder of the executable, with its trailing backslash, and the executable's base name.
struct Beside
{
    ustring folder;
    ustring name;

    Beside()
    {
        ustring path, drive, dir, ext;
        CFile::GetModuleFileNameW(NULL, path, true);
        CFile::SplitPath(path.c_str(), drive, dir, name, ext);
        folder = drive + dir;
    }

    ustring File(const wchar_t* file) const { return folder + file; }
};

struct Options
{
    ustring port; // empty: the INI file's
    std::string host;
    unsigned short tcpPort = 0;
    bool ble = false;
    ustring bleDevice;
    GuiOptions gui;
    ustring language;
};

// The command line through CCommandLineParser: names are case-insensitive and "--name value" pairs.
bool ParseOptions(const CCommandLineParser& parser, Options& options)
{
    static const std::set<ustring, LessStrNotCaseSensitiveW> known = {L"port", L"tcp",         L"ble",
                                                                      L"gui",  L"screenshots", L"lang"};
    for (const auto& argument : parser.GetAllCommandLineArguments())
        if (known.count(argument.first) == 0)
            return false;
    ustring value;
    parser.GetCommandLineArgument(L"port", options.port, false);
    if (parser.GetCommandLineArgument(L"tcp", value, false))
    {
        const size_t colon = value.rfind(L':');
        if (colon == ustring::npos)
            return false;
        options.host = ustring::WideCharToMultiByte(value.substr(0, colon), CP_UTF8, 0);
        const __int64 port = ustring::atoi64(value.substr(colon + 1).c_str());
        if (port <= 0 || port > 65535)
            return false;
        options.tcpPort = static_cast<unsigned short>(port);
    }
    options.ble = parser.GetCommandLineArgument(L"ble", options.bleDevice, true);
    options.gui.enabled = parser.GetCommandLineArgument(L"gui", value, true);
    parser.GetCommandLineArgument(L"screenshots", options.gui.screenshots, false);
    parser.GetCommandLineArgument(L"lang", options.language, false);
    return (options.tcpPort == 0 || !options.ble) && (options.gui.screenshots.empty() || options.gui.enabled);
}

// The translator reads xRU.lng beside the executable the first time a text is loaded, so the language is
// settled before that: --lang, else the user's interface language. The demo keeps its translation in
// lang\xRU.lng and puts it beside itself for Russian only. False for a language it does not have.
bool ChooseLanguage(const Beside& beside, ustring language)
{
    if (language.empty())
        language = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN ? L"ru" : L"en";
    const ustring active = beside.File(L"xRU.lng");
    if (language.compareNoCase(L"ru", ustring::npos) == 0)
        ::CopyFileW(beside.File(L"lang\\xRU.lng").c_str(), active.c_str(), FALSE);
    else if (language.compareNoCase(L"en", ustring::npos) == 0)
        ::DeleteFileW(active.c_str());
    else
        return false;
    return true;
}

// The settings an instrument application keeps in an INI file beside itself.
struct Settings
{
    ustring port;
    unsigned long baudRate;
    CLogFileServer::LogFileDetail detail;
};

const wchar_t* const kDetailNames[] = {L"none", L"normal", L"full"};
const unsigned int kDetailTexts[] = {IDS_DETAIL_NONE, IDS_DETAIL_NORMAL, IDS_DETAIL_FULL};

Settings LoadSettings(const Beside& beside)
{
    const CIniFile ini(beside.File(ustring(beside.name + L".ini").c_str()).c_str());
    const bool existed = CFile::FileExists(ini.GetFileName().c_str());
    if (!existed)
    {
        ini.WriteString(L"Instrument", L"Port", L"COM5");
        ini.WriteInt(L"Instrument", L"BaudRate", 115200);
        ini.WriteString(L"Log", L"Detail", L"full");
    }
    Settings settings;
    settings.port = ini.GetString(L"Instrument", L"Port", L"COM5");
    const int baud = ini.GetInt(L"Instrument", L"BaudRate", 115200);
    settings.baudRate = baud > 0 ? static_cast<unsigned long>(baud) : 115200;
    const ustring detail = ini.GetString(L"Log", L"Detail", L"full");
    settings.detail = CLogFileServer::DetailFull;
    for (int d = CLogFileServer::DetailNone; d <= CLogFileServer::DetailFull; ++d)
        if (detail.compareNoCase(kDetailNames[d], ustring::npos) == 0)
            settings.detail = static_cast<CLogFileServer::LogFileDetail>(d);

    Print(Format(existed ? IDS_SETTINGS : IDS_SETTINGS_NEW, ini.GetFileName().c_str()));
    Print(Format(IDS_SETTINGS_VALUES, settings.port.c_str(), Count(settings.baudRate).c_str(),
                 Text(kDetailTexts[settings.detail]).c_str()));
    return settings;
}

// The number of sessions and the start of the last one (UTC, "yyyy-mm-dd hh:mm:ss.mmm") under the
// application's default key.
void RecordSession(const CSystemTime& startUtc)
{
    ustring key;
    if (!RegGetDefaultKeyName(NULL, NULL, NULL, key))
        return;
    unsigned long sessions = 0;
    RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Sessions", sessions, 0);
    ustring last;
    RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"LastSession", last, L"");
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    CSystemTime lastUtc;
    if (std::swscanf(last.c_str(), L"%u-%u-%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second,
                     &milliseconds) == 7)
    {
        try
        {
            lastUtc = CSystemTime(static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(day),
                                  static_cast<WORD>(hour), static_cast<WORD>(minute),
                                  static_cast<WORD>(second), static_cast<WORD>(milliseconds));
        }
        catch (const CStdException&)
        {
            // A value edited by hand into no date counts as no last session.
        }
    }
    ++sessions;
    if (lastUtc == CSystemTime())
        Print(Format(IDS_FIRST_SESSION, key.c_str()));
    else
        Print(Format(IDS_LAST_SESSION, key.c_str(), Count(sessions).c_str(),
                     DateTime(lastUtc.UTCToLocal()).c_str(), Duration(startUtc - lastUtc).c_str()));

    const SYSTEMTIME st = startUtc;
    ustring stamp = startUtc.Format(LOCALE_INVARIANT, L"%Y-%m-%d %H:%M:%S");
    ustring fraction;
    fraction.sprintf(L".%03u", static_cast<unsigned>(st.wMilliseconds));
    RegWriteValue(HKEY_CURRENT_USER, key.c_str(), L"LastSession", ustring(stamp + fraction).c_str());
    RegWriteValue(HKEY_CURRENT_USER, key.c_str(), L"Sessions", sessions);
}

// The newest log file of `prefix` in the documents folder's _Debug folder.
ustring NewestLogFile(const ustring& prefix)
{
    ustring folder;
    CFile::GetSpecialFolderPath(CSIDL_PERSONAL, folder);
    folder += L"\\_Debug\\";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(ustring(folder + prefix + L"-*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return ustring();
    ustring newest;
    do
    {
        // The names carry the local time, so the greatest name is the newest file.
        if (newest.empty() || ustring(found.cFileName) > newest)
            newest = found.cFileName;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return folder + newest;
}

void PrintStartOfLog(const ustring& path, size_t maxLines)
{
    CFile file(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0);
    std::string text(static_cast<size_t>(file.GetLength()), '\0');
    unsigned __int64 n = 0;
    if (!text.empty())
        file.Read(&text[0], text.size(), n);
    size_t start = 0;
    for (size_t line = 0; line < maxLines && start < text.size(); ++line)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        Print(L"  | " + Widen(l));
        start = end + 1;
    }
}

// A slow measurement: `count` readings in one reply, which the instrument sends after a few seconds.
struct Acquisition
{
    unsigned long count = 0;
    unsigned __int64 bytes = 0;
    CSystemTimeSpan took;
    double mean = 0;
};

Acquisition Acquire(Link& link, unsigned long count, CEvent& cancel)
{
    Acquisition result;
    const unsigned __int64 before = link.BytesReceived();
    const CSystemTime start(CSystemTime::GetSystemTime());
    const std::string reply = link.Query("ACQ? " + std::to_string(count), 15000, &cancel);
    result.took = CSystemTime(CSystemTime::GetSystemTime()) - start;
    result.bytes = link.BytesReceived() - before;
    std::vector<ustring> readings;
    ustring::split(Widen(reply), L",", readings, false);
    double sum = 0;
    for (const ustring& reading : readings)
        sum += wtof(reading.c_str());
    result.count = static_cast<unsigned long>(readings.size());
    result.mean = readings.empty() ? 0 : sum / static_cast<double>(readings.size());
    return result;
}

// The instrument session over `link`; returns the log file's name prefix.
ustring RunInstrumentSession(Link& link, Reporter& reporter)
{
    CLogFileServer& logs = CLogFileServer::Ref();
    const ustring prefix = link.LogPrefix();
    if (!logs.CreateLogFile(link.Channel(), prefix.c_str()))
        Print(Text(IDS_NO_LOG));
    logs.LogText(link.Channel(), true, Text(IDS_LOG_SESSION).c_str(), link.Name().c_str());

    const char* const commands[] = {"*IDN?", "CONF:RATE 10", "MEAS?",        "MEAS?",
                                    "MEAS?", "FETCH?",       "CONF:RATE 500"};
    for (const char* command : commands)
    {
        Print(L"> " + Widen(command));
        try
        {
            Print(L"< " + Widen(link.Query(command)));
        }
        catch (const CCommException& e)
        {
            reporter.Report(e, L"demo", __LINE__);
        }
    }

    const unsigned long count = 2000;
    Acquisition acquisition;
    try
    {
        reporter.Wait(Format(reporter.IsGui() ? IDS_ACQUIRE_TIP : IDS_ACQUIRE, Count(count).c_str()),
                      [&](CEvent& cancel) { acquisition = Acquire(link, count, cancel); });
        Print(Format(IDS_ACQUIRED, Count(acquisition.count).c_str(), Count(acquisition.bytes).c_str(),
                     Duration(acquisition.took).c_str(), ustring::fcvt(acquisition.mean, 4, false).c_str()));
    }
    catch (const CWinException& e)
    {
        if (e.GetErrorCode() != ERROR_CANCELLED)
            throw;
        Print(Text(IDS_ACQUIRE_CANCELLED));
    }

    Print(Text(IDS_REFUSED_CONFIGURATION));
    try
    {
        link.WrongConfiguration();
        Print(Text(IDS_ACCEPTED));
    }
    catch (const CWinException& e)
    {
        reporter.Report(e, L"demo", __LINE__, true);
    }
    Print(Format(IDS_TRAFFIC, Count(link.BytesSent()).c_str(), Count(link.BytesReceived()).c_str()));
    return prefix;
}

int Run(const Options& options, const Beside& beside, Reporter& reporter)
{
    const CSystemTime startUtc(CSystemTime::GetSystemTime());
    Print(Format(IDS_TITLE, GetLibraryVersion(), DateTime(startUtc.UTCToLocal()).c_str()));
    const Settings settings = LoadSettings(beside);
    RecordSession(startUtc);
    Print(Text(IDS_LANGUAGE));
    PrintEmptyLine();

    CLogFileServer::Ref().SetDetail(settings.detail);
    ustring prefix, name;
    if (options.ble)
    {
        const ustring device =
            options.bleDevice.empty() ? beside.File(L"ble-heart-rate.txt") : options.bleDevice;
        name = device;
        prefix = RunBleSession(device, reporter);
    }
    else
    {
        std::unique_ptr<Link> link;
        if (options.tcpPort != 0)
        {
            name = Widen(options.host + ":" + std::to_string(options.tcpPort));
            Print(Format(IDS_CONNECTING_TCP, name.c_str()));
            link = OpenTcpLink(options.host, options.tcpPort);
        }
        else
        {
            name = options.port.empty() ? settings.port : options.port;
            Print(Format(IDS_OPENING_SERIAL, name.c_str(), Count(settings.baudRate).c_str()));
            link = OpenSerialLink(name, settings.baudRate);
        }
        prefix = RunInstrumentSession(*link, reporter);
        const unsigned __int64 channel = link->Channel();
        link.reset(); // a TCP link records its shutdown
        CLogFileServer::Ref().CloseLogFile(channel);
    }
    Print(Format(IDS_SESSION_END, name.c_str(),
                 Duration(CSystemTime(CSystemTime::GetSystemTime()) - startUtc).c_str()));

    const ustring path = NewestLogFile(prefix);
    if (path.empty())
        return 1;
    PrintEmptyLine();
    Print(Format(IDS_LOG_FILE, path.c_str()));
    PrintStartOfLog(path, 16);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv, wchar_t** envp)
{
    (void)argc;
    // Wide text reaches a console as it is and a pipe or a file as UTF-8.
    _setmode(_fileno(stdout), _O_U8TEXT);
    const Beside beside;
    const CCommandLineParser parser(argv, envp);
    Options options;
    const bool parsed = ParseOptions(parser, options);
    if (!ChooseLanguage(beside, options.language) || !parsed)
    {
        std::fwprintf(stderr, L"%ls\n", Text(IDS_USAGE).c_str());
        return 2;
    }
    CStdException::SetAppName(Text(IDS_APP_NAME).c_str());

    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 1;
    int status = 1;
    {
        Reporter reporter(options.gui);
        try
        {
            status = Run(options, beside, reporter);
        }
        catch (const CStdException& e)
        {
            Print(Text(IDS_STOPPED));
            reporter.Report(e, L"demo", __LINE__, true);
        }
    }
    ::WSACleanup();
    return status;
}
