// Modal and modeless dialogs from dialog-template resources.
//
// Classes in this file: CDialog.
//
// A CDialog keeps a private copy of its RT_DIALOG resource (classic or extended layout). When the
// template asks for a font (DS_SETFONT), the copy's point size is scaled by GetScaleFactor(true), so that
// the dialog keeps its physical size on displays denser than Windows assumes. A template that is
// malformed or truncated before the end of its font is left as it is; the walk over it never reads
// outside the copy. A missing resource is not an error: Create returns false and DoModal -1.
//
// Messages reach the virtual handlers through DialogProc: OnDialogProc sees every message first and
// ends the routing by returning true; then WM_INITDIALOG calls OnInitDialog (which registers the dialog),
// WM_DESTROY OnDestroy, WM_CLOSE ends the dialog with IDCANCEL, WM_ERASEBKGND calls OnEraseBkgnd, and
// WM_COMMAND with the identifiers IDOK to IDNO (1 to 7) calls OnOK to OnNo. A derived dialog that answers
// WM_INITDIALOG itself must register itself, or no later message reaches it.
//
// Lifetime and copies: a modal dialog lives inside DoModal, a modeless one from Create until its window
// is destroyed; destroying the object destroys the window. CDialog cannot be copied: the window and the
// registry refer to this object. Nothing throws.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>
#include <ostrand/ui/Wnd.h>

#include <cstddef>
#include <vector>

namespace ostrand
{

class OSTRAND_API CDialog : public CWnd
{
public:
    // Loads and copies the template `templateId` of `module` and scales its font.
    CDialog(HINSTANCE module, unsigned int templateId, HWND parent);
    ~CDialog() override;

    // The dialog's result, -1 when there is no template (or the system cannot create the dialog).
    virtual long long DoModal();
    // A modeless dialog; false when the template is missing or shorter than a classic header.
    virtual bool Create();
    // Registers the dialog; true lets the system set the default focus.
    virtual bool OnInitDialog();
    // EndDialog with IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnAbort();
    virtual void OnRetry();
    virtual void OnIgnore();
    virtual void OnYes();
    virtual void OnNo();
    virtual bool SetDlgItemTextW(int id, const wchar_t* text);
    // The control's text into `text` (cleared first); returns its length.
    virtual unsigned long long GetDlgItemTextW(int id, ustring& text);
    virtual unsigned long long GetDlgItemTextLength(int id);
    // First look at every dialog message; true ends its routing (the dialog procedure returns TRUE).
    virtual bool OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam);

    // The template copy as the system gets it (empty when the resource is missing).
    const std::vector<unsigned char>& GetTemplate() const { return m_template; }

    // Multiplies the font point size of the template in `data` by `scale` (ceilf of the single-precision
    // product). Only a template with DS_SETFONT is changed, an extended one only in version 1. True when
    // the point size was rewritten; false, with nothing changed, for any other template, including one
    // that ends before its font's face name does. Reads and writes only `data[0 .. size)`.
    static bool ScaleTemplateFont(unsigned char* data, size_t size, float scale);

protected:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_hInstance;
    std::vector<unsigned char> m_template;
};

} // namespace ostrand
