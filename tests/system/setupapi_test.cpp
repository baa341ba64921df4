// CSetupAPI against the platform's SetupAPI: a device of our own is created in the device tree (with an
// interface and properties of our own), read through CSetupAPI and removed again.
#include <ostrand/system/SetupAPI.h>

#include <cfgmgr32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "system_test_util.h"

using namespace ostrand;

namespace
{
// Destroying INVALID_HANDLE_VALUE fails harmlessly.
using unique_hdevinfo = std::unique_ptr<void, decltype(&::SetupDiDestroyDeviceInfoList)>;

// {6F1C2F4E-5C3B-4E0A-9D51-0A57A2D0B1E3}: a device class, an interface class and property keys of the
// tests alone.
const GUID kTestGuid = {0x6F1C2F4E, 0x5C3B, 0x4E0A, {0x9D, 0x51, 0x0A, 0x57, 0xA2, 0xD0, 0xB1, 0xE3}};
// Property ids 2 and 3 are set in the text test. Id 4 is never set.
const DEVPROPKEY kStringKey = {kTestGuid, 2};
const DEVPROPKEY kListKey = {kTestGuid, 3};
const DEVPROPKEY kMissingKey = {kTestGuid, 4};

// The test device: created in the fixture, removed afterwards.
class CSetupAPITest : public ::testing::Test
{
protected:
    // Creates a device with a generated instance id under the OSTRANDTEST enumerator and registers
    // it in the device tree. m_registered is only set after registration succeeds, so TearDown
    // never removes a device that was not registered.
    void SetUp() override
    {
        // reset destroys any list held before. A failing call yields INVALID_HANDLE_VALUE, which
        // the next line rejects.
        m_set.reset(::SetupDiCreateDeviceInfoList(&kTestGuid, NULL));
        ASSERT_NE(INVALID_HANDLE_VALUE, m_set.get());
        // cbSize must be set before SetupAPI fills the record.
        m_device.cbSize = sizeof(m_device);
        ASSERT_TRUE(::SetupDiCreateDeviceInfoW(m_set.get(), L"OSTRANDTEST", &kTestGuid, NULL, NULL,
                                               DICD_GENERATE_ID, &m_device))
            << ::GetLastError();
        ASSERT_TRUE(::SetupDiRegisterDeviceInfo(m_set.get(), &m_device, 0, NULL, NULL, NULL))
            << ::GetLastError();
        m_registered = true;
    }
    void TearDown() override
    {
        // Only the device is removed here. The list itself is destroyed by the unique_ptr.
        if (m_registered)
            ::SetupDiRemoveDevice(m_set.get(), &m_device);
    }
    // SetupDiSetDevicePropertyW is missing from the MinGW headers, so it is looked up.
    bool SetProperty(const DEVPROPKEY& key, DEVPROPTYPE type, const std::wstring& text)
    {
        // This is the signature of SetupDiSetDevicePropertyW, which is taken from the setupapi.dll
        // already loaded in the process.
        typedef BOOL(WINAPI * Set)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE, const BYTE*,
                                   DWORD, DWORD);
        const Set set = reinterpret_cast<Set>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"setupapi.dll"), "SetupDiSetDevicePropertyW")));
        // The size is in bytes and includes the terminator. "serial 0042" gives (11 + 1) * 2 = 24,
        // and the 10-character list gives 22 bytes ending in two zeros.
        return set != NULL &&
               set(m_set.get(), &m_device, &key, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), 0) != FALSE;
    }

    // The deleter is set from the start, so a test that fails before SetUp's reset still destroys
    // nothing but the invalid value.
    unique_hdevinfo m_set{INVALID_HANDLE_VALUE, &::SetupDiDestroyDeviceInfoList};
    SP_DEVINFO_DATA m_device = {};
    bool m_registered = false;
};
} // namespace

