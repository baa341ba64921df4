// CMicrosoftGATT with the system's own "BluetoothAPIs.dll": this executable lives in a folder without
// the simulated device. Under Wine the GATT functions are stubs that raise an exception when called, so
// these checks also prove that no GATT function is reached before the device is open.
#include <ostrand/system/BluetoothSmart.h>

#include <gtest/gtest.h>

#include "system_test_util.h"

using namespace ostrand;

TEST(BluetoothSystemLibraryTest, ConstructionBindsAllFunctionsAndOpeningANonDeviceFailsInCreateFile)
{
    CMicrosoftGATT gatt;
    ASSERT_NE(HMODULE(NULL), gatt.GetModule());
    EXPECT_EQ(nullptr, ::GetProcAddress(gatt.GetModule(), "OstrandFakeBleBurst"))
        << "the simulated device was loaded";
    ExpectWin([&] { gatt.Open(L"C:\\ostrand-no-such-bluetooth-device", GENERIC_READ, FILE_SHARE_READ, 0); },
              ERROR_FILE_NOT_FOUND, L"CreateFile", L"File");
    EXPECT_FALSE(gatt.IsCreated());
    std::vector<BTH_LE_GATT_SERVICE> services;
    gatt.GetAllServices(services);
    EXPECT_TRUE(services.empty());
    BTH_LE_GATT_SERVICE service = {};
    EXPECT_FALSE(gatt.FindService(0x180D, service));
}
