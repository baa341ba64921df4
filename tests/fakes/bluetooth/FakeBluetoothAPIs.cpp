// A simulated Bluetooth LE device behind the thirteen GATT functions of "BluetoothAPIs.dll".
//
// Built as a DLL of that name and put beside the test executables, where Windows and Wine load it in
// preference to the system's. The "device" is a script file: the device path handed to CreateFileW is
// the script's path, and every GATT call finds its device through the path of the handle it gets.
// Each script is read once per process and its device keeps its state (values written, transactions)
// for the life of the process. The format is described in DeviceScript.h.
//
// The answers follow the platform's protocol: a buffer query without buffer (or with too small a one)
// gives 0x800700EA with the count or size needed; a characteristic without descriptors gives
// 0x80070490; a script can make any function fail with a chosen HRESULT.
//
// Notifications are delivered on the device's own thread, never while the device's lock is held.
// UnregisterEvent waits for a callback of that registration that is running on the device thread
// (except when called from that thread), unless the script asks for late deliveries ("linger"): then
// the registration goes on receiving that many notifications after it was unregistered, as a slow
// system might, and UnregisterEvent returns at once.
//
// Besides the GATT functions, a few functions for tests and demos (OstrandFakeBle*) are exported.
#include "DeviceScript.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace fakeble
{
namespace
{

const HRESULT kMoreData = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
const HRESULT kBadScript = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

struct Registration
{
    Device* device;
    std::vector<USHORT> valueHandles;
    PFNBLUETOOTH_GATT_EVENT_CALLBACK callback;
    void* context;
    std::atomic<ULONG> sequence{0}; // notifications delivered so far; a burst notification carries it
    std::atomic<bool> alive{true};  // false once unregistered
    std::atomic<ULONG> lateLeft{0}; // deliveries still owed after unregistration ("linger")
    int inFlight = 0;               // callbacks running on the device thread
};

struct Burst
{
    Device* device;
    USHORT valueHandle;
    ULONG count;
    bool done = false;
};

class Server
{
public:
    Server()
    {
        // The device thread runs code of this module until the process ends: keep the module loaded.
        HMODULE self = NULL;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&Instance), &self);
    }

    // Never destroyed: the process exit cuts the detached device thread off wherever it is, possibly
    // inside a condition-variable wait, and destroying that condition variable afterwards can wait for
    // ever.
    static Server& Instance()
    {
        union Immortal
        {
            Server server;
            Immortal() : server() {}
            ~Immortal() {}
        };
        static Immortal holder;
        return holder.server;
    }

    std::mutex m_lock;

    // The device of a handle opened on a script; null when it is none (the result then says why).
    Device* Find(HANDLE h, HRESULT& result)
    {
        std::wstring path(MAX_PATH, L'\0');
        DWORD n =
            ::GetFinalPathNameByHandleW(h, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (n >= path.size())
        {
            path.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(h, &path[0], static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED);
        }
        if (n == 0 || n >= path.size())
        {
            result = E_HANDLE;
            return NULL;
        }
        path.resize(n);
        std::transform(path.begin(), path.end(), path.begin(), ::towlower);
        std::lock_guard<std::mutex> guard(m_lock);
        std::unique_ptr<Device>& device = m_devices[path];
        if (!device)
        {
            device.reset(new Device());
            std::string error;
            if (!LoadScript(path.c_str(), *device, error))
            {
                device->broken = true;
                ::OutputDebugStringA(("fake BluetoothAPIs.dll: " + error + "\n").c_str());
            }
        }
        result = device->broken ? kBadScript : S_OK;
        return device->broken ? NULL : device.get();
    }

    // Registrations --------------------------------------------------------------------------------

    HANDLE Register(Device* device, std::vector<USHORT> handles, PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                    void* context)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const ULONG_PTR id = ++m_lastRegistration;
        std::unique_ptr<Registration>& r = m_registrations[id];
        r.reset(new Registration());
        r->device = device;
        r->valueHandles = std::move(handles);
        r->callback = callback;
        r->context = context;
        StartThread();
        m_wake.notify_all();
        return reinterpret_cast<HANDLE>(id);
    }

    HRESULT Unregister(HANDLE h)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        const auto it = m_registrations.find(reinterpret_cast<ULONG_PTR>(h));
        if (it == m_registrations.end() || !it->second->alive)
            return E_HANDLE;
        Registration& r = *it->second;
        HRESULT failure = S_OK;
        if (r.device->Fails("BluetoothGATTUnregisterEvent", failure))
            return failure;
        r.alive = false;
        r.lateLeft = r.device->linger;
        if (r.lateLeft == 0 && std::this_thread::get_id() != m_threadId)
            m_idle.wait(guard, [&] { return r.inFlight == 0; });
        return S_OK;
    }

    ULONG Delivered(void* context)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ULONG n = 0;
        for (const auto& r : m_registrations)
            if (r.second->context == context)
                n += r.second->sequence;
        return n;
    }

    ULONG Live(Device* device)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ULONG n = 0;
        for (const auto& r : m_registrations)
            n += (r.second->device == device && r.second->alive) ? 1 : 0;
        return n;
    }

    // Delivers `count` notifications of `valueHandle` on the device thread; false on time-out.
    bool RunBurst(Device* device, USHORT valueHandle, ULONG count, DWORD timeout)
    {
        std::shared_ptr<Burst> burst(new Burst{device, valueHandle, count});
        std::unique_lock<std::mutex> guard(m_lock);
        StartThread();
        m_bursts.push_back(burst);
        m_wake.notify_all();
        return m_idle.wait_for(guard, std::chrono::milliseconds(timeout), [&] { return burst->done; });
    }

