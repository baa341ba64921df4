// A small borderless box with an icon and a centred message: a notice, or a wait dialog for a work
// function.
//
// Classes in this file: CTipDlg.
//
// Without a work function the constructor shows the box at once, centred over the parent, and paints
// it without waiting for a message loop; it stays until the object is destroyed. With a work function
// the constructor runs it on a worker thread and shows the box modally until the function returns or
// the user presses Cancel; the constructor returns only when the worker has ended, and
// GetExitCodeThread gives the function's result (0 when the worker could not start, which is reported
// in the library's error dialog).
//
// The work function gets the context and the handle of a manual-reset stop event, which is signalled
// when the box is cancelled or closed: it must watch the event and return soon after, because the
// dialog's thread waits for it without time limit. A deferred dialog is built but neither created nor
// shown, and no icon is loaded for it.
//
// Ownership: a caller's icon stays the caller's; the information icon loaded in its place belongs to
// the object. Nothing throws beyond allocation failures.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/Object.h>
#include <ostrand/system/Thread.h>
#include <ostrand/text/ustring.h>
#include <ostrand/ui/Dialog.h>

namespace ostrand
{

class OSTRAND_API CTipDlg : public CDialog
{
public:
    // The work function: its result becomes the exit code. `stopEvent` is the stop event's HANDLE.
    typedef unsigned long (*WorkFunction)(void* context, void* stopEvent);

    CTipDlg(HWND parent, const wchar_t* text, bool deferred = false, HICON icon = NULL,
            WorkFunction work = NULL, void* context = NULL);
    ~CTipDlg() override;

    // The work function's result, read under the dialog's lock; 0 until it has returned.
    virtual unsigned long GetExitCodeThread();

private:
    bool OnInitDialog() override;
    bool OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam) override;
    static unsigned long __stdcall ThreadStartRoutine(void* parameter);
    void PaintText();

    CCriticalSection m_cs;
    ustring m_strText;
    HICON m_hIcon;
    HICON m_hCallerIcon;
    WorkFunction m_pfnWork;
    void* m_pContext;
    CEvent m_evStop;
    CThread m_thread;
    unsigned long m_dwExitCode;
};

} // namespace ostrand
