#include "loc_test_util.h"

#include "../system/system_test_util.h"

#include <map>
#include <random>

using loctest::Pairs;
using loctest::Table;
using loctest::Utf16;
using ostrand::ustring;

namespace
{

enum Outcome
{
    Loaded,
    InvalidData
};

// A file's "\\r" and "\\n" are CR and LF in the table.
std::wstring Unescaped(ustring text)
{
    text.replace(ustring(L"\\r"), ustring(L"\r"));
    text.replace(ustring(L"\\n"), ustring(L"\n"));
    return text;
}

// The rules written out step by step with the string members: the independent model of a load.
Outcome ModelLoad(const std::string& bytes, Pairs& pairs)
{
    pairs.clear();
    if (bytes.compare(0, 2, "\xFF\xFE") != 0)
        return InvalidData;
    ustring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
    text.replace(ustring(L"\r\n"), ustring(L"\n"));
    text.replace(ustring(L"\r"), ustring(L"\n"));
    std::vector<ustring> lines;
    ustring::split(text, L'\n', lines, false);
    std::map<std::wstring, std::wstring> table;
    for (ustring& line : lines)
    {
        line = Unescaped(line);
        if (line.size() < 2 || line.front() != L'[' || line.back() != L']')
            return Loaded;
        line = line.substr(1, line.size() - 2);
    }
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
            EXPECT_TRUE(e.GetErrorCode() == ERROR_INVALID_DATA && e.GetFileName() == L"Translator" &&
                        e.GetFunction() == L"ostrand::CLanguageFile::LoadLanguageFile" &&
                        table.m_mapTable.empty());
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
    const std::wstring k124(124, L'k'), v125(125, L'v'), a254(254, L'a');
    // clang-format off
    const std::tuple<const char*, std::string, Outcome, Pairs> cases[] = {
        {"example", Utf16(L"[&Open...]\r\n[&Öffnen...]\r\n[Cancel]\r\n[Abbrechen]"), Loaded, {{L"&Open...", L"&Öffnen..."}, {L"Cancel", L"Abbrechen"}}},
        {"only the mark", Utf16(L""), Loaded, {}}, {"final CR LF", Utf16(L"[a]\r\n[b]\r\n"), Loaded, {{L"a", L"b"}}},
        {"final empty line", Utf16(L"[a]\r\n[b]\r\n\r\n"), Loaded, {}},
        {"leading empty line", Utf16(L"\r\n[a]\r\n[b]"), Loaded, {}},
        {"CR CR LF holds an empty line", Utf16(L"[a]\r\r\n[b]"), Loaded, {}},
        {"empty texts", Utf16(L"[]\r\n[x]\r\n[k]\r\n[]"), Loaded, {{L"", L"x"}, {L"k", L""}}},
        {"[ alone", Utf16(L"[\r\n[x]"), Loaded, {}}, {"] alone", Utf16(L"[x]\r\n]"), Loaded, {}},
        {"no closing bracket", Utf16(L"[a]\r\n[b"), Loaded, {}}, {"no brackets", Utf16(L"a\r\nb"), Loaded, {}},
        {"brackets inside", Utf16(L"[[x]]\r\n[a]b[]"), Loaded, {{L"[x]", L"a]b["}}},
        {"unpaired last key", Utf16(L"[a]\r\n[b]\r\n[c]\r\n"), Loaded, {{L"a", L"b"}}},
        {"later pair wins", Utf16(L"[k]\r\n[1]\r\n[k]\r\n[2]"), Loaded, {{L"k", L"2"}}},
        {"escapes", Utf16(L"[a\\rb\\nc]\r\n[\\\\n\\t\\]"), Loaded, {{L"a\rb\nc", L"\\\n\\t\\"}}},
        {"escaped CR before the end", Utf16(L"[a\\r\r\n[b]"), Loaded, {}},
        {"CR only", Utf16(L"[a]\r[b]\r[c]\r[d]\r"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"LF only", Utf16(L"[a]\n[b]\n[c]\n[d]\n"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"mixed line ends", Utf16(L"[a]\n[b]\r\n[c]\r[d]"), Loaded, {{L"a", L"b"}, {L"c", L"d"}}},
        {"odd last byte dropped", Utf16(L"[a]\r\n[b]") + "X", Loaded, {{L"a", L"b"}}},
        {"exactly 512 bytes", Utf16(L"[" + k124 + L"]\r\n[" + v125 + L"]"), Loaded, {{k124, v125}}},
        {"FEFF opening the second chunk is text", Utf16(L"[" + a254 + L"\xFEFF]\r\n[c]"), Loaded, {{a254 + L"\xFEFF", L"c"}}},
        {"lone surrogates are text", Utf16(L"[\xD800]\r\n[\xDC00x]"), Loaded, {{L"\xD800", L"\xDC00x"}}},
        {"empty file", "", InvalidData, {}}, {"one byte", "\xFF", InvalidData, {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[a]\r\n[b]", InvalidData, {}},
        {"UTF-8", "[a]\r\n[\xC3\xB6]", InvalidData, {}},
        {"UTF-16 without the mark", Utf16(L"[a]\r\n[b]", false), InvalidData, {}},
        {"big-endian mark", std::string("\xFE\xFF\0[\0]", 6), InvalidData, {}},
    };
    // clang-format on
    for (const auto& [name, bytes, outcome, expected] : cases)
    {
        Pairs pairs, model;
        EXPECT_EQ(outcome, Load(bytes, pairs)) << name;
        EXPECT_EQ(expected, pairs) << name;
        EXPECT_EQ(outcome, ModelLoad(bytes, model)) << name;
        EXPECT_EQ(expected, model) << name;
    }
}

TEST_F(LanguageFileTest, SaveWritesPairsInKeyOrderAndMissingFilesGiveFalse)
{
    Table table;
    table.m_mapTable[std::wstring(40000, L'x')] = L"long"; // a longer file first: saving truncates it
    table.SaveLanguageFile(m_file.c_str());
    table.m_mapTable = {{L"b", L"x\r\ny"}, {L"a", L""}, {L"Б", L"\\r stays"}, {L"B", L"[]"}};
    table.SaveLanguageFile(m_file.c_str());
    EXPECT_EQ(Utf16(L"[B]\r\n[[]]\r\n[a]\r\n[]\r\n[b]\r\n[x\\r\\ny]\r\n[Б]\r\n[\\r stays]\r\n"),
              loctest::ReadBytes(m_file));
    table.m_mapTable.clear();
    table.SaveLanguageFile(m_file.c_str());
    EXPECT_EQ(Utf16(L""), loctest::ReadBytes(m_file));

    table.m_mapTable[L"kept"] = L"yes";
    for (const std::wstring& path : {m_folder / L"missing.lng", m_folder / L"no folder\\missing.lng"})
        EXPECT_FALSE(table.LoadLanguageFile(path.c_str()));
    EXPECT_EQ((Pairs{{L"kept", L"yes"}}), loctest::PairsOf(table.m_mapTable));
    const std::wstring nowhere = m_folder / L"no folder\\saved.lng";
    ExpectWin([&] { table.SaveLanguageFile(nowhere.c_str()); }, ERROR_PATH_NOT_FOUND, L"CreateFile", L"File");
    // A folder is no file: that failure is the file's own, thrown.
    ExpectWin([&] { table.LoadLanguageFile(m_folder.path().c_str()); }, ERROR_ACCESS_DENIED, L"CreateFile",
              L"File");
}

TEST_F(LanguageFileTest, RandomTablesComeBackAfterSaveAndLoad)
{
    // Non-ASCII letters, a surrogate pair, brackets, line breaks, and backslash, r and n, so that some
    // texts hold backslash-r or backslash-n: those come back with a CR or an LF there, where two keys
    // then meet the later pair wins, and every other text comes back equal.
    const std::wstring alphabet = L"aZ09 []\\rn\r\n\täßЖя中😀€";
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
        std::map<std::wstring, std::wstring> expected;
        for (const auto& entry : saved.m_mapTable)
            expected[Unescaped(entry.first)] = Unescaped(entry.second);
        saved.SaveLanguageFile(m_file.c_str());
        ASSERT_TRUE(loaded.LoadLanguageFile(m_file.c_str()));
        EXPECT_EQ(Pairs(expected.begin(), expected.end()), loctest::PairsOf(loaded.m_mapTable))
            << "seed " << seed;
    }
}

// Files edited by hand: mutated good files and random bytes. Every load gives exactly what the model
// gives (a table, an empty table or error 13); none crashes or hangs.
TEST_F(LanguageFileTest, MutatedAndRandomFilesLoadAsTheModelSays)
{
    const std::string good =
        Utf16(L"[&Open...]\r\n[&Открыть...]\r\n[Cancel]\r\n[Отмена]\r\n[a\\nb]\r\n[[x]]\r\n");
    const std::string pieces[] = {
        "[", "]", "\r", "\n", "\\", "r", "n", std::string("\0\xD8", 2), std::string("\0\xDC", 2), "\xFF\xFE"};
    int counts[3] = {};
    for (unsigned seed = 1; seed <= 3000; ++seed)
    {
        std::mt19937 random(seed);
        std::string bytes = good;
        if (seed % 6 == 0) // random bytes, with the mark half of the time
        {
            bytes.assign(random() % 300, '\0');
            for (char& b : bytes)
                b = static_cast<char>(random());
            if (random() % 2 && bytes.size() >= 2)
                bytes.replace(0, 2, "\xFF\xFE");
        }
        else if (seed % 6 == 1) // flipped bytes
            for (int n = 1 + random() % 4; n > 0; --n)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
        else if (seed % 6 == 2) // cut anywhere, at odd counts too
            bytes.resize(random() % bytes.size());
        else // stray brackets, line breaks, backslashes, lone surrogates and marks; a half unit now and then
            for (int n = 1 + random() % 5; n > 0; --n)
            {
                std::string insert = pieces[random() % 10];
                insert.resize(random() % 4 == 0 ? 1 : 2);
                bytes.insert(2 + random() % (bytes.size() - 1), insert);
            }
        Pairs pairs, model;
        const Outcome outcome = Load(bytes, pairs);
        ASSERT_EQ(ModelLoad(bytes, model), outcome) << "seed " << seed;
        ASSERT_EQ(model, pairs) << "seed " << seed;
        ++counts[outcome == InvalidData ? 2 : pairs.empty() ? 1 : 0];
    }
    for (int count : counts) // the mutations reach a table, an empty table and error 13
        EXPECT_GT(count, 100);
    for (size_t units : {size_t(1) << 20, (size_t(1) << 21) + 1}) // huge single lines
    {
        const std::wstring line = L"[" + std::wstring(units, L'ж') + L"]";
        Pairs pairs;
        EXPECT_EQ(Loaded, Load(Utf16(line + L"\r\n" + line), pairs));
        EXPECT_TRUE(pairs.size() == 1 && pairs[0].first.size() == units);
        EXPECT_EQ(Loaded, Load(Utf16(line.substr(1)), pairs));
        EXPECT_TRUE(pairs.empty());
    }
}

} // namespace
