/*
 * Thin wrappers over the Win32 registry that report success as bool and close each key they open
 * through unique_hkey. Writes and value deletion open the key with CreateKey, which also creates a
 * missing key with query and set access. Reads open with query or read access only and fail when
 * the key is absent. Each value read first asks QueryValue for the type and byte size and checks
 * them, then reads into a buffer of that size and checks the type again. EnumNames serves both
 * sub-key and value enumeration, which differ only in the call that fetches one name by index.
 */
#include "internal/platform.h"
#include <ostrand/config/Registry.h>
#include <ostrand/system/File.h>

#include <ostrand/errors/Exception.h>

#include "internal/unique_any.h"

#include <cwchar>

namespace ostrand
{
namespace
{

const REGSAM kCreateAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

LSTATUS CreateKey(HKEY key, const wchar_t* subkey, detail::unique_hkey& opened)
{
    return ::RegCreateKeyExW(key, subkey, 0, NULL, 0, kCreateAccess, NULL, opened.put(), NULL);
}

// Walks the names of sub-keys or values with `next(index, buffer, capacity)`, which returns the status
// and leaves the name's length in capacity. ERROR_MORE_DATA (a value name beyond 255 characters) is read
// again with the largest capacity the registry allows.
template <class Next> bool EnumNames(HKEY key, const wchar_t* subkey, std::vector<ustring>& names, Next next)
{
    names.clear();
    detail::unique_hkey opened;
    if (::RegOpenKeyExW(key, subkey, 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> name(256);
    for (DWORD index = 0;; ++index)
    {
        DWORD capacity = static_cast<DWORD>(name.size());
        LSTATUS status = next(opened.get(), index, name.data(), capacity);
        // A name longer than 255 characters gives ERROR_MORE_DATA with 256 slots. The single retry
        // uses 16384 slots, and a second ERROR_MORE_DATA ends the walk with false.
        if (status == ERROR_MORE_DATA && name.size() < 16384)
        {
            name.resize(16384);
            capacity = static_cast<DWORD>(name.size());
            status = next(opened.get(), index, name.data(), capacity);
        }
        if (status == ERROR_NO_MORE_ITEMS)
            return true;
        if (status != ERROR_SUCCESS)
            return false;
        // On success, capacity holds the name's length without its terminating zero, so a name
        // "Run" is stored as three characters.
        names.push_back(ustring(name.data(), capacity));
    }
}

// Opens for query and asks for the type and the size in bytes.
LSTATUS QueryValue(HKEY key, const wchar_t* subkey, const wchar_t* name, detail::unique_hkey& opened,
                   DWORD& type, DWORD& size)
{
    LSTATUS status = ::RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE, opened.put());
    if (status == ERROR_SUCCESS)
        status = ::RegQueryValueExW(opened.get(), name, NULL, &type, NULL, &size);
    return status;
}

} // namespace

bool RegCreateKeyW(HKEY key, const wchar_t* subkey)
{
    detail::unique_hkey opened;
    return CreateKey(key, subkey, opened) == ERROR_SUCCESS;
}

bool RegDeleteKeyW(HKEY key, const wchar_t* subkey)
{
    return ::RegDeleteKeyW(key, subkey) == ERROR_SUCCESS;
}

bool RegDeleteValueW(HKEY key, const wchar_t* subkey, const wchar_t* name)
{
    detail::unique_hkey opened;
    // A missing key is created before the value deletion is tried.
    return CreateKey(key, subkey, opened) == ERROR_SUCCESS &&
           ::RegDeleteValueW(opened.get(), name) == ERROR_SUCCESS;
}

bool RegEnumSubKeys(HKEY key, const wchar_t* subkey, std::vector<ustring>& names)
{
    return EnumNames(key, subkey, names,
                     [](HKEY opened, DWORD index, wchar_t* name, DWORD& capacity)
                     { return ::RegEnumKeyExW(opened, index, name, &capacity, NULL, NULL, NULL, NULL); });
}

bool RegEnumValues(HKEY key, const wchar_t* subkey, std::vector<ustring>& names)
{
    return EnumNames(key, subkey, names,
                     [](HKEY opened, DWORD index, wchar_t* name, DWORD& capacity)
                     { return ::RegEnumValueW(opened, index, name, &capacity, NULL, NULL, NULL, NULL); });
}

bool RegGetDefaultKeyName(const wchar_t* company, const wchar_t* product, const wchar_t* section,
                          ustring& keyName)
{
    keyName.clear();
    ustring productName;
    // With no product, the running module's file name without folder or extension is used:
    // "C:\App\tool.exe" gives "tool". Any CStdException from the file calls gives false.
    if (product == NULL)
    {
        try
        {
            ustring path, drive, dir, ext;
            CFile::GetModuleFileNameW(NULL, path, true);
            CFile::SplitPath(path.c_str(), drive, dir, productName, ext);
        }
        catch (const CStdException&)
        {
            return false;
        }
        product = productName.c_str();
    }
    // A null company is replaced by a fixed default name.
    if (company == NULL)
        company = L"Zendal";
    // Example: company "A", product "B" and section "C" give "SOFTWARE\A\B\C"; without a section
    // the last part is left out.
    if (section != NULL)
        keyName.sprintf(L"SOFTWARE\\%ls\\%ls\\%ls", company, product, section);
    else
        keyName.sprintf(L"SOFTWARE\\%ls\\%ls", company, product);
    return true;
}

bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name, unsigned long& value,
                  unsigned long defaultValue)
{
    value = defaultValue;
    detail::unique_hkey opened;
    DWORD type = 0, size = 0;
    // Only a REG_DWORD of exactly 4 bytes is read; otherwise value keeps the default and false
    // comes back.
    if (QueryValue(key, subkey, name, opened, type, size) != ERROR_SUCCESS || type != REG_DWORD || size != 4)
        return false;
    DWORD data = 0;
    // The type and size are checked again because the value may change between the two queries.
    if (::RegQueryValueExW(opened.get(), name, NULL, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != 4)
        return false;
    value = data;
    return true;
}

bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name, std::vector<unsigned char>& data)
{
    data.clear();
    detail::unique_hkey opened;
    DWORD type = 0, size = 0;
    if (QueryValue(key, subkey, name, opened, type, size) != ERROR_SUCCESS || type != REG_BINARY)
        return false;
    std::vector<unsigned char> bytes(size);
    // An empty REG_BINARY value skips the second read and returns true with no bytes.
    if (size > 0 &&
        (::RegQueryValueExW(opened.get(), name, NULL, &type, bytes.data(), &size) != ERROR_SUCCESS ||
         type != REG_BINARY))
        return false;
    // The second read may report fewer bytes than the first, so the vector is trimmed to what was
    // actually written.
    bytes.resize(size);
    data.swap(bytes);
    return true;
}

bool RegGetValueW(HKEY key, const wchar_t* subkey, const wchar_t* name, ustring& text,
                  const wchar_t* defaultText)
{
    text = defaultText;
    detail::unique_hkey opened;
    DWORD type = 0, size = 0;
    if (QueryValue(key, subkey, name, opened, type, size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // An odd byte count (a value written by hand) still fits: round up to whole characters.
    std::vector<wchar_t> buffer((size + 1) / 2 + 1, L'\0');
    // The last character is kept out of the offered byte count, so the text always ends with a
    // zero. Example: a size of 7 gives (7 + 1) / 2 + 1 = 5 characters, and 8 bytes are offered.
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    // A zero-byte value skips the read and yields an empty string with true, not the default text.
    if (size > 0 && (::RegQueryValueExW(opened.get(), name, NULL, &type,
                                        reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS ||
                     (type != REG_SZ && type != REG_EXPAND_SZ)))
        return false;
    text = ustring(buffer.data());
    return true;
}

bool RegWriteValue(HKEY key, const wchar_t* subkey, const wchar_t* name, const wchar_t* text)
{
    if (text == NULL)
        text = L"";
    detail::unique_hkey opened;
    // The count includes the terminating zero; a null text is stored as an empty string.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    return CreateKey(key, subkey, opened) == ERROR_SUCCESS &&
           ::RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
               ERROR_SUCCESS;
}

bool RegWriteValue(HKEY key, const wchar_t* subkey, const wchar_t* name, unsigned long value)
{
    detail::unique_hkey opened;
    const DWORD data = value;
    return CreateKey(key, subkey, opened) == ERROR_SUCCESS &&
           ::RegSetValueExW(opened.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                            sizeof data) == ERROR_SUCCESS;
}

} // namespace ostrand
