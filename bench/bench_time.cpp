// Time formatting and number conversion against the platform calls they are built from, in one run:
// CSystemTime::Format of a full date and time against one GetDateFormatW and one GetTimeFormatW call
// with the equivalent pictures (and against the six one-picture calls that Format makes per code), and
// ui64toa/i64toa against GetNumberFormatW on the same values.
#include "bench.h"

#include <ostrand/text/ustring.h>
#include <ostrand/time/SystemTime.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <string>
#include <vector>

using ostrand::CSystemTime;
using ostrand::ustring;

namespace
{
// Number of times formatted per pass in time/format, which the reports' "20k" label matches.
const int kTimes = 20000;

// Each step is one span unit longer than the last (7919000, 7919001, ...), so the date and time
// fields vary from one entry to the next.
std::vector<SYSTEMTIME> Times()
{
    std::vector<SYSTEMTIME> times;
    CSystemTime t(2024, 1, 1, 0, 0, 0, 0);
    for (int i = 0; i < kTimes; ++i)
    {
        times.push_back(t);
        t += ostrand::CSystemTimeSpan(7919LL * 1000 + i);
    }
    return times;
}

// The user locale's number format with one group size, as the library writes numbers.
struct NumberFormat
{
    // f only points at these separators, so the struct must outlive every GetNumberFormatW call
    // that uses f.
    wchar_t decimal[8] = {}, thousand[8] = {};
    NUMBERFMTW f = {};
    NumberFormat()
    {
        wchar_t text[16] = {};
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8);
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 8);
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, text, 16);
        // LOCALE_SGROUPING reads like "3;0"; _wtoi stops at the semicolon and gives 3, and "3;2;0"
        // also gives 3, hence one group size.
        f.Grouping = static_cast<UINT>(::_wtoi(text));
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER, text, 16);
        f.NegativeOrder = static_cast<UINT>(::_wtoi(text));
        // NumDigits stays 0 from f = {}, so numbers are written with no fractional part.
        f.LeadingZero = 1;
        f.lpDecimalSep = decimal;
        f.lpThousandSep = thousand;
    }
};
// Best times of `f` and `g` measured in turns, so that a busy machine slows both alike.
template <class F, class G> std::pair<double, double> BestOfBoth(int repeats, F f, G g)
{
    // Starting at 1e300 means the first measurement of each always replaces it.
    double bestF = 1e300, bestG = 1e300;
    for (int i = 0; i < repeats; ++i)
    {
        // Each repeat times f once, then g once, and keeps the smaller time of each; the pair
        // holds f's time first.
        bestF = std::min(bestF, bench::BestOf(1, f));
        bestG = std::min(bestG, bench::BestOf(1, g));
    }
    return std::make_pair(bestF, bestG);
}
} // namespace

BENCHMARK("time/format")
{
    const std::vector<SYSTEMTIME> times = Times();
    size_t length = 0;
    wchar_t date[64], time[64];
    // Indices 0 to 2 are date pictures for GetDateFormatW and 3 to 5 are time pictures for
    // GetTimeFormatW, matching the i < 3 test below.
    const wchar_t* pictures[] = {L"yyyy", L"MM", L"dd", L"HH", L"mm", L"ss"};
    auto ours = [&]
    {
        for (const SYSTEMTIME& st : times)
            length += CSystemTime(st).Format(LOCALE_USER_DEFAULT, L"%Y-%m-%d %H:%M:%S").size();
    };
    auto two = [&]
    {
        for (const SYSTEMTIME& st : times)
        {
            // Quotes make the separators literal. Both returns count the terminating null, so one
            // time adds 11 + 9 = 20 where Format adds 19; only the times are compared.
            const int d = ::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, L"yyyy'-'MM'-'dd", date, 64);
            const int t = ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, L"HH':'mm':'ss", time, 64);
            length += static_cast<size_t>(d + t);
        }
    };
    auto six = [&]
    {
        for (const SYSTEMTIME& st : times)
            for (int i = 0; i < 6; ++i)
                length += static_cast<size_t>(
                    i < 3 ? ::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, pictures[i], date, 64)
                          : ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, pictures[i], time, 64));
    };
    // ours is timed twice, once beside each rival, so each report pairs times taken in turns.
    const std::pair<double, double> vsTwo = BestOfBoth(15, ours, two);
    const std::pair<double, double> vsSix = BestOfBoth(15, ours, six);
    bench::Keep(length);
    bench::Report("Format %Y-%m-%d %H:%M:%S (20k times)", vsTwo.first, vsTwo.second,
                  "GetDateFormatW+GetTimeFormatW");
    bench::Report("Format %Y-%m-%d %H:%M:%S (20k times)", vsSix.first, vsSix.second, "six one-picture calls");
}

BENCHMARK("time/numbers")
{
    std::vector<__int64> values;
    unsigned __int64 x = 88172645463325252ULL;
    for (int i = 0; i < 100000; ++i)
    {
        // Xorshift steps with shifts 13, 7 and 17 give the same sequence on every run from this
        // nonzero seed.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Shifting right by x % 60 mixes lengths: shift 0 keeps all 64 bits, while shift 59 leaves
        // values from -16 to 15, with negatives kept.
        values.push_back(static_cast<__int64>(x) >> (x % 60));
    }
    const NumberFormat format;
    size_t length = 0;
    wchar_t digits[32], out[64];
    auto unsignedOurs = [&]
    {
        for (__int64 v : values)
            length += ustring::ui64toa(static_cast<unsigned __int64>(v)).size();
    };
    auto unsignedBase = [&]
    {
        for (__int64 v : values)
        {
            ::_ui64tow(static_cast<unsigned __int64>(v), digits, 10);
            length +=
                static_cast<size_t>(::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format.f, out, 64));
        }
    };
    auto signedOurs = [&]
    {
        for (__int64 v : values)
            length += ustring::i64toa(v).size();
    };
    auto signedBase = [&]
    {
        for (__int64 v : values)
        {
            ::_i64tow(v, digits, 10);
            length +=
                static_cast<size_t>(::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format.f, out, 64));
        }
    };
    const std::pair<double, double> u = BestOfBoth(15, unsignedOurs, unsignedBase);
    const std::pair<double, double> i = BestOfBoth(15, signedOurs, signedBase);
    bench::Keep(length);
    bench::Report("ui64toa (100k values)", u.first, u.second, "_ui64tow + GetNumberFormatW");
    bench::Report("i64toa (100k values)", i.first, i.second, "_i64tow + GetNumberFormatW");
}
