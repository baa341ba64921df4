/*
 * Converts between SYSTEMTIME, FILETIME tick counts (100 ns units since 1601), C tm structures and
 * Unix seconds, does arithmetic with millisecond spans, converts between time zones, and formats
 * dates with strftime-like codes. Conversions run through ToFileTime/Ticks and FromTicks: a result
 * outside the range is turned into a negative tick count, which FileTimeToSystemTime rejects, so
 * every range error surfaces as a reported Windows error. Year 0 marks an empty time (see Clear),
 * which Compare orders first and formatting refuses. CSystemTime::Format and
 * CSystemTimeSpan::Format share one pattern walk, ExpandPattern, and differ only in the callback
 * that turns each code into text.
 */
#include "internal/platform.h"
#include <ostrand/time/SystemTime.h>

#include "internal/throw.h"

#include <cwchar>

namespace ostrand
{

namespace
{
// A tick is 100 ns, so there are 10,000 ticks per millisecond and 10,000,000 per second.
const __int64 kTicksPerMillisecond = 10000;
const __int64 kTicksPerSecond = 10000000;
// 24 * 3600 * 1000, used to split a span into whole days.
const __int64 kMillisecondsPerDay = 86400000;

// FILETIME of 1970-01-01 00:00:00 UTC in ticks since 1601.
const __int64 kUnixEpochTicks = 116444736000000000LL;

// Validates the fields as well as converting them: an impossible date such as month 13 throws, and
// because of the high-bit test below, every FILETIME returned here fits in a non-negative __int64.
FILETIME ToFileTime(const SYSTEMTIME& st)
{
    FILETIME ft;
    if (!::SystemTimeToFileTime(&st, &ft))
    {
        // Some implementations reject a date without setting an error; a failure never reports 0.
        const DWORD error = ::GetLastError();
        OSTRAND_THROW_WIN(L"SystemTimeToFileTime", error != 0 ? error : ERROR_INVALID_PARAMETER);
    }
    // Some implementations accept years past 30828 and return a tick count beyond 2^63, which no
    // conversion back accepts: such a date is as invalid as 30 February.
    if (ft.dwHighDateTime & 0x80000000u)
        OSTRAND_THROW_WIN(L"SystemTimeToFileTime", ERROR_INVALID_PARAMETER);
    return ft;
}

// Joins the two 32-bit halves into one count; ToFileTime has already cleared the top bit, so the
// result is never negative.
__int64 Ticks(const SYSTEMTIME& st)
{
    const FILETIME ft = ToFileTime(st);
    return static_cast<__int64>(static_cast<unsigned __int64>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}

SYSTEMTIME FromTicks(__int64 ticks)
{
    // FileTimeToSystemTime rejects negative tick counts itself (the high bit set).
    FILETIME ft;
    // Splits the count through unsigned so that a negative count keeps its bit pattern: -1 becomes
    // 0xFFFFFFFF in both halves, a high bit that FileTimeToSystemTime refuses.
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned __int64>(ticks));
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned __int64>(ticks) >> 32);
    SYSTEMTIME st;
    OSTRAND_CHECK_BOOL(::FileTimeToSystemTime(&ft, &st), L"FileTimeToSystemTime");
    return st;
}

// `ticks` plus `milliseconds` * 10,000 when that stays within 64 bits; otherwise a negative count, which
// FileTimeToSystemTime rejects like any other time out of its range.
__int64 AddMilliseconds(__int64 ticks, __int64 milliseconds)
{
    __int64 delta = 0;
    __int64 sum = 0;
    // For example, a span of 2^61 ms overflows the multiply by 10,000 and the function returns -1
    // rather than a wrapped count.
    if (__builtin_mul_overflow(milliseconds, kTicksPerMillisecond, &delta) ||
        __builtin_add_overflow(ticks, delta, &sum))
        return -1;
    return sum;
}

// The days of 1 January 00:00 to 12:00 of the date of `st`: the whole days since 1 January.
int DayOfYear(const SYSTEMTIME& st)
{
    // Noon on the date minus midnight on 1 January is whole days plus 12 hours, which the division
    // drops; the 3rd of January gives 2 days 12 hours, so 2, and 1 January gives 0. The
    // time-of-day fields of `st` play no part.
    SYSTEMTIME noon = st;
    noon.wHour = 12;
    noon.wMinute = 0;
    noon.wSecond = 0;
    noon.wMilliseconds = 0;
    SYSTEMTIME first = noon;
    first.wMonth = 1;
    first.wDay = 1;
    first.wHour = 0;
    // 864,000,000,000 ticks.
    const __int64 day = 24LL * 3600 * kTicksPerSecond;
    return static_cast<int>((Ticks(noon) - Ticks(first)) / day);
}
// Formatting ------------------------------------------------------------------------------------------

enum EPart
{
    kDate,
    kTime
};

// The name reported with an error, so a failure names the Windows call the caller asked for.
const wchar_t* CallName(EPart part)
{
    return part == kDate ? L"GetDateFormat" : L"GetTimeFormat";
}

int CallFormat(EPart part, DWORD locale, DWORD flags, const SYSTEMTIME& st, const wchar_t* picture,
               wchar_t* buffer, int size)
{
    return part == kDate ? ::GetDateFormatW(locale, flags, &st, picture, buffer, size)
                         : ::GetTimeFormatW(locale, flags, &st, picture, buffer, size);
}

// An empty time is not a date or time of day; some implementations would format its zero fields.
void RejectEmpty(EPart part, const SYSTEMTIME& st)
{
    // Year 0 is the mark Clear leaves; GetDateFormatW and GetTimeFormatW are never called with it.
    if (st.wYear == 0)
        OSTRAND_THROW_WIN(CallName(part), ERROR_INVALID_PARAMETER);
}

// The two-call protocol: the needed length first, then the text.
ustring FormatPart(EPart part, DWORD locale, DWORD flags, const SYSTEMTIME& st, const wchar_t* picture)
{
    RejectEmpty(part, st);
    // With no buffer and size 0 the call returns the length needed including the terminating null:
    // 10 characters of text give 11.
    const int needed = CallFormat(part, locale, flags, st, picture, NULL, 0);
    if (needed <= 0)
        OSTRAND_THROW_LAST_ERROR(CallName(part));
    // Sized to hold the null too, so the second call fits; the resize below drops the null again,
    // leaving `written - 1` characters.
    ustring text(static_cast<size_t>(needed), L'\0');
    const int written = CallFormat(part, locale, flags, st, picture, &text[0], needed);
    if (written <= 0)
        OSTRAND_THROW_LAST_ERROR(CallName(part));
    text.resize(static_cast<size_t>(written - 1));
    return text;
}

// One field of CSystemTime::Format. The fields are short, so one call into a buffer on the stack does
// where the two-call protocol would double the cost of every code; a longer text takes the protocol.
void AppendPart(ustring& out, EPart part, DWORD locale, DWORD flags, const SYSTEMTIME& st,
                const wchar_t* picture)
{
    RejectEmpty(part, st);
    // 128 wide characters hold any single field and most full dates; a longer text falls through
    // to FormatPart.
    wchar_t buffer[128];
    const int written = CallFormat(part, locale, flags, st, picture, buffer, 128);
    if (written > 0)
    {
        // `written` counts the terminating null, which is not appended.
        out.append(buffer, static_cast<size_t>(written - 1));
        return;
    }
    const DWORD error = ::GetLastError();
    // Only a too-small buffer takes the slower path; any other failure throws with the error the
    // call set.
    if (error != ERROR_INSUFFICIENT_BUFFER)
        OSTRAND_THROW_WIN(CallName(part), error);
    out += FormatPart(part, locale, flags, st, picture);
}

// `value` in decimal with at least `width` digits.
void AppendNumber(ustring& out, unsigned int value, int width)
{
    // An unsigned int has at most 10 decimal digits and the widths used in this file are at most
    // 3, so 16 slots always suffice.
    wchar_t digits[16];
    int n = 0;
    do
    {
        // Digits are collected least significant first, padded, then emitted in reverse: value 7
        // with width 3 collects "7", "0", "0" and appends "007". The do-while makes 0 produce "0".
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < width; ++n)
        digits[n] = L'0';
    while (n > 0)
        out += digits[--n];
}

// The codes whose text is one picture of GetDateFormatW or GetTimeFormatW; "#" selects the second.
struct PictureCode
{
    // The letter after "%" (or "%#") in a pattern.
    wchar_t code;
    EPart part;
    // The picture passed to the Windows call for the plain code; pictureWithoutZeros is used with
    // "#" and drops leading zeros, while name and AM/PM fields have the same picture in both
    // columns.
    const wchar_t* picture;
    const wchar_t* pictureWithoutZeros;
};

// Codes not found here are handled by the switch in CSystemTime::Format.
const PictureCode kPictureCodes[] = {
    {L'a', kDate, L"ddd", L"ddd"},   {L'A', kDate, L"dddd", L"dddd"}, {L'b', kDate, L"MMM", L"MMM"},
    {L'B', kDate, L"MMMM", L"MMMM"}, {L'd', kDate, L"dd", L"d"},      {L'H', kTime, L"HH", L"H"},
    {L'I', kTime, L"hh", L"h"},      {L'm', kDate, L"MM", L"M"},      {L'M', kTime, L"mm", L"m"},
    {L'p', kTime, L"tt", L"tt"},     {L'S', kTime, L"ss", L"s"},      {L'y', kDate, L"yy", L"y"},
    {L'Y', kDate, L"yyyy", L"yyyy"},
};

// A linear search over the 13 entries; NULL sends the code to that switch.
const PictureCode* FindPictureCode(wchar_t code)
{
    for (const PictureCode& entry : kPictureCodes)
        if (entry.code == code)
            return &entry;
    return NULL;
}
// Copies `pattern`, handing each "%c" or "%#c" to `onCode(out, c, withoutZeros)`; a pattern that ends in
// "%" or "%#" ends the text there. Both Format members share this walk.
template <class OnCode> ustring ExpandPattern(const wchar_t* pattern, OnCode onCode)
{
    ustring out;
    // A NULL pattern gives empty text rather than an error.
    if (pattern == NULL)
        return out;
    // A capacity guess: codes usually expand to more characters than they take up.
    out.reserve(std::wcslen(pattern) * 2);
    for (const wchar_t* p = pattern; *p != L'\0'; ++p)
    {
        if (*p != L'%')
        {
            out += *p;
            continue;
        }
        bool withoutZeros = false;
        // Steps onto the character after "%"; a "#" there is consumed so the code letter follows
        // it.
        if (*++p == L'#')
        {
            withoutZeros = true;
            ++p;
        }
        // Without this break the loop's ++p would step past the terminator of a pattern ending in
        // "%" or "%#".
        if (*p == L'\0')
            break;
        // "%%" also arrives here as code '%', which both callbacks turn into one literal percent
        // sign.
        onCode(out, *p, withoutZeros);
    }
    return out;
}

} // namespace

