/*
 * Loads, saves and applies translation tables. CLanguageFile reads and writes a UTF-16 file that
 * starts with a byte-order mark and holds alternating bracketed key and value lines. CTranslator
 * looks texts up in that table to replace window, menu and toolbar texts. In gather mode the same
 * walks add each text they meet as a key with an empty value, and Gather uses this to collect
 * every string, dialog and menu of a module. CTranslatorInstance hands out a process-wide
 * translator whose table is loaded once from a file beside the executable.
 */
#include "internal/platform.h"
#include <ostrand/localization/Translator.h>
#include <ostrand/errors/Exception.h>
#include <ostrand/system/File.h>

#include <commctrl.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "internal/module.h"
#include "internal/throw.h"
#include "internal/unique_any.h"
#include "localization/BesideExecutable.h"
#include "localization/PhoenixSingletonImpl.h"

namespace ostrand
{

template class CPhoenixSingleton<CTranslator>;

// CLanguageFile ----------------------------------------------------------------------------------------

namespace
{
// Every saved file starts with this unit, and a load rejects a file that does not.
const wchar_t kByteOrderMark = 0xFEFF;
// Each read asks for 512 bytes, which is 256 UTF-16 units.
const size_t kChunkBytes = 512;

[[noreturn]] void ThrowInvalidData()
{
    OSTRAND_THROW_WIN(L"ostrand::CLanguageFile::LoadLanguageFile", ERROR_INVALID_DATA);
}

// Appends the text of a line without its brackets, with backslash-r and backslash-n turned into CR and
// LF. One pass from the left gives what replacing every backslash-r and then every backslash-n gives:
// neither replacement can create or break a pair of the other.
void Unescape(const wchar_t* p, size_t n, ustring& out)
{
    // The output is cleared first, so callers can reuse one buffer. Example: the four units a,
    // backslash, n, b give a, LF, b; a lone backslash at the end is kept as it is.
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        if (p[i] == L'\\' && i + 1 < n && (p[i + 1] == L'r' || p[i + 1] == L'n'))
        {
            out.push_back(p[i + 1] == L'r' ? L'\r' : L'\n');
            ++i;
        }
        else
            out.push_back(p[i]);
    }
}

// Writes one bracketed line with CR and LF as backslash-r and backslash-n, so a multi-line text
// stays on one line of the file.
void AppendEscapedLine(const ustring& text, std::wstring& out)
{
    out.push_back(L'[');
    for (wchar_t c : text)
    {
        if (c == L'\r')
            out.append(L"\\r");
        else if (c == L'\n')
            out.append(L"\\n");
        else
            out.push_back(c);
    }
    out.append(L"]\r\n");
}

// Parses the text after the mark into `table`. False at the first malformed line.
bool ParseLines(const ustring& text, CLanguageFile::Table& table)
{
    const wchar_t* p = text.data();
    const size_t n = text.size();
    ustring key, value;
    bool haveKey = false;
    size_t pos = 0;
    while (pos < n)
    {
        size_t end = pos;
        // A line ends at CR or LF.
        while (end < n && p[end] != L'\r' && p[end] != L'\n')
            ++end;
        const size_t length = end - pos;
        // Each line must be at least "[]"; a blank line anywhere fails the whole parse. Example:
        // "[ab]" has length 4 and gives the text "ab".
        if (length < 2 || p[pos] != L'[' || p[end - 1] != L']')
            return false;
        if (haveKey)
        {
            Unescape(p + pos + 1, length - 2, value);
            // A later duplicate key overwrites the earlier value.
            table.insert_or_assign(table.end(), std::move(key), std::move(value));
            // The moved-from strings are reassigned so the next pair starts from empty strings.
            key = ustring();
            value = ustring();
        }
        else
            Unescape(p + pos + 1, length - 2, key);
        haveKey = !haveKey;
        if (end == n)
            break;
        // CR LF counts as one break, and so does a lone CR or LF: for "[a]\r\n[b]" the end is 3
        // and the next line starts at 5.
        pos = end + (p[end] == L'\r' && end + 1 < n && p[end + 1] == L'\n' ? 2 : 1);
    }
    // A final key line without its value line is dropped, and the parse still succeeds.
    return true;
}
} // namespace

CLanguageFile::CLanguageFile() {}
CLanguageFile::CLanguageFile(const CLanguageFile& other) : m_mapTable(other.m_mapTable) {}
CLanguageFile::CLanguageFile(CLanguageFile&& other) noexcept : m_mapTable(std::move(other.m_mapTable)) {}
CLanguageFile::~CLanguageFile() {}

CLanguageFile& CLanguageFile::operator=(const CLanguageFile& other)
{
    m_mapTable = other.m_mapTable;
    return *this;
}

