#include "loc_test_util.h"

#include "../system/system_test_util.h"

#include <ostrand/errors/Exception.h>

#include <random>

using loctest::Pairs;
using loctest::Table;
using loctest::Utf16;

namespace
{

const wchar_t* const kLoadName = L"ostrand::CLanguageFile::LoadLanguageFile";

enum Outcome
{
    Loaded,
    InvalidData
};

// The rules written out step by step with the string members, as the independent model of a load.
Outcome ModelLoad(const std::string& bytes, Pairs& pairs)
{
    pairs.clear();
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        return InvalidData;
    ostrand::ustring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    text.replace(ostrand::ustring(L"\r\n"), ostrand::ustring(L"\n"));
    text.replace(ostrand::ustring(L"\r"), ostrand::ustring(L"\n"));
    std::vector<ostrand::ustring> lines;
    ostrand::ustring::split(text, L'\n', lines, false);
    for (ostrand::ustring& line : lines)
    {
        line.replace(ostrand::ustring(L"\\r"), ostrand::ustring(L"\r"));
        line.replace(ostrand::ustring(L"\\n"), ostrand::ustring(L"\n"));
        if (line.size() < 2 || line.front() != L'[' || line.back() != L']')
            return Loaded;
        line = line.substr(1, line.size() - 2);
    }
    std::map<std::wstring, std::wstring> table;
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        table[lines[i]] = lines[i + 1];
    pairs.assign(table.begin(), table.end());
    return Loaded;
}

class LanguageFileTest : public ::testing::Test
{
protected:
    // Loads `bytes` from a file into a table that held something before.
    Outcome Load(const std::string& bytes, Pairs& pairs)
    {
        loctest::WriteBytes(m_file, bytes);
        Table table;
        table.m_mapTable[L"before"] = L"load";
        try
        {
            EXPECT_TRUE(table.LoadLanguageFile(m_file.c_str()));
        }
        catch (const ostrand::CWinException& e)
        {
            EXPECT_TRUE(e.GetErrorCode() == ERROR_INVALID_DATA && e.GetFunction() == kLoadName &&
                        e.GetFileName() == L"Translator" && table.m_mapTable.empty())
                << e.GetErrorCode();
            pairs.clear();
            return InvalidData;
        }
        pairs = loctest::PairsOf(table.m_mapTable);
        return Loaded;
    }

