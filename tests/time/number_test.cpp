#include <ostrand/text/ustring.h>
#include <ostrand/time/Locale.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>

using ostrand::CLocale;
using ostrand::ustring;

namespace
{
// add_sign is for the library's own number formatting; the tests reach it through a derived class.
struct SignedText : ustring
{
    SignedText(const wchar_t* text) : ustring(text) {}
    using ustring::add_sign;
};

ustring Info(DWORD locale, LCTYPE type)
{
    wchar_t buffer[256] = {};
    return ::GetLocaleInfoW(locale, type, buffer, 256) > 0 ? ustring(buffer) : ustring();
}

int InfoNumber(DWORD locale, LCTYPE type)
{
    return ::_wtoi(Info(locale, type).c_str());
}

// The user's number settings as GetLocaleInfoW reports them now, independently of the library's cache.
struct UserNumbers
{
    ustring decimal = Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
    ustring thousand = Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND);
    ustring negative = Info(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN);
    int negNumber = InfoNumber(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER);
    int grouping = InfoNumber(LOCALE_USER_DEFAULT, LOCALE_SGROUPING);
    int leadingZero = InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ILZERO);

    // GetNumberFormatW with one group size for all groups, the library's rule.
    ustring Platform(const std::wstring& number, int digits, bool grouped) const
    {
        NUMBERFMTW f = {};
        f.NumDigits = static_cast<UINT>(digits);
        f.LeadingZero = static_cast<UINT>(leadingZero);
        f.Grouping = grouped ? static_cast<UINT>(grouping) : 0;
        f.lpDecimalSep = const_cast<wchar_t*>(decimal.c_str());
        f.lpThousandSep = const_cast<wchar_t*>(thousand.c_str());
        f.NegativeOrder = static_cast<UINT>(negNumber);
        wchar_t buffer[512];
        const int n = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, number.c_str(), &f, buffer, 512);
        EXPECT_GT(n, 0) << ::GetLastError();
        return n > 0 ? ustring(buffer) : ustring();
    }
};

std::wstring Decimal(__int64 v)
{
    return std::to_wstring(v);
}
} // namespace

