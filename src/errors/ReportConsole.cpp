#include "internal/platform.h"
#include <ostrand/errors/Exception.h>

#include <ostrand/config/CommandLine.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace ostrand
{
namespace
{

// The process's standard error stream, written in whole lines. A console gets the wide text itself; a
// pipe or a file gets it as UTF-8, because the runtime's wide stream would convert through the "C"
// locale and stop at the first character outside Latin-1. Lines end in CR LF, as the text-mode stream
// ends them. The writes go to the handle that GetStdHandle gives at the time of the report; a stream
// buffer that the application put into std::wcerr is not used.
class CErrorStream
{
public:
    CErrorStream() : m_handle(::GetStdHandle(STD_ERROR_HANDLE))
    {
        // What the application wrote through the runtime's streams comes first.
        std::wcerr.flush();
        std::cerr.flush();
        std::fflush(stderr);
    }

    void WriteLine(const ustring& text)
    {
        if (m_handle == NULL || m_handle == INVALID_HANDLE_VALUE)
            return;
        const std::wstring line = text + L"\r\n";
        DWORD mode = 0;
        if (::GetConsoleMode(m_handle, &mode))
        {
            WriteConsoleText(line);
            return;
        }
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), NULL, 0,
                                            NULL, NULL);
        if (n <= 0)
            return;
        std::string bytes(static_cast<size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0], n, NULL,
                              NULL);
        for (size_t done = 0; done < bytes.size();)
        {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            if (!::WriteFile(m_handle, bytes.data() + done, chunk, &written, NULL) || written == 0)
                return; // the stream accepts no more
            done += written;
        }
        // Nothing is held back: the bytes are written unbuffered. (FlushFileBuffers would wait on a pipe
        // until the reader has taken everything.)
    }

private:
    void WriteConsoleText(const std::wstring& line)
    {
        for (size_t done = 0; done < line.size();)
        {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(line.size() - done, 8192));
            if (!::WriteConsoleW(m_handle, line.data() + done, chunk, &written, NULL) || written == 0)
                return;
            done += written;
        }
    }

    HANDLE m_handle;
};

} // namespace

void CStdException::ReportErrorConsole(const CExInfo& info, const wchar_t* fileName2, UINT line2)
{
    CConsole console; // grey on black again when it goes
    console.SetTextColor(CConsole::TextRed);
    CErrorStream out;
    out.WriteLine(L"< C++ EXCEPTION LOG >");
    // System messages end in a line break of their own; the block keeps one line per item.
    ustring message = info.GetErrorMessage();
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    out.WriteLine(message);

    std::vector<std::pair<ustring, ustring>> rows = {{L"Error code:", info.GetErrorCodeStr()},
                                                     {L"Source:", info.GetSource()},
                                                     {L"Function:", info.GetFunction()},
                                                     {L"File name:", info.GetFileName()},
                                                     {L"Line:", ustring::ui64toa(info.GetLine())}};
    if (fileName2 != NULL)
        rows.emplace_back(L"File name 2:", fileName2);
    if (line2 != 0)
        rows.emplace_back(L"Line 2:", ustring::ui64toa(line2));
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.length());
    for (const auto& row : rows)
    {
        ustring line = row.first;
        line.append(width + 1 - row.first.length(), L' ');
        out.WriteLine(line + row.second);
    }
}

void CStdException::ReportErrorConsole(const wchar_t* fileName2, UINT line2) const
{
    ReportErrorConsole(CExInfo(*this), fileName2, line2);
}

} // namespace ostrand
