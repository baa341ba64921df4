// CLibrary and CMicrosoftGATT against the simulated device (tests/fakes/bluetooth), which the loader
// takes from this executable's folder in preference to the system's BluetoothAPIs.dll.
#include <ostrand/system/BluetoothSmart.h>
#include <ostrand/system/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/ChildProcess.h"
#include "system_test_util.h"

using namespace ostrand;
using Bytes = std::vector<unsigned char>;

namespace
{
const DWORD kMoreData = 0x800700EA;

// The functions the simulated device exports for tests, bound from the module the library loaded.
struct FakeDevice
{
    HRESULT(WINAPI* Burst)(HANDLE, USHORT, ULONG, ULONG) = nullptr;
    ULONG(WINAPI* Delivered)(void*) = nullptr;
    ULONG(WINAPI* Registrations)(HANDLE) = nullptr;
    ULONG(WINAPI* Journal)(HANDLE, char*, ULONG) = nullptr;

    FakeDevice()
    {
        CLibrary module(L"BluetoothAPIs.dll");
        module.GetProcAddress(L"OstrandFakeBleBurst", Burst, true);
        module.GetProcAddress(L"OstrandFakeBleDelivered", Delivered, true);
        module.GetProcAddress(L"OstrandFakeBleRegistrations", Registrations, true);
        module.GetProcAddress(L"OstrandFakeBleJournal", Journal, true);
    }
    std::string JournalOf(HANDLE device) const
    {
        std::string text(Journal(device, nullptr, 0) + 1, '\0');
        text.resize(Journal(device, &text[0], static_cast<ULONG>(text.size())));
        return text;
    }
};

// A fresh folder of device scripts per test: the simulated device keeps a script's state for the whole
// process, so no two tests share a script path.
class BleTest : public ::testing::Test
{
protected:
    BleTest()
    {
        static int counter = 0;
        wchar_t temp[MAX_PATH + 1];
        m_folder = std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)) + L"ostrand-ble-" +
                   std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        std::filesystem::create_directory(m_folder);
    }
    ~BleTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::wstring Script(const std::string& text)
    {
        const std::wstring path = m_folder + L"\\device" + std::to_wstring(++m_scripts) + L".txt";
        std::ofstream(std::filesystem::path(path)) << text;
        return path;
    }
    void Open(CMicrosoftGATT& gatt, const std::string& text)
    {
        gatt.Open(Script(text).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    }
    static BTH_LE_GATT_CHARACTERISTIC Characteristic(CMicrosoftGATT& gatt, USHORT service, USHORT uuid)
    {
        BTH_LE_GATT_CHARACTERISTIC c = {};
        EXPECT_TRUE(gatt.FindCharacteristicByUUID(service, uuid, c)) << std::hex << uuid;
        return c;
    }

    // Registers and unregisters on three threads for a while as the device thread notifies.
    void Churn(const std::string& script);

    std::wstring m_folder;
    int m_scripts = 0;
};

const char* const kSensor = R"(# two services, a long UUID, an included service
service 180D
  characteristic 2A37 notify read value 06 48
    descriptor 2902 value 00 00
    descriptor 2901 value 48 52
  characteristic 2A38 read value 01
service 0000180F-0000-1000-8000-00805F9B34FB
  include 180D
  characteristic 2A19 read write value 64
    descriptor 2904 value 04
  characteristic 2A39 write
  characteristic 2A3A read value
  characteristic 2A3B read datasize 4000 value 01 02 03 04 05
service 1811
)";

} // namespace

