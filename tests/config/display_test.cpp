#include <ostrand/config/Display.h>
#include <ostrand/config/Registry.h>

#include "Platform.h"
#include "config/DisplayMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using ostrand::ustring;

namespace
{

// A 128-byte EDID 1.3 whose first detailed timing holds these sizes (12-bit numbers).
std::vector<unsigned char> Edid(unsigned int width, unsigned int height, unsigned int widthMm,
                                unsigned int heightMm)
{
    std::vector<unsigned char> edid(128, 0);
    const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, edid.begin());
    edid[18] = 1;
    edid[19] = 3;
    edid[54] = 0x02; // pixel clock, low byte first
    edid[55] = 0x3A;
    edid[56] = width & 0xFF;
    edid[57] = 0x80; // horizontal blanking
    edid[58] = static_cast<unsigned char>((width >> 8) << 4);
    edid[59] = height & 0xFF;
    edid[60] = 0x2D;
    edid[61] = static_cast<unsigned char>((height >> 8) << 4);
    edid[66] = widthMm & 0xFF;
    edid[67] = heightMm & 0xFF;
    edid[68] = static_cast<unsigned char>((widthMm >> 8) << 4 | (heightMm >> 8));
    unsigned int sum = 0;
    for (size_t i = 0; i < 127; ++i)
        sum += edid[i];
    edid[127] = static_cast<unsigned char>(256 - sum % 256);
    return edid;
}

} // namespace

