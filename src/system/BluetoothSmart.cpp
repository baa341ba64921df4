/*
 * Wraps the Bluetooth LE GATT functions, resolved at run time from BluetoothAPIs.dll, around a
 * device handle held by CFile. Open reads services, then each service's characteristics, then each
 * characteristic's descriptors into three flat caches, and Close empties them. The Find and GetAll
 * methods answer from those caches without touching the device. Thin wrappers map each HRESULT to
 * true, false or an exception, and the Enumerate and value helpers build size-then-fill call pairs
 * on top of them. Event registrations go through one static registry guarded by a critical
 * section: the system receives a small integer identifier as its context, and RootCallBack maps it
 * back to the caller's callback and context.
 */
#include "internal/platform.h"
#include <ostrand/system/BluetoothSmart.h>
#include <ostrand/errors/Exception.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "internal/ScopedLock.h"
#include "internal/throw.h"

namespace ostrand
{

namespace
{
const HRESULT kMoreData = static_cast<HRESULT>(0x800700EA);        // HRESULT_FROM_WIN32(ERROR_MORE_DATA)
const HRESULT kElementNotFound = static_cast<HRESULT>(0x80070490); // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// Identifiers start here and rise by one for each successful registration. The identifier, not a
// pointer, is what the system receives as context and what the caller receives as the event
// handle.
const ULONG kFirstIdentifier = 0x7F00;

// The wrappers' rule: success is true, more-data is false, anything else negative throws.
#define OSTRAND_GATT_RESULT(expr, call)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        const HRESULT hr_ = (expr);                                                                          \
        if (SUCCEEDED(hr_))                                                                                  \
            return true;                                                                                     \
        if (hr_ == kMoreData)                                                                                \
            return false;                                                                                    \
        OSTRAND_THROW_WIN(call, hr_);                                                                        \
    } while (0)

// Only the ShortUuid member of the union is compared; nothing else in the UUID takes part in the
// match.
bool SameShortUuid(const BTH_LE_UUID& uuid, USHORT shortUuid)
{
    return uuid.Value.ShortUuid == shortUuid;
}

// Carries an identifier inside a pointer-sized value. PointerToIdentifier keeps only the low 32
// bits, so the pair round-trips any ULONG, for example 0x7F00 to pointer and back to 0x7F00.
void* IdentifierToPointer(ULONG id)
{
    return reinterpret_cast<void*>(static_cast<ULONG_PTR>(id));
}

ULONG PointerToIdentifier(const void* p)
{
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p) & 0xFFFFFFFFu);
}

// Storage for a variable-length value record, aligned for its ULONG fields and zero-filled; at least
// `minimum` bytes so that the record's fixed part can always be read.
class CValueBuffer
{
public:
    // Storage is rounded up to whole ULONGs of the larger of the two sizes. For example, bytes 10
    // with minimum 8 gives (10 + 3) / 4 = 3 ULONGs, that is 12 bytes, while Bytes() still reports
    // 10.
    CValueBuffer(size_t bytes, size_t minimum)
        : m_nBytes(bytes), m_vStorage((std::max(bytes, minimum) + sizeof(ULONG) - 1) / sizeof(ULONG), 0)
    {
    }
    // Points into the vector, so it is valid only while this buffer lives and is not copied.
    template <class T> T* As() { return reinterpret_cast<T*>(m_vStorage.data()); }
    size_t Bytes() const { return m_nBytes; }

private:
    // The size asked for, not the size allocated; callers use it as the amount the system was
    // allowed to fill.
    size_t m_nBytes;
    std::vector<ULONG> m_vStorage;
};

// The two-call enumeration shared by services, characteristics and descriptors.
template <class Record, class Query>
void Enumerate(std::vector<Record>& records, Query query, const wchar_t* name)
{
    // Cleared first so that the caller sees an empty vector on every early return and on every
    // throw.
    records.clear();
    USHORT needed = 0;
    // The first call passes count 0 and no buffer only to learn the count. Success on that call,
    // or a needed count of 0, means there is nothing to list.
    if (query(USHORT(0), static_cast<Record*>(NULL), &needed) || needed == 0)
        return;
    records.resize(needed);
    USHORT actual = 0;
    // The second call must succeed and report between 1 and needed records, for example needed 4
    // and actual 3 trims to 3. Any other answer clears the vector and throws.
    if (query(needed, records.data(), &actual) && actual != 0 && actual <= needed)
    {
        records.resize(actual);
        return;
    }
    records.clear();
    OSTRAND_THROW_WIN(name, ERROR_INTERNAL_ERROR);
}
} // namespace