// CSystemTimeSpan --------------------------------------------------------------------------------------

CSystemTimeSpan::CSystemTimeSpan(WORD days, WORD hours, WORD minutes, WORD seconds, WORD milliseconds,
                                 bool negative)
{
    // Every part is at most 65535, so the total stays far below the 64-bit limit.
    const __int64 total =
        (((static_cast<__int64>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    // The span is kept as signed milliseconds: 1 day and 2 hours with `negative` set gives
    // -93,600,000.
    m_i64Span = negative ? -total : total;
}

// Defined through CSystemTime::operator-, so both constructions give the same millisecond count.
CSystemTimeSpan::CSystemTimeSpan(const CSystemTime& a, const CSystemTime& b) : m_i64Span((a - b).m_i64Span) {}

unsigned __int64 CSystemTimeSpan::Magnitude() const
{
    // In unsigned arithmetic, so that the most negative count has a magnitude too.
    const unsigned __int64 u = static_cast<unsigned __int64>(m_i64Span);
    // For INT64_MIN the negation 0 - u gives 2^63, which no signed value can hold.
    return m_i64Span < 0 ? 0 - u : u;
}

// All getters read the magnitude, so a span of 90,061,001 ms or its negative yields 1 day, 1 hour,
// 1 minute, 1 second and 1 millisecond; the sign is not in any of them.
WORD CSystemTimeSpan::GetDays() const
{
    return static_cast<WORD>(Magnitude() / kMillisecondsPerDay);
}

WORD CSystemTimeSpan::GetHours() const
{
    // Modulo 24 because whole days are reported by GetDays.
    return static_cast<WORD>(Magnitude() / 3600000 % 24);
}

WORD CSystemTimeSpan::GetMinutes() const
{
    return static_cast<WORD>(Magnitude() / 60000 % 60);
}

WORD CSystemTimeSpan::GetSeconds() const
{
    return static_cast<WORD>(Magnitude() / 1000 % 60);
}

WORD CSystemTimeSpan::GetMilliseconds() const
{
    return static_cast<WORD>(Magnitude() % 1000);
}

// Sums wrap around at the 64-bit limits, like the counts they add.
CSystemTimeSpan CSystemTimeSpan::operator+(const CSystemTimeSpan& other) const
{
    return CSystemTimeSpan(static_cast<__int64>(static_cast<unsigned __int64>(m_i64Span) +
                                                static_cast<unsigned __int64>(other.m_i64Span)));
}

CSystemTimeSpan CSystemTimeSpan::operator-(const CSystemTimeSpan& other) const
{
    return CSystemTimeSpan(static_cast<__int64>(static_cast<unsigned __int64>(m_i64Span) -
                                                static_cast<unsigned __int64>(other.m_i64Span)));
}

CSystemTimeSpan& CSystemTimeSpan::operator+=(const CSystemTimeSpan& other)
{
    // Defined through operator+ so the compound form wraps exactly like the plain one.
    return *this = *this + other;
}

CSystemTimeSpan& CSystemTimeSpan::operator-=(const CSystemTimeSpan& other)
{
    return *this = *this - other;
}

// CSystemTime: construction --------------------------------------------------------------------------

CSystemTime::CSystemTime(const FILETIME& ft)
{
    *this = ft;
}

// Delegates to the matching assignment operator, so construction and assignment convert alike.
CSystemTime::CSystemTime(const tm& t)
{
    *this = t;
}

// `seconds` counts from the Unix epoch, as operator=(const __int64&) reads it.
CSystemTime::CSystemTime(const __int64& seconds)
{
    *this = seconds;
}

CSystemTime::CSystemTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                         WORD milliseconds)
{
    m_st.wYear = year;
    m_st.wMonth = month;
    // wDayOfWeek is ignored on input; the round trip through FILETIME rejects impossible fields
    // (31 April throws) and writes the true day of the week into m_st.
    m_st.wDayOfWeek = 0;
    m_st.wDay = day;
    m_st.wHour = hour;
    m_st.wMinute = minute;
    m_st.wSecond = second;
    m_st.wMilliseconds = milliseconds;
    const FILETIME ft = ToFileTime(m_st);
    OSTRAND_CHECK_BOOL(::FileTimeToSystemTime(&ft, &m_st), L"FileTimeToSystemTime");
}

// Copied without any check, so invalid fields only surface at the next conversion, comparison or
// format.
CSystemTime& CSystemTime::operator=(const SYSTEMTIME& st)
{
    m_st = st;
    return *this;
}

CSystemTime& CSystemTime::operator=(const FILETIME& ft)
{
    SYSTEMTIME st;
    OSTRAND_CHECK_BOOL(::FileTimeToSystemTime(&ft, &st), L"FileTimeToSystemTime");
    m_st = st;
    return *this;
}

CSystemTime& CSystemTime::operator=(const tm& t)
{
    // tm counts years from 1900 and months from 0; tm_yday and tm_isdst are not read, and tm has
    // no milliseconds, hence the 0 below.
    m_st.wYear = static_cast<WORD>(t.tm_year + 1900);
    m_st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    m_st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    m_st.wDay = static_cast<WORD>(t.tm_mday);
    m_st.wHour = static_cast<WORD>(t.tm_hour);
    m_st.wMinute = static_cast<WORD>(t.tm_min);
    m_st.wSecond = static_cast<WORD>(t.tm_sec);
    m_st.wMilliseconds = 0;
    return *this;
}

CSystemTime& CSystemTime::operator=(const __int64& seconds)
{
    __int64 delta = 0;
    __int64 ticks = -1;
    // Seconds 1 gives kUnixEpochTicks + 10,000,000; seconds -11,644,473,600 gives tick 0, the
    // earliest FILETIME. An overflow leaves -1, which FromTicks rejects.
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &delta) ||
        __builtin_add_overflow(kUnixEpochTicks, delta, &ticks))
        ticks = -1;
    m_st = FromTicks(ticks);
    return *this;
}

