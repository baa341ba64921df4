// A custom-drawn caption bar: a horizontal gradient in the system caption colours, an optional small
// icon, the owner's title in bold and up to five buttons (close, maximize/restore, minimize, "OK", help)
// that send their commands to the owner window.
//
// Classes in this file: CCaptionCtrl, CCaptionCtrlChild, CCaptionCtrlNC. Functions: ForwardToCaption.
//
// CCaptionCtrl holds the state, the geometry, the painting and the mouse logic; CCaptionCtrlChild places
// it in a child window of its own (window class "CaptionCtrl32") over the top of the owner's client
// area, CCaptionCtrlNC in the owner's non-client area, painted by the owner's own window procedure.
// Rectangles and points are in caption coordinates, (0, 0) at the caption's top-left. The buttons lie
// from right to left in the order close, maximize, minimize, OK, help; minimize and maximize exist when
// the owner's style has WS_MINIMIZEBOX / WS_MAXIMIZEBOX (read at every call), the others by the
// `buttons` flags of Create (1 help, 2 OK, 4 close). Buttons are named by their command identifiers:
// IDOK (1), IDCANCEL (2), IDHELP (9).
//
// Ownership: a caption owns its icon (and the child placement its window) and releases them in Destroy,
// before a new Create and in the destructor. Copies: none; the window and the window procedure refer to
// the object.
//
// Failures: nothing throws. Create reports failure by its result; a failed drawing call leaves the
// caption partly painted. Threads: a caption is used on the thread that owns its windows; captions may
// live on several GUI threads at once (the child windows' instance map is locked).
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/Object.h>

#include <map>

namespace ostrand
{

class OSTRAND_API CCaptionCtrl
{
public:
    CCaptionCtrl();
    virtual ~CCaptionCtrl();
    CCaptionCtrl(const CCaptionCtrl&) = delete;
    CCaptionCtrl& operator=(const CCaptionCtrl&) = delete;

    // Stores the caption width and resizes / repaints the caption.
    virtual bool SetWidth(int width) = 0;
    // Schedules a repaint of the whole caption.
    virtual bool Invalidate() const = 0;
    // Captures the mouse for the window that receives the caption's mouse messages.
    virtual HWND SetCapture() const = 0;
    // (0, 0, width, height); true.
    virtual bool GetClientRect(RECT& rect) const;
    // Where the caption lies in the DC that OnPaint receives; the base gives GetClientRect.
    virtual bool GetLocalRect(RECT& rect) const;
    // A screen point in caption coordinates.
    virtual bool ScreenToClient(POINT& point) const = 0;

protected:
    // The default click handlers send the owner (when there is one): nothing for the icon; WM_APP + 1000
    // for help; WM_COMMAND IDOK and IDCANCEL for OK and close; WM_SYSCOMMAND SC_MINIMIZE, and
    // SC_RESTORE or SC_MAXIMIZE by the owner's WS_MAXIMIZE, for minimize and maximize.
    virtual void OnBnClickedIcon();
    virtual void OnBnClickedHelp();
    virtual void OnBnClickedOk();
    virtual void OnBnClickedMinimize();
    virtual void OnBnClickedMaximize();
    virtual void OnBnClickedClose();
    // IDOK, IDCANCEL and IDHELP in the low word of wParam click that button (result 0, true); any other
    // identifier is not handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam, LRESULT& result);

public:
    // In every handler true means handled, with `result` the value to return for the message.
    virtual bool OnNcHitTest(const POINT& screenPoint, LRESULT& result) = 0;

protected:
    // Paints the whole caption through an off-screen surface onto `dc` at GetLocalRect; nothing is
    // drawn without a DC or a surface. Always handled.
    virtual bool OnPaint(HDC dc, LRESULT& result);

public:
    virtual bool OnNcPaint(HWND hwnd, LRESULT& result) = 0;

protected:
    // A press on the icon clicks it at once; a press on an existing button (close, OK and help only
    // while enabled) marks it pressed and captures the mouse. Not handled when nothing is hit.
    virtual bool OnLButtonDown(unsigned int keys, const POINT& point, LRESULT& result);
    // Releases the capture and clicks the button under the point if it was the pressed one.
    virtual bool OnLButtonUp(unsigned int keys, const POINT& point, LRESULT& result);
    // Repaints, so that a pressed button pops up while the cursor is off it.
    virtual bool OnMouseMove(unsigned int keys, const POINT& point, LRESULT& result);

public:
    // IDOK, IDCANCEL or IDHELP: stores the flag and repaints when it changes. Other identifiers are
    // ignored. Always true.
    bool EnableButton(unsigned int id, int enable);
    // The flag of IDOK, IDCANCEL or IDHELP; false for any other identifier.
    bool IsButtonEnabled(unsigned int id);
    // The active (true) or inactive look; always repaints.
    void EnableCaption(bool enable);
    bool IsCaptionEnabled() const { return m_bCaptionEnabled; }
    int GetHeight() const { return m_nHeight; }
    // The owner window.
    HWND GetParent() const { return m_hOwner; }

protected:
    // The square of side height at the right end, inset by height / 10 on every side.
    bool GetButtonRect(RECT& rect) const;
    // Each false (rect unchanged) when its button does not exist.
    bool GetCloseButtonRect(RECT& rect) const;
    bool GetMaximizeButtonRect(RECT& rect) const;
    bool GetMinimizeButtonRect(RECT& rect) const;
    bool GetOkButtonRect(RECT& rect) const;
    bool GetHelpButtonRect(RECT& rect) const;

