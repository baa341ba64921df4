// What the demo shows the user: its own resource texts, passed through the translator, and numbers,
// times and durations in the user's locale.
#pragma once

#include <ostrand/ostrand.h>

#include "resource.h"

namespace demo
{

// Resource string `id` of the demo, translated (ustring::xload).
ostrand::ustring Text(unsigned int id);
// Resource string `id`, translated, used as a wide printf format.
ostrand::ustring Format(unsigned int id, ...);

// One line on the standard output, UTF-8 (or the console's own wide output), flushed so that it keeps
// its place among the error reports written to the standard error stream.
void Print(const ostrand::ustring& line);
void PrintEmptyLine();

// 1234567 as the user's locale writes it ("1,234,567" in en-US).
ostrand::ustring Count(unsigned __int64 value);
// A duration, as long as it needs to be: "3.021 s", "2 min 5 s", "1 h 2 min", "3 d 4 h".
ostrand::ustring Duration(const ostrand::CSystemTimeSpan& span);
// The long date and the time in the user's locale.
ostrand::ustring DateTime(const ostrand::CSystemTime& local);
// The time of day in the user's locale.
ostrand::ustring TimeOfDay(const ostrand::CSystemTime& local);

ostrand::ustring Widen(const std::string& utf8);

} // namespace demo