void CSystemTime::Clear()
{
    // Year 0 is what Compare, RejectEmpty and ToFileTime treat as an empty time; the last of these
    // throws on it.
    m_st.wYear = 0;
    m_st.wMonth = 0;
    m_st.wDayOfWeek = 0;
    m_st.wDay = 0;
    m_st.wHour = 0;
    m_st.wMinute = 0;
    m_st.wSecond = 0;
    m_st.wMilliseconds = 0;
}

SYSTEMTIME CSystemTime::GetLocalTime()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return st;
}

SYSTEMTIME CSystemTime::GetSystemTime()
{
    SYSTEMTIME st;
    ::GetSystemTime(&st);
    return st;
}

// CSystemTime: conversions ---------------------------------------------------------------------------

CSystemTime::operator FILETIME() const
{
    // Throws for an empty or invalid time, as ToFileTime does.
    return ToFileTime(m_st);
}

CSystemTime::operator tm() const
{
    tm t = tm();
    t.tm_sec = m_st.wSecond;
    t.tm_min = m_st.wMinute;
    t.tm_hour = m_st.wHour;
    t.tm_mday = m_st.wDay;
    t.tm_mon = m_st.wMonth - 1;
    t.tm_year = m_st.wYear - 1900;
    t.tm_wday = m_st.wDayOfWeek;
    // DayOfYear is 0-based like tm_yday; it goes through ToFileTime, so an empty time throws here.
    t.tm_yday = DayOfYear(m_st);
    // -1 tells C library functions that daylight saving is unknown.
    t.tm_isdst = -1;
    return t;
}

