// CLibrary and CMicrosoftGATT against the simulated device (tests/fakes/bluetooth), which the loader
// takes from this executable's folder in preference to the system's BluetoothAPIs.dll.
#include <ostrand/system/BluetoothSmart.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "../support/ChildProcess.h"
#include "system_test_util.h"

using namespace ostrand;
using Bytes = std::vector<unsigned char>;

namespace
{
// The functions the simulated device exports for tests.
struct FakeDevice
{
    // Each pointer starts null and is filled by the constructor; a missing export throws there, so
    // a constructed FakeDevice has all four set.
    HRESULT(WINAPI* Burst)(HANDLE, USHORT, ULONG, ULONG) = nullptr;
    ULONG(WINAPI* Delivered)(void*) = nullptr;
    ULONG(WINAPI* Registrations)(HANDLE) = nullptr;
    ULONG(WINAPI* Journal)(HANDLE, char*, ULONG) = nullptr;
    FakeDevice()
    {
        // The module is found by name, and the loader takes the simulated device from this
        // executable's folder ahead of the system's copy.
        CLibrary module(L"BluetoothAPIs.dll");
        // The last argument true makes a missing export throw instead of leaving the pointer null,
        // as the CLibrary test below shows for an absent name.
        module.GetProcAddress(L"OstrandFakeBleBurst", Burst, true);
        module.GetProcAddress(L"OstrandFakeBleDelivered", Delivered, true);
        module.GetProcAddress(L"OstrandFakeBleRegistrations", Registrations, true);
        module.GetProcAddress(L"OstrandFakeBleJournal", Journal, true);
    }
};

// The device keeps a script's state for the whole process, so every test writes scripts of its own.
class BleTest : public ::testing::Test
{
protected:
    // A fresh folder for each fixture, named by process id and a running count, so neither
    // parallel processes nor successive tests in one process share script files.
    BleTest()
    {
        static int counter = 0;
        m_folder = std::filesystem::temp_directory_path().wstring() + L"ostrand-ble-" +
                   std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        std::filesystem::create_directory(m_folder);
    }
    ~BleTest() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    void Open(CMicrosoftGATT& gatt, const std::string& script)
    {
        // Each Open writes a new numbered file (device1.txt, device2.txt, ...), because the device
        // keeps a script's state for the process and a reused name would bring back that state.
        const std::wstring path = m_folder + L"\\device" + std::to_wstring(++m_scripts) + L".txt";
        // The temporary stream is destroyed, and so flushed and closed, at the end of this
        // statement, before gatt.Open reads the file.
        std::ofstream(std::filesystem::path(path)) << script;
        gatt.Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0);
    }
    static BTH_LE_GATT_CHARACTERISTIC Find(CMicrosoftGATT& gatt, USHORT service, USHORT uuid)
    {
        BTH_LE_GATT_CHARACTERISTIC c = {};
        EXPECT_TRUE(gatt.FindCharacteristicByUUID(service, uuid, c)) << std::hex << uuid;
        return c;
    }
    static bool CachesEmpty(CMicrosoftGATT& gatt)
    {
        // Each vector starts with one element, so only getters that replace the contents, not ones
        // that append or leave it alone, make all three empty.
        std::vector<BTH_LE_GATT_SERVICE> s(1);
        std::vector<BTH_LE_GATT_CHARACTERISTIC> c(1);
        std::vector<BTH_LE_GATT_DESCRIPTOR> d(1);
        gatt.GetAllServices(s), gatt.GetAllCharacteristics(c), gatt.GetAllDescriptors(d);
        return s.empty() && c.empty() && d.empty();
    }
    void Churn(const std::string& script);

    std::wstring m_folder;
    int m_scripts = 0;
    // A new FakeDevice per fixture looks the exports up again; the tests use it only through the
    // device handle of an open CMicrosoftGATT.
    const FakeDevice m_fake;
};

// Indentation nests characteristics under services and descriptors under characteristics: 3
// services, 6 characteristics and 3 descriptors in all, with 180F written as a full UUID,
// including 180D, and 1811 empty.
const char* const kSensor = R"(service 180D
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

