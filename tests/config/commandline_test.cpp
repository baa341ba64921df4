#include <ostrand/config/CommandLine.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cwctype>
#include <tuple>
#include <random>

using ostrand::CCommandLineParser;
using ostrand::CConsole;
using ostrand::ustring;

namespace
{

// A null-terminated argv/envp array over texts that it owns.
struct Args
{
    explicit Args(std::vector<std::wstring> texts) : texts(std::move(texts))
    {
        for (std::wstring& text : this->texts)
            pointers.push_back(&text[0]);
        pointers.push_back(NULL);
    }
    std::vector<std::wstring> texts;
    std::vector<wchar_t*> pointers;
};

std::wstring Dump(const CCommandLineParser::map& map)
{
    std::wstring out;
    for (const auto& entry : map)
        out += entry.first + L"=" + entry.second + L";";
    return out;
}

} // namespace

TEST(CCommandLineParserTest, ParsesParametersAndEnvironmentAndLooksUp)
{
    struct Row
    {
        std::vector<std::wstring> argv, envp;
        const wchar_t* dump; // arguments, then "|" and the environment, in case-insensitive order
        const wchar_t* exe;
    } rows[] = {
        {{L"C:\\bin\\tool.exe", L"-a", L"1", L"-b", L"-d", L"2", L"stray"}, {}, L"a=1;b=;d=2;|", L"tool.exe"},
        {{L"\\\\srv\\share\\a.b.c", L"-A", L"x", L"-a", L"y"}, {}, L"A=y;|", L"a.b.c"},
        {{L"tool", L"-v", L"/w", L"--verbose", L"-?", L"/help2"}, {}, L"?=;help2=;v=;verbose=;w=;|", L"tool"},
        {{L"tool", L"-", L"x", L"-a=b", L"-file.txt", L"/-x", L"---x"}, {}, L"|", L"tool"},
        // clang-format off
        {{L"tool", L"--", L"value", L"-out", L"-5", L"-n", L"-5.0", L"/p", L"C:\\x y", L"-e", L""}, {},
         L"=value;5=;e=;n=-5.0;out=;p=C:\\x y;|", L"tool"},
        {{L"tool"}, {L"PATH=C:\\x=y", L"=C:=C:\\work", L"Path=later", L"EMPTY=", L"novalue"}, L"|=C:=C:\\work;EMPTY=;PATH=later;", L"tool"},
        // clang-format on
    };
    for (Row& row : rows)
    {
        Args argv(row.argv), envp(row.envp);
        const CCommandLineParser parser(argv.pointers.data(), row.envp.empty() ? NULL : envp.pointers.data());
        EXPECT_EQ(row.dump, Dump(parser.GetAllCommandLineArguments()) + L"|" +
                                Dump(parser.GetAllEnvironmentVariables()));
        EXPECT_EQ(ustring(row.exe), parser.GetExecutableName());
    }
    const CCommandLineParser none(NULL, NULL);
    EXPECT_EQ(L"|", Dump(none.GetAllCommandLineArguments()) + L"|" + std::wstring(none.GetExecutableName()));
    // Look-ups through a copy: any case of a name; an empty value only where accepted.
    Args argv(rows[0].argv), envp({L"Path=C:\\x=y"});
    const CCommandLineParser parser(argv.pointers.data(), envp.pointers.data()), copy = parser;
    // clang-format off
    const std::tuple<const wchar_t*, bool, bool, const wchar_t*> lookups[] = {
        {L"A", false, true, L"1"}, {L"b", false, false, L""}, {L"b", true, true, L""}, {L"stray", true, false, L""}};
    // clang-format on
    for (const auto& [name, acceptEmpty, found, expected] : lookups)
    {
        ustring value = L"stale";
        EXPECT_EQ(found, copy.GetCommandLineArgument(name, value, acceptEmpty)) << name;
        EXPECT_EQ(ustring(expected), value) << name;
    }
    ustring value;
    EXPECT_TRUE(parser.GetEnvironmentVariableW(L"PATH", value, false) && value == L"C:\\x=y");
    EXPECT_FALSE(parser.GetEnvironmentVariableW(L"a", value, true)); // the maps are separate
}