CSystemTime::operator __int64() const
{
    // Division truncates toward zero; any count that comes out below 0 (times before the epoch)
    // maps to -1, the value time() uses for failure.
    const __int64 seconds = (Ticks(m_st) - kUnixEpochTicks) / kTicksPerSecond;
    return seconds < 0 ? -1 : seconds;
}

// These four helpers move the two 32-bit halves without arithmetic; the signed forms read a
// FILETIME with its top bit set as negative.
LARGE_INTEGER CSystemTime::FT2LI(const FILETIME& ft)
{
    LARGE_INTEGER li;
    li.LowPart = ft.dwLowDateTime;
    li.HighPart = static_cast<LONG>(ft.dwHighDateTime);
    return li;
}

ULARGE_INTEGER CSystemTime::FT2ULI(const FILETIME& ft)
{
    ULARGE_INTEGER uli;
    uli.LowPart = ft.dwLowDateTime;
    uli.HighPart = ft.dwHighDateTime;
    return uli;
}

FILETIME CSystemTime::LI2FT(const LARGE_INTEGER& li)
{
    FILETIME ft;
    ft.dwLowDateTime = li.LowPart;
    ft.dwHighDateTime = static_cast<DWORD>(li.HighPart);
    return ft;
}

FILETIME CSystemTime::ULI2FT(const ULARGE_INTEGER& uli)
{
    FILETIME ft;
    ft.dwLowDateTime = uli.LowPart;
    ft.dwHighDateTime = uli.HighPart;
    return ft;
}

