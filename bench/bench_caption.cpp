// Caption bar: full repaints (OnPaint into a memory DC of the caption's size: gradient, five buttons, the
// "OK" label, the icon and the bold title through the off-screen surface) per second, against the floor
// of one FillRect and one DrawTextW of the title into the same DC. Run once per display density (the
// 144 dpi figures come from a run with OSTRAND_WINE_DPI=144).
#include "bench.h"

#include <ostrand/ui/CaptionCtrl.h>
#include <ostrand/ui/CompatibleDC.h>

namespace
{

struct BenchCaption : ostrand::CCaptionCtrlChild
{
    using ostrand::CCaptionCtrl::OnPaint;
};

} // namespace

BENCHMARK("caption: full repaint")
{
    const wchar_t* const title = L"GNSS receiver on COM5 - position, velocity and raw measurements";
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY), width = 400 * dpi / 96;
    const HWND owner = ::CreateWindowExW(0, L"STATIC", title, WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
                                         0, width, 100, NULL, NULL, NULL, NULL);
    BenchCaption caption;
    if (owner == NULL || caption.Create(owner, 0xFFFE, 0, NULL, 7, 0) != 1)
    {
        std::printf("no window: nothing measured\n");
        ::ReleaseDC(NULL, screen);
        return;
    }
    const SIZE size = {width, caption.GetHeight()};
    ostrand::CCompatibleDC target;
    target.Create(screen, size);
    const int n = 2000;
    const double paint = bench::BestOf(3,
                                       [&]
                                       {
                                           for (int i = 0; i < n; ++i)
                                           {
                                               LRESULT result = 0;
                                               caption.OnPaint(target, result);
                                           }
                                           ::GdiFlush();
                                       });
    const RECT rect = {0, 0, size.cx, size.cy};
    const double floor = bench::BestOf(
        3,
        [&]
        {
            for (int i = 0; i < n; ++i)
            {
                ::FillRect(target, &rect, ::GetSysColorBrush(COLOR_ACTIVECAPTION));
                RECT text = rect;
                ::DrawTextW(target, title, -1, &text, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            }
            ::GdiFlush();
        });
    // What the five caption buttons alone cost: Wine draws each glyph with a Marlett font it makes anew.
    const int side = size.cy - 4;
    const UINT kButtonStates[] = {DFCS_CAPTIONHELP, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONCLOSE,
                                  DFCS_CAPTIONCLOSE | DFCS_PUSHED};
    const double buttons = bench::BestOf(3,
                                         [&]
                                         {
                                             for (int i = 0; i < n; ++i)
                                                 for (const UINT state : kButtonStates)
                                                 {
                                                     RECT r = {2, 2, 2 + side, 2 + side};
                                                     ::DrawFrameControl(target, &r, DFC_CAPTION, state);
                                                 }
                                             ::GdiFlush();
                                         });
    std::printf("%d dpi, caption %ld x %ld: %.0f repaints/s, floor %.0f/s; five DrawFrameControl buttons "
                "alone %.0f/s\n",
                dpi, size.cx, size.cy, n / paint, n / floor, n / buttons);
    char what[64];
    std::snprintf(what, sizeof what, "caption OnPaint x%d at %d dpi", n, dpi);
    bench::Report(what, paint, floor, "FillRect + DrawTextW");
    caption.Destroy();
    ::DestroyWindow(owner);
    ::ReleaseDC(NULL, screen);
}
