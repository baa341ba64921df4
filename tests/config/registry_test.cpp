#include <ostrand/config/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using ostrand::ustring;
using Bytes = std::vector<unsigned char>;

namespace
{

// A private key under HKEY_CURRENT_USER per test, removed with everything below it afterwards.
class RegistryTest : public ::testing::Test
{
protected:
    RegistryTest()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(test->test_suite_name()) + "." + test->name();
        m_path = L"Software\\OstrandTests\\" + std::wstring(name.begin(), name.end()) + L"." +
                 std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, NULL, 0,
                                                   KEY_ALL_ACCESS, NULL, &m_key, NULL));
    }
    ~RegistryTest() override
    {
        ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OstrandTests"); // only once it is empty
    }
    const wchar_t* Path() const { return m_path.c_str(); }
    std::wstring Sub(const wchar_t* name) const { return m_path + L"\\" + name; }
    void Set(const wchar_t* name, DWORD type, const void* data, size_t size)
    {
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data),
                                                  static_cast<DWORD>(size)));
    }
    void SetText(const wchar_t* name, DWORD type, const std::wstring& units)
    {
        Set(name, type, units.data(), units.size() * sizeof(wchar_t));
    }
    bool Exists(const std::wstring& path) const
    {
        HKEY key = NULL;
        const bool found =
            ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (found)
            ::RegCloseKey(key);
        return found;
    }
    std::wstring m_path;
    HKEY m_key = NULL;
};

} // namespace

TEST_F(RegistryTest, DwordReaderTakesOnlyFourByteDwords)
{
    const unsigned long long q = 0x1122334455667788ull;
    const DWORD d = 0xCAFEF00D;
    SetText(L"text", REG_SZ, std::wstring(L"123", 4));
    Set(L"dword", REG_DWORD, &d, 4);
    Set(L"qword", REG_QWORD, &q, 8);
    Set(L"short", REG_DWORD, &d, 2);
    Set(L"binary4", REG_BINARY, &d, 4);
    Set(L"bigendian", REG_DWORD_BIG_ENDIAN, &d, 4);
    struct Row
    {
        const wchar_t* name;
        bool ok;
        unsigned long value;
    } rows[] = {{L"dword", true, 0xCAFEF00D}, {L"qword", false, 77},   {L"text", false, 77},
                {L"short", false, 77},        {L"binary4", false, 77}, {L"bigendian", false, 77},
                {L"missing", false, 77}};
    for (const Row& row : rows)
    {
        unsigned long value = 1;
        EXPECT_EQ(row.ok, ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), row.name, value, 77)) << row.name;
        EXPECT_EQ(row.value, value) << row.name;
    }
    unsigned long value = 1;
    EXPECT_FALSE(ostrand::RegGetValue(HKEY_CURRENT_USER, Sub(L"nokey").c_str(), L"dword", value, 5));
    EXPECT_EQ(5u, value);
}

TEST_F(RegistryTest, StringReaderCutsAtTheFirstZeroAndReadsUnterminatedValuesWhole)
{
    const DWORD d = 7;
    SetText(L"terminated", REG_SZ, std::wstring(L"alpha", 6));
    SetText(L"unterminated", REG_SZ, L"bravo");
    SetText(L"trailing", REG_SZ, std::wstring(L"charlie\0\0\0", 10));
    SetText(L"embedded", REG_SZ, std::wstring(L"del\0ta\0", 7));
    SetText(L"expand", REG_EXPAND_SZ, std::wstring(L"%PATH%\\x", 9));
    SetText(L"multi", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5));
    SetText(L"empty", REG_SZ, L"");
    SetText(L"", REG_SZ, std::wstring(L"default value", 14));
    Set(L"odd", REG_SZ, "e\0c\0h\0o", 7);
    Set(L"dword", REG_DWORD, &d, 4);
    struct Row
    {
        const wchar_t* name;
        bool ok;
        const wchar_t* text;
    } rows[] = {
        {L"terminated", true, L"alpha"}, {L"unterminated", true, L"bravo"}, {L"trailing", true, L"charlie"},
        {L"embedded", true, L"del"},     {L"expand", true, L"%PATH%\\x"},   {L"multi", false, L"keep"},
        {L"empty", true, L""},           {L"", true, L"default value"},     {NULL, true, L"default value"},
        {L"odd", true, L"echo"},         {L"dword", false, L"keep"},        {L"missing", false, L"keep"},
    };
    for (const Row& row : rows)
    {
        ustring text = L"stale";
        EXPECT_EQ(row.ok, ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), row.name, text, L"keep"))
            << (row.name ? row.name : L"(null)");
        EXPECT_EQ(ustring(row.text), text) << (row.name ? row.name : L"(null)");
    }
    ustring text = L"stale";
    EXPECT_FALSE(ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"missing", text, NULL));
    EXPECT_TRUE(text.empty());
}