CLanguageFile& CLanguageFile::operator=(CLanguageFile&& other) noexcept
{
    m_mapTable = std::move(other.m_mapTable);
    return *this;
}

// Returns false only when the file or its folder is missing; any other open failure, and a file
// without the mark, is thrown.
bool CLanguageFile::LoadLanguageFile(const wchar_t* path)
{
    CFile file;
    try
    {
        file.Open(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    }
    catch (const CWinException& e)
    {
        if (e.GetErrorCode() == ERROR_FILE_NOT_FOUND || e.GetErrorCode() == ERROR_PATH_NOT_FOUND)
            return false;
        throw;
    }
    LoadLanguageFile(file);
    file.Close();
    return true;
}

void CLanguageFile::SaveLanguageFile(const wchar_t* path)
{
    // CREATE_ALWAYS with no sharing replaces any existing file.
    CFile file(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    SaveLanguageFile(file);
}

void CLanguageFile::LoadLanguageFile(CFile& file)
{
    // Seeking to the start lets an already used file be loaded again. The table is cleared first,
    // so any failure below leaves it empty.
    file.Seek(0, FILE_BEGIN);
    m_mapTable.clear();

    ustring text;
    wchar_t chunk[kChunkBytes / sizeof(wchar_t)];
    bool first = true;
    for (;;)
    {
        // A file shorter than 2 bytes cannot even hold the mark.
        const unsigned __int64 length = file.GetLength();
        if (length < 2)
            ThrowInvalidData();
        // The reserve is done once and only when half the byte length fits in the string.
        if (first && length / 2 < text.max_size())
            text.reserve(static_cast<size_t>(length / 2));
        unsigned __int64 read = 0;
        file.Read(chunk, kChunkBytes, read, NULL);
        // An odd trailing byte is dropped.
        const size_t units = static_cast<size_t>(read / sizeof(wchar_t));
        if (first)
        {
            // The first chunk must start with the mark, which is not copied into the text.
            if (units == 0 || chunk[0] != kByteOrderMark)
                ThrowInvalidData();
            text.append(chunk + 1, units - 1);
            first = false;
        }
        else
            text.append(chunk, units);
        // A short read ends the loop; a file whose length is a multiple of 512 takes one more read
        // that returns 0 bytes.
        if (read < kChunkBytes)
            break;
    }

    Table table;
    // The file is parsed into a separate table that is swapped in only on success, so a malformed
    // line leaves the table empty.
    if (ParseLines(text, table))
        m_mapTable.swap(table);
}

void CLanguageFile::SaveLanguageFile(CFile& file)
{
    file.Seek(0, FILE_BEGIN);
    // Truncating means a smaller table leaves no tail of older content.
    file.SetLength(0);
    std::wstring out(1, kByteOrderMark);
    for (const Table::value_type& pair : m_mapTable)
    {
        AppendEscapedLine(pair.first, out);
        AppendEscapedLine(pair.second, out);
    }
    unsigned __int64 written = 0;
    file.Write(out.data(), out.size() * sizeof(wchar_t), written, NULL);
    // The file is closed here, also when the caller passed in its own CFile.
    file.Close();
}

// CTranslator ------------------------------------------------------------------------------------------

CTranslator::CTranslator() : m_eMode(ModeTranslate) {}
CTranslator::CTranslator(const CTranslator& other) : CLanguageFile(other), m_eMode(other.m_eMode) {}
CTranslator::~CTranslator() {}

CTranslator& CTranslator::operator=(const CTranslator& other)
{
    CLanguageFile::operator=(other);
    m_eMode = other.m_eMode;
    return *this;
}

CTranslator::EMode CTranslator::SetMode(EMode mode)
{
    // Returns the previous mode so that the caller can restore it.
    const EMode previous = m_eMode;
    m_eMode = mode;
    return previous;
}

bool CTranslator::XlateEx(ustring& text)
{
    // In gather mode the text is left unchanged, added with an empty value unless it is already
    // present (an existing translation is kept), and counts as handled.
    if (m_eMode == ModeGather)
    {
        m_mapTable.emplace(text, ustring());
        return true;
    }
    const Table::const_iterator found = m_mapTable.find(text);
    // An empty value counts as no translation, so gathered but untranslated keys leave texts
    // unchanged.
    if (found == m_mapTable.end() || found->second.empty())
        return false;
    text = found->second;
    return true;
}

ustring CTranslator::Xlate(const wchar_t* text)
{
    // Without a translation the original text is returned.
    ustring result(text);
    XlateEx(result);
    return result;
}

namespace
{
ustring WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // One extra unit holds the terminator; a zero or negative length still gives a buffer of one
    // unit.
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    const int got = ::GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return ustring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

// A number-only edit holds data, not a user-interface text.
bool IsNumberEdit(HWND window)
{
    wchar_t name[65] = {};
    if (::GetClassNameW(window, name, 65) == 0)
        return false;
    // The class name is compared with "Edit" without regard to case.
    return ::_wcsicmp(name, L"Edit") == 0 && (::GetWindowLongW(window, GWL_STYLE) & ES_NUMBER) != 0;
}

ustring MenuText(HMENU menu, int position)
{
    // The call with a null buffer asks only for the length.
    const int length = ::GetMenuStringW(menu, static_cast<UINT>(position), NULL, 0, MF_BYPOSITION);
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    const int got = ::GetMenuStringW(menu, static_cast<UINT>(position), buffer.data(),
                                     static_cast<int>(buffer.size()), MF_BYPOSITION);
    return ustring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}
} // namespace

void CTranslator::XlateWnd(HWND window)
{
    // GetMenu of a child window returns its control identifier, which must not be taken for a menu.
    if ((::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0)
    {
        if (HMENU menu = ::GetMenu(window))
        {
            XlateMenu(menu);
            ::DrawMenuBar(window);
        }
    }

    // Gather mode records every window text, number edits included; translate mode skips number
    // edits and windows without a translation.
    ustring text = WindowText(window);
    if (m_eMode == ModeGather)
        XlateEx(text);
    else if (!IsNumberEdit(window) && XlateEx(text))
        ::SetWindowTextW(window, text.c_str());

    // Recurses depth-first, so every descendant is handled.
    for (HWND child = ::GetWindow(window, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT))
        XlateWnd(child);
}

void CTranslator::XlateMenu(HMENU menu)
{
    // The count is read again on each pass; ModifyMenu at a position does not change it.
    for (int position = 0; position < ::GetMenuItemCount(menu); ++position)
    {
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
        // -1 means there is no item at this position.
        if (state == static_cast<UINT>(-1))
            continue;
        // A popup's high byte counts the items of its submenu.
        const UINT flags = (state & MF_POPUP) != 0 ? (state & 0xFF) : state;
        // Separators and menu-break items are skipped.
        if ((flags & (MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK)) != 0)
            continue;
        // Bitmap and owner-drawn items carry a handle or the application's data where a text would be.
        if ((flags & (MF_BITMAP | MF_OWNERDRAW)) != 0)
            continue;
        // A popup's submenu is handled before the popup's own text.
        HMENU submenu = ::GetSubMenu(menu, position);
        if (submenu != NULL)
            XlateMenu(submenu);
        ustring text = MenuText(menu, position);
        if (XlateEx(text) && m_eMode == ModeTranslate)
        {
            // The same flags are passed back, and a popup passes its submenu handle as its id, so
            // the item keeps its submenu or command. Example: state 0x0510 gives flags 0x10, which
            // is MF_POPUP without the item count.
            const UINT_PTR id =
                submenu != NULL ? reinterpret_cast<UINT_PTR>(submenu) : ::GetMenuItemID(menu, position);
            ::ModifyMenuW(menu, static_cast<UINT>(position), flags | MF_BYPOSITION, id, text.c_str());
        }
    }
}

namespace
{
// The text of the toolbar's string pool at `index`; false when there is none.
bool PoolString(HWND toolbar, INT_PTR index, ustring& text)
{
    // Asks for at most 1023 units; the last unit is forced to a terminator.
    wchar_t buffer[1024] = {};
    const LRESULT length = ::SendMessageW(toolbar, TB_GETSTRINGW, MAKEWPARAM(1023, static_cast<WORD>(index)),
                                          reinterpret_cast<LPARAM>(buffer));
    // A negative result means the pool has no string at this index.
    if (length < 0)
        return false;
    buffer[1023] = L'\0';
    text = buffer;
    return true;
}
} // namespace

void CTranslator::XlateToolbar(HWND toolbar)
{
    TBBUTTON button;
    for (int index = 0;; ++index)
    {
        std::memset(&button, 0, sizeof(button));
        if (!::SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(&button)))
            break;
        // Values from 1 to 0xFFFF are taken as pool indexes, larger ones as pointers to a string.
        if (button.iString > 0 && button.iString < 0x10000)
        {
            ustring text;
            if (PoolString(toolbar, button.iString, text) && XlateEx(text) && m_eMode == ModeTranslate)
            {
                // TBIF_BYINDEX makes the wParam a button position rather than a command
                // identifier.
                TBBUTTONINFOW info = {};
                info.cbSize = sizeof(info);
                info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
                // The pointer stays valid because text outlives the send.
                info.pszText = &text.at(0);
                ::SendMessageW(toolbar, TB_SETBUTTONINFOW, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(&info));
            }
        }
        else if (button.iString >= 0x10000)
        {
            // The button's text is read through its string pointer.
            ustring text(reinterpret_cast<const wchar_t*>(button.iString));
            if (XlateEx(text) && m_eMode == ModeTranslate)
            {
                // The button is replaced: a copy with the new text is inserted at index, and only
                // if that works is the old button, now at index + 1, deleted.
                button.iString = reinterpret_cast<INT_PTR>(text.c_str());
                if (::SendMessageW(toolbar, TB_INSERTBUTTONW, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&button)))
                    ::SendMessageW(toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(index + 1), 0);
            }
        }
        // dwData is used as a menu only when IsMenu accepts it.
        HMENU menu = reinterpret_cast<HMENU>(button.dwData);
        if (menu != NULL && ::IsMenu(menu))
            XlateMenu(menu);
    }
}

void CTranslator::Gather(HINSTANCE module)
{
    // The guard returns the translator to translate mode on every exit, including a throw.
    struct BackToTranslate
    {
        CTranslator& translator;
        ~BackToTranslate() { translator.SetMode(ModeTranslate); }
    } back{*this};
    SetMode(ModeGather);

    // String resources come in blocks of 16; a block that does not exist is skipped whole.
    for (unsigned int id = 1; id <= 0xFFFF; ++id)
    {
        // String id n lives in block n / 16 + 1. At id 1 and at each multiple of 16 that block is
        // looked up; when it is missing, id |= 15 followed by ++id jumps to the next block.
        // Example: block 2 missing at id 16 gives 31, then 32.
        if (id % 16 == 0 || id == 1)
        {
            if (::FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), MAKEINTRESOURCEW(6)) == NULL)
            {
                id |= 15;
                continue;
            }
        }
        ustring text;
        // Each loaded string becomes a key.
        if (text.load(module, id))
            XlateEx(text);
    }
    for (unsigned int id = 1; id <= 0xFFFF; ++id)
    {
        if (::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)) == NULL)
            continue;
        // Each dialog is created hidden through DialogProc, walked, and then destroyed.
        HWND dialog = ::CreateDialogParamW(module, MAKEINTRESOURCEW(id), ::GetDesktopWindow(), DialogProc, 0);
        if (dialog == NULL)
            continue;
        XlateWnd(dialog);
        ::DestroyWindow(dialog);
    }
    for (unsigned int id = 1; id <= 0xFFFF; ++id)
    {
        if (::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(4)) == NULL)
            continue;
        // The menu is destroyed when menu leaves scope.
        detail::unique_hmenu menu(::LoadMenuW(module, MAKEINTRESOURCEW(id)));
        if (menu)
            XlateMenu(menu.get());
    }
}

