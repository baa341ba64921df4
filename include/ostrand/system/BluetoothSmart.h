// A Bluetooth LE device through the system's GATT functions.
//
// Classes in this file: CMicrosoftGATT with its process-wide CCallBackRegistry.
//
// CMicrosoftGATT loads "BluetoothAPIs.dll" when it is constructed and binds its thirteen GATT functions
// by name; a missing library or function throws ("LoadLibrary", "GetProcAddress", file "Library") and
// no object exists. Open opens a device interface path like a file and reads the whole attribute
// table (services, then their characteristics, then their descriptors) into three caches, which the
// Find members search without a system call and which stay as they are until the next Open or Close.
//
// Failures throw CWinException with the file "BluetoothSmart", the GATT function's name and its
// HRESULT as the code. Not failures: the more-data result 0x800700EA of the buffer queries (false, the
// count argument holds the size needed), and for GetDescriptors the element-not-found result
// 0x80070490 of a characteristic without descriptors (true with a count of 0). A failed Open leaves
// the object closed with empty caches.
//
// Notifications: the system only ever sees RootCallBack and a registry identifier (from 0x7F00 up) as
// the callback context, never a pointer into application objects. RootCallBack runs on the system's
// threads and calls the application's callback with the registry's lock held, so a callback must not
// wait for another thread that registers or unregisters (it may itself register or unregister: the
// lock is recursive). Once UnregisterEvent has erased a registration, no callback of it reaches the
// application any more. Unregister before destroying the object whose device a registration used.
//
// Threads: apart from callbacks, one object is used by one thread at a time.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/BluetoothLEDefs.h>
#include <ostrand/system/File.h>
#include <ostrand/system/Library.h>
#include <ostrand/system/Object.h>

#include <map>
#include <vector>

namespace ostrand
{

class OSTRAND_API CMicrosoftGATT : public CLibrary, public CFile
{
public:
    // The application's notification callback: event type, the event's output parameter (for a value
    // change a BLUETOOTH_GATT_VALUE_CHANGED_EVENT*), the application's context.
    typedef void (*PFNCallBack)(BTH_LE_GATT_EVENT_TYPE type, void* eventOutParameter, void* context);

    // The registrations of the whole process, keyed by the identifiers handed to the system.
    class OSTRAND_API CCallBackRegistry
    {
    public:
        struct Registration
        {
            HANDLE hDevice;
            BLUETOOTH_GATT_EVENT_HANDLE hEvent; // as returned by BluetoothGATTRegisterEvent
            PFNCallBack pCallBack;
            void* pContext;
        };

        CCallBackRegistry();
        ~CCallBackRegistry();

        CCallBackRegistry(const CCallBackRegistry&) = delete;
        CCallBackRegistry& operator=(const CCallBackRegistry&) = delete;

    private:
        friend class CMicrosoftGATT;

        CCriticalSection m_cs;
        ULONG m_nNextId;
        std::map<ULONG, Registration> m_mapRegistrations;
    };

    // Loads the system library and binds the functions; see the file comment for failures.
    CMicrosoftGATT();
    ~CMicrosoftGATT() override;

    CMicrosoftGATT(const CMicrosoftGATT&) = delete;
    CMicrosoftGATT& operator=(const CMicrosoftGATT&) = delete;

    // Closes first, opens `path` (OPEN_EXISTING, no security attributes, no template) and fills the
    // caches. Any failure closes again and passes the exception on.
    virtual void Open(const wchar_t* path, DWORD access, DWORD share, DWORD flags);
    // Empties the caches and closes the device handle.
    void Close() override;
    bool IsCreated() const override;

    // Cache queries: the first match in cache order, copied whole; false, with the output untouched,
    // when nothing matches. A 16-bit UUID is compared with the first 16 bits of the record's UUID
    // whatever its IsShortUuid says, so a long UUID built on the Bluetooth base UUID matches too.
    bool FindService(USHORT serviceUuid, BTH_LE_GATT_SERVICE& service) const;
    bool FindCharacteristicByHandle(USHORT serviceHandle, USHORT characteristicUuid,
                                    BTH_LE_GATT_CHARACTERISTIC& characteristic) const;
    bool FindCharacteristicByUUID(USHORT serviceUuid, USHORT characteristicUuid,
                                  BTH_LE_GATT_CHARACTERISTIC& characteristic) const;
    bool FindDescriptorByHandle(USHORT serviceHandle, USHORT characteristicHandle, USHORT descriptorUuid,
                                BTH_LE_GATT_DESCRIPTOR& descriptor) const;
    bool FindDescriptorByUUID(USHORT serviceUuid, USHORT characteristicUuid, USHORT descriptorUuid,
                              BTH_LE_GATT_DESCRIPTOR& descriptor) const;
    void GetAllServices(std::vector<BTH_LE_GATT_SERVICE>& services) const;
    void GetAllCharacteristics(std::vector<BTH_LE_GATT_CHARACTERISTIC>& characteristics) const;
    void GetAllDescriptors(std::vector<BTH_LE_GATT_DESCRIPTOR>& descriptors) const;