TEST(CLocaleTest, CachesTheSevenSettings)
{
    for (DWORD id :
         {static_cast<DWORD>(LOCALE_USER_DEFAULT), 0x409ul, 0x407ul, 0x41Aul, 0x429ul, 0x439ul, 0x40Cul})
    {
        const CLocale l(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(Info(id, LOCALE_SDECIMAL), ustring(l.DecimalPoint()));
        EXPECT_EQ(Info(id, LOCALE_STHOUSAND), ustring(l.ThousandsSep()));
        EXPECT_EQ(Info(id, LOCALE_SNEGATIVESIGN), ustring(l.NegativeSign()));
        EXPECT_EQ(InfoNumber(id, LOCALE_INEGNUMBER), l.NegNumber());
        EXPECT_EQ(InfoNumber(id, LOCALE_SGROUPING), l.Grouping());
        EXPECT_EQ(InfoNumber(id, LOCALE_IDIGITS), l.Digits());
        EXPECT_EQ(InfoNumber(id, LOCALE_ILZERO) != 0, l.LeadingZeros());
        EXPECT_FALSE(ustring(l.DecimalPoint()).empty());
    }
    EXPECT_EQ(3, CLocale(0x439).Grouping()); // "3;2;0" read as a number
    EXPECT_EQ(2, CLocale(0x41A).NegNumber());
    EXPECT_EQ(3, CLocale(0x429).NegNumber());
    const CLocale unknown(0x12345);
    EXPECT_TRUE(*unknown.DecimalPoint() == 0 && *unknown.ThousandsSep() == 0 && *unknown.NegativeSign() == 0);
    EXPECT_TRUE(unknown.NegNumber() == 0 && unknown.Grouping() == 0 && unknown.Digits() == 0 &&
                !unknown.LeadingZeros());
}

TEST(CLocaleTest, TheRunUsesTheLocaleItAskedFor)
{
    const char* requested = std::getenv("OSTRAND_LOCALE"); // "de_DE.UTF-8"; unset means en_US
    std::string name = requested != nullptr ? requested : "en_US.UTF-8";
    name = name.substr(0, name.find('.'));
    name[name.find('_')] = '-';
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_EQ(ustring(std::string(name), CP_ACP, 0), ustring(user));
}

TEST(NumberConversionTest, IntegersAreGroupedAndSignedAsThePlatformFormatsThem)
{
    const UserNumbers user;
    std::vector<__int64> values = {0,    1,    9,     10,       99,        100,       999,
                                   1000, 9999, 12345, 100000,   1234567,   1000000,   -1,
                                   -5,   -999, -1000, -1234567, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1};
    std::mt19937_64 random(99);
    for (int i = 0; i < 300; ++i)
        values.push_back(static_cast<__int64>(random()) >> (random() % 63));
    for (__int64 v : values)
    {
        EXPECT_EQ(user.Platform(Decimal(v), 0, true), ustring::i64toa(v)) << v;
        if (v >= 0)
        {
            EXPECT_EQ(ustring::i64toa(v), ustring::ui64toa(static_cast<unsigned __int64>(v)));
        }
    }
    EXPECT_EQ(user.Platform(L"18446744073709551615", 0, true), ustring::ui64toa(ULLONG_MAX));
    EXPECT_EQ(user.Platform(L"9223372036854775808", 0, true), ustring::ui64toa(9223372036854775808ULL));
    EXPECT_EQ(ustring(L"999"), ustring::ui64toa(999));
    EXPECT_EQ(L"1" + user.thousand + L"000" + user.thousand + L"000", ustring::ui64toa(1000000));

    struct Row
    {
        int format;
        const wchar_t* text;
    };
    const Row signs[] = {{0, L"(1.5)"}, {1, L"-1.5"}, {2, L"- 1.5"}, {3, L"1.5-"},
                         {4, L"1.5 -"}, {5, L"1.5"},  {-1, L"1.5"}};
    for (const Row& r : signs)
    {
        SignedText t(L"1.5");
        t.add_sign(r.format, L"-");
        EXPECT_EQ(ustring(r.text), t);
    }
    SignedText t(L"7");
    t.add_sign(0, L"~~");
    EXPECT_EQ(ustring(L"(7)"), t);
    t.add_sign(4, L"\x2212");
    EXPECT_EQ(ustring(L"(7) \x2212"), t);
}

TEST(NumberConversionTest, FixedPointFollowsTheLocale)
{
    const UserNumbers user;
    const CLocale locale;
    std::mt19937 random(2024);
    wchar_t exact[64];
    for (int i = 0; i < 400; ++i)
    {
        // Sixty-fourths have exact binary and short decimal forms, so both sides round the same digits.
        const double v = static_cast<int>(random() % 2000001 - 1000000) / 64.0;
        const int digits = static_cast<int>(random() % 7);
        if (std::fabs(v) * std::pow(10.0, digits) < 1)
            continue; // rounds to zero: the sign of "-0" is not a rule of both sides
        std::swprintf(exact, 64, L"%.6f", v);
        EXPECT_EQ(user.Platform(exact, digits, false), ustring::fcvt(v, digits, false)) << v << " " << digits;
    }
    const ustring point = user.decimal, zero = user.leadingZero ? L"0" : L"";
    struct Row
    {
        double value;
        int digits;
        bool trim;
        ustring text;
    };
    const Row rows[] = {
        {2.5, 3, true, L"2" + point + L"5"},
        {2.0, 3, true, L"2"},
        {2.0, 3, false, L"2" + point + L"000"},
        {0.5, 2, false, zero + point + L"50"},
        {0.04, 1, true, zero.empty() ? ustring(L"0") : zero},
        {0.001, 2, false, zero + point + L"00"},
        {1234.5, 0, false, L"1235"},
        {1234.5, 0, true, L"1235"},
        {0.0, 0, false, zero},
        {1e22, 2, false, L"1" + ustring(22, L'0') + point + L"00"},
        {1e18, 45, false, L"1" + ustring(18, L'0') + point + ustring(45, L'0')},
        {0.25, 80, true, zero + point + L"25"},
        {1.0, 300, false, L"1" + point + ustring(300, L'0')},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.text, ustring::fcvt(r.value, r.digits, r.trim)) << r.value << " " << r.digits;
    SignedText negative(std::wstring(L"1" + point + L"3").c_str()); // -1.25 rounds away from zero
    negative.add_sign(locale.NegNumber(), locale.NegativeSign());
    EXPECT_EQ(negative, ustring::fcvt(-1.25, 1, false));
    EXPECT_EQ(ustring::fcvt(3.14159, locale.Digits(), false), ustring::fcvt(3.14159, -1, false));

    // Longer than the runtime's own buffer: all digits, exact where the double is exact.
    const ustring huge = ustring::fcvt(1e300, 2, false);
    EXPECT_EQ(301 + point.size() + 2, huge.size());
    EXPECT_EQ(0u, huge.find(L"10000000000000000525047602552044202487044685811081591549158541155118"));
    EXPECT_EQ(huge.size() - 2, huge.find_first_not_of(L"0123456789") + point.size());
    EXPECT_EQ(ustring(L"5") + point + L"5", ustring::fcvt(5.5, 100, true));
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAN), ustring::fcvt(NAN, 2, false));
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SPOSINFINITY), ustring::fcvt(INFINITY, 2, false));
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNEGINFINITY), ustring::fcvt(-INFINITY, 2, true));
}