TEST(CLibraryTest, EachCopyHoldsItsOwnReferenceAndAMissingModuleOrFunctionThrows)
{
    const wchar_t* const name = L"ostrand_tiny_module.dll";
    auto loaded = [&] { return ::GetModuleHandleW(name) != NULL; };
    ASSERT_FALSE(loaded());
    {
        CLibrary first(name);
        {
            CLibrary copy(first);
            CLibrary assigned(L"kernel32.dll");
            assigned = copy;
            EXPECT_EQ(first.GetModule(), assigned.GetModule());
            CLibrary moved(std::move(copy));
            EXPECT_EQ(HMODULE(NULL), copy.GetModule());
            EXPECT_EQ(first.GetModule(), moved.GetModule());
        }
        EXPECT_TRUE(loaded()) << "a copy freed the module of the original";
        int(__cdecl * answer)() = nullptr;
        first.GetProcAddress(L"ostrand_tiny_module_answer", answer, true);
        ASSERT_NE(nullptr, answer);
        EXPECT_EQ(42, answer());
        void (*missing)() = reinterpret_cast<void (*)()>(1);
        first.GetProcAddress(L"ostrand_no_such_function", missing, false);
        EXPECT_EQ(nullptr, missing);
        ExpectWin([&] { first.GetProcAddress(L"ostrand_no_such_function", missing, true); },
                  ERROR_PROC_NOT_FOUND, L"GetProcAddress", L"Library");
    }
    EXPECT_FALSE(loaded()) << "the last object did not free the module";
    ExpectWin([] { CLibrary none(L"ostrand-no-such-module.dll"); }, ERROR_MOD_NOT_FOUND, L"LoadLibrary",
              L"Library");
}

TEST_F(BleTest, OpenCachesTheAttributeTableInDeviceOrderAndTheFindersSearchIt)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    ASSERT_TRUE(gatt.IsCreated());
    std::vector<BTH_LE_GATT_SERVICE> services;
    std::vector<BTH_LE_GATT_CHARACTERISTIC> characteristics;
    std::vector<BTH_LE_GATT_DESCRIPTOR> descriptors;
    gatt.GetAllServices(services);
    gatt.GetAllCharacteristics(characteristics);
    gatt.GetAllDescriptors(descriptors);
    ASSERT_EQ(3u, services.size());
    EXPECT_TRUE(services[0].ServiceUuid.IsShortUuid && !services[1].ServiceUuid.IsShortUuid);
    EXPECT_EQ(0x0000180Fu, services[1].ServiceUuid.Value.LongUuid.Data1);
    std::vector<USHORT> uuids;
    for (const auto& c : characteristics)
        uuids.push_back(c.CharacteristicUuid.Value.ShortUuid);
    EXPECT_EQ((std::vector<USHORT>{0x2A37, 0x2A38, 0x2A19, 0x2A39, 0x2A3A, 0x2A3B}), uuids);
    uuids.clear();
    for (const auto& d : descriptors)
        uuids.push_back(d.DescriptorUuid.Value.ShortUuid);
    EXPECT_EQ((std::vector<USHORT>{0x2902, 0x2901, 0x2904}), uuids) << "descriptors in characteristic order";

    BTH_LE_GATT_SERVICE service = {};
    ASSERT_TRUE(gatt.FindService(0x180F, service)) << "a long UUID on the base UUID matches its 16 bits";
    EXPECT_EQ(services[1].AttributeHandle, service.AttributeHandle);
    BTH_LE_GATT_CHARACTERISTIC c = Characteristic(gatt, 0x180F, 0x2A19);
    EXPECT_EQ(service.AttributeHandle, c.ServiceHandle);
    BTH_LE_GATT_DESCRIPTOR d = {};
    ASSERT_TRUE(gatt.FindDescriptorByUUID(0x180D, 0x2A37, 0x2901, d));
    EXPECT_EQ(CharacteristicUserDescription, d.DescriptorType);
    EXPECT_EQ(characteristics[0].AttributeHandle, d.CharacteristicHandle);

    // Misses leave the output as it was.
    struct Miss
    {
        const char* what;
        bool found;
    };
    BTH_LE_GATT_CHARACTERISTIC untouched = {};
    untouched.AttributeHandle = 0xBEEF;
    BTH_LE_GATT_DESCRIPTOR untouchedD = {};
    untouchedD.AttributeHandle = 0xBEEF;
    const Miss misses[] = {
        {"service not cached", gatt.FindCharacteristicByUUID(0x1800, 0x2A37, untouched)},
        {"characteristic of another service", gatt.FindCharacteristicByUUID(0x180F, 0x2A37, untouched)},
        {"by a service handle that is a characteristic's",
         gatt.FindCharacteristicByHandle(characteristics[0].AttributeHandle, 0x2A37, untouched)},
        {"descriptor of another characteristic",
         gatt.FindDescriptorByUUID(0x180D, 0x2A38, 0x2902, untouchedD)},
        {"descriptor by the wrong characteristic handle",
         gatt.FindDescriptorByHandle(services[0].AttributeHandle, characteristics[1].AttributeHandle, 0x2902,
                                     untouchedD)},
    };
    for (const Miss& m : misses)
        EXPECT_FALSE(m.found) << m.what;
    EXPECT_EQ(0xBEEF, untouched.AttributeHandle);
    EXPECT_EQ(0xBEEF, untouchedD.AttributeHandle);

    // The direct wrappers keep the platform's two-call answers: more-data is false with the count needed.
    USHORT needed = 0;
    EXPECT_FALSE(gatt.GetIncludedServices(&service, 0, nullptr, &needed, 0));
    ASSERT_EQ(1, needed);
    BTH_LE_GATT_SERVICE included = {};
    EXPECT_TRUE(gatt.GetIncludedServices(&service, 1, &included, &needed, 0));
    EXPECT_EQ(services[0].AttributeHandle, included.AttributeHandle);
    needed = 99;
    EXPECT_TRUE(gatt.GetDescriptors(&characteristics[1], 0, nullptr, &needed, 0))
        << "no descriptors is no error";
    EXPECT_EQ(0, needed);
    EXPECT_FALSE(gatt.GetServices(2, services.data(), &needed, 0));
    EXPECT_EQ(3, needed);

    gatt.Close();
    gatt.GetAllServices(services);
    gatt.GetAllCharacteristics(characteristics);
    EXPECT_TRUE(!gatt.IsCreated() && services.empty() && characteristics.empty());
}

