/*
 * Checks CSystemTime::Format's percent codes against the platform's own date and time formatting.
 * It runs the codes over several locales, boundary dates, calendar facts for day of year and week
 * numbers, literal text, stray percent signs, very long patterns and random compositions. It also
 * checks that empty or invalid times throw with the name of the platform call that rejected them.
 * Platform() produces the reference text each comparison is built from. ExpectWin compares the
 * error code, call name and kFile of what a call throws. The last test covers the codes of
 * CSystemTimeSpan::Format.
 */
#include <ostrand/time/SystemTime.h>

#include "../system/system_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <random>
#include <vector>

using ostrand::CSystemTime;
using ostrand::CSystemTimeSpan;
using ostrand::ustring;

namespace
{
// One calendar row: a date and the values that %w, %j, %U and %W must give for it.
struct DateFacts
{
    int year, month, day, weekDay, yearDay, j, U, W;
};
struct Transitions
{
    int year, march, october;
};
#include "dates.inc"

// File name that every CWinException from CSystemTime is expected to carry.
const wchar_t* const kFile = L"SystemTime";

// What the platform function gives for one picture, in the same process.
ustring Platform(bool date, DWORD locale, DWORD flags, const SYSTEMTIME& st, const wchar_t* picture)
{
    // 512 units is enough for any picture used here; a longer result would make the call fail and
    // the comparison with it.
    wchar_t buffer[512];
    const int n = date ? ::GetDateFormatW(locale, flags, &st, picture, buffer, 512)
                       : ::GetTimeFormatW(locale, flags, &st, picture, buffer, 512);
    EXPECT_GT(n, 0) << ::GetLastError();
    // The returned count includes the terminating zero, so n - 1 units are kept; on failure the
    // empty text cannot match a real result.
    return n > 0 ? ustring(buffer, static_cast<size_t>(n - 1)) : ustring();
}

ustring Number(const wchar_t* format, int value)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, format, value);
    return ustring(buffer);
}

// The daylight name is used only while the system reports daylight time; the unknown or invalid
// states fall back to the standard name.
ustring ZoneName()
{
    TIME_ZONE_INFORMATION info;
    const DWORD state = ::GetTimeZoneInformation(&info);
    return state == TIME_ZONE_ID_DAYLIGHT ? info.DaylightName : info.StandardName;
}

// The user's default locale plus six fixed locale identifiers, so month and day names, AM/PM
// markers and default orders differ between runs.
const DWORD kLocales[] = {LOCALE_USER_DEFAULT, 0x409, 0x407, 0x41A, 0x429, 0x439, 0x411};
} // namespace

