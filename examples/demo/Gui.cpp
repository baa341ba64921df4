#include "Gui.h"

#include "Text.h"

#include <cstdio>
#include <vector>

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

class Reporter::Automation
{
};

Reporter::Reporter(const GuiOptions& gui) : m_Gui(gui) {}

Reporter::~Reporter() {}

void Reporter::Report(const CStdException& e, const wchar_t* file, unsigned int line, bool details)
{
    (void)details;
    const CStdException::CExInfo info(e);
    ustring message = info.GetErrorMessage();
    message.trim_right(std::vector<wchar_t>{L'\r', L'\n'}); // system texts end with a line break
    std::fwprintf(stdout, L"  error %ls from %ls: %ls\n", info.GetErrorCodeStr().c_str(),
                  info.GetSource().c_str(), message.c_str());
    std::fwprintf(stdout, L"    call %ls, file %ls, line %u (caught in %ls, line %u)\n",
                  info.GetFunction().c_str(), info.GetFileName().c_str(), info.GetLine(), file, line);
    std::fflush(stdout);
}

void Reporter::Wait(const ustring& text, const std::function<void(CEvent& cancel)>& work)
{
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