TEST_F(BleTest, ADeviceWithoutServicesOpensWithEmptyCachesAndAFailedOpenLeavesItClosed)
{
    CMicrosoftGATT gatt;
    Open(gatt, "# nothing here\n");
    std::vector<BTH_LE_GATT_SERVICE> services(1);
    std::vector<BTH_LE_GATT_DESCRIPTOR> descriptors(1);
    gatt.GetAllServices(services);
    gatt.GetAllDescriptors(descriptors);
    EXPECT_TRUE(gatt.IsCreated() && services.empty() && descriptors.empty());

    struct Case
    {
        const char* fail;
        DWORD code;
        const wchar_t* call;
    };
    const Case cases[] = {
        {"fail BluetoothGATTGetServices 0x80070005", 0x80070005, L"BluetoothGATTGetServices"},
        {"fail BluetoothGATTGetCharacteristics 0x8007001F after 3", 0x8007001F,
         L"BluetoothGATTGetCharacteristics"},
        {"fail BluetoothGATTGetDescriptors 0x80070079 after 1", 0x80070079, L"BluetoothGATTGetDescriptors"},
        // A second call that does not deliver what the first announced.
        {"fail BluetoothGATTGetServices 0x800700EA after 1", ERROR_INTERNAL_ERROR,
         L"ostrand::CMicrosoftGATT::EnumerateServices"},
        {"fail BluetoothGATTGetDescriptors 0x800700EA after 1", ERROR_INTERNAL_ERROR,
         L"ostrand::CMicrosoftGATT::EnumerateDescriptors"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fail);
        Open(gatt, kSensor); // an open device first: the failed Open must close it
        ExpectWin([&] { Open(gatt, std::string(kSensor) + c.fail + "\n"); }, c.code, c.call,
                  L"BluetoothSmart");
        std::vector<BTH_LE_GATT_CHARACTERISTIC> characteristics(1);
        gatt.GetAllServices(services);
        gatt.GetAllCharacteristics(characteristics);
        gatt.GetAllDescriptors(descriptors);
        EXPECT_TRUE(!gatt.IsCreated() && services.empty() && characteristics.empty() && descriptors.empty());
    }
    ExpectWin([&] { gatt.Open((m_folder + L"\\no-such-device").c_str(), GENERIC_READ, 0, 0); },
              ERROR_FILE_NOT_FOUND, L"CreateFile", L"File");
    EXPECT_FALSE(gatt.IsCreated());
}

