#include <ostrand/config/Shell.h>

#include "Sha1.h"

namespace ostrand
{

bool CalculateSHA1HashValue(const void* data, size_t size, std::vector<unsigned char>& hash)
{
    // CryptHashData takes a 32-bit count: larger data goes in pieces of 1 GiB.
    return detail::HashSha1(data, size, size_t(1) << 30, hash);
}

} // namespace ostrand
