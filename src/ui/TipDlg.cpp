/*
 * Shows a small notice dialog with an icon and centred text, in one of two ways. Without a work
 * function it is a modeless window that is shown and painted at once. With one, it is a modal
 * dialog during which a worker thread runs that function with a stop event. The worker posts
 * IDCANCEL when the function returns, which ends the dialog. On WM_DESTROY the stop event is set
 * and the thread is waited for, so the modal constructor returns only after the worker has stored
 * its exit code, which is read under m_cs.
 */
#include "internal/platform.h"
#include <ostrand/ui/TipDlg.h>

#include <ostrand/config/Display.h>
#include <ostrand/errors/Exception.h>

#include "internal/ScopedLock.h"
#include "internal/module.h"
#include "internal/resource_ids.h"

namespace ostrand
{

// The presence of a work function picks the template.
CTipDlg::CTipDlg(HWND parent, const wchar_t* text, bool deferred, HICON icon, WorkFunction work,
                 void* context)
    : CDialog(detail::LibraryModule(), work != NULL ? IDD_TIP_WORK : IDD_TIP, parent), m_strText(text),
      m_hIcon(NULL), m_hCallerIcon(icon), m_pfnWork(work), m_pContext(context), m_evStop(NULL, TRUE, FALSE),
      m_dwExitCode(0)
{
    // A deferred notice loads no icon and shows nothing, so m_hIcon stays NULL.
    if (deferred)
        return;
    // A caller's icon is only borrowed. An icon loaded here is destroyed by the destructor.
    m_hIcon = m_hCallerIcon != NULL ? m_hCallerIcon
                                    : LoadIconW(detail::LibraryModule(), IDI_OSTRAND_INFORMATION,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0);
    if (m_pfnWork == NULL)
    {
        // If Create fails, the notice is simply not shown.
        if (!Create())
            return;
        CenterWindow();
        ::ShowWindow(m_hWnd, SW_SHOW);
        // The caller does not pump messages while the notice is up: paint the windows below it and the
        // notice itself now.
        for (HWND window = m_hParent; window != NULL; window = ::GetParent(window))
            ::UpdateWindow(window);
        ::UpdateWindow(m_hWnd);
        return;
    }
    // Blocks until the dialog ends, either through the worker's posted IDCANCEL or through the
    // user's cancel.
    DoModal();
}

CTipDlg::~CTipDlg()
{
    if (m_hIcon != NULL && m_hCallerIcon == NULL)
        ::DestroyIcon(m_hIcon);
}

unsigned long CTipDlg::GetExitCodeThread()
{
    // The worker thread writes this value at its end, hence the lock. It reads 0 until then.
    detail::CScopedLock lock(m_cs);
    return m_dwExitCode;
}

bool CTipDlg::OnInitDialog()
{
    // Registers the object so that messages after WM_INITDIALOG reach it.
    CDialog::OnInitDialog();
    if (const HWND icon = ::GetDlgItem(m_hWnd, IDC_TIP_ICON))
    {
        ::SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_hIcon));
        ::SetWindowPos(icon, NULL, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A modeless notice starts no thread, and its cancel button is disabled.
    if (m_pfnWork == NULL)
    {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
        return true;
    }
    try
    {
        // The event is reset before the thread starts so that the work function sees it
        // unsignalled.
        m_evStop.Reset();
        m_thread.Create(&CTipDlg::ThreadStartRoutine, this);
    }
    catch (const CStdException& e)
    {
        // If the thread cannot start, the error is reported and the dialog ends with IDCANCEL, so
        // the modal constructor returns.
        e.ReportError(m_hWnd, MB_ICONERROR, L"TipDlg", __LINE__);
        ::EndDialog(m_hWnd, IDCANCEL);
    }
    return true;
}

// Always returns false so that DialogProc's own cases still run afterwards, for example OnDestroy
// on WM_DESTROY.
bool CTipDlg::OnDialogProc(HWND hwnd, unsigned int message, WPARAM, LPARAM)
{
    if (hwnd != m_hWnd)
        return false;
    switch (message)
    {
    case WM_PAINT:
        // The text control is repainted on each dialog WM_PAINT. The dialog itself is still
        // painted by default processing.
        PaintText();
        break;
    case WM_DESTROY:
        if (m_pfnWork == NULL)
            break;
        try
        {
            // The stop event is signalled before the wait, so a work function that watches the
            // event can return. The infinite wait keeps the window from going while the worker
            // still uses the object.
            m_evStop.Set();
            if (m_thread.IsCreated())
                ::WaitForSingleObject(m_thread.GetHandle(), INFINITE);
        }
        catch (const CStdException&)
        {
            // The window goes in any case; a failed signal leaves the worker to end by itself.
        }
        break;
    default:
        break;
    }
    return false;
}

void CTipDlg::PaintText()
{
    // Only the width and height of the screen rectangle are used. Drawing is done in the control's
    // own coordinates from 0,0.
    const HWND control = ::GetDlgItem(m_hWnd, IDC_TIP_TEXT);
    RECT window = {};
    if (control == NULL || !::GetWindowRect(control, &window))
        return;
    const int width = window.right - window.left, height = window.bottom - window.top;
    PAINTSTRUCT paint = {};
    const HDC dc = ::BeginPaint(control, &paint);
    if (dc == NULL)
        return;
    // Selecting the control's font makes the measured height match what is drawn. The old font is
    // put back before EndPaint.
    const HGDIOBJ previousFont =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetBkColor(dc, ::GetSysColor(COLOR_MENU));
    ::SetTextColor(dc, ::GetSysColor(COLOR_MENUTEXT));
    // The opaque fill of an empty string paints the whole control in the background colour.
    const RECT all = {0, 0, width, height};
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, L"", 0, NULL);
    RECT measured = all;
    const int length = static_cast<int>(m_strText.length());
    // DT_CALCRECT only measures: measured grows to the wrapped text's height and nothing is drawn.
    const int h =
        ::DrawTextW(dc, m_strText.c_str(), length, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    // Text that fits is centred vertically. Example: a height of 60 and a text height of 32 give
    // top = 14 and a band from 14 to 46. Taller text is drawn from the top into the measured
    // rectangle, and whatever falls outside the control is clipped.
    if (h <= height)
    {
        const int top = (height - h) / 2;
        RECT centred = {0, top, width, height - top};
        ::DrawTextW(dc, m_strText.c_str(), length, &centred, DT_WORDBREAK | DT_CENTER);
    }
    else
        ::DrawTextW(dc, m_strText.c_str(), length, &measured, DT_WORDBREAK | DT_CENTER | DT_END_ELLIPSIS);
    if (previousFont != NULL)
        ::SelectObject(dc, previousFont);
    ::EndPaint(control, &paint);
}

// Runs on the worker thread. IDCANCEL is posted even when the work finishes normally. The exit
// code is stored after the post, and the WM_DESTROY wait ensures this store is done before the
// dialog goes.
unsigned long __stdcall CTipDlg::ThreadStartRoutine(void* parameter)
{
    CTipDlg* dialog = static_cast<CTipDlg*>(parameter);
    unsigned long result = 0;
    if (dialog->m_pfnWork != NULL)
        result = dialog->m_pfnWork(dialog->m_pContext, dialog->m_evStop.GetHandle());
    ::PostMessageW(dialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    detail::CScopedLock lock(dialog->m_cs);
    dialog->m_dwExitCode = result;
    return result;
}

} // namespace ostrand