// Entries of any shape (fixed seeds): never a crash, every stored name is letters, digits and '?', and
// every stored parameter can be looked up.
TEST(CCommandLineParserTest, RandomArgumentsAndEnvironment)
{
    for (unsigned int seed : {11u, 12u, 13u})
    {
        std::mt19937 random(seed);
        for (int round = 0; round < 300; ++round)
        {
            std::vector<std::wstring> texts;
            for (size_t n = random() % 12; n > 0; --n)
            {
                texts.emplace_back();
                for (size_t length = random() % 7 == 0 ? random() % 5000 : random() % 8; length > 0; --length)
                    texts.back() += L"-/=?aZ9 \"\\\xD800\xDC00\xDFFF\xFFFF\x00E9"[random() % 15];
            }
            Args args(texts);
            const CCommandLineParser parser(args.pointers.data(), args.pointers.data());
            for (const auto& [name, stored] : parser.GetAllCommandLineArguments())
            {
                ustring value;
                EXPECT_TRUE(std::all_of(name.begin(), name.end(),
                                        [](wchar_t c) { return std::iswalnum(c) || c == L'?'; }));
                EXPECT_TRUE(parser.GetCommandLineArgument(name.c_str(), value, true) && value == stored);
            }
            for (const auto& entry : parser.GetAllEnvironmentVariables())
                EXPECT_EQ(ustring::npos, entry.first.find(L'='));
        }
    }
}

// Puts the standard handles back when a console test ends, however it ends.
struct StdHandles
{
    HANDLE saved[3] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                       ::GetStdHandle(STD_ERROR_HANDLE)};
    ~StdHandles()
    {
        for (DWORD i = 0; i < 3; ++i)
            ::SetStdHandle(STD_INPUT_HANDLE - i, saved[i]);
    }
};

// No console: an invalid or null handle, or a file (SetConsoleTextAttribute fails with 6).
TEST(CConsoleTest, WithoutConsoleEveryCallFailsQuietly)
{
    const StdHandles restore;
    const HANDLE file = ::CreateFileW(L"NUL", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    for (HANDLE output : {INVALID_HANDLE_VALUE, HANDLE(NULL), file})
    {
        ::SetStdHandle(STD_OUTPUT_HANDLE, output);
        CConsole colours;
        EXPECT_FALSE(colours.InitByDefault() || colours.SetTextColor(CConsole::TextCyan) ||
                     colours.SetBkColor(CConsole::BkRed));
        EXPECT_EQ(0xCB, colours.GetAttribute()); // the arithmetic goes on
    }
    ::CloseHandle(file);
}

// Under the test runner Wine attaches a console without a screen buffer: the test makes a real one (Wine's
// console host needs the X display for it), points the standard output at it and reads the colours back.
TEST(CConsoleTest, ColoursCombineIntoTheAttribute)
{
    const StdHandles restore;
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!::GetConsoleScreenBufferInfo(console, &info))
        GTEST_SKIP() << "no console host: run through wine-env.sh setup (Xvfb)";
    const auto attribute = [&]
    {
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
        return info.wAttributes;
    };
    ::SetStdHandle(STD_OUTPUT_HANDLE, console);
    ::SetConsoleTextAttribute(console, 0x4F);
    {
        CConsole colours;
        EXPECT_EQ(0x07, attribute());
        const std::tuple<bool, int, unsigned short> steps[] = {
            {true, CConsole::TextYellow, 0x0E}, {false, CConsole::BkDarkBlue, 0x1E},
            {true, CConsole::TextBlack, 0x10},  {false, CConsole::BkWhite, 0xF0},
            {true, CConsole::TextWhite, 0xFF},  {false, CConsole::BkBlack, 0x0F}};
        for (const auto& [text, colour, expected] : steps)
        {
            EXPECT_TRUE(text ? colours.SetTextColor(CConsole::TextColor(colour))
                             : colours.SetBkColor(CConsole::BkColor(colour)));
            EXPECT_EQ(expected, colours.GetAttribute());
            EXPECT_EQ(expected, attribute());
        }
        ::SetConsoleTextAttribute(console, 0x2A); // overwritten next: the attribute is the object's
        EXPECT_TRUE(colours.SetBkColor(CConsole::BkDarkCyan));
        EXPECT_EQ(0x3F, attribute());
    }
    EXPECT_EQ(0x07, attribute()); // the destructor leaves grey on black
    ::CloseHandle(console);
}
