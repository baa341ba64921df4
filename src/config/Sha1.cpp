/*
 * Computes a SHA-1 digest through CryptoAPI. The provider and hash handles are held by unique_any,
 * whose traits release each handle with its matching call. The data is fed to the hash in pieces
 * no larger than piece, and then the digest size and value are read back into hash.
 */
#include "internal/platform.h"
#include "Sha1.h"

#include "internal/unique_any.h"

#include <wincrypt.h>

namespace ostrand
{
namespace
{

struct CryptProviderTraits
{
    using type = HCRYPTPROV;
    static type invalid() noexcept { return 0; }
    static void close(type h) noexcept { ::CryptReleaseContext(h, 0); }
};

struct CryptHashTraits
{
    using type = HCRYPTHASH;
    static type invalid() noexcept { return 0; }
    static void close(type h) noexcept { ::CryptDestroyHash(h); }
};

} // namespace

namespace detail
{

bool HashSha1(const void* data, size_t size, size_t piece, std::vector<unsigned char>& hash)
{
    if (piece == 0)
        return false;
    detail::unique_any<CryptProviderTraits> provider;
    if (!::CryptAcquireContextW(provider.put(), NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    detail::unique_any<CryptHashTraits> hashObject;
    if (!::CryptCreateHash(provider.get(), CALG_SHA1, 0, 0, hashObject.put()))
        return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The loop runs at least once, so empty data is still hashed with a zero count. Example: 600
    // MiB in 256 MiB pieces goes in as 256, 256 and 88 MiB.
    do
    {
        const size_t count = size < piece ? size : piece;
        if (!::CryptHashData(hashObject.get(), bytes, static_cast<DWORD>(count), 0))
            return false;
        bytes += count;
        size -= count;
    } while (size > 0);
    DWORD length = 0, lengthSize = sizeof length;
    if (!::CryptGetHashParam(hashObject.get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&length), &lengthSize, 0))
        return false;
    hash.resize(length);
    if (length > 0 && !::CryptGetHashParam(hashObject.get(), HP_HASHVAL, hash.data(), &length, 0))
        return false;
    hash.resize(length);
    return true;
}

} // namespace detail
} // namespace ostrand