// What one registration's callback saw: the running numbers of the device's burst notifications.
struct Received
{
    std::mutex lock;
    std::vector<ULONG> numbers;
    // Taken under the lock because the device thread may append while the test thread counts.
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return numbers.size();
    }
    // Every notification once, in order, from the first on.
    bool Contiguous()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Each registration's numbers start at 0, so for example {0, 1, 2} passes while {0, 2} (a
        // skip) or {0, 1, 1} (a repeat) fails.
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] != i)
                return false;
        return true;
    }
};

void Record(BTH_LE_GATT_EVENT_TYPE, void* parameter, void* context)
{
    auto* event = static_cast<BLUETOOTH_GATT_VALUE_CHANGED_EVENT*>(parameter);
    // The sentinel marks an event whose value is not exactly one ULONG, such as the empty event
    // the test passes straight to RootCallBack.
    ULONG number = 0xFFFFFFFF;
    if (event->CharacteristicValueDataSize == sizeof(ULONG))
        std::memcpy(&number, event->CharacteristicValue->Data, sizeof(ULONG));
    // Callbacks arrive on the device's thread, so appends share the lock that Count and Contiguous
    // take.
    std::lock_guard<std::mutex> guard(static_cast<Received*>(context)->lock);
    static_cast<Received*>(context)->numbers.push_back(number);
}

BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION Watch(const BTH_LE_GATT_CHARACTERISTIC& c)
{
    // A registration for exactly one characteristic: the count 1, then that characteristic.
    return BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION{1, {c}};
}

void* AsContext(void* id) // what the system was given for a registry identifier
{
    // Keeps only the low 32 bits: an identifier of 0x7F00 stays 0x7F00, and 0xABCD000000007F01
    // becomes 0x7F01.
    return reinterpret_cast<void*>(reinterpret_cast<ULONG_PTR>(id) & 0xFFFFFFFF);
}

std::filesystem::path ExePath()
{
    wchar_t path[MAX_PATH];
    // GetModuleFileNameW returns the number of characters it wrote, which sets the string's
    // length.
    return std::wstring(path, ::GetModuleFileNameW(NULL, path, MAX_PATH));
}
} // namespace

TEST(CLibraryTest, EachCopyHoldsItsOwnReferenceAndAMissingModuleOrFunctionThrows)
{
    const wchar_t* const name = L"ostrand_tiny_module.dll";
    auto loaded = [&] { return ::GetModuleHandleW(name) != NULL; };
    // The module must not be loaded beforehand, so loaded() afterwards reflects only the
    // references these objects hold.
    ASSERT_FALSE(loaded());
    {
        CLibrary first(name);
        {
            // Copying, assigning over an object that held another module, and moving must each
            // keep a reference of their own.
            CLibrary copy(first), assigned(L"kernel32.dll");
            assigned = copy;
            CLibrary moved(std::move(copy));
            // The moved-from object is left empty, and the moved-to one holds the same module as
            // the original.
            EXPECT_TRUE(copy.GetModule() == NULL && moved.GetModule() == first.GetModule());
        }
        // Three objects held the module and were destroyed in the inner block; the module stays
        // loaded because `first` still holds it.
        EXPECT_TRUE(loaded()) << "a copy freed the module of the original";
        int (*answer)() = nullptr;
        first.GetProcAddress(L"ostrand_tiny_module_answer", answer, true);
        EXPECT_EQ(42, answer());
        // Set to a non-null value first, so that nullptr afterwards proves a non-throwing miss
        // overwrites the output.
        void (*missing)() = reinterpret_cast<void (*)()>(1);
        first.GetProcAddress(L"ostrand_no_such_function", missing, false);
        EXPECT_EQ(nullptr, missing);
        ExpectWin([&] { first.GetProcAddress(L"ostrand_no_such_function", missing, true); },
                  ERROR_PROC_NOT_FOUND, L"GetProcAddress", L"Library");
    }
    // Destroying the last holder frees the module, so it is no longer loaded.
    EXPECT_FALSE(loaded()) << "the last object did not free the module";
    ExpectWin([] { CLibrary none(L"ostrand-no-such-module.dll"); }, ERROR_MOD_NOT_FOUND, L"LoadLibrary",
              L"Library");
}

