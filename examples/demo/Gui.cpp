#include "Gui.h"

#include "Text.h"

#include "Png.h"

#include <cstdio>
#include <cwchar>
#include <exception>
#include <map>

using namespace ostrand;

namespace demo
{

namespace
{

// Ctrl+C and Ctrl+Break cancel the console's wait on the instrument instead of ending the process.
CEvent* g_pConsoleCancel = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && g_pConsoleCancel != nullptr)
    {
        g_pConsoleCancel->Set();
        return TRUE;
    }
    return FALSE;
}

// The console's wait: the work runs on the CAPC's worker while this thread pumps its messages.
class ConsoleWait : public CAPC
{
public:
    ConsoleWait(const std::function<void(CEvent&)>& work, CEvent& cancel) : m_work(work), m_cancel(cancel) {}

protected:
    DWORD Run() override
    {
        m_work(m_cancel);
        return 0;
    }

private:
    const std::function<void(CEvent&)>& m_work;
    CEvent& m_cancel;
};

} // namespace

// Drives the library's dialogs from a thread timer, which every modal loop of this thread dispatches.
// The dialog in front (visible and enabled: a nested modal dialog disables its owner) is pictured once
// it has had time to paint; the report dialog that is to show its details gets two clicks on the hidden
// Info button's place, which reveal it, and then the button's command. With a picture folder the
// dialogs are also closed, OK for a report and Close for its details; the tip dialog ends by itself.
class Reporter::Automation
{
public:
    explicit Automation(const ustring& folder) : m_strFolder(folder)
    {
        if (!m_strFolder.empty())
            ::CreateDirectoryW(m_strFolder.c_str(), NULL);
        s_pActive = this;
        m_nTimer = ::SetTimer(NULL, 0, 100, OnTimer);
    }

    ~Automation()
    {
        ::KillTimer(NULL, m_nTimer);
        s_pActive = nullptr;
    }

    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // The next report dialog opens its details (or not).
    void ExpectReport(bool details)
    {
        m_bDetails = details;
        m_mapSeen.clear();
    }

private:
    struct Seen
    {
        ULONGLONG since = 0;
        int step = 0;
    };

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        if (s_pActive != nullptr)
            s_pActive->Step();
    }

    static BOOL CALLBACK FindFront(HWND window, LPARAM front)
    {
        wchar_t name[16] = {};
        ::GetClassNameW(window, name, 16);
        if (std::wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
        {
            *reinterpret_cast<HWND*>(front) = window;
            return FALSE;
        }
        return TRUE;
    }

    void Step()
    {
        HWND dialog = NULL;
        ::EnumThreadWindows(::GetCurrentThreadId(), FindFront, reinterpret_cast<LPARAM>(&dialog));
        if (dialog == NULL)
            return;
        Seen& seen = m_mapSeen[dialog];
        const ULONGLONG now = ::GetTickCount64();
        if (seen.since == 0)
            seen.since = now;
        if (now - seen.since < 600 || seen.step < 0)
            return;
        const bool close = !m_strFolder.empty();
        if (::GetDlgItem(dialog, 1020) != NULL) // the details' first label
        {
            Save(dialog, L"error-details");
            if (close)
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            seen.step = -1;
        }
        else if (::GetDlgItem(dialog, 1012) != NULL) // the tip dialog's text (the details have a 1012 too)
        {
            Save(dialog, L"wait");
            seen.step = -1;
        }
        else if (HWND info = ::GetDlgItem(dialog, 1006)) // the report's Info button
        {
            if (seen.step == 0)
            {
                Save(dialog, L"error");
                if (m_bDetails)
                {
                    RECT r;
                    ::GetWindowRect(info, &r);
                    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                    ::ScreenToClient(dialog, &p);
                    for (int click = 0; click < 2; ++click)
                    {
                        ::SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
                        ::SendMessageW(dialog, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
                    }
                    seen.step = 1;
                    seen.since = now;
                    return;
                }
            }
            else if (seen.step == 1)
            {
                Save(dialog, L"error-info");
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED),
                               reinterpret_cast<LPARAM>(info));
                seen.step = 2;
                return;
            }
            if (close)
                ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            seen.step = -1;
        }
    }

    // A picture of the window as the screen shows it, as NN-name.png in the folder.
    void Save(HWND window, const wchar_t* name)
    {
        if (m_strFolder.empty())
            return;
        ::RedrawWindow(window, NULL, NULL,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT r;
        if (!::GetWindowRect(window, &r))
            return;
        const SIZE size = {r.right - r.left, r.bottom - r.top};
        HDC screen = ::GetDC(NULL);
        CCompatibleDC surface;
        const bool copied = surface.Create(screen, size) &&
                            ::BitBlt(surface, 0, 0, size.cx, size.cy, screen, r.left, r.top, SRCCOPY);
        ::ReleaseDC(NULL, screen);
        ::GdiFlush();
        ustring file;
        file.sprintf(L"%ls\\%02d-%ls.png", m_strFolder.c_str(), ++m_nShot, name);
        if (copied && testsupport::WritePng(file, surface.GetBits(), size.cx, size.cy, size.cx))
            Print(Format(IDS_SCREENSHOT, file.c_str()));
    }

    static Automation* s_pActive;
    ustring m_strFolder;
    UINT_PTR m_nTimer = 0;
    bool m_bDetails = false;
    int m_nShot = 0;
    std::map<HWND, Seen> m_mapSeen;
};