// Text readers by the two-call size protocol: the text without trailing zeros, or 87 and no text for a
// property of another type or none at all.
TEST_F(CSetupAPITest, TextReadersReturnTheirTextWithoutTrailingZerosOrFailWith87)
{
    CSetupAPI api;
    ustring id;
    wchar_t raw[MAX_DEVICE_ID_LEN] = {};
    // The raw id straight from SetupAPI is the reference for the wrapper's result.
    ASSERT_TRUE(::SetupDiGetDeviceInstanceIdW(m_set.get(), &m_device, raw, MAX_DEVICE_ID_LEN, NULL));
    ASSERT_TRUE(api.GetDeviceInstanceId(m_set.get(), &m_device, id)) << ::GetLastError();
    // A size equal to wcslen shows no trailing zeros were kept. The generated id starts with the
    // enumerator and device name.
    EXPECT_TRUE(id == raw && id.size() == std::wcslen(raw) && id.find(L"ROOT\\OSTRANDTEST\\") == 0)
        << id.c_str();

    // The 25 characters of ids are 11 + 1 + 11 + 1 plus the literal's own terminator, so the list
    // ends in two zeros. Written with one more character, it takes (25 + 1) * 2 = 52 bytes.
    const std::wstring description = L"Ostrand test device", ids(L"OSTRAND\\ONE\0OSTRAND\\TWO\0", 25);
    for (const auto& p :
         {std::make_pair(SPDRP_DEVICEDESC, &description), std::make_pair(SPDRP_HARDWAREID, &ids)})
        ASSERT_TRUE(::SetupDiSetDeviceRegistryPropertyW(m_set.get(), &m_device, p.first,
                                                        reinterpret_cast<const BYTE*>(p.second->c_str()),
                                                        static_cast<DWORD>((p.second->size() + 1) * 2)));
    ASSERT_TRUE(SetProperty(kStringKey, DEVPROP_TYPE_STRING, L"serial 0042") &&
                SetProperty(kListKey, DEVPROP_TYPE_STRING_LIST, std::wstring(L"COM5\0COM6\0", 10)))
        << ::GetLastError();
    HDEVINFO set = m_set.get();
    SP_DEVINFO_DATA* device = &m_device;
    // Each factory captures set, device and the property or key by value, and api by reference, so
    // every case reads through the same CSetupAPI.
    auto registry = [&](DWORD property)
    { return [=, &api](ustring& v) { return api.GetDeviceRegistryProperty(set, device, property, v); }; };
    auto text = [&](const DEVPROPKEY* key)
    { return [=, &api](ustring& v) { return api.GetDeviceProperty(set, device, key, v, 0); }; };
    auto list = [&](const DEVPROPKEY* key)
    {
        return [=, &api](ustring& v)
        {
            // The vector starts with a leftover entry to show whether the reader replaces it. The
            // values are joined with "|", so an emptied vector compares equal to "".
            std::vector<ustring> values(1, L"left over");
            const BOOL ok = api.GetDeviceProperty(set, device, key, values, 0);
            v.clear();
            for (const ustring& value : values)
                v += value + L"|";
            return ok;
        };
    };
    struct Case
    {
        const char* what;
        std::function<BOOL(ustring&)> read;
        const wchar_t* expected; // null: fails with 87
    };
    const Case cases[] = {
        {"REG_SZ", registry(SPDRP_DEVICEDESC), L"Ostrand test device"},
        {"REG_MULTI_SZ as text", registry(SPDRP_HARDWAREID), nullptr},
        {"registry property not set", registry(SPDRP_FRIENDLYNAME), nullptr},
        {"string", text(&kStringKey), L"serial 0042"},
        {"string list", list(&kListKey), L"COM5|COM6|"},
        {"string list as a string", text(&kListKey), nullptr},
        {"string as a list", list(&kStringKey), nullptr},
        {"no such property", text(&kMissingKey), nullptr},
    };
    for (const Case& c : cases)
    {
        // value starts non-empty, so a failure must clear it and a success must replace it.
        ustring value(L"left over");
        ::SetLastError(0);
        EXPECT_EQ(c.expected != nullptr, c.read(value) != FALSE) << c.what;
        EXPECT_EQ(ustring(c.expected ? c.expected : L""), value) << c.what;
        // Last error was set to 0 before the read, so a failing read must have set 87 itself.
        EXPECT_TRUE(c.expected != nullptr || ::GetLastError() == ERROR_INVALID_PARAMETER) << c.what;
    }
    // The raw readers pass the system's answers through.
    DWORD type = 0, needed = 0;
    // With no buffer the raw reader fails with ERROR_INSUFFICIENT_BUFFER but still reports the
    // type and the 52 bytes computed for ids above.
    EXPECT_FALSE(api.GetDeviceRegistryProperty(set, device, SPDRP_HARDWAREID, &type, NULL, 0, &needed));
    EXPECT_TRUE(::GetLastError() == ERROR_INSUFFICIENT_BUFFER && type == REG_MULTI_SZ && needed == 52);
    // The needed size is 24 bytes, matching "serial 0042" as computed in SetProperty.
    EXPECT_FALSE(api.GetDeviceProperty(set, device, &kStringKey, &type, NULL, 0, &needed, 0));
    EXPECT_TRUE(::GetLastError() == ERROR_INSUFFICIENT_BUFFER && type == DEVPROP_TYPE_STRING && needed == 24);
}