// CSystemTime: comparison and arithmetic -------------------------------------------------------------

int CSystemTime::Compare(const SYSTEMTIME& other) const
{
    // Empty times (year 0) sort before all others and equal each other, and never reach
    // ToFileTime, which would throw on them.
    if (m_st.wYear == 0)
        return other.wYear != 0 ? -1 : 0;
    if (other.wYear == 0)
        return 1;
    // Any other invalid field throws here; CompareFileTime then returns -1, 0 or 1.
    const FILETIME a = ToFileTime(m_st);
    const FILETIME b = ToFileTime(other);
    return ::CompareFileTime(&a, &b);
}

// The tick difference is truncated toward zero to whole milliseconds: 15,000 ticks gives 1 ms and
// -15,000 gives -1.
CSystemTimeSpan CSystemTime::operator-(const CSystemTime& other) const
{
    // Both tick counts lie in [0, 2^63), so their difference cannot overflow.
    return CSystemTimeSpan((Ticks(m_st) - Ticks(other.m_st)) / kTicksPerMillisecond);
}

CSystemTime CSystemTime::operator+(const CSystemTimeSpan& span) const
{
    // A result outside the FILETIME range becomes -1 in AddMilliseconds and is rejected by
    // FromTicks.
    return CSystemTime(FromTicks(AddMilliseconds(Ticks(m_st), span.GetTimeSpan())));
}

