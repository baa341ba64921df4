// CCOMInitializer on real COM, each case on a thread of its own (COM state belongs to a thread).
#include <ostrand/system/COM.h>

#include <gtest/gtest.h>

#include <thread>

#include "../support/Platform.h"
#include "system_test_util.h"

using namespace ostrand;

// Whether COM is initialised on this thread in `mode`: CoInitializeEx then says S_FALSE.
static bool InitialisedAs(DWORD mode)
{
    const HRESULT hr = ::CoInitializeEx(NULL, mode);
    if (SUCCEEDED(hr))
        ::CoUninitialize();
    return hr == S_FALSE;
}

TEST(CCOMInitializerTest, TheOtherApartmentModeNeitherThrowsNorIsBalancedAndFailuresThrowOnRequest)
{
    for (DWORD first : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED})
        std::thread(
            [first]
            {
                const DWORD other =
                    first == COINIT_MULTITHREADED ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
                {
                    CCOMInitializer outer(true, first),
                        again(true, first); // S_FALSE owes a CoUninitialize too
                    EXPECT_TRUE(outer.IsInitialized() && again.IsInitialized());
                    {
                        CCOMInitializer changed(true, other);
                        EXPECT_FALSE(changed.IsInitialized());
                    }
                    EXPECT_TRUE(InitialisedAs(first)) << "RPC_E_CHANGED_MODE was balanced";
                }
                EXPECT_FALSE(InitialisedAs(first)) << "an initialisation was not balanced";
            })
            .join();
    // An unknown flag: Windows refuses it with E_INVALIDARG; Wine 8 ignores it and initialises.
    std::thread(
        []
        {
            const DWORD invalid = 0x80000000;
            if (testsupport::IsWine())
                EXPECT_TRUE(CCOMInitializer(true, invalid).IsInitialized());
            else
            {
                ExpectWin([&] { CCOMInitializer com(true, invalid); }, DWORD(E_INVALIDARG), L"CoInitializeEx",
                          L"COM");
                EXPECT_FALSE(CCOMInitializer(false, invalid).IsInitialized());
            }
        })
        .join();
}
