// Windows bound to objects, and the wait cursor.
//
// Classes in this file: CWnd, CWaitCursor.
//
// CWnd binds a window handle to an object through a process-wide registry (an ordered map from HWND to
// CWnd*, guarded by one critical section that every lookup, insertion and removal holds). The registry
// does not own the objects. There is no window procedure for plain CWnd objects: a host-written window
// procedure sets the handle, calls OnCreate, OnDestroy and the other hooks, and finds its object with
// FindInstance. Dialogs (CDialog) do this themselves.
//
// Ownership: a CWnd whose window still exists destroys it in its destructor. Copies: CWnd and CWaitCursor
// cannot be copied; the registry binds one object to one window, and a cursor must be restored once.
//
// Failures: nothing throws; failures are results (false, null). Threads: the registry may be used from
// any thread; a window is used on the thread that created it, as Win32 requires.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/Object.h>

#include <map>

namespace ostrand
{

class OSTRAND_API CWnd
{
public:
    explicit CWnd(HWND parent);
    // Destroys the window when it still exists and removes this object's registry entry.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Hook for a host-written window procedure; the base handles nothing (false).
    virtual bool OnWindowProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam);
    // Registers the object under its window handle (which the host sets first); returns 0.
    virtual int OnCreate(CREATESTRUCTW* create);
    // Removes the window handle from the registry and clears it.
    virtual void OnDestroy();
    // Fills the client rectangle of the window on `dc` with the system colour COLOR_MENU.
    virtual void OnEraseBkgnd(HDC dc);

    // The bound window; null until the window exists and again after OnDestroy.
    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND GetParentHwnd() const { return m_hParent; }

protected:
    // False, keeping the existing binding, when the handle is already registered (or null).
    static bool RegisterInstance(HWND hwnd, CWnd* wnd);
    // False when the handle is not registered.
    static bool UnregisterInstance(HWND hwnd);
    // The registered object, or null.
    static CWnd* FindInstance(HWND hwnd);

    // Centres the window over its parent, or over the desktop when it has none; does nothing when the
    // window or a given parent no longer exists.
    void CenterWindow();

    // GetWindowLongW of GWL_STYLE / GWL_EXSTYLE with the last error cleared first.
    static long GetStyle(HWND hwnd);
    static long GetStyleEx(HWND hwnd);
    // Clears the `remove` bits and then sets the `add` bits; true when the write succeeded (a previous
    // value of 0 is not a failure).
    static bool ModifyStyle(HWND hwnd, long remove, long add);
    static bool ModifyStyleEx(HWND hwnd, long remove, long add);
    // Sets the control identifier and returns the previous one.
    static long SetDlgCtrlId(HWND hwnd, long id);

    HWND m_hWnd;
    HWND m_hParent;

private:
    static bool UnregisterIfBound(HWND hwnd, const CWnd* wnd);

    static std::map<HWND, CWnd*> m_map;
    static CCriticalSection m_cs;
};

// Swaps the mouse cursor for the lifetime of a scope: by default the system's wait cursor; with both
// arguments null no cursor at all. The previous cursor comes back with Restore and in the destructor.
class OSTRAND_API CWaitCursor
{
public:
    explicit CWaitCursor(HINSTANCE module = NULL,
                         const wchar_t* cursorName = MAKEINTRESOURCEW(32514)); // IDC_WAIT
    virtual ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    void Restore();

private:
    HCURSOR m_hPrevious;
};

} // namespace ostrand
