// The console report as a user's terminal or a capturing parent meets it: each case runs in a child
// process (this executable again) whose standard error is a pipe, and the block is compared line by
// line with what the exception describes in this process. The colours are watched through the calls the
// library makes, because Wine refuses SetConsoleTextAttribute on a pipe (error 6) as Windows does.
#include <ostrand/config/CommandLine.h>
#include <ostrand/errors/Exception.h>
#include <ostrand/math/Matrix.h>

#include "../support/ChildProcess.h"
#include "../support/ImportHook.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ostrand;

namespace
{

const wchar_t kCaseVariable[] = L"OSTRAND_REPORT_CONSOLE_CASE";

using Maker = std::function<std::unique_ptr<CStdException>()>;

struct ConsoleCase
{
    const char* name;
    Maker make;
    const wchar_t* fileName2;
    UINT line2;
    size_t lines; // the block's line count
};

// Makes an exception of class E from the arguments, each time anew.
template <class E, class... A> Maker Make(A... arguments)
{
    return [=] { return std::unique_ptr<CStdException>(new E(arguments...)); };
}

const std::wstring kLongCode(100000, L'x');

const std::vector<ConsoleCase>& Cases()
{
    static const std::vector<ConsoleCase> cases = {
        {"win32, no second location", Make<CWinException>(1234, L"CommPort", L"SetCommState", 2), NULL, 0, 7},
        {"win32 with a second location", Make<CWinException>(7, L"File", L"CreateFile", 5), L"Caller.cpp",
         98765, 9},
        {"second file name only", Make<CWinException>(1, L"a", L"b", 0x80004005), L"", 0, 8},
        {"second line only", Make<CWinException>(1, L"a", L"b", 87), NULL, 3, 8},
        {"receiver error in Cyrillic",
         Make<CCommException>(42, L"Порт", L"Прочитать", L"Нет ответа «приёмника»", L"Приёмник"), NULL, 0, 7},
        {"nothing given", Make<CCommException>(), NULL, 0, 7},
        {"100000-character message", Make<CCommException>(9, L"f", L"g", kLongCode.c_str(), L"s"), NULL, 0,
         7},
        {"matrix error through the base",
         Make<CMatrixException>(3, L"Matrix", L"Invert", CMatrixException::DivisionByZero), L"Main.cpp", 12,
         9},
    };
    return cases;
}

// The block the report must write for `c`, line by line, from the description in this process.
std::vector<std::wstring> ExpectedBlock(const ConsoleCase& c)
{
    const std::unique_ptr<CStdException> e = c.make();
    const CStdException::CExInfo info(*e);
    std::wstring message = info.GetErrorMessage();
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    std::vector<std::pair<std::wstring, std::wstring>> rows = {{L"Error code:", info.GetErrorCodeStr()},
                                                               {L"Source:", info.GetSource()},
                                                               {L"Function:", info.GetFunction()},
                                                               {L"File name:", info.GetFileName()},
                                                               {L"Line:", ustring::ui64toa(info.GetLine())}};
    if (c.fileName2 != NULL)
        rows.push_back({L"File name 2:", c.fileName2});
    if (c.line2 != 0)
        rows.push_back({L"Line 2:", ustring::ui64toa(c.line2)});
    // The padding is spelled out rather than computed: the widest label is "File name 2:" (12) when the
    // second file name is there, else "Error code:" (11).
    const size_t column = c.fileName2 != NULL ? 13 : 12;
    std::vector<std::wstring> lines = {L"< C++ EXCEPTION LOG >", message};
    for (const auto& row : rows)
        lines.push_back(row.first + std::wstring(column - row.first.size(), L' ') + row.second);
    return lines;
}

std::wstring FromUtf8(const std::string& bytes)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), NULL, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// Lines ended by CR LF; a rest without one is a line of its own.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::wstring ExecutablePath()
{
    wchar_t path[MAX_PATH] = {};
    return std::wstring(path, ::GetModuleFileNameW(NULL, path, MAX_PATH));
}

// Runs case `index` in a child and returns what arrived on its standard error.
std::string RunChild(size_t index)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE readEnd = NULL, writeEnd = NULL;
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    ::SetEnvironmentVariableW(kCaseVariable, std::to_wstring(index).c_str());
    testsupport::ChildProcess child;
    const bool started = child.Start({ExecutablePath(), L"--gtest_also_run_disabled_tests",
                                      L"--gtest_filter=ConsoleReportChild.DISABLED_Report"},
                                     writeEnd);
    ::SetEnvironmentVariableW(kCaseVariable, NULL);
    ::CloseHandle(writeEnd); // the child's copy is the last: the reads end with it
    EXPECT_TRUE(started) << ::GetLastError();
    std::string bytes;
    char buffer[65536];
    for (DWORD n = 0; started && ::ReadFile(readEnd, buffer, sizeof buffer, &n, NULL) && n != 0;)
        bytes.append(buffer, n);
    ::CloseHandle(readEnd);
    EXPECT_TRUE(child.Wait(30000));
    return bytes;
}

} // namespace