CSystemTime CSystemTime::operator-(const CSystemTimeSpan& span) const
{
    const __int64 ms = span.GetTimeSpan();
    // The most negative span has no positive counterpart; subtracting it leaves the range anyway.
    const __int64 ticks = ms == INT64_MIN ? -1 : AddMilliseconds(Ticks(m_st), -ms);
    return CSystemTime(FromTicks(ticks));
}

CSystemTime& CSystemTime::operator+=(const CSystemTimeSpan& span)
{
    return *this = *this + span;
}

CSystemTime& CSystemTime::operator-=(const CSystemTimeSpan& span)
{
    return *this = *this - span;
}

// CSystemTime: time zones ----------------------------------------------------------------------------

DWORD CSystemTime::GetTimeZoneInformation(TIME_ZONE_INFORMATION& info) const
{
    // The returned state says whether standard or daylight time is in effect now; Format uses it
    // to pick the zone name.
    const DWORD state = ::GetTimeZoneInformation(&info);
    if (state == TIME_ZONE_ID_INVALID)
        OSTRAND_THROW_LAST_ERROR(L"GetTimeZoneInformation");
    return state;
}

void CSystemTime::SetTimeZoneInformation(const TIME_ZONE_INFORMATION& info)
{
    OSTRAND_CHECK_BOOL(::SetTimeZoneInformation(&info), L"SetTimeZoneInformation");
}

CSystemTime CSystemTime::UTCToLocal() const
{
    // FileTimeToLocalFileTime applies the bias in effect now, whatever the date of m_st; the
    // overloads taking TIME_ZONE_INFORMATION apply the zone's rules for that date.
    const FILETIME utc = ToFileTime(m_st);
    FILETIME local;
    OSTRAND_CHECK_BOOL(::FileTimeToLocalFileTime(&utc, &local), L"FileTimeToLocalFileTime");
    return CSystemTime(local);
}

CSystemTime CSystemTime::LocalToUTC() const
{
    const FILETIME local = ToFileTime(m_st);
    FILETIME utc;
    OSTRAND_CHECK_BOOL(::LocalFileTimeToFileTime(&local, &utc), L"LocalFileTimeToFileTime");
    return CSystemTime(utc);
}

CSystemTime CSystemTime::UTCToLocal(const TIME_ZONE_INFORMATION& info) const
{
    // Works on m_st directly, without the ToFileTime check the other overload makes.
    SYSTEMTIME local;
    OSTRAND_CHECK_BOOL(::SystemTimeToTzSpecificLocalTime(&info, &m_st, &local),
                       L"SystemTimeToTzSpecificLocalTime");
    return CSystemTime(local);
}

CSystemTime CSystemTime::LocalToUTC(const TIME_ZONE_INFORMATION& info) const
{
    SYSTEMTIME utc;
    OSTRAND_CHECK_BOOL(::TzSpecificLocalTimeToSystemTime(&info, &m_st, &utc),
                       L"TzSpecificLocalTimeToSystemTime");
    return CSystemTime(utc);
}

// CSystemTime: formatting ----------------------------------------------------------------------------

ustring CSystemTime::GetDateFormatW(DWORD locale, DWORD flags, const wchar_t* picture) const
{
    // With `picture` NULL the Windows call uses the locale format chosen by `flags`.
    return FormatPart(kDate, locale, flags, m_st, picture);
}

ustring CSystemTime::GetTimeFormatW(DWORD locale, DWORD flags, const wchar_t* picture) const
{
    return FormatPart(kTime, locale, flags, m_st, picture);
}