TEST_F(BleTest, OpenCachesTheAttributeTableInDeviceOrderAndTheFindersSearchIt)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    std::vector<BTH_LE_GATT_SERVICE> s;
    std::vector<BTH_LE_GATT_CHARACTERISTIC> c;
    std::vector<BTH_LE_GATT_DESCRIPTOR> d;
    gatt.GetAllServices(s);
    gatt.GetAllCharacteristics(c);
    gatt.GetAllDescriptors(d);
    // kSensor yields 3 services, 6 characteristics (2A37, 2A38, 2A19, 2A39, 2A3A, 2A3B) and 3
    // descriptors (2902, 2901, 2904), in the order the script lists them.
    ASSERT_TRUE(gatt.IsCreated() && s.size() == 3 && c.size() == 6 && d.size() == 3);
    EXPECT_TRUE(!s[1].ServiceUuid.IsShortUuid && s[1].ServiceUuid.Value.LongUuid.Data1 == 0x180F);
    EXPECT_TRUE(c[1].CharacteristicUuid.Value.ShortUuid == 0x2A38 &&
                c[5].CharacteristicUuid.Value.ShortUuid == 0x2A3B);
    EXPECT_TRUE(d[1].DescriptorUuid.Value.ShortUuid == 0x2901 &&
                d[2].DescriptorUuid.Value.ShortUuid == 0x2904);

    BTH_LE_GATT_SERVICE service = {};
    ASSERT_TRUE(gatt.FindService(0x180F, service)) << "a long UUID on the base UUID matches its 16 bits";
    EXPECT_EQ(s[1].AttributeHandle, service.AttributeHandle);
    EXPECT_EQ(c[2].AttributeHandle, Find(gatt, 0x180F, 0x2A19).AttributeHandle);
    BTH_LE_GATT_DESCRIPTOR descriptor = {};
    ASSERT_TRUE(gatt.FindDescriptorByUUID(0x180D, 0x2A37, 0x2901, descriptor));
    EXPECT_EQ(d[1].AttributeHandle, descriptor.AttributeHandle);
    // Misses return false and leave the output as it was.
    BTH_LE_GATT_CHARACTERISTIC out = {};
    // Both outputs start at 0xBEEF so the check below shows that no miss wrote to them.
    out.AttributeHandle = descriptor.AttributeHandle = 0xBEEF;
    EXPECT_FALSE(gatt.FindCharacteristicByUUID(0x1800, 0x2A37, out)); // service not cached
    EXPECT_FALSE(gatt.FindCharacteristicByUUID(0x180F, 0x2A37, out)); // another service's
    EXPECT_FALSE(gatt.FindCharacteristicByHandle(c[0].AttributeHandle, 0x2A37, out));
    EXPECT_FALSE(gatt.FindDescriptorByUUID(0x180D, 0x2A38, 0x2902, descriptor));
    EXPECT_FALSE(gatt.FindDescriptorByHandle(s[0].AttributeHandle, c[1].AttributeHandle, 0x2902, descriptor));
    EXPECT_TRUE(out.AttributeHandle == 0xBEEF && descriptor.AttributeHandle == 0xBEEF);

    // The wrappers keep the platform's answers: more-data is false with the count needed.
    USHORT needed = 99;
    BTH_LE_GATT_SERVICE included = {};
    // With no room given, 180F reports its one included service (180D) through `needed` and
    // returns false.
    EXPECT_FALSE(gatt.GetIncludedServices(&service, 0, nullptr, &needed, 0));
    EXPECT_TRUE(needed == 1 && gatt.GetIncludedServices(&service, 1, &included, &needed, 0));
    EXPECT_EQ(s[0].AttributeHandle, included.AttributeHandle);
    // Room for 2 of the 3 services: false, and `needed` becomes 3.
    EXPECT_FALSE(gatt.GetServices(2, s.data(), &needed, 0));
    EXPECT_EQ(3, needed);
    EXPECT_TRUE(gatt.GetDescriptors(&c[1], 0, nullptr, &needed, 0)) << "no descriptors is no error";
    EXPECT_EQ(0, needed);
    gatt.Close();
    EXPECT_TRUE(!gatt.IsCreated() && CachesEmpty(gatt));
}

