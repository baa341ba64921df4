/*
 * Checks CIniFile against Python's configparser in both directions, and checks the line classifier
 * TranslateSection. The cross-check writes through one CIniFile. Listing turns that file into
 * tab-separated lines, and a Python child lists the same file its own way. Python also writes a
 * random file that CIniFile must list exactly as configparser does. Because the listings are
 * compared as whole strings, section order, key order and every value character count.
 * TranslateSection is called statically on single lines: first from a table of cases, then on
 * random lines against a property every result must hold.
 */
#include <ostrand/config/IniFile.h>
#include "python_child.h"
#include <gtest/gtest.h>
#include <random>

using ostrand::CIniFile;
using ostrand::ustring;

// Every entry as "section\tkey\tvalue\n" in file order, read through CIniFile's enumerations.
static std::string Listing(const CIniFile& ini)
{
    // Sections come in file order and keys in section order; the default "?" would show up for a
    // listed key whose value could not be read.
    std::string out;
    std::vector<ustring> sections, keys;
    ini.EnumSections(sections);
    for (const ustring& s : sections)
    {
        ini.EnumEntries(s.c_str(), keys);
        for (const ustring& k : keys)
            out += ustring::WideCharToMultiByte(
                       s + L"\t" + k + L"\t" + ini.GetString(s.c_str(), k.c_str(), L"?"), CP_UTF8, 0) +
                   "\n";
    }
    return out;
}

// Both directions in one run: configparser lists the file CIniFile wrote (long values, integers, deletions)
// and writes a file of random sections, keys and value lengths that CIniFile lists.
TEST(CIniFileTest, CrossCheckWithConfigparser)
{
    PythonChild python;
    // missing names a file that is never written, so it plays an absent INI file.
    const CIniFile ini(python.Path("written.ini").c_str()), missing(python.Path("absent.ini").c_str());
    std::string expected;
    std::mt19937 random(12);
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_/\\:=;#[]!%&()";
    const auto write = [&](const std::string& section, const std::string& key, std::string value)
    {
        for (char& c : value) // printable text both keep as it is: no quotes, no blanks at the ends
            c = kChars[random() % (sizeof kChars - 1)];
        if (!value.empty())
            value.front() = value.back() = 'v';
        EXPECT_TRUE(ini.WriteString(PythonChild::Wide(section).c_str(), PythonChild::Wide(key).c_str(),
                                    PythonChild::Wide(value).c_str()));
        expected += section + "\t" + key + "\t" + value + "\n";
    };
    // Only the length of "xx" counts: both characters are redrawn and then set to 'v', giving
    // "vv".
    write("General", "Name", "xx");
    // Temp and section Gone are never added to expected, because they are deleted below and the
    // listing must not show them.
    EXPECT_TRUE(ini.WriteString(L"General", L"Temp", L"gone soon") && ini.WriteString(L"Gone", L"Key", L"x"));
    // Lengths sit on both sides of 64, 128 and 256 and run to 10000. Length 0 stores an empty
    // value, which both sides must still list.
    for (size_t length : {0, 1, 63, 64, 127, 128, 255, 4000, 10000})
        write("Long", "v" + std::to_string(length), std::string(length, ' '));
    // -2147483647 - 1 is the lowest 32-bit int, since the literal 2147483648 does not fit in int.
    // Numbers is created after Long, so it ends the file and is appended to expected last.
    EXPECT_TRUE(ini.WriteInt(L"Numbers", L"n", -2147483647 - 1) && ini.DeleteEntry(L"General", L"Temp"));
    EXPECT_TRUE(ini.DeleteSection(L"Gone"));
    expected += "Numbers\tn\t-2147483648\n";
    EXPECT_EQ(expected, Listing(ini));
    EXPECT_EQ(-2147483647 - 1, ini.GetInt(L"Numbers", L"n", 0));
    EXPECT_EQ("", Listing(missing));
    EXPECT_EQ(ustring(L"fallback"), missing.GetString(L"Any", L"Key", L"fallback"));
    EXPECT_EQ(7, missing.GetInt(L"Any", L"Key", 7));

    // RawConfigParser does no % interpolation, and optionxform = str keeps key case, so names and
    // values are read as written. newline='' stops line endings from being translated in the
    // listings. Values shorter than 2 are stripped, so a lone blank becomes empty; longer values
    // get 'v' at both ends, the same rule as write.
    ASSERT_EQ(
        "ok",
        python.Run(
            "import configparser, random\n"
            "def listing(cp): return ''.join(s+'\\t'+k+'\\t'+v+'\\n' for s in cp.sections() for k, v in "
            "cp.items(s))\n"
            "cp = configparser.RawConfigParser()\n"
            "cp.optionxform = str\n"
            "cp.read(os.path.join(work, 'written.ini'))\n"
            "open(os.path.join(work, 'listing'), 'w', newline='').write(listing(cp))\n"
            "random.seed(7)\n"
            "chars = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_/\\\\:=;#[]!%&()'\n"
            "cp = configparser.RawConfigParser()\n"
            "cp.optionxform = str\n"
            "for s in range(40):\n"
            "    cp.add_section('Section%d' % s)\n"
            "    for k in range(random.randint(1, 12)):\n"
            "        n = random.choice([0, 1, 63, 64, 127, 128, 500, 4000, 5000])\n"
            "        v = ''.join(random.choice(chars) for _ in range(n))\n"
            "        cp.set('Section%d' % s, 'Key%dx%d' % (s, k), v.strip() if n < 2 else 'v' + v[1:-1] + "
            "'v')\n"
            "cp.write(open(os.path.join(work, 'python.ini'), 'w'))\n"
            "open(os.path.join(work, 'python.listing'), 'w', newline='').write(listing(cp))\n"));
    EXPECT_EQ(expected, python.Read("listing"));
    // CIniFile's view of the file configparser wrote, against configparser's own listing of it.
    EXPECT_EQ(python.Read("python.listing"), Listing(CIniFile(python.Path("python.ini").c_str())));
}

