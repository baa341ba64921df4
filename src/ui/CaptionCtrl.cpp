/*
 * Draws a custom caption strip with an icon, the owner's window text and up to five buttons (help,
 * OK, minimize, maximize, close), and turns clicks on them into messages to the owner.
 * CCaptionCtrl holds layout, button state, painting and mouse handling; CCaptionCtrlChild hosts it
 * as a child window of its own registered class, and CCaptionCtrlNC paints it over the owner's
 * non-client area and works through the owner's handle. Child windows are found from the shared
 * window procedure through a static HWND map, guarded by a critical section, filled on WM_CREATE
 * and emptied on WM_DESTROY. A click needs a button-down that records the pressed button and
 * captures the mouse, then a button-up over that same button. ForwardToCaption lets the owner's
 * window procedure keep the strip's width, active look and title current.
 */
#include "internal/platform.h"
#include <ostrand/ui/CaptionCtrl.h>

#include <ostrand/config/Display.h>
#include <ostrand/config/Font.h>
#include <ostrand/text/ustring.h>
#include <ostrand/ui/CompatibleDC.h>

#include "internal/ScopedLock.h"
#include "internal/module.h"
#include "internal/resource_ids.h"
#include "localization/PhoenixSingletonImpl.h"

#include <algorithm>
#include <mutex>