ustring CSystemTime::Format(DWORD locale, const wchar_t* pattern) const
{
    // The codes follow strftime: table codes become one Windows picture each, the rest are
    // computed below.
    return ExpandPattern(
        pattern,
        [&](ustring& out, wchar_t code, bool withoutZeros)
        {
            // Table codes always format with flags 0, since a picture is given.
            if (const PictureCode* entry = FindPictureCode(code))
            {
                AppendPart(out, entry->part, locale, 0, m_st,
                           withoutZeros ? entry->pictureWithoutZeros : entry->picture);
                return;
            }
            switch (code)
            {
            case L'c':
                // "%c" is the short date, a space and the locale's default time; "#" switches to
                // the long date, as with "%x".
                AppendPart(out, kDate, locale, withoutZeros ? DATE_LONGDATE : DATE_SHORTDATE, m_st, NULL);
                out += L' ';
                AppendPart(out, kTime, locale, 0, m_st, NULL);
                break;
            case L'x':
                AppendPart(out, kDate, locale, withoutZeros ? DATE_LONGDATE : DATE_SHORTDATE, m_st, NULL);
                break;
            case L'X':
                AppendPart(out, kTime, locale, 0, m_st, NULL);
                break;
            case L'j':
                // 1-based day of the year: the fifth day gives "005", or "5" with "#".
                AppendNumber(out, static_cast<unsigned int>(DayOfYear(m_st) + 1), withoutZeros ? 1 : 3);
                break;
            case L'U':
            case L'W':
            {
                const int day = DayOfYear(m_st);
                // The constructor validates the date and fills in wDayOfWeek, 0 being Sunday.
                const int firstWeekDay = CSystemTime(m_st.wYear, 1, 1, 0, 0, 0, 0).m_st.wDayOfWeek;
                // "%U" counts weeks from Sunday and "%W" from Monday; days before the first such
                // day are week 0. A year starting on Monday with "%U": (0 + 1 + 0) / 7 = 0 on its
                // first day, and its sixth day (day 6, a Sunday) gives 7 / 7 = 1.
                const int shift = code == L'U' ? 6 : 5;
                AppendNumber(out, static_cast<unsigned int>((day + 1 + (firstWeekDay + shift) % 7) / 7),
                             withoutZeros ? 1 : 2);
                break;
            }
            case L'w':
                // Uses wDayOfWeek as stored in m_st, which is not recomputed after operator=(const
                // SYSTEMTIME&).
                AppendNumber(out, m_st.wDayOfWeek, 1);
                break;
            case L'z':
            case L'Z':
            {
                TIME_ZONE_INFORMATION info;
                const DWORD state = GetTimeZoneInformation(info);
                // Both codes give the name of the system's current zone, chosen by whether
                // daylight time is in effect now rather than at the date of m_st.
                out += state == TIME_ZONE_ID_DAYLIGHT ? info.DaylightName : info.StandardName;
                break;
            }
            case L'%':
                out += L'%';
                break;
            default: // unknown codes produce nothing
                break;
            }
        });
}

ustring CSystemTimeSpan::Format(const wchar_t* pattern) const
{
    return ExpandPattern(pattern,
                         [&](ustring& out, wchar_t code, bool withoutZeros)
                         {
                             switch (code)
                             {
                             // Days are not padded; "%D %H:%M:%S.%m" turns 90,061,001 ms into "1
                             // 01:01:01.001".
                             case L'D':
                                 AppendNumber(out, GetDays(), 1);
                                 break;
                             case L'H':
                                 AppendNumber(out, GetHours(), withoutZeros ? 1 : 2);
                                 break;
                             case L'M':
                                 AppendNumber(out, GetMinutes(), withoutZeros ? 1 : 2);
                                 break;
                             case L'S':
                                 AppendNumber(out, GetSeconds(), withoutZeros ? 1 : 2);
                                 break;
                             case L'm':
                                 AppendNumber(out, GetMilliseconds(), withoutZeros ? 1 : 3);
                                 break;
                             case L's':
                                 // The sign code writes "-" when GetSign() is true, "+" otherwise
                                 // only with "%#s", and nothing for a plain "%s".
                                 if (GetSign())
                                     out += L'-';
                                 else if (withoutZeros)
                                     out += L'+';
                                 break;
                             case L'%':
                                 out += L'%';
                                 break;
                             default:
                                 break;
                             }
                         });
}

} // namespace ostrand
