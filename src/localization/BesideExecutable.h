// The one-time load of the process-wide tables from files beside the executable.
#pragma once

#include <ostrand/localization/LanguageFile.h>

namespace ostrand
{
namespace detail
{
// Loads the file `name` + `ext` in the executable's folder into `table`. A missing file, an
// unreadable executable path or a damaged file leave the table empty; nothing is thrown.
void LoadBesideExecutable(CLanguageFile& table, const wchar_t* name, const wchar_t* ext) noexcept;
} // namespace detail
} // namespace ostrand
