/*
 * Checks CSystemTime and CSystemTimeSpan against the results of the Windows time functions. The
 * tests cover validating the parts of a time, ordering and refusing the empty time, seconds since
 * 1970, FILETIME and tm conversions, span arithmetic and breakdown, and zone conversion with a
 * hand-built zone and with the machine's own zone. Expected failures go through ExpectWin with an
 * error code, the name of the Windows function and kFile. ExpectInvalidTime fixes these to
 * ERROR_INVALID_PARAMETER from SystemTimeToFileTime. DateFacts and Transitions are row types whose
 * tables, kDates and kEuropeanTransitions, come from dates.inc.
 */
#include <ostrand/time/SystemTime.h>

#include "../support/Platform.h"
#include "../system/system_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <tuple>

using ostrand::CSystemTime;
using ostrand::CSystemTimeSpan;
using ostrand::ustring;

namespace
{
struct DateFacts
{
    // Only year, month, day, weekDay and yearDay are read below.
    int year, month, day, weekDay, yearDay, j, U, W;
};
struct Transitions
{
    // march and october are the days of the month on which the year's two changes fall.
    int year, march, october;
};
#include "dates.inc"

const wchar_t* const kFile = L"SystemTime";
const __int64 kMaxTicks = 0x7FFFFFFFFFFFFFFFLL;

// The parts of a time as one tuple, so that a table row compares in one expression.
std::tuple<int, int, int, int, int, int, int> Parts(const SYSTEMTIME& t)
{
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// Splits a 100-nanosecond tick count into FILETIME halves. The unsigned cast keeps a negative
// count's two's-complement bits in the high half.
FILETIME FileTime(__int64 ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned __int64>(ticks) >> 32);
    return ft;
}

void ExpectInvalidTime(std::function<void()> f)
{
    ExpectWin(f, ERROR_INVALID_PARAMETER, L"SystemTimeToFileTime", kFile);
}
} // namespace

TEST(CSystemTimeTest, PartsAreValidatedAndGetTheirDayOfWeek)
{
    struct Row
    {
        WORD y, mo, d, h, mi, s, ms;
        int weekDay; // -1: invalid
    };
    // weekDay -1 marks parts the constructor must reject: bad day, month, hour, minute, second or
    // millisecond, and years outside the accepted range (1600 and 30829 fail, 1601 and 30827
    // pass).
    const Row rows[] = {
        {2024, 2, 29, 0, 0, 0, 0, 4},        {2024, 2, 30, 0, 0, 0, 0, -1},     {2024, 13, 1, 0, 0, 0, 0, -1},
        {2024, 0, 1, 0, 0, 0, 0, -1},        {2024, 1, 0, 0, 0, 0, 0, -1},      {2024, 4, 31, 0, 0, 0, 0, -1},
        {2024, 1, 1, 24, 0, 0, 0, -1},       {2024, 1, 1, 0, 60, 0, 0, -1},     {2024, 1, 1, 0, 0, 60, 0, -1},
        {2024, 1, 1, 0, 0, 0, 1000, -1},     {1600, 12, 31, 23, 59, 59, 0, -1}, {1601, 1, 1, 0, 0, 0, 0, 1},
        {30827, 12, 31, 23, 59, 59, 999, 5}, {30829, 1, 1, 0, 0, 0, 0, -1},     {0, 0, 0, 0, 0, 0, 0, -1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.mo << "-" << r.d << " " << r.h << ":" << r.mi);
        if (r.weekDay < 0)
        {
            ExpectInvalidTime([&] { CSystemTime(r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms); });
            continue;
        }
        const CSystemTime t(r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms);
        // Converting to SYSTEMTIME fills wDayOfWeek, for example 4 for 29 February 2024, with 0
        // meaning Sunday.
        const SYSTEMTIME st = t;
        EXPECT_EQ(std::make_tuple(r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms), Parts(st));
        EXPECT_EQ(r.weekDay, st.wDayOfWeek);
    }
    // Wine accepts 29 February of a common year and rolls it to 1 March; Windows rejects it.
    if (testsupport::IsWine())
        EXPECT_EQ(Parts(CSystemTime(2023, 3, 1, 0, 0, 0, 0)), Parts(CSystemTime(2023, 2, 29, 0, 0, 0, 0)));
    else
        ExpectInvalidTime([] { CSystemTime(2023, 2, 29, 0, 0, 0, 0); });
}