TEST(NumberConversionTest, ReadersTakeLocaleTextAndAnyOtherText)
{
    const UserNumbers user;
    const ustring sep = user.thousand, point = user.decimal;
    // Only a leading sign is understood: formats 3 and 4 leave the magnitude, 0 gives 0.
    const int negNumber = user.negNumber;
    std::mt19937_64 random(5);
    for (int i = 0; i < 300; ++i)
    {
        const __int64 v = static_cast<__int64>(random()) >> (random() % 63);
        const __int64 magnitude = v < 0 ? -v : v;
        const __int64 read = v >= 0 ? v : negNumber == 0 ? 0 : negNumber <= 2 ? v : magnitude;
        EXPECT_EQ(read, ustring::atoi64(ustring::i64toa(v).c_str())) << v;
        const double d = static_cast<double>(static_cast<int>(random() % 2000001) - 1000000) / 1024;
        bool unparsed = true;
        const double back = ustring::strtod(ustring::fcvt(d, 10, true).c_str(), unparsed);
        if (d >= 0 || negNumber == 1 || negNumber == 2)
        {
            EXPECT_TRUE(back == d && !unparsed) << d;
        }
    }
    struct IntRow
    {
        ustring text;
        __int64 value;
    };
    const IntRow ints[] = {
        {L"", 0},
        {L"   42", 42},
        {L"\t+7", 7},
        {L"12" + point + L"9", 12},
        {L"abc", 0},
        {sep + sep, 0},
        {L"-" + sep + L"5", -5},
        {L"\xD800"
         L"5",
         0},
        {L"5\xDC00", 5},
        {L"(5)", 0},
        {L"99999999999999999999", LLONG_MAX},
        {L"-99999999999999999999", LLONG_MIN},
        {L"1" + sep + L"2" + sep + L"3", 123},
    };
    for (const IntRow& r : ints)
        EXPECT_EQ(r.value, ustring::atoi64(r.text.c_str()))
            << ustring::WideCharToMultiByte(r.text, CP_UTF8, 0);
    EXPECT_EQ(0, ustring::atoi64(nullptr));

    struct DoubleRow
    {
        ustring text;
        double value;
        bool unparsed;
    };
    const DoubleRow doubles[] = {
        {L"1" + sep + L"234" + point + L"5", 1234.5, false},
        {L"12abc", 12, true},
        {L"", 0, false},
        {sep + L" " + sep, 0, false},
        {L" 1 5 ", 15, false},
        {L"1e3", 1000, false},
        {L"-2" + point + L"5e-1", -0.25, false},
        {L"abc", 0, true},
        {L"\xD800", 0, true},
        {L"7\xDFFF", 7, true},
        {L"0" + point + ustring(4000, L'0') + L"1", 0, false},
    };
    for (const DoubleRow& r : doubles)
    {
        bool unparsed = !r.unparsed;
        EXPECT_EQ(r.value, ustring::strtod(r.text.c_str(), unparsed))
            << ustring::WideCharToMultiByte(r.text, CP_UTF8, 0);
        EXPECT_EQ(r.unparsed, unparsed);
        EXPECT_EQ(r.value, ustring::strtod(r.text.c_str()));
    }
    bool unparsed = true;
    EXPECT_TRUE(std::isinf(ustring::strtod(ustring(5000, L'9').c_str(), unparsed)) && !unparsed);

    struct NumberRow
    {
        ustring text;
        bool number;
    };
    const NumberRow numbers[] = {
        {L"1" + sep + L"234", true},
        {L"007", true},
        {sep + L"1" + sep, !sep.empty()},
        {L"-1", false},
        {L"1" + point + L"5", point == sep},
        {L"", false},
        {L" 1", false},
        {L"1\xD800", false},
        {ustring(10000, L'5'), true},
    };
    for (const NumberRow& r : numbers)
        EXPECT_EQ(r.number, r.text.isnumber()) << ustring::WideCharToMultiByte(r.text, CP_UTF8, 0);
}