TEST_F(BleTest, ValuesAreReadWithinTheirBufferAndWrittenWithTheirExactSize)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    const FakeDevice fake;
    struct Read
    {
        USHORT service, uuid;
        Bytes expected;
        DWORD error; // 0: no exception
    };
    const Read reads[] = {
        {0x180D, 0x2A37, {0x06, 0x48}, 0},
        {0x180F, 0x2A3A, {}, 0},                   // readable and empty
        {0x180F, 0x2A3B, {1, 2, 3, 4, 5}, 0},      // claims 4000 bytes in a buffer for 5
        {0x180F, 0x2A39, {}, (DWORD)E_INVALIDARG}, // not readable: refused before the device is asked
    };
    for (const Read& r : reads)
    {
        BTH_LE_GATT_CHARACTERISTIC c = Characteristic(gatt, r.service, r.uuid);
        Bytes value(3, 0xEE);
        if (r.error != 0)
            ExpectWin([&] { gatt.GetCharacteristicValue(c, value, 0); }, r.error,
                      L"ostrand::CMicrosoftGATT::GetCharacteristicValue", L"BluetoothSmart");
        else
            gatt.GetCharacteristicValue(c, value, 0);
        EXPECT_EQ(r.expected, value) << std::hex << r.uuid;
    }

    BTH_LE_GATT_CHARACTERISTIC level = Characteristic(gatt, 0x180F, 0x2A19);
    Bytes value;
    gatt.SetCharacteristicValue(level, Bytes{0x2A, 0x00, 0x07}, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_EQ((Bytes{0x2A, 0x00, 0x07}), value);
    gatt.SetCharacteristicValue(level, Bytes(), 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_TRUE(value.empty());
    BTH_LE_GATT_CHARACTERISTIC readOnly = Characteristic(gatt, 0x180D, 0x2A38);
    ExpectWin([&] { gatt.SetCharacteristicValue(readOnly, Bytes{1}, 0); }, E_ACCESSDENIED,
              L"BluetoothGATTSetCharacteristicValue", L"BluetoothSmart");
    USHORT needed = 0;
    EXPECT_FALSE(gatt.GetCharacteristicValue(&level, 0, nullptr, &needed, 0));
    EXPECT_EQ(8, needed);

    // Descriptor values by the same protocol; a client configuration is written through its flags.
    BTH_LE_GATT_DESCRIPTOR ccc = {};
    ASSERT_TRUE(gatt.FindDescriptorByUUID(0x180D, 0x2A37, 0x2902, ccc));
    EXPECT_FALSE(gatt.GetDescriptorValue(&ccc, 0, nullptr, &needed, 0));
    ASSERT_GE(needed, sizeof(BTH_LE_GATT_DESCRIPTOR_VALUE));
    std::vector<ULONG> storage(needed / sizeof(ULONG) + 1);
    auto* record = reinterpret_cast<BTH_LE_GATT_DESCRIPTOR_VALUE*>(storage.data());
    record->ClientCharacteristicConfiguration.IsSubscribeToNotification = TRUE;
    gatt.SetDescriptorValue(&ccc, record, 0);
    ASSERT_TRUE(gatt.GetDescriptorValue(&ccc, needed, record, &needed, 0));
    EXPECT_TRUE(record->ClientCharacteristicConfiguration.IsSubscribeToNotification);
    EXPECT_EQ(ClientCharacteristicConfiguration, record->DescriptorType);

    const std::string handle = [&]
    {
        char text[8];
        std::snprintf(text, sizeof(text), "%04X", level.CharacteristicValueHandle);
        return std::string(text);
    }();
    char cccHandle[8];
    std::snprintf(cccHandle, sizeof(cccHandle), "%04X", ccc.AttributeHandle);
    EXPECT_EQ("write " + handle + " [3] 2A 00 07\nwrite " + handle + " [0]\ndescriptor " + cccHandle +
                  " [2] 01 00\n",
              fake.JournalOf(gatt.GetHandle()));
}

TEST_F(BleTest, AReliableWriteIsAppliedOnlyWhenCommitted)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    const FakeDevice fake;
    BTH_LE_GATT_CHARACTERISTIC level = Characteristic(gatt, 0x180F, 0x2A19);
    std::vector<ULONG> storage(4);
    auto* record = reinterpret_cast<BTH_LE_GATT_CHARACTERISTIC_VALUE*>(storage.data());
    record->DataSize = 1;
    Bytes value;

    unsigned __int64 committed = 0, aborted = 0;
    gatt.BeginReliableWrite(&committed, 0);
    record->Data[0] = 0x11;
    gatt.SetCharacteristicValue(&level, record, committed, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_EQ(Bytes{0x64}, value) << "a staged write took effect before the commit";
    gatt.EndReliableWrite(committed, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_EQ(Bytes{0x11}, value);

    gatt.BeginReliableWrite(&aborted, 0);
    EXPECT_NE(committed, aborted);
    record->Data[0] = 0x22;
    gatt.SetCharacteristicValue(&level, record, aborted, 0);
    gatt.AbortReliableWrite(aborted, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_EQ(Bytes{0x11}, value);
    ExpectWin([&] { gatt.EndReliableWrite(aborted, 0); }, E_INVALIDARG, L"BluetoothGATTEndReliableWrite",
              L"BluetoothSmart");
    ExpectWin([&] { gatt.AbortReliableWrite(aborted, 0); }, E_INVALIDARG, L"BluetoothGATTAbortReliableWrite",
              L"BluetoothSmart");

    char handle[8];
    std::snprintf(handle, sizeof(handle), "%04X", level.CharacteristicValueHandle);
    const std::string c = std::to_string(committed), a = std::to_string(aborted);
    EXPECT_EQ("begin " + c + "\nstage " + c + " " + handle + " [1] 11\ncommit " + c + "\nbegin " + a +
                  "\nstage " + a + " " + handle + " [1] 22\nabort " + a + "\n",
              fake.JournalOf(gatt.GetHandle()));
}

namespace
{
// What one registration's callback saw: the running numbers the device put into its notifications.
struct Received
{
    std::mutex lock;
    std::vector<ULONG> numbers;
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return numbers.size();
    }
};

void Record(BTH_LE_GATT_EVENT_TYPE type, void* parameter, void* context)
{
    auto* event = static_cast<BLUETOOTH_GATT_VALUE_CHANGED_EVENT*>(parameter);
    auto* received = static_cast<Received*>(context);
    ULONG number = 0xFFFFFFFF;
    if (type == CharacteristicValueChangedEvent && event->CharacteristicValueDataSize == sizeof(ULONG))
        std::memcpy(&number, event->CharacteristicValue->Data, sizeof(ULONG));
    std::lock_guard<std::mutex> guard(received->lock);
    received->numbers.push_back(number);
}

// Every notification once, in order, from the first on.
bool Contiguous(const std::vector<ULONG>& numbers)
{
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != i)
            return false;
    return true;
}

BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION Watch(const BTH_LE_GATT_CHARACTERISTIC& c)
{
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION r = {};
    r.NumCharacteristics = 1;
    r.Characteristics[0] = c;
    return r;
}

ULONG Id(void* handle)
{
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(handle));
}
} // namespace