TEST(CSystemTimeTest, EmptyTimeComparesFirstAndCannotBeConverted)
{
    const CSystemTime empty, real(2024, 5, 6, 7, 8, 9, 10);
    const SYSTEMTIME zero = {};
    EXPECT_EQ(Parts(zero), Parts(empty));
    // SYSTEMTIME's order is year, month, day of week, day, so this is 30 February 2024.
    const SYSTEMTIME invalid = {2024, 2, 0, 30, 0, 0, 0, 0};
    struct Row
    {
        SYSTEMTIME a, b;
        int result;
    };
    // The empty time sorts before every other value, valid or not, and equals only another empty
    // time.
    const Row rows[] = {{empty, empty, 0},    {empty, real, -1},   {real, empty, 1},
                        {empty, invalid, -1}, {invalid, empty, 1}, {real, real, 0}};
    for (const Row& r : rows)
    {
        const CSystemTime a(r.a);
        EXPECT_EQ(r.result, a.Compare(r.b));
        EXPECT_EQ(r.result == 0, a == r.b);
        EXPECT_EQ(r.result != 0, a != r.b);
        EXPECT_EQ(r.result < 0, a < r.b);
        EXPECT_EQ(r.result <= 0, a <= r.b);
        EXPECT_EQ(r.result > 0, a > r.b);
        EXPECT_EQ(r.result >= 0, a >= r.b);
    }
    const CSystemTime later(2024, 5, 6, 7, 8, 9, 11);
    EXPECT_TRUE(real < later && later > real && real != later);
    // Every conversion or arithmetic step on an empty or invalid time must fail the same way, and
    // so must comparing a valid time with an invalid one.
    for (const CSystemTime& bad : {empty, CSystemTime(invalid)})
    {
        ExpectInvalidTime([&] { static_cast<void>(static_cast<FILETIME>(bad)); });
        ExpectInvalidTime([&] { static_cast<void>(static_cast<tm>(bad)); });
        ExpectInvalidTime([&] { static_cast<void>(static_cast<__int64>(bad)); });
        ExpectInvalidTime([&] { static_cast<void>(bad + CSystemTimeSpan(1)); });
        ExpectInvalidTime([&] { static_cast<void>(real - bad); });
        ExpectInvalidTime([&] { static_cast<void>(bad.UTCToLocal()); });
    }
    ExpectInvalidTime([&] { real.Compare(invalid); });
    CSystemTime cleared(real);
    // Clear returns the time to the empty value, which compares equal to a default-constructed
    // time.
    cleared.Clear();
    EXPECT_EQ(0, cleared.Compare(empty));
}