private:
    void StartThread()
    {
        if (m_threadStarted)
            return;
        m_threadStarted = true;
        std::thread worker([this] { Run(); });
        m_threadId = worker.get_id();
        worker.detach();
    }

    // The registrations that receive a notification of `valueHandle` now, marked as in flight.
    std::vector<Registration*> Receivers(Device* device, USHORT valueHandle)
    {
        std::vector<Registration*> receivers;
        for (auto& entry : m_registrations)
        {
            Registration& r = *entry.second;
            if (r.device != device || (!r.alive && r.lateLeft == 0))
                continue;
            if (std::find(r.valueHandles.begin(), r.valueHandles.end(), valueHandle) == r.valueHandles.end())
                continue;
            ++r.inFlight;
            receivers.push_back(&r);
        }
        return receivers;
    }

    // One notification to every receiver; called with the lock held, calls back without it. Returns the
    // number of receivers.
    size_t Notify(std::unique_lock<std::mutex>& guard, Device* device, USHORT valueHandle,
                  const std::vector<unsigned char>* fixed)
    {
        const std::vector<Registration*> receivers = Receivers(device, valueHandle);
        guard.unlock();
        std::vector<ULONG> storage;
        for (Registration* r : receivers)
        {
            if (!r->alive && r->lateLeft == 0)
                continue;
            // A burst notification carries the registration's running number, little-endian.
            const ULONG number = r->sequence;
            const unsigned char* data =
                fixed ? fixed->data() : reinterpret_cast<const unsigned char*>(&number);
            const size_t size = fixed ? fixed->size() : sizeof(ULONG);
            storage.assign((offsetof(BTH_LE_GATT_CHARACTERISTIC_VALUE, Data) + size) / sizeof(ULONG) + 1, 0);
            BTH_LE_GATT_CHARACTERISTIC_VALUE* value =
                reinterpret_cast<BTH_LE_GATT_CHARACTERISTIC_VALUE*>(storage.data());
            value->DataSize = static_cast<ULONG>(size);
            std::memcpy(value->Data, data, size);
            BLUETOOTH_GATT_VALUE_CHANGED_EVENT event = {valueHandle, size, value};
            r->callback(CharacteristicValueChangedEvent, &event, r->context);
            ++r->sequence;
        }
        guard.lock();
        for (Registration* r : receivers)
        {
            --r->inFlight;
            if (!r->alive && r->lateLeft > 0)
                --r->lateLeft;
        }
        m_idle.notify_all();
        return receivers.size();
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;)
        {
            if (!m_bursts.empty())
            {
                std::shared_ptr<Burst> burst = m_bursts.front();
                m_bursts.pop_front();
                for (ULONG i = 0; i < burst->count; ++i)
                    Notify(guard, burst->device, burst->valueHandle, NULL);
                burst->done = true;
                m_idle.notify_all();
                continue;
            }
            // Scripted periodic notifications of every device with a live registration.
            const auto now = std::chrono::steady_clock::now();
            auto next = now + std::chrono::seconds(1);
            for (auto& d : m_devices)
                for (Periodic& p : d.second->periodic)
                {
                    if (p.due <= now)
                    {
                        // The cycle moves on only when someone listens, so a listener starts at its head.
                        const std::vector<unsigned char> value = p.values[p.next % p.values.size()];
                        p.due = now + std::chrono::milliseconds(p.intervalMs);
                        if (Notify(guard, d.second.get(), p.valueHandle, &value) != 0)
                            ++p.next;
                    }
                    next = std::min(next, p.due);
                }
            m_wake.wait_until(guard, next);
        }
    }

    std::map<std::wstring, std::unique_ptr<Device>> m_devices;
    std::map<ULONG_PTR, std::unique_ptr<Registration>> m_registrations;
    ULONG_PTR m_lastRegistration = 0x1000;
    std::deque<std::shared_ptr<Burst>> m_bursts;
    std::condition_variable m_wake; // the device thread has work
    std::condition_variable m_idle; // a callback or a burst has finished
    bool m_threadStarted = false;
    std::thread::id m_threadId;
};