namespace ostrand
{

// Shared by every child caption in the process; WndProc reads it from any message, so every access
// takes m_csInstances.
std::map<HWND, CCaptionCtrlChild*> CCaptionCtrlChild::m_mapInstances;
CCriticalSection CCaptionCtrlChild::m_csInstances;

template class CPhoenixSingleton<CGUIFonts>;

namespace
{

const wchar_t kClassName[] = L"CaptionCtrl32";
// The owner receives this from the help button and must handle WM_APP + 1000 itself.
const UINT kHelpMessage = WM_APP + 1000;
// Titles are read into a fixed buffer, so only the first 256 characters are drawn.
const int kTitleLength = 256;

// The process-wide fonts of every caption: made on first use, deleted when the library is unloaded and
// made again if a caption paints after that.
const CGUIFonts& GuiFonts()
{
    return CPhoenixSingleton<CGUIFonts>::Ref();
}

// Selects a font into a DC for one scope.
class CSelectFont
{
public:
    // SelectObject returns the font it replaced, or NULL/HGDI_ERROR on failure, in which case the
    // destructor restores nothing.
    CSelectFont(HDC dc, HFONT font) : m_dc(dc), m_previous(::SelectObject(dc, font)) {}
    ~CSelectFont()
    {
        if (m_previous != NULL && m_previous != HGDI_ERROR)
            ::SelectObject(m_dc, m_previous);
    }
    CSelectFont(const CSelectFont&) = delete;
    CSelectFont& operator=(const CSelectFont&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// The window DC of a window for one scope.
class CWindowDC
{
public:
    // GetWindowDC covers the whole window including its frame, which the non-client painting
    // needs; the destructor releases it once.
    explicit CWindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetWindowDC(hwnd)) {}
    ~CWindowDC()
    {
        if (m_dc != NULL)
            ::ReleaseDC(m_hwnd, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    HDC get() const { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

long OwnerStyle(HWND owner)
{
    // Without an owner the style is 0, so minimize and maximize count as absent.
    return owner != NULL ? ::GetWindowLongW(owner, GWL_STYLE) : 0;
}

POINT PointFromLParam(LPARAM lParam)
{
    // The casts through short keep negative coordinates, as on monitors left of or above the
    // primary one.
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour)
{
    TRIVERTEX v = {};
    v.x = x;
    v.y = y;
    // TRIVERTEX channels are 16-bit; shifting by 8 scales 0..255 to 0..65280.
    v.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
    v.Alpha = 0;
    return v;
}

// The colour of a disabled "OK" label: the grey text colour, unless it would vanish on the button face.
COLORREF DisabledLabelColour()
{
    const COLORREF gray = ::GetSysColor(COLOR_GRAYTEXT);
    if (gray != ::GetSysColor(COLOR_BTNFACE))
        return gray;
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    // The halfway point between text and grey per channel: text 0 and grey 128 give 64.
    return RGB((GetRValue(text) + GetRValue(gray)) / 2, (GetGValue(text) + GetGValue(gray)) / 2,
               (GetBValue(text) + GetBValue(gray)) / 2);
}

ustring WindowText(HWND hwnd)
{
    // One extra slot for the null; zero-filled so a failed read gives empty text.
    wchar_t text[kTitleLength + 1] = {};
    const int n = hwnd != NULL ? ::GetWindowTextW(hwnd, text, kTitleLength + 1) : 0;
    return ustring(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// Slots of the buttons from the right end: close lies in the rightmost square, help in the leftmost.
const int kRightToLeft[] = {4, 3, 2, 1, 0}; // close, maximize, minimize, OK, help as EButton values

} // namespace

// CCaptionCtrl

CCaptionCtrl::CCaptionCtrl()
    : m_hOwner(NULL), m_hIcon(NULL), m_hIconModule(NULL), m_dwButtons(0), m_nWidth(0), m_nHeight(0),
      m_bCaptionEnabled(true), m_bPressed{}, m_bButtonEnabled{true, true, true}
{
}

CCaptionCtrl::~CCaptionCtrl()
{
    DestroyIcon();
}

void CCaptionCtrl::DestroyIcon()
{
    // m_hIcon is reset so that repeated calls, from Bind, Destroy and the destructor, do nothing
    // more.
    if (m_hIcon != NULL)
        ::DestroyIcon(m_hIcon);
    m_hIcon = NULL;
}

void CCaptionCtrl::Bind(HWND owner, unsigned int iconId, HINSTANCE iconModule, unsigned long buttons,
                        int width, int height)
{
    DestroyIcon();
    m_hOwner = owner;
    // Rebinding starts with no button pressed and every button enabled.
    std::fill(std::begin(m_bPressed), std::end(m_bPressed), false);
    std::fill(std::begin(m_bButtonEnabled), std::end(m_bButtonEnabled), true);
    // Icon id 0 means no icon; the icon is sized to the system's small-icon metrics.
    if (iconId != 0)
        m_hIcon = LoadIconW(iconModule, iconId, ostrand::GetSystemMetrics(SM_CXSMICON),
                            ostrand::GetSystemMetrics(SM_CYSMICON), 0);
    m_dwButtons = buttons;
    m_nWidth = width;
    m_hIconModule = iconModule;
    // Height 0 selects the system caption height.
    m_nHeight = height != 0 ? height : ostrand::GetSystemMetrics(SM_CYCAPTION);
}

bool CCaptionCtrl::GetClientRect(RECT& rect) const
{
    rect = RECT{0, 0, m_nWidth, m_nHeight};
    return true;
}

bool CCaptionCtrl::GetLocalRect(RECT& rect) const
{
    return GetClientRect(rect);
}

bool CCaptionCtrl::GetButtonRect(RECT& rect) const
{
    RECT client = {};
    GetClientRect(client);
    // The rightmost square of side m_nHeight, inset by a tenth on each side: width 400 and height
    // 30 give {373, 3, 397, 27}.
    const int inset = m_nHeight / 10;
    rect = RECT{client.right - m_nHeight + inset, inset, client.right - inset, m_nHeight - inset};
    return true;
}

// Help, OK and close come from bits 1, 2 and 4 of `buttons`; minimize and maximize follow the
// owner's current style on every call.
bool CCaptionCtrl::Exists(int button) const
{
    switch (button)
    {
    case ButtonHelp:
        return (m_dwButtons & 1) != 0;
    case ButtonOk:
        return (m_dwButtons & 2) != 0;
    case ButtonClose:
        return (m_dwButtons & 4) != 0;
    case ButtonMinimize:
        return (OwnerStyle(m_hOwner) & WS_MINIMIZEBOX) != 0;
    case ButtonMaximize:
        return (OwnerStyle(m_hOwner) & WS_MAXIMIZEBOX) != 0;
    default:
        return false;
    }
}

bool CCaptionCtrl::GetRectOf(int button, RECT& rect) const
{
    if (!Exists(button))
        return false;
    // The button moves left one square for each existing button to its right in kRightToLeft. With
    // only close and OK present, width 400 and height 30, OK shifts by 30 to {343, 3, 367, 27}.
    int shift = 0;
    for (int right : kRightToLeft)
    {
        if (right == button)
            break;
        if (Exists(right))
            shift += m_nHeight;
    }
    GetButtonRect(rect);
    rect.left -= shift;
    rect.right -= shift;
    return true;
}

bool CCaptionCtrl::GetCloseButtonRect(RECT& rect) const
{
    return GetRectOf(ButtonClose, rect);
}

bool CCaptionCtrl::GetMaximizeButtonRect(RECT& rect) const
{
    return GetRectOf(ButtonMaximize, rect);
}

bool CCaptionCtrl::GetMinimizeButtonRect(RECT& rect) const
{
    return GetRectOf(ButtonMinimize, rect);
}

bool CCaptionCtrl::GetOkButtonRect(RECT& rect) const
{
    return GetRectOf(ButtonOk, rect);
}

bool CCaptionCtrl::GetHelpButtonRect(RECT& rect) const
{
    return GetRectOf(ButtonHelp, rect);
}

// Maps command ids to the enable flags; ids without a flag give nullptr, which both callers treat
// as no-op or disabled.
bool* CCaptionCtrl::EnabledFlag(unsigned int id)
{
    switch (id)
    {
    case IDHELP:
        return &m_bButtonEnabled[0];
    case IDOK:
        return &m_bButtonEnabled[1];
    case IDCANCEL:
        return &m_bButtonEnabled[2];
    default:
        return nullptr;
    }
}

bool CCaptionCtrl::IsEnabled(int button) const
{
    switch (button)
    {
    case ButtonHelp:
        return m_bButtonEnabled[0];
    case ButtonOk:
        return m_bButtonEnabled[1];
    case ButtonClose:
        return m_bButtonEnabled[2];
    default:
        return true; // minimize and maximize cannot be disabled
    }
}

bool CCaptionCtrl::EnableButton(unsigned int id, int enable)
{
    bool* flag = EnabledFlag(id);
    // Repaints only when the state changes; any nonzero `enable` enables. The result is true even
    // for an unknown id.
    if (flag != nullptr && *flag != (enable != 0))
    {
        *flag = enable != 0;
        Invalidate();
    }
    return true;
}

bool CCaptionCtrl::IsButtonEnabled(unsigned int id)
{
    const bool* flag = EnabledFlag(id);
    return flag != nullptr && *flag;
}

void CCaptionCtrl::EnableCaption(bool enable)
{
    m_bCaptionEnabled = enable;
    Invalidate();
}

void CCaptionCtrl::OnBnClickedIcon() {}

void CCaptionCtrl::OnBnClickedHelp()
{
    if (m_hOwner != NULL)
        ::SendMessageW(m_hOwner, kHelpMessage, 0, 0);
}

void CCaptionCtrl::OnBnClickedOk()
{
    if (m_hOwner != NULL)
        ::SendMessageW(m_hOwner, WM_COMMAND, IDOK, 0);
}

void CCaptionCtrl::OnBnClickedMinimize()
{
    if (m_hOwner != NULL)
        ::SendMessageW(m_hOwner, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CCaptionCtrl::OnBnClickedMaximize()
{
    // Chooses restore or maximize from the owner's state at the time of the click.
    if (m_hOwner != NULL)
        ::SendMessageW(m_hOwner, WM_SYSCOMMAND,
                       (OwnerStyle(m_hOwner) & WS_MAXIMIZE) != 0 ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void CCaptionCtrl::OnBnClickedClose()
{
    if (m_hOwner != NULL)
        ::SendMessageW(m_hOwner, WM_COMMAND, IDCANCEL, 0);
}

// Commands sent to the caption itself go to the same handlers as clicks; false passes other ids to
// DefWindowProcW.
bool CCaptionCtrl::OnCommand(WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (LOWORD(wParam))
    {
    case IDOK:
        OnBnClickedOk();
        break;
    case IDCANCEL:
        OnBnClickedClose();
        break;
    case IDHELP:
        OnBnClickedHelp();
        break;
    default:
        return false;
    }
    result = 0;
    return true;
}

bool CCaptionCtrl::OnLButtonDown(unsigned int, const POINT& point, LRESULT& result)
{
    // The icon occupies the left square of side m_nHeight, and only when an icon is loaded.
    if (m_hIcon != NULL && point.x < m_nHeight && point.y < m_nHeight)
    {
        OnBnClickedIcon();
        result = 0;
        return true;
    }
    for (int button : kRightToLeft)
    {
        RECT rect = {};
        // Disabled buttons cannot be pressed, and at most one button is marked pressed.
        if (!IsEnabled(button) || !GetRectOf(button, rect) || !PtInRect(point, rect))
            continue;
        std::fill(std::begin(m_bPressed), std::end(m_bPressed), false);
        m_bPressed[button] = true;
        // Capture makes the button-up arrive here even when it happens outside the strip.
        SetCapture();
        Invalidate();
        result = 0;
        return true;
    }
    return false;
}

bool CCaptionCtrl::OnMouseMove(unsigned int, const POINT&, LRESULT& result)
{
    // The repaint shows a held button pushed only while the cursor is over it, since OnPaint tests
    // the cursor position.
    Invalidate();
    result = 0;
    return true;
}

bool CCaptionCtrl::OnLButtonUp(unsigned int, const POINT& point, LRESULT& result)
{
    ::ReleaseCapture();
    // The pressed state is copied before clearing so the click test below sees the state of the
    // press while the repaint shows every button released.
    bool pressed[ButtonCount];
    std::copy(std::begin(m_bPressed), std::end(m_bPressed), pressed);
    std::fill(std::begin(m_bPressed), std::end(m_bPressed), false);
    Invalidate();
    result = 0;
    // Only the button under the release point is considered; releasing elsewhere, or over a
    // different button, clicks nothing.
    for (int button : kRightToLeft)
    {
        RECT rect = {};
        if (!GetRectOf(button, rect) || !PtInRect(point, rect))
            continue;
        // A button disabled while it was held down does not click either.
        if (pressed[button] && IsEnabled(button))
        {
            using Handler = void (CCaptionCtrl::*)();
            // Indexed by EButton: help 0, OK 1, minimize 2, maximize 3, close 4, as kRightToLeft's
            // comment lists them.
            static const Handler handlers[ButtonCount] = {
                &CCaptionCtrl::OnBnClickedHelp, &CCaptionCtrl::OnBnClickedOk,
                &CCaptionCtrl::OnBnClickedMinimize, &CCaptionCtrl::OnBnClickedMaximize,
                &CCaptionCtrl::OnBnClickedClose};
            (this->*handlers[button])();
        }
        break;
    }
    return true;
}

bool CCaptionCtrl::OnPaint(HDC dc, LRESULT& result)
{
    result = 0;
    RECT local = {}, client = {};
    GetLocalRect(local);
    GetClientRect(client);
    const SIZE size = {m_nWidth, m_nHeight};
    CCompatibleDC surface;
    // Without a DC or an off-screen surface nothing is drawn, yet the paint still counts as
    // handled.
    if (dc == NULL || !surface.Create(dc, size))
        return true;

    // The cursor position at the last message, in screen coordinates, turned into strip
    // coordinates to decide whether a pressed button is drawn pushed.
    const DWORD position = ::GetMessagePos();
    POINT cursor = PointFromLParam(static_cast<LPARAM>(position));
    ScreenToClient(cursor);

    ::SetBkMode(surface, TRANSPARENT);
    const bool active = m_bCaptionEnabled;
    TRIVERTEX vertices[2] = {
        Vertex(client.left, client.top, ::GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)),
        Vertex(client.right, client.bottom,
               ::GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION))};
    // A horizontal gradient from the caption colour at the left edge to the gradient colour at the
    // right.
    GRADIENT_RECT gradient = {0, 1};
    ::GradientFill(surface, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_H);

    RECT title = client;
    // The title starts a quarter of the height in from the left; the icon may push it further.
    title.left = client.left + m_nHeight / 4;

    struct Look
    {
        EButton button;
        UINT type;
        UINT state;
        // Minimize and maximize have no enable flag and are never drawn greyed.
        bool canBeInactive;
    };
    const bool maximized = (OwnerStyle(m_hOwner) & WS_MAXIMIZE) != 0;
    const Look looks[] = {
        {ButtonHelp, DFC_CAPTION, DFCS_CAPTIONHELP, true},
        {ButtonOk, DFC_BUTTON, DFCS_BUTTONPUSH, true},
        {ButtonMinimize, DFC_CAPTION, DFCS_CAPTIONMIN, false},
        {ButtonMaximize, DFC_CAPTION, static_cast<UINT>(maximized ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX),
         false},
        {ButtonClose, DFC_CAPTION, DFCS_CAPTIONCLOSE, true},
    };
    bool okPushed = false;
    for (const Look& look : looks)
    {
        RECT rect = {};
        if (!GetRectOf(look.button, rect))
            continue;
        // Each drawn button takes one square off the title's right end so the text stops before
        // the buttons.
        title.right -= m_nHeight;
        const bool pushed = m_bPressed[look.button] && PtInRect(cursor, rect);
        UINT state = look.state;
        if (look.canBeInactive && !IsEnabled(look.button))
            state |= DFCS_INACTIVE;
        if (pushed)
            state |= DFCS_PUSHED;
        if (look.button == ButtonOk)
            okPushed = pushed;
        ::DrawFrameControl(surface, &rect, look.type, state);
    }

    RECT ok = {};
    ustring label;
    // The label is the library's string resource; if it cannot be loaded the OK button is drawn
    // without text.
    if (GetOkButtonRect(ok) && label.xload(detail::LibraryModule(), IDS_BUTTON_OK))
    {
        CSelectFont font(surface, GuiFonts().GetOkButtonFont());
        if (okPushed)
        {
            // When pushed, the label moves down and right with the pressed face, by at least 1
            // pixel: height 30 gives 1, height 90 gives 3.
            const int shift = std::max(1, m_nHeight / 30);
            ::OffsetRect(&ok, shift, shift);
        }
        ::SetTextColor(surface, IsEnabled(ButtonOk) ? ::GetSysColor(COLOR_BTNTEXT) : DisabledLabelColour());
        ::DrawTextW(surface, label.c_str(), -1, &ok, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    if (m_hIcon != NULL)
    {
        // The icon is centred in the left square and never larger than the strip height.
        const int cx = std::min(m_nHeight, ostrand::GetSystemMetrics(SM_CXSMICON));
        const int cy = std::min(m_nHeight, ostrand::GetSystemMetrics(SM_CYSMICON));
        ::DrawIconEx(surface, (m_nHeight - cx) / 2, (m_nHeight - cy) / 2, m_hIcon, cx, cy, 0, NULL,
                     DI_NORMAL);
        // The title starts 1.2 icon widths further right: height 30 and a 16-pixel icon give 7 +
        // 19 = 26.
        title.left = static_cast<LONG>(title.left + 1.2 * std::max(cx, cy));
    }

    const ustring text = WindowText(m_hOwner);
    if (!text.empty())
    {
        ::SetTextColor(surface, ::GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        CSelectFont font(surface, GuiFonts().GetBoldFont());
        ::DrawTextW(surface, text.c_str(), static_cast<int>(text.length()), &title,
                    DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }

    // The finished image is copied to `dc` in one step at local.left/top: the origin for a child
    // window, the strip's place in the frame for the non-client host.
    surface.Commit(dc, size, size, local.left, local.top);
    return true;
}

// CCaptionCtrlChild

CCaptionCtrlChild::CCaptionCtrlChild() : m_hWnd(NULL) {}

CCaptionCtrlChild::~CCaptionCtrlChild()
{
    Destroy();
}

int CCaptionCtrlChild::Create(HWND owner, unsigned int id, unsigned int iconId, HINSTANCE iconModule,
                              unsigned long buttons, int height)
{
    if (owner == NULL)
        return 0;
    // The class is registered once per process, on the first Create.
    static std::once_flag registered;
    std::call_once(registered,
                   []
                   {
                       WNDCLASSW wc = {};
                       wc.style = CS_HREDRAW | CS_VREDRAW;
                       wc.lpfnWndProc = &CCaptionCtrlChild::WndProc;
                       wc.hInstance = detail::LibraryModule();
                       wc.lpszClassName = kClassName;
                       ::RegisterClassW(&wc); // a failure shows as a failed CreateWindowExW
                   });
    // Creating again first destroys any earlier window and icon.
    Destroy();
    RECT client = {};
    ::GetClientRect(owner, &client);
    const ustring text = WindowText(owner);
    Bind(owner, iconId, iconModule, buttons, client.right - client.left, height);
    // `this` travels as the creation parameter and is picked up in WM_CREATE, before
    // CreateWindowExW returns.
    m_hWnd = ::CreateWindowExW(0, kClassName, text.c_str(), WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 0, m_nWidth,
                               m_nHeight, owner, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               detail::LibraryModule(), this);
    return m_hWnd != NULL ? 1 : 0;
}

int CCaptionCtrlChild::Destroy()
{
    int result = 0;
    if (m_hWnd != NULL)
    {
        // m_hWnd is cleared before DestroyWindow, so calls made while the window is being
        // destroyed see no window.
        const HWND hwnd = m_hWnd;
        m_hWnd = NULL;
        result = ::DestroyWindow(hwnd);
    }
    DestroyIcon();
    return result;
}

bool CCaptionCtrlChild::SetWidth(int width)
{
    m_nWidth = width;
    if (m_hWnd == NULL || !::SetWindowPos(m_hWnd, NULL, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER))
        return false;
    return Invalidate();
}

bool CCaptionCtrlChild::Invalidate() const
{
    // Without a window there is nothing to repaint (InvalidateRect of no window would repaint them all).
    return m_hWnd != NULL && ::InvalidateRect(m_hWnd, NULL, TRUE) != FALSE;
}

HWND CCaptionCtrlChild::SetCapture() const
{
    return ::SetCapture(m_hWnd);
}

bool CCaptionCtrlChild::ScreenToClient(POINT& point) const
{
    return ::ScreenToClient(m_hWnd, &point) != FALSE;
}

bool CCaptionCtrlChild::OnNcHitTest(const POINT& screenPoint, LRESULT& result)
{
    POINT point = screenPoint;
    ScreenToClient(point);
    // The icon square and the buttons take the mouse as client area; everywhere else HTTRANSPARENT
    // passes the mouse to the owner beneath.
    bool hit = m_hIcon != NULL && point.x >= 0 && point.x < m_nHeight && point.y >= 0 && point.y < m_nHeight;
    for (int button : kRightToLeft)
    {
        RECT rect = {};
        hit = hit || (GetRectOf(button, rect) && PtInRect(point, rect));
    }
    result = hit ? HTCLIENT : HTTRANSPARENT;
    return true;
}

bool CCaptionCtrlChild::OnNcPaint(HWND, LRESULT&)
{
    // The child paints in WM_PAINT, so it leaves the non-client area to default handling.
    return false;
}

CCaptionCtrlChild* CCaptionCtrlChild::FindInstance(HWND hwnd)
{
    detail::CScopedLock lock(m_csInstances);
    const auto found = m_mapInstances.find(hwnd);
    return found != m_mapInstances.end() ? found->second : nullptr;
}

LRESULT CALLBACK CCaptionCtrlChild::WndProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam)
{
    CCaptionCtrlChild* caption = nullptr;
    // Only WM_CREATE carries the object; messages before it, such as WM_NCCREATE, find no map
    // entry and go to DefWindowProcW.
    if (message == WM_CREATE)
        caption = static_cast<CCaptionCtrlChild*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    else
        caption = FindInstance(hwnd);
    if (caption == nullptr)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    switch (message)
    {
    case WM_CREATE:
    {
        // The owner is taken from the actual parent of the new window.
        caption->m_hOwner = reinterpret_cast<CREATESTRUCTW*>(lParam)->hwndParent;
        // Known before CreateWindowExW returns, so that anything repainting during creation finds it.
        caption->m_hWnd = hwnd;
        detail::CScopedLock lock(m_csInstances);
        m_mapInstances[hwnd] = caption;
        break;
    }
    case WM_DESTROY:
    {
        {
            detail::CScopedLock lock(m_csInstances);
            // The lock is held only for the erase, and released before the object is touched.
            m_mapInstances.erase(hwnd);
        }
        // A window destroyed with its owner must not be destroyed again later under a handle that may
        // by then name another window.
        if (caption->m_hWnd == hwnd)
            caption->m_hWnd = NULL;
        break;
    }
    case WM_PAINT:
    {
        PAINTSTRUCT paint = {};
        const HDC dc = ::BeginPaint(hwnd, &paint);
        // EndPaint runs whether or not painting succeeded, so the update region is always
        // validated.
        const bool handled = caption->OnPaint(dc, result);
        ::EndPaint(hwnd, &paint);
        if (handled)
            return result;
        break;
    }
    case WM_NCHITTEST:
        if (caption->OnNcHitTest(PointFromLParam(lParam), result))
            return result;
        break;
    case WM_COMMAND:
        if (caption->OnCommand(wParam, lParam, result))
            return result;
        break;
    case WM_MOUSEMOVE:
        if (caption->OnMouseMove(static_cast<unsigned int>(wParam), PointFromLParam(lParam), result))
            return result;
        break;
    case WM_LBUTTONDOWN:
        if (caption->OnLButtonDown(static_cast<unsigned int>(wParam), PointFromLParam(lParam), result))
            return result;
        break;
    case WM_LBUTTONUP:
        if (caption->OnLButtonUp(static_cast<unsigned int>(wParam), PointFromLParam(lParam), result))
            return result;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// CCaptionCtrlNC

CCaptionCtrlNC::CCaptionCtrlNC() = default;

CCaptionCtrlNC::~CCaptionCtrlNC()
{
    Destroy();
}

int CCaptionCtrlNC::Create(HWND owner, unsigned int iconId, HINSTANCE iconModule, unsigned long buttons,
                           int height)
{
    DestroyIcon();
    if (owner == NULL)
        return 0;
    // The strip lies above the client area and starts at its left edge: as wide as the client area, or
    // the right end (with the close button) would reach under the right frame and be cut off.
    RECT client = {};
    ::GetClientRect(owner, &client);
    Bind(owner, iconId, iconModule, buttons, client.right - client.left, height);
    // No window is made; the owner must route its non-client messages to this object's handlers
    // for the strip to appear.
    return 1;
}

int CCaptionCtrlNC::Destroy()
{
    DestroyIcon();
    return 1;
}

bool CCaptionCtrlNC::SetWidth(int width)
{
    m_nWidth = width;
    return Invalidate();
}

bool CCaptionCtrlNC::Invalidate() const
{
    // RDW_FRAME is needed because the strip is drawn in the non-client area, which plain
    // invalidation does not repaint.
    return m_hOwner != NULL && ::RedrawWindow(m_hOwner, NULL, NULL, RDW_INVALIDATE | RDW_FRAME) != FALSE;
}

HWND CCaptionCtrlNC::SetCapture() const
{
    // Capture goes to the owner, the only window this host has.
    return ::SetCapture(m_hOwner);
}

bool CCaptionCtrlNC::GetLocalRect(RECT& rect) const
{
    RECT window = {};
    POINT origin = {0, 0};
    // The strip lies just above the client area, in window coordinates: client origin at screen
    // (108, 131), window at (100, 100) and height 23 give an offset of (8, 8).
    if (m_hOwner == NULL || !::GetWindowRect(m_hOwner, &window) || !::ClientToScreen(m_hOwner, &origin))
        return false;
    GetClientRect(rect);
    ::OffsetRect(&rect, origin.x - window.left, origin.y - m_nHeight - window.top);
    return true;
}

bool CCaptionCtrlNC::ScreenToClient(POINT& point) const
{
    RECT local = {}, window = {};
    if (!GetLocalRect(local) || !::GetWindowRect(m_hOwner, &window))
        return false;
    // Screen coordinates minus the window's and the strip's offsets give strip coordinates.
    point.x -= window.left + local.left;
    point.y -= window.top + local.top;
    return true;
}

bool CCaptionCtrlNC::OnNcHitTest(const POINT& screenPoint, LRESULT& result)
{
    POINT point = screenPoint;
    RECT client = {};
    GetClientRect(client);
    if (!ScreenToClient(point) || !PtInRect(point, client))
        return false;
    // HTCAPTION lets a press in the strip drag the owner like a title bar.
    result = HTCAPTION;
    return true;
}

void CCaptionCtrlNC::PaintOver(HWND hwnd, HDC windowDC)
{
    RECT window = {};
    ::GetWindowRect(hwnd, &window);
    const SIZE size = {window.right - window.left, window.bottom - window.top};
    CCompatibleDC surface;
    if (!surface.Create(windowDC, size))
        return;
    ::BitBlt(surface, 0, 0, size.cx, size.cy, windowDC, 0, 0, SRCCOPY);
    LRESULT ignored = 0;
    OnPaint(surface, ignored);
    RECT local = {};
    // The band of the strip one system caption tall is clipped out so the default frame painting
    // through WM_PRINT cannot draw over the strip.
    if (GetLocalRect(local))
        ::ExcludeClipRect(surface, local.left, local.top, local.right,
                          local.top + ::GetSystemMetrics(SM_CYCAPTION));
    ::DefWindowProcW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(surface.GetDC()), PRF_NONCLIENT);
    // The whole window image is then copied back in one step.
    surface.Commit(windowDC, size, size, 0, 0);
}

bool CCaptionCtrlNC::OnNcPaint(HWND hwnd, LRESULT& result)
{
    {
        // The window DC is released at the end of this block, before the result is set.
        const CWindowDC dc(hwnd);
        if (dc.get() != NULL)
            PaintOver(hwnd, dc.get());
    }
    result = 0;
    return true;
}

bool CCaptionCtrlNC::OnNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const CWindowDC dc(hwnd);
    // Default handling runs first, since it redraws the standard frame; painting afterwards keeps
    // the strip on top, and its return value is passed on.
    result = ::DefWindowProcW(hwnd, WM_NCACTIVATE, wParam, lParam);
    if (dc.get() != NULL)
        PaintOver(hwnd, dc.get());
    return true;
}

// The hosting glue

bool ForwardToCaption(CCaptionCtrlChild& caption, HWND owner, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT& result)
{
    // Only the caption hosted by this owner reacts; every notification below still returns false
    // so the owner handles it too.
    if (owner == NULL || caption.GetHwnd() == NULL || caption.GetParent() != owner)
        return false;
    switch (message)
    {
    case WM_SIZE:
        // LOWORD(lParam) of WM_SIZE is the new client width.
        caption.SetWidth(LOWORD(lParam));
        return false;
    case WM_ACTIVATE:
        // Deactivation switches the strip to the inactive caption colours.
        caption.EnableCaption(LOWORD(wParam) != WA_INACTIVE);
        return false;
    case WM_SETTEXT:
        // Invalidation only schedules a repaint, which reads the owner's text after the owner has
        // handled WM_SETTEXT.
        caption.Invalidate();
        return false;
    case WM_COMMAND:
    {
        const unsigned id = LOWORD(wParam);
        // A command for a disabled caption button, such as IDOK from the Enter key, is consumed
        // with result 0 instead of reaching the owner.
        if ((id == IDOK || id == IDCANCEL || id == IDHELP) && !caption.IsButtonEnabled(id))
        {
            result = 0;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace ostrand