TEST(CSystemTimeTest, SecondsSince1970TruncateTowardZeroAndAreMinusOneBefore)
{
    struct Row
    {
        SYSTEMTIME time;
        __int64 seconds;
    };
    // 23:59:59.500 on 31 December 1969 is -0.5 s, which truncates to 0. A whole second earlier
    // gives -1, and so does 1601. The moment 2^31 seconds after the epoch must not wrap.
    const Row toSeconds[] = {
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {{1969, 12, 3, 31, 23, 59, 59, 500}, 0},
        {{1969, 12, 3, 31, 23, 59, 59, 0}, -1},
        {{1601, 1, 1, 1, 0, 0, 0, 0}, -1},
        {{1970, 1, 4, 1, 0, 0, 1, 999}, 1},
        {{2038, 1, 2, 19, 3, 14, 8, 0}, 2147483648LL},
        {{30827, 12, 5, 31, 23, 59, 59, 999}, 910670515199LL}, // datetime, with the 400-year cycle
    };
    for (const Row& r : toSeconds)
        EXPECT_EQ(r.seconds, static_cast<__int64>(CSystemTime(r.time))) << r.time.wYear;

    // The seconds constructor is not clamped: -1 and -11644473600 give those exact instants.
    EXPECT_EQ(Parts(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}), Parts(CSystemTime(static_cast<__int64>(0))));
    EXPECT_EQ(Parts(SYSTEMTIME{1969, 12, 3, 31, 23, 59, 59, 0}),
              Parts(CSystemTime(static_cast<__int64>(-1))));
    EXPECT_EQ(Parts(SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0}),
              Parts(CSystemTime(static_cast<__int64>(-11644473600LL))));
    EXPECT_EQ(4, SYSTEMTIME(CSystemTime(static_cast<__int64>(0))).wDayOfWeek); // filled in by the conversion
    // Each value lies before 1601 or past the SYSTEMTIME range, so conversion must fail in
    // FileTimeToSystemTime.
    for (__int64 seconds : {-11644473601LL, 910692730086LL, LLONG_MAX, LLONG_MIN, LLONG_MAX / 10000000})
        ExpectWin([&] { CSystemTime t(seconds); }, ERROR_INVALID_PARAMETER, L"FileTimeToSystemTime", kFile);
    std::srand(7);
    CSystemTime t;
    for (int i = 0; i < 200; ++i)
    {
        // Two rand() draws combined and reduced modulo the largest valid second give a
        // non-negative value that must round-trip through assignment.
        const __int64 seconds = (static_cast<__int64>(std::rand()) << 24 ^ std::rand()) % 910670515199LL;
        t = seconds;
        EXPECT_EQ(seconds, static_cast<__int64>(t));
    }
}

TEST(CSystemTimeTest, FileTimeAndTmConversions)
{
    EXPECT_EQ(Parts(SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0}), Parts(CSystemTime(FileTime(0))));
    // 9999 ticks is 0.9999 ms, so the milliseconds truncate to 0.
    EXPECT_EQ(Parts(SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0}), Parts(CSystemTime(FileTime(9999))));
    EXPECT_EQ(Parts(SYSTEMTIME{30828, 9, 4, 14, 2, 48, 5, 477}), Parts(CSystemTime(FileTime(kMaxTicks))));
    ExpectWin([] { CSystemTime t(FileTime(LLONG_MIN)); }, ERROR_INVALID_PARAMETER, L"FileTimeToSystemTime",
              kFile);
    const FILETIME ft = CSystemTime(2024, 2, 29, 12, 0, 0, 1);
    // One millisecond is 10000 ticks, which shows as the trailing 10000.
    EXPECT_EQ(133536816000010000ULL,
              static_cast<unsigned __int64>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);

    const tm leapEnd = CSystemTime(2024, 12, 31, 23, 59, 59, 999);
    // tm counts years from 1900 (124), months from 0 (11) and days of the year from 0 (365 in a
    // leap year), and tm_isdst is -1.
    EXPECT_EQ(std::make_tuple(124, 11, 31, 23, 59, 59, 2, 365, -1),
              std::make_tuple(leapEnd.tm_year, leapEnd.tm_mon, leapEnd.tm_mday, leapEnd.tm_hour,
                              leapEnd.tm_min, leapEnd.tm_sec, leapEnd.tm_wday, leapEnd.tm_yday,
                              leapEnd.tm_isdst));
    EXPECT_EQ(364, static_cast<tm>(CSystemTime(2023, 12, 31, 0, 0, 0, 0)).tm_yday);
    EXPECT_EQ(0, static_cast<tm>(CSystemTime(2023, 1, 1, 23, 59, 59, 999)).tm_yday);
    tm back = leapEnd;
    back.tm_wday = 6; // taken unchecked
    const SYSTEMTIME fromTm = CSystemTime(back);
    // tm has no milliseconds, so the 999 is lost on the way back.
    EXPECT_EQ(std::make_tuple(2024, 12, 31, 23, 59, 59, 0), Parts(fromTm));
    EXPECT_EQ(6, fromTm.wDayOfWeek);
    for (const DateFacts& d : kDates)
    {
        const tm t = CSystemTime(static_cast<WORD>(d.year), static_cast<WORD>(d.month),
                                 static_cast<WORD>(d.day), 0, 0, 0, 0);
        EXPECT_EQ(std::make_tuple(d.weekDay, d.yearDay), std::make_tuple(t.tm_wday, t.tm_yday))
            << d.year << "-" << d.month << "-" << d.day;
    }
}