// The common start of every device call: the device of the handle and the script's failure rule.
#define FAKEBLE_DEVICE(handle, function)                                                                     \
    HRESULT result_ = S_OK;                                                                                  \
    Device* device = Server::Instance().Find(handle, result_);                                               \
    if (device == NULL)                                                                                      \
        return result_;                                                                                      \
    std::lock_guard<std::mutex> guard_(Server::Instance().m_lock);                                           \
    if (device->Fails(function, result_))                                                                    \
    return result_

// Copies a list into a caller's buffer by the platform's two-call protocol.
template <class Record>
HRESULT Answer(const std::vector<Record>& records, USHORT count, Record* buffer, USHORT* actual)
{
    if (actual == NULL || (count != 0 && buffer == NULL))
        return E_INVALIDARG;
    *actual = static_cast<USHORT>(records.size());
    if (records.size() > count)
        return kMoreData;
    std::copy(records.begin(), records.end(), buffer);
    return S_OK;
}

Service* FindService(Device& device, const BTH_LE_GATT_SERVICE* s)
{
    if (s == NULL)
        return NULL;
    for (Service& service : device.services)
        if (service.record.AttributeHandle == s->AttributeHandle)
            return &service;
    return NULL;
}

Characteristic* FindCharacteristic(Device& device, const BTH_LE_GATT_CHARACTERISTIC* c)
{
    if (c == NULL)
        return NULL;
    for (Service& service : device.services)
        for (Characteristic& characteristic : service.characteristics)
            if (characteristic.record.AttributeHandle == c->AttributeHandle)
                return &characteristic;
    return NULL;
}

Descriptor* FindDescriptor(Device& device, const BTH_LE_GATT_DESCRIPTOR* d)
{
    if (d == NULL)
        return NULL;
    for (Service& service : device.services)
        for (Characteristic& characteristic : service.characteristics)
            for (Descriptor& descriptor : characteristic.descriptors)
                if (descriptor.record.AttributeHandle == d->AttributeHandle)
                    return &descriptor;
    return NULL;
}

