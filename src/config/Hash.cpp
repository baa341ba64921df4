#include "internal/platform.h"
#include <ostrand/config/Shell.h>

#include "Sha1.h"

namespace ostrand
{

bool CalculateSHA1HashValue(const void* data, size_t size, std::vector<unsigned char>& hash)
{
    // CryptHashData takes a 32-bit count, so large data goes in pieces. They are kept at 256 MiB: Wine's
    // CryptHashData gives a wrong digest for a single call of 512 MiB or more (the bit count overflows).
    return detail::HashSha1(data, size, size_t(256) << 20, hash);
}

} // namespace ostrand