TEST(CSystemTimeTest, ArithmeticWithSpans)
{
    const CSystemTime newYear(2024, 1, 1, 0, 0, 0, 0);
    // Subtracting 1 ms from midnight on 1 January must carry back into the previous year.
    EXPECT_EQ(Parts(SYSTEMTIME{2023, 12, 0, 31, 23, 59, 59, 999}), Parts(newYear + CSystemTimeSpan(-1)));
    EXPECT_EQ(Parts(SYSTEMTIME{2023, 12, 0, 31, 23, 59, 59, 999}), Parts(newYear - CSystemTimeSpan(1)));
    const CSystemTime later(2024, 3, 1, 1, 2, 3, 4);
    const CSystemTimeSpan back = newYear - later;
    // 60 days, 1 h, 2 min, 3 s, 4 ms (2024 is a leap year)
    EXPECT_EQ(-((((60LL * 24 + 1) * 60 + 2) * 60 + 3) * 1000 + 4), back.GetTotalMilliseconds());
    EXPECT_TRUE(back.GetSign());
    EXPECT_EQ(std::make_tuple(60, 1, 2, 3, 4),
              std::make_tuple(back.GetDays(), back.GetHours(), back.GetMinutes(), back.GetSeconds(),
                              back.GetMilliseconds()));
    EXPECT_EQ(back, CSystemTimeSpan(newYear, later));
    // The arguments are days, hours, minutes, seconds, milliseconds and the negative flag.
    EXPECT_EQ(CSystemTimeSpan(60, 1, 2, 3, 4, true), back);
    EXPECT_EQ(Parts(later), Parts(newYear - back));
    CSystemTime moving(newYear);
    // 90061001 ms is 86400000 + 3600000 + 60000 + 1000 + 1: one day, hour, minute, second and
    // millisecond.
    moving += CSystemTimeSpan(90061001);
    EXPECT_EQ(Parts(SYSTEMTIME{2024, 1, 3, 2, 1, 1, 1, 1}), Parts(moving));
    moving -= CSystemTimeSpan(90061001);
    EXPECT_EQ(0, moving.Compare(newYear));

    const CSystemTime first(1601, 1, 1, 0, 0, 0, 0), last(FileTime(kMaxTicks));
    // The whole range in milliseconds, truncated toward zero.
    EXPECT_EQ(kMaxTicks / 10000, (last - first).GetTotalMilliseconds());
    EXPECT_EQ(-(kMaxTicks / 10000), (first - last).GetTotalMilliseconds());
    // Each step lands before 1601, past the largest tick or far outside the range, and must fail
    // in FileTimeToSystemTime.
    for (const auto& step :
         {std::make_pair(first, -1LL), std::make_pair(last, 1LL), std::make_pair(first, LLONG_MIN),
          std::make_pair(newYear, LLONG_MAX), std::make_pair(newYear, LLONG_MIN)})
        ExpectWin([&] { static_cast<void>(step.first + CSystemTimeSpan(step.second)); },
                  ERROR_INVALID_PARAMETER, L"FileTimeToSystemTime", kFile);
    for (const auto& step :
         {std::make_pair(first, 1LL), std::make_pair(newYear, LLONG_MIN), std::make_pair(newYear, LLONG_MAX)})
        ExpectWin([&] { static_cast<void>(step.first - CSystemTimeSpan(step.second)); },
                  ERROR_INVALID_PARAMETER, L"FileTimeToSystemTime", kFile);
}

