// Notification dispatch through the GATT client's process-wide registry: notifications per second from
// the simulated device's thread into an application callback, with 1, 10 and 100 live registrations,
// against the same device thread calling the same callback directly (registered with the device itself,
// no registry in between). The simulated device (BluetoothAPIs.dll of tests/fakes/bluetooth) must sit
// beside the benchmark executable, as it does in the build tree.
#include "bench.h"

#include <ostrand/errors/Exception.h>
#include <ostrand/system/BluetoothSmart.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Counts callback deliveries. It is reset before each timed run and compared with the expected
// total afterwards. It is atomic because the callback runs on the simulated device's thread.
// Relaxed ordering is enough because only the count is read, and no other data passes through it.
std::atomic<unsigned long> g_delivered{0};

// Both paths use this one callback, so registry and direct runs differ only in what sits between
// the device thread and this function.
void CALLBACK Count(BTH_LE_GATT_EVENT_TYPE, void*, void*)
{
    g_delivered.fetch_add(1, std::memory_order_relaxed);
}

// Entry points of the simulated device, resolved by name through the GATT object. Only `burst` is
// checked for null before use.
struct Device
{
    // Called with the device handle, the characteristic's value handle, the number of
    // notifications and 60000. S_OK means success.
    HRESULT(WINAPI* burst)(HANDLE, USHORT, ULONG, ULONG) = nullptr;
    PFN_BluetoothGATTRegisterEvent registerEvent = nullptr;
    PFN_BluetoothGATTUnregisterEvent unregisterEvent = nullptr;
};

// Times `count` notifications to every live registration; the deliveries are checked, not assumed.
double TimeBursts(const Device& device, HANDLE h, USHORT valueHandle, ULONG count, unsigned long expected)
{
    // Best of three runs. A failed burst or a wrong delivery count prints a line, but the time is
    // still returned. The expected total is notifications times registrations, for example 2,000 ×
    // 100 = 200,000.
    return bench::BestOf(3,
                         [&]
                         {
                             g_delivered = 0;
                             if (device.burst(h, valueHandle, count, 60000) != S_OK ||
                                 g_delivered != expected)
                                 std::printf("  (deliveries: %lu of %lu)\n", g_delivered.load(), expected);
                         });
}

} // namespace

BENCHMARK("GATT notification dispatch (registry vs direct)")
{
    const std::wstring folder = std::filesystem::temp_directory_path().wstring() + L"\\ostrand-bench-ble-" +
                                std::to_wstring(::GetCurrentProcessId());
    std::filesystem::create_directories(folder);
    const std::wstring script = folder + L"\\sensor.txt";
    // The temporary stream is destroyed at the end of the statement, so the script is flushed and
    // closed before Open reads it below.
    std::ofstream(std::filesystem::path(script))
        << "service 180D\n  characteristic 2A37 notify read value 06 48\n";
    try
    {
        ostrand::CMicrosoftGATT gatt;
        Device device;
        gatt.GetProcAddress(L"OstrandFakeBleBurst", device.burst, false);
        gatt.GetProcAddress(L"BluetoothGATTRegisterEvent", device.registerEvent, true);
        gatt.GetProcAddress(L"BluetoothGATTUnregisterEvent", device.unregisterEvent, true);
        if (device.burst == nullptr)
        {
            std::printf("  the simulated device (BluetoothAPIs.dll) is not beside the benchmark: skipped\n");
            return;
        }
        gatt.Open(script.c_str(), GENERIC_READ, FILE_SHARE_READ, 0);
        BTH_LE_GATT_CHARACTERISTIC rate = {};
        // Fills `rate` with characteristic 2A37 of service 180D. Every burst targets that
        // characteristic's value handle.
        gatt.FindCharacteristicByUUID(0x180D, 0x2A37, rate);
        // A registration for one characteristic. The same structure serves the registry
        // registrations and the direct ones.
        BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = {1, {rate}};
        const unsigned long kDeliveries = 200000;

        for (ULONG registrations : {1ul, 10ul, 100ul})
        {
            // Notifications per burst, so that every run totals 200,000 deliveries: 200,000 for 1
            // registration, 20,000 for 10 and 2,000 for 100.
            const ULONG count = kDeliveries / registrations;
            std::vector<void*> ids(registrations);
            for (void*& id : ids)
                gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Count, nullptr, &id, 0);
            const double viaRegistry =
                TimeBursts(device, gatt.GetHandle(), rate.CharacteristicValueHandle, count, kDeliveries);
            // The registry registrations must go before the direct run. Otherwise each
            // notification would also reach Count through the registry, and the delivery check
            // would fail.
            for (void* id : ids)
                gatt.UnregisterEvent(id, 0);

            // The same number of registrations, made with the simulated device itself and
            // bypassing the registry.
            std::vector<BLUETOOTH_GATT_EVENT_HANDLE> direct(registrations);
            for (BLUETOOTH_GATT_EVENT_HANDLE& h : direct)
                device.registerEvent(gatt.GetHandle(), CharacteristicValueChangedEvent, &watch, Count,
                                     nullptr, &h, 0);
            const double directly =
                TimeBursts(device, gatt.GetHandle(), rate.CharacteristicValueHandle, count, kDeliveries);
            for (BLUETOOTH_GATT_EVENT_HANDLE h : direct)
                device.unregisterEvent(h, 0);

            std::printf(
                "  %3lu registrations: %10.0f notifications/s through the registry, %10.0f directly\n",
                registrations, kDeliveries / viaRegistry, kDeliveries / directly);
            const std::string what =
                "dispatch, " + std::to_string(registrations) + " registrations (200,000)";
            bench::Report(what.c_str(), viaRegistry, directly, "direct callback");
        }
    }
    catch (const ostrand::CStdException& e)
    {
        std::printf("  failed: %ls (%u)\n", e.GetFunction().c_str(), e.GetLine());
    }
    // Uses the error_code overload, so a failed cleanup does not throw out of the benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
