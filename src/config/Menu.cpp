/*
 * Helpers over Win32 menus that read items through GetMenuItemInfoW, each query built by ItemInfo
 * with a zeroed structure, its size and the wanted mask. ModifyMenuW replaces one item in place,
 * first turning a command ID into a position and then carrying an existing submenu over to the new
 * item. CopyMenu rebuilds a menu's items, recursing into submenus. ReloadMenu empties a menu and
 * fills it from a menu resource, so the caller's handle stays the same.
 */
#include "internal/platform.h"
#include <ostrand/config/Shell.h>

#include "internal/unique_any.h"

namespace ostrand
{
namespace menu
{
namespace
{

MENUITEMINFOW ItemInfo(UINT mask)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = mask;
    return info;
}

} // namespace

int GetMenuItemCount(HMENU menu)
{
    return ::GetMenuItemCount(menu);
}

UINT GetMenuItemID(HMENU menu, int position)
{
    MENUITEMINFOW info = ItemInfo(MIIM_ID);
    if (position < 0 || !::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
        return 0;
    return info.wID;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MENUITEMINFOW info = ItemInfo(MIIM_STATE | MIIM_TYPE);
    // Failure gives 0xFFFFFFFF; on success only selected bits of the item type and state are
    // combined.
    if (!::GetMenuItemInfoW(menu, item, (flags & MF_BYPOSITION) != 0, &info))
        return 0xFFFFFFFFu;
    return (info.fType & 0x960u) | (info.fState & 0x8Bu);
}

int GetMenuStringW(HMENU menu, UINT item, wchar_t* buffer, int size, UINT flags)
{
    MENUITEMINFOW first = ItemInfo(0);
    // The item at position 0 must be readable, so an empty menu or a bad handle gives 0 before the
    // requested item is queried.
    if (!::GetMenuItemInfoW(menu, 0, TRUE, &first))
        return 0;
    MENUITEMINFOW info = ItemInfo(MIIM_TYPE);
    info.dwTypeData = buffer;
    info.cch = size > 0 ? static_cast<UINT>(size) : 0;
    if (!::GetMenuItemInfoW(menu, item, flags == MF_BYPOSITION, &info))
        return 0;
    return static_cast<int>(info.cch);
}

bool ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT id, const wchar_t* text)
{
    if ((flags & MF_BYPOSITION) == 0)
    {
        const int count = menu::GetMenuItemCount(menu);
        UINT position = 0;
        // A command ID that matches no item leaves position at the count, so the later query and
        // delete at that position fail and false comes back.
        while (static_cast<int>(position) < count &&
               menu::GetMenuItemID(menu, static_cast<int>(position)) != item)
            ++position;
        item = position;
        flags |= MF_BYPOSITION;
    }
    // Keep a submenu: remove the item instead of deleting it and give the submenu to the new item.
    MENUITEMINFOW old = ItemInfo(MIIM_SUBMENU);
    const HMENU submenu = ::GetMenuItemInfoW(menu, item, TRUE, &old) ? old.hSubMenu : NULL;
    if (submenu != NULL ? !::RemoveMenu(menu, item, MF_BYPOSITION) : !::DeleteMenu(menu, item, MF_BYPOSITION))
        return false;
    // kept holds the detached submenu until it is attached to the new item, and release hands it
    // over to the menu. If flags contain MF_POPUP, the new item takes the caller's popup instead
    // and the old submenu stays with kept.
    detail::unique_hmenu kept(submenu);
    if (!::InsertMenuW(menu, item, flags, id, text))
        return false;
    if (submenu != NULL && (flags & MF_POPUP) == 0)
    {
        MENUITEMINFOW attach = ItemInfo(MIIM_SUBMENU);
        attach.hSubMenu = submenu;
        if (!::SetMenuItemInfoW(menu, item, TRUE, &attach))
            return false;
        kept.release();
    }
    return true;
}

bool CopyMenu(HMENU destination, HMENU source)
{
    const int count = menu::GetMenuItemCount(source);
    for (int position = 0; position < count; ++position)
    {
        wchar_t text[128] = {};
        MENUITEMINFOW info = ItemInfo(MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA);
        info.dwTypeData = text;
        info.cch = 128;
        if (!::GetMenuItemInfoW(source, static_cast<UINT>(position), TRUE, &info))
            return false;
        // Bitmap and owner-drawn items have no text: dwTypeData then holds something else.
        const wchar_t* caption =
            (info.fType & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) == 0 ? text : L"";
        if (info.hSubMenu != NULL)
        {
            detail::unique_hmenu popup(::CreatePopupMenu());
            // The popup is appended and released before the recursion, so destination holds it
            // even if copying its items fails.
            if (!popup ||
                !::AppendMenuW(destination, MF_POPUP, reinterpret_cast<UINT_PTR>(popup.get()), caption))
                return false;
            if (!CopyMenu(popup.release(), info.hSubMenu))
                return false;
        }
        else if (!::AppendMenuW(destination, info.fType & MF_SEPARATOR, info.wID, caption))
            return false;
    }
    return true;
}

bool ReloadMenu(HMENU menu, HINSTANCE module, UINT id)
{
    // Items are removed rather than deleted, so their submenus are detached but not destroyed.
    while (menu::GetMenuItemCount(menu) > 0)
        if (!::RemoveMenu(menu, 0, MF_BYPOSITION))
            return false;
    const detail::unique_hmenu loaded(::LoadMenuW(module, MAKEINTRESOURCEW(id)));
    if (!loaded)
        return false;
    return CopyMenu(menu, loaded.get());
}

} // namespace menu
} // namespace ostrand