TEST_F(BleTest, NotificationsReachTheApplicationThroughTheRegistryUntilUnregistered)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    const FakeDevice fake;
    const BTH_LE_GATT_CHARACTERISTIC rate = Characteristic(gatt, 0x180D, 0x2A37);
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = Watch(rate);
    Received a, b;
    void* first = nullptr;
    void* second = nullptr;
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &a, &first, 0);
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION notNotifiable =
        Watch(Characteristic(gatt, 0x180D, 0x2A38));
    void* refused = reinterpret_cast<void*>(0x1234);
    ExpectWin(
        [&] { gatt.RegisterEvent(CharacteristicValueChangedEvent, &notNotifiable, Record, &b, &refused, 0); },
        E_INVALIDARG, L"BluetoothGATTRegisterEvent", L"BluetoothSmart");
    EXPECT_EQ(reinterpret_cast<void*>(0x1234), refused);
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &b, &second, 0);
    EXPECT_GE(Id(first), 0x7F00u);
    EXPECT_EQ(Id(first) + 1, Id(second)) << "the failed registration used up an identifier";
    EXPECT_EQ(2u, fake.Registrations(gatt.GetHandle()));

    ASSERT_EQ(S_OK, fake.Burst(gatt.GetHandle(), rate.CharacteristicValueHandle, 5, 10000));
    gatt.UnregisterEvent(first, 0);
    ASSERT_EQ(S_OK, fake.Burst(gatt.GetHandle(), rate.CharacteristicValueHandle, 3, 10000));
    EXPECT_EQ((std::vector<ULONG>{0, 1, 2, 3, 4}), a.numbers);
    EXPECT_EQ((std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7}), b.numbers);

    // The system's context is an identifier; only its low 32 bits count, and an unknown one is dropped.
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT event = {rate.CharacteristicValueHandle, 0, nullptr};
    CMicrosoftGATT::RootCallBack(CharacteristicValueChangedEvent, &event,
                                 reinterpret_cast<void*>(0xABCD000000000000ull | Id(second)));
    CMicrosoftGATT::RootCallBack(CharacteristicValueChangedEvent, &event, first);
    EXPECT_EQ(9u, b.Count());
    EXPECT_EQ(0xFFFFFFFFu, b.numbers.back());
    EXPECT_EQ(5u, a.Count());

    gatt.UnregisterEvent(second, 0);
    EXPECT_EQ(0u, fake.Registrations(gatt.GetHandle()));
    ExpectWin([&] { gatt.UnregisterEvent(second, 0); }, E_HANDLE, L"BluetoothGATTUnregisterEvent",
              L"BluetoothSmart");
}

