/*
 * Gives every window wrapper a place in one process-wide map from window handle to object, guarded
 * by a critical section, so static window and dialog procedures can find the object behind a
 * handle. Entries are added by OnCreate or a dialog's OnInitDialog. They are removed by OnDestroy,
 * or by the destructor when the entry still names this object. Alongside sit style helpers,
 * centring on the parent or the desktop, and a cursor that CWaitCursor restores when it is
 * destroyed.
 */
#include "internal/platform.h"
#include <ostrand/ui/Wnd.h>

#include "internal/ScopedLock.h"

namespace ostrand
{

// Shared by all threads. Each access below takes m_cs.
std::map<HWND, CWnd*> CWnd::m_map;
CCriticalSection CWnd::m_cs;

CWnd::CWnd(HWND parent) : m_hWnd(NULL), m_hParent(parent) {}

CWnd::~CWnd()
{
    const HWND hwnd = m_hWnd;
    if (hwnd != NULL && ::IsWindow(hwnd))
        ::DestroyWindow(hwnd);
    // Only this object's own entry: once the window is gone its handle may already name another
    // thread's new window, registered by another object.
    UnregisterIfBound(hwnd, this);
}

bool CWnd::OnWindowProc(HWND, unsigned int, WPARAM, LPARAM)
{
    return false;
}

// Returning 0 lets window creation go on.
int CWnd::OnCreate(CREATESTRUCTW*)
{
    RegisterInstance(m_hWnd, this);
    return 0;
}

void CWnd::OnDestroy()
{
    // Clearing m_hWnd stops the destructor from destroying the window a second time.
    UnregisterInstance(m_hWnd);
    m_hWnd = NULL;
}

void CWnd::OnEraseBkgnd(HDC dc)
{
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    ::SetBkColor(dc, ::GetSysColor(COLOR_MENU));
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, L"", 0, NULL);
}

bool CWnd::RegisterInstance(HWND hwnd, CWnd* wnd)
{
    if (hwnd == NULL)
        return false;
    detail::CScopedLock lock(m_cs);
    // emplace keeps an existing entry, so a second registration of the same handle returns false
    // and the first object stays bound.
    return m_map.emplace(hwnd, wnd).second;
}

bool CWnd::UnregisterInstance(HWND hwnd)
{
    detail::CScopedLock lock(m_cs);
    return m_map.erase(hwnd) != 0;
}

bool CWnd::UnregisterIfBound(HWND hwnd, const CWnd* wnd)
{
    detail::CScopedLock lock(m_cs);
    const auto found = m_map.find(hwnd);
    if (found == m_map.end() || found->second != wnd)
        return false;
    m_map.erase(found);
    return true;
}

CWnd* CWnd::FindInstance(HWND hwnd)
{
    detail::CScopedLock lock(m_cs);
    const auto found = m_map.find(hwnd);
    return found == m_map.end() ? nullptr : found->second;
}

void CWnd::CenterWindow()
{
    // A parent handle that no longer names a window leaves the window where it is. With no parent,
    // the window is centred on the desktop.
    if (m_hParent != NULL && !::IsWindow(m_hParent))
        return;
    if (!::IsWindow(m_hWnd))
        return;
    RECT w = {}, p = {};
    ::GetWindowRect(m_hWnd, &w);
    ::GetWindowRect(m_hParent != NULL ? m_hParent : ::GetDesktopWindow(), &p);
    // Example: a parent spanning 100 to 500 has its centre at 300, so a window 200 wide gets x =
    // 200.
    const int x = (p.right + p.left) / 2 - (w.right - w.left) / 2;
    const int y = (p.bottom + p.top) / 2 - (w.bottom - w.top) / 2;
    ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Clearing the last error lets the caller tell a style of 0 from a failure by checking
// GetLastError.
long CWnd::GetStyle(HWND hwnd)
{
    ::SetLastError(0);
    return ::GetWindowLongW(hwnd, GWL_STYLE);
}

long CWnd::GetStyleEx(HWND hwnd)
{
    ::SetLastError(0);
    return ::GetWindowLongW(hwnd, GWL_EXSTYLE);
}

namespace
{
bool ModifyLong(HWND hwnd, int index, long remove, long add)
{
    ::SetLastError(0);
    const long old = ::GetWindowLongW(hwnd, index);
    ::SetLastError(0);
    const long previous = ::SetWindowLongW(hwnd, index, (old & ~remove) | add);
    // A previous value of 0 can be genuine, so it counts as success when no error was set. The
    // removal is applied before the addition, so a bit that is in both ends up set.
    return previous != 0 || ::GetLastError() == 0;
}
} // namespace

bool CWnd::ModifyStyle(HWND hwnd, long remove, long add)
{
    return ModifyLong(hwnd, GWL_STYLE, remove, add);
}

bool CWnd::ModifyStyleEx(HWND hwnd, long remove, long add)
{
    return ModifyLong(hwnd, GWL_EXSTYLE, remove, add);
}

long CWnd::SetDlgCtrlId(HWND hwnd, long id)
{
    ::SetLastError(0);
    // Returns the previous id. Because 0 is ambiguous, the last error is cleared first.
    return ::SetWindowLongW(hwnd, GWL_ID, id);
}

// When both arguments are NULL, the cursor is set to none. The cursor that was in place is kept
// for Restore.
CWaitCursor::CWaitCursor(HINSTANCE module, const wchar_t* cursorName)
    : m_hPrevious(
          ::SetCursor(module == NULL && cursorName == NULL ? NULL : ::LoadCursorW(module, cursorName)))
{
}

CWaitCursor::~CWaitCursor()
{
    Restore();
}

// May be called before destruction, and the destructor sets the same cursor again.
void CWaitCursor::Restore()
{
    ::SetCursor(m_hPrevious);
}

} // namespace ostrand
