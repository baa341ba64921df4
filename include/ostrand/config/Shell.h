// Shell shortcuts and folders, HTML resources, menus and SHA-1 hashing.
//
// Functions in this file: CreateShortcut, GetSpecialFolderLocation, HTMLSAFE, LoadHtmlResource,
// HtmlToString, CalculateSHA1HashValue, and in namespace menu: GetMenuItemCount, GetMenuItemID,
// GetMenuState, GetMenuStringW, ModifyMenuW, CopyMenu, ReloadMenu.
//
// The shell, menu and hash functions report failure by their result only. The HTML loaders throw
// CWinException (file "html") with the failed call and its Win32 error.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

#include <cstddef>
#include <vector>

namespace ostrand
{

// Writes the shortcut file `linkPath` (a .lnk) pointing to `targetPath`, with `description` and the
// target's folder as working directory. COM must be initialised on the calling thread; false otherwise
// and on every other failure.
OSTRAND_API bool CreateShortcut(const wchar_t* linkPath, const wchar_t* targetPath,
                                const wchar_t* description);

// The file-system path of the special folder `folder` (a CSIDL value). False, with `path` unchanged,
// when the folder has no file-system path or cannot be found.
OSTRAND_API bool GetSpecialFolderLocation(HWND owner, int folder, ustring& path);

// `text` made safe for HTML, replacing in this order: "&" by "&amp;", the apostrophe and the double
// quote by "&quot;", "<" by "&lt;", ">" by "&gt;", carriage returns by nothing and line feeds by "<br>".
// Entities already in the text are escaped again ("&lt;" gives "&amp;lt;").
OSTRAND_API ustring HTMLSAFE(const wchar_t* text);

// The HTML resource (type RT_HTML) `id` or `name` of `module` as text: its bytes are UTF-8 up to the
// first zero byte or the resource's end. A missing resource throws "FindResource"; a resource that
// cannot be loaded or locked throws "LoadResource" / "LockResource".
OSTRAND_API void LoadHtmlResource(ustring& html, HINSTANCE module, UINT id);
OSTRAND_API void LoadHtmlResource(ustring& html, HINSTANCE module, const wchar_t* name);
OSTRAND_API void HtmlToString(ustring& html, HINSTANCE module, HRSRC resource);

// The 20-byte SHA-1 digest of `size` bytes through the CryptoAPI. Any size is accepted: data of 4 GiB
// or more is hashed in pieces, which gives the digest of the whole. False, with `hash` unspecified, when
// the CryptoAPI fails.
OSTRAND_API bool CalculateSHA1HashValue(const void* data, size_t size, std::vector<unsigned char>& hash);

// Menus, read and rewritten through GetMenuItemInfoW. The menu handles must be valid.
namespace menu
{

OSTRAND_API int GetMenuItemCount(HMENU menu);
// The item's identifier; 0 when it cannot be read.
OSTRAND_API UINT GetMenuItemID(HMENU menu, int position);
// By position when `flags` has MF_BYPOSITION, else by command: the separator, owner-draw, menu-break and
// menu-bar-break type bits and the highlighted, checked, disabled and greyed state bits. The popup bit
// and the item count that the Win32 function adds for a submenu are not returned. 0xFFFFFFFF when there
// is no such item.
OSTRAND_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text into `buffer` (`size` characters with the terminator); by position only when `flags`
// is exactly MF_BYPOSITION. Returns the text's length as the platform reports it (with a null buffer,
// the length needed); 0 for an empty menu or a missing item.
OSTRAND_API int GetMenuStringW(HMENU menu, UINT item, wchar_t* buffer, int size, UINT flags);
// Replaces an item (found by command unless `flags` has MF_BYPOSITION) by a new one with `flags`, `id`
// and `text` at the same position. A command that is not in the menu changes nothing and gives false.
// An item that opens a submenu keeps it: the old item is removed rather than deleted and its submenu is
// attached to the new item (the submenu is destroyed only when the new item cannot be inserted).
OSTRAND_API bool ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT id, const wchar_t* text);
// Appends copies of the items of `source` to `destination`, submenus copied recursively. Copies are plain
// string items or separators: states, bitmaps and item data are not carried over, and texts are cut at
// 127 characters.
OSTRAND_API bool CopyMenu(HMENU destination, HMENU source);
// Empties `menu` (its submenus are removed, not destroyed) and fills it with a copy of the menu resource
// `id` of `module`. False when the resource is missing or the copy fails.
OSTRAND_API bool ReloadMenu(HMENU menu, HINSTANCE module, UINT id);

} // namespace menu

} // namespace ostrand