// One registry shared by every instance. Its static storage lasts until the module is unloaded,
// which is why its destructor does no waiting.
CMicrosoftGATT::CCallBackRegistry CMicrosoftGATT::m_CallBackRegistry;

CMicrosoftGATT::CCallBackRegistry::CCallBackRegistry() : m_nNextId(kFirstIdentifier) {}

// Runs when the library is unloaded: it only frees memory and never waits for a thread.
CMicrosoftGATT::CCallBackRegistry::~CCallBackRegistry() {}

// Construction ---------------------------------------------------------------------------------------

CMicrosoftGATT::CMicrosoftGATT()
    : CLibrary(L"BluetoothAPIs.dll"), m_pfnGetServices(NULL), m_pfnGetIncludedServices(NULL),
      m_pfnGetCharacteristics(NULL), m_pfnGetDescriptors(NULL), m_pfnGetCharacteristicValue(NULL),
      m_pfnGetDescriptorValue(NULL), m_pfnBeginReliableWrite(NULL), m_pfnSetCharacteristicValue(NULL),
      m_pfnEndReliableWrite(NULL), m_pfnAbortReliableWrite(NULL), m_pfnSetDescriptorValue(NULL),
      m_pfnRegisterEvent(NULL), m_pfnUnregisterEvent(NULL)
{
    GetProcAddress(L"BluetoothGATTGetServices", m_pfnGetServices, true);
    GetProcAddress(L"BluetoothGATTGetIncludedServices", m_pfnGetIncludedServices, true);
    GetProcAddress(L"BluetoothGATTGetCharacteristics", m_pfnGetCharacteristics, true);
    GetProcAddress(L"BluetoothGATTGetDescriptors", m_pfnGetDescriptors, true);
    GetProcAddress(L"BluetoothGATTGetCharacteristicValue", m_pfnGetCharacteristicValue, true);
    GetProcAddress(L"BluetoothGATTGetDescriptorValue", m_pfnGetDescriptorValue, true);
    GetProcAddress(L"BluetoothGATTBeginReliableWrite", m_pfnBeginReliableWrite, true);
    GetProcAddress(L"BluetoothGATTSetCharacteristicValue", m_pfnSetCharacteristicValue, true);
    GetProcAddress(L"BluetoothGATTEndReliableWrite", m_pfnEndReliableWrite, true);
    GetProcAddress(L"BluetoothGATTAbortReliableWrite", m_pfnAbortReliableWrite, true);
    GetProcAddress(L"BluetoothGATTSetDescriptorValue", m_pfnSetDescriptorValue, true);
    GetProcAddress(L"BluetoothGATTRegisterEvent", m_pfnRegisterEvent, true);
    GetProcAddress(L"BluetoothGATTUnregisterEvent", m_pfnUnregisterEvent, true);
}

// The caches free themselves; CFile's destructor closes the handle (swallowing a failed close), then
// CLibrary's frees the module.
CMicrosoftGATT::~CMicrosoftGATT() {}

void CMicrosoftGATT::Open(const wchar_t* path, DWORD access, DWORD share, DWORD flags)
{
    // Drops the handle and caches of any device opened earlier, so entries of two devices are
    // never mixed.
    Close();
    try
    {
        CFile::Open(path, access, share, NULL, OPEN_EXISTING, flags, NULL);
        // Services land directly in the cache. Characteristics and descriptors are gathered per
        // parent into scratch vectors and appended, so each cache is flat, in enumeration order,
        // and tied to its parents only by the ServiceHandle and CharacteristicHandle fields.
        EnumerateServices(m_vServices);
        std::vector<BTH_LE_GATT_CHARACTERISTIC> characteristics;
        std::vector<BTH_LE_GATT_DESCRIPTOR> descriptors;
        for (BTH_LE_GATT_SERVICE& service : m_vServices)
        {
            EnumerateCharacteristics(service, characteristics);
            m_vCharacteristics.insert(m_vCharacteristics.end(), characteristics.begin(),
                                      characteristics.end());
            for (BTH_LE_GATT_CHARACTERISTIC& characteristic : characteristics)
            {
                EnumerateDescriptors(characteristic, descriptors);
                m_vDescriptors.insert(m_vDescriptors.end(), descriptors.begin(), descriptors.end());
            }
        }
    }
    catch (...)
    {
        // The failure being reported is the one that matters; a failing close of the half-open
        // device must not replace it.
        try
        {
            // Also clears whatever the caches had gathered before the failure.
            Close();
        }
        catch (const CStdException&)
        {
        }
        throw;
    }
}

