// COM initialisation of the current thread for the lifetime of an object.
//
// Classes in this file: CCOMInitializer.
//
// The constructor calls CoInitializeEx; the destructor calls CoUninitialize exactly when that call
// succeeded (S_OK or S_FALSE). RPC_E_CHANGED_MODE (0x80010106: the thread is already in the other
// apartment) never throws and is not balanced. Copies and moves are forbidden, so no initialisation is
// balanced twice.
//
// Threads: COM initialisation belongs to a thread; destroy the object on the thread that built it.
#pragma once

#include <ostrand/platform.h>

#include <objbase.h>

namespace ostrand
{

class OSTRAND_API CCOMInitializer
{
public:
    // With `throwOnError` a failure other than RPC_E_CHANGED_MODE throws CWinException with the
    // HRESULT and "CoInitializeEx" (file "COM"); without it nothing throws.
    CCOMInitializer(bool throwOnError, DWORD coInit);
    virtual ~CCOMInitializer();

    CCOMInitializer(const CCOMInitializer&) = delete;
    CCOMInitializer& operator=(const CCOMInitializer&) = delete;

    // True when this object owes the thread one CoUninitialize.
    bool IsInitialized() const { return m_bIsInitilized; }

private:
    bool m_bIsInitilized;
};

} // namespace ostrand