    // Direct wrappers on the device handle: true on success, false on the more-data result (the count
    // argument then holds the size needed), otherwise they throw.
    bool GetServices(USHORT count, BTH_LE_GATT_SERVICE* buffer, USHORT* countNeeded, ULONG flags);
    bool GetIncludedServices(BTH_LE_GATT_SERVICE* parent, USHORT count, BTH_LE_GATT_SERVICE* buffer,
                             USHORT* countNeeded, ULONG flags);
    bool GetCharacteristics(BTH_LE_GATT_SERVICE* service, USHORT count, BTH_LE_GATT_CHARACTERISTIC* buffer,
                            USHORT* countNeeded, ULONG flags);
    // A characteristic without descriptors gives true with *countNeeded 0.
    bool GetDescriptors(BTH_LE_GATT_CHARACTERISTIC* characteristic, USHORT count,
                        BTH_LE_GATT_DESCRIPTOR* buffer, USHORT* countNeeded, ULONG flags);
    bool GetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG size,
                                BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* sizeNeeded, ULONG flags);
    bool GetDescriptorValue(BTH_LE_GATT_DESCRIPTOR* descriptor, ULONG size,
                            BTH_LE_GATT_DESCRIPTOR_VALUE* value, USHORT* sizeNeeded, ULONG flags);

    // Writes and reliable-write transactions: BeginReliableWrite yields a context, each
    // SetCharacteristicValue with it joins the transaction, EndReliableWrite commits and
    // AbortReliableWrite drops it.
    void SetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
                                unsigned __int64 reliableWriteContext, ULONG flags);
    void SetDescriptorValue(BTH_LE_GATT_DESCRIPTOR* descriptor, BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                            ULONG flags);
    void BeginReliableWrite(unsigned __int64* reliableWriteContext, ULONG flags);
    void EndReliableWrite(unsigned __int64 reliableWriteContext, ULONG flags);
    void AbortReliableWrite(unsigned __int64 reliableWriteContext, ULONG flags);

    // Two-call enumerations (flags 0): the vector holds exactly what the system reported. A second call
    // that fails to deliver what the first announced throws 1359 with the member's qualified name.
    void EnumerateServices(std::vector<BTH_LE_GATT_SERVICE>& services);
    void EnumerateCharacteristics(BTH_LE_GATT_SERVICE& service,
                                  std::vector<BTH_LE_GATT_CHARACTERISTIC>& characteristics);
    void EnumerateDescriptors(BTH_LE_GATT_CHARACTERISTIC& characteristic,
                              std::vector<BTH_LE_GATT_DESCRIPTOR>& descriptors);

    // The characteristic's value. A characteristic that is not readable throws 0x80070057. At most as
    // many bytes as the system filled in are returned, even when its DataSize claims more.
    void GetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC& characteristic, std::vector<unsigned char>& value,
                                ULONG flags);
    // Writes `value` (empty: DataSize 0) outside any reliable-write transaction.
    void SetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC& characteristic,
                                const std::vector<unsigned char>& value, ULONG flags);

    // Registers `callback` with `context`; *eventHandle receives the registry identifier, which is what
    // UnregisterEvent takes. A failed registration throws and hands out no identifier.
    void RegisterEvent(BTH_LE_GATT_EVENT_TYPE type, void* eventParameter, PFNCallBack callback, void* context,
                       void** eventHandle, ULONG flags);
    // Erases the registration (an unknown identifier erases nothing), then unregisters with the system.
    void UnregisterEvent(void* eventHandle, ULONG flags);
    // The one callback the system calls; dispatches by the identifier in `context`.
    static void CALLBACK RootCallBack(BTH_LE_GATT_EVENT_TYPE type, void* eventOutParameter, void* context);

    static CCallBackRegistry m_CallBackRegistry;

private:
    std::vector<BTH_LE_GATT_SERVICE> m_vServices;
    std::vector<BTH_LE_GATT_CHARACTERISTIC> m_vCharacteristics;
    std::vector<BTH_LE_GATT_DESCRIPTOR> m_vDescriptors;

    PFN_BluetoothGATTGetServices m_pfnGetServices;
    PFN_BluetoothGATTGetIncludedServices m_pfnGetIncludedServices;
    PFN_BluetoothGATTGetCharacteristics m_pfnGetCharacteristics;
    PFN_BluetoothGATTGetDescriptors m_pfnGetDescriptors;
    PFN_BluetoothGATTGetCharacteristicValue m_pfnGetCharacteristicValue;
    PFN_BluetoothGATTGetDescriptorValue m_pfnGetDescriptorValue;
    PFN_BluetoothGATTBeginReliableWrite m_pfnBeginReliableWrite;
    PFN_BluetoothGATTSetCharacteristicValue m_pfnSetCharacteristicValue;
    PFN_BluetoothGATTEndReliableWrite m_pfnEndReliableWrite;
    PFN_BluetoothGATTAbortReliableWrite m_pfnAbortReliableWrite;
    PFN_BluetoothGATTSetDescriptorValue m_pfnSetDescriptorValue;
    PFN_BluetoothGATTRegisterEvent m_pfnRegisterEvent;
    PFN_BluetoothGATTUnregisterEvent m_pfnUnregisterEvent;
};

} // namespace ostrand
