// The CryptoAPI SHA-1 digest of a buffer fed to the hash in pieces of at most `piece` bytes (CryptHashData
// takes a 32-bit count). Apart from the exported function so that the piecewise feeding can be checked
// with small pieces.
#pragma once

#include <ostrand/platform.h>

#include <cstddef>
#include <vector>

namespace ostrand
{
namespace detail
{

bool HashSha1(const void* data, size_t size, size_t piece, std::vector<unsigned char>& hash);

} // namespace detail
} // namespace ostrand