// Two devices: one whose UnregisterEvent waits for a running callback of the registration (a client
// that held its lock across that call would deadlock), one that goes on delivering for a while after
// it was unregistered (only the registry keeps those late notifications from the application).
TEST_F(BleTest, RegistrationsComeAndGoWhileTheDeviceThreadNotifies)
{
    for (const char* mode : {"", "linger 3\n"})
    {
        SCOPED_TRACE(mode);
        Churn(std::string(kSensor) + mode);
    }
}

void BleTest::Churn(const std::string& script)
{
    CMicrosoftGATT gatt;
    Open(gatt, script);
    const FakeDevice fake;
    const BTH_LE_GATT_CHARACTERISTIC rate = Characteristic(gatt, 0x180D, 0x2A37);
    const HANDLE device = gatt.GetHandle();

    struct Tracked
    {
        Received received;
        ULONG issuedBefore = 0; // delivered by the device before UnregisterEvent was called
        size_t atReturn = 0;    // seen by the application when UnregisterEvent returned
    };
    std::mutex trackedLock;
    std::vector<std::unique_ptr<Tracked>> tracked;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    std::thread pump(
        [&]
        {
            while (!stop)
                if (fake.Burst(device, rate.CharacteristicValueHandle, 50, 20000) != S_OK)
                    ++failures;
        });
    auto churn = [&](unsigned seed)
    {
        BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = Watch(rate);
        while (!stop)
        {
            std::unique_ptr<Tracked> t(new Tracked());
            void* id = nullptr;
            gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &t->received, &id, 0);
            ::Sleep((seed = seed * 1103515245u + 12345u) >> 30); // 0 to 3 ms
            t->issuedBefore = fake.Delivered(reinterpret_cast<void*>(static_cast<ULONG_PTR>(Id(id))));
            gatt.UnregisterEvent(id, 0);
            t->atReturn = t->received.Count();
            std::lock_guard<std::mutex> guard(trackedLock);
            tracked.push_back(std::move(t));
        }
    };
    std::thread churners[] = {std::thread(churn, 1u), std::thread(churn, 2u), std::thread(churn, 3u)};
    // One long-lived registration sees every notification of the run.
    Tracked steady;
    void* steadyId = nullptr;
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = Watch(rate);
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &steady.received, &steadyId, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (std::thread& t : churners)
        t.join();
    pump.join();
    ASSERT_EQ(S_OK, fake.Burst(device, rate.CharacteristicValueHandle, 20, 10000)); // late ones drain too
    steady.issuedBefore = fake.Delivered(reinterpret_cast<void*>(static_cast<ULONG_PTR>(Id(steadyId))));
    gatt.UnregisterEvent(steadyId, 0);

    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0u, fake.Registrations(device));
    EXPECT_GT(tracked.size(), 20u) << "too few registrations to mean anything";
    EXPECT_EQ(steady.issuedBefore, steady.received.Count());
    EXPECT_TRUE(Contiguous(steady.received.numbers));
    size_t late = 0, lost = 0, disordered = 0;
    for (const auto& t : tracked)
    {
        const size_t n = t->received.Count();
        late += n != t->atReturn;
        lost += n < t->issuedBefore;
        disordered += !Contiguous(t->received.numbers);
    }
    EXPECT_EQ(0u, late) << "notifications reached the application after UnregisterEvent returned";
    EXPECT_EQ(0u, lost) << "notifications of a live registration were lost";
    EXPECT_EQ(0u, disordered) << "notifications were repeated, skipped or reordered";
}

