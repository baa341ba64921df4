/*
 * Tests font records and font handles: the standard GUI records built on the stock GUI font, CFont
 * creation, scaling and copying with a fallback to the stock font, and CLogFont round trips
 * through the registry. StockRecord gives the baseline record every expected standard record
 * starts from, and SameRecord compares two records while ignoring whatever follows the face name's
 * terminator. ScratchKey gives each test process its own key under HKEY_CURRENT_USER and tries to
 * delete it and its parent when it goes. The expected heights depend on the screen density and the
 * scale factor read at run time.
 */
#include <ostrand/config/Display.h>
#include <ostrand/config/Font.h>
#include <ostrand/config/Registry.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include "Pictures.h"

using namespace ostrand;
using testsupport::ScreenDpi;

namespace
{

// Zero-initialised, so if GetObjectW fails the caller compares against an all-zero record.
LOGFONTW StockRecord()
{
    LOGFONTW font = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

bool SameRecord(const LOGFONTW& a, const LOGFONTW& b)
{
    // Bytes before lfFaceName are compared raw; the face name is compared only up to its
    // terminator, so leftover characters behind it do not matter.
    return std::memcmp(&a, &b, offsetof(LOGFONTW, lfFaceName)) == 0 &&
           std::wcscmp(a.lfFaceName, b.lfFaceName) == 0;
}

// A private key under HKEY_CURRENT_USER, deleted again by the destructor.
struct ScratchKey
{
    // The process id in the path keeps test processes that run at the same time out of each
    // other's keys.
    ScratchKey() : path(L"SOFTWARE\\OstrandTests\\ui-fonts-" + std::to_wstring(::GetCurrentProcessId())) {}
    ~ScratchKey()
    {
        ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        ostrand::RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\OstrandTests");
    }
    std::wstring path;
};

} // namespace

TEST(CGUIFontsTest, StandardRecordsAtTheDefaultHeightAndCopies)
{
    const int dpi = ScreenDpi();
    // 8 points scaled and rounded up, at the screen's density: -11 at 96 dpi, -16 at 144 dpi.
    const LONG height = -static_cast<LONG>(std::lround(dpi * std::ceil(8.0 * GetScaleFactor(true)) / 72.0));
    // Both sides start from 8 points, so any change to the scale or DPI rule shows up here first.
    EXPECT_EQ(height, CLogFont::GetDefaultHeight());
    // Exact numbers are checked only without extra scaling and at the two densities whose values
    // are written out.
    if (GetScaleFactor(true) == 1.0f && (dpi == 96 || dpi == 144))
    {
        EXPECT_EQ(dpi == 96 ? -11 : -16, height);
        // At 96 dpi, -11 x 0.75 = -8.25 rounds to -8; at 144 dpi, -16 x 0.75 = -12 exactly.
        EXPECT_EQ(dpi == 96 ? -8 : -12, CGUIFonts::GetOkButtonLogFont().lfHeight) << "3/4, rounded";
    }
    const CGUIFonts fonts, copy(fonts);
    const LOGFONTW records[] = {CGUIFonts::GetNormalLogFont(), CGUIFonts::GetBoldLogFont(),
                                CGUIFonts::GetOkButtonLogFont(), CGUIFonts::GetSymbolLogFont()};
    const CFont* created[] = {&fonts.GetNormalFont(), &fonts.GetBoldFont(), &fonts.GetOkButtonFont(),
                              &fonts.GetSymbolFont()};
    const CFont* copied[] = {&copy.GetNormalFont(), &copy.GetBoldFont(), &copy.GetOkButtonFont(),
                             &copy.GetSymbolFont()};
    const LONG heights[] = {height, height, std::lround(height * 0.75), height};
    // The symbol font keeps the stock font's weight; the other three fix 400, 700 and 600.
    const LONG weights[] = {400, 700, 600, StockRecord().lfWeight};
    for (int i = 0; i < 4; ++i)
    {
        LOGFONTW expected = StockRecord(), actual = {}, ofCopy = {};
        expected.lfHeight = heights[i];
        expected.lfWeight = weights[i];
        expected.lfCharSet = i == 3 ? SYMBOL_CHARSET : ANSI_CHARSET;
        std::memset(expected.lfFaceName, 0, sizeof expected.lfFaceName);
        std::wcscpy(expected.lfFaceName, i == 3 ? L"Wingdings" : L"Tahoma");
        EXPECT_TRUE(SameRecord(expected, records[i])) << i;
        EXPECT_TRUE(created[i]->GetLogFont(actual) && SameRecord(expected, actual)) << i;
        EXPECT_TRUE(copied[i]->GetLogFont(ofCopy) && SameRecord(expected, ofCopy)) << i;
        // Copying a CGUIFonts must create new HFONTs, so destroying either object cannot
        // invalidate the other's handles.
        EXPECT_NE(static_cast<HFONT>(*created[i]), static_cast<HFONT>(*copied[i]))
            << "a copy owns its own fonts";
        EXPECT_NE(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), static_cast<HFONT>(*created[i]))
            << i;
    }
}