    // Binds the caption to `owner` and sets the state of a new caption: nothing pressed, every button
    // enabled, the icon loaded at the small-icon size, the height (0: the scaled SM_CYCAPTION). The
    // previous icon is destroyed first. Shared by both placements' Create.
    void Bind(HWND owner, unsigned int iconId, HINSTANCE iconModule, unsigned long buttons, int width,
              int height);
    // Destroys the icon, if any.
    void DestroyIcon();

    enum EButton
    {
        ButtonHelp,
        ButtonOk,
        ButtonMinimize,
        ButtonMaximize,
        ButtonClose,
        ButtonCount
    };

    HWND m_hOwner;
    HICON m_hIcon;
    HINSTANCE m_hIconModule;
    unsigned long m_dwButtons;
    int m_nWidth;
    int m_nHeight;
    bool m_bCaptionEnabled;
    bool m_bPressed[ButtonCount];
    // Help, OK, close.
    bool m_bButtonEnabled[3];

    // The rectangle of an EButton; false when that button does not exist.
    bool GetRectOf(int button, RECT& rect) const;

private:
    bool Exists(int button) const;
    bool* EnabledFlag(unsigned int id);
    bool IsEnabled(int button) const;
};

// The caption in a child window of its own, lying over the top GetHeight() pixels of the owner's client
// area. The owner keeps its own controls below that strip and calls ForwardToCaption from its window or
// dialog procedure.
class OSTRAND_API CCaptionCtrlChild : public CCaptionCtrl
{
public:
    CCaptionCtrlChild();
    ~CCaptionCtrlChild() override;

    // Creates the caption window as child `id` of `owner`, as wide as the owner's client area, with the
    // owner's title, the icon `iconId` of `iconModule` (0: none) and the `buttons` flags; `height` 0 takes
    // the scaled SM_CYCAPTION. A previous window and icon are released first. Non-zero on success; 0
    // for a null owner or when the window cannot be created.
    int Create(HWND owner, unsigned int id, unsigned int iconId, HINSTANCE iconModule, unsigned long buttons,
               int height);
    // Destroys the window and the icon; the DestroyWindow result, 0 when there was no window.
    int Destroy();
    // The caption window; null before Create and after the window is destroyed (also when its owner
    // destroyed it).
    HWND GetHwnd() const { return m_hWnd; }

