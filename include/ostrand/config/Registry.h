// Registry helpers: one value or one list of names per call.
//
// Functions in this file: RegCreateKeyW, RegDeleteKeyW, RegDeleteValueW, RegEnumSubKeys, RegEnumValues,
// RegGetDefaultKeyName, RegGetValueW, RegWriteValue.
//
// Each function opens the key below `key` (a root such as HKEY_CURRENT_USER or an open key) at `subkey`,
// does its work and closes the key again. None throws: the result is true when every registry call made
// succeeded, false otherwise, and the Win32 error is not passed on. On failure the DWORD and string
// readers leave the caller's default in place, the binary reader and the enumerators leave an empty
// vector and RegGetDefaultKeyName an empty name. A null or empty value name is the key's default value.
// Keys that may be created are opened for query and set only; keys that are read, for query only.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <vector>

namespace ostrand
{

// Creates the sub-key (or opens it when it exists) and closes it.
OSTRAND_API bool RegCreateKeyW(HKEY key, const wchar_t* subkey);
// Deletes the sub-key; a key that still has sub-keys is not deleted (false).
OSTRAND_API bool RegDeleteKeyW(HKEY key, const wchar_t* subkey);
// Deletes one value. The sub-key is created when it is missing (and the result is then false).
OSTRAND_API bool RegDeleteValueW(HKEY key, const wchar_t* subkey, const wchar_t* name);

// The names of the sub-keys / of the values, in the registry's order. An empty key gives true and an
// empty vector. A failure in the middle of the walk gives false with the names read so far.
OSTRAND_API bool RegEnumSubKeys(HKEY key, const wchar_t* subkey, std::vector<ustring>& names);
OSTRAND_API bool RegEnumValues(HKEY key, const wchar_t* subkey, std::vector<ustring>& names);

// The library's key path for an application, without a root: "SOFTWARE\company\product[\section]".
// A null `company` stands for "Zendal", a null `product` for the running executable's base name
// (false, and an empty name, when that cannot be read). Callers put the path under HKEY_CURRENT_USER.
OSTRAND_API bool RegGetDefaultKeyName(const wchar_t* company, const wchar_t* product, const wchar_t* section,
                                      ustring& keyName);

// A REG_DWORD of exactly 4 bytes; any other type or size gives false and leaves `defaultValue`.
OSTRAND_API bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name, unsigned long& value,
                              unsigned long defaultValue);
// A REG_BINARY value's bytes; any other type gives false and an empty vector.
OSTRAND_API bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name,
                              std::vector<unsigned char>& data);
// A REG_SZ or REG_EXPAND_SZ value (not expanded), cut at its first zero; one stored without terminator is
// read whole. Any other type gives false and leaves `defaultText` (empty when null).
OSTRAND_API bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name, ustring& text,
                              const wchar_t* defaultText);

// Writes a REG_SZ with its terminating zero / a REG_DWORD, creating the sub-key when it is missing.
OSTRAND_API bool RegWriteValue(HKEY key, const wchar_t* subkey, const wchar_t* name, const wchar_t* text);
OSTRAND_API bool RegWriteValue(HKEY key, const wchar_t* subkey, const wchar_t* name, unsigned long value);

} // namespace ostrand