TEST(NumberConversionTest, WtofWithAFullStopOrALocale)
{
    struct Row
    {
        const wchar_t* text;
        unsigned long lcid; // 0: the full-stop form
        double value;
    };
    const Row rows[] = {
        {L"3.25xyz", 0, 3.25},   {L"abc", 0, 0.0},       {L"  -1e3", 0, -1000},       {L"", 0, 0.0},
        {nullptr, 0, 0.0},       {L"1,5", 0x407, 1.5},   {L"1.234,5", 0x407, 1234.5}, {L"1.5", 0x409, 1.5},
        {L"abc", 0x409, 0.0},    {L"1.5", 0x12345, 0.0}, {L"1,5", 0x12345, 0.0},      {nullptr, 0x409, 0.0},
        {L"\xD800", 0x409, 0.0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.value, r.lcid == 0 ? ostrand::wtof(r.text) : ostrand::wtof(r.text, r.lcid)) << r.lcid;
    EXPECT_EQ(1234.5, ostrand::wtof(ustring::fcvt(1234.5, 1, false).c_str(), LOCALE_USER_DEFAULT));
}

TEST(NumberConversionTest, RandomTextNeverBreaksTheReaders)
{
    const UserNumbers user;
    const ustring alphabet = L"0123456789+-eE ()x\xD800\xDC00\x00A0" + user.thousand + user.decimal;
    std::mt19937 random(777);
    for (int i = 0; i < 3000; ++i)
    {
        ustring text;
        const int n = static_cast<int>(random() % 30);
        for (int k = 0; k < n; ++k)
            text += alphabet[random() % alphabet.size()];
        bool unparsed = false;
        const double d = ustring::strtod(text.c_str(), unparsed);
        const __int64 v = ustring::atoi64(text.c_str());
        ostrand::wtof(text.c_str());
        ostrand::wtof(text.c_str(), 0x407);
        // Digits and separators alone read as the number of their digits, by both readers.
        if (text.isnumber())
        {
            ustring digits;
            for (wchar_t c : text)
                if (c >= L'0' && c <= L'9')
                    digits += c;
            if (digits.size() <= 15)
            {
                const __int64 expected = digits.empty() ? 0 : std::stoll(std::wstring(digits));
                EXPECT_EQ(expected, v) << i;
                EXPECT_EQ(static_cast<double>(expected), d) << i;
                EXPECT_FALSE(unparsed);
            }
        }
    }
}
