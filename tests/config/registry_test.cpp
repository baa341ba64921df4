/*
 * Tests the registry helpers in the Registry.h header against values set and read through Win32
 * directly. The fixture gives each test its own key under HKEY_CURRENT_USER, and the tests set
 * values or create keys there. The type test writes every value type in many sizes with
 * RegSetValueExW, then reads each one with the DWORD, text and binary readers. Separate tests
 * cover defaults and the sizes written, creation, enumeration and deletion of keys and values, and
 * how RegGetDefaultKeyName builds a key name.
 */
#include <ostrand/config/Registry.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

using ostrand::ustring;
using Bytes = std::vector<unsigned char>;

// A private key under HKEY_CURRENT_USER per test, removed with everything below it afterwards.
class RegistryTest : public ::testing::Test
{
protected:
    RegistryTest()
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id keeps two processes running the same test on separate keys.
        m_path = L"Software\\OstrandTests\\" + std::wstring(name.begin(), name.end()) + L"." +
                 std::to_wstring(::GetCurrentProcessId());
        // RegCreateKeyExW also creates Software\OstrandTests when needed. m_key stays open with
        // full access for the tests' direct writes.
        EXPECT_EQ(0, ::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                       &m_key, NULL));
    }
    // The handle is closed before its tree is deleted. The parent delete fails while other tests'
    // keys remain under it.
    ~RegistryTest() override
    {
        ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OstrandTests"); // once the last test's key is gone
    }
    std::wstring Sub(const wchar_t* name) const { return m_path + L"\\" + name; }
    std::wstring m_path;
    HKEY m_key = NULL;
};

// Values of every type and many sizes read by every reader (fixed seed): each reader accepts exactly its
// types (a DWORD only as 4 bytes) and otherwise leaves its default; text is cut at its first zero.
TEST_F(RegistryTest, EveryTypeReadByEveryReader)
{
    // Fixed seed, so the random data and any failure repeat from run to run.
    std::mt19937 random(31);
    for (DWORD type : {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_LINK,
                       REG_MULTI_SZ, REG_RESOURCE_LIST, REG_QWORD})
        for (size_t size : {0, 1, 2, 3, 4, 5, 8, 9, 1000, 70000})
        {
            // The three zero bytes after the data give the expected text an end. For size 5, bytes
            // 4 and 5 form the third character and bytes 6 and 7 a zero one.
            Bytes bytes(size + 3, 0); // an odd last byte reads as a whole character
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<unsigned char>(random() % 3 == 0 ? 0 : random());
            // Only size bytes are stored; the zero padding is used only by the expectations.
            ASSERT_EQ(0, ::RegSetValueExW(m_key, L"v", 0, type, bytes.data(), DWORD(size)));
            // REG_DWORD_BIG_ENDIAN, and a REG_DWORD of any size but 4, must both be refused by the
            // DWORD reader.
            const bool isDword = type == REG_DWORD && size == 4,
                       isText = type == REG_SZ || type == REG_EXPAND_SZ;
            unsigned long value = 0;
            ustring text;
            // Each output starts away from its failure value, so a reader that refuses must also
            // reset it: the binary reader leaves an empty vector.
            Bytes data(1, 1);
            SCOPED_TRACE("type " + std::to_string(type) + " size " + std::to_string(size));
            EXPECT_EQ(isDword, ostrand::RegGetValue(HKEY_CURRENT_USER, m_path.c_str(), L"v", value, 5));
            // The expected DWORD is the first four stored bytes in memory order.
            EXPECT_EQ(isDword ? *reinterpret_cast<const DWORD*>(bytes.data()) : 5u, value);
            EXPECT_EQ(isText, ostrand::RegGetValue(HKEY_CURRENT_USER, m_path.c_str(), L"v", text, L"def"));
            // The expected text runs to the first zero character, wherever it lies in the stored
            // data.
            EXPECT_EQ(isText ? ustring(reinterpret_cast<const wchar_t*>(bytes.data())) : ustring(L"def"),
                      text);
            EXPECT_EQ(type == REG_BINARY,
                      ostrand::RegGetValue(HKEY_CURRENT_USER, m_path.c_str(), L"v", data));
            EXPECT_EQ(type == REG_BINARY ? Bytes(bytes.begin(), bytes.begin() + size) : Bytes(), data);
        }
}

