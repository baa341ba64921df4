/*
 * Wraps a Win32 file handle with open, read and write, overlapped results, 64-bit positions and
 * lengths, plus static helpers for existence tests, path building and splitting, and system folder
 * and temporary names. Handle methods report failures through the shared error macros. Read, Write
 * and GetOverlappedResult return false while an operation is still in progress. Path helpers turn
 * forward slashes into backslashes first, so both separators are accepted.
 */
#include "internal/platform.h"

#include <ostrand/system/File.h>
#include <ostrand/errors/Exception.h>

#include <shlobj.h>

#include <vector>

#include "internal/counts.h"
#include "internal/module.h"
#include "internal/throw.h"

namespace ostrand
{

namespace
{
using detail::TransferCount;

// For example, high 1 and low 0x10 give 0x100000010.
unsigned __int64 Combine(DWORD high, DWORD low)
{
    return (static_cast<unsigned __int64>(high) << 32) | low;
}

// The first match of a system search, or false; never throws.
bool FindFirst(const wchar_t* path, WIN32_FIND_DATAW& data)
{
    // A null or empty path is refused before the system is asked.
    if (path == NULL || *path == L'\0')
        return false;
    HANDLE search = ::FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return true;
}

void Slashes(ustring& s)
{
    for (wchar_t& c : s)
        if (c == L'/')
            c = L'\\';
}
} // namespace

// Object operations ------------------------------------------------------------------------------------

CFile::CFile() : CHandle(INVALID_HANDLE_VALUE) {}

CFile::CFile(const wchar_t* fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa, DWORD disposition,
             DWORD flags, HANDLE templateFile, bool unused)
    : CHandle(INVALID_HANDLE_VALUE)
{
    // The qualified call runs CFile's own Open.
    CFile::Open(fileName, access, share, sa, disposition, flags, templateFile, unused);
}

void CFile::Close()
{
    CHandle::Close();
}

void CFile::Open(const wchar_t* fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa,
                 DWORD disposition, DWORD flags, HANDLE templateFile, bool)
{
    // Any handle already held is closed first, so a failed open leaves the object closed rather
    // than pointing at the old file.
    Close();
    HANDLE h = ::CreateFileW(fileName, access, share, sa, disposition, flags, templateFile);
    if (h == INVALID_HANDLE_VALUE)
        OSTRAND_THROW_LAST_ERROR(L"CreateFile");
    SetHandle(h);
}

bool CFile::Read(void* buffer, unsigned __int64 count, unsigned __int64& transferred, OVERLAPPED* overlapped)
{
    DWORD n = 0;
    // The count passes through detail::TransferCount before reaching the DWORD parameter.
    const BOOL done = ::ReadFile(GetHandle(), buffer, TransferCount(count), &n, overlapped);
    const DWORD error = done ? 0 : ::GetLastError();
    // Written even when the call fails or is pending, so the caller always gets the system's
    // count.
    transferred = n;
    OSTRAND_RETURN_DONE_OR_NOT_YET(done, error, ERROR_IO_PENDING, L"ReadFile");
}

bool CFile::Write(const void* buffer, unsigned __int64 count, unsigned __int64& transferred,
                  OVERLAPPED* overlapped)
{
    DWORD n = 0;
    const BOOL done = ::WriteFile(GetHandle(), buffer, TransferCount(count), &n, overlapped);
    const DWORD error = done ? 0 : ::GetLastError();
    transferred = n;
    OSTRAND_RETURN_DONE_OR_NOT_YET(done, error, ERROR_IO_PENDING, L"WriteFile");
}

void CFile::Flush()
{
    OSTRAND_CHECK_BOOL(::FlushFileBuffers(GetHandle()), L"FlushFileBuffers");
}

// SetFilePointer and GetFileSize fail only when the low half is 0xFFFFFFFF and the last error is set;
// the error is cleared first so that a stale one from an earlier call cannot fake a failure.

unsigned __int64 CFile::GetPosition() const
{
    LONG high = 0;
    ::SetLastError(0);
    // A move of 0 from FILE_CURRENT changes nothing and returns the position, whose upper half
    // arrives in high.
    const DWORD low = ::SetFilePointer(GetHandle(), 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER)
    {
        const DWORD error = ::GetLastError();
        if (error != 0)
            OSTRAND_THROW_WIN(L"SetFilePointer", error);
    }
    return Combine(static_cast<DWORD>(high), low);
}

unsigned __int64 CFile::Seek(__int64 offset, DWORD moveMethod)
{
    // Splits the signed offset into two halves. For example, 0x100000010 gives high 1 and low
    // 0x10, and -1 gives high -1 and low 0xFFFFFFFF, which is why the cleared last error decides
    // failure.
    LONG high = static_cast<LONG>(offset >> 32);
    ::SetLastError(0);
    const DWORD low =
        ::SetFilePointer(GetHandle(), static_cast<LONG>(offset & 0xFFFFFFFF), &high, moveMethod);
    if (low == INVALID_SET_FILE_POINTER)
    {
        const DWORD error = ::GetLastError();
        if (error != 0)
            OSTRAND_THROW_WIN(L"SetFilePointer", error);
    }
    // The system writes the new upper half back into high.
    return Combine(static_cast<DWORD>(high), low);
}

unsigned __int64 CFile::GetLength() const
{
    DWORD high = 0;
    ::SetLastError(0);
    const DWORD low = ::GetFileSize(GetHandle(), &high);
    if (low == INVALID_FILE_SIZE)
    {
        const DWORD error = ::GetLastError();
        if (error != 0)
            OSTRAND_THROW_WIN(L"GetFileSize", error);
    }
    return Combine(high, low);
}

void CFile::SetLength(unsigned __int64 length)
{
    // Leaves the file pointer at length; SetEndOfFile then cuts or extends the file at that spot.
    Seek(static_cast<__int64>(length), FILE_BEGIN);
    OSTRAND_CHECK_BOOL(::SetEndOfFile(GetHandle()), L"SetEndOfFile");
}

void CFile::CancelIo()
{
    OSTRAND_CHECK_BOOL(::CancelIo(GetHandle()), L"CancelIo");
}

bool CFile::GetOverlappedResult(OVERLAPPED* overlapped, unsigned __int64& transferred, BOOL wait)
{
    DWORD n = 0;
    const BOOL done = ::GetOverlappedResult(GetHandle(), overlapped, &n, wait);
    const DWORD error = done ? 0 : ::GetLastError();
    transferred = n;
    // ERROR_IO_INCOMPLETE is passed to the macro as the not-yet code, which is what a non-waiting
    // query of an unfinished operation gets.
    OSTRAND_RETURN_DONE_OR_NOT_YET(done, error, ERROR_IO_INCOMPLETE, L"GetOverlappedResult");
}

// Testers ----------------------------------------------------------------------------------------------

bool CFile::FileExists(const wchar_t* path)
{
    bool isFolder = false;
    return FileExists(path, isFolder);
}

bool CFile::FileExists(const wchar_t* path, bool& isFolder)
{
    isFolder = false;
    WIN32_FIND_DATAW data;
    // A wildcard path tests whether anything matches, and only the first match's attributes decide
    // isFolder.
    if (!FindFirst(path, data))
        return false;
    isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool CFile::FileExists(int folder, const wchar_t* name, const wchar_t* ext)
{
    bool isFolder = false;
    return FileExists(folder, name, ext, isFolder);
}

bool CFile::FileExists(int folder, const wchar_t* name, const wchar_t* ext, bool& isFolder)
{
    isFolder = false;
    ustring folderPath;
    try
    {
        // A shell failure counts as absent: only CWinException is caught, and isFolder stays
        // false.
        GetSpecialFolderPath(folder, folderPath);
    }
    catch (const CWinException&)
    {
        return false;
    }
    ustring path;
    MakePath(path, NULL, folderPath, name, ext);
    return FileExists(path, isFolder);
}

unsigned __int64 CFile::GetLength(const wchar_t* path)
{
    WIN32_FIND_DATAW data;
    if (!FindFirst(path, data))
        return ~0ull;
    return Combine(data.nFileSizeHigh, data.nFileSizeLow);
}

unsigned __int64 CFile::GetLength(int folder, const wchar_t* name, const wchar_t* ext)
{
    ustring folderPath;
    try
    {
        GetSpecialFolderPath(folder, folderPath);
    }
    catch (const CWinException&)
    {
        // A folder the shell cannot resolve gives 0 here.
        return 0;
    }
    ustring path;
    MakePath(path, NULL, folderPath, name, ext);
    return GetLength(path);
}

// Path text --------------------------------------------------------------------------------------------

void CFile::MakePath(ustring& path, const wchar_t* drive, const wchar_t* dir, const wchar_t* fname,
                     const wchar_t* ext)
{
    // Built in a local and swapped in at the end, so path may share storage with an argument.
    ustring result;
    if (drive != NULL)
        result += drive;
    if (dir != NULL)
    {
        if (!result.empty())
            result += L'\\';
        result += dir;
    }
    if (fname != NULL)
    {
        if (!result.empty())
            result += L'\\';
        result += fname;
    }
    if (ext != NULL && *ext != L'\0')
    {
        if (*ext != L'.')
            result += L'.';
        result += ext;
    }
    // For example, drive "C:", dir "\Temp\", name "x" and ext "txt" build "C:\\Temp\\x.txt", which
    // collapses to "C:\Temp\x.txt".
    Slashes(result);
    // Every run of backslashes becomes one, a leading "\\" of a network share included; stored paths
    // were built this way, so the rule stays.
    const ustring doubled(L"\\\\");
    const ustring single(L"\\");
    while (result.find(doubled) != ustring::npos)
        result.replace(doubled, single);
    path.swap(result);
}

void CFile::SplitPath(const wchar_t* path, ustring& drive, ustring& dir, ustring& fname, ustring& ext)
{
    ustring rest(path);
    Slashes(rest);

    ustring outDrive, outExt, outName;
    // Everything up to the first colon, colon included, is the drive.
    const size_t colon = rest.find(L':');
    if (colon != ustring::npos)
    {
        outDrive = rest.substr(0, colon + 1);
        rest.erase(0, colon + 1);
    }

    const size_t dot = rest.rfind(L'.');
    size_t slash = rest.rfind(L'\\');
    // A dot counts only after the last backslash, so in "a.b\c" the folder's dot is not taken as
    // an extension.
    if (dot != ustring::npos && (slash == ustring::npos || slash < dot))
    {
        outExt = rest.substr(dot);
        rest.erase(dot);
    }

    slash = rest.rfind(L'\\');
    if (slash != ustring::npos)
    {
        outName = rest.substr(slash + 1);
        // dir keeps its trailing backslash. For example, "C:/d/n.e" splits into "C:", "\d\", "n"
        // and ".e".
        rest.erase(slash + 1);
    }
    else
    {
        outName.swap(rest);
        rest.clear();
    }

    drive.swap(outDrive);
    dir.swap(rest);
    fname.swap(outName);
    ext.swap(outExt);
}

void CFile::UpdateFileName(const wchar_t* path, const wchar_t* newName, ustring& result)
{
    if (path == NULL || *path == L'\0')
    {
        result = newName;
        return;
    }
    ustring drive, dir, fname, ext;
    SplitPath(path, drive, dir, fname, ext);
    // Passing no extension means newName replaces both the old name and the old extension.
    MakePath(result, drive, dir, newName, NULL);
}

bool CFile::IsParentFolder(const wchar_t* path, const wchar_t* folder)
{
    ustring p(path), f(folder);
    Slashes(p);
    Slashes(f);
    std::vector<ustring> pathParts, folderParts;
    ustring::split(p, L'\\', pathParts, false);
    ustring::split(f, L'\\', folderParts, false);
    // Parts are compared from the start and case-insensitively, so a folder equal to the path also
    // counts as its parent, and a folder with no parts matches any path.
    if (folderParts.size() > pathParts.size())
        return false;
    for (size_t i = 0; i < folderParts.size(); ++i)
        if (folderParts[i].compareNoCase(pathParts[i], ustring::npos) != 0)
            return false;
    return true;
}

// System folders and names -----------------------------------------------------------------------------

void CFile::GetSpecialFolderPath(int folder, ustring& result)
{
    wchar_t buffer[MAX_PATH] = {0};
    ::SetLastError(0);
    if (!::SHGetSpecialFolderPathW(NULL, buffer, folder, FALSE))
    {
        // The shell often fails without setting a last error (an unknown CSIDL, a folder without a
        // file-system path); then its own HRESULT for the same folder says what went wrong.
        DWORD error = ::GetLastError();
        if (error == 0)
        {
            wchar_t probe[MAX_PATH] = {0};
            const HRESULT hr = ::SHGetFolderPathW(NULL, folder, NULL, SHGFP_TYPE_CURRENT, probe);
            // If the probe succeeds, the two shell calls disagree, and ERROR_PATH_NOT_FOUND is
            // reported.
            error = FAILED(hr) ? static_cast<DWORD>(hr) : static_cast<DWORD>(ERROR_PATH_NOT_FOUND);
        }
        OSTRAND_THROW_WIN(L"SHGetSpecialFolderPath", error);
    }
    // result is assigned only on success, so a throw leaves it unchanged.
    result = buffer;
}

void CFile::GetTempPathW(ustring& result)
{
    // GetTempPathW answers a too-small buffer with the size it needs (terminator included), so grow
    // to that rather than return a cut path.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;)
    {
        const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
        {
            const DWORD error = ::GetLastError();
            result.clear();
            OSTRAND_THROW_WIN(L"GetTempPath", error);
        }
        // For example, a path needing 300 characters returns 300 against a 261-character buffer,
        // which grows to 301; the next call returns 299, which fits.
        if (n < buffer.size())
        {
            result.assign(buffer.data(), n);
            return;
        }
        buffer.resize(n + 1);
    }
}

void CFile::GetTempFileNameW(const wchar_t* path, const wchar_t* prefix, unsigned int unique, ustring& result)
{
    wchar_t buffer[MAX_PATH + 1] = {0};
    // The name is written into a MAX_PATH + 1 buffer, and result is cleared on failure so it never
    // holds a stale name.
    if (::GetTempFileNameW(path, prefix, unique, buffer) == 0)
    {
        const DWORD error = ::GetLastError();
        result.clear();
        OSTRAND_THROW_WIN(L"GetTempFileName", error);
    }
    result = buffer;
}

void CFile::GetModuleFileNameW(HINSTANCE module, ustring& result, bool fullPath)
{
    DWORD error = 0;
    const ustring path = detail::ModuleFileName(module, error);
    if (path.empty())
    {
        result.clear();
        OSTRAND_THROW_WIN(L"GetModuleFileName", error);
    }
    // Without fullPath, only the base name without its extension is kept.
    result = fullPath ? path : detail::BaseNameWithoutExtension(path);
}

void CFile::Remove(const wchar_t* path)
{
    OSTRAND_CHECK_BOOL(::DeleteFileW(path), L"DeleteFile");
}

void CFile::Rename(const wchar_t* from, const wchar_t* to)
{
    OSTRAND_CHECK_BOOL(::MoveFileW(from, to), L"MoveFile");
}

} // namespace ostrand