TEST(EdidTest, DensityFromTheFirstDetailedTiming)
{
    struct Row
    {
        std::vector<unsigned char> edid;
        size_t size;
        unsigned int dpi;
    } rows[] = {
        {Edid(1920, 1080, 344, 194), 128, 142},  // 1920 * 25.4 / 344 = 141.77
        {Edid(1080, 1920, 194, 344), 128, 142},  // portrait: the larger of each pair
        {Edid(3840, 2160, 600, 340), 128, 163},  // 12-bit pixel counts: 162.56
        {Edid(2560, 1600, 2000, 1250), 128, 33}, // 12-bit image sizes
        {Edid(1024, 768, 0, 0), 128, 0},         // no physical size
        {Edid(1920, 1080, 344, 0), 128, 142},    // one size is enough
        {Edid(1920, 1080, 344, 194), 69, 142},   // the image size ends at byte 68
        {Edid(1920, 1080, 344, 194), 68, 0},     // too short to hold it
        {Edid(1920, 1080, 344, 194), 0, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.dpi, ostrand::detail::DpiFromEdid(row.edid.data(), row.size))
            << row.size << " bytes, dpi " << row.dpi;
    EXPECT_EQ(0u, ostrand::detail::DpiFromEdid(NULL, 128));
    // A value that ends right before the image size must not be read beyond its end: copy it to the end of
    // a page followed by an inaccessible one.
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    unsigned char* pages = static_cast<unsigned char*>(
        ::VirtualAlloc(NULL, 2 * system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD old = 0;
    ASSERT_TRUE(::VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old));
    const std::vector<unsigned char> edid = Edid(1920, 1080, 344, 194);
    for (size_t size : {1, 54, 60, 68})
    {
        unsigned char* at = pages + system.dwPageSize - size;
        std::copy(edid.begin(), edid.begin() + size, at);
        EXPECT_EQ(0u, ostrand::detail::DpiFromEdid(at, size)) << size;
    }
    ::VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(ScaleTest, FactorsAndScaledMetrics)
{
    struct Factor
    {
        unsigned int dpi;
        float system;
        bool relative;
        float factor;
    } factors[] = {{142, 1.0f, false, 1.479f}, {142, 1.5f, false, 1.479f}, {80, 1.0f, false, 1.0f},
                   {80, 1.0f, true, 1.0f},     {144, 1.5f, true, 1.0f},    {192, 1.0f, true, 2.0f},
                   {96, 2.0f, true, 0.5f}};
    for (const Factor& f : factors)
        EXPECT_NEAR(f.factor, ostrand::detail::ScaleFactorFor(f.dpi, f.system, f.relative), 0.0005) << f.dpi;
    struct Metric
    {
        int index;
        int value;
        float scale;
        int result;
    } metrics[] = {{SM_CYCAPTION, 19, 1.5f, 29},    {SM_CYCAPTION, 19, 1.0f, 19},
                   {SM_CXICON, 32, 1.5f, 48},       {SM_CYICON, 32, 1.479f, 48},
                   {SM_CYICON, 32, 1.3f, 32},       {SM_CXSMICON, 16, 1.479f, 24},
                   {SM_CYSMICON, 16, 0.5f, 16},     {SM_CXICON, 32, 9.0f, 256},
                   {SM_CXSCREEN, 1024, 2.0f, 1024}, {SM_CYMENU, 19, 1.5f, 19}};
    for (const Metric& m : metrics)
        EXPECT_EQ(m.result, ostrand::detail::ScaleSystemMetric(m.index, m.value, m.scale))
            << m.index << " " << m.scale;
}

// What the library reports on this machine. Wine's one monitor has no "EDID" value (only "BAD_EDID"), so
// the density is the screen's LOGPIXELSY there; Windows reads the panel's EDID.
TEST(DisplayTest, DensityAndMetricsOfThisMachine)
{
    HDC screen = ::GetDC(NULL);
    const int logPixels = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    if (testsupport::IsWine())
    {
        EXPECT_EQ(unsigned(logPixels), ostrand::GetDPI());
    }
    EXPECT_GT(ostrand::GetDPI(), 0u);
    EXPECT_FLOAT_EQ(logPixels / 96.0f, ostrand::GetSystemScaleFactor());
    EXPECT_FLOAT_EQ(ostrand::GetSystemScaleFactorImpl(), ostrand::GetSystemScaleFactor());
    const float s = ostrand::GetScaleFactor(true);
    EXPECT_FLOAT_EQ(ostrand::detail::ScaleFactorFor(ostrand::GetDPI(), logPixels / 96.0f, true), s);
    EXPECT_EQ(static_cast<int>(std::ceil(::GetSystemMetrics(SM_CYCAPTION) * s)),
              ostrand::GetSystemMetrics(SM_CYCAPTION));
    for (int index : {SM_CXICON, SM_CYICON, SM_CXSMICON, SM_CYSMICON, SM_CXSCREEN, SM_CYMENU})
        EXPECT_EQ(ostrand::detail::ScaleSystemMetric(index, ::GetSystemMetrics(index), s),
                  ostrand::GetSystemMetrics(index))
            << index;
}

TEST(DisplayTest, TabletModeSwitchInTheApplicationKey)
{
    ustring key;
    ASSERT_TRUE(ostrand::RegGetDefaultKeyName(NULL, NULL, L"GlobalSettings\\General", key));
    ustring product;
    ASSERT_TRUE(ostrand::RegGetDefaultKeyName(NULL, NULL, NULL, product));
    HKEY existing = NULL;
    ASSERT_NE(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, product.c_str(), 0, KEY_READ, &existing))
        << "the test's application key already exists";
    const int tablet = ::GetSystemMetrics(SM_TABLETPC);
    EXPECT_EQ(tablet, ostrand::GetSystemMetrics(SM_TABLETPC)); // missing switch: as Windows reports it
    for (unsigned long value : {1ul, 0ul, 7ul})
    {
        ASSERT_TRUE(ostrand::RegWriteValue(HKEY_CURRENT_USER, key.c_str(), L"SuppressTabletMode", value));
        EXPECT_EQ(value != 0 ? 0 : tablet, ostrand::GetSystemMetrics(SM_TABLETPC)) << value;
        EXPECT_TRUE(value == 0 || !ostrand::IsWideScreen()) << value;
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, product.c_str());
    EXPECT_EQ(tablet != 0 && ::GetSystemMetrics(SM_CXSCREEN) > ::GetSystemMetrics(SM_CYSCREEN),
              ostrand::IsWideScreen());
}

TEST(IconTest, SizeChoiceAndLoading)
{
    const std::vector<int> standard = {16, 24, 32, 48, 64, 96, 128, 256};
    struct Row
    {
        int size;
        std::vector<int> sizes;
        int result;
    } rows[] = {{20, standard, 16},         {40, standard, 32}, {10, standard, 16},     {300, standard, 256},
                {48, standard, 48},         {20, {48}, 20},     {20, {48, 48, 48}, 20}, {20, {}, 20},
                {50, {64, 32, 32, 16}, 32}, {5, {64, 32}, 32},  {-3, {1, 2}, 1},        {64, {64, 32}, 64}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.result, ostrand::FindAppropriateIconSize(row.size, row.sizes)) << row.size;
        EXPECT_EQ(row.result, ostrand::FindAppropriateIconSize(row.size, row.sizes.data(), row.sizes.size()));
    }
    // The test's group icon 300 at exact sizes; the identifier counts by its low 16 bits.
    const HMODULE library = ::GetModuleHandleW(NULL);
    for (const auto& request : std::vector<std::pair<unsigned int, int>>{{300, 48}, {300, 16}, {0x1012C, 32}})
    {
        HICON icon = ostrand::LoadIconW(library, request.first, request.second, request.second, 0);
        ASSERT_NE(nullptr, icon) << request.first;
        ICONINFO info = {};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP bitmap = {};
        ::GetObjectW(info.hbmColor != NULL ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(request.second, bitmap.bmWidth) << request.first;
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
    EXPECT_EQ(nullptr, ostrand::LoadIconW(library, 4321, 32, 32, 0));
}

TEST(CompareTest, PointsGuidsAndAddresses)
{
    const RECT rect = {10, 20, 30, 40};
    struct Point
    {
        POINT p;
        bool inside;
    } points[] = {{{10, 20}, true}, {{29, 39}, true},  {{30, 25}, false}, {{15, 40}, false},
                  {{9, 25}, false}, {{15, 19}, false}, {{20, 30}, true}};
    for (const Point& point : points)
        EXPECT_EQ(point.inside, ostrand::PtInRect(point.p, rect)) << point.p.x << "," << point.p.y;

    const GUID base = {0x80000000, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
    struct Guid
    {
        GUID other;
        int result; // of CompareGUID(base, other)
    } guids[] = {{base, 0},
                 {{0x00000001, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, 1}, // unsigned Data1
                 {{0x80000000, 0x7FFF, 0xFFFF, {0xFF, 0, 0, 0, 0, 0, 0, 0x01}}, 1},
                 {{0x80000000, 0x8000, 0x8001, {0x00, 0, 0, 0, 0, 0, 0, 0x00}}, -1},
                 {{0x80000000, 0x8000, 0x8000, {0x7F, 0, 0, 0, 0, 0, 0, 0x01}}, 1}, // unsigned bytes
                 {{0x80000000, 0x8000, 0x8000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}}, -1}};
    for (const Guid& g : guids)
    {
        EXPECT_EQ(g.result, ostrand::CompareGUID(base, g.other));
        EXPECT_EQ(-g.result, ostrand::CompareGUID(g.other, base));
    }

    struct Ip
    {
        const wchar_t* text;
        bool valid;
    } ips[] = {{L"192.168.0.1", true},     {L"0.0.0.0", true},
               {L"255.255.255.255", true}, {L"1..2.3", true},
               {L"1.2.3.4.", true},        {L"001.02.3.004", true},
               {L"192.168.0.256", false},  {L"1.2.3", false},
               {L"a.b.c.d", false},        {L"1.2.3.4.5", false},
               {L"1.2.3.4..", false},      {L"", false},
               {L" 1.2.3.4", false},       {L"1.2.3.-4", false},
               {L"1.2.3.+4", false},       {L"99999999999.1.1.1", false},
               {L"1.2.3.\x0664", false},   {NULL, false}};
    for (const Ip& ip : ips)
        EXPECT_EQ(ip.valid, ostrand::IsValidIP(ip.text)) << (ip.text ? ip.text : L"(null)");
    struct Order
    {
        const wchar_t* a;
        const wchar_t* b;
        int result;
    } orders[] = {{L"10.0.0.2", L"10.0.0.10", -1}, {L"10.0.0.10", L"10.0.0.2", 1},
                  {L"1.2.3.4", L"1.2.3.4", 0},     {L"2.0.0.0", L"1.255.255.255", 1},
                  {L"1..2.3", L"1.0.2.3", 0},      {L"1.2.3.4", L"x", 0},
                  {L"256.0.0.0", L"1.0.0.0", 0},   {NULL, L"1.0.0.0", 0}};
    for (const Order& order : orders)
        EXPECT_EQ(order.result, ostrand::CompareIP(order.a, order.b)) << (order.a ? order.a : L"(null)");
}

// IP texts of any shape (fixed seeds): CompareIP is an order on the valid texts and 0 with an invalid one.
TEST(CompareTest, RandomAddressTexts)
{
    static const wchar_t kChars[] = L"0123456789..........-+ x\xD800\x0664";
    std::vector<std::wstring> texts;
    for (unsigned int seed : {21u, 22u})
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 400; ++i)
        {
            std::wstring text;
            for (size_t n = random() % 20; n > 0; --n)
                text += kChars[random() % (sizeof kChars / sizeof kChars[0] - 1)];
            texts.push_back(text);
        }
    }
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const std::wstring& a = texts[i];
        const std::wstring& b = texts[(i * 7919) % texts.size()];
        const int ab = ostrand::CompareIP(a.c_str(), b.c_str());
        EXPECT_EQ(-ab, ostrand::CompareIP(b.c_str(), a.c_str()));
        EXPECT_TRUE(ab == 0 || (ostrand::IsValidIP(a.c_str()) && ostrand::IsValidIP(b.c_str())));
        EXPECT_EQ(0, ostrand::CompareIP(a.c_str(), a.c_str()));
    }
}

TEST(ProcessUserTest, AccountOfThisProcess)
{
    wchar_t name[256];
    DWORD length = 256;
    ASSERT_TRUE(::GetUserNameW(name, &length));
    ustring user = L"stale", domain = L"stale";
    ASSERT_TRUE(ostrand::GetUserFromProcessId(::GetCurrentProcessId(), user, domain));
    EXPECT_EQ(0, ::_wcsicmp(name, user.c_str())) << user;
    EXPECT_FALSE(domain.empty());
    user = L"kept";
    EXPECT_FALSE(ostrand::GetUserFromProcessId(0xFFFFFFF0u, user, domain)); // no such process
    EXPECT_EQ(ustring(L"kept"), user);
}