INT_PTR CALLBACK CTranslator::DialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    // WS_VISIBLE is removed at WM_INITDIALOG so that a gathered dialog is never shown; every
    // message returns 0.
    if (message == WM_INITDIALOG)
        ::SetWindowLongW(dialog, GWL_STYLE, ::GetWindowLongW(dialog, GWL_STYLE) & ~WS_VISIBLE);
    else if (message == WM_DESTROY)
    {
        while (HWND child = ::GetWindow(dialog, GW_CHILD))
        {
            // Stops when a child cannot be destroyed; otherwise the loop would keep finding the
            // same child.
            if (!::DestroyWindow(child))
                break;
        }
    }
    return 0;
}

// CTranslatorInstance ----------------------------------------------------------------------------------

bool CTranslatorInstance::m_bIsInitilized = false;

CTranslator& CTranslatorInstance::Ref()
{
    // Exceptions describe themselves through xload on any thread, so two first calls may meet here: the
    // one that loads holds the others back until the table is complete.
    static std::once_flag once;
    // Concurrent first callers wait for the load; the flag is set before it, so it is true even
    // when no file was found.
    std::call_once(once,
                   []
                   {
                       m_bIsInitilized = true;
                       detail::LoadBesideExecutable(CPhoenixSingleton<CTranslator>::Ref(), L"xRU", L".lng");
                   });
    return CPhoenixSingleton<CTranslator>::Ref();
}

namespace detail
{
void LoadBesideExecutable(CLanguageFile& table, const wchar_t* name, const wchar_t* ext) noexcept
{
    try
    {
        const ustring executable = ModuleFileName(NULL);
        // Without an executable path nothing is loaded and the table is left as it was.
        if (executable.empty())
            return;
        ustring drive, dir, fname, extension, path;
        // The path is built from the executable's drive and folder plus the given name and
        // extension.
        CFile::SplitPath(executable.c_str(), drive, dir, fname, extension);
        CFile::MakePath(path, drive.c_str(), dir.c_str(), name, ext);
        table.LoadLanguageFile(path.c_str());
    }
    catch (...)
    {
        // A damaged or unreadable file leaves the table empty, as a missing one does.
    }
}
} // namespace detail

} // namespace ostrand
