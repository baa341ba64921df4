/*
 * Checks that ustring's number writers and readers, and CLocale, follow the Windows locale
 * settings. Info and Int read single locale fields through GetLocaleInfoW. Platform formats a
 * plain number string through GetNumberFormatW with the user's settings, and the writer tests use
 * it as the reference. One test compares CLocale's cached fields with GetLocaleInfoW for several
 * locale ids. Another compares i64toa, ui64toa, fcvt and add_sign with the platform over fixed and
 * seeded random values. The last drives atoi64, strtod, isnumber and wtof through round trips,
 * fixed tables and random text.
 */
#include <ostrand/text/ustring.h>
#include <ostrand/time/Locale.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

using ostrand::CLocale;
using ostrand::ustring;

namespace
{
// Adds no state; the constructor copies the text so that add_sign can be called on it directly.
struct SignedText : ustring // add_sign is protected: the library's own formatting uses it
{
    explicit SignedText(const ustring& text) : ustring(text) {}
    using ustring::add_sign;
};

// Fails soft: when GetLocaleInfoW returns 0, as for a locale id the system does not know, the
// result is an empty ustring. Callers compare against that.
ustring Info(DWORD locale, LCTYPE type)
{
    wchar_t b[256] = {};
    return ::GetLocaleInfoW(locale, type, b, 256) > 0 ? ustring(b) : ustring();
}

// _wtoi reads only the leading digits, so a grouping such as "3;2;0" yields 3, and an empty or
// failed field yields 0.
int Int(DWORD locale, LCTYPE type)
{
    return ::_wtoi(Info(locale, type).c_str());
}

// The user's settings as GetLocaleInfoW reports them in this process, and GetNumberFormatW with them
// and one group size for all groups.
const ustring kPoint = Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL),
              kSep = Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND);
// The user's negative-number format index; the reader test chooses its expected results by this
// value.
const int kNegNumber = Int(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER);

// number must be in GetNumberFormatW's neutral form (digits, optional leading minus, full stop).
// With grouped false the group size is 0, so no separators appear. With grouped true only the
// first SGROUPING size is used, and it applies to every group.
ustring Platform(const std::wstring& number, int digits, bool grouped)
{
    NUMBERFMTW f = {UINT(digits),
                    UINT(Int(LOCALE_USER_DEFAULT, LOCALE_ILZERO)),
                    grouped ? UINT(Int(LOCALE_USER_DEFAULT, LOCALE_SGROUPING)) : 0,
                    const_cast<wchar_t*>(kPoint.c_str()),
                    const_cast<wchar_t*>(kSep.c_str()),
                    UINT(kNegNumber)};
    wchar_t b[512];
    const int n = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, number.c_str(), &f, b, 512);
    // A failed call is reported with GetLastError and gives empty text, so the comparison that
    // follows fails as well.
    EXPECT_GT(n, 0) << ::GetLastError();
    return n > 0 ? ustring(b) : ustring();
}
} // namespace

TEST(CLocaleTest, CachesTheSettingsOfTheLocaleThisRunAskedFor)
{
    for (DWORD id :
         {DWORD(LOCALE_USER_DEFAULT), 0x409ul, 0x407ul, 0x41Aul, 0x429ul, 0x439ul, 0x40Cul, 0x12345ul})
    {
        // The list includes LOCALE_USER_DEFAULT and an id the helpers may not resolve. For such an
        // id Info and Int give empty text and 0, and CLocale must report the same.
        const CLocale l(id);
        EXPECT_EQ(
            std::make_tuple(Info(id, LOCALE_SDECIMAL), Info(id, LOCALE_STHOUSAND),
                            Info(id, LOCALE_SNEGATIVESIGN), Int(id, LOCALE_INEGNUMBER),
                            Int(id, LOCALE_SGROUPING), Int(id, LOCALE_IDIGITS), Int(id, LOCALE_ILZERO) != 0),
            std::make_tuple(ustring(l.DecimalPoint()), ustring(l.ThousandsSep()), ustring(l.NegativeSign()),
                            l.NegNumber(), l.Grouping(), l.Digits(), l.LeadingZeros()))
            << id;
    }
    // Pins three values outright, so the table above is not only CLocale checked against the same
    // helpers it mirrors.
    EXPECT_TRUE(CLocale(0x439).Grouping() == 3 && CLocale(0x41A).NegNumber() == 2 &&
                CLocale(0x429).NegNumber() == 3);          // "3;2;0" is 3
    const char* requested = std::getenv("OSTRAND_LOCALE"); // "de_DE.UTF-8"; unset means en_US
    std::string name = requested != nullptr ? requested : "en_US.UTF-8";
    // "de_DE.UTF-8" is cut at the '.' to "de_DE", then '_' becomes '-', giving "de-DE" to compare
    // with the user locale name.
    name = name.substr(0, name.find('.')).replace(name.find('_'), 1, "-");
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    ::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH);
    EXPECT_EQ(ustring(name, CP_ACP, 0), ustring(user));
}

