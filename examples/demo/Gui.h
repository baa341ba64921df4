// How the demo reports failures and waits on the instrument: on the console, or with --gui in the
// library's dialogs, optionally saving a picture of every dialog it shows.
#pragma once

#include <ostrand/ostrand.h>

#include <functional>
#include <memory>

namespace demo
{

struct GuiOptions
{
    bool enabled = false;
    // Where the pictures of the dialogs go; empty: none. With a folder the dialogs also close by
    // themselves once pictured, so that the run needs nobody at the screen (Xvfb).
    ostrand::ustring screenshots;
};

class Reporter
{
public:
    explicit Reporter(const GuiOptions& gui);
    ~Reporter();
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Shows a failure caught at `line` of the demo's source file `file`: a red block on the standard
    // error stream, or the library's report dialog. `details` also opens the dialog's details (the
    // hidden Info button is revealed by two clicks on its place, then pressed), so that whoever watches
    // sees the whole report once.
    void Report(const ostrand::CStdException& e, const wchar_t* file, unsigned int line,
                bool details = false);

    // Runs `work` while the user waits: in a CTipDlg with Cancel (GUI; the work runs on the dialog's
    // worker thread) or as a CAPC (console; Ctrl+C cancels). `work` gets the event that cancels it and
    // throws ERROR_CANCELLED (1223) when it is set, which Wait passes on. Other exceptions of the work
    // are raised again here with their own type.
    void Wait(const ostrand::ustring& text, const std::function<void(ostrand::CEvent& cancel)>& work);

    bool IsGui() const { return m_Gui.enabled; }

private:
    class Automation;
    GuiOptions m_Gui;
    std::unique_ptr<Automation> m_pAutomation;
};

} // namespace demo