TEST_F(RegistryTest, BinaryReaderTakesOnlyBinaryValues)
{
    const Bytes bytes = {0, 1, 2, 0xFF, 0, 0x80};
    Set(L"binary", REG_BINARY, bytes.data(), bytes.size());
    Set(L"empty", REG_BINARY, NULL, 0);
    SetText(L"text", REG_SZ, std::wstring(L"abc", 4));
    Bytes data(3, 9);
    EXPECT_TRUE(ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"binary", data));
    EXPECT_EQ(bytes, data);
    EXPECT_TRUE(ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"empty", data));
    EXPECT_TRUE(data.empty());
    for (const wchar_t* name : {L"text", L"missing"})
    {
        data.assign(3, 9);
        EXPECT_FALSE(ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), name, data)) << name;
        EXPECT_TRUE(data.empty()) << name;
    }
}

// Values of every type and many sizes read by every reader: each reader accepts exactly its types and
// otherwise leaves its default.
TEST_F(RegistryTest, EveryTypeReadByEveryReader)
{
    const DWORD types[] = {
        REG_NONE, REG_SZ,       REG_EXPAND_SZ,     REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN,
        REG_LINK, REG_MULTI_SZ, REG_RESOURCE_LIST, REG_QWORD};
    std::mt19937 random(31);
    for (const DWORD type : types)
        for (const size_t size : {0, 1, 2, 3, 4, 5, 8, 9, 1000, 70000})
        {
            Bytes bytes(size);
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(random() % 3 == 0 ? 0 : random());
            Set(L"v", type, bytes.data(), size);
            const std::string what = "type " + std::to_string(type) + " size " + std::to_string(size);
            unsigned long value = 0;
            const bool isDword = type == REG_DWORD && size == 4;
            EXPECT_EQ(isDword, ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"v", value, 5)) << what;
            if (!isDword)
            {
                EXPECT_EQ(5u, value) << what;
            }
            ustring text;
            const bool isText = type == REG_SZ || type == REG_EXPAND_SZ;
            EXPECT_EQ(isText, ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"v", text, L"def")) << what;
            if (isText)
            {
                Bytes padded = bytes; // an odd last byte reads as a whole character
                padded.resize(size + (size & 1) + 2);
                EXPECT_EQ(ustring(reinterpret_cast<const wchar_t*>(padded.data())), text) << what;
            }
            else
                EXPECT_EQ(ustring(L"def"), text) << what;
            Bytes data(1, 1);
            EXPECT_EQ(type == REG_BINARY, ostrand::RegGetValue(HKEY_CURRENT_USER, Path(), L"v", data))
                << what;
            EXPECT_EQ(type == REG_BINARY ? bytes : Bytes(), data) << what;
        }
}

TEST_F(RegistryTest, WrittenValuesHaveTheirTypeAndSize)
{
    ASSERT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, Sub(L"new\\deeper").c_str(), L"text", L"hello"));
    ASSERT_TRUE(
        ostrand::RegWriteValue(HKEY_CURRENT_USER, Sub(L"new\\deeper").c_str(), L"number", 0xFFFFFFFFul));
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOpenKeyExW(HKEY_CURRENT_USER, Sub(L"new\\deeper").c_str(), 0, KEY_READ, &key));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key, L"text", NULL, &type, NULL, &size));
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(12u, size);
    EXPECT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key, L"number", NULL, &type, NULL, &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(4u, size);
    ::RegCloseKey(key);
    ustring text;
    unsigned long number = 0;
    EXPECT_TRUE(ostrand::RegGetValue(HKEY_CURRENT_USER, Sub(L"new\\deeper").c_str(), L"text", text, NULL));
    EXPECT_TRUE(ostrand::RegGetValue(HKEY_CURRENT_USER, Sub(L"new\\deeper").c_str(), L"number", number, 0));
    EXPECT_EQ(ustring(L"hello"), text);
    EXPECT_EQ(0xFFFFFFFFul, number);
}

