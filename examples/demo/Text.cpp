/*
 * Loads the demo's resource strings through the library's translator and prints them, and formats
 * numbers, durations and times in the user's locale. Format loads its format text with Text, then
 * hands the variable arguments to vsprintf.
 */
#include "Text.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

using namespace ostrand;

namespace demo
{

ustring Text(unsigned int id)
{
    ustring text;
    // The null module handle is the executable, so the strings come from the demo's own string
    // table.
    text.xload(::GetModuleHandleW(NULL), id);
    return text;
}

ustring Format(unsigned int id, ...)
{
    const ustring format = Text(id);
    ustring text;
    va_list args;
    va_start(args, id);
    text.vsprintf(format.c_str(), args);
    va_end(args);
    return text;
}

void Print(const ustring& line)
{
    std::fputws(line.c_str(), stdout);
    std::fputws(L"\n", stdout);
    std::fflush(stdout);
}

void PrintEmptyLine()
{
    Print(ustring());
}

ustring Count(unsigned __int64 value)
{
    return ustring::ui64toa(value);
}

ustring Duration(const CSystemTimeSpan& span)
{
    // The largest non-zero unit picks the format: 0 days, 0 hours and 2 minutes give
    // IDS_SPAN_MINUTES.
    unsigned int id = IDS_SPAN_SECONDS;
    if (span.GetDays() > 0)
        id = IDS_SPAN_DAYS;
    else if (span.GetHours() > 0)
        id = IDS_SPAN_HOURS;
    else if (span.GetMinutes() > 0)
        id = IDS_SPAN_MINUTES;
    return span.Format(Text(id).c_str());
}

ustring DateTime(const CSystemTime& local)
{
    return local.Format(LOCALE_USER_DEFAULT, L"%#x %X");
}

ustring TimeOfDay(const CSystemTime& local)
{
    return local.Format(LOCALE_USER_DEFAULT, L"%X");
}

ustring Widen(const std::string& utf8)
{
    return ustring::MultiByteToWideChar(utf8, CP_UTF8, 0);
}

} // namespace demo
