// Where CLogFile::Open puts a log file, for the log file server's choice of a free name.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

namespace ostrand
{
namespace detail
{
// The path that CLogFile::Open(fileName) opens: a name without a slash or backslash in the folder
// "_Debug" of the user's documents folder (created when missing), any other name as it stands. Throws
// CWinException when the documents folder cannot be found.
ustring LogFilePath(const wchar_t* fileName);
} // namespace detail
} // namespace ostrand
