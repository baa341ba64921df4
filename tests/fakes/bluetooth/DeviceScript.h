// The device model of the simulated Bluetooth LE device and its script format.
//
// A device script is a text file, one statement per line; '#' starts a comment, indentation is free:
//
//     # A heart-rate sensor
//     service 180D
//       characteristic 2A37 notify value 06 48
//         descriptor 2902 value 00 00
//       characteristic 2A38 read value 01
//       characteristic 2A39 write
//     service 0000180F-0000-1000-8000-00805F9B34FB
//       include 180D
//       characteristic 2A19 read notify value 64
//     notify 2A37 every 1000 values 06 48 / 06 4C / 06 50
//     fail BluetoothGATTGetDescriptors 0x80070005 after 1
//     linger 2
//
// service UUID             a primary service; UUIDs are 4 hex digits (16-bit) or a full GUID
//                          (8-4-4-4-12, braces optional), which the device reports in the long form
// include UUID             the current service includes the (first) service with that UUID
// characteristic UUID ...  a characteristic of the current service, with the properties read, write,
//                          writenoresponse, signed, notify, indicate, broadcast, extended, then
//                          optionally "datasize N" (the value record claims N bytes, whatever it
//                          holds) and "value" followed by hex bytes ("06 48" or "0648"; none: empty)
// descriptor UUID [value ...]  a descriptor of the current characteristic; its type follows from the
//                          UUID (2900 to 2905, else custom)
// notify UUID every MS values BYTES [/ BYTES]...  while registrations exist, the (first)
//                          characteristic with that UUID notifies every MS milliseconds, cycling
//                          through the values
// fail FUNCTION HRESULT [after N]  the GATT function (its platform name) fails with HRESULT from its
//                          N+1st call on, for this device
// linger N                 an unregistered registration still receives N more notifications
//
// Attribute handles are given in order from 1: a service, then for each characteristic its declaration
// and its value, then its descriptors.
#pragma once

#include <ostrand/system/BluetoothLEDefs.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakeble
{

const ULONG kMaxAttributeSize = 512;

struct Descriptor
{
    BTH_LE_GATT_DESCRIPTOR record = {};
    std::vector<unsigned char> value;
};

struct Characteristic
{
    BTH_LE_GATT_CHARACTERISTIC record = {};
    std::vector<unsigned char> value;
    ULONG claimedSize = 0; // 0: the value's real size
    std::vector<Descriptor> descriptors;
};

struct Service
{
    BTH_LE_GATT_SERVICE record = {};
    std::vector<BTH_LE_UUID> includedUuids;
    std::vector<size_t> included; // indexes into Device::services
    std::vector<Characteristic> characteristics;
};

struct Periodic
{
    USHORT valueHandle = 0;
    ULONG intervalMs = 1000;
    std::vector<std::vector<unsigned char>> values;
    size_t next = 0;
    std::chrono::steady_clock::time_point due;
};

struct Failure
{
    std::string function;
    HRESULT result = S_OK;
    ULONG after = 0;
    ULONG calls = 0;
};

typedef std::vector<std::pair<Characteristic*, std::vector<unsigned char>>> Transaction;

struct Device
{
    std::vector<Service> services;
    std::vector<Periodic> periodic;
    std::vector<Failure> failures;
    ULONG linger = 0;
    bool broken = false; // the script could not be read
    ULONG64 lastTransaction = 0;
    std::map<ULONG64, Transaction> transactions;
    std::string journal;

    // True, with the scripted result, when this call of `function` is to fail.
    bool Fails(const char* function, HRESULT& result);
    void Log(const std::string& line) { journal += line + "\n"; }
};

// Reads the script at `path` into `device`; false with a message naming the line when it cannot.
bool LoadScript(const wchar_t* path, Device& device, std::string& error);

std::string Hex4(USHORT value);
// " [n] b0 b1 ...": the size and the bytes, for the journal.
std::string Bytes(const std::vector<unsigned char>& bytes);

} // namespace fakeble