// Run only in a child process of its own (see below), where it makes the process's first registrations.
TEST_F(BleTest, DISABLED_FirstRegistrationsOfTheProcess)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = Watch(Characteristic(gatt, 0x180D, 0x2A37));
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION refused = Watch(Characteristic(gatt, 0x180D, 0x2A38));
    Received received;
    void* ids[3] = {};
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &received, &ids[0], 0);
    EXPECT_ANY_THROW(
        gatt.RegisterEvent(CharacteristicValueChangedEvent, &refused, Record, &received, &ids[2], 0));
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &received, &ids[1], 0);
    std::ofstream out{std::filesystem::path(_wgetenv(L"OSTRAND_BLE_ID_FILE"))};
    out << std::hex << Id(ids[0]) << " " << Id(ids[1]) << "\n";
    for (void* id : {ids[0], ids[1]})
        gatt.UnregisterEvent(id, 0);
}

TEST_F(BleTest, TheFirstRegistrationsOfAProcessGetIdentifiers7F00And7F01)
{
    const std::wstring file = m_folder + L"\\ids.txt";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"OSTRAND_BLE_ID_FILE", file.c_str()));
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, ::GetModuleFileNameW(NULL, self, MAX_PATH));
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Start({self, L"--gtest_also_run_disabled_tests",
                             L"--gtest_filter=BleTest.DISABLED_FirstRegistrationsOfTheProcess"}));
    ASSERT_TRUE(child.Wait(60000));
    std::ifstream in{std::filesystem::path(file)};
    std::string first, second;
    in >> first >> second;
    EXPECT_EQ("7f00", first);
    EXPECT_EQ("7f01", second) << "the failed registration in between used up an identifier";
}

// The sample script that ships beside the simulated device: its heart rate notifies on the device
// thread once a second, cycling through its values from the first for a new listener.
TEST_F(BleTest, TheSampleHeartRateSensorNotifiesItsScriptedValues)
{
    wchar_t self[MAX_PATH];
    const std::wstring exe(self, ::GetModuleFileNameW(NULL, self, MAX_PATH));
    const std::wstring script = exe.substr(0, exe.find_last_of(L'\\')) + L"\\ble-heart-rate.txt";
    CMicrosoftGATT gatt;
    gatt.Open(script.c_str(), GENERIC_READ, FILE_SHARE_READ, 0);
    BTH_LE_GATT_CHARACTERISTIC location = Characteristic(gatt, 0x180D, 0x2A38);
    Bytes value;
    gatt.GetCharacteristicValue(location, value, 0);
    EXPECT_EQ(Bytes{0x01}, value);
    BTH_LE_GATT_CHARACTERISTIC maker = Characteristic(gatt, 0x180A, 0x2A29);
    gatt.GetCharacteristicValue(maker, value, 0);
    EXPECT_EQ("Zendal", std::string(value.begin(), value.end()));

    struct Values
    {
        std::mutex lock;
        std::vector<Bytes> seen;
    } values;
    auto keep = [](BTH_LE_GATT_EVENT_TYPE, void* parameter, void* context)
    {
        auto* event = static_cast<BLUETOOTH_GATT_VALUE_CHANGED_EVENT*>(parameter);
        auto* v = static_cast<Values*>(context);
        const unsigned char* data = event->CharacteristicValue->Data;
        std::lock_guard<std::mutex> guard(v->lock);
        v->seen.emplace_back(data, data + event->CharacteristicValueDataSize);
    };
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION watch = Watch(Characteristic(gatt, 0x180D, 0x2A37));
    void* id = nullptr;
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, keep, &values, &id, 0);
    for (int i = 0; i < 50; ++i)
    {
        ::Sleep(100);
        std::lock_guard<std::mutex> guard(values.lock);
        if (values.seen.size() >= 2)
            break;
    }
    gatt.UnregisterEvent(id, 0);
    ASSERT_GE(values.seen.size(), 2u);
    EXPECT_EQ((Bytes{0x06, 0x48}), values.seen[0]);
    EXPECT_EQ((Bytes{0x06, 0x4B}), values.seen[1]);
}