TEST_F(RegistryTest, KeysAreCreatedDeletedAndEnumerated)
{
    std::vector<ustring> names(1, L"stale");
    EXPECT_TRUE(ostrand::RegEnumSubKeys(HKEY_CURRENT_USER, Path(), names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ostrand::RegEnumValues(HKEY_CURRENT_USER, Path(), names));
    EXPECT_TRUE(names.empty());
    names.assign(1, L"stale");
    EXPECT_FALSE(ostrand::RegEnumSubKeys(HKEY_CURRENT_USER, Sub(L"absent").c_str(), names));
    EXPECT_TRUE(names.empty());

    const std::vector<ustring> keys = {L"beta", L"Alpha", L"gamma 3"};
    for (const ustring& key : keys)
        EXPECT_TRUE(ostrand::RegCreateKeyW(HKEY_CURRENT_USER, Sub(key.c_str()).c_str()));
    EXPECT_TRUE(ostrand::RegCreateKeyW(HKEY_CURRENT_USER, Sub(L"beta\\child").c_str()));
    // Value names beyond 255 characters are listed as well.
    const std::wstring longName(300, L'n');
    const std::vector<ustring> values = {L"v1", L"", ustring(longName)};
    for (const ustring& value : values)
        EXPECT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, Path(), value.c_str(), 1ul));
    // The order is the registry's own (undefined; Wine's is alphabetical), so compare as sets.
    const auto sorted = [](std::vector<ustring> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_TRUE(ostrand::RegEnumSubKeys(HKEY_CURRENT_USER, Path(), names));
    EXPECT_EQ(sorted(keys), sorted(names));
    EXPECT_TRUE(ostrand::RegEnumValues(HKEY_CURRENT_USER, Path(), names));
    EXPECT_EQ(sorted(values), sorted(names));

    EXPECT_FALSE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str())); // has a sub-key
    EXPECT_TRUE(Exists(Sub(L"beta")));
    EXPECT_TRUE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta\\child").c_str()));
    EXPECT_TRUE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str()));
    EXPECT_FALSE(Exists(Sub(L"beta")));
    EXPECT_FALSE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str()));

    EXPECT_TRUE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, Path(), L"v1"));
    EXPECT_FALSE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, Path(), L"v1"));
    // A missing key is created on the way, and there is no value to delete.
    EXPECT_FALSE(Exists(Sub(L"made")));
    EXPECT_FALSE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, Sub(L"made").c_str(), L"x"));
    EXPECT_TRUE(Exists(Sub(L"made")));
}

TEST(RegGetDefaultKeyNameTest, ComposesCompanyProductAndSection)
{
    struct Row
    {
        const wchar_t* company;
        const wchar_t* product;
        const wchar_t* section;
        const wchar_t* expected;
    } rows[] = {
        {NULL, NULL, NULL, L"SOFTWARE\\Zendal\\ostrand_config_tests"},
        {NULL, NULL, L"GlobalSettings\\General",
         L"SOFTWARE\\Zendal\\ostrand_config_tests\\GlobalSettings\\General"},
        {L"Acme", L"Survey", NULL, L"SOFTWARE\\Acme\\Survey"},
        {L"Acme", NULL, L"Fonts", L"SOFTWARE\\Acme\\ostrand_config_tests\\Fonts"},
        {NULL, L"%s%d", L"100%", L"SOFTWARE\\Zendal\\%s%d\\100%"},
    };
    for (const Row& row : rows)
    {
        ustring name = L"stale";
        EXPECT_TRUE(ostrand::RegGetDefaultKeyName(row.company, row.product, row.section, name));
        EXPECT_EQ(ustring(row.expected), name);
    }
}