TEST(CSystemTimeSpanTest, PartsComeFromTheMagnitude)
{
    struct Row
    {
        __int64 ms;
        int days, hours, minutes, seconds, milliseconds;
        bool negative;
    };
    // The parts come from the absolute value: LLONG_MIN ends in 808 where LLONG_MAX ends in 807.
    // 100000 days shows as 100000 - 65536 = 34464.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, false},
        {-1, 0, 0, 0, 0, 1, true},
        {-90061001, 1, 1, 1, 1, 1, true},
        {86399999, 0, 23, 59, 59, 999, false},
        {8640000000000LL, 34464, 0, 0, 0, 0, false}, // 100,000 days, cut to 16 bits
        {LLONG_MAX, 7551, 7, 12, 55, 807, false},
        {LLONG_MIN, 7551, 7, 12, 55, 808, true},
    };
    for (const Row& r : rows)
    {
        const CSystemTimeSpan s(r.ms);
        EXPECT_EQ(std::make_tuple(r.days, r.hours, r.minutes, r.seconds, r.milliseconds, r.negative),
                  std::make_tuple(s.GetDays(), s.GetHours(), s.GetMinutes(), s.GetSeconds(),
                                  s.GetMilliseconds(), s.GetSign()))
            << r.ms;
    }
    // Parts are not limited to clock ranges: 90 minutes gives 5400000 ms, and 65535 in every part
    // is accepted.
    EXPECT_EQ(5400000, CSystemTimeSpan(0, 0, 90, 0, 0, false).GetTimeSpan());
    EXPECT_EQ(-(((65535LL * 24 + 65535) * 60 + 65535) * 60 + 65535) * 1000 - 65535,
              CSystemTimeSpan(65535, 65535, 65535, 65535, 65535, true).GetTimeSpan());
    // A negative flag on a zero span still yields 0.
    EXPECT_EQ(0, CSystemTimeSpan(0, 0, 0, 0, 0, true).GetTimeSpan());
    CSystemTimeSpan s;
    s.SetTimeSpan(-5);
    EXPECT_EQ(-5, s.GetTimeSpan());
    // Compound operators return the updated span: -5 + 12 = 7, then 7 - 10 = -3.
    EXPECT_EQ(CSystemTimeSpan(7), (s += CSystemTimeSpan(12)));
    EXPECT_EQ(CSystemTimeSpan(-3), (s -= CSystemTimeSpan(10)));
    EXPECT_EQ(CSystemTimeSpan(4), CSystemTimeSpan(10) - CSystemTimeSpan(6));
    const CSystemTimeSpan a(-2), b(3);
    EXPECT_EQ(std::make_tuple(false, true, true, true, false, false),
              std::make_tuple(a == b, a != b, a<b, a <= b, a> b, a >= b));
    EXPECT_TRUE(b >= b && b <= b && b == CSystemTimeSpan(3));
}

TEST(CSystemTimeTest, HandBuiltEuropeanZoneAcrossBothTransitions)
{
    TIME_ZONE_INFORMATION zone = {};
    // With Bias -60, local time is UTC plus one hour; in summer DaylightBias adds another hour.
    zone.Bias = -60;
    zone.StandardBias = 0;
    zone.DaylightBias = -60;
    zone.StandardDate = SYSTEMTIME{0, 10, 0, 5, 3, 0, 0, 0}; // last Sunday of October, 03:00 daylight time
    zone.DaylightDate = SYSTEMTIME{0, 3, 0, 5, 2, 0, 0, 0};  // last Sunday of March, 02:00 standard time
    for (const Transitions& y : kEuropeanTransitions)
    {
        SCOPED_TRACE(y.year);
        const WORD year = static_cast<WORD>(y.year), mar = static_cast<WORD>(y.march),
                   oct = static_cast<WORD>(y.october);
        struct Row
        {
            CSystemTime utc, local;
        };
        // In March, 00:59:59.999 UTC is still standard time and 01:00 UTC jumps to 03:00 local. In
        // October, 01:00 UTC falls back to 02:00 local. The late-evening row crosses the date into
        // the change day.
        const Row rows[] = {
            {CSystemTime(year, 1, 15, 12, 0, 0, 0), CSystemTime(year, 1, 15, 13, 0, 0, 0)},
            {CSystemTime(year, 3, mar, 0, 59, 59, 999), CSystemTime(year, 3, mar, 1, 59, 59, 999)},
            {CSystemTime(year, 3, mar, 1, 0, 0, 0), CSystemTime(year, 3, mar, 3, 0, 0, 0)},
            {CSystemTime(year, 7, 15, 12, 0, 0, 0), CSystemTime(year, 7, 15, 14, 0, 0, 0)},
            {CSystemTime(year, 10, oct, 0, 59, 59, 999), CSystemTime(year, 10, oct, 2, 59, 59, 999)},
            {CSystemTime(year, 10, oct, 1, 0, 0, 0), CSystemTime(year, 10, oct, 2, 0, 0, 0)},
            {CSystemTime(year, 10, static_cast<WORD>(oct - 1), 23, 59, 0, 0),
             CSystemTime(year, 10, oct, 1, 59, 0, 0)},
            {CSystemTime(year, 12, 31, 23, 30, 0, 0),
             CSystemTime(static_cast<WORD>(year + 1), 1, 1, 0, 30, 0, 0)},
        };
        for (const Row& r : rows)
        {
            EXPECT_EQ(Parts(r.local), Parts(r.utc.UTCToLocal(zone)));
            // The hour after the October change exists twice; the round trip is checked elsewhere.
            if (!(r.local.Compare(CSystemTime(year, 10, oct, 2, 0, 0, 0)) >= 0 &&
                  r.local.Compare(CSystemTime(year, 10, oct, 3, 0, 0, 0)) < 0))
            {
                EXPECT_EQ(Parts(r.utc), Parts(r.local.LocalToUTC(zone)));
            }
        }
    }
    ExpectWin(
        [&] {
            // Month 13 must fail inside the zone conversion, and the error names that function.
            CSystemTime(SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}).UTCToLocal(zone);
        },
        ERROR_INVALID_PARAMETER, L"SystemTimeToTzSpecificLocalTime", kFile);
    ExpectWin(
        [&] {
            CSystemTime(SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}).LocalToUTC(zone);
        },
        ERROR_INVALID_PARAMETER, L"TzSpecificLocalTimeToSystemTime", kFile);
}