TEST_F(CSetupAPITest, InterfaceDetailHoldsTheDevicePathAndFillsTheDeviceRecord)
{
    CSetupAPI api;
    SP_DEVICE_INTERFACE_DATA iface = {};
    iface.cbSize = sizeof(iface);
    // The reference string "port" becomes part of the interface's device path.
    ASSERT_TRUE(::SetupDiCreateDeviceInterfaceW(m_set.get(), &m_device, &kTestGuid, L"port", 0, &iface))
        << ::GetLastError();
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(m_set.get(), &iface, NULL, 0, &needed, NULL);
    // needed must exceed the 8 bytes of the fixed part, so there is room for a path.
    ASSERT_GT(needed, 8u);
    std::vector<BYTE> rawDetail(needed);
    auto* raw = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(rawDetail.data());
    // cbSize is the size of the fixed structure, not of the whole buffer.
    raw->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    ASSERT_TRUE(::SetupDiGetDeviceInterfaceDetailW(m_set.get(), &iface, raw, needed, NULL, NULL));

    std::vector<unsigned char> detail;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    ASSERT_TRUE(api.GetDeviceInterfaceDetail(m_set.get(), &iface, detail, &device)) << ::GetLastError();
    // The wrapper's buffer has exactly the size the system asked for.
    ASSERT_EQ(needed, detail.size());
    DWORD cbSize = 0; // Windows refuses any cbSize but 8 for 64-bit programs; Wine does not check it
    // memcpy reads the DWORD without assuming the vector's data is aligned for it.
    std::memcpy(&cbSize, detail.data(), sizeof(cbSize));
    EXPECT_EQ(8u, cbSize);
    // DevicePath follows the 4-byte cbSize field.
    const wchar_t* path = reinterpret_cast<const wchar_t*>(detail.data() + 4);
    EXPECT_EQ(std::wstring(raw->DevicePath), std::wstring(path));
    EXPECT_NE(std::wstring::npos, std::wstring(path).find(L"port"));
    // The wrapper also fills the device record passed to it.
    EXPECT_EQ(m_device.DevInst, device.DevInst) << "the device record was not filled";

    SP_DEVICE_INTERFACE_DATA bogus = {};
    bogus.cbSize = sizeof(bogus);
    ::SetLastError(0);
    // An interface record with zero fields fails. Last error must hold a real error, not the size
    // probe's ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(api.GetDeviceInterfaceDetail(m_set.get(), &bogus, detail, NULL));
    EXPECT_NE(0u, ::GetLastError());
    EXPECT_NE(DWORD(ERROR_INSUFFICIENT_BUFFER), ::GetLastError());
}

// The first monitor the platform lists ("DISPLAY\..."; under Wine "DISPLAY\DEFAULT_MONITOR\..."), read
// through a copy whose original and sibling copy are already gone.
TEST(CSetupAPICopyTest, ACopyKeepsTheModuleAndItsBindings)
{
    const GUID monitors = {0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    // DIGCF_PRESENT limits the list to devices that are present.
    unique_hdevinfo set(::SetupDiGetClassDevsW(&monitors, NULL, NULL, DIGCF_PRESENT),
                        &::SetupDiDestroyDeviceInfoList);
    ASSERT_NE(INVALID_HANDLE_VALUE, set.get());
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    ASSERT_TRUE(::SetupDiEnumDeviceInfo(set.get(), 0, &device)) << "no monitor listed";
    std::unique_ptr<CSetupAPI> copy;
    {
        CSetupAPI original;
        // The copy and a sibling are made from original, and both original and sibling are
        // destroyed before the copy is used.
        copy.reset(new CSetupAPI(original));
        CSetupAPI sibling(original);
    }
    ustring id, kind;
    EXPECT_TRUE(copy->GetDeviceInstanceId(set.get(), &device, id));
    EXPECT_EQ(0u, id.find(L"DISPLAY\\")) << id.c_str();
    // The last character must not be a zero, so no trailing terminators are kept.
    EXPECT_TRUE(!id.empty() && id.back() != L'\0');
    EXPECT_TRUE(copy->GetDeviceRegistryProperty(set.get(), &device, SPDRP_CLASS, kind));
    EXPECT_EQ(ustring(L"Monitor"), kind);

    ::SetLastError(0);
    ustring none(L"left over");
    // An invalid set fails, sets a last error and clears the output.
    EXPECT_FALSE(copy->GetDeviceInstanceId(INVALID_HANDLE_VALUE, NULL, none));
    EXPECT_NE(0u, ::GetLastError());
    EXPECT_TRUE(none.empty());
}