TEST(CSystemTimeFormatTest, EveryCodeIsThePlatformsTextForItsPicture)
{
    struct Row
    {
        const wchar_t* code;
        bool date;
        DWORD flags;
        const wchar_t* picture;
    };
    // Each code is paired with the picture, or with the flags and a null picture for the locale
    // default, that gives the same text. The # flag drops the leading zero of numbers (%#d is
    // "d"), but leaves names, %Y, %p and %X unchanged.
    const Row rows[] = {
        {L"%a", true, 0, L"ddd"},
        {L"%#a", true, 0, L"ddd"},
        {L"%A", true, 0, L"dddd"},
        {L"%b", true, 0, L"MMM"},
        {L"%B", true, 0, L"MMMM"},
        {L"%#B", true, 0, L"MMMM"},
        {L"%d", true, 0, L"dd"},
        {L"%#d", true, 0, L"d"},
        {L"%H", false, 0, L"HH"},
        {L"%#H", false, 0, L"H"},
        {L"%I", false, 0, L"hh"},
        {L"%#I", false, 0, L"h"},
        {L"%m", true, 0, L"MM"},
        {L"%#m", true, 0, L"M"},
        {L"%M", false, 0, L"mm"},
        {L"%#M", false, 0, L"m"},
        {L"%p", false, 0, L"tt"},
        {L"%#p", false, 0, L"tt"},
        {L"%S", false, 0, L"ss"},
        {L"%#S", false, 0, L"s"},
        {L"%y", true, 0, L"yy"},
        {L"%#y", true, 0, L"y"},
        {L"%Y", true, 0, L"yyyy"},
        {L"%#Y", true, 0, L"yyyy"},
        {L"%x", true, DATE_SHORTDATE, nullptr},
        {L"%#x", true, DATE_LONGDATE, nullptr},
        {L"%X", false, 0, nullptr},
        {L"%#X", false, 0, nullptr},
    };
    // Besides ordinary dates: the last millisecond of a year, the first day of 1601 and a date in
    // year 30827.
    const CSystemTime times[] = {CSystemTime(2024, 3, 5, 7, 8, 9, 10),
                                 CSystemTime(2024, 12, 31, 23, 59, 59, 999),
                                 CSystemTime(1601, 1, 1, 0, 0, 0, 0), CSystemTime(30827, 12, 31, 13, 0, 5, 0),
                                 CSystemTime(2005, 11, 20, 12, 30, 0, 0)};
    for (DWORD locale : kLocales)
        for (const CSystemTime& t : times)
        {
            const SYSTEMTIME st = t;
            SCOPED_TRACE(testing::Message()
                         << std::hex << locale << std::dec << " " << st.wYear << "-" << st.wMonth);
            for (const Row& r : rows)
                EXPECT_EQ(Platform(r.date, locale, r.flags, st, r.picture), t.Format(locale, r.code))
                    << ustring::WideCharToMultiByte(r.code, CP_UTF8, 0);
            // %c is the short date, one space, then the default time; %#c uses the long date
            // instead.
            EXPECT_EQ(Platform(true, locale, DATE_SHORTDATE, st, nullptr) + L" " +
                          Platform(false, locale, 0, st, nullptr),
                      t.Format(locale, L"%c"));
            EXPECT_EQ(Platform(true, locale, DATE_LONGDATE, st, nullptr) + L" " +
                          Platform(false, locale, 0, st, nullptr),
                      t.Format(locale, L"%#c"));
            // The quoted separators keep '-' and ':' literal in the pictures, so each side matches
            // its part of the composite pattern.
            EXPECT_EQ(Platform(true, locale, 0, st, L"yyyy'-'MM'-'dd") + L" " +
                          Platform(false, locale, 0, st, L"HH':'mm':'ss"),
                      t.Format(locale, L"%Y-%m-%d %H:%M:%S"));
            EXPECT_EQ(Platform(true, locale, DATE_LONGDATE, st, nullptr),
                      t.GetDateFormatW(locale, DATE_LONGDATE, nullptr));
            EXPECT_EQ(Platform(false, locale, 0, st, L"hh tt"), t.GetTimeFormatW(locale, 0, L"hh tt"));
        }
    // In locale 0x409, 5 March at 7 o'clock gives "05" and "5", "03" and "3", "07" and "7".
    EXPECT_EQ(ustring(L"05|5|03|3|07|7"),
              CSystemTime(2024, 3, 5, 7, 8, 9, 0).Format(0x409, L"%d|%#d|%m|%#m|%H|%#H"));
}

TEST(CSystemTimeFormatTest, DayOfYearWeekNumbersAndWeekDayMatchTheCalendar)
{
    for (const DateFacts& d : kDates)
    {
        const CSystemTime t(static_cast<WORD>(d.year), static_cast<WORD>(d.month), static_cast<WORD>(d.day),
                            12, 0, 0, 0);
        // %03d pads the day of year to three digits, so day 5 expects "005"; the # forms expect
        // the bare numbers.
        const ustring expected = Number(L"%03d", d.j) + L"|" + Number(L"%02d", d.U) + L"|" +
                                 Number(L"%02d", d.W) + L"|" + Number(L"%d", d.weekDay) + L"|" +
                                 Number(L"%d", d.j) + L"|" + Number(L"%d", d.U) + L"|" + Number(L"%d", d.W);
        EXPECT_EQ(expected, t.Format(0x409, L"%j|%U|%W|%w|%#j|%#U|%#W"))
            << d.year << "-" << d.month << "-" << d.day;
    }
}

