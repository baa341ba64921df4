/*
 * Creates shell shortcut files and looks up special folder paths. WriteShortcut creates a shell
 * link object, sets its target, description and working directory, and saves it through
 * IPersistFile. Each failed step ends through the throw macros, and CreateShortcut turns a
 * CWinException from it into false. GetSpecialFolderLocation gets an item-identifier list and
 * turns it into a path; the list is freed by the shell allocator through ShellItemListTraits.
 */
#include "internal/platform.h"
#include <ostrand/config/Shell.h>
#include <ostrand/errors/Exception.h>

#include "internal/throw.h"
#include "internal/unique_any.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdlib>

namespace ostrand
{
namespace
{

// {00021401-0000-0000-C000-000000000046}
const CLSID kShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214F9-0000-0000-C000-000000000046}
const IID kShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010B-0000-0000-C000-000000000046}
const IID kPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An item-identifier list, freed with the shell's allocator.
struct ShellItemListTraits
{
    using type = LPITEMIDLIST;
    static type invalid() noexcept { return NULL; }
    static void close(type list) noexcept
    {
        IMalloc* allocator = NULL;
        // If the allocator cannot be obtained, the list is not freed.
        if (SUCCEEDED(::SHGetMalloc(&allocator)) && allocator != NULL)
        {
            allocator->Free(list);
            allocator->Release();
        }
    }
};

void WriteShortcut(const wchar_t* linkPath, const wchar_t* targetPath, const wchar_t* description)
{
    detail::com_ptr<IShellLinkW> link;
    OSTRAND_CHECK_HRESULT(::CoCreateInstance(kShellLink, NULL, CLSCTX_INPROC_SERVER, kShellLinkW,
                                             reinterpret_cast<void**>(link.put())),
                          L"CoCreateInstance");
    detail::com_ptr<IPersistFile> file;
    OSTRAND_CHECK_HRESULT(link.get()->QueryInterface(kPersistFile, reinterpret_cast<void**>(file.put())),
                          L"IShellLink::QueryInterface");
    OSTRAND_CHECK_HRESULT(link.get()->SetPath(targetPath), L"IShellLink::SetPath");
    OSTRAND_CHECK_HRESULT(link.get()->SetDescription(description), L"IShellLink::SetDescription");
    // The working directory is the target's drive and folder: a target "C:\Tools\app.exe" gives
    // "C:\Tools\". A null target gives an empty directory.
    wchar_t drive[_MAX_DRIVE] = L"", folder[_MAX_DIR] = L"", workingDirectory[MAX_PATH] = L"";
    if (targetPath != NULL &&
        ::_wsplitpath_s(targetPath, drive, _MAX_DRIVE, folder, _MAX_DIR, NULL, 0, NULL, 0) != 0)
        OSTRAND_THROW_WIN(L"IShellLink::SetWorkingDirectory", E_INVALIDARG);
    if (::_wmakepath_s(workingDirectory, MAX_PATH, drive, folder, NULL, NULL) != 0)
        OSTRAND_THROW_WIN(L"IShellLink::SetWorkingDirectory", E_INVALIDARG);
    OSTRAND_CHECK_HRESULT(link.get()->SetWorkingDirectory(workingDirectory),
                          L"IShellLink::SetWorkingDirectory");
    // TRUE makes linkPath the object's current file after the save.
    OSTRAND_CHECK_HRESULT(file.get()->Save(linkPath, TRUE), L"IPersistFile::Save");
}

} // namespace

bool CreateShortcut(const wchar_t* linkPath, const wchar_t* targetPath, const wchar_t* description)
{
    try
    {
        WriteShortcut(linkPath, targetPath, description);
        return true;
    }
    catch (const CWinException&)
    {
        // Only CWinException is caught here; any other exception passes to the caller.
        return false;
    }
}

bool GetSpecialFolderLocation(HWND owner, int folder, ustring& path)
{
    detail::unique_any<ShellItemListTraits> list;
    if (FAILED(::SHGetSpecialFolderLocation(owner, folder, list.put())) || !list)
        return false;
    wchar_t buffer[MAX_PATH] = L"";
    // The buffer holds MAX_PATH characters, the size SHGetPathFromIDListW writes into. A list with
    // no file-system path gives false.
    if (!::SHGetPathFromIDListW(list.get(), buffer))
        return false;
    path = buffer;
    return true;
}

} // namespace ostrand
