/*
 * Ties COM initialization to an object's lifetime, calling CoUninitialize only when CoInitializeEx
 * succeeded.
 */
#include "internal/platform.h"
#include <ostrand/system/COM.h>

#include "internal/throw.h"

namespace ostrand
{

CCOMInitializer::CCOMInitializer(bool throwOnError, DWORD coInit) : m_bIsInitilized(false)
{
    const HRESULT hr = ::CoInitializeEx(NULL, coInit);
    m_bIsInitilized = SUCCEEDED(hr);
    // A thread already initialized in another mode is tolerated and, having failed, is not
    // uninitialized later.
    if (throwOnError && FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        OSTRAND_THROW_WIN(L"CoInitializeEx", hr);
}

CCOMInitializer::~CCOMInitializer()
{
    if (m_bIsInitilized)
        ::CoUninitialize();
}

} // namespace ostrand