void CMicrosoftGATT::Close()
{
    // The caches are emptied before the handle is closed, so they are already empty if
    // CFile::Close throws.
    m_vServices.clear();
    m_vCharacteristics.clear();
    m_vDescriptors.clear();
    CFile::Close();
}

bool CMicrosoftGATT::IsCreated() const
{
    return CFile::IsCreated();
}

// Cache queries --------------------------------------------------------------------------------------

bool CMicrosoftGATT::FindService(USHORT serviceUuid, BTH_LE_GATT_SERVICE& service) const
{
    // Returns the first match in enumeration order; when nothing matches, service is left as it
    // was.
    for (const BTH_LE_GATT_SERVICE& s : m_vServices)
        if (SameShortUuid(s.ServiceUuid, serviceUuid))
        {
            service = s;
            return true;
        }
    return false;
}

bool CMicrosoftGATT::FindCharacteristicByHandle(USHORT serviceHandle, USHORT characteristicUuid,
                                                BTH_LE_GATT_CHARACTERISTIC& characteristic) const
{
    // A characteristic belongs to a service when its ServiceHandle equals that service's
    // AttributeHandle; only the first match is returned.
    for (const BTH_LE_GATT_CHARACTERISTIC& c : m_vCharacteristics)
        if (c.ServiceHandle == serviceHandle && SameShortUuid(c.CharacteristicUuid, characteristicUuid))
        {
            characteristic = c;
            return true;
        }
    return false;
}

bool CMicrosoftGATT::FindCharacteristicByUUID(USHORT serviceUuid, USHORT characteristicUuid,
                                              BTH_LE_GATT_CHARACTERISTIC& characteristic) const
{
    BTH_LE_GATT_SERVICE service;
    // Only the first service with this UUID is searched, so a characteristic under a second
    // service of the same UUID is not found.
    return FindService(serviceUuid, service) &&
           FindCharacteristicByHandle(service.AttributeHandle, characteristicUuid, characteristic);
}

bool CMicrosoftGATT::FindDescriptorByHandle(USHORT serviceHandle, USHORT characteristicHandle,
                                            USHORT descriptorUuid, BTH_LE_GATT_DESCRIPTOR& descriptor) const
{
    // Both parent handles must match, since descriptor UUIDs repeat across characteristics.
    for (const BTH_LE_GATT_DESCRIPTOR& d : m_vDescriptors)
        if (d.ServiceHandle == serviceHandle && d.CharacteristicHandle == characteristicHandle &&
            SameShortUuid(d.DescriptorUuid, descriptorUuid))
        {
            descriptor = d;
            return true;
        }
    return false;
}

bool CMicrosoftGATT::FindDescriptorByUUID(USHORT serviceUuid, USHORT characteristicUuid,
                                          USHORT descriptorUuid, BTH_LE_GATT_DESCRIPTOR& descriptor) const
{
    BTH_LE_GATT_SERVICE service;
    BTH_LE_GATT_CHARACTERISTIC characteristic;
    // The chain stops at the first lookup that fails, and descriptor is written only when all
    // three lookups succeed.
    return FindService(serviceUuid, service) &&
           FindCharacteristicByHandle(service.AttributeHandle, characteristicUuid, characteristic) &&
           FindDescriptorByHandle(service.AttributeHandle, characteristic.AttributeHandle, descriptorUuid,
                                  descriptor);
}

void CMicrosoftGATT::GetAllServices(std::vector<BTH_LE_GATT_SERVICE>& services) const
{
    // Returns a copy, so later Open or Close calls do not change what the caller holds.
    services = m_vServices;
}

void CMicrosoftGATT::GetAllCharacteristics(std::vector<BTH_LE_GATT_CHARACTERISTIC>& characteristics) const
{
    characteristics = m_vCharacteristics;
}

