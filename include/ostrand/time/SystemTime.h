// Time points and spans, their conversions, time zones and formatting.
//
// Classes in this file: CSystemTime, CSystemTimeSpan.
//
// CSystemTime is a calendar time with millisecond resolution, stored as exactly one SYSTEMTIME and
// computed on through FILETIME (100-ns ticks since 1601-01-01). A year of 0 marks an empty time, one
// that is not set: it compares earlier than every real time, and every conversion or arithmetic on it
// throws. Times taken from a SYSTEMTIME or a tm are not checked when stored; the check happens at the
// first conversion to FILETIME.
//
// CSystemTimeSpan is a signed count of milliseconds. Its parts (days, hours ...) are taken from the
// absolute value; the sign is only in GetSign.
//
// Failures: every failed Win32 call throws CWinException with the call's name ("SystemTimeToFileTime",
// "FileTimeToSystemTime", "GetDateFormat" ...), the error from GetLastError and the file "SystemTime".
//
// Threads: no internal state beyond the value; one object is used by one thread at a time.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <ctime>

namespace ostrand
{

class CSystemTime;

class OSTRAND_API CSystemTimeSpan
{
public:
    CSystemTimeSpan() : m_i64Span(0) {}
    explicit CSystemTimeSpan(__int64 milliseconds) : m_i64Span(milliseconds) {}
    // (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds, negated when
    // `negative`. The parts need not be in their usual ranges (90 minutes are fine).
    CSystemTimeSpan(WORD days, WORD hours, WORD minutes, WORD seconds, WORD milliseconds, bool negative);
    // a - b, as CSystemTime::operator-.
    CSystemTimeSpan(const CSystemTime& a, const CSystemTime& b);

    __int64 GetTimeSpan() const { return m_i64Span; }
    __int64 GetTotalMilliseconds() const { return m_i64Span; }
    void SetTimeSpan(__int64 milliseconds) { m_i64Span = milliseconds; }

    bool GetSign() const { return m_i64Span < 0; } // true when negative
    WORD GetDays() const;                          // |span| / 86,400,000, cut to 16 bits
    WORD GetHours() const;                         // 0 to 23
    WORD GetMinutes() const;                       // 0 to 59
    WORD GetSeconds() const;                       // 0 to 59
    WORD GetMilliseconds() const;                  // 0 to 999

    CSystemTimeSpan operator+(const CSystemTimeSpan& other) const;
    CSystemTimeSpan operator-(const CSystemTimeSpan& other) const;
    CSystemTimeSpan& operator+=(const CSystemTimeSpan& other);
    CSystemTimeSpan& operator-=(const CSystemTimeSpan& other);

    bool operator==(const CSystemTimeSpan& other) const { return m_i64Span == other.m_i64Span; }
    bool operator!=(const CSystemTimeSpan& other) const { return m_i64Span != other.m_i64Span; }
    bool operator<(const CSystemTimeSpan& other) const { return m_i64Span < other.m_i64Span; }
    bool operator<=(const CSystemTimeSpan& other) const { return m_i64Span <= other.m_i64Span; }
    bool operator>(const CSystemTimeSpan& other) const { return m_i64Span > other.m_i64Span; }
    bool operator>=(const CSystemTimeSpan& other) const { return m_i64Span >= other.m_i64Span; }

    // Codes: %D days, %H hours, %M minutes, %S seconds (two digits), %m milliseconds (three digits),
    // %s the sign ("-" or nothing), %% a percent sign. "%#" drops the leading zeros, and %#s writes "+"
    // for a span that is not negative. Unknown codes and a trailing "%" produce nothing; a null pattern
    // gives the empty text. -90,061,001 ms by "%s%D %H:%M:%S.%m" gives "-1 01:01:01.001".
    ustring Format(const wchar_t* pattern) const;

private:
    unsigned __int64 Magnitude() const;

    __int64 m_i64Span;
};

class OSTRAND_API CSystemTime
{
public:
    // Construction and assignment
    CSystemTime() { Clear(); }                      // the empty time
    CSystemTime(const SYSTEMTIME& st) : m_st(st) {} // copied unchecked
    // FileTimeToSystemTime; throws "FileTimeToSystemTime".
    CSystemTime(const FILETIME& ft);
    // Year tm_year + 1900, month tm_mon + 1, day of week tm_wday, milliseconds 0; unchecked.
    CSystemTime(const tm& t);
    // `seconds` after 1970-01-01 00:00:00.000, no time-zone shift; throws "FileTimeToSystemTime" when
    // the result is out of range.
    CSystemTime(const __int64& seconds);
    // Validated and normalised through FILETIME, which also fills in the day of week; invalid parts throw
    // "SystemTimeToFileTime".
    CSystemTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds);