    loctest::TempFolder m_folder;
    const std::wstring m_file = m_folder / L"test.lng";
};

TEST_F(LanguageFileTest, FilesOnDiskLoadAsTheirTablesAnEmptyTableOrError13)
{
    const std::wstring k124(124, L'k'), v125(125, L'v');
    std::wstring straddling = L"[" + std::wstring(254, L'a') + L"\xFEFF" + L"b]\r\n[c]"; // FEFF at byte 512
    struct Case
    {
        const char* name;
        std::string bytes;
        Outcome outcome;
        Pairs pairs;
    };
    // clang-format off
    const Case cases[] = {
        {"example", Utf16(L"[&Open...]\r\n[&\x00D6" L"ffnen...]\r\n[Cancel]\r\n[Abbrechen]"), Loaded,
         {{L"&Open...", L"&\x00D6" L"ffnen..."}, {L"Cancel", L"Abbrechen"}}},
        {"only the mark", Utf16(L""), Loaded, {}},
        {"final CR LF", Utf16(L"[a]\r\n[b]\r\n"), Loaded, {{L"a", L"b"}}},
        {"final empty line", Utf16(L"[a]\r\n[b]\r\n\r\n"), Loaded, {}},
        {"leading empty line", Utf16(L"\r\n[a]\r\n[b]"), Loaded, {}},
        {"CR CR LF is an empty line", Utf16(L"[a]\r\r\n[b]"), Loaded, {}},
        {"empty texts", Utf16(L"[]\r\n[x]\r\n[k]\r\n[]"), Loaded, {{L"", L"x"}, {L"k", L""}}},
        {"[ alone", Utf16(L"[\r\n[x]"), Loaded, {}},
        {"] alone", Utf16(L"[x]\r\n]"), Loaded, {}},
        {"no closing bracket", Utf16(L"[a]\r\n[b"), Loaded, {}},
        {"no brackets", Utf16(L"a\r\nb"), Loaded, {}},
        {"brackets inside", Utf16(L"[[x]]\r\n[a]b[]"), Loaded, {{L"[x]", L"a]b["}}},
        {"unpaired last key", Utf16(L"[a]\r\n[b]\r\n[c]\r\n"), Loaded, {{L"a", L"b"}}},
        {"later pair wins", Utf16(L"[k]\r\n[1]\r\n[k]\r\n[2]"), Loaded, {{L"k", L"2"}}},
        {"escapes", Utf16(L"[a\\rb\\nc]\r\n[\\\\n\\t\\]"), Loaded, {{L"a\rb\nc", L"\\\n\\t\\"}}},
        {"escaped CR at the end", Utf16(L"[a\\r\r\n[b]"), Loaded, {}},
        {"CR only", Utf16(L"[a]\r[b]\r[c]\r[d]\r"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"LF only", Utf16(L"[a]\n[b]\n[c]\n[d]\n"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"mixed line ends", Utf16(L"[a]\n[b]\r\n[c]\r[d]"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"odd last byte dropped", Utf16(L"[a]\r\n[b]") + "X", Loaded, {{L"a", L"b"}}},
        {"exactly 512 bytes", Utf16(L"[" + k124 + L"]\r\n[" + v125 + L"]"), Loaded, {{k124, v125}}},
        {"FEFF in the second chunk is text", Utf16(straddling), Loaded,
         {{std::wstring(254, L'a') + L"\xFEFF" + L"b", L"c"}}},
        {"lone surrogates are text", Utf16(L"[\xD800]\r\n[\xDC00x]"), Loaded, {{L"\xD800", L"\xDC00x"}}},
        {"empty file", "", InvalidData, {}},
        {"one byte", "\xFF", InvalidData, {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[a]\r\n[b]", InvalidData, {}},
        {"UTF-8", "[a]\r\n[\xC3\xB6]", InvalidData, {}},
        {"UTF-16 without the mark", Utf16(L"[a]\r\n[b]", false), InvalidData, {}},
        {"big-endian mark", "\xFE\xFF\0[\0]", InvalidData, {}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        Pairs pairs, model;
        EXPECT_EQ(c.outcome, Load(c.bytes, pairs)) << c.name;
        EXPECT_EQ(c.pairs, pairs) << c.name;
        EXPECT_EQ(c.outcome, ModelLoad(c.bytes, model)) << c.name;
        EXPECT_EQ(c.pairs, model) << c.name;
    }
}

TEST_F(LanguageFileTest, MissingFileOrFolderGivesFalseAndKeepsTheTable)
{
    for (const std::wstring& path : {m_folder / L"missing.lng", m_folder / L"no folder\\missing.lng"})
    {
        Table table;
        table.m_mapTable[L"kept"] = L"yes";
        EXPECT_FALSE(table.LoadLanguageFile(path.c_str()));
        EXPECT_EQ((Pairs{{L"kept", L"yes"}}), loctest::PairsOf(table.m_mapTable));
    }
    // A folder is no file: that failure is thrown by the file itself.
    Table table;
    ExpectWin([&] { table.LoadLanguageFile(m_folder.path().c_str()); }, ERROR_ACCESS_DENIED, L"CreateFile",
              L"File");
}

TEST_F(LanguageFileTest, SaveWritesMarkPairsInKeyOrderWithCrLfAndEscapes)
{
    Table table;
    table.m_mapTable[std::wstring(40000, L'x')] = L"long"; // a longer file first: saving truncates it
    table.SaveLanguageFile(m_file.c_str());
    table.m_mapTable.clear();
    table.m_mapTable[L"b"] = L"x\r\ny";
    table.m_mapTable[L"a"] = L"";
    table.m_mapTable[L"\x0411"] = L"\\r stays";
    table.m_mapTable[L"B"] = L"[]";
    table.SaveLanguageFile(m_file.c_str());
    EXPECT_EQ(Utf16(L"[B]\r\n[[]]\r\n[a]\r\n[]\r\n[b]\r\n[x\\r\\ny]\r\n[\x0411]\r\n[\\r stays]\r\n"),
              loctest::ReadBytes(m_file));
    table.m_mapTable.clear();
    table.SaveLanguageFile(m_file.c_str());
    EXPECT_EQ(Utf16(L""), loctest::ReadBytes(m_file));
    const std::wstring nowhere = m_folder / L"no folder\\saved.lng";
    ExpectWin([&] { table.SaveLanguageFile(nowhere.c_str()); }, ERROR_PATH_NOT_FOUND, L"CreateFile", L"File");
}

TEST_F(LanguageFileTest, RandomTablesComeBackAfterSaveAndLoad)
{
    // Non-ASCII letters, a surrogate pair, brackets, line breaks, and backslash, r and n, so that some
    // texts hold backslash-r or backslash-n and come back with a CR or an LF there.
    const std::wstring alphabet = L"aZ09 []\\rn\r\n\t\x00E4\x00DF\x0416\x044F\x4E2D\xD83D\xDE00\x20AC";
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        std::mt19937 random(seed);
        auto text = [&]
        {
            std::wstring s(random() % 12, L' ');
            for (wchar_t& c : s)
                c = alphabet[random() % alphabet.size()];
            return s;
        };
        Table saved, loaded;
        for (int i = 0; i < 60; ++i)
            saved.m_mapTable[text()] = text();
        // Texts without a backslash before r or n come back equal; the others with CR or LF there, and
        // where two keys meet that way the later pair wins, as in any file.
        auto unescaped = [](const ostrand::ustring& s)
        {
            ostrand::ustring u(s);
            u.replace(ostrand::ustring(L"\\r"), ostrand::ustring(L"\r"));
            u.replace(ostrand::ustring(L"\\n"), ostrand::ustring(L"\n"));
            return std::wstring(u);
        };
        std::map<std::wstring, std::wstring> expected;
        for (const auto& entry : saved.m_mapTable)
            expected[unescaped(entry.first)] = unescaped(entry.second);
        saved.SaveLanguageFile(m_file.c_str());
        ASSERT_TRUE(loaded.LoadLanguageFile(m_file.c_str()));
        EXPECT_EQ(Pairs(expected.begin(), expected.end()), loctest::PairsOf(loaded.m_mapTable))
            << "seed " << seed;
    }
}

// Files edited by hand: mutated good files and random bytes. Every load gives exactly what the model
// gives (a table, an empty table or error 13), and none crashes or hangs.
TEST_F(LanguageFileTest, MutatedAndRandomFilesLoadAsTheModelSays)
{
    std::string good =
        Utf16(L"[&Open...]\r\n[&\x041E\x0442\x043A\x0440\x044B\x0442\x044C...]\r\n[Cancel]\r\n["
              L"\x041E\x0442\x043C\x0435\x043D\x0430]\r\n[a\\nb]\r\n[[x]]\r\n");
    const char pieces[][4] = {"[", "]", "\r", "\n", "\\", "r", "n", "\x00\xD8", "\x00\xDC", "\xFF\xFE"};
    int loaded = 0, empty = 0, invalid = 0;
    for (unsigned seed = 1; seed <= 3000; ++seed)
    {
        std::mt19937 random(seed);
        std::string bytes = good;
        switch (seed % 6)
        {
        case 0: // random bytes, with the mark half of the time
            bytes.assign(random() % 300, '\0');
            for (char& b : bytes)
                b = static_cast<char>(random());
            if (random() % 2 && bytes.size() >= 2)
                bytes.replace(0, 2, "\xFF\xFE");
            break;
        case 1: // flipped bytes
            for (int n = 1 + random() % 4; n > 0; --n)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
            break;
        case 2: // cut at any byte, odd counts included
            bytes.resize(random() % bytes.size());
            break;
        default: // stray brackets, line breaks, backslashes, lone surrogates and marks, in units or bytes
            for (int n = 1 + random() % 5; n > 0; --n)
            {
                const char* piece = pieces[random() % 10];
                const size_t length = piece[0] == 0 || piece[0] == '\xFF' ? 2 : 1;
                std::string insert = length == 2 ? std::string(piece, 2) : std::string(1, piece[0]) + '\0';
                if (random() % 4 == 0)
                    insert.resize(1); // a half unit shifts all that follows
                bytes.insert(2 + random() % (bytes.size() - 1), insert);
            }
            break;
        }
        Pairs pairs, model;
        const Outcome outcome = Load(bytes, pairs);
        ASSERT_EQ(ModelLoad(bytes, model), outcome) << "seed " << seed;
        ASSERT_EQ(model, pairs) << "seed " << seed;
        (outcome == InvalidData ? invalid : pairs.empty() ? empty : loaded)++;
    }
    // Huge single lines, with and without their brackets.
    for (size_t units : {size_t(1) << 20, (size_t(1) << 21) + 1})
    {
        const std::wstring line = L"[" + std::wstring(units, L'\x0436') + L"]";
        Pairs pairs;
        EXPECT_EQ(Loaded, Load(Utf16(line + L"\r\n" + line), pairs));
        ASSERT_EQ(1u, pairs.size());
        EXPECT_EQ(units, pairs[0].first.size());
        EXPECT_EQ(Loaded, Load(Utf16(line.substr(1)), pairs));
        EXPECT_TRUE(pairs.empty());
    }
    // Every kind of outcome was met, so the mutations reach all three.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(empty, 100);
    EXPECT_GT(invalid, 100);
}

} // namespace
