// CCOMInitializer on real COM: each case runs on a thread of its own, since COM state is per thread.
#include <ostrand/system/COM.h>

#include <gtest/gtest.h>

#include <thread>

#include "../support/Platform.h"
#include "system_test_util.h"

using namespace ostrand;

namespace
{
// Whether COM is initialised on this thread in `mode`: CoInitializeEx says S_FALSE then (and is balanced
// again at once).
bool InitialisedAs(DWORD mode)
{
    const HRESULT hr = ::CoInitializeEx(NULL, mode);
    if (SUCCEEDED(hr))
        ::CoUninitialize();
    return hr == S_FALSE;
}

template <class F> void OnNewThread(F f)
{
    std::thread(f).join();
}
} // namespace

TEST(CCOMInitializerTest, TheOtherApartmentModeNeitherThrowsNorIsBalanced)
{
    struct Case
    {
        DWORD first, second;
    };
    const Case cases[] = {{COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED},
                          {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}};
    for (const Case& c : cases)
        OnNewThread(
            [&]
            {
                SCOPED_TRACE(c.first);
                {
                    CCOMInitializer outer(true, c.first);
                    EXPECT_TRUE(outer.IsInitialized());
                    {
                        CCOMInitializer again(true, c.first); // S_FALSE: owes one CoUninitialize too
                        EXPECT_TRUE(again.IsInitialized());
                        CCOMInitializer other(true, c.second);
                        EXPECT_FALSE(other.IsInitialized());
                    }
                    EXPECT_TRUE(InitialisedAs(c.first))
                        << "an inner object took away the outer initialisation";
                }
                EXPECT_FALSE(InitialisedAs(c.first)) << "the outer object did not balance its initialisation";
            });
}

TEST(CCOMInitializerTest, AFailureThrowsOnlyWhenAskedTo)
{
    OnNewThread(
        [&]
        {
            // An unknown flag: Windows refuses it with E_INVALIDARG; Wine 8 ignores it and initialises.
            const DWORD invalid = 0x80000000;
            if (testsupport::IsWine())
            {
                CCOMInitializer com(true, invalid);
                EXPECT_TRUE(com.IsInitialized());
                return;
            }
            ExpectWin([&] { CCOMInitializer com(true, invalid); }, static_cast<DWORD>(E_INVALIDARG),
                      L"CoInitializeEx", L"COM");
            CCOMInitializer quiet(false, invalid);
            EXPECT_FALSE(quiet.IsInitialized());
            EXPECT_FALSE(InitialisedAs(COINIT_MULTITHREADED));
        });
}