void CMicrosoftGATT::GetAllDescriptors(std::vector<BTH_LE_GATT_DESCRIPTOR>& descriptors) const
{
    descriptors = m_vDescriptors;
}

// Direct wrappers ------------------------------------------------------------------------------------

bool CMicrosoftGATT::GetServices(USHORT count, BTH_LE_GATT_SERVICE* buffer, USHORT* countNeeded, ULONG flags)
{
    // The macro returns from this method on success or more-data and otherwise throws, so nothing
    // after it runs.
    OSTRAND_GATT_RESULT(m_pfnGetServices(GetHandle(), count, buffer, countNeeded, flags),
                        L"BluetoothGATTGetServices");
}

bool CMicrosoftGATT::GetIncludedServices(BTH_LE_GATT_SERVICE* parent, USHORT count,
                                         BTH_LE_GATT_SERVICE* buffer, USHORT* countNeeded, ULONG flags)
{
    OSTRAND_GATT_RESULT(m_pfnGetIncludedServices(GetHandle(), parent, count, buffer, countNeeded, flags),
                        L"BluetoothGATTGetIncludedServices");
}

bool CMicrosoftGATT::GetCharacteristics(BTH_LE_GATT_SERVICE* service, USHORT count,
                                        BTH_LE_GATT_CHARACTERISTIC* buffer, USHORT* countNeeded, ULONG flags)
{
    OSTRAND_GATT_RESULT(m_pfnGetCharacteristics(GetHandle(), service, count, buffer, countNeeded, flags),
                        L"BluetoothGATTGetCharacteristics");
}

bool CMicrosoftGATT::GetDescriptors(BTH_LE_GATT_CHARACTERISTIC* characteristic, USHORT count,
                                    BTH_LE_GATT_DESCRIPTOR* buffer, USHORT* countNeeded, ULONG flags)
{
    const HRESULT hr = m_pfnGetDescriptors(GetHandle(), characteristic, count, buffer, countNeeded, flags);
    // The system answers a characteristic without descriptors with not-found. It is turned into
    // success with a zero count, so Enumerate returns an empty list instead of throwing.
    if (hr == kElementNotFound)
    {
        if (countNeeded != NULL)
            *countNeeded = 0;
        return true;
    }
    OSTRAND_GATT_RESULT(hr, L"BluetoothGATTGetDescriptors");
}

bool CMicrosoftGATT::GetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG size,
                                            BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* sizeNeeded,
                                            ULONG flags)
{
    OSTRAND_GATT_RESULT(
        m_pfnGetCharacteristicValue(GetHandle(), characteristic, size, value, sizeNeeded, flags),
        L"BluetoothGATTGetCharacteristicValue");
}

bool CMicrosoftGATT::GetDescriptorValue(BTH_LE_GATT_DESCRIPTOR* descriptor, ULONG size,
                                        BTH_LE_GATT_DESCRIPTOR_VALUE* value, USHORT* sizeNeeded, ULONG flags)
{
    OSTRAND_GATT_RESULT(m_pfnGetDescriptorValue(GetHandle(), descriptor, size, value, sizeNeeded, flags),
                        L"BluetoothGATTGetDescriptorValue");
}

// Writes and transactions ----------------------------------------------------------------------------

void CMicrosoftGATT::SetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                            BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
                                            unsigned __int64 reliableWriteContext, ULONG flags)
{
    OSTRAND_CHECK_HRESULT(
        m_pfnSetCharacteristicValue(GetHandle(), characteristic, value, reliableWriteContext, flags),
        L"BluetoothGATTSetCharacteristicValue");
}

void CMicrosoftGATT::SetDescriptorValue(BTH_LE_GATT_DESCRIPTOR* descriptor,
                                        BTH_LE_GATT_DESCRIPTOR_VALUE* value, ULONG flags)
{
    OSTRAND_CHECK_HRESULT(m_pfnSetDescriptorValue(GetHandle(), descriptor, value, flags),
                          L"BluetoothGATTSetDescriptorValue");
}

void CMicrosoftGATT::BeginReliableWrite(unsigned __int64* reliableWriteContext, ULONG flags)
{
    OSTRAND_CHECK_HRESULT(m_pfnBeginReliableWrite(GetHandle(), reliableWriteContext, flags),
                          L"BluetoothGATTBeginReliableWrite");
}

