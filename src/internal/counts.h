// The one policy for 64-bit counts that reach 32-bit system calls.
#pragma once

#include <ostrand/platform.h>

namespace ostrand
{
namespace detail
{
// A transfer (ReadFile, WriteFile, WSASend, WSARecv) moves at most 0xFFFFFFFF bytes in one call: a larger
// request is capped to that and reports the shorter count, as any partial transfer does, instead of
// wrapping to its low half (4 GiB + 10 would become 10).
inline DWORD TransferCount(unsigned __int64 count)
{
    return count > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(count);
}
} // namespace detail
} // namespace ostrand