TEST_F(BleTest, ADeviceWithoutServicesOpensAndAFailedOpenLeavesTheObjectClosedWithEmptyCaches)
{
    CMicrosoftGATT gatt;
    Open(gatt, "# no services\n");
    EXPECT_TRUE(gatt.IsCreated() && CachesEmpty(gatt));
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
    for (const Case& k : cases)
    {
        // The object is first opened successfully, so that each failing Open below must also close
        // what was open and empty the caches.
        Open(gatt, kSensor); // open first: the failed Open must close it
        // Each case appends a fail line to the sensor script; the "after" lines fail a later call
        // of that function, not the first.
        ExpectWin([&] { Open(gatt, std::string(kSensor) + k.fail + "\n"); }, k.code, k.call,
                  L"BluetoothSmart");
        EXPECT_TRUE(!gatt.IsCreated() && CachesEmpty(gatt)) << k.fail;
    }
    ExpectWin([&] { gatt.Open((m_folder + L"\\none").c_str(), GENERIC_READ, 0, 0); }, ERROR_FILE_NOT_FOUND,
              L"CreateFile", L"File");
}

TEST_F(BleTest, ValuesAreReadWithinTheirBufferWrittenWithTheirSizeAndReliableWritesCommitOrDrop)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    const struct
    {
        USHORT service, uuid;
        Bytes expected;
    } reads[] = {
        {0x180D, 0x2A37, {0x06, 0x48}},
        {0x180F, 0x2A3A, {}},              // readable and empty
        {0x180F, 0x2A3B, {1, 2, 3, 4, 5}}, // its record claims 4000 bytes in a buffer for 5
    };
    // Starts with three 0xEE bytes, so every read below must resize the vector, and the empty
    // value must clear it.
    Bytes value(3, 0xEE);
    for (const auto& r : reads)
    {
        BTH_LE_GATT_CHARACTERISTIC c = Find(gatt, r.service, r.uuid);
        gatt.GetCharacteristicValue(c, value, 0);
        EXPECT_EQ(r.expected, value) << std::hex << r.uuid;
    }
    BTH_LE_GATT_CHARACTERISTIC writeOnly = Find(gatt, 0x180F, 0x2A39), readOnly = Find(gatt, 0x180D, 0x2A38);
    ExpectWin([&] { gatt.GetCharacteristicValue(writeOnly, value, 0); }, E_INVALIDARG,
              L"ostrand::CMicrosoftGATT::GetCharacteristicValue", L"BluetoothSmart");
    // A refused read leaves the output empty, not holding the previous value.
    EXPECT_TRUE(value.empty());
    // A value that grew between the size query and the read is reported, not returned empty.
    CMicrosoftGATT growing;
    // Fails the read that follows the size query, so the value looks as if it changed size between
    // the two calls.
    Open(growing, std::string(kSensor) + "fail BluetoothGATTGetCharacteristicValue 0x800700EA after 1\n");
    BTH_LE_GATT_CHARACTERISTIC grown = Find(growing, 0x180D, 0x2A37);
    ExpectWin([&] { growing.GetCharacteristicValue(grown, value, 0); }, ERROR_INTERNAL_ERROR,
              L"ostrand::CMicrosoftGATT::GetCharacteristicValue", L"BluetoothSmart");
    ExpectWin([&] { gatt.SetCharacteristicValue(readOnly, Bytes{1}, 0); }, E_ACCESSDENIED,
              L"BluetoothGATTSetCharacteristicValue", L"BluetoothSmart");

    BTH_LE_GATT_CHARACTERISTIC level = Find(gatt, 0x180F, 0x2A19);
    // An empty write is allowed; it is the "write 000A [0]" line of the journal below.
    gatt.SetCharacteristicValue(level, Bytes(), 0);
    gatt.GetCharacteristicValue(level, value, 0);
    EXPECT_TRUE(value.empty());
    unsigned __int64 committed = 0, aborted = 0;
    // Laid out as a characteristic value record: DataSize 1, and the first data byte 0x11 taken
    // from the low byte of the second ULONG.
    ULONG storage[4] = {1, 0x11};
    auto* record = reinterpret_cast<BTH_LE_GATT_CHARACTERISTIC_VALUE*>(storage);
    gatt.BeginReliableWrite(&committed, 0);
    gatt.SetCharacteristicValue(&level, record, committed, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    // A staged write is invisible until EndReliableWrite commits it.
    EXPECT_TRUE(value.empty()) << "a staged write took effect before the commit";
    gatt.EndReliableWrite(committed, 0);
    gatt.BeginReliableWrite(&aborted, 0);
    record->Data[0] = 0x22;
    gatt.SetCharacteristicValue(&level, record, aborted, 0);
    gatt.AbortReliableWrite(aborted, 0);
    gatt.GetCharacteristicValue(level, value, 0);
    // The aborted write of 0x22 was dropped, so the committed 0x11 remains.
    EXPECT_EQ(Bytes{0x11}, value);
    // An aborted reliable write cannot be ended afterwards.
    ExpectWin([&] { gatt.EndReliableWrite(aborted, 0); }, E_INVALIDARG, L"BluetoothGATTEndReliableWrite",
              L"BluetoothSmart");
    char journal[256] = {};
    m_fake.Journal(gatt.GetHandle(), journal, sizeof(journal));
    EXPECT_STREQ(
        "write 000A [0]\nbegin 1\nstage 1 000A [1] 11\ncommit 1\nbegin 2\nstage 2 000A [1] 22\nabort 2\n",
        journal);

    // Descriptor values by the same protocol; a client configuration is written through its flags.
    BTH_LE_GATT_DESCRIPTOR ccc = {};
    ASSERT_TRUE(gatt.FindDescriptorByUUID(0x180D, 0x2A37, 0x2902, ccc));
    USHORT needed = 0;
    // The size query with no buffer returns false and reports the bytes needed.
    EXPECT_FALSE(gatt.GetDescriptorValue(&ccc, 0, nullptr, &needed, 0));
    // A ULONG buffer rounded up past `needed`: for a `needed` of 10 it holds 3 ULONGs, 12 suitably
    // aligned bytes.
    std::vector<ULONG> buffer(needed / sizeof(ULONG) + 1);
    auto* d = reinterpret_cast<BTH_LE_GATT_DESCRIPTOR_VALUE*>(buffer.data());
    d->ClientCharacteristicConfiguration.IsSubscribeToNotification = TRUE;
    gatt.SetDescriptorValue(&ccc, d, 0);
    *d = BTH_LE_GATT_DESCRIPTOR_VALUE();
    // The read-back shows a 2-byte client configuration whose first byte is 1, from the subscribe
    // flag set above.
    ASSERT_TRUE(gatt.GetDescriptorValue(&ccc, needed, d, &needed, 0));
    EXPECT_TRUE(d->DescriptorType == ClientCharacteristicConfiguration && d->DataSize == 2 &&
                d->Data[0] == 1);
}

