// The dialogs of an error report: the message-box-like report dialog and the detail dialog that its
// hidden Info button opens. Internal to the library; CStdException::ReportError is their one user.
//
// Both have no system title bar: a caption control (identifier 0xFFFE) takes its place at the top of
// the client area, and the dialog is grown by the caption's height when it is created. Each then takes
// the scaled size 400 x 250 centred over its owner (or the screen) and lays its controls out again on
// every size change from the rectangles recorded after the first layout. Both run modally on the
// calling thread and throw nothing beyond allocation failures.
#pragma once

#include <ostrand/text/ustring.h>
#include <ostrand/ui/CaptionCtrl.h>
#include <ostrand/ui/Dialog.h>

#include <map>
#include <vector>

#include "internal/unique_any.h"

namespace ostrand
{
namespace detail
{

// What both dialogs show, as ReportError collects it.
struct ReportContent
{
    ustring message; // translated already
    ustring appName;
    ustring source;
    ustring function;
    ustring fileName;
    ustring fileName2;
    unsigned int line = 0;
    unsigned int line2 = 0;
    unsigned int type = 0; // MB_ button type and icon bits
};

// The group icon of the MB_ icon bits of `type`: error, warning, question or (any other) information.
unsigned int ReportIconId(unsigned int type);

// The part the two dialogs share: the caption bar, the first layout, sizing, centring and the size
// limits.
class CReportDlgBase : public CDialog
{
protected:
    CReportDlgBase(unsigned int templateId, HWND parent, const ReportContent& content);

    // Translates the dialog, registers it, creates the caption bar and grows the window by its height,
    // records the client size, and moves each existing control of `ids` below the caption, recording
    // its rectangle. Returns the caption height.
    int InitialLayout(const std::vector<int>& ids);
    // The scaled 400 x 250 size, centred over the owner's window, or over the screen when the owner's
    // rectangle cannot be read. Runs the resize layout.
    void SizeAndCentre();
    // The caption glue, the size limits and the caption drag; true when `message` is answered.
    bool OnCommonMessage(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam);
    // The recorded rectangle of `control`, moved by (dx, dy) and grown by (dw, dh).
    void Place(HWND control, int dx, int dy, int dw, int dh) const;
    // The caption bar across the whole width `cx`.
    void PlaceCaption(int cx) const;
    void SetResult(LRESULT result) const;

    ReportContent m_content;
    bool m_bLayoutReady;
    RECT m_rcInitialClient;
    std::map<HWND, RECT> m_mapRects;
    CCaptionCtrlChild m_caption;
};

class CReportDlg : public CReportDlgBase
{
public:
    CReportDlg(HWND parent, const ReportContent& content);

    bool OnInitDialog() override;
    bool OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam) override;
    // Each ends the dialog with its identifier when the type shows a button for it; Enter with no
    // default button would otherwise answer IDOK to a yes/no question.
    void OnOK() override;
    void OnAbort() override;
    void OnRetry() override;
    void OnIgnore() override;
    void OnYes() override;
    void OnNo() override;
    // Ends the dialog with IDCANCEL for the types OK, OK/Cancel, Yes/No/Cancel and Retry/Cancel only;
    // the other types must be answered with a button.
    void OnCancel() override;

    // Whether `type` lets Esc and the caption's close button end the dialog.
    static bool IsCancellable(unsigned int type);

private:
    void EndIfShown(int command);
    void OnSize(int cx, int cy);
    void OnLButtonDown(LPARAM lParam);

    unique_hicon m_icon;
    int m_nClicks;
    HWND m_hMessage;
    HWND m_hInfo;
    std::vector<HWND> m_buttons;      // 1001 to 1003, 1007, 1008, where they exist
    std::vector<int> m_shownCommands; // the commands of the shown buttons
};

class CReportDetailDlg : public CReportDlgBase
{
public:
    CReportDetailDlg(HWND owner, const ReportContent& content);

    bool OnInitDialog() override;
    bool OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSize(int cx, int cy);

    std::vector<HWND> m_fields; // the one-line fields, stretched horizontally
    HWND m_hMessage;
    HWND m_hClose;
};

} // namespace detail
} // namespace ostrand