Reporter::Automation* Reporter::Automation::s_pActive = nullptr;

namespace
{

// What the tip dialog's worker hands back: the work and what it threw.
struct TipWork
{
    const std::function<void(CEvent&)>* work = nullptr;
    boost::shared_ptr<const CStdException> failure;
    std::exception_ptr foreign;
};

unsigned long RunTipWork(void* context, void* stopEvent)
{
    TipWork& tip = *static_cast<TipWork*>(context);
    try
    {
        // The work waits on a CEvent of its own: a duplicate of the dialog's stop event.
        HANDLE copy = NULL;
        if (!::DuplicateHandle(::GetCurrentProcess(), stopEvent, ::GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            throw CWinException(__LINE__, L"Gui", L"DuplicateHandle", ::GetLastError());
        CEvent cancel;
        cancel.Close();
        cancel.Attach(copy);
        (*tip.work)(cancel);
        return 1;
    }
    catch (const CStdException& e)
    {
        tip.failure = e.Clone();
    }
    catch (...)
    {
        tip.foreign = std::current_exception();
    }
    return 0;
}

} // namespace

Reporter::Reporter(const GuiOptions& gui) : m_Gui(gui)
{
    if (m_Gui.enabled)
        m_pAutomation = std::make_unique<Automation>(m_Gui.screenshots);
}

Reporter::~Reporter() {}

void Reporter::Report(const CStdException& e, const wchar_t* file, unsigned int line, bool details)
{
    if (!m_Gui.enabled)
    {
        std::fflush(stdout); // the report keeps its place in the transcript
        e.ReportErrorConsole(file, line);
        return;
    }
    m_pAutomation->ExpectReport(details);
    e.ReportError(NULL, MB_OK | MB_ICONERROR, file, line);
}

void Reporter::Wait(const ustring& text, const std::function<void(CEvent& cancel)>& work)
{
    if (m_Gui.enabled)
    {
        TipWork tip;
        tip.work = &work;
        {
            CTipDlg dialog(NULL, text.c_str(), false, NULL, RunTipWork, &tip);
        }
        if (tip.failure)
            tip.failure->Throw();
        if (tip.foreign)
            std::rethrow_exception(tip.foreign);
        return;
    }
    Print(text);
    CEvent cancel(NULL, TRUE, FALSE);
    g_pConsoleCancel = &cancel;
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    struct Restore
    {
        ~Restore()
        {
            ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
            g_pConsoleCancel = nullptr;
        }
    } restore;
    ConsoleWait wait(work, cancel);
    wait.Invoke();
}

} // namespace demo