TEST_F(BleTest, NotificationsReachTheApplicationThroughTheRegistryUntilUnregistered)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    const BTH_LE_GATT_CHARACTERISTIC rate = Find(gatt, 0x180D, 0x2A37);
    auto watch = Watch(rate), notNotifiable = Watch(Find(gatt, 0x180D, 0x2A38));
    Received a, b;
    void *first = nullptr, *second = nullptr, *refused = &a;
    // Two registrations of the same characteristic with different contexts, each called back
    // separately.
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &a, &first, 0);
    // 2A38 is not notifiable in the script, so this registration is refused.
    ExpectWin(
        [&] { gatt.RegisterEvent(CharacteristicValueChangedEvent, &notNotifiable, Record, &b, &refused, 0); },
        E_INVALIDARG, L"BluetoothGATTRegisterEvent", L"BluetoothSmart");
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &b, &second, 0);
    // The refused registration left its output identifier untouched.
    EXPECT_EQ(&a, refused);
    EXPECT_GE(AsContext(first), reinterpret_cast<void*>(0x7F00));
    EXPECT_EQ(static_cast<char*>(first) + 1, second) << "the failed registration used up an identifier";
    // Both successful registrations are live on the device.
    EXPECT_EQ(2u, m_fake.Registrations(gatt.GetHandle()));

    // Both registrations see five notifications; then `first` is removed and only `second` sees
    // the next three.
    ASSERT_EQ(S_OK, m_fake.Burst(gatt.GetHandle(), rate.CharacteristicValueHandle, 5, 10000));
    gatt.UnregisterEvent(first, 0);
    ASSERT_EQ(S_OK, m_fake.Burst(gatt.GetHandle(), rate.CharacteristicValueHandle, 3, 10000));
    EXPECT_EQ((std::vector<ULONG>{0, 1, 2, 3, 4}), a.numbers);
    // Running numbers count per registration across bursts, so b's eight are 0 to 7.
    EXPECT_EQ((std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7}), b.numbers);
    // Only the low 32 bits of the system's context count; an erased identifier is dropped.
    BLUETOOTH_GATT_VALUE_CHANGED_EVENT event = {rate.CharacteristicValueHandle, 0, nullptr};
    // High bits added to the context are ignored, so this reaches b; the event carries no value,
    // so b records the sentinel.
    CMicrosoftGATT::RootCallBack(CharacteristicValueChangedEvent, &event,
                                 static_cast<char*>(AsContext(second)) + 0xABCD000000000000ull);
    // `first` is unregistered, so its callback is dropped and a stays at five.
    CMicrosoftGATT::RootCallBack(CharacteristicValueChangedEvent, &event, first);
    EXPECT_TRUE(b.Count() == 9 && b.numbers.back() == 0xFFFFFFFF && a.Count() == 5);
    gatt.UnregisterEvent(second, 0);
    EXPECT_EQ(0u, m_fake.Registrations(gatt.GetHandle()));
    // Unregistering an identifier twice fails the second time.
    ExpectWin([&] { gatt.UnregisterEvent(second, 0); }, E_HANDLE, L"BluetoothGATTUnregisterEvent",
              L"BluetoothSmart");
}

