/*
 * Loads Setupapi.dll at construction and binds four SetupDi entry points, the device-property one
 * as optional; GetDeviceProperty fails with ERROR_INVALID_FUNCTION while that pointer is NULL. The
 * text readers use the two-call pattern: a size query without a buffer, then a read into storage
 * of exactly that size. ReadText holds that pattern once, along with a type check, for both the
 * registry-property and the device-property readers. On failure the output is left empty and the
 * API's last error is kept, except for the failures that ReadText maps to invalid parameter.
 */
#include "internal/platform.h"
#include <ostrand/system/SetupAPI.h>

#include <algorithm>
#include <cstring>

namespace ostrand
{

namespace
{
// A failed size query or a property of the wrong type: what the text readers report for both.
BOOL InvalidParameter()
{
    ::SetLastError(ERROR_INVALID_PARAMETER);
    // FALSE is returned so callers can write `return InvalidParameter();`.
    return FALSE;
}
} // namespace

CSetupAPI::CSetupAPI()
    : CLibrary(L"Setupapi.dll"), m_pfnGetDeviceInstanceId(NULL), m_pfnGetDeviceInterfaceDetail(NULL),
      m_pfnGetDeviceRegistryProperty(NULL), m_pfnGetDeviceProperty(NULL)
{
    GetProcAddress(L"SetupDiGetDeviceInstanceIdW", m_pfnGetDeviceInstanceId, true);
    GetProcAddress(L"SetupDiGetDeviceInterfaceDetailW", m_pfnGetDeviceInterfaceDetail, true);
    GetProcAddress(L"SetupDiGetDeviceRegistryPropertyW", m_pfnGetDeviceRegistryProperty, true);
    GetProcAddress(L"SetupDiGetDevicePropertyW", m_pfnGetDeviceProperty, false);
}

CSetupAPI::~CSetupAPI() {}

BOOL CSetupAPI::GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, ustring& id)
{
    id.clear();
    DWORD needed = 0;
    // Without a buffer the call only reports the length in characters. ERROR_INSUFFICIENT_BUFFER
    // is the expected outcome here; any other failure is real.
    if (!m_pfnGetDeviceInstanceId(set, device, NULL, 0, &needed) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return FALSE;
    if (needed == 0)
        return TRUE;
    id.resize(needed);
    const BOOL ok = m_pfnGetDeviceInstanceId(set, device, &id[0], needed, NULL);
    // The API's error is saved before the string is trimmed or cleared and then restored, so the
    // caller sees that error.
    const DWORD error = ::GetLastError();
    if (ok)
        id.trim_right(L'\0');
    else
        id.clear();
    ::SetLastError(error);
    return ok;
}

BOOL CSetupAPI::GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* deviceInterface,
                                         std::vector<unsigned char>& detail, SP_DEVINFO_DATA* device)
{
    detail.clear();
    DWORD needed = 0;
    if (!m_pfnGetDeviceInterfaceDetail(set, deviceInterface, NULL, 0, &needed, NULL) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return FALSE;
    // At least 8 bytes are allocated so the cbSize field fits even when the size query reports
    // less.
    detail.assign(std::max<DWORD>(needed, 8), 0);
    // cbSize of SP_DEVICE_INTERFACE_DETAIL_DATA_W is the fixed part's size on 64-bit Windows.
    const DWORD cbSize = 8;
    std::memcpy(detail.data(), &cbSize, sizeof(cbSize));
    return m_pfnGetDeviceInterfaceDetail(set, deviceInterface,
                                         reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(detail.data()),
                                         static_cast<DWORD>(detail.size()), NULL, device);
}

BOOL CSetupAPI::GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                          BYTE* buffer, DWORD size, DWORD* sizeNeeded)
{
    return m_pfnGetDeviceRegistryProperty(set, device, property, type, buffer, size, sizeNeeded);
}

BOOL CSetupAPI::GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key,
                                  DEVPROPTYPE* type, BYTE* buffer, DWORD size, DWORD* sizeNeeded, DWORD flags)
{
    // The function is optional and may be absent from the loaded DLL.
    if (m_pfnGetDeviceProperty == NULL)
    {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    return m_pfnGetDeviceProperty(set, device, key, type, buffer, size, sizeNeeded, flags);
}

// `query(type, buffer, size, sizeNeeded)` is the raw reader of one property; the text is read whole,
// trailing zeros included.
template <class Query> BOOL CSetupAPI::ReadText(Query query, ULONG wantedType, ustring& text)
{
    text.clear();
    ULONG type = 0;
    DWORD needed = 0;
    // Any failure of the size query other than insufficient buffer is reported as invalid
    // parameter, and the API's own error is discarded.
    if (!query(&type, static_cast<BYTE*>(NULL), 0, &needed) && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return InvalidParameter();
    // The size query also fills in type, so a property of another kind, such as a REG_DWORD read
    // as text, fails before any buffer is allocated.
    if (type != wantedType)
        return InvalidParameter();
    // needed is in bytes and each wide unit takes two: 26 bytes gives 13 units, terminator
    // included. An odd byte count drops its last byte.
    const DWORD characters = needed / 2;
    if (characters == 0)
        return TRUE;
    text.resize(characters);
    const BOOL ok =
        query(&type, reinterpret_cast<BYTE*>(&text[0]), characters * 2, static_cast<DWORD*>(NULL));
    if (!ok)
    {
        const DWORD error = ::GetLastError();
        text.clear();
        ::SetLastError(error);
    }
    return ok;
}

BOOL CSetupAPI::GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property,
                                          ustring& value)
{
    const BOOL ok =
        ReadText([&](ULONG* type, BYTE* buffer, DWORD size, DWORD* needed)
                 { return GetDeviceRegistryProperty(set, device, property, type, buffer, size, needed); },
                 REG_SZ, value);
    // The trim runs on failure too, where the value is already empty. On success it removes the
    // terminator that ReadText kept.
    value.trim_right(L'\0');
    return ok;
}

BOOL CSetupAPI::GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key,
                                  ustring& value, DWORD flags)
{
    const BOOL ok =
        ReadText([&](ULONG* type, BYTE* buffer, DWORD size, DWORD* needed)
                 { return GetDeviceProperty(set, device, key, type, buffer, size, needed, flags); },
                 DEVPROP_TYPE_STRING, value);
    value.trim_right(L'\0');
    return ok;
}

BOOL CSetupAPI::GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key,
                                  std::vector<ustring>& values, DWORD flags)
{
    values.clear();
    ustring list;
    const BOOL ok =
        ReadText([&](ULONG* type, BYTE* buffer, DWORD size, DWORD* needed)
                 { return GetDeviceProperty(set, device, key, type, buffer, size, needed, flags); },
                 DEVPROP_TYPE_STRING_LIST, list);
    if (ok)
        ustring::split(list, values);
    return ok;
}

} // namespace ostrand
