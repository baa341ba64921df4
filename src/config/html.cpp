/*
 * Escapes text for HTML and loads HTML-type resources as wide strings. Both LoadHtmlResource forms
 * find a resource of type 23, one by number and one by name. Each throws through the last error if
 * the resource is absent and otherwise passes it to HtmlToString, which loads and locks the bytes
 * and converts them from UTF-8.
 */
#include "internal/platform.h"
#include <ostrand/config/Shell.h>
#include <ostrand/errors/Exception.h>

#include "internal/throw.h"
#include "internal/unique_any.h"

#include <cstring>

namespace ostrand
{
namespace
{

// A resource loaded with LoadResource; FreeResource does nothing on 32-bit and later Windows, but the
// pairing is kept.
struct ResourceTraits
{
    using type = HGLOBAL;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::FreeResource(h); }
};

void LoadFound(ustring& html, HINSTANCE module, HRSRC resource)
{
    if (resource == NULL)
        OSTRAND_THROW_LAST_ERROR(L"FindResource");
    HtmlToString(html, module, resource);
}

} // namespace

ustring HTMLSAFE(const wchar_t* text)
{
    ustring safe(text);
    // '&' is replaced first so the ampersands of the later entities are not escaped again.
    // Example: "a<b\r\n" becomes "a&lt;b<br>".
    safe.replace(ustring(L"&"), ustring(L"&amp;"));
    safe.replace(ustring(L"'"), ustring(L"&quot;"));
    safe.replace(ustring(L"\""), ustring(L"&quot;"));
    safe.replace(ustring(L"<"), ustring(L"&lt;"));
    safe.replace(ustring(L">"), ustring(L"&gt;"));
    safe.replace(ustring(L"\r"), ustring());
    safe.replace(ustring(L"\n"), ustring(L"<br>"));
    return safe;
}

void LoadHtmlResource(ustring& html, HINSTANCE module, UINT id)
{
    LoadFound(html, module, ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(23)));
}

void LoadHtmlResource(ustring& html, HINSTANCE module, const wchar_t* name)
{
    LoadFound(html, module, ::FindResourceW(module, name, MAKEINTRESOURCEW(23)));
}

void HtmlToString(ustring& html, HINSTANCE module, HRSRC resource)
{
    html.clear();
    const detail::unique_any<ResourceTraits> loaded(::LoadResource(module, resource));
    if (!loaded)
        OSTRAND_THROW_LAST_ERROR(L"LoadResource");
    const DWORD size = ::SizeofResource(module, resource);
    // A null data pointer from LockResource throws through the last error.
    const char* bytes = static_cast<const char*>(::LockResource(loaded.get()));
    if (bytes == NULL)
        OSTRAND_THROW_LAST_ERROR(L"LockResource");
    // The text ends at the first zero byte if there is one, and otherwise at the resource size.
    const void* zero = std::memchr(bytes, 0, size);
    const size_t length = zero != NULL ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    html = ustring::MultiByteToWideChar(bytes, length, CP_UTF8, 0);
}

} // namespace ostrand