// The child's part: reports the case named by the environment and ends.
TEST(ConsoleReportChild, DISABLED_Report)
{
    wchar_t value[16] = {};
    ASSERT_NE(::GetEnvironmentVariableW(kCaseVariable, value, 16), 0u);
    const ConsoleCase& c = Cases().at(static_cast<size_t>(_wtoi(value)));
    c.make()->ReportErrorConsole(c.fileName2, c.line2);
}

// Each block against the description; the line numbers of the first two also against the user's locale
// (the console entry groups by commas, the _de entry by full stops).
TEST(ReportErrorConsoleTest, ChildStandardErrorCarriesTheWholeBlockWithLinesGroupedByTheLocale)
{
    wchar_t separator[8] = {}, grouping[16] = {};
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8), 0);
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, 16), 0);
    ASSERT_EQ(grouping[0], L'3') << "a locale that groups by three";
    const std::wstring grouped[] = {L"Line:       1" + std::wstring(separator) + L"234",
                                    L"Line 2:      98" + std::wstring(separator) + L"765"};
    for (size_t i = 0; i < Cases().size(); ++i)
    {
        const ConsoleCase& c = Cases()[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = RunChild(i);
        ASSERT_FALSE(bytes.empty());
        // Whole lines only: the last one ends in CR LF too.
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        const std::vector<std::wstring> lines = SplitLines(FromUtf8(bytes)), expected = ExpectedBlock(c);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines, expected);
        if (i < 2)
        {
            EXPECT_EQ(lines.back(), grouped[i]);
        }
    }
}

namespace
{
// What the library asked of the console and wrote, in order.
std::vector<std::wstring>* g_events = nullptr;
testsupport::ImportHook* g_writeHook = nullptr;

BOOL WINAPI RecordAttribute(HANDLE, WORD attribute)
{
    g_events->push_back(L"colour " + std::to_wstring(attribute));
    return TRUE; // as a real console answers
}

BOOL WINAPI RecordWrite(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* overlapped)
{
    g_events->push_back(L"write");
    return g_writeHook->Original<decltype(&::WriteFile)>()(file, data, size, written, overlapped);
}
} // namespace

// With a pipe every line is written between red and grey on black; without a standard error stream
// (none, or an invalid handle) nothing is written and the colours are still set and reset.
TEST(ReportErrorConsoleTest, RedWhileWritingThenGreyOnBlackAgain)
{
    const HMODULE library = ::GetModuleHandleW(L"ostrand.dll");
    testsupport::ImportHook colour(library, "kernel32.dll", "SetConsoleTextAttribute",
                                   reinterpret_cast<void*>(&RecordAttribute));
    testsupport::ImportHook write(library, "kernel32.dll", "WriteFile",
                                  reinterpret_cast<void*>(&RecordWrite));
    g_writeHook = &write;
    ASSERT_TRUE(colour.Installed());
    ASSERT_TRUE(write.Installed());

    HANDLE readEnd = NULL, writeEnd = NULL;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, NULL, 1 << 20));
    const struct
    {
        const char* name;
        HANDLE standardError;
        int writes;
    } rows[] = {{"pipe", writeEnd, 9}, {"none", NULL, 0}, {"invalid", INVALID_HANDLE_VALUE, 0}};
    const HANDLE previous = ::GetStdHandle(STD_ERROR_HANDLE);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::wstring> events;
        g_events = &events;
        // This process's standard error is replaced for the call, so the block stays out of the log.
        ::SetStdHandle(STD_ERROR_HANDLE, row.standardError);
        CWinException(10, L"Socket", L"connect", 10061).ReportErrorConsole(L"Here.cpp", 3);
        ::SetStdHandle(STD_ERROR_HANDLE, previous);
        std::vector<std::wstring> expected = {L"colour 7", L"colour 7", L"colour 12"};
        expected.insert(expected.end(), static_cast<size_t>(row.writes), L"write");
        expected.insert(expected.end(), {L"colour 7", L"colour 7"});
        EXPECT_EQ(events, expected);
        g_events = nullptr;
    }
    ::CloseHandle(writeEnd);
    ::CloseHandle(readEnd);
}