bool Writable(const BTH_LE_GATT_CHARACTERISTIC& c)
{
    return c.IsWritable || c.IsWritableWithoutResponse || c.IsSignedWritable;
}

} // namespace
} // namespace fakeble

using namespace fakeble;

#define FAKEBLE_EXPORT extern "C" __declspec(dllexport)

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetServices(HANDLE hDevice, USHORT count,
                                                       PBTH_LE_GATT_SERVICE buffer, USHORT* actual, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetServices");
    std::vector<BTH_LE_GATT_SERVICE> records;
    for (const Service& s : device->services)
        records.push_back(s.record);
    return Answer(records, count, buffer, actual);
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetIncludedServices(HANDLE hDevice, PBTH_LE_GATT_SERVICE parent,
                                                               USHORT count, PBTH_LE_GATT_SERVICE buffer,
                                                               USHORT* actual, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetIncludedServices");
    const Service* service = FindService(*device, parent);
    if (service == NULL)
        return E_INVALIDARG;
    std::vector<BTH_LE_GATT_SERVICE> records;
    for (size_t i : service->included)
        records.push_back(device->services[i].record);
    return Answer(records, count, buffer, actual);
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetCharacteristics(HANDLE hDevice, PBTH_LE_GATT_SERVICE service,
                                                              USHORT count,
                                                              PBTH_LE_GATT_CHARACTERISTIC buffer,
                                                              USHORT* actual, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetCharacteristics");
    const Service* found = FindService(*device, service);
    if (service != NULL && found == NULL)
        return E_INVALIDARG;
    std::vector<BTH_LE_GATT_CHARACTERISTIC> records;
    for (const Service& s : device->services)
        if (found == NULL || found == &s)
            for (const Characteristic& c : s.characteristics)
                records.push_back(c.record);
    return Answer(records, count, buffer, actual);
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetDescriptors(HANDLE hDevice,
                                                          PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                          USHORT count, PBTH_LE_GATT_DESCRIPTOR buffer,
                                                          USHORT* actual, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetDescriptors");
    const Characteristic* c = FindCharacteristic(*device, characteristic);
    if (c == NULL)
        return E_INVALIDARG;
    if (c->descriptors.empty())
        return kNotFound; // the platform's answer; it leaves the count as it was
    std::vector<BTH_LE_GATT_DESCRIPTOR> records;
    for (const Descriptor& d : c->descriptors)
        records.push_back(d.record);
    return Answer(records, count, buffer, actual);
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetCharacteristicValue(HANDLE hDevice,
                                                                  PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                                  ULONG size,
                                                                  PBTH_LE_GATT_CHARACTERISTIC_VALUE value,
                                                                  USHORT* sizeRequired, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetCharacteristicValue");
    const Characteristic* c = FindCharacteristic(*device, characteristic);
    if (c == NULL || (size != 0 && value == NULL))
        return E_INVALIDARG;
    if (!c->record.IsReadable)
        return E_ACCESSDENIED;
    const size_t needed =
        std::max(offsetof(BTH_LE_GATT_CHARACTERISTIC_VALUE, Data) + c->value.size(), sizeof(*value));
    if (sizeRequired != NULL)
        *sizeRequired = static_cast<USHORT>(needed);
    if (size < needed)
        return kMoreData;
    std::memset(value, 0, size);
    value->DataSize = c->claimedSize != 0 ? c->claimedSize : static_cast<ULONG>(c->value.size());
    std::copy(c->value.begin(), c->value.end(), value->Data);
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTGetDescriptorValue(HANDLE hDevice,
                                                              PBTH_LE_GATT_DESCRIPTOR descriptor, ULONG size,
                                                              PBTH_LE_GATT_DESCRIPTOR_VALUE value,
                                                              USHORT* sizeRequired, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTGetDescriptorValue");
    const Descriptor* d = FindDescriptor(*device, descriptor);
    if (d == NULL || (size != 0 && value == NULL))
        return E_INVALIDARG;
    const size_t needed =
        std::max(offsetof(BTH_LE_GATT_DESCRIPTOR_VALUE, Data) + d->value.size(), sizeof(*value));
    if (sizeRequired != NULL)
        *sizeRequired = static_cast<USHORT>(needed);
    if (size < needed)
        return kMoreData;
    std::memset(value, 0, size);
    value->DescriptorType = d->record.DescriptorType;
    value->DescriptorUuid = d->record.DescriptorUuid;
    const unsigned char bits = d->value.empty() ? 0 : d->value[0];
    if (d->record.DescriptorType == ClientCharacteristicConfiguration)
    {
        value->ClientCharacteristicConfiguration.IsSubscribeToNotification = (bits & 1) != 0;
        value->ClientCharacteristicConfiguration.IsSubscribeToIndication = (bits & 2) != 0;
    }
    value->DataSize = static_cast<ULONG>(d->value.size());
    std::copy(d->value.begin(), d->value.end(), value->Data);
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTBeginReliableWrite(HANDLE hDevice,
                                                              PBTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                              ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTBeginReliableWrite");
    if (context == NULL)
        return E_INVALIDARG;
    *context = ++device->lastTransaction;
    device->transactions[*context];
    device->Log("begin " + std::to_string(*context));
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTSetCharacteristicValue(HANDLE hDevice,
                                                                  PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                                  PBTH_LE_GATT_CHARACTERISTIC_VALUE value,
                                                                  BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                                  ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTSetCharacteristicValue");
    Characteristic* c = FindCharacteristic(*device, characteristic);
    if (c == NULL || value == NULL || value->DataSize > kMaxAttributeSize)
        return E_INVALIDARG;
    if (!Writable(c->record))
        return E_ACCESSDENIED;
    std::vector<unsigned char> data(value->Data, value->Data + value->DataSize);
    if (context == 0)
    {
        c->value = data;
        device->Log("write " + Hex4(c->record.CharacteristicValueHandle) + Bytes(data));
        return S_OK;
    }
    const auto t = device->transactions.find(context);
    if (t == device->transactions.end())
        return E_INVALIDARG;
    t->second.push_back(Transaction::value_type(c, data));
    device->Log("stage " + std::to_string(context) + " " + Hex4(c->record.CharacteristicValueHandle) +
                Bytes(data));
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTEndReliableWrite(HANDLE hDevice,
                                                            BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTEndReliableWrite");
    const auto t = device->transactions.find(context);
    if (t == device->transactions.end())
        return E_INVALIDARG;
    for (const auto& write : t->second)
        write.first->value = write.second;
    device->transactions.erase(t);
    device->Log("commit " + std::to_string(context));
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTAbortReliableWrite(HANDLE hDevice,
                                                              BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                              ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTAbortReliableWrite");
    if (device->transactions.erase(context) == 0)
        return E_INVALIDARG;
    device->Log("abort " + std::to_string(context));
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTSetDescriptorValue(HANDLE hDevice,
                                                              PBTH_LE_GATT_DESCRIPTOR descriptor,
                                                              PBTH_LE_GATT_DESCRIPTOR_VALUE value, ULONG)
{
    FAKEBLE_DEVICE(hDevice, "BluetoothGATTSetDescriptorValue");
    Descriptor* d = FindDescriptor(*device, descriptor);
    if (d == NULL || value == NULL || value->DataSize > kMaxAttributeSize)
        return E_INVALIDARG;
    if (d->record.DescriptorType == ClientCharacteristicConfiguration)
    {
        const auto& ccc = value->ClientCharacteristicConfiguration;
        d->value = {static_cast<unsigned char>((ccc.IsSubscribeToNotification ? 1 : 0) |
                                               (ccc.IsSubscribeToIndication ? 2 : 0)),
                    0};
    }
    else
        d->value.assign(value->Data, value->Data + value->DataSize);
    device->Log("descriptor " + Hex4(d->record.AttributeHandle) + Bytes(d->value));
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTRegisterEvent(HANDLE hService, BTH_LE_GATT_EVENT_TYPE type,
                                                         PVOID eventParameter,
                                                         PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                                                         PVOID callbackContext,
                                                         BLUETOOTH_GATT_EVENT_HANDLE* eventHandle, ULONG)
{
    std::vector<USHORT> handles;
    Device* found = NULL;
    {
        FAKEBLE_DEVICE(hService, "BluetoothGATTRegisterEvent");
        const auto* registration =
            static_cast<BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION*>(eventParameter);
        if (type != CharacteristicValueChangedEvent || registration == NULL ||
            registration->NumCharacteristics == 0 || callback == NULL || eventHandle == NULL)
            return E_INVALIDARG;
        for (USHORT i = 0; i < registration->NumCharacteristics; ++i)
        {
            const Characteristic* c = FindCharacteristic(*device, &registration->Characteristics[i]);
            if (c == NULL || !(c->record.IsNotifiable || c->record.IsIndicatable))
                return E_INVALIDARG;
            handles.push_back(c->record.CharacteristicValueHandle);
        }
        found = device;
    }
    *eventHandle = Server::Instance().Register(found, std::move(handles), callback, callbackContext);
    return S_OK;
}

FAKEBLE_EXPORT HRESULT WINAPI BluetoothGATTUnregisterEvent(BLUETOOTH_GATT_EVENT_HANDLE eventHandle, ULONG)
{
    return Server::Instance().Unregister(eventHandle);
}

// For tests and demos ----------------------------------------------------------------------------------

// Delivers `count` notifications of the characteristic value `valueHandle` to every registration of
// the device that covers it, each carrying the registration's running number (4 bytes, little-endian),
// and returns when they have all been delivered: S_OK, or 0x800705B4 after `timeout` milliseconds.
FAKEBLE_EXPORT HRESULT WINAPI OstrandFakeBleBurst(HANDLE hDevice, USHORT valueHandle, ULONG count,
                                                  ULONG timeout)
{
    HRESULT result = S_OK;
    Device* device = Server::Instance().Find(hDevice, result);
    if (device == NULL)
        return result;
    return Server::Instance().RunBurst(device, valueHandle, count, timeout)
               ? S_OK
               : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

// The number of notifications delivered so far to the registrations made with `callbackContext`.
FAKEBLE_EXPORT ULONG WINAPI OstrandFakeBleDelivered(void* callbackContext)
{
    return Server::Instance().Delivered(callbackContext);
}

// The number of registrations of the device that have not been unregistered.
FAKEBLE_EXPORT ULONG WINAPI OstrandFakeBleRegistrations(HANDLE hDevice)
{
    HRESULT result = S_OK;
    Device* device = Server::Instance().Find(hDevice, result);
    return device == NULL ? 0 : Server::Instance().Live(device);
}

// The device's journal of writes and transactions, one line per event ("write 000E [2] 01 02",
// "begin 1", "stage 1 000E [1] 07", "commit 1", "abort 2", "descriptor 000F [2] 01 00"). Copies at most
// `size` - 1 characters and a terminating zero; returns the journal's whole length.
FAKEBLE_EXPORT ULONG WINAPI OstrandFakeBleJournal(HANDLE hDevice, char* buffer, ULONG size)
{
    HRESULT result = S_OK;
    Device* device = Server::Instance().Find(hDevice, result);
    if (device == NULL)
        return 0;
    std::lock_guard<std::mutex> guard(Server::Instance().m_lock);
    if (buffer != NULL && size != 0)
    {
        const size_t n = std::min<size_t>(device->journal.size(), size - 1);
        std::memcpy(buffer, device->journal.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<ULONG>(device->journal.size());
}