TEST(NumberConversionTest, WritersFollowTheLocaleAsThePlatformDoes)
{
    std::vector<__int64> values = {0,  9,    99,    999,      1000,      12345,    1000000,
                                   -1, -999, -1000, -1234567, LLONG_MAX, LLONG_MIN};
    std::mt19937_64 random(99);
    for (int i = 0; i < 300; ++i)
        values.push_back(static_cast<__int64>(random()) >> (random() % 63));
    for (__int64 v : values)
        EXPECT_TRUE(ustring::i64toa(v) == Platform(std::to_wstring(v), 0, true) &&
                    (v < 0 || ustring::ui64toa(v) == ustring::i64toa(v)))
            << v;
    // ULLONG_MAX is passed as text because it has no __int64 form for to_wstring.
    EXPECT_EQ(Platform(L"18446744073709551615", 0, true), ustring::ui64toa(ULLONG_MAX));
    // This row checks grouping without Platform and holds only when the user's group size is 3.
    EXPECT_EQ(L"1" + kSep + L"000" + kSep + L"000", ustring::ui64toa(1000000));

    // Formats 0 to 4 place the sign as shown, for example 2 puts sign, space, number, giving "~
    // 1.5"; 5 and -1 leave the text unchanged.
    const std::pair<int, const wchar_t*> signs[] = {{0, L"(1.5)"}, {1, L"~1.5"}, {2, L"~ 1.5"}, {3, L"1.5~"},
                                                    {4, L"1.5 ~"}, {5, L"1.5"},  {-1, L"1.5"}};
    for (const auto& [format, text] : signs)
    {
        SignedText t(L"1.5");
        t.add_sign(format, L"~");
        EXPECT_EQ(ustring(text), t);
    }

    std::mt19937 r(2024);
    wchar_t exact[64];
    for (int i = 0; i < 400; ++i)
    {
        // Sixty-fourths have exact binary and short decimal forms, so both sides round the same digits.
        const double v = static_cast<int>(r() % 2000001 - 1000000) / 64.0;
        const int digits = static_cast<int>(r() % 7);
        // Six decimals hold any sixty-fourth exactly (0.015625 has six), so the platform is handed
        // the exact value.
        std::swprintf(exact, 64, L"%.6f", v);
        if (std::fabs(v) * std::pow(10.0, digits) >= 1) // the sign of a rounded zero is no rule of both
        {
            // trim false keeps trailing zeros, matching the platform, which always prints the
            // requested number of digits.
            EXPECT_EQ(Platform(exact, digits, false), ustring::fcvt(v, digits, false)) << v << " " << digits;
        }
    }
    // z is the leading zero the user's setting puts before the decimal point of values below 1.
    const ustring z = Int(LOCALE_USER_DEFAULT, LOCALE_ILZERO) ? L"0" : L"", p = kPoint;
    // The table below shows trim dropping trailing zeros and a bare point, very large digit counts
    // printing only the digits the value has when trimmed, -1 meaning the locale's Digits, and NaN
    // and negative infinity giving the locale's own words.
    const CLocale user;
    // The sign comes from the same add_sign with the user's format, so the row holds whatever that
    // format is.
    SignedText negative(L"1" + p + L"3"); // -1.25 rounds away from zero
    negative.add_sign(user.NegNumber(), user.NegativeSign());
    // clang-format off
    const std::tuple<double, int, bool, ustring> fixed[] = {{2.5, 3, true, L"2" + p + L"5"}, {2.0, 3, true, L"2"}, {2.0, 3, false, L"2" + p + L"000"},
        {0.5, 2, false, z + p + L"50"}, {0.04, 1, true, L"0"}, {0.001, 2, false, z + p + L"00"}, {1234.5, 0, true, L"1235"}, {-1.25, 1, false, negative},
        {1e22, 2, false, L"1" + ustring(22, L'0') + p + L"00"}, {1e18, 45, false, L"1" + ustring(18, L'0') + p + ustring(45, L'0')},
        {0.25, 80, true, z + p + L"25"}, {5.5, 300, true, L"5" + p + L"5"}, {3.14159, -1, false, ustring::fcvt(3.14159, user.Digits(), false)},
        {NAN, 2, false, Info(LOCALE_USER_DEFAULT, LOCALE_SNAN)}, {-INFINITY, 2, true, Info(LOCALE_USER_DEFAULT, LOCALE_SNEGINFINITY)}};
    // clang-format on
    for (const auto& [value, digits, trim, text] : fixed)
        EXPECT_EQ(text, ustring::fcvt(value, digits, trim)) << value << " " << digits;
    // Longer than the runtime's own buffer: every digit, exact as far as the double is (Python's int(1e300)).
    const ustring huge = ustring::fcvt(1e300, 2, false);
    // 1e300 has 301 integer digits; with two decimals and the point that makes 303 digits plus the
    // point's length.
    EXPECT_TRUE(huge.size() == 303 + p.size() &&
                huge.find(L"100000000000000005250476025520442024870446858110815915491585411551180245798890819"
                          L"578637137508044786404370444383288387817694252323536043057564479218478670698284838"
                          L"720092657580373783023379478809005936895323497079994508111903896764088007465274278"
                          L"014249457925878882005684283811566947219638686545940054016") == 0);
}

