/*
 * Runs one Bluetooth LE session against a GATT device. It opens the device, keys a log file by the
 * device handle, and prints each service with the characteristics whose ServiceHandle matches it.
 * It then reads a few values by 16-bit UUID, logging every value read or received under that one
 * channel. Finally it registers OnHeartRate for a fixed wait with a Listener on the stack. It
 * unregisters on both normal and thrown exits from the wait, before the listener goes away and its
 * totals are printed.
 */
#include "Ble.h"

#include "Gui.h"
#include "Text.h"

#include <atomic>
#include <vector>

using namespace ostrand;

namespace demo
{

namespace
{

// Short UUIDs print as four uppercase hex digits, so 0x180D gives "180D"; long ones go through
// GUID2String.
ustring UuidText(const BTH_LE_UUID& uuid)
{
    ustring text;
    if (uuid.IsShortUuid)
        text.sprintf(L"%04X", static_cast<unsigned>(uuid.Value.ShortUuid));
    else
        ustring::GUID2String(uuid.Value.LongUuid, text);
    return text;
}

ustring Properties(const BTH_LE_GATT_CHARACTERISTIC& c)
{
    // Writable with or without response adds the write text once; a characteristic with no listed
    // property gives an empty string.
    std::vector<ustring> names;
    if (c.IsReadable)
        names.push_back(Text(IDS_BLE_READ));
    if (c.IsWritable || c.IsWritableWithoutResponse)
        names.push_back(Text(IDS_BLE_WRITE));
    if (c.IsNotifiable)
        names.push_back(Text(IDS_BLE_NOTIFY));
    ustring text;
    for (const ustring& name : names)
        text += (text.empty() ? L"" : L", ") + name;
    return text;
}

// What the notification callback needs. It runs on the system's threads, so it gets its texts loaded
// beforehand and counts atomically.
struct Listener
{
    // The key passed to every log call: the GATT handle's value.
    unsigned __int64 channel = 0;
    ustring beatFormat;
    std::atomic<unsigned long> count{0};
    std::atomic<unsigned long> bytes{0};
};

// A Heart Rate Measurement: a flags byte, then the rate as one byte, or two (little-endian) when flag
// bit 0 is set.
void OnHeartRate(BTH_LE_GATT_EVENT_TYPE, void* parameter, void* context)
{
    const auto* event = static_cast<const BLUETOOTH_GATT_VALUE_CHANGED_EVENT*>(parameter);
    Listener& listener = *static_cast<Listener*>(context);
    if (event == nullptr || event->CharacteristicValue == nullptr)
        return;
    const ULONG size = event->CharacteristicValue->DataSize;
    const UCHAR* data = event->CharacteristicValue->Data;
    // The value is logged and counted before the length check, so even too-short values show in
    // the log and in the totals.
    CLogFileServer::Ref().LogReceivedData(listener.channel, data, size, true);
    ++listener.count;
    listener.bytes += size;
    // A value needs the flags byte and one rate byte, or two rate bytes when bit 0 is set.
    if (size < 2 || ((data[0] & 1) != 0 && size < 3))
        return;
    // {0x01, 0x2C, 0x01} gives 0x012C = 300, while {0x00, 72} gives 72.
    const unsigned rate = (data[0] & 1) != 0 ? data[1] | data[2] << 8 : data[1];
    ustring line;
    line.sprintf(listener.beatFormat.c_str(), TimeOfDay(CSystemTime::GetLocalTime()).c_str(),
                 Count(rate).c_str());
    Print(line);
}

// Returns an empty vector when the characteristic is not found; anything GetCharacteristicValue
// throws reaches the caller.
std::vector<unsigned char> ReadValue(CMicrosoftGATT& gatt, unsigned __int64 channel, USHORT service,
                                     USHORT characteristic)
{
    std::vector<unsigned char> value;
    BTH_LE_GATT_CHARACTERISTIC c;
    if (!gatt.FindCharacteristicByUUID(service, characteristic, c))
        return value;
    gatt.GetCharacteristicValue(c, value, 0);
    if (!value.empty())
        CLogFileServer::Ref().LogReceivedData(channel, value.data(), value.size(), true);
    return value;
}

} // namespace

ustring RunBleSession(const ustring& device, Reporter& reporter)
{
    const ustring prefix = L"BLE";
    CMicrosoftGATT gatt;
    gatt.Open(device.c_str(), GENERIC_READ, FILE_SHARE_READ, 0);
    // The handle exists only after Open, and this value keys every log call of the session, the
    // callback's included.
    const unsigned __int64 channel = reinterpret_cast<unsigned __int64>(gatt.GetHandle());
    CLogFileServer& logs = CLogFileServer::Ref();
    // A log that cannot be created is only reported, and the session goes on.
    if (!logs.CreateLogFile(channel, prefix.c_str()))
        Print(Text(IDS_NO_LOG));
    logs.LogText(channel, true, Text(IDS_BLE_LOG).c_str(), device.c_str());

    Print(Format(IDS_BLE_DEVICE, device.c_str()));
    std::vector<BTH_LE_GATT_SERVICE> services;
    std::vector<BTH_LE_GATT_CHARACTERISTIC> characteristics;
    gatt.GetAllServices(services);
    gatt.GetAllCharacteristics(characteristics);
    for (const BTH_LE_GATT_SERVICE& s : services)
    {
        Print(Format(IDS_BLE_SERVICE, UuidText(s.ServiceUuid).c_str(), Count(s.AttributeHandle).c_str()));
        // The whole characteristic list is scanned once per service.
        for (const BTH_LE_GATT_CHARACTERISTIC& c : characteristics)
            if (c.ServiceHandle == s.AttributeHandle)
                Print(Format(IDS_BLE_CHARACTERISTIC, UuidText(c.CharacteristicUuid).c_str(),
                             Count(c.AttributeHandle).c_str(), Properties(c).c_str()));
    }

    const std::vector<unsigned char> maker = ReadValue(gatt, channel, 0x180A, 0x2A29);
    // A missing characteristic leaves the vector empty, and an empty name is printed.
    Print(Format(IDS_BLE_MANUFACTURER, Widen(std::string(maker.begin(), maker.end())).c_str()));
    const std::vector<unsigned char> location = ReadValue(gatt, channel, 0x180D, 0x2A38);
    if (!location.empty())
        Print(Format(IDS_BLE_LOCATION,
                     location[0] == 1 ? Text(IDS_BLE_LOCATION_CHEST).c_str()
                                      : Format(IDS_BLE_LOCATION_OTHER, Count(location[0]).c_str()).c_str()));
    Print(Text(IDS_BLE_WRITE_ONLY));
    try
    {
        // This read is wrapped so that its exception is shown with details and the session
        // continues.
        ReadValue(gatt, channel, 0x180D, 0x2A39);
    }
    catch (const CStdException& e)
    {
        reporter.Report(e, L"Ble", __LINE__, true);
    }

    BTH_LE_GATT_CHARACTERISTIC rate;
    if (gatt.FindCharacteristicByUUID(0x180D, 0x2A37, rate))
    {
        Listener listener;
        listener.channel = channel;
        listener.beatFormat = Text(IDS_BLE_BEAT);
        // The same value drives both the wait and the printed duration.
        const DWORD listen = 4500;
        Print(Format(IDS_BLE_LISTEN, Duration(CSystemTimeSpan(listen)).c_str()));
        // One characteristic is watched: the one just found.
        BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = {1, {rate}};
        void* registration = nullptr;
        // listener lives in this frame, so the registration must end before the frame does; that
        // is why the catch below unregisters and rethrows.
        gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, OnHeartRate, &listener, &registration, 0);
        try
        {
            MsgSleep(listen);
        }
        catch (...)
        {
            gatt.UnregisterEvent(registration, 0);
            throw;
        }
        // After this returns no callback reaches the listener any more.
        gatt.UnregisterEvent(registration, 0);
        // The atomics are read after unregistering, when no callback can still change them.
        Print(Format(IDS_BLE_UNREGISTERED, Count(listener.count).c_str(), Count(listener.bytes).c_str()));
    }
    logs.CloseLogFile(channel);
    return prefix;
}

} // namespace demo