void CMicrosoftGATT::EndReliableWrite(unsigned __int64 reliableWriteContext, ULONG flags)
{
    OSTRAND_CHECK_HRESULT(m_pfnEndReliableWrite(GetHandle(), reliableWriteContext, flags),
                          L"BluetoothGATTEndReliableWrite");
}

void CMicrosoftGATT::AbortReliableWrite(unsigned __int64 reliableWriteContext, ULONG flags)
{
    OSTRAND_CHECK_HRESULT(m_pfnAbortReliableWrite(GetHandle(), reliableWriteContext, flags),
                          L"BluetoothGATTAbortReliableWrite");
}

// Higher-level forms ---------------------------------------------------------------------------------

void CMicrosoftGATT::EnumerateServices(std::vector<BTH_LE_GATT_SERVICE>& services)
{
    Enumerate(
        services,
        [this](USHORT count, BTH_LE_GATT_SERVICE* buffer, USHORT* needed)
        { return GetServices(count, buffer, needed, 0); },
        L"ostrand::CMicrosoftGATT::EnumerateServices");
}

void CMicrosoftGATT::EnumerateCharacteristics(BTH_LE_GATT_SERVICE& service,
                                              std::vector<BTH_LE_GATT_CHARACTERISTIC>& characteristics)
{
    Enumerate(
        characteristics,
        [&](USHORT count, BTH_LE_GATT_CHARACTERISTIC* buffer, USHORT* needed)
        { return GetCharacteristics(&service, count, buffer, needed, 0); },
        L"ostrand::CMicrosoftGATT::EnumerateCharacteristics");
}

void CMicrosoftGATT::EnumerateDescriptors(BTH_LE_GATT_CHARACTERISTIC& characteristic,
                                          std::vector<BTH_LE_GATT_DESCRIPTOR>& descriptors)
{
    Enumerate(
        descriptors,
        [&](USHORT count, BTH_LE_GATT_DESCRIPTOR* buffer, USHORT* needed)
        { return GetDescriptors(&characteristic, count, buffer, needed, 0); },
        L"ostrand::CMicrosoftGATT::EnumerateDescriptors");
}

void CMicrosoftGATT::GetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC& characteristic,
                                            std::vector<unsigned char>& value, ULONG flags)
{
    static const wchar_t* const name = L"ostrand::CMicrosoftGATT::GetCharacteristicValue";
    value.clear();
    // A characteristic not marked readable is rejected before the device is touched.
    if (!characteristic.IsReadable)
        OSTRAND_THROW_WIN(name, E_INVALIDARG);
    USHORT needed = 0;
    // The result of this zero-sized call is ignored, because only the size written to needed is
    // used. A failure other than more-data still throws inside the wrapper.
    GetCharacteristicValue(&characteristic, 0, NULL, &needed, flags);
    if (needed == 0)
        return;
    // The buffer is needed bytes but never smaller than the whole fixed record, so DataSize and
    // Data can always be addressed.
    CValueBuffer buffer(needed, sizeof(BTH_LE_GATT_CHARACTERISTIC_VALUE));
    BTH_LE_GATT_CHARACTERISTIC_VALUE* record = buffer.As<BTH_LE_GATT_CHARACTERISTIC_VALUE>();
    USHORT again = 0;
    // A value that grew between the two calls is not there to copy: report it rather than an empty value.
    if (!GetCharacteristicValue(&characteristic, needed, record, &again, flags))
        OSTRAND_THROW_WIN(name, ERROR_INTERNAL_ERROR);
    // The system's DataSize is not trusted beyond the buffer it was given.
    const size_t room = buffer.Bytes() > offsetof(BTH_LE_GATT_CHARACTERISTIC_VALUE, Data)
                            ? buffer.Bytes() - offsetof(BTH_LE_GATT_CHARACTERISTIC_VALUE, Data)
                            : 0;
    // For example, with needed 10 and Data at offset 4, room is 6, so at most 6 bytes are copied
    // whatever DataSize claims.
    const size_t n = std::min<size_t>(record->DataSize, room);
    value.assign(record->Data, record->Data + n);
}

