#include <ostrand/config/IniFile.h>

#include "python_child.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using ostrand::CIniFile;
using ostrand::ustring;

namespace
{

// Every key and value of the file as "section\tkey\tvalue\n" lines, in file order, read by CIniFile.
std::string Listing(const CIniFile& ini)
{
    std::string out;
    std::vector<ustring> sections, keys;
    ini.EnumSections(sections);
    for (const ustring& section : sections)
    {
        ini.EnumEntries(section.c_str(), keys);
        for (const ustring& key : keys)
            out += ustring::WideCharToMultiByte(section + L"\t" + key + L"\t" +
                                                    ini.GetString(section.c_str(), key.c_str(), L"<missing>"),
                                                CP_UTF8, 0) +
                   "\n";
    }
    return out;
}

// Printable ASCII that both readers keep as it is: no quotes, no blanks at the ends, no leading ';'.
std::string RandomValue(std::mt19937& random, size_t length)
{
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_/\\:=;#[]!%&()";
    std::string value;
    for (size_t i = 0; i < length; ++i)
        value += kChars[random() % (sizeof kChars - 1)];
    if (!value.empty())
        value.front() = value.back() = 'v';
    return value;
}

} // namespace

// CIniFile writes (long values, integers, deletions); configparser reads the file and lists it.
TEST(CIniFileTest, FileWrittenHereIsReadByConfigparser)
{
    PythonChild python;
    const CIniFile ini(python.Path("written.ini").c_str());
    std::mt19937 random(12);
    std::string expected;
    const auto write = [&](const char* section, const std::string& key, const std::string& value)
    {
        const ustring s(section, CP_UTF8, 0), k(key, CP_UTF8, 0), v(value, CP_UTF8, 0);
        EXPECT_TRUE(ini.WriteString(s.c_str(), k.c_str(), v.c_str()));
        expected += std::string(section) + "\t" + key + "\t" + value + "\n";
    };
    write("General", "Name", "Survey");
    write("General", "Path", "C:\\Data\\x=y");
    EXPECT_TRUE(ini.WriteString(L"General", L"Temp", L"gone soon"));
    EXPECT_TRUE(ini.WriteString(L"Gone", L"Key", L"value"));
    for (size_t length : {0, 1, 63, 64, 127, 128, 255, 4000, 10000})
        write("Long", "v" + std::to_string(length), RandomValue(random, length));
    for (int value : {-5, 0, 2147483647})
    {
        EXPECT_TRUE(ini.WriteInt(L"Numbers", (L"n" + std::to_wstring(value)).c_str(), value));
        expected += "Numbers\tn" + std::to_string(value) + "\t" + std::to_string(value) + "\n";
    }
    EXPECT_TRUE(ini.DeleteEntry(L"General", L"Temp"));
    EXPECT_TRUE(ini.DeleteSection(L"Gone"));

    EXPECT_EQ(expected, Listing(ini));
    ASSERT_EQ("ok",
              python.Run("import configparser\n"
                         "cp = configparser.RawConfigParser()\n"
                         "cp.optionxform = str\n"
                         "cp.read(os.path.join(work, 'written.ini'))\n"
                         "with open(os.path.join(work, 'listing'), 'w', newline='') as f:\n"
                         "    for s in cp.sections():\n"
                         "        for k, v in cp.items(s): f.write(s + '\\t' + k + '\\t' + v + '\\n')\n"));
    EXPECT_EQ(expected, python.Read("listing"));
}

// configparser writes ("key = value", random sections, keys and value lengths); CIniFile reads.
TEST(CIniFileTest, FileWrittenByConfigparserIsReadHere)
{
    PythonChild python;
    ASSERT_EQ(
        "ok",
        python.Run(
            "import configparser, random\n"
            "random.seed(7)\n"
            "chars = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_/\\\\:=;#[]!%&()'\n"
            "def value(n):\n"
            "    v = ''.join(random.choice(chars) for _ in range(n))\n"
            "    return v if n < 2 else 'v' + v[1:-1] + 'v'\n"
            "cp = configparser.RawConfigParser()\n"
            "cp.optionxform = str\n"
            "listing = ''\n"
            "for s in range(6):\n"
            "    section = 'Section%d_%s' % (s, value(3).replace(' ', 'x'))\n"
            "    section = ''.join(c for c in section if c.isalnum() or c == '_')\n"
            "    cp.add_section(section)\n"
            "    for k in range(random.randint(1, 12)):\n"
            "        key = 'Key%dof%d' % (k, s)\n"
            "        v = value(random.choice([0, 1, 63, 64, 127, 128, 500, 4000, 5000]))\n"
            "        cp.set(section, key, v)\n"
            "        listing += section + '\\t' + key + '\\t' + v + '\\n'\n"
            "cp.add_section('Ints')\n"
            "cp.set('Ints', 'Answer', '42')\n"
            "listing += 'Ints\\tAnswer\\t42\\n'\n"
            "with open(os.path.join(work, 'python.ini'), 'w') as f: cp.write(f)\n"
            "with open(os.path.join(work, 'listing'), 'w', newline='') as f: f.write(listing)\n"));
    const CIniFile ini(python.Path("python.ini").c_str());
    EXPECT_EQ(python.Read("listing"), Listing(ini));
    EXPECT_EQ(42, ini.GetInt(L"Ints", L"Answer", -1));
    EXPECT_EQ(-1, ini.GetInt(L"Ints", L"Missing", -1));
}