TEST(CSystemTimeFormatTest, ScanningLiteralsAndBadPatterns)
{
    // 2024-03-05 is a Tuesday, which is why %w gives 2 below.
    const CSystemTime t(2024, 3, 5, 7, 8, 9, 10);
    struct Row
    {
        const wchar_t* pattern;
        const wchar_t* text;
    };
    // Unknown codes yield nothing and so does a trailing % or %#. %% and %#% both give one %. A
    // surrogate half after % is taken as an unknown code, so "\xD800%\xDC00z" keeps only
    // "\xD800z".
    const Row rows[] = {
        {L"", L""},
        {nullptr, L""},
        {L"100%%", L"100%"},
        {L"%q", L""},
        {L"a%", L"a"},
        {L"a%#", L"a"},
        {L"%%%", L"%"},
        {L"x%#qy", L"xy"},
        {L"%#%", L"%"},
        {L"%w%%%w", L"2%2"},
        {L"%#w", L"2"},
        {L"%%d", L"%d"},
        {L"\xD800%\xDC00z", L"\xD800z"},
        {L"%\x00E9%1%-% ", L""},
        {L"plain text", L"plain text"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ustring(r.text), t.Format(0x409, r.pattern));
    EXPECT_EQ(ustring(L"a"), t.Format(0x409, ustring(L"a\0%Y", 4).c_str())); // the pattern ends at its zero

    // 20000 codes and 100000 literal units show the output is not limited by a fixed buffer.
    const ustring year = t.Format(0x409, L"%Y");
    ustring many, expected;
    for (int i = 0; i < 20000; ++i)
    {
        many += L"%Y.";
        expected += year + L".";
    }
    EXPECT_EQ(expected, t.Format(0x409, many.c_str()));
    const ustring longText(100000, L'x');
    EXPECT_EQ(longText, t.Format(0x409, longText.c_str()));
    // %z, %Z and %#z all give the zone's current name.
    EXPECT_EQ(ZoneName(), t.Format(0x409, L"%z"));
    EXPECT_EQ(ZoneName() + L"|" + ZoneName(), t.Format(0x409, L"%Z|%#z"));
}

TEST(CSystemTimeFormatTest, RandomPatternsEndWithTextThatJoinsTheirPieces)
{
    // Every pattern is a sequence of pieces; formatting the whole must give the pieces' texts in order.
    const wchar_t* pieces[] = {L"%a", L"%A", L"%b",     L"%B",     L"%c",  L"%#c", L"%d",      L"%#d",
                               L"%H", L"%I", L"%j",     L"%#j",    L"%m",  L"%M",  L"%p",      L"%S",
                               L"%U", L"%w", L"%W",     L"%#W",    L"%x",  L"%#x", L"%X",      L"%y",
                               L"%Y", L"%Z", L"%%",     L"%q",     L"%#Q", L"%!",  L"%\xD800", L"x",
                               L"#",  L" ",  L"\xDFFF", L"\x00E9", L"'",   L"\"",  L"yyyy"};
    const DWORD locales[] = {0x409, 0x407, LOCALE_USER_DEFAULT};
    const CSystemTime t(2020, 2, 29, 18, 4, 5, 6);
    std::mt19937 random(12345);
    // Each piece is formatted once per locale. A random pattern must then give exactly the
    // concatenation, so no piece may change how the next one is read: "yyyy", quotes and "%\xD800"
    // stay independent.
    std::vector<ustring> texts[3];
    for (int l = 0; l < 3; ++l)
        for (const wchar_t* piece : pieces)
            texts[l].push_back(t.Format(locales[l], piece));
    for (int i = 0; i < 1500; ++i)
    {
        const int l = static_cast<int>(random() % 3);
        ustring pattern, expected;
        const int n = static_cast<int>(random() % 40);
        for (int k = 0; k < n; ++k)
        {
            // 39 pieces; the fixed seed makes a failing index i reproducible.
            const size_t p = random() % (sizeof(pieces) / sizeof(pieces[0]));
            pattern += pieces[p];
            expected += texts[l][p];
        }
        // About one pattern in three gets a trailing % or %#, which must add nothing to the
        // expected text.
        if (random() % 3 == 0)
            pattern += random() % 2 ? L"%" : L"%#"; // a trailing code start is dropped
        EXPECT_EQ(expected, t.Format(locales[l], pattern.c_str())) << i;
    }
}

TEST(CSystemTimeFormatTest, EmptyAndInvalidTimesThrowAtTheFirstCodeThatNeedsThem)
{
    // The braces fill wYear, wMonth, wDayOfWeek and wDay, so the invalid time is 30 February at
    // hour 25.
    const CSystemTime empty, invalid(SYSTEMTIME{2024, 2, 0, 30, 25, 0, 0, 0});
    struct Row
    {
        const wchar_t* pattern;
        const wchar_t* call;
    };
    // Leading literal text does not stop the throw. Names and %c fail in GetDateFormat, %H, %X and
    // %p fail in GetTimeFormat, and the day-of-year and week codes fail in SystemTimeToFileTime.
    const Row rows[] = {{L"text %a", L"GetDateFormat"},   {L"%H", L"GetTimeFormat"},
                        {L"%c", L"GetDateFormat"},        {L"%X", L"GetTimeFormat"},
                        {L"%p", L"GetTimeFormat"},        {L"%#x", L"GetDateFormat"},
                        {L"%j", L"SystemTimeToFileTime"}, {L"%U", L"SystemTimeToFileTime"},
                        {L"%#W", L"SystemTimeToFileTime"}};
    for (const CSystemTime& bad : {empty, invalid})
        for (const Row& r : rows)
        {
            SCOPED_TRACE(testing::Message()
                         << SYSTEMTIME(bad).wYear << ustring::WideCharToMultiByte(r.pattern, CP_UTF8, 0));
            ExpectWin([&] { bad.Format(0x409, r.pattern); }, ERROR_INVALID_PARAMETER, r.call, kFile);
        }
    // For the empty time, %w yields 0 and %%, literal text and %Z format without throwing.
    EXPECT_EQ(ustring(L"0|%|text|") + ZoneName(), empty.Format(0x409, L"%w|%%|text|%Z"));
    ExpectWin([&] { empty.GetDateFormatW(0x409, 0, L"yyyy"); }, ERROR_INVALID_PARAMETER, L"GetDateFormat",
              kFile);
    ExpectWin([&] { empty.GetTimeFormatW(0x409, 0, L"HH"); }, ERROR_INVALID_PARAMETER, L"GetTimeFormat",
              kFile);
    const CSystemTime t(2024, 3, 5, 7, 8, 9, 10);
    // A long-date flag together with an explicit picture is refused by the platform, and that
    // error is passed on.
    ExpectWin([&] { t.GetDateFormatW(0x409, DATE_LONGDATE, L"yyyy"); }, ERROR_INVALID_FLAGS, L"GetDateFormat",
              kFile);
}

TEST(CSystemTimeSpanFormatTest, Codes)
{
    struct Row
    {
        __int64 ms;
        const wchar_t* pattern;
        const wchar_t* text;
    };
    // -90061001 ms is 1 day (86400000) plus 1 h, 1 min, 1 s and 1 ms. %s gives "-" only for
    // negative spans, and %#s gives "+" otherwise. 3723004 ms gives "010203004"; %q and the
    // trailing % add nothing, and lowercase %d, %h and %x are unknown here.
    const Row rows[] = {
        {-90061001, L"%s%D %H:%M:%S.%m", L"-1 01:01:01.001"},
        {90061001, L"%#s%#D %#H:%#M:%#S.%#m", L"+1 1:1:1.1"},
        {0, L"[%#s][%s]", L"[+][]"},
        {-5, L"%s|%#s|%m|%#m", L"-|-|005|5"},
        {8640000000000LL, L"%D|%#D", L"34464|34464"},
        {LLONG_MIN, L"%s%D %H:%M:%S.%m", L"-7551 07:12:55.808"},
        {3723004, L"%H%M%S%m%q%%%", L"010203004%"},
        {1, nullptr, L""},
        {1, L"%", L""},
        {1, L"%#", L""},
        {1, L"%d%h%s%x", L""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ustring(r.text), CSystemTimeSpan(r.ms).Format(r.pattern)) << r.ms;
}