// Two devices: one whose UnregisterEvent waits for a running callback of the registration (a client
// holding its lock across that call would deadlock), one that goes on delivering for a while after
// unregistration (only the registry keeps those late notifications from the application).
TEST_F(BleTest, RegistrationsComeAndGoWhileTheDeviceThreadNotifies)
{
    // The same churn against the waiting device, then the lingering one ("linger 3").
    Churn(kSensor);
    Churn(std::string(kSensor) + "linger 3\n");
}

void BleTest::Churn(const std::string& script)
{
    // The label marks which of the two devices a failure came from.
    SCOPED_TRACE(script.find("linger") == std::string::npos ? "waiting device" : "lingering device");
    CMicrosoftGATT gatt;
    Open(gatt, script);
    const BTH_LE_GATT_CHARACTERISTIC rate = Find(gatt, 0x180D, 0x2A37);
    // Asks the device for n notifications on the heart rate value; S_OK means the burst went
    // through.
    auto burst = [&](ULONG n)
    { return m_fake.Burst(gatt.GetHandle(), rate.CharacteristicValueHandle, n, 20000); };
    struct Tracked
    {
        Received received;
        ULONG issuedBefore = 0; // delivered by the device before UnregisterEvent was called
        size_t atReturn = 0;    // seen by the application when UnregisterEvent returned
        void* id = nullptr;
    };
    std::mutex lock;
    std::vector<std::unique_ptr<Tracked>> tracked;
    std::atomic<bool> stop{false};
    std::atomic<int> failedBursts{0};
    // One registration's life: register, live for `ms`, record how many the device delivered,
    // unregister, then record how many the application saw at that moment.
    auto cycle = [&](Tracked& t, DWORD ms)
    {
        auto watch = Watch(rate);
        gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &t.received, &t.id, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Read before UnregisterEvent, so every notification counted here belongs to a live
        // registration and must have reached the callback.
        t.issuedBefore = m_fake.Delivered(AsContext(t.id));
        gatt.UnregisterEvent(t.id, 0);
        t.atReturn = t.received.Count();
    };
    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            // Notifications keep flowing for as long as the churning threads run; each failed
            // burst is counted.
            while (!stop)
                failedBursts += burst(50) != S_OK;
        });
    for (unsigned seed = 1; seed <= 3; ++seed)
        threads.emplace_back(
            [&, seed]
            {
                // A linear congruential sequence seeded differently per thread; the top two bits
                // of the 32-bit value (n >> 30) give a lifetime of 0 to 3 ms.
                for (unsigned n = seed; !stop; n = n * 1103515245u + 12345u)
                {
                    std::unique_ptr<Tracked> t(new Tracked());
                    cycle(*t, n >> 30); // 0 to 3 ms
                    // The vector is shared by the three churning threads.
                    std::lock_guard<std::mutex> guard(lock);
                    tracked.push_back(std::move(t));
                }
            });
    Tracked steady; // sees every notification while the others come and go
    // Runs on the test's thread for 1.5 s while the other threads churn, then stops them all.
    cycle(steady, 1500);
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failedBursts.load());
    EXPECT_GT(tracked.size(), 20u) << "too few registrations to mean anything";
    EXPECT_GT(steady.atReturn, 1000u);
    auto check = [](Tracked& t)
    {
        // The count seen at return must not grow later, even on the lingering device.
        EXPECT_EQ(t.atReturn, t.received.Count()) << "a notification arrived after UnregisterEvent returned";
        // Everything the device delivered before unregistration must have reached the application.
        EXPECT_GE(t.atReturn, t.issuedBefore) << "a notification of a live registration was lost";
        EXPECT_TRUE(t.received.Contiguous()) << "notifications were repeated, skipped or reordered";
    };
    check(steady);
    for (const auto& t : tracked)
        check(*t);
}