TEST(CIniFileTest, TranslateSectionClassifiesLines)
{
    struct Row
    {
        const wchar_t *line, *name, *value;
        CIniFile::EType type;
    } rows[] = {
        // clang-format off
        {L"", L"", L"", CIniFile::TypeEmpty}, {L"; comment", L"", L"", CIniFile::TypeEmpty},
        {L"[General]", L"General", L"", CIniFile::TypeSection}, {L" [S p] x", L"S p", L"", CIniFile::TypeSection},
        {L"a=[x]", L"x", L"", CIniFile::TypeSection}, {L"]x[", L"]x[", L"", CIniFile::TypeEntry},
        {L"[cut;]", L"[cut", L"", CIniFile::TypeEntry}, {L"key = value", L"key ", L" value", CIniFile::TypeEntry},
        {L"key=", L"key", L"", CIniFile::TypeEntry}, {L"word", L"word", L"", CIniFile::TypeEntry},
        {L"a=b=c", L"a", L"b", CIniFile::TypeEntry}, {L"a=b;c=d", L"a", L"b", CIniFile::TypeEntry},
        {L"=value", L"", L"value", CIniFile::TypeEntry},
        // clang-format on
    };
    for (const Row& row : rows)
    {
        // Both outputs start as "stale", so each row also shows they are overwritten, even with
        // empty text.
        ustring name = L"stale", value = L"stale";
        // By the table: text after ';' is dropped, and a bracketed name anywhere makes a section.
        // Brackets out of order, or cut off by ';', leave an entry. Name and value are not
        // trimmed, and the value ends at the next '=' or ';', so "a=b=c" gives "b".
        EXPECT_EQ(row.type, CIniFile::TranslateSection(row.line, name, value)) << row.line;
        EXPECT_EQ(ustring(row.name) + L"|" + row.value, name + L"|" + value) << row.line;
    }
    std::mt19937 random(5); // lines of any shape: the parts always come from the text
    for (int i = 0; i < 5000; ++i)
    {
        ustring line, name, value;
        // Up to 23 characters drawn from the string's 11, including a tab, two lone surrogate
        // halves and U+FFFF.
        for (size_t n = random() % 24; n > 0; --n)
            line += L"ab =;[]\t\xD800\xDFFF\xFFFF"[random() % 11];
        const CIniFile::EType type = CIniFile::TranslateSection(line, name, value);
        const ustring text = line.substr(0, line.find(L';'));
        // An entry's name must start the text before ';', and neither part may hold '='; an empty
        // line passes this with empty parts.
        const bool entry = text.find(name) == 0 && (name + value).find(L'=') == ustring::npos;
        EXPECT_TRUE(type == CIniFile::TypeSection ? text.find(L'[' + name + L']') != ustring::npos : entry)
            << i;
    }
}