TEST(CSystemTimeTest, MachineZoneFollowsWhatThePlatformReports)
{
    const CSystemTime any;
    TIME_ZONE_INFORMATION info;
    const DWORD state = any.GetTimeZoneInformation(info);
    // Values 0 to 2 are TIME_ZONE_ID_UNKNOWN, STANDARD and DAYLIGHT; anything else stops the test.
    ASSERT_LE(state, 2u);
    // The offset in force now, not the one of the converted date.
    const LONG bias = info.Bias + (state == TIME_ZONE_ID_DAYLIGHT   ? info.DaylightBias
                                   : state == TIME_ZONE_ID_STANDARD ? info.StandardBias
                                                                    : 0);
    const CSystemTime utc(2024, 1, 15, 12, 0, 0, 0), summer(2024, 7, 15, 12, 0, 0, 0);
    for (const CSystemTime& t : {utc, summer})
    {
        // Local time is UTC minus the bias: with a bias of -60, 12:00 UTC shows as 13:00.
        EXPECT_EQ(Parts(t - CSystemTimeSpan(bias * 60000LL)), Parts(t.UTCToLocal()));
        EXPECT_EQ(Parts(t + CSystemTimeSpan(bias * 60000LL)), Parts(t.LocalToUTC()));
    }
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && std::string(tz) == "Europe/Berlin") // the entry runs in the zone it asked for
    {
        EXPECT_EQ(-60, info.Bias);
        EXPECT_EQ(-60, info.DaylightBias);
        EXPECT_EQ(10, info.StandardDate.wMonth);
        EXPECT_EQ(3, info.DaylightDate.wMonth);
    }
    const CSystemTime now(CSystemTime::GetSystemTime()), local(CSystemTime::GetLocalTime());
    // The two clock reads are taken one after the other, so they may differ by at most a minute.
    EXPECT_LE(std::llabs((local - now.UTCToLocal()).GetTimeSpan()), 60000);
    // Changing the machine's zone needs a privilege that tests do not hold (1314); set the same zone.
    try
    {
        // Writing back the zone just read changes nothing. Either it succeeds, which is expected
        // only outside Wine, or it must fail with the privilege error from SetTimeZoneInformation.
        any.GetTimeZoneInformation(info);
        CSystemTime(any).SetTimeZoneInformation(info);
        EXPECT_FALSE(testsupport::IsWine());
    }
    catch (const ostrand::CWinException& e)
    {
        EXPECT_EQ(ERROR_PRIVILEGE_NOT_HELD, e.GetErrorCode());
        EXPECT_EQ(ustring(L"SetTimeZoneInformation"), e.GetFunction());
    }
}