TEST_F(RegistryTest, DefaultsAndWrittenSizes)
{
    ustring text = L"stale";
    // With a NULL default, a missing value leaves the text empty rather than stale.
    EXPECT_FALSE(ostrand::RegGetValue(HKEY_CURRENT_USER, m_path.c_str(), L"missing", text, NULL));
    EXPECT_TRUE(text.empty());
    unsigned long value = 0;
    // A missing key fails the same way and yields the default 9.
    EXPECT_FALSE(ostrand::RegGetValue(HKEY_CURRENT_USER, Sub(L"absent").c_str(), L"v", value, 9));
    EXPECT_EQ(9u, value);
    // Written text keeps its terminator (2 * (length + 1) bytes); a DWORD is 4 bytes; missing keys are made.
    const std::wstring ab = Sub(L"a\\b");
    // Neither a nor a\b exists before this call.
    ASSERT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, ab.c_str(), L"text", L"hello"));
    ASSERT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, ab.c_str(), L"number", 0xFFFFFFFFul));
    DWORD type = 0, size = 0;
    // With no data buffer, RegGetValueW reports only the type and size. "hello" with its
    // terminator is 6 characters, so 12 bytes.
    EXPECT_EQ(0, ::RegGetValueW(HKEY_CURRENT_USER, ab.c_str(), L"text", RRF_RT_ANY, &type, NULL, &size));
    EXPECT_EQ(std::make_pair(DWORD(REG_SZ), DWORD(12)), std::make_pair(type, size));
    EXPECT_EQ(0, ::RegGetValueW(HKEY_CURRENT_USER, ab.c_str(), L"number", RRF_RT_ANY, &type, &value, &size));
    EXPECT_EQ(std::make_pair(DWORD(REG_DWORD), DWORD(4)), std::make_pair(type, size));
    // A value with all bits set comes back unchanged.
    EXPECT_EQ(0xFFFFFFFFul, value);
}

TEST_F(RegistryTest, KeysAreCreatedDeletedAndEnumerated)
{
    // The stale entry must go, so enumeration replaces the vector's contents instead of appending.
    std::vector<ustring> names(1, L"stale");
    EXPECT_TRUE(ostrand::RegEnumSubKeys(HKEY_CURRENT_USER, m_path.c_str(), names) && names.empty());
    EXPECT_FALSE(ostrand::RegEnumValues(HKEY_CURRENT_USER, Sub(L"absent").c_str(), names));
    // Both lists are already in sorted order, so they compare directly with the sorted results.
    // The empty value name is the key's default value.
    const std::vector<ustring> keys = {L"Alpha", L"beta", L"gamma 3"},
                               values = {L"", ustring(300, L'n'), L"v1"};
    for (const ustring& key : keys)
        EXPECT_TRUE(ostrand::RegCreateKeyW(HKEY_CURRENT_USER, Sub(key.c_str()).c_str()));
    for (const ustring& value : values) // value names beyond 255 characters are listed too
        EXPECT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, m_path.c_str(), value.c_str(), 1ul));
    // This grandchild must not appear among m_path's direct sub-keys.
    EXPECT_TRUE(ostrand::RegCreateKeyW(HKEY_CURRENT_USER, Sub(L"beta\\child").c_str()));
    // The registry's order is undefined (Wine's is alphabetical): compare sorted.
    EXPECT_TRUE(ostrand::RegEnumSubKeys(HKEY_CURRENT_USER, m_path.c_str(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(keys, names);
    EXPECT_TRUE(ostrand::RegEnumValues(HKEY_CURRENT_USER, m_path.c_str(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(values, names);
    EXPECT_FALSE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str())); // has a sub-key
    EXPECT_TRUE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta\\child").c_str()));
    EXPECT_TRUE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str()));
    // Once beta is gone, deleting it again fails.
    EXPECT_FALSE(ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, Sub(L"beta").c_str()));
    EXPECT_TRUE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, m_path.c_str(), L"v1"));
    EXPECT_FALSE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, m_path.c_str(), L"v1"));
    EXPECT_FALSE(ostrand::RegDeleteValueW(HKEY_CURRENT_USER, Sub(L"made").c_str(), L"x")); // creates the key
    // The key made by the failed delete exists and holds no values.
    EXPECT_TRUE(ostrand::RegEnumValues(HKEY_CURRENT_USER, Sub(L"made").c_str(), names) && names.empty());
}

TEST(RegGetDefaultKeyNameTest, ComposesCompanyProductAndSection)
{
    // Each row is company, product, section and the expected name. A NULL company or product takes
    // the defaults shown in the first row, and a NULL section adds nothing.
    const wchar_t* rows[][4] = {{NULL, NULL, NULL, L"SOFTWARE\\Zendal\\ostrand_config_tests"},
                                {NULL, NULL, L"GlobalSettings\\General",
                                 L"SOFTWARE\\Zendal\\ostrand_config_tests\\GlobalSettings\\General"},
                                {L"Acme", L"Survey", NULL, L"SOFTWARE\\Acme\\Survey"},
                                {NULL, L"%s%d", L"100%", L"SOFTWARE\\Zendal\\%s%d\\100%"}};
    for (const auto& row : rows)
    {
        // "stale" shows the name is replaced, not appended to.
        ustring name = L"stale";
        // The last row's % sequences must come through literally.
        EXPECT_TRUE(ostrand::RegGetDefaultKeyName(row[0], row[1], row[2], name));
        EXPECT_EQ(ustring(row[3]), name);
    }
}
