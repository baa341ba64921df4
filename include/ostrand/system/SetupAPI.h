// Identifiers, interface paths and properties of devices enumerated with the system's SetupAPI.
//
// Classes in this file: CSetupAPI.
//
// CSetupAPI loads "Setupapi.dll" at run time and binds SetupDiGetDeviceInstanceIdW,
// SetupDiGetDeviceInterfaceDetailW, SetupDiGetDeviceRegistryPropertyW and, where the system has it,
// SetupDiGetDevicePropertyW. Construction throws like CLibrary ("LoadLibrary", "GetProcAddress", file
// "Library"); after that no member throws: each returns the system's BOOL and leaves the reason in the
// thread's last error, as the SetupAPI does. The text readers use the two-call size protocol and
// return their text without trailing zero characters; a property of another type than the reader
// expects fails with 87 (ERROR_INVALID_PARAMETER). Without SetupDiGetDevicePropertyW the raw property
// reader fails with 1 (ERROR_INVALID_FUNCTION) and the text forms with 87.
//
// Copies share the module (see CLibrary). Threads: no state beyond the bound functions; may be shared.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/Library.h>
#include <ostrand/text/ustring.h>

#include <devpropdef.h>
#include <setupapi.h>

#include <vector>

namespace ostrand
{

class OSTRAND_API CSetupAPI : public CLibrary
{
public:
    CSetupAPI();
    ~CSetupAPI() override;

    CSetupAPI(const CSetupAPI&) = default;
    CSetupAPI& operator=(const CSetupAPI&) = default;

    // The device instance identifier ("DISPLAY\DEFAULT_MONITOR\...").
    BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, ustring& id);
    // The SP_DEVICE_INTERFACE_DETAIL_DATA_W record as bytes; the device path starts at byte 4 as a
    // zero-terminated wide string. `device`, when not null, receives the device's record.
    BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* deviceInterface,
                                  std::vector<unsigned char>& detail, SP_DEVINFO_DATA* device);
    BOOL GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                   BYTE* buffer, DWORD size, DWORD* sizeNeeded);
    // A REG_SZ property; expandable and multi-strings are refused with 87.
    BOOL GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, ustring& value);
    BOOL GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key, DEVPROPTYPE* type,
                           BYTE* buffer, DWORD size, DWORD* sizeNeeded, DWORD flags);
    // A DEVPROP_TYPE_STRING property.
    BOOL GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key, ustring& value,
                           DWORD flags);
    // A DEVPROP_TYPE_STRING_LIST property, one entry per string.
    BOOL GetDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, const DEVPROPKEY* key,
                           std::vector<ustring>& values, DWORD flags);

private:
    typedef BOOL(WINAPI* PFNGetDeviceInstanceId)(HDEVINFO, PSP_DEVINFO_DATA, PWSTR, DWORD, PDWORD);
    typedef BOOL(WINAPI* PFNGetDeviceInterfaceDetail)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
                                                      PSP_DEVINFO_DATA);
    typedef BOOL(WINAPI* PFNGetDeviceRegistryProperty)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE,
                                                       DWORD, PDWORD);
    typedef BOOL(WINAPI* PFNGetDeviceProperty)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*,
                                               PBYTE, DWORD, PDWORD, DWORD);

    // The size query and read of a text property of `wantedType`, shared by the text readers.
    template <class Query> BOOL ReadText(Query query, ULONG wantedType, ustring& text);

    PFNGetDeviceInstanceId m_pfnGetDeviceInstanceId;
    PFNGetDeviceInterfaceDetail m_pfnGetDeviceInterfaceDetail;
    PFNGetDeviceRegistryProperty m_pfnGetDeviceRegistryProperty;
    PFNGetDeviceProperty m_pfnGetDeviceProperty; // null where the system lacks it
};

} // namespace ostrand