void CMicrosoftGATT::SetCharacteristicValue(BTH_LE_GATT_CHARACTERISTIC& characteristic,
                                            const std::vector<unsigned char>& value, ULONG flags)
{
    const size_t n = value.size();
    // The zero-filled buffer always covers at least a full fixed record. DataSize carries the
    // vector's length, and an empty vector sends a record with DataSize 0 and no bytes copied.
    CValueBuffer buffer(n == 0 ? 8 : n + 7, sizeof(BTH_LE_GATT_CHARACTERISTIC_VALUE));
    BTH_LE_GATT_CHARACTERISTIC_VALUE* record = buffer.As<BTH_LE_GATT_CHARACTERISTIC_VALUE>();
    record->DataSize = static_cast<ULONG>(n);
    if (n != 0)
        std::memcpy(record->Data, value.data(), n);
    // Takes no transaction context, so a write through this form cannot join a transaction begun
    // with BeginReliableWrite.
    SetCharacteristicValue(&characteristic, record, 0, flags);
}

// Notifications --------------------------------------------------------------------------------------

void CMicrosoftGATT::RegisterEvent(BTH_LE_GATT_EVENT_TYPE type, void* eventParameter, PFNCallBack callback,
                                   void* context, void** eventHandle, ULONG flags)
{
    CCallBackRegistry& registry = m_CallBackRegistry;
    // Held across the system call: identifiers are handed out one at a time, and a notification that
    // arrives while the system call runs waits until the record is complete.
    detail::CScopedLock lock(registry.m_cs);
    // The counter is read here but advanced only after success, so a failed registration leaves
    // the same identifier for the next attempt.
    const ULONG id = registry.m_nNextId;
    // The record is stored before the system call, so that nothing can fail once the system holds a
    // registration; a failed call takes it out again.
    const auto record =
        registry.m_mapRegistrations
            .emplace(id, CCallBackRegistry::Registration{GetHandle(), NULL, callback, context})
            .first;
    BLUETOOTH_GATT_EVENT_HANDLE systemHandle = NULL;
    // The system is given RootCallBack and the identifier, never the caller's callback or context,
    // so a late event can only reach the caller through the registry lookup.
    const HRESULT hr = m_pfnRegisterEvent(GetHandle(), type, eventParameter, &CMicrosoftGATT::RootCallBack,
                                          IdentifierToPointer(id), &systemHandle, flags);
    if (FAILED(hr))
    {
        registry.m_mapRegistrations.erase(record);
        OSTRAND_THROW_WIN(L"BluetoothGATTRegisterEvent", hr);
    }
    // Until this point the record's hEvent is NULL; RootCallBack never reads it, so a callback
    // arriving earlier still dispatches.
    record->second.hEvent = systemHandle;
    ++registry.m_nNextId;
    // The caller receives the identifier as its handle, not the system handle; UnregisterEvent
    // expects exactly this value.
    if (eventHandle != NULL)
        *eventHandle = IdentifierToPointer(id);
}

void CMicrosoftGATT::UnregisterEvent(void* eventHandle, ULONG flags)
{
    CCallBackRegistry& registry = m_CallBackRegistry;
    BLUETOOTH_GATT_EVENT_HANDLE systemHandle = NULL;
    {
        detail::CScopedLock lock(registry.m_cs);
        // An identifier not in the map leaves systemHandle NULL, and that NULL is what the system
        // call below receives.
        const auto it = registry.m_mapRegistrations.find(PointerToIdentifier(eventHandle));
        if (it != registry.m_mapRegistrations.end())
        {
            systemHandle = it->second.hEvent;
            // Once the lock is released, RootCallBack no longer finds this registration and drops
            // its events.
            registry.m_mapRegistrations.erase(it);
        }
    }
    // Outside the lock: the system may wait here for a callback of this registration that is waiting
    // for the lock.
    OSTRAND_CHECK_HRESULT(m_pfnUnregisterEvent(systemHandle, flags), L"BluetoothGATTUnregisterEvent");
}

void CALLBACK CMicrosoftGATT::RootCallBack(BTH_LE_GATT_EVENT_TYPE type, void* eventOutParameter,
                                           void* context)
{
    CCallBackRegistry& registry = m_CallBackRegistry;
    // The lock is held while the caller's callback runs, so callbacks never overlap each other or
    // a change to the registry.
    detail::CScopedLock lock(registry.m_cs);
    // A context whose registration was already removed finds nothing and the event is dropped.
    const auto it = registry.m_mapRegistrations.find(PointerToIdentifier(context));
    if (it != registry.m_mapRegistrations.end())
        it->second.pCallBack(type, eventOutParameter, it->second.pContext);
}

} // namespace ostrand
