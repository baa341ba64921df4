#include <ostrand/config/CommandLine.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <random>
#include <string>
#include <vector>

using ostrand::CCommandLineParser;
using ostrand::CConsole;
using ostrand::ustring;

namespace
{

// argv/envp arrays, ended by a null entry, over texts owned by the object.
class Args
{
public:
    Args(std::initializer_list<std::wstring> texts) : m_texts(texts) {}
    explicit Args(std::vector<std::wstring> texts) : m_texts(std::move(texts)) {}
    wchar_t* const* get()
    {
        m_pointers.clear();
        for (std::wstring& text : m_texts)
            m_pointers.push_back(&text[0]);
        m_pointers.push_back(NULL);
        return m_pointers.data();
    }

private:
    std::vector<std::wstring> m_texts;
    std::vector<wchar_t*> m_pointers;
};

std::wstring Dump(const CCommandLineParser::map& map)
{
    std::wstring out;
    for (const auto& entry : map)
        out += entry.first + L"=" + entry.second + L";";
    return out;
}

} // namespace

TEST(CCommandLineParserTest, ParsesParametersAndEnvironment)
{
    struct Row
    {
        std::vector<std::wstring> argv;
        std::vector<std::wstring> envp;
        const wchar_t* arguments; // name=value; in the map's case-insensitive order
        const wchar_t* environment;
    } rows[] = {
        {{L"C:\\bin\\tool.exe", L"-a", L"1", L"-b", L"-d", L"2", L"stray"}, {}, L"a=1;b=;d=2;", L""},
        {{L"tool", L"-A", L"x", L"-a", L"y"}, {}, L"A=y;", L""},
        {{L"tool", L"-v", L"/w", L"--verbose", L"-?", L"/help2"}, {}, L"?=;help2=;v=;verbose=;w=;", L""},
        {{L"tool", L"-", L"x", L"-a=b", L"-file.txt", L"/-x"}, {}, L"", L""},
        {{L"tool", L"--", L"value"}, {}, L"=value;", L""},
        {{L"tool", L"-out", L"-5"}, {}, L"5=;out=;", L""},
        {{L"tool", L"-out", L"-5.0"}, {}, L"out=-5.0;", L""},
        {{L"tool", L"/path", L"C:\\x y\\z"}, {}, L"path=C:\\x y\\z;", L""},
        {{L"tool", L"-name", L""}, {}, L"name=;", L""},
        {{L"tool"},
         {L"PATH=C:\\x=y", L"=C:=C:\\work", L"Path=later", L"EMPTY="},
         L"",
         L"=C:=C:\\work;EMPTY=;PATH=later;"},
    };
    for (Row& row : rows)
    {
        Args argv(row.argv), envp(row.envp);
        const CCommandLineParser parser(argv.get(), row.envp.empty() ? NULL : envp.get());
        EXPECT_EQ(std::wstring(row.arguments), Dump(parser.GetAllCommandLineArguments())) << row.argv.size();
        EXPECT_EQ(std::wstring(row.environment), Dump(parser.GetAllEnvironmentVariables()));
    }
}

TEST(CCommandLineParserTest, LookUpIgnoresCaseAndTreatsBareSwitchesAsAbsentOnRequest)
{
    Args argv{L"C:\\bin\\tool.exe", L"-a", L"1", L"-b", L"-d", L"2", L"stray"};
    Args envp{L"Path=C:\\x=y", L"HOME=/root"};
    const CCommandLineParser parser(argv.get(), envp.get());
    struct Row
    {
        const wchar_t* name;
        bool acceptEmpty;
        bool found;
        const wchar_t* value;
    } rows[] = {{L"a", false, true, L"1"}, {L"A", false, true, L"1"}, {L"b", false, false, L""},
                {L"b", true, true, L""},   {L"d", true, true, L"2"},  {L"stray", true, false, L""},
                {L"c", true, false, L""}};
    for (const Row& row : rows)
    {
        ustring value = L"stale";
        EXPECT_EQ(row.found, parser.GetCommandLineArgument(row.name, value, row.acceptEmpty)) << row.name;
        EXPECT_EQ(ustring(row.value), value) << row.name;
    }
    ustring value;
    EXPECT_TRUE(parser.GetEnvironmentVariableW(L"PATH", value, false));
    EXPECT_EQ(ustring(L"C:\\x=y"), value);
    EXPECT_FALSE(parser.GetEnvironmentVariableW(L"a", value, true)); // the maps are separate
    EXPECT_EQ(ustring(L"tool.exe"), parser.GetExecutableName());
    const CCommandLineParser copy = parser;
    EXPECT_EQ(Dump(parser.GetAllCommandLineArguments()), Dump(copy.GetAllCommandLineArguments()));
}

TEST(CCommandLineParserTest, NullArraysAndProgramPathShapes)
{
    const CCommandLineParser empty(NULL, NULL);
    EXPECT_TRUE(empty.GetAllCommandLineArguments().empty());
    EXPECT_TRUE(empty.GetExecutableName().empty());
    for (const auto& row :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"C:\\bin\\tool.exe", L"tool.exe"},
                                                            {L"tool", L"tool"},
                                                            {L"\\\\server\\share\\a.b.c", L"a.b.c"},
                                                            {L"relative/dir/x.EXE", L"x.EXE"},
                                                            {L"", L""}})
    {
        Args argv{row.first};
        EXPECT_EQ(ustring(row.second), CCommandLineParser(argv.get(), NULL).GetExecutableName()) << row.first;
    }
}