// Run only in a child process of its own (see below), where it makes the process's first registrations.
TEST_F(BleTest, DISABLED_FirstRegistrationsOfTheProcess)
{
    CMicrosoftGATT gatt;
    Open(gatt, kSensor);
    auto watch = Watch(Find(gatt, 0x180D, 0x2A37)), refused = Watch(Find(gatt, 0x180D, 0x2A38));
    Received received;
    void* ids[3] = {};
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &received, &ids[0], 0);
    // A refused registration in between, to show that it uses up no identifier.
    EXPECT_ANY_THROW(
        gatt.RegisterEvent(CharacteristicValueChangedEvent, &refused, Record, &received, &ids[2], 0));
    gatt.RegisterEvent(CharacteristicValueChangedEvent, &watch, Record, &received, &ids[1], 0);
    // Writes both identifiers in hexadecimal to the file named by the parent, which reads them
    // back.
    std::ofstream{std::filesystem::path(_wgetenv(L"OSTRAND_BLE_ID_FILE"))}
        << std::hex << reinterpret_cast<ULONG_PTR>(ids[0]) << " " << reinterpret_cast<ULONG_PTR>(ids[1]);
}

TEST_F(BleTest, TheFirstRegistrationsOfAProcessGetIdentifiers7F00And7F01)
{
    const std::wstring file = m_folder + L"\\ids.txt";
    // The child inherits this variable, since ChildProcess passes no environment of its own.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"OSTRAND_BLE_ID_FILE", file.c_str()));
    testsupport::ChildProcess child;
    // The child runs only the disabled test, so its registrations are the first of a process.
    ASSERT_TRUE(child.Start({ExePath().wstring(), L"--gtest_also_run_disabled_tests",
                             L"--gtest_filter=BleTest.DISABLED_FirstRegistrationsOfTheProcess"}));
    ASSERT_TRUE(child.Wait(60000));
    std::string first, second;
    std::ifstream{std::filesystem::path(file)} >> first >> second;
    // std::hex writes lowercase digits, so 0x7F00 reads back as "7f00".
    EXPECT_EQ("7f00", first);
    EXPECT_EQ("7f01", second) << "the failed registration in between used up an identifier";
}
