/*
 * Builds the two modal error-report dialogs and the ReportError entry points that fill and run
 * them. ReportError copies an exception's details into a ReportContent and runs CReportDlg, which
 * picks its icon and buttons from the MB_ bits of the type; its hidden Info control opens a
 * CReportDetailDlg over it. Both dialogs share CReportDlgBase, and each OnInitDialog must call
 * InitialLayout first, then set m_bLayoutReady, then call SizeAndCentre. WM_SIZE and
 * WM_GETMINMAXINFO are ignored until that flag is set. Later resizes move controls from their
 * recorded rectangles by the change in client size.
 */
#include "internal/platform.h"
#include "errors/ReportDlg.h"

#include <ostrand/config/Display.h>
#include <ostrand/errors/Exception.h>
#include <ostrand/localization/Translator.h>

#include <algorithm>

#include "internal/module.h"
#include "internal/resource_ids.h"

namespace ostrand
{
namespace detail
{
namespace
{

// The buttons of one MB_ type: which of the five are shown, with which caption and command.
struct ShownButton
{
    // The template control that shows this button; OnInitDialog renumbers it to command.
    int control;
    unsigned int caption; // string resource
    // The identifier the control takes through SetDlgCtrlId, and the value EndIfShown accepts to
    // end the dialog.
    int command;
};

// Only the first count entries of shown are used. Pairs use the PAIR controls; sets of one or
// three use the BUTTON controls.
struct ButtonSet
{
    ShownButton shown[3];
    int count;
};

// By MB_ type 0 to 5; every larger type is shown as type 0.
const ButtonSet kButtonSets[] = {
    {{{IDC_REPORT_BUTTON2, IDS_BUTTON_OK, IDOK}}, 1},
    {{{IDC_REPORT_PAIR1, IDS_BUTTON_OK, IDOK}, {IDC_REPORT_PAIR2, IDS_BUTTON_CANCEL, IDCANCEL}}, 2},
    {{{IDC_REPORT_BUTTON1, IDS_BUTTON_ABORT, IDABORT},
      {IDC_REPORT_BUTTON2, IDS_BUTTON_RETRY, IDRETRY},
      {IDC_REPORT_BUTTON3, IDS_BUTTON_IGNORE, IDIGNORE}},
     3},
    {{{IDC_REPORT_BUTTON1, IDS_BUTTON_YES, IDYES},
      {IDC_REPORT_BUTTON2, IDS_BUTTON_NO, IDNO},
      {IDC_REPORT_BUTTON3, IDS_BUTTON_CANCEL, IDCANCEL}},
     3},
    {{{IDC_REPORT_PAIR1, IDS_BUTTON_YES, IDYES}, {IDC_REPORT_PAIR2, IDS_BUTTON_NO, IDNO}}, 2},
    {{{IDC_REPORT_PAIR1, IDS_BUTTON_RETRY, IDRETRY}, {IDC_REPORT_PAIR2, IDS_BUTTON_CANCEL, IDCANCEL}}, 2},
};

// Every control any set can use; OnInitDialog collects the existing ones so that it can hide all
// of them and OnSize can move them.
const int kReportButtons[] = {IDC_REPORT_BUTTON1, IDC_REPORT_BUTTON2, IDC_REPORT_BUTTON3, IDC_REPORT_PAIR1,
                              IDC_REPORT_PAIR2};

// Keeps the low four bits, the button type. Example: MB_YESNO | MB_ICONQUESTION is 0x24, which
// gives 4 and the Yes/No pair; a type of 6 or above falls back to set 0, OK alone.
const ButtonSet& ButtonSetOf(unsigned int type)
{
    const unsigned int buttons = type & 0x0F;
    return kButtonSets[buttons < sizeof(kButtonSets) / sizeof(kButtonSets[0]) ? buttons : 0];
}

// The size both dialogs take: 400 x 250 at 96 dpi, scaled to the display.
SIZE ScaledSize()
{
    // Truncated to whole pixels; at a factor of 1.5 the size is 600 x 375.
    const float scale = GetScaleFactor(false);
    return SIZE{static_cast<int>(scale * 400.0f), static_cast<int>(scale * 250.0f)};
}

// Unlike PtInRect, counts points on the right and bottom edges as inside.
bool Contains(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

unsigned int ReportIconId(unsigned int type)
{
    // Only the icon bits are compared, so the button bits never matter; MB_ICONHAND and
    // MB_ICONEXCLAMATION share the error and warning values.
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        return IDI_OSTRAND_ERROR;
    case MB_ICONWARNING:
        return IDI_OSTRAND_WARNING;
    case MB_ICONQUESTION:
        return IDI_OSTRAND_QUESTION;
    default:
        return IDI_OSTRAND_INFORMATION;
    }
}

// CReportDlgBase ---------------------------------------------------------------------------------------

CReportDlgBase::CReportDlgBase(unsigned int templateId, HWND parent, const ReportContent& content)
    : CDialog(LibraryModule(), templateId, parent), m_content(content),
      m_bLayoutReady(false), m_rcInitialClient{0, 0, 0, 0}
{
}

// Translation and the base initialisation run before any rectangle is read. The window grows by
// the caption height and moves up by half of it to stay where the template centred it: a 24-pixel
// caption raises the top by 12 and adds 24 to the height. m_rcInitialClient is read after growing,
// so OnSize measures from the grown client.
int CReportDlgBase::InitialLayout(const std::vector<int>& ids)
{
    CTranslatorInstance::Ref().XlateWnd(m_hWnd);
    CDialog::OnInitDialog();

    m_caption.Create(m_hWnd, IDC_CAPTION_BAR, ReportIconId(m_content.type), LibraryModule(), 4, 0);
    // A caption that failed to create counts as height 0, so no control is shifted.
    const int captionHeight = m_caption.GetHwnd() != NULL ? m_caption.GetHeight() : 0;
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    const int above = captionHeight / 2;
    ::SetWindowPos(m_hWnd, NULL, window.left, window.top - above, window.right - window.left,
                   window.bottom - window.top + captionHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetClientRect(m_hWnd, &m_rcInitialClient);

    // Controls missing from the template get no recorded rectangle, so Place later leaves them
    // alone.
    for (int id : ids)
    {
        const HWND control = ::GetDlgItem(m_hWnd, id);
        if (control == NULL)
            continue;
        RECT r = {};
        ::GetWindowRect(control, &r);
        // The caption bar is already at the top; every other control moves down by the caption
        // height. Its screen rectangle is then mapped to client coordinates, which Place uses as
        // the base.
        if (id != IDC_CAPTION_BAR)
            ::OffsetRect(&r, 0, captionHeight);
        ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        m_mapRects[control] = r;
    }
    return captionHeight;
}

void CReportDlgBase::SizeAndCentre()
{
    RECT target = {};
    // Without an owner, or when the owner's rectangle cannot be read, centres on the primary
    // screen. Example: on 1920 x 1080 at factor 1, left = 960 - 200 = 760 and top = 540 - 125 =
    // 415.
    if (m_hParent == NULL || !::GetWindowRect(m_hParent, &target))
        target = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    const SIZE size = ScaledSize();
    const int left = target.left + (target.right - target.left) / 2 - size.cx / 2;
    const int top = target.top + (target.bottom - target.top) / 2 - size.cy / 2;
    ::MoveWindow(m_hWnd, left, top, size.cx, size.cy, TRUE);
}

bool CReportDlgBase::OnCommonMessage(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The caption control sees each message first, and its answer becomes the dialog's result.
    if (ForwardToCaption(m_caption, hwnd, message, wParam, lParam, result))
    {
        SetResult(result);
        return true;
    }
    switch (message)
    {
    case WM_GETMINMAXINFO:
    {
        // Before the first layout this is left to default handling.
        if (!m_bLayoutReady)
            return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const POINT screen = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        const SIZE minimum = ScaledSize();
        info->ptMaxSize = screen;
        info->ptMaxTrackSize = screen;
        // The minimum track size is the size SizeAndCentre sets, so the user can enlarge the
        // dialog but not shrink it below that.
        info->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
        SetResult(0);
        return true;
    }
    case WM_NCHITTEST:
    {
        RECT caption = {};
        // Screen coordinates, sign-extended through short so that points on monitors left of or
        // above the primary one stay negative.
        const POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (m_caption.GetHwnd() == NULL || !::GetWindowRect(m_caption.GetHwnd(), &caption) ||
            !::PtInRect(&caption, p))
            return false;
        // Answering HTCAPTION lets the user drag the dialog by its caption bar.
        SetResult(HTCAPTION);
        return true;
    }
    default:
        return false;
    }
}

void CReportDlgBase::Place(HWND control, int dx, int dy, int dw, int dh) const
{
    const auto found = m_mapRects.find(control);
    if (found == m_mapRects.end())
        return;
    const RECT& r = found->second;
    ::MoveWindow(control, r.left + dx, r.top + dy, std::max(0L, r.right - r.left + dw),
                 std::max(0L, r.bottom - r.top + dh), TRUE);
}

void CReportDlgBase::PlaceCaption(int cx) const
{
    const HWND caption = m_caption.GetHwnd();
    const auto found = m_mapRects.find(caption);
    // Does nothing when the caption bar failed to create or its rectangle was never recorded.
    if (caption == NULL || found == m_mapRects.end())
        return;
    ::MoveWindow(caption, 0, found->second.top, cx, found->second.bottom - found->second.top, TRUE);
}

// A dialog procedure returns its answer to a message through DWLP_MSGRESULT.
void CReportDlgBase::SetResult(LRESULT result) const
{
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
}

// CReportDlg -------------------------------------------------------------------------------------------

CReportDlg::CReportDlg(HWND parent, const ReportContent& content)
    : CReportDlgBase(IDD_REPORT, parent, content), m_nClicks(0), m_hMessage(NULL), m_hInfo(NULL)
{
    // Loaded at the system's large-icon size, which OnInitDialog also gives the icon control.
    m_icon.reset(LoadIconW(LibraryModule(), ReportIconId(content.type), GetSystemMetrics(SM_CXICON),
                           GetSystemMetrics(SM_CYICON), 0));
}

bool CReportDlg::IsCancellable(unsigned int type)
{
    // Types 0, 1, 3 and 5 have a cancel answer. Abort/Retry/Ignore (2), Yes/No (4) and every type
    // of 6 or above do not, even though ButtonSetOf shows OK for those larger types.
    switch (type & 0x0F)
    {
    case MB_OK:
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return true;
    default:
        return false;
    }
}

bool CReportDlg::OnInitDialog()
{
    // The icon and Info controls are listed only so that they move below the caption; OnSize never
    // moves them afterwards.
    InitialLayout({IDC_CAPTION_BAR, IDC_REPORT_ICON, IDC_REPORT_MESSAGE, IDC_REPORT_INFO, IDC_REPORT_BUTTON1,
                   IDC_REPORT_BUTTON2, IDC_REPORT_BUTTON3, IDC_REPORT_PAIR1, IDC_REPORT_PAIR2});
    if (const HWND icon = ::GetDlgItem(m_hWnd, IDC_REPORT_ICON))
    {
        ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(m_icon.get()), 0);
        ::SetWindowPos(icon, NULL, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_hMessage = ::GetDlgItem(m_hWnd, IDC_REPORT_MESSAGE);
    // The Info control starts hidden; two clicks over its area reveal it, and its command opens
    // the detail dialog.
    m_hInfo = ::GetDlgItem(m_hWnd, IDC_REPORT_INFO);
    for (int id : kReportButtons)
        if (const HWND button = ::GetDlgItem(m_hWnd, id))
            m_buttons.push_back(button);

    ::SetWindowTextW(m_hWnd, m_content.appName.c_str());
    ::SetWindowTextW(m_hMessage, m_content.message.c_str());

    // Hide all five, then show and renumber the type's own; the first shown one is the default.
    const ButtonSet& set = ButtonSetOf(m_content.type);
    HWND first = NULL;
    for (HWND button : m_buttons)
        ::ShowWindow(button, SW_HIDE);
    // Missing controls are skipped, so first is the first button that exists. Renumbering makes a
    // click send the set's command, and m_shownCommands records the commands EndIfShown accepts.
    for (int i = 0; i < set.count; ++i)
    {
        const ShownButton& shown = set.shown[i];
        const HWND button = ::GetDlgItem(m_hWnd, shown.control);
        if (button == NULL)
            continue;
        ustring caption;
        caption.xload(LibraryModule(), shown.caption);
        ::SetWindowTextW(button, caption.c_str());
        SetDlgCtrlId(button, shown.command);
        ::ShowWindow(button, SW_SHOW);
        m_shownCommands.push_back(shown.command);
        if (first == NULL)
            first = button;
    }

    // The close button stands for Cancel: greyed where the type cannot be cancelled.
    if (!IsCancellable(m_content.type))
        m_caption.EnableButton(IDCANCEL, FALSE);

    m_nClicks = 0;
    // Set only now, so that the WM_SIZE caused by SizeAndCentre's MoveWindow is the first one to
    // lay out the controls.
    m_bLayoutReady = true;
    SizeAndCentre();
    if (first != NULL)
    {
        ::SendMessageW(m_hWnd, DM_SETDEFID, static_cast<WPARAM>(::GetDlgCtrlID(first)), 0);
        ::SetFocus(first);
        // DM_SETDEFID makes Enter send the first button's command. Returning false follows the
        // WM_INITDIALOG rule that keeps the dialog manager from moving the focus elsewhere.
        return false; // the focus is set
    }
    return true;
}

bool CReportDlg::OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam)
{
    // Messages for any other window are left unanswered.
    if (hwnd != m_hWnd)
        return false;
    if (OnCommonMessage(hwnd, message, wParam, lParam))
        return true;
    switch (message)
    {
    case WM_SIZE:
        if (m_bLayoutReady)
            OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        // Returns false even after laying out, so default processing of WM_SIZE still runs.
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // the dialog class has CS_DBLCLKS: a quick second press arrives as this
        OnLButtonDown(lParam);
        return true;
    case WM_COMMAND:
        // Any other command is left unanswered here.
        if (LOWORD(wParam) != IDC_REPORT_INFO)
            return false;
        {
            // A modal detail dialog over this one, working on its own copy of the content and
            // destroyed at the closing brace.
            CReportDetailDlg details(m_hWnd, m_content);
            details.DoModal();
        }
        return true;
    default:
        return false;
    }
}

void CReportDlg::OnSize(int cx, int cy)
{
    // Change from the recorded client size. Example: widening from 384 to 484 gives dx = 100; the
    // message grows by 100 and each button moves 50 right, so the group stays centred, and down by
    // dy.
    const int dx = cx - (m_rcInitialClient.right - m_rcInitialClient.left);
    const int dy = cy - (m_rcInitialClient.bottom - m_rcInitialClient.top);
    PlaceCaption(cx);
    Place(m_hMessage, 0, 0, dx, dy);
    for (HWND button : m_buttons)
        Place(button, dx / 2, dy, 0, 0);
}

void CReportDlg::OnLButtonDown(LPARAM lParam)
{
    // Converted to screen coordinates to compare with the Info control's window rectangle; while
    // that control is hidden it takes no mouse input, so the dialog receives the clicks.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT info = {};
    if (m_hInfo == NULL || !::ClientToScreen(m_hWnd, &p) || !::GetWindowRect(m_hInfo, &info) ||
        !Contains(info, p))
        return;
    // The second press over the area shows the control. The count keeps rising after that and is
    // reset only in OnInitDialog.
    if (++m_nClicks >= 2)
        ::ShowWindow(m_hInfo, SW_SHOW);
}

void CReportDlg::EndIfShown(int command)
{
    // Only commands of shown buttons end the dialog: for a Yes/No type, an IDOK from Enter is
    // ignored.
    if (std::find(m_shownCommands.begin(), m_shownCommands.end(), command) != m_shownCommands.end())
        ::EndDialog(m_hWnd, command);
}

void CReportDlg::OnOK()
{
    EndIfShown(IDOK);
}

void CReportDlg::OnAbort()
{
    EndIfShown(IDABORT);
}

void CReportDlg::OnRetry()
{
    EndIfShown(IDRETRY);
}

void CReportDlg::OnIgnore()
{
    EndIfShown(IDIGNORE);
}

void CReportDlg::OnYes()
{
    EndIfShown(IDYES);
}

void CReportDlg::OnNo()
{
    EndIfShown(IDNO);
}

void CReportDlg::OnCancel()
{
    // Esc arrives here as IDCANCEL; for types that cannot be cancelled the dialog stays open.
    if (IsCancellable(m_content.type))
        ::EndDialog(m_hWnd, IDCANCEL);
}

// CReportDetailDlg -------------------------------------------------------------------------------------

CReportDetailDlg::CReportDetailDlg(HWND owner, const ReportContent& content)
    : CReportDlgBase(IDD_REPORT_DETAIL, owner, content), m_hMessage(NULL), m_hClose(NULL)
{
}

bool CReportDetailDlg::OnInitDialog()
{
    InitialLayout({IDC_CAPTION_BAR, IDC_DETAIL_LABEL_SOURCE, IDC_DETAIL_LABEL_FUNCTION, IDC_DETAIL_LABEL_FILE,
                   IDC_DETAIL_LABEL_LINE2, IDC_DETAIL_LABEL_LINE, IDC_DETAIL_LABEL_MESSAGE,
                   IDC_DETAIL_LABEL_FILE2, IDC_DETAIL_SOURCE, IDC_DETAIL_FUNCTION, IDC_DETAIL_FILE,
                   IDC_DETAIL_FILE2, IDC_DETAIL_LINE, IDC_DETAIL_LINE2, IDC_REPORT_MESSAGE, IDCANCEL});
    ::SetWindowTextW(m_hWnd, m_content.appName.c_str());
    // Pairs each field control with its text; both line numbers are written even when they are 0.
    const struct
    {
        int id;
        ustring text;
    } fields[] = {
        {IDC_DETAIL_SOURCE, m_content.source},
        {IDC_DETAIL_FUNCTION, m_content.function},
        {IDC_DETAIL_FILE, m_content.fileName},
        {IDC_DETAIL_FILE2, m_content.fileName2},
        {IDC_DETAIL_LINE, ustring::ui64toa(m_content.line)},
        {IDC_DETAIL_LINE2, ustring::ui64toa(m_content.line2)},
    };
    for (const auto& field : fields)
    {
        // Only fields present in the template get text and are stretched on resize.
        const HWND control = ::GetDlgItem(m_hWnd, field.id);
        if (control == NULL)
            continue;
        ::SetWindowTextW(control, field.text.c_str());
        m_fields.push_back(control);
    }
    m_hMessage = ::GetDlgItem(m_hWnd, IDC_REPORT_MESSAGE);
    m_hClose = ::GetDlgItem(m_hWnd, IDCANCEL);
    // An edit control takes no more than its limit through WM_SETTEXT on every system: lift it first.
    ::SendMessageW(m_hMessage, EM_SETLIMITTEXT, 0, 0);
    ::SetWindowTextW(m_hMessage, m_content.message.c_str());
    m_bLayoutReady = true;
    SizeAndCentre();
    // Returning true lets the dialog manager set the initial focus.
    return true;
}

bool CReportDetailDlg::OnDialogProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != m_hWnd)
        return false;
    if (OnCommonMessage(hwnd, message, wParam, lParam))
        return true;
    // WM_SIZE still returns false, so default processing continues.
    if (message == WM_SIZE && m_bLayoutReady)
        OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    return false;
}

void CReportDetailDlg::OnSize(int cx, int cy)
{
    const int dx = cx - (m_rcInitialClient.right - m_rcInitialClient.left);
    const int dy = cy - (m_rcInitialClient.bottom - m_rcInitialClient.top);
    PlaceCaption(cx);
    // The one-line fields widen but keep their height; the message grows both ways; the Close
    // button moves down by dy and right by dx / 2 to stay centred.
    for (HWND field : m_fields)
        Place(field, 0, 0, dx, 0);
    Place(m_hMessage, 0, 0, dx, dy);
    Place(m_hClose, dx / 2, dy, 0, 0);
}

} // namespace detail

// CStdException's dialog report --------------------------------------------------------------------------

INT_PTR CStdException::ReportError(const CExInfo& info, HWND parent, UINT type, const wchar_t* fileName2,
                                   UINT line2)
{
    detail::ReportContent content;
    content.message = info.GetErrorMessage();
    // Only the message is translated; the other fields are shown as recorded.
    CTranslatorInstance::Ref().XlateEx(content.message);
    content.appName = GetAppName();
    content.source = info.GetSource();
    content.function = info.GetFunction();
    content.fileName = info.GetFileName();
    content.fileName2 = fileName2;
    content.line = info.GetLine();
    content.line2 = line2;
    content.type = type;
    // A handle that names no window would make the system refuse the dialog: report without an owner
    // instead, centred on the screen.
    if (parent != NULL && !::IsWindow(parent))
        parent = NULL;
    detail::CReportDlg dialog(parent, content);
    // The command that EndDialog receives from a button or from OnCancel is returned to the
    // caller.
    return static_cast<INT_PTR>(dialog.DoModal());
}

INT_PTR CStdException::ReportError(HWND parent, UINT type, const wchar_t* fileName2, UINT line2) const
{
    // Reports this exception through the static overload, from a CExInfo built from it.
    return ReportError(CExInfo(*this), parent, type, fileName2, line2);
}

} // namespace ostrand