    CSystemTime& operator=(const SYSTEMTIME& st);
    CSystemTime& operator=(const FILETIME& ft);
    CSystemTime& operator=(const tm& t);
    CSystemTime& operator=(const __int64& seconds);

    void Clear();

    static SYSTEMTIME GetLocalTime();
    static SYSTEMTIME GetSystemTime(); // UTC

    // Conversions
    // SystemTimeToFileTime; throws "SystemTimeToFileTime" for an invalid or empty time.
    operator FILETIME() const;
    operator SYSTEMTIME() const { return m_st; }
    operator SYSTEMTIME*() { return &m_st; }
    operator const SYSTEMTIME*() const { return &m_st; }
    // tm_yday counts whole days since 1 January (0 for 1 January); tm_wday is the stored day of week;
    // tm_isdst is -1. Throws "SystemTimeToFileTime" for an invalid date.
    operator tm() const;
    // Whole seconds since 1970-01-01 00:00:00.000, the fraction dropped toward zero; -1 for every time
    // before 1970 (so 1969-12-31 23:59:59.500 gives 0).
    operator __int64() const;

    // Comparison: an empty time is equal to another empty time and earlier than any other. Two real
    // times compare through FILETIME, which throws "SystemTimeToFileTime" for an invalid one.
    int Compare(const SYSTEMTIME& other) const; // -1, 0 or 1
    bool operator==(const SYSTEMTIME& other) const { return Compare(other) == 0; }
    bool operator!=(const SYSTEMTIME& other) const { return Compare(other) != 0; }
    bool operator<(const SYSTEMTIME& other) const { return Compare(other) < 0; }
    bool operator<=(const SYSTEMTIME& other) const { return Compare(other) <= 0; }
    bool operator>(const SYSTEMTIME& other) const { return Compare(other) > 0; }
    bool operator>=(const SYSTEMTIME& other) const { return Compare(other) >= 0; }

    // Arithmetic. The difference is in milliseconds, truncated toward zero. Adding or subtracting a span
    // throws "FileTimeToSystemTime" when the result leaves the range of SYSTEMTIME.
    CSystemTimeSpan operator-(const CSystemTime& other) const;
    CSystemTime operator+(const CSystemTimeSpan& span) const;
    CSystemTime operator-(const CSystemTimeSpan& span) const;
    CSystemTime& operator+=(const CSystemTimeSpan& span);
    CSystemTime& operator-=(const CSystemTimeSpan& span);

    // Time zones
    // 0 unknown, 1 standard time, 2 daylight time; throws "GetTimeZoneInformation". The object's own
    // time is not used.
    DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION& info) const;
    // Changes the system's time zone (needs the time-zone privilege); throws "SetTimeZoneInformation".
    void SetTimeZoneInformation(const TIME_ZONE_INFORMATION& info);
    // With the machine's zone, using the offset in force now (not the one of this date).
    CSystemTime UTCToLocal() const; // throws "FileTimeToLocalFileTime"
    CSystemTime LocalToUTC() const; // throws "LocalFileTimeToFileTime"
    // With the rules of `info` for this date.
    CSystemTime UTCToLocal(const TIME_ZONE_INFORMATION& info) const; // "SystemTimeToTzSpecificLocalTime"
    CSystemTime LocalToUTC(const TIME_ZONE_INFORMATION& info) const; // "TzSpecificLocalTimeToSystemTime"

    // Formatting
    // strftime-like codes, each produced through GetDateFormatW/GetTimeFormatW for `locale`, so names,
    // digits and designators are the locale's: %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y
    // %Y %z %Z %%; "%#" drops leading zeros (and gives the long date in %c and %x). %z and %Z give the
    // name of the machine's zone in its current state. Unknown codes and a trailing "%" or "%#"
    // produce nothing; a null pattern gives the empty text. A code that needs the date or time of an
    // empty or invalid time throws: "GetDateFormat", "GetTimeFormat", or "SystemTimeToFileTime" for
    // %j, %U and %W.
    ustring Format(DWORD locale, const wchar_t* pattern) const;
    // The date part by `picture` (null: `flags` chooses the locale's format). Throws "GetDateFormat",
    // also for an empty time.
    ustring GetDateFormatW(DWORD locale, DWORD flags, const wchar_t* picture) const;
    // The time part likewise; throws "GetTimeFormat", also for an empty time.
    ustring GetTimeFormatW(DWORD locale, DWORD flags, const wchar_t* picture) const;

protected:
    static LARGE_INTEGER FT2LI(const FILETIME& ft);
    static ULARGE_INTEGER FT2ULI(const FILETIME& ft);
    static FILETIME LI2FT(const LARGE_INTEGER& li);
    static FILETIME ULI2FT(const ULARGE_INTEGER& uli);

private:
    SYSTEMTIME m_st;
};

} // namespace ostrand
