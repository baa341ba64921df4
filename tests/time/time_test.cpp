/*
 * Tests CSystemTime and CSystemTimeSpan from end to end. The parts covered are construction from
 * calendar parts, from seconds since 1970, from FILETIME and from tm; the empty time and
 * comparisons; millisecond arithmetic; UTC and local conversion; and formatting. Each formatting
 * result is compared with what GetDateFormatW and GetTimeFormatW give in the same process, so the
 * expectations follow the locale data of whatever platform runs the tests. Rejected input is
 * checked through ExpectWin, which takes the expected error code and the name of the API call
 * expected to report it. The small helpers build SYSTEMTIME and FILETIME values and compare times
 * field by field, without the day of week.
 */
#include <ostrand/time/SystemTime.h>

#include "../support/Platform.h"
#include "../system/system_test_util.h"
#include "dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <tuple>

using ostrand::CSystemTime;
using ostrand::CSystemTimeSpan;
using ostrand::ustring;
using Span = CSystemTimeSpan;

namespace
{
// Passed to ExpectWin with every expected failure in this file, next to the name of the failing
// call.
const wchar_t* const kFile = L"SystemTime";
// The largest signed tick count. As a FILETIME it is 30828-09-14 02:48:05.477, as the test below
// expects, and it is the last instant that the conversions accept.
const __int64 kMaxTicks = LLONG_MAX;

// Leaves out wDayOfWeek, so tests check the day of week on its own where it matters. Returning a
// tuple lets EXPECT_EQ print every field when two times differ.
std::tuple<int, int, int, int, int, int, int> Parts(const SYSTEMTIME& t)
{
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// Arguments follow SYSTEMTIME field order, with the day of week before the day. For example,
// St(2024, 2, 6, 29) is 29 February 2024 with wDayOfWeek 6.
SYSTEMTIME St(int y, int mo, int weekDay, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return SYSTEMTIME{WORD(y), WORD(mo), WORD(weekDay), WORD(d), WORD(h), WORD(mi), WORD(s), WORD(ms)};
}

// Splits the count into low and high DWORDs. The shift works on the unsigned value so that a
// negative count keeps its bits: LLONG_MIN gives a high part of 0x80000000 and a low part of 0.
FILETIME FileTime(__int64 ticks)
{
    return FILETIME{static_cast<DWORD>(ticks),
                    static_cast<DWORD>(static_cast<unsigned __int64>(ticks) >> 32)};
}

// Every invalid argument in this file is expected to end in ERROR_INVALID_PARAMETER. Other error
// codes go through ExpectWin directly.
template <class F> void ExpectFails(const wchar_t* call, F f)
{
    ExpectWin(f, ERROR_INVALID_PARAMETER, call, kFile);
}

// What the platform gives for one picture, in the same process.
ustring Platform(bool date, DWORD locale, DWORD flags, const SYSTEMTIME& st, const wchar_t* picture)
{
    // Results longer than 511 characters make the platform call fail, which the EXPECT_GT below
    // reports.
    wchar_t b[512];
    // Both functions count the terminating zero, so n - 1 characters are kept. On failure n is 0,
    // the error code is logged, and an empty string is returned, so the comparison shows the
    // difference.
    const int n = date ? ::GetDateFormatW(locale, flags, &st, picture, b, 512)
                       : ::GetTimeFormatW(locale, flags, &st, picture, b, 512);
    EXPECT_GT(n, 0) << ::GetLastError();
    return n > 0 ? ustring(b, static_cast<size_t>(n - 1)) : ustring();
}

// Uses the daylight name only while daylight time is in force, and the standard name otherwise.
// The %Z and %#z codes are expected to give this text.
ustring ZoneName()
{
    TIME_ZONE_INFORMATION info;
    return ::GetTimeZoneInformation(&info) == TIME_ZONE_ID_DAYLIGHT ? info.DaylightName : info.StandardName;
}
} // namespace

TEST(CSystemTimeTest, ConstructionConversionsAndTheEmptyTime)
{
    // clang-format off
    const std::tuple<SYSTEMTIME, int> parts[] = { // parts (day of week ignored), day of week or -1 for invalid
        {St(2024, 2, 6, 29, 0, 0, 0, 0), 4}, {St(2024, 2, 0, 30), -1}, {St(2024, 13, 0, 1), -1}, {St(2024, 0, 0, 1), -1}, {St(2024, 4, 0, 31), -1},
        {St(2024, 1, 0, 0), -1}, {St(2024, 1, 0, 1, 24), -1}, {St(2024, 1, 0, 1, 0, 60), -1}, {St(2024, 1, 0, 1, 0, 0, 60), -1},
        {St(2024, 1, 0, 1, 0, 0, 0, 1000), -1}, {St(1600, 12, 0, 31, 23, 59, 59, 0), -1}, {St(1601, 1, 0, 1), 1},
        {St(30827, 12, 0, 31, 23, 59, 59, 999), 5}, {St(30829, 1, 0, 1), -1}, {St(0, 0, 0, 0), -1}};
    // clang-format on
    for (const auto& [p, weekDay] : parts)
    {
        // A lambda, so that ExpectFails can run the construction itself and see it fail.
        auto make = [&]
        { return CSystemTime(p.wYear, p.wMonth, p.wDay, p.wHour, p.wMinute, p.wSecond, p.wMilliseconds); };
        // A weekDay of -1 marks a rejected date: 30 February, month 13 or 0, 31 April, day 0, hour
        // 24, minute or second 60, 1000 ms, a year before 1601 or past 30828. 1601-01-01 gives 1
        // and 2024-02-29 gives 4.
        if (weekDay < 0)
            ExpectFails(L"SystemTimeToFileTime", make);
        else
            EXPECT_TRUE(Parts(make()) == Parts(p) && SYSTEMTIME(make()).wDayOfWeek == weekDay) << p.wYear;
    }
    // Wine accepts 29 February of a common year and rolls it to 1 March; Windows rejects it.
    if (testsupport::IsWine())
        EXPECT_EQ(Parts(CSystemTime(2023, 3, 1, 0, 0, 0, 0)), Parts(CSystemTime(2023, 2, 29, 0, 0, 0, 0)));
    else
        ExpectFails(L"SystemTimeToFileTime", [] { CSystemTime(2023, 2, 29, 0, 0, 0, 0); });

    // Seconds since 1970: toward zero, -1 for everything before; from seconds without a zone shift.
    // clang-format off
    const std::tuple<SYSTEMTIME, __int64> seconds[] = {{St(1970, 1, 4, 1), 0}, {St(1969, 12, 3, 31, 23, 59, 59, 500), 0},
        {St(1969, 12, 3, 31, 23, 59, 59, 0), -1}, {St(1601, 1, 1, 1), -1}, {St(1970, 1, 4, 1, 0, 0, 1, 999), 1},
        {St(2038, 1, 2, 19, 3, 14, 8, 0), 2147483648LL}, {St(30827, 12, 5, 31, 23, 59, 59, 999), 910670515199LL}};
    // clang-format on
    for (const auto& [t, s] : seconds)
    {
        // Whole seconds since 1970, truncated toward zero. 23:59:59.500 on 31 December 1969 is
        // -0.5 s and gives 0. Any earlier instant, down to 1601, gives -1.
        EXPECT_EQ(s, static_cast<__int64>(CSystemTime(t))) << t.wYear;
        // Building a time from seconds drops the milliseconds, so they are added back as a span.
        // Rows whose value is clamped to -1 cannot round-trip.
        if (s > 0 || t.wYear == 1970)
        {
            EXPECT_EQ(Parts(t), Parts(CSystemTime(s) + Span(t.wMilliseconds)));
        }
    }
    // Negative seconds are still accepted by the constructor: -1 gives the last second of 1969.
    EXPECT_EQ(Parts(St(1969, 12, 3, 31, 23, 59, 59)), Parts(CSystemTime(static_cast<__int64>(-1))));
    // Second 0 is 1 January 1970, a Thursday (4).
    EXPECT_EQ(4, SYSTEMTIME(CSystemTime(static_cast<__int64>(0))).wDayOfWeek);
    // 11644473600 s separate 1601 from 1970, so the first value is one second before 1601.
    // kMaxTicks / 10^7 is 922337203685 s after 1601, which is 910692730085 s after 1970, so
    // 910692730086 is one second too late. The last value overflows once it is scaled to ticks.
    for (__int64 s : {-11644473601LL, 910692730086LL, LLONG_MAX, LLONG_MIN, LLONG_MAX / 10000000})
        ExpectFails(L"FileTimeToSystemTime", [&] { CSystemTime t(s); });

    // 9999 ticks is under a millisecond, so nothing but the date shows.
    EXPECT_EQ(Parts(St(1601, 1, 1, 1)), Parts(CSystemTime(FileTime(9999))));
    EXPECT_EQ(Parts(St(30828, 9, 4, 14, 2, 48, 5, 477)), Parts(CSystemTime(FileTime(kMaxTicks))));
    // A FILETIME with the top bit set is refused.
    ExpectFails(L"FileTimeToSystemTime", [] { CSystemTime t(FileTime(LLONG_MIN)); });
    // Ticks are 100 ns units since 1601, so the 1 ms appears as the trailing 10000.
    const FILETIME ft = CSystemTime(2024, 2, 29, 12, 0, 0, 1); // ticks from Python's datetime
    EXPECT_EQ(133536816000010000ULL,
              static_cast<unsigned __int64>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    // tm counts years from 1900 and months from 0. tm_wday 2 is Tuesday and tm_yday 365 is the
    // last day of a leap year. tm_isdst is -1, and the milliseconds are dropped.
    const tm t = CSystemTime(2024, 12, 31, 23, 59, 58, 999);
    EXPECT_EQ(std::make_tuple(124, 11, 31, 23, 59, 58, 2, 365, -1),
              std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday,
                              t.tm_yday, t.tm_isdst));
    tm odd = t;
    odd.tm_wday = 6; // taken unchecked, milliseconds 0
    EXPECT_TRUE(Parts(CSystemTime(odd)) == Parts(St(2024, 12, 0, 31, 23, 59, 58)) &&
                SYSTEMTIME(CSystemTime(odd)).wDayOfWeek == 6);

    // The empty time: equal to itself, earlier than everything, refused by every conversion.
    const CSystemTime empty, real(2024, 5, 6, 7, 8, 9, 10), later(2024, 5, 6, 7, 8, 9, 11);
    const SYSTEMTIME invalid = St(2024, 2, 0, 30);
    // Each row is (left, right, expected sign of Compare). The empty time sorts before everything,
    // even an invalid date, and comparing it never fails.
    const std::tuple<SYSTEMTIME, SYSTEMTIME, int> compared[] = {
        {empty, empty, 0},   {empty, real, -1}, {real, empty, 1},  {empty, invalid, -1},
        {invalid, empty, 1}, {real, real, 0},   {real, later, -1}, {later, real, 1}};
    for (const auto& [x, y, r] : compared)
    {
        const CSystemTime a(x);
        // clang-format off
        EXPECT_EQ(std::make_tuple(r, r == 0, r != 0, r < 0, r <= 0, r > 0, r >= 0),
                  std::make_tuple(a.Compare(y), a == y, a != y, a < y, a <= y, a > y, a >= y));
        // clang-format on
    }
    // Everything that goes through a FILETIME fails for both of these, including arithmetic and
    // zone conversion.
    for (const CSystemTime& bad : {empty, CSystemTime(invalid)})
    {
        ExpectFails(L"SystemTimeToFileTime", [&] { static_cast<void>(static_cast<FILETIME>(bad)); });
        ExpectFails(L"SystemTimeToFileTime", [&] { static_cast<void>(static_cast<tm>(bad)); });
        ExpectFails(L"SystemTimeToFileTime", [&] { static_cast<void>(static_cast<__int64>(bad)); });
        ExpectFails(L"SystemTimeToFileTime", [&] { static_cast<void>(bad + Span(1)); });
        ExpectFails(L"SystemTimeToFileTime", [&] { static_cast<void>(real - bad); });
        ExpectFails(L"SystemTimeToFileTime", [&] { bad.UTCToLocal(); });
    }
    // Two non-empty times are compared through their FILETIMEs, so an invalid operand fails
    // instead of being ordered.
    ExpectFails(L"SystemTimeToFileTime", [&] { real.Compare(invalid); });
}

TEST(CSystemTimeTest, ArithmeticAndSpans)
{
    const CSystemTime newYear(2024, 1, 1, 0, 0, 0, 0), later(2024, 3, 1, 1, 2, 3, 4);
    // Span(n) counts milliseconds. One millisecond back from New Year crosses into 2023.
    EXPECT_EQ(Parts(St(2023, 12, 0, 31, 23, 59, 59, 999)), Parts(newYear + Span(-1)));
    EXPECT_EQ(Parts(newYear + Span(-1)), Parts(newYear - Span(1)));
    // The span constructor takes days, hours, minutes, seconds, milliseconds and a negative flag.
    // 31 days of January plus 29 of February make the 60.
    const Span back = newYear - later; // 60 days (a leap year), 1 h, 2 min, 3 s, 4 ms, negative
    EXPECT_TRUE(back == Span(60, 1, 2, 3, 4, true) && back == Span(newYear, later) && back.GetSign());
    EXPECT_EQ(Parts(later), Parts(newYear - back));
    CSystemTime moving(newYear);
    // 90061001 ms = 86400000 + 3600000 + 60000 + 1000 + 1, which is 1 day, 1 h, 1 min, 1 s and 1
    // ms.
    moving += Span(90061001);
    EXPECT_EQ(Parts(St(2024, 1, 3, 2, 1, 1, 1, 1)), Parts(moving));
    // -= returns the time itself, so the comparison sees the moved value.
    EXPECT_EQ(0, (moving -= Span(90061001)).Compare(newYear));
    const CSystemTime first(1601, 1, 1, 0, 0, 0, 0), last(FileTime(kMaxTicks));
    // kMaxTicks ends in 5807 ticks, so the last 0.5807 ms are dropped from the millisecond total.
    EXPECT_EQ(kMaxTicks / 10000, (last - first).GetTotalMilliseconds()); // truncated toward zero
    EXPECT_EQ(-(kMaxTicks / 10000), (first - last).GetTotalMilliseconds());
    // Each pair moves a time past an end of the FILETIME range, either by one millisecond or by an
    // amount that overflows the tick count.
    for (const auto& [t, ms] :
         {std::make_pair(first, -1LL), std::make_pair(last, 1LL), std::make_pair(first, LLONG_MIN),
          std::make_pair(newYear, LLONG_MAX), std::make_pair(newYear, LLONG_MIN)})
    {
        ExpectFails(L"FileTimeToSystemTime", [&] { static_cast<void>(t + Span(ms)); });
        // Subtracting the negated span must fail the same way. LLONG_MIN is passed unchanged
        // because it cannot be negated.
        ExpectFails(L"FileTimeToSystemTime",
                    [&] { static_cast<void>(t - Span(ms == LLONG_MIN ? LLONG_MIN : -ms)); });
    }

    // clang-format off
    const std::tuple<__int64, int, int, int, int, int, bool> spans[] = { // days, hours, minutes, seconds, ms, sign
        {0, 0, 0, 0, 0, 0, false}, {-1, 0, 0, 0, 0, 1, true}, {-90061001, 1, 1, 1, 1, 1, true}, {86399999, 0, 23, 59, 59, 999, false},
        {8640000000000LL, 34464, 0, 0, 0, 0, false}, {LLONG_MAX, 7551, 7, 12, 55, 807, false}, {LLONG_MIN, 7551, 7, 12, 55, 808, true}};
    // clang-format on
    for (const auto& [ms, d, h, m, s, milli, sign] : spans)
    {
        // Days are reported modulo 65536: 8640000000000 ms is 100000 days, which gives 34464.
        // LLONG_MIN yields the magnitude one millisecond above LLONG_MAX, with the sign flag set.
        const Span x(ms);
        EXPECT_EQ(std::make_tuple(d, h, m, s, milli, sign),
                  std::make_tuple(x.GetDays(), x.GetHours(), x.GetMinutes(), x.GetSeconds(),
                                  x.GetMilliseconds(), x.GetSign()))
            << ms;
    }
    // Fields may exceed their usual ranges: 90 minutes gives 5400000 ms.
    EXPECT_EQ(5400000, Span(0, 0, 90, 0, 0, false).GetTimeSpan());
    // With 65535 in every field, the total still builds up in 64 bits without wrapping, and the
    // sign is applied last.
    EXPECT_EQ(-(((65535LL * 24 + 65535) * 60 + 65535) * 60 + 65535) * 1000 - 65535,
              Span(65535, 65535, 65535, 65535, 65535, true).GetTimeSpan());
    Span s;
    s.SetTimeSpan(-5);
    // += and -= return the span, so each comparison sees the updated value: -5 + 12 = 7, then 7 -
    // 10 = -3.
    EXPECT_TRUE((s += Span(12)) == Span(7) && (s -= Span(10)) == Span(-3) && Span(10) - Span(6) == Span(4));
    // Spans are ordered by their signed millisecond value.
    const Span a(-2), b(3);
    EXPECT_EQ(std::make_tuple(false, true, true, true, false, false),
              std::make_tuple(a == b, a != b, a<b, a <= b, a> b, a >= b));
}

TEST(CSystemTimeTest, TimeZones)
{
    // Bias -60 means one hour ahead of UTC, and DaylightBias adds another hour in summer. Year 0
    // with wDay 5 in the transition dates means the last such weekday of the month in every year.
    TIME_ZONE_INFORMATION zone = {};
    zone.Bias = -60;
    zone.DaylightBias = -60;
    zone.StandardDate = St(0, 10, 0, 5, 3); // last Sunday of October, 03:00 daylight time
    zone.DaylightDate = St(0, 3, 0, 5, 2);  // last Sunday of March, 02:00 standard time
    // Each entry gives a year and the March and October days that the rows treat as change days.
    // At 01:00 UTC the local clock jumps from 01:59:59.999 to 03:00 in March and falls back from
    // 02:59:59.999 to 02:00 in October.
    for (const Transitions& y : kEuropeanTransitions)
    {
        const WORD Y = WORD(y.year), mar = WORD(y.march), oct = WORD(y.october);
        // clang-format off
        const std::tuple<CSystemTime, CSystemTime, bool> rows[] = { // UTC, local, local time exists once
            {CSystemTime(Y, 1, 15, 12, 0, 0, 0), CSystemTime(Y, 1, 15, 13, 0, 0, 0), true},
            {CSystemTime(Y, 3, mar, 0, 59, 59, 999), CSystemTime(Y, 3, mar, 1, 59, 59, 999), true},
            {CSystemTime(Y, 3, mar, 1, 0, 0, 0), CSystemTime(Y, 3, mar, 3, 0, 0, 0), true},
            {CSystemTime(Y, 7, 15, 12, 0, 0, 0), CSystemTime(Y, 7, 15, 14, 0, 0, 0), true},
            {CSystemTime(Y, 10, WORD(oct - 1), 23, 59, 0, 0), CSystemTime(Y, 10, oct, 1, 59, 0, 0), true},
            {CSystemTime(Y, 10, oct, 0, 59, 59, 999), CSystemTime(Y, 10, oct, 2, 59, 59, 999), false},
            {CSystemTime(Y, 10, oct, 1, 0, 0, 0), CSystemTime(Y, 10, oct, 2, 0, 0, 0), false},
            {CSystemTime(Y, 10, oct, 2, 0, 0, 0), CSystemTime(Y, 10, oct, 3, 0, 0, 0), true},
            {CSystemTime(Y, 12, 31, 23, 30, 0, 0), CSystemTime(WORD(Y + 1), 1, 1, 0, 30, 0, 0), true}};
        // clang-format on
        for (const auto& [utc, local, once] : rows)
        {
            // From UTC there is always exactly one local time, even during the repeated October
            // hour.
            EXPECT_EQ(Parts(local), Parts(utc.UTCToLocal(zone))) << y.year;
            // Local times from 02:00 to 02:59 on the October day occur twice, so no conversion
            // back is checked for them.
            if (once)
            {
                EXPECT_EQ(Parts(utc), Parts(local.LocalToUTC(zone))) << y.year;
            }
        }
    }
    // Month 13 is refused by both zone-specific conversion APIs.
    const CSystemTime invalid(St(2024, 13, 0, 1));
    ExpectFails(L"SystemTimeToTzSpecificLocalTime", [&] { invalid.UTCToLocal(zone); });
    ExpectFails(L"TzSpecificLocalTimeToSystemTime", [&] { invalid.LocalToUTC(zone); });

    // The machine's zone: the offset in force now, whatever the date.
    TIME_ZONE_INFORMATION info;
    // The returned state picks the bias in force now. Both the January and the July date are
    // expected to shift by it, whatever their own season; for example, a bias of -60 gives local =
    // UTC + 60 min.
    const DWORD state = CSystemTime().GetTimeZoneInformation(info);
    const LONG bias = info.Bias + (state == TIME_ZONE_ID_DAYLIGHT   ? info.DaylightBias
                                   : state == TIME_ZONE_ID_STANDARD ? info.StandardBias
                                                                    : 0);
    for (const CSystemTime& t :
         {CSystemTime(2024, 1, 15, 12, 0, 0, 0), CSystemTime(2024, 7, 15, 12, 0, 0, 0)})
        EXPECT_TRUE(Parts(t - Span(bias * 60000LL)) == Parts(t.UTCToLocal()) &&
                    Parts(t + Span(bias * 60000LL)) == Parts(t.LocalToUTC()));
    const char* tz = std::getenv("TZ"); // an entry with TZ runs in the zone it asked for
    if (tz != nullptr && std::string(tz) == "Europe/Berlin")
    {
        EXPECT_TRUE(info.Bias == -60 && info.DaylightBias == -60 && info.StandardDate.wMonth == 10 &&
                    info.DaylightDate.wMonth == 3);
    }
    // The two clock readings are taken one after the other, so up to a minute of difference is
    // allowed.
    const CSystemTime now(CSystemTime::GetSystemTime()), local(CSystemTime::GetLocalTime());
    EXPECT_LE(std::llabs((local - now.UTCToLocal()).GetTimeSpan()), 60000);
    // Changing the machine's zone needs a privilege (1314) that the tests do not hold under Wine.
    if (testsupport::IsWine())
        ExpectWin([&] { CSystemTime().SetTimeZoneInformation(info); }, ERROR_PRIVILEGE_NOT_HELD,
                  L"SetTimeZoneInformation", kFile);
}

TEST(CSystemTimeFormatTest, CodesArePlatformTextsOrCalendarNumbers)
{
    // clang-format off
    const std::tuple<const wchar_t*, bool, DWORD, const wchar_t*> codes[] = { // code, date, flags, picture
        {L"%a", true, 0, L"ddd"}, {L"%#a", true, 0, L"ddd"}, {L"%A", true, 0, L"dddd"}, {L"%b", true, 0, L"MMM"}, {L"%B", true, 0, L"MMMM"},
        {L"%d", true, 0, L"dd"}, {L"%#d", true, 0, L"d"}, {L"%H", false, 0, L"HH"}, {L"%#H", false, 0, L"H"}, {L"%I", false, 0, L"hh"},
        {L"%#I", false, 0, L"h"}, {L"%m", true, 0, L"MM"}, {L"%#m", true, 0, L"M"}, {L"%M", false, 0, L"mm"}, {L"%#M", false, 0, L"m"},
        {L"%p", false, 0, L"tt"}, {L"%S", false, 0, L"ss"}, {L"%#S", false, 0, L"s"}, {L"%y", true, 0, L"yy"}, {L"%#y", true, 0, L"y"},
        {L"%Y", true, 0, L"yyyy"}, {L"%x", true, DATE_SHORTDATE, nullptr}, {L"%#x", true, DATE_LONGDATE, nullptr}, {L"%X", false, 0, nullptr}};
    // clang-format on
    const CSystemTime times[] = {
        CSystemTime(2024, 3, 5, 7, 8, 9, 10), CSystemTime(2024, 12, 31, 23, 59, 59, 999),
        CSystemTime(1601, 1, 1, 0, 0, 0, 0), CSystemTime(30827, 12, 31, 13, 0, 5, 0)};
    // Every code is checked in the user default locale and in each listed locale id.
    for (DWORD locale : {DWORD(LOCALE_USER_DEFAULT), 0x409ul, 0x407ul, 0x41Aul, 0x429ul, 0x439ul, 0x411ul})
        for (const CSystemTime& t : times)
        {
            // The platform reference calls receive the same fields that Format uses.
            const SYSTEMTIME st = t;
            SCOPED_TRACE(testing::Message() << std::hex << locale << std::dec << " " << st.wYear);
            // A null picture with flags asks for the locale's own short or long date, or its time
            // format. For numeric codes, '#' picks the picture without leading zeros.
            for (const auto& [code, date, flags, picture] : codes)
                EXPECT_EQ(Platform(date, locale, flags, st, picture), t.Format(locale, code))
                    << ustring::WideCharToMultiByte(code, CP_UTF8, 0);
            // %c is the short date, a space and the time; %#c uses the long date instead.
            const ustring time = Platform(false, locale, 0, st, nullptr);
            EXPECT_EQ(Platform(true, locale, DATE_SHORTDATE, st, nullptr) + L" " + time,
                      t.Format(locale, L"%c"));
            EXPECT_EQ(Platform(true, locale, DATE_LONGDATE, st, nullptr) + L" " + time,
                      t.Format(locale, L"%#c"));
            EXPECT_EQ(Platform(true, locale, DATE_LONGDATE, st, nullptr),
                      t.GetDateFormatW(locale, DATE_LONGDATE, nullptr));
            EXPECT_EQ(Platform(false, locale, 0, st, L"hh tt"), t.GetTimeFormatW(locale, 0, L"hh tt"));
        }
    // The same codes with and without '#': 05 against 5, 03 against 3, 07 against 7.
    EXPECT_EQ(ustring(L"05|5|03|3|07|7"), times[0].Format(0x409, L"%d|%#d|%m|%#m|%H|%#H"));
    wchar_t expected[64];
    // %j is the day of the year, %U and %W are week numbers starting on Sunday and Monday, and %w
    // is the weekday. With '#' they give the same numbers without zero padding.
    for (const DateFacts& d : kDates)
    {
        std::swprintf(expected, 64, L"%03d|%02d|%02d|%d|%d|%d|%d", d.j, d.U, d.W, d.weekDay, d.j, d.U, d.W);
        EXPECT_EQ(ustring(expected), CSystemTime(WORD(d.year), WORD(d.month), WORD(d.day), 12, 0, 0, 0)
                                         .Format(0x409, L"%j|%U|%W|%w|%#j|%#U|%#W"))
            << d.year << "-" << d.month << "-" << d.day;
    }
}

TEST(CSystemTimeFormatTest, AnyPatternEndsWithTextOrTheException)
{
    // The invalid time has 30 February and hour 25. The empty time has no fields set.
    const CSystemTime t(2024, 3, 5, 7, 8, 9, 10), empty, invalid(St(2024, 2, 0, 30, 25));
    // clang-format off
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {{L"", L""}, {nullptr, L""}, {L"100%%", L"100%"}, {L"%q", L""},
        {L"a%", L"a"}, {L"a%#", L"a"}, {L"%%%", L"%"}, {L"x%#qy", L"xy"}, {L"%#%", L"%"}, {L"%w%%%#w", L"2%2"}, {L"%%d", L"%d"},
        {L"\xD800%\xDC00z", L"\xD800z"}, {L"%\x00E9%1%-% ", L""}};
    // clang-format on
    for (const auto& [pattern, text] : texts)
        EXPECT_EQ(ustring(text), t.Format(0x409, pattern));
    // The pattern is read only up to its first zero, even inside the string.
    EXPECT_EQ(ustring(L"a"), t.Format(0x409, ustring(L"a\0%Y", 4).c_str())); // the pattern ends at its zero
    // Both codes give the zone name that ZoneName reads.
    EXPECT_EQ(ZoneName() + L"|" + ZoneName(), t.Format(0x409, L"%Z|%#z"));
    ustring many, expected;
    // A 60000-character pattern and a 100000-character result show that output length is not
    // capped.
    for (int i = 0; i < 20000; ++i)
        many += L"%Y.", expected += L"2024.";
    EXPECT_EQ(expected, t.Format(0x409, many.c_str()));

    // Random sequences of pieces: the whole gives the pieces' texts in order.
    const wchar_t* pieces[] = {L"%a",  L"%B",      L"%c", L"%#c", L"%#d", L"%I",     L"%j", L"%p",
                               L"%U",  L"%#W",     L"%x", L"%X",  L"%y",  L"%Z",     L"%%", L"%q",
                               L"%#Q", L"%\xD800", L"x",  L"#",   L" ",   L"\xDFFF", L"'",  L"yyyy"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    // A fixed seed, so a failing iteration, whose index is printed, can be reproduced.
    std::mt19937 random(12345);
    for (int i = 0; i < 1000; ++i)
    {
        const DWORD locale = i % 2 ? 0x407 : LOCALE_USER_DEFAULT;
        ustring pattern, text;
        // Up to 39 pieces. Bare "yyyy" and the quote must stay literal text rather than platform
        // picture syntax.
        for (size_t k = 0, n = random() % 40; k < n; ++k)
        {
            const wchar_t* piece = pieces[random() % count];
            pattern += piece;
            text += t.Format(locale, piece);
        }
        // The second draw happens only when the first is not a multiple of 3. A lone "%" or "%#"
        // at the end adds nothing.
        pattern += random() % 3 == 0 ? L"%" : random() % 2 ? L"%#" : L""; // a trailing code start is dropped
        EXPECT_EQ(text, t.Format(locale, pattern.c_str())) << i;
    }

    // Each pattern is paired with the API expected to report the failure. Leading text does not
    // stop %a from failing, and the day and week numbers fail while converting to a FILETIME.
    const std::pair<const wchar_t*, const wchar_t*> failures[] = {
        {L"text %a", L"GetDateFormat"},   {L"%H", L"GetTimeFormat"},        {L"%c", L"GetDateFormat"},
        {L"%X", L"GetTimeFormat"},        {L"%p", L"GetTimeFormat"},        {L"%j", L"SystemTimeToFileTime"},
        {L"%U", L"SystemTimeToFileTime"}, {L"%#W", L"SystemTimeToFileTime"}};
    for (const CSystemTime& bad : {empty, invalid})
        for (const auto& [pattern, call] : failures)
            ExpectFails(call, [&] { bad.Format(0x409, pattern); });
    // Codes that do not read the date still work on the empty time: %w gives 0, and %Z gives the
    // zone name.
    EXPECT_EQ(L"0|%|text|" + ZoneName(), empty.Format(0x409, L"%w|%%|text|%Z"));
    ExpectFails(L"GetDateFormat", [&] { empty.GetDateFormatW(0x409, 0, L"yyyy"); });
    ExpectFails(L"GetTimeFormat", [&] { empty.GetTimeFormatW(0x409, 0, L"HH"); });
    // A picture together with DATE_LONGDATE is refused by GetDateFormat with ERROR_INVALID_FLAGS
    // rather than ERROR_INVALID_PARAMETER.
    ExpectWin([&] { t.GetDateFormatW(0x409, DATE_LONGDATE, L"yyyy"); }, ERROR_INVALID_FLAGS, L"GetDateFormat",
              kFile);

    // clang-format off
    const std::tuple<__int64, const wchar_t*, const wchar_t*> spans[] = {{-90061001, L"%s%D %H:%M:%S.%m", L"-1 01:01:01.001"},
        {90061001, L"%#s%#D %#H:%#M:%#S.%#m", L"+1 1:1:1.1"}, {0, L"[%#s][%s]", L"[+][]"}, {-5, L"%s|%#s|%m|%#m", L"-|-|005|5"},
        {8640000000000LL, L"%D|%#D", L"34464|34464"}, {LLONG_MIN, L"%s%D %H:%M:%S.%m", L"-7551 07:12:55.808"},
        {3723004, L"%H%M%S%m%q%%%", L"010203004%"}, {1, nullptr, L""}, {1, L"%#", L""}, {1, L"%d%h%x", L""}};
    // clang-format on
    for (const auto& [ms, pattern, text] : spans)
        EXPECT_EQ(ustring(text), Span(ms).Format(pattern)) << ms;
}