TEST(CIniFileTest, MissingFileGivesDefaultsAndEmptyLists)
{
    PythonChild folder;
    const CIniFile ini(folder.Path("absent.ini").c_str());
    std::vector<ustring> list(1, L"stale");
    ini.EnumSections(list);
    EXPECT_TRUE(list.empty());
    list.assign(1, L"stale");
    ini.EnumEntries(L"Any", list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ustring(L"fallback"), ini.GetString(L"Any", L"Key", L"fallback"));
    EXPECT_EQ(7, ini.GetInt(L"Any", L"Key", 7));
    const CIniFile copy = ini; // copies the path
    EXPECT_EQ(ini.GetFileName(), copy.GetFileName());
}

// Round trips of random values of random lengths (fixed seeds), each growing the buffer differently,
// and lists longer than the first buffer.
TEST(CIniFileTest, RandomValuesAndLongListsComeBackWhole)
{
    PythonChild folder;
    const CIniFile ini(folder.Path("random.ini").c_str());
    for (unsigned int seed : {1u, 2u, 3u})
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 20; ++i)
        {
            const size_t length = random() % 3 == 0 ? random() % 9000 : random() % 300;
            const ustring value(RandomValue(random, length), CP_UTF8, 0);
            const ustring key = L"k" + std::to_wstring(seed) + L"_" + std::to_wstring(i);
            ASSERT_TRUE(ini.WriteString(L"Random", key.c_str(), value.c_str()));
            EXPECT_EQ(value, ini.GetString(L"Random", key.c_str(), L"")) << "length " << length;
        }
    }
    std::vector<ustring> keys;
    ini.EnumEntries(L"Random", keys);
    ASSERT_EQ(60u, keys.size());
    EXPECT_EQ(ustring(L"k1_0"), keys.front());
    EXPECT_EQ(ustring(L"k3_19"), keys.back());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(ini.WriteInt((L"Section" + std::to_wstring(i)).c_str(), L"i", i));
    std::vector<ustring> sections;
    ini.EnumSections(sections);
    ASSERT_EQ(41u, sections.size());
    EXPECT_EQ(ustring(L"Random"), sections[0]);
    EXPECT_EQ(ustring(L"Section39"), sections[40]);
}

TEST(CIniFileTest, TranslateSectionClassifiesLines)
{
    struct Row
    {
        const wchar_t* line;
        CIniFile::EType type;
        const wchar_t* name;
        const wchar_t* value;
    } rows[] = {
        {L"", CIniFile::TypeEmpty, L"", L""},
        {L"; only a comment", CIniFile::TypeEmpty, L"", L""},
        {L"[General]", CIniFile::TypeSection, L"General", L""},
        {L"  [Sp ace] trailing", CIniFile::TypeSection, L"Sp ace", L""},
        {L"a=[x]", CIniFile::TypeSection, L"x", L""},
        {L"[]", CIniFile::TypeSection, L"", L""},
        {L"]x[", CIniFile::TypeEntry, L"]x[", L""},
        {L"[open", CIniFile::TypeEntry, L"[open", L""},
        {L"[cut;]", CIniFile::TypeEntry, L"[cut", L""},
        {L"key=value", CIniFile::TypeEntry, L"key", L"value"},
        {L"key = value", CIniFile::TypeEntry, L"key ", L" value"},
        {L"key=", CIniFile::TypeEntry, L"key", L""},
        {L"word", CIniFile::TypeEntry, L"word", L""},
        {L"a=b=c", CIniFile::TypeEntry, L"a", L"b"},
        {L"a=b;c=d", CIniFile::TypeEntry, L"a", L"b"},
        {L"=value", CIniFile::TypeEntry, L"", L"value"},
    };
    for (const Row& row : rows)
    {
        ustring name = L"stale", value = L"stale";
        EXPECT_EQ(row.type, CIniFile::TranslateSection(row.line, name, value)) << row.line;
        EXPECT_EQ(ustring(row.name), name) << row.line;
        EXPECT_EQ(ustring(row.value), value) << row.line;
    }
}

// Lines of any shape: the result always agrees with the text it came from.
TEST(CIniFileTest, TranslateSectionOfRandomLines)
{
    static const wchar_t kChars[] = L"ab =;[]\t\xD800\xDFFF\xFFFF";
    for (unsigned int seed : {5u, 6u, 7u})
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 2000; ++i)
        {
            ustring line;
            for (size_t n = random() % 24; n > 0; --n)
                line += kChars[random() % (sizeof kChars / sizeof kChars[0] - 1)];
            ustring name, value;
            const CIniFile::EType type = CIniFile::TranslateSection(line, name, value);
            const ustring text = line.substr(0, line.find(L';'));
            if (type == CIniFile::TypeSection)
            {
                EXPECT_NE(ustring::npos, text.find(L'[' + name + L']')) << i;
                EXPECT_TRUE(value.empty());
            }
            else if (type == CIniFile::TypeEntry)
            {
                EXPECT_EQ(0u, text.find(name)) << i;
                EXPECT_EQ(ustring::npos, (name + value).find(L'='));
            }
            else
                EXPECT_TRUE(text.empty() || text.find_first_not_of(L'=') == ustring::npos) << i;
        }
    }
}
