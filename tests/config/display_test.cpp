/*
 * Tests the display arithmetic, this machine's density and tablet switch, icon size choice and
 * loading, comparisons of points, GUIDs and IPv4 texts, and the account lookup for a process. The
 * EDID math is fed hand-built 128-byte blocks, including copies placed just before a page with no
 * access, so that any read past their end would fault. The registry tests create keys under
 * HKEY_CURRENT_USER and delete them again. The tablet test refuses to start if its product key
 * already exists.
 */
#include <ostrand/config/Display.h>
#include <ostrand/config/Registry.h>
#include "Platform.h"
#include "config/DisplayMath.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using ostrand::ustring;

// A 128-byte EDID 1.3 whose first detailed timing holds these 12-bit sizes.
static std::vector<unsigned char> Edid(unsigned int width, unsigned int height, unsigned int widthMm,
                                       unsigned int heightMm)
{
    // Fixed 8-byte EDID header. The first detailed timing descriptor starts at byte 54.
    std::vector<unsigned char> edid = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    edid.resize(128);
    // A nonzero pixel clock marks the descriptor at 54 as a timing rather than a display
    // descriptor.
    edid[18] = 1, edid[19] = 3, edid[54] = 0x02, edid[55] = 0x3A; // version, pixel clock
    // Each 12-bit pixel count keeps its low byte in one place and its high nibble in the top half
    // of a shared byte. Example: 2560 = 0xA00 gives edid[56] = 0x00 and edid[58] = 0xA0.
    edid[56] = width & 0xFF, edid[58] = static_cast<unsigned char>(width >> 8 << 4);
    edid[59] = height & 0xFF, edid[61] = static_cast<unsigned char>(height >> 8 << 4);
    edid[66] = widthMm & 0xFF, edid[67] = heightMm & 0xFF;
    // Millimetre sizes share one byte: the width's high nibble goes on top and the height's below
    // it. Example: 2000 mm (0x7D0) and 1250 mm (0x4E2) give 0xD0, 0xE2 and 0x74.
    edid[68] = static_cast<unsigned char>(widthMm >> 8 << 4 | heightMm >> 8);
    return edid;
}