TEST(NumberConversionTest, ReadersTakeAnyText)
{
    std::mt19937_64 random(5);
    for (int i = 0; i < 300;
         ++i) // only a leading sign is read: formats 3 and 4 leave the magnitude, 0 gives 0
    {
        const __int64 v = static_cast<__int64>(random()) >> (random() % 63);
        EXPECT_EQ(v >= 0            ? v
                  : kNegNumber == 0 ? 0
                  : kNegNumber <= 2 ? v
                                    : -v,
                  ustring::atoi64(ustring::i64toa(v).c_str()))
            << v;
        // Multiples of 1/1024 have at most ten decimals (1/1024 = 0.0009765625), so fcvt with 10
        // digits is exact and strtod must return d.
        const double d = static_cast<double>(static_cast<int>(random() % 2000001) - 1000000) / 1024;
        bool unparsed = true;
        // unparsed starts true, so only a strtod that clears it after reading everything passes.
        // Negatives are exempt when the sign trails.
        const double back = ustring::strtod(ustring::fcvt(d, 10, true).c_str(), unparsed);
        EXPECT_TRUE((back == d && !unparsed) || (d < 0 && kNegNumber > 2)) << d;
    }
    // clang-format off
    const std::pair<ustring, __int64> ints[] = {{L"", 0}, {L"   42", 42}, {L"\t+7", 7}, {L"12" + kPoint + L"9", 12}, {L"abc", 0}, {kSep + kSep, 0},
        {L"-" + kSep + L"5", -5}, {L"\xD800" L"5", 0}, {L"5\xDC00", 5}, {L"(5)", 0}, {L"99999999999999999999", LLONG_MAX},
        {L"-99999999999999999999", LLONG_MIN}, {L"1" + kSep + L"2" + kSep + L"3", 123}};
    const std::tuple<ustring, double, bool> doubles[] = {{L"1" + kSep + L"234" + kPoint + L"5", 1234.5, false}, {L"12abc", 12, true}, {L"", 0, false},
        {kSep + L" " + kSep, 0, false}, {L" 1 5 ", 15, false}, {L"1e3", 1000, false}, {L"-2" + kPoint + L"5e-1", -0.25, false}, {L"abc", 0, true},
        {L"\xD800", 0, true}, {L"7\xDFFF", 7, true}, {L"0" + kPoint + ustring(4000, L'0') + L"1", 0, false}, {ustring(5000, L'9'), INFINITY, false}};
    const std::pair<ustring, bool> numbers[] = {{L"1" + kSep + L"234", true}, {L"007", true}, {kSep + L"1" + kSep, !kSep.empty()}, {L"-1", false},
        {L"1" + kPoint + L"5", kPoint == kSep}, {L"", false}, {L" 1", false}, {L"1\xD800", false}, {ustring(10000, L'5'), true}};
    const std::tuple<const wchar_t*, unsigned long, double> wtofs[] = {{L"3.25xyz", 0, 3.25}, {L"abc", 0, 0.0}, {L"  -1e3", 0, -1000}, {nullptr, 0, 0.0},
        {L"1,5", 0x407, 1.5}, {L"1.234,5", 0x407, 1234.5}, {L"1.5", 0x409, 1.5}, {L"abc", 0x409, 0.0}, {L"1.5", 0x12345, 0.0}, {L"1,5", 0x12345, 0.0},
        {nullptr, 0x409, 0.0}, {L"\xD800", 0x409, 0.0}}; // lcid 0: the full-stop form
    // clang-format on
    EXPECT_EQ(0, ustring::atoi64(nullptr));
    // Separators are skipped ("1,2,3" gives 123 with a comma separator), the decimal point ends
    // the number, overflow saturates at LLONG_MAX or LLONG_MIN, and a surrogate before any digit
    // gives 0.
    for (const auto& [text, value] : ints)
        EXPECT_EQ(value, ustring::atoi64(text.c_str())) << ustring::WideCharToMultiByte(text, CP_UTF8, 0);
    for (const auto& [text, value, rest] : doubles)
    {
        // The flag starts opposite to the expected value, so a strtod that leaves it untouched
        // fails the row.
        bool unparsed = !rest;
        EXPECT_TRUE(ustring::strtod(text.c_str(), unparsed) == value && unparsed == rest &&
                    ustring::strtod(text.c_str()) == value)
            << ustring::WideCharToMultiByte(text, CP_UTF8, 0);
    }
    // Only digits and separators count, with no length limit; a sign, a leading space, an empty
    // text or a surrogate makes it false.
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(number, text.isnumber()) << ustring::WideCharToMultiByte(text, CP_UTF8, 0);
    for (const auto& [text, lcid, value] : wtofs)
        EXPECT_EQ(value, lcid == 0 ? ostrand::wtof(text) : ostrand::wtof(text, lcid)) << lcid;
    EXPECT_EQ(1234.5, ostrand::wtof(ustring::fcvt(1234.5, 1, false).c_str(), LOCALE_USER_DEFAULT));

    // Random text: nothing breaks, and digits with separators read as their digits in both readers.
    const ustring alphabet = L"0123456789+-eE ()x\xD800\xDC00\x00A0" + kSep + kPoint;
    std::mt19937 r(777);
    for (int i = 0; i < 3000; ++i)
    {
        ustring text, digits;
        // Up to 29 characters, drawn from digits, signs, exponent letters, spaces, brackets,
        // surrogates and the locale's separator and point.
        for (size_t k = 0, n = r() % 30; k < n; ++k)
            text += alphabet[r() % alphabet.size()];
        bool unparsed = false;
        const double d = ustring::strtod(text.c_str(), unparsed);
        const __int64 v = ustring::atoi64(text.c_str());
        // Results are discarded; these calls only have to return without failing on arbitrary
        // text.
        ostrand::wtof(text.c_str());
        ostrand::wtof(text.c_str(), 0x407);
        for (wchar_t c : text)
            if (c >= L'0' && c <= L'9')
                digits += c;
        // Fifteen digits stay below 2^53, so the value is exact as a double; digits and separators
        // alone must read as those digits in both readers.
        if (text.isnumber() && digits.size() <= 15)
        {
            const __int64 expected = digits.empty() ? 0 : std::stoll(std::wstring(digits));
            EXPECT_TRUE(v == expected && d == static_cast<double>(expected) && !unparsed) << i;
        }
    }
}