// Arguments and environment entries of any shape (fixed seeds): never a crash, every stored key is a
// valid name made of letters, digits and '?', and each one can be looked up.
TEST(CCommandLineParserTest, RandomArgumentsAndEnvironment)
{
    static const wchar_t kChars[] = L"-/=?aZ9 \"\\\xD800\xDC00\xDFFF\xFFFF\x00E9";
    for (unsigned int seed : {11u, 12u, 13u, 14u})
    {
        std::mt19937 random(seed);
        for (int round = 0; round < 200; ++round)
        {
            std::vector<std::wstring> texts;
            for (size_t n = random() % 12; n > 0; --n)
            {
                std::wstring text;
                for (size_t length = random() % 7 == 0 ? random() % 5000 : random() % 8; length > 0; --length)
                    text += kChars[random() % (sizeof kChars / sizeof kChars[0] - 1)];
                texts.push_back(text);
            }
            Args argv(texts), envp(texts);
            const CCommandLineParser parser(argv.get(), envp.get());
            for (const auto& entry : parser.GetAllCommandLineArguments())
            {
                for (wchar_t c : entry.first)
                    EXPECT_TRUE(std::iswalnum(c) || c == L'?') << int(c);
                ustring value;
                EXPECT_TRUE(parser.GetCommandLineArgument(entry.first.c_str(), value, true));
                EXPECT_EQ(entry.second, value);
            }
            for (const auto& entry : parser.GetAllEnvironmentVariables())
                EXPECT_EQ(ustring::npos, entry.first.find(L'='));
        }
    }
}

// A console of its own, so that the colours can be read back; the standard handles are pointed at it for
// the test and restored afterwards. Under the test runner Wine attaches a console that has no screen
// buffer, so it is exchanged for a new one first.
class CConsoleTest : public ::testing::Test
{
protected:
    CConsoleTest()
        : m_saved{::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                  ::GetStdHandle(STD_ERROR_HANDLE)}
    {
    }
    ~CConsoleTest() override
    {
        ::SetStdHandle(STD_INPUT_HANDLE, m_saved[0]);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_saved[1]);
        ::SetStdHandle(STD_ERROR_HANDLE, m_saved[2]);
        if (m_console != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_console);
    }
    bool OpenConsole()
    {
        ::FreeConsole();
        if (!::AllocConsole())
            return false;
        m_console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        return m_console != INVALID_HANDLE_VALUE && ::SetStdHandle(STD_OUTPUT_HANDLE, m_console);
    }
    WORD Attribute() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(m_console, &info));
        return info.wAttributes;
    }
    HANDLE m_saved[3];
    HANDLE m_console = INVALID_HANDLE_VALUE;
};

TEST_F(CConsoleTest, ColoursCombineIntoTheAttribute)
{
    ASSERT_TRUE(OpenConsole()) << ::GetLastError();
    ::SetConsoleTextAttribute(m_console, 0x4F);
    {
        CConsole console;
        EXPECT_EQ(0x07, Attribute());
        struct Step
        {
            bool text;
            int colour;
            unsigned short attribute;
        } steps[] = {{true, CConsole::TextYellow, 0x0E}, {false, CConsole::BkDarkBlue, 0x1E},
                     {true, CConsole::TextBlack, 0x10},  {false, CConsole::BkWhite, 0xF0},
                     {true, CConsole::TextWhite, 0xFF},  {false, CConsole::BkBlack, 0x0F},
                     {true, CConsole::TextDarkRed, 0x04}};
        for (const Step& step : steps)
        {
            EXPECT_TRUE(step.text ? console.SetTextColor(static_cast<CConsole::TextColor>(step.colour))
                                  : console.SetBkColor(static_cast<CConsole::BkColor>(step.colour)));
            EXPECT_EQ(step.attribute, console.GetAttribute());
            EXPECT_EQ(step.attribute, Attribute());
        }
        ::SetConsoleTextAttribute(m_console, 0x2A); // someone else's colours are overwritten by the next call
        EXPECT_TRUE(console.SetBkColor(CConsole::BkDarkCyan));
        EXPECT_EQ(0x34, Attribute());
    }
    EXPECT_EQ(0x07, Attribute()); // the destructor leaves grey on black
}

TEST_F(CConsoleTest, WithoutConsoleEveryCallFailsQuietly)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring path =
        std::wstring(temp) + L"ostrand-console-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    for (HANDLE output : {INVALID_HANDLE_VALUE, HANDLE(NULL), file})
    {
        ::SetStdHandle(STD_OUTPUT_HANDLE, output);
        CConsole console;
        EXPECT_FALSE(console.InitByDefault());
        EXPECT_FALSE(console.SetTextColor(CConsole::TextCyan));
        EXPECT_FALSE(console.SetBkColor(CConsole::BkRed));
        EXPECT_EQ(0xCB, console.GetAttribute()); // the arithmetic goes on
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, m_saved[1]);
    ::CloseHandle(file);
}