// 1920 px over 344 mm is 1920 × 25.4 / 344 ≈ 141.77, expected as 142, and 3840 over 600 mm gives
// about 162.6, expected as 163. Byte 68 is the 69th byte, so 69 bytes hold the image size and 68
// do not.
TEST(DisplayMathTest, EdidDensityScaleFactorsAndScaledMetrics)
{
    // clang-format off
    const std::tuple<std::vector<unsigned char>, size_t, unsigned int> edids[] = { // EDID, its size, the density
        {Edid(1920, 1080, 344, 194), 128, 142}, {Edid(1080, 1920, 194, 344), 128, 142}, // 141.77, either way up
        {Edid(3840, 2160, 600, 340), 128, 163}, {Edid(2560, 1600, 2000, 1250), 128, 33}, // 12-bit numbers
        {Edid(1024, 768, 0, 0), 128, 0}, {Edid(1920, 1080, 344, 0), 128, 142}, // no / one image size
        {Edid(1920, 1080, 344, 194), 69, 142}, {Edid(1920, 1080, 344, 194), 68, 0}}; // too short to hold it
    // clang-format on
    for (const auto& [edid, size, dpi] : edids)
        EXPECT_EQ(dpi, ostrand::detail::DpiFromEdid(edid.data(), size)) << size << " bytes, " << dpi;
    // A value that ends before the image size is not read beyond its end: it lies before an inaccessible
    // page.
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    // Each copy ends exactly at the start of the PAGE_NOACCESS page, so a read beyond its size
    // would fault the test instead of passing unseen.
    const DWORD page = system.dwPageSize;
    unsigned char* pages =
        static_cast<unsigned char*>(::VirtualAlloc(NULL, 2 * page, MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    ASSERT_TRUE(pages != NULL && ::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    for (size_t size : {0, 1, 60, 68})
    {
        std::copy_n(std::get<0>(edids[0]).begin(), size, pages + page - size);
        EXPECT_EQ(0u, ostrand::detail::DpiFromEdid(pages + page - size, size)) << size;
    }
    ::VirtualFree(pages, 0, MEM_RELEASE);
    // The search of a monitor key: other names and values beyond 1024 bytes are passed over.
    HKEY key = NULL;
    const wchar_t* path = L"Software\\OstrandTests\\Monitor";
    // BAD_EDID holds a valid block and A and Z exceed 1024 bytes, so only EDID (the 3840 × 2160
    // block) counts and gives 163. A 60-byte EDID gives 0.
    ASSERT_EQ(0, ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    const std::vector<unsigned char> big(2000, 0x55), edid = std::get<0>(edids[2]), shortEdid(60, 1);
    EXPECT_EQ(0u, ostrand::detail::DpiFromMonitorKey(key));
    for (const auto& [name, bytes] : std::vector<std::pair<const wchar_t*, std::vector<unsigned char>>>{
             {L"BAD_EDID", std::get<0>(edids[0])}, {L"A", big}, {L"EDID", edid}, {L"Z", big}})
        ::RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    EXPECT_EQ(163u, ostrand::detail::DpiFromMonitorKey(key));
    ::RegSetValueExW(key, L"EDID", 0, REG_BINARY, shortEdid.data(), DWORD(shortEdid.size()));
    EXPECT_EQ(0u, ostrand::detail::DpiFromMonitorKey(key));
    ::RegCloseKey(key);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OstrandTests");
    // Rows are density, system factor, relative and expected factor. Without relative, 142 gives
    // 142 / 96 ≈ 1.479. With relative, the factor is divided by the system one, so 144 at 1.5
    // gives 1.0 and 96 at 2.0 gives 0.5. A density of 80 gives 1.0 either way.
    const std::tuple<unsigned int, float, bool, float> factors[] = {
        {142, 1.5f, false, 1.479f}, {80, 1.0f, false, 1.0f}, {80, 1.0f, true, 1.0f},
        {144, 1.5f, true, 1.0f},    {192, 1.0f, true, 2.0f}, {96, 2.0f, true, 0.5f}};
    for (const auto& [dpi, system, relative, factor] : factors)
        EXPECT_NEAR(factor, ostrand::detail::ScaleFactorFor(dpi, system, relative), 0.0005) << dpi;
    // The caption height 19 × 1.5 = 28.5 rounds up to 29. In these rows, icon sizes land on 48, 24
    // or 32: 32 × 1.3 = 41.6 gives 32, 32 × 9 gives 256, and 16 at 0.5 stays 16. The screen width
    // is not scaled.
    const std::tuple<int, int, float, int> metrics[] = {
        {SM_CYCAPTION, 19, 1.5f, 29}, {SM_CYCAPTION, 19, 1.0f, 19}, {SM_CXICON, 32, 1.5f, 48},
        {SM_CYICON, 32, 1.479f, 48},  {SM_CYICON, 32, 1.3f, 32},    {SM_CXSMICON, 16, 1.479f, 24},
        {SM_CYSMICON, 16, 0.5f, 16},  {SM_CXICON, 32, 9.0f, 256},   {SM_CXSCREEN, 1024, 2.0f, 1024}};
    for (const auto& [index, value, scale, result] : metrics)
        EXPECT_EQ(result, ostrand::detail::ScaleSystemMetric(index, value, scale))
            << index << " at " << scale;
}

// Wine's one monitor has no "EDID" value (only "BAD_EDID"), so there the density is LOGPIXELSY; Windows
// reads the panel's EDID. The tablet-mode switch lives in the test executable's own key.
TEST(DisplayTest, DensityMetricsAndTabletSwitchOfThisMachine)
{
    HDC screen = ::GetDC(NULL);
    const int logPixels = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    // Under Wine the density must be LOGPIXELSY exactly. Windows may report a panel's EDID value
    // instead.
    if (testsupport::IsWine())
    {
        EXPECT_EQ(unsigned(logPixels), ostrand::GetDPI());
    }
    EXPECT_GT(ostrand::GetDPI(), 0u);
    EXPECT_FLOAT_EQ(logPixels / 96.0f, ostrand::GetSystemScaleFactor());
    const float s = ostrand::GetScaleFactor(true);
    EXPECT_FLOAT_EQ(ostrand::detail::ScaleFactorFor(ostrand::GetDPI(), logPixels / 96.0f, true), s);
    // A scaled metric is the system value times the factor, rounded up.
    EXPECT_EQ(int(std::ceil(::GetSystemMetrics(SM_CYCAPTION) * s)), ostrand::GetSystemMetrics(SM_CYCAPTION));
    ustring key, product;
    ASSERT_TRUE(ostrand::RegGetDefaultKeyName(NULL, NULL, L"GlobalSettings\\General", key) &&
                ostrand::RegGetDefaultKeyName(NULL, NULL, NULL, product));
    std::vector<ustring> existing;
    // The product key is deleted at the end, so the test stops rather than wipe settings that
    // existed before it.
    ASSERT_FALSE(ostrand::RegEnumValues(HKEY_CURRENT_USER, product.c_str(), existing))
        << "the key exists already";
    const int tablet = ::GetSystemMetrics(SM_TABLETPC);
    EXPECT_EQ(tablet, ostrand::GetSystemMetrics(SM_TABLETPC)); // no switch: as Windows reports it
    // Any nonzero SuppressTabletMode, 7 included, forces SM_TABLETPC to 0 and IsWideScreen to
    // false. A value of 0 leaves SM_TABLETPC as the system reports it.
    for (unsigned long value : {1ul, 0ul, 7ul})
    {
        ASSERT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, key.c_str(), L"SuppressTabletMode", value));
        EXPECT_EQ(value != 0 ? 0 : tablet, ostrand::GetSystemMetrics(SM_TABLETPC)) << value;
        EXPECT_TRUE(value == 0 || !ostrand::IsWideScreen()) << value;
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, product.c_str());
    // Without the switch, IsWideScreen holds only on a tablet whose screen is wider than tall.
    EXPECT_EQ(tablet != 0 && ::GetSystemMetrics(SM_CXSCREEN) > ::GetSystemMetrics(SM_CYSCREEN),
              ostrand::IsWideScreen());
}

TEST(IconTest, SizeChoiceAndLoading)
{
    const std::vector<int> standard = {16, 24, 32, 48, 64, 96, 128, 256};
    // With the standard list, the choice is the largest size not above the request, or the
    // smallest when all are larger (10 gives 16, 300 gives 256). Lists with fewer than two
    // distinct sizes return the request itself, and the list's order does not matter.
    const std::tuple<int, std::vector<int>, int> rows[] = {
        {20, standard, 16},         {40, standard, 32}, {10, standard, 16}, {300, standard, 256},
        {48, standard, 48},         {20, {48}, 20},     {20, {48, 48}, 20}, {20, {}, 20},
        {50, {64, 32, 32, 16}, 32}, {-3, {1, 2}, 1}};
    for (const auto& [size, sizes, result] : rows)
        EXPECT_EQ(result, ostrand::FindAppropriateIconSize(size, sizes)) << size;
    // The test's group icon 300 at exact sizes; the identifier counts by its low 16 bits.
    for (const auto& [id, size] :
         std::vector<std::pair<unsigned int, int>>{{300, 48}, {300, 16}, {0x1012C, 32}})
    {
        HICON icon = ostrand::LoadIconW(::GetModuleHandleW(NULL), id, size, size, 0);
        ICONINFO info = {};
        BITMAP bitmap = {};
        ASSERT_TRUE(icon != NULL && ::GetIconInfo(icon, &info)) << id;
        ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(size, bitmap.bmWidth) << id;
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
    EXPECT_EQ(nullptr, ostrand::LoadIconW(::GetModuleHandleW(NULL), 4321, 32, 32, 0));
}

TEST(CompareTest, PointsGuidsAndAddresses)
{
    const RECT rect = {10, 20, 30, 40};
    // The left and top edges are inside and the right and bottom edges are outside: (29,39) is in,
    // while (30,25) and (15,40) are out.
    for (const POINT& p : {POINT{10, 20}, POINT{29, 39}, POINT{20, 30}})
        EXPECT_TRUE(ostrand::PtInRect(p, rect)) << p.x << "," << p.y;
    for (const POINT& p : {POINT{30, 25}, POINT{15, 40}, POINT{9, 25}, POINT{15, 19}})
        EXPECT_FALSE(ostrand::PtInRect(p, rect)) << p.x << "," << p.y;
    const GUID base = {0x80000000, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
    // The expected value is CompareGUID(base, other). Data1 0x00000001 is below 0x80000000 only if
    // compared unsigned. Data2 0x7FFF settles the order before Data3 0xFFFF is looked at. The last
    // byte 2 against 1 gives -1.
    const std::pair<GUID, int> guids[] = {{base, 0}, // unsigned fields and bytes, compared in order
                                          {{0x00000001, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 1}}, 1},
                                          {{0x80000000, 0x7FFF, 0xFFFF, {0xFF, 0, 0, 0, 0, 0, 0, 1}}, 1},
                                          {{0x80000000, 0x8000, 0x8001, {0x00, 0, 0, 0, 0, 0, 0, 0}}, -1},
                                          {{0x80000000, 0x8000, 0x8000, {0x7F, 0, 0, 0, 0, 0, 0, 1}}, 1},
                                          {{0x80000000, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 2}}, -1}};
    for (const auto& [other, result] : guids)
        EXPECT_EQ(std::make_pair(result, -result),
                  std::make_pair(ostrand::CompareGUID(base, other), ostrand::CompareGUID(other, base)));
    // Empty parts, as in 1..2.3, a single trailing dot and leading zeros are accepted. Two
    // trailing dots, signs, spaces, non-ASCII digits, an out-of-range part and null are not.
    for (const wchar_t* text : {L"192.168.0.1", L"255.255.255.255", L"1..2.3", L"1.2.3.4.", L"001.02.3.04"})
        EXPECT_TRUE(ostrand::IsValidIP(text)) << text;
    for (const wchar_t* text :
         {L"192.168.0.256", L"1.2.3", L"a.b.c.d", L"1.2.3.4.5", L"1.2.3.4..", L"", L" 1.2.3.4", L"1.2.3.-4",
          L"1.2.3.+4", L"99999999999.1.1.1", L"1.2.3.\x0664", (const wchar_t*)NULL})
        EXPECT_FALSE(ostrand::IsValidIP(text)) << (text ? text : L"(null)");
    const std::tuple<const wchar_t*, const wchar_t*, int> orders[] = {
        {L"10.0.0.2", L"10.0.0.10", -1}, {L"2.0.0.0", L"1.255.255.255", 1}, {L"1..2.3", L"1.0.2.3", 0},
        {L"1.2.3.4", L"x", 0},           {L"256.0.0.0", L"1.0.0.0", 0},     {NULL, L"1.0.0.0", 0}};
    for (const auto& [a, b, result] : orders)
        EXPECT_EQ(std::make_pair(result, -result),
                  std::make_pair(ostrand::CompareIP(a, b), ostrand::CompareIP(b, a)));
    std::mt19937 random(21); // texts of any shape: an order on the valid ones, 0 with an invalid one
    std::vector<std::wstring> texts(800);
    for (std::wstring& text : texts)
        for (size_t n = random() % 20; n > 0; --n)
            text += L"0123456789..........-+ x\xD800\x0664"[random() % 26];
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // 7919 mod 800 = 719 shares no factor with 800, so i × 7919 mod 800 pairs each text with a
        // different partner and uses every text once as b.
        const wchar_t *a = texts[i].c_str(), *b = texts[i * 7919 % texts.size()].c_str();
        const int ab = ostrand::CompareIP(a, b);
        EXPECT_TRUE(ab == -ostrand::CompareIP(b, a) && ostrand::CompareIP(a, a) == 0);
        EXPECT_TRUE(ab == 0 || (ostrand::IsValidIP(a) && ostrand::IsValidIP(b)));
    }
}

TEST(ProcessUserTest, AccountOfThisProcess)
{
    wchar_t name[256];
    DWORD length = 256;
    ustring user = L"stale", domain = L"stale";
    ASSERT_TRUE(::GetUserNameW(name, &length));
    ASSERT_TRUE(ostrand::GetUserFromProcessId(::GetCurrentProcessId(), user, domain));
    // Account names compare without regard to case.
    EXPECT_EQ(0, ::_wcsicmp(name, user.c_str())) << user;
    EXPECT_FALSE(domain.empty());
    // The assignment inside the call sets user to kept, and a failed lookup must leave it
    // unchanged.
    EXPECT_FALSE(ostrand::GetUserFromProcessId(0xFFFFFFF0u, user = L"kept", domain)); // no such process
    EXPECT_EQ(ustring(L"kept"), user);
}