TEST(CFontTest, CreationScalingCopiesAndTheStockFallback)
{
    const HFONT stock = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW record = {};
    record.lfHeight = -11;
    const CFont unnamed(record); // no face name: GDI picks one
    EXPECT_NE(stock, static_cast<HFONT>(unnamed));
    EXPECT_EQ(-11, unnamed.GetHeight());
    struct Row
    {
        float scale;
        int height;
    } rows[] = {{1.5f, -16}, {0.5f, -5}, {2.0f, -22}, {1.0f, -11}, {0.01f, 0}};
    for (const Row& r : rows)
    {
        const CFont scaled(unnamed, r.scale);
        EXPECT_EQ(r.height, scaled.GetHeight()) << r.scale;
        EXPECT_NE(static_cast<HFONT>(unnamed), static_cast<HFONT>(scaled)) << "the given font was taken over";
    }
    // A NULL handle yields the shared stock font rather than a failed CFont.
    EXPECT_EQ(stock, static_cast<HFONT>(CFont(NULL, 1.5f)));
    // A value that is not a font handle falls back to the stock font as well.
    EXPECT_EQ(stock,
              static_cast<HFONT>(CFont(reinterpret_cast<HFONT>(static_cast<ULONG_PTR>(0x7FFF1234)), 1.0f)));
    EXPECT_EQ(stock, static_cast<HFONT>(CFont(unnamed, 1e30f))) << "a height beyond any integer";
    EXPECT_EQ(-11, unnamed.GetHeight()) << "scaling changed the given font";
    // Copies and assignments create their own handles; deleting one leaves the other usable.
    CFont assigned(stock, 1.0f);
    {
        const CFont copy(unnamed);
        EXPECT_NE(static_cast<HFONT>(unnamed), static_cast<HFONT>(copy));
        assigned = copy;
        EXPECT_NE(static_cast<HFONT>(copy), static_cast<HFONT>(assigned));
    }
    EXPECT_EQ(-11, assigned.GetHeight());
    // Self-assignment must keep the record and the handle usable.
    assigned = assigned;
    EXPECT_EQ(-11, assigned.GetHeight());
    // The stock fallback is shared and must survive its CFont objects.
    {
        const CFont fallback(NULL, 1.0f);
    }
    LOGFONTW still = {};
    // GetObjectW still returning the full record size shows the fallback's destructor left the
    // stock font alive.
    EXPECT_EQ(int(sizeof still), ::GetObjectW(stock, sizeof still, &still));
}

TEST(CLogFontTest, ProfileRoundTripsThroughTheRegistry)
{
    const ScratchKey key;
    CLogFont font;
    // The conversion gives write access to the record the CLogFont holds, so the sample below is
    // stored in font itself.
    LOGFONTW* fields = font;
    // clang-format off
    const LOGFONTW sample = {-13, 7, 900, 450, 700, 1, 1, 1, SYMBOL_CHARSET, OUT_TT_PRECIS,
                             CLIP_STROKE_PRECIS, CLEARTYPE_QUALITY, FF_SWISS | VARIABLE_PITCH,
                             L"DejaVu Sans"};
    // clang-format on
    *fields = sample;
    ASSERT_TRUE(font.WriteProfile(key.path.c_str()));
    CLogFont read;
    EXPECT_TRUE(read.GetProfile(key.path.c_str()));
    EXPECT_EQ(0, std::memcmp(static_cast<const LOGFONTW*>(read), static_cast<const LOGFONTW*>(font),
                             sizeof(LOGFONTW)));
    // The default of 99 makes it visible if the value is missing rather than stored as 0.
    unsigned long italic = 0;
    EXPECT_TRUE(RegGetValue(HKEY_CURRENT_USER, key.path.c_str(), L"lfItalic", italic, 99))
        << "a REG_DWORD per field";
    EXPECT_EQ(1u, italic);

    // Stored values that do not fit: the low byte of a wide number, a face name cut to 31 characters, a
    // value of the wrong type ignored.
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, key.path.c_str(), L"lfCharSet", 0x1A2u));
    // A string where a REG_DWORD belongs is skipped, so lfWeight keeps the 700 written by
    // WriteProfile above.
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, key.path.c_str(), L"lfWeight", L"bold"));
    const std::wstring longFace(40, L'F');
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, key.path.c_str(), L"lfFaceName", longFace.c_str()));
    EXPECT_TRUE(read.GetProfile(key.path.c_str()));
    const LOGFONTW& got = read;
    // 0x1A2 keeps only its low byte, 0xA2, in the one-byte lfCharSet.
    EXPECT_EQ(0xA2, got.lfCharSet);
    EXPECT_EQ(700, got.lfWeight);
    // 31 characters plus the terminator fill the 32-character lfFaceName array.
    EXPECT_EQ(longFace.substr(0, 31), std::wstring(got.lfFaceName));

    // A key that does not exist changes nothing and still succeeds.
    CLogFont untouched(*fields);
    EXPECT_TRUE(untouched.GetProfile(L"SOFTWARE\\OstrandTests\\no-such-key"));
    EXPECT_EQ(0, std::memcmp(static_cast<const LOGFONTW*>(untouched), fields, sizeof(LOGFONTW)));
    // A default-constructed CLogFont holds a zero-filled record.
    const CLogFont zero;
    const LOGFONTW& z = zero;
    EXPECT_TRUE(z.lfHeight == 0 && z.lfWeight == 0 && z.lfFaceName[0] == 0 && z.lfPitchAndFamily == 0);

    // A key that cannot be created: the first write fails and nothing is written.
    const std::wstring bad = key.path + L"\\" + std::wstring(300, L'k');
    EXPECT_FALSE(font.WriteProfile(bad.c_str()));
}