    bool SetWidth(int width) override;
    bool Invalidate() const override;
    HWND SetCapture() const override;
    bool ScreenToClient(POINT& point) const override;
    // HTCLIENT over the icon and over every existing button (enabled or not); HTTRANSPARENT elsewhere,
    // so that the body lets clicks fall through to the owner.
    bool OnNcHitTest(const POINT& screenPoint, LRESULT& result) override;
    // Not handled: the child window has no non-client area to paint.
    bool OnNcPaint(HWND hwnd, LRESULT& result) override;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, unsigned int message, WPARAM wParam, LPARAM lParam);
    static CCaptionCtrlChild* FindInstance(HWND hwnd);

    HWND m_hWnd;

    // Caption windows of every thread; m_csInstances guards every access.
    static std::map<HWND, CCaptionCtrlChild*> m_mapInstances;
    static CCriticalSection m_csInstances;
};

// The caption drawn into the owner's non-client area, in the strip of caption height just above the
// client area. The owner's window procedure calls OnNcPaint, OnNcActivate and OnNcHitTest for
// WM_NCPAINT, WM_NCACTIVATE and WM_NCHITTEST; a class derived from this one passes the mouse messages to
// the mouse handlers with points converted by ScreenToClient.
class OSTRAND_API CCaptionCtrlNC : public CCaptionCtrl
{
public:
    CCaptionCtrlNC();
    ~CCaptionCtrlNC() override;

    // As CCaptionCtrlChild::Create without a window; the width is the owner's client width (the strip
    // lies above the client area). 0 for a null owner, else 1.
    int Create(HWND owner, unsigned int iconId, HINSTANCE iconModule, unsigned long buttons, int height);
    // Destroys the icon; 1.
    int Destroy();

    bool SetWidth(int width) override;
    // Redraws the whole owner including its frame.
    bool Invalidate() const override;
    HWND SetCapture() const override;
    // The caption strip just above the owner's client area, in window coordinates; false without an
    // owner or when a call fails.
    bool GetLocalRect(RECT& rect) const override;
    bool ScreenToClient(POINT& point) const override;
    // HTCAPTION inside the caption; not handled elsewhere (the owner does its default hit test).
    bool OnNcHitTest(const POINT& screenPoint, LRESULT& result) override;
    // Paints the caption over the system frame of `hwnd` (the owner) in one blit. Always handled.
    bool OnNcPaint(HWND hwnd, LRESULT& result) override;
    // The system's WM_NCACTIVATE (its value is the result), then the painting of OnNcPaint. Handled.
    virtual bool OnNcActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    // The window image of `hwnd` with the caption painted over it and the rest of the frame drawn by the
    // system, copied to `windowDC` in one blit.
    void PaintOver(HWND hwnd, HDC windowDC);
};

// The caption glue of a window or dialog that hosts a CCaptionCtrlChild; call it first from the host's
// window or dialog procedure (CDialog::OnDialogProc) with the messages of `owner`:
// - WM_SIZE resizes the caption to the new client width (SetWidth of the low word of lParam);
// - WM_ACTIVATE switches the active look (EnableCaption, false for WA_INACTIVE);
// - WM_SETTEXT repaints the caption so that it shows the new title;
// - WM_COMMAND with identifier IDOK, IDCANCEL or IDHELP while that caption button is disabled is
//   swallowed, so that keyboard equivalents cannot trigger a disabled button either.
// True (with `result` 0) only for a swallowed command: the host returns at once (a dialog procedure
// returns TRUE). False for everything else, also for the forwarded messages, which the host then
// processes as usual (the default processing of WM_SETTEXT sets the text the caption shows). Does
// nothing for messages of another window than the caption's owner or before the caption is created.
OSTRAND_API bool ForwardToCaption(CCaptionCtrlChild& caption, HWND owner, UINT message, WPARAM wParam,
                                  LPARAM lParam, LRESULT& result);

} // namespace ostrand
