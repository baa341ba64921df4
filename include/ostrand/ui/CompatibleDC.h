// Off-screen drawing surfaces and anti-aliased primitives drawn straight into their pixels.
//
// Classes in this file: CCompatibleDC, CDCEx.
//
// CCompatibleDC owns a memory DC with a 32-bit top-down DIB section selected into it. Its pixels are
// 32-bit words 0x00RRGGBB (blue in the lowest byte, the "BGR" order of the DIB), row-major, top row
// first, one row per width. Colours given as COLORREF (0x00BBGGRR) are converted by swapping the lowest
// and the third byte. Points outside the surface are ignored by every write and read as 0.
//
// Copies: neither class can be copied or moved. A CCompatibleDC owns its DC and DIB and a CDCEx refers to
// one surface, so a copy would either release the same handles twice or draw into a surface it does not
// follow.
//
// Failures: nothing throws. Create and Commit report failure by their result; pixel operations on a
// surface that is not created do nothing. Threads: no locking; one object is used by one thread.
#pragma once

#include <ostrand/platform.h>

#include <cstdint>

namespace ostrand
{

class OSTRAND_API CCompatibleDC
{
public:
    CCompatibleDC();
    ~CCompatibleDC();
    CCompatibleDC(const CCompatibleDC&) = delete;
    CCompatibleDC& operator=(const CCompatibleDC&) = delete;

    // Makes the surface for `dc` at `size` (both dimensions positive). A second call with the same DC
    // and size keeps the surface and its drawing; any other call discards it and makes a new, black one.
    // False (and no surface) when `dc` is null, a dimension is not positive or a GDI call fails.
    bool Create(HDC dc, const SIZE& size);
    // Releases the DC and the DIB; the object is as newly constructed afterwards.
    void Destroy();

    // Copies the surface's top-left `sourceSize` pixels to (x, y) of `target`: BitBlt when the sizes are
    // equal, otherwise a HALFTONE StretchBlt to `targetSize`. False when `target` is null, the surface
    // is not created or the blit fails.
    bool Commit(HDC target, const SIZE& targetSize, const SIZE& sourceSize, int x, int y);

    HDC GetDC() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Selects the DIB out of the memory DC so that it can be selected elsewhere, and returns it (null when
    // the surface is not created). ReleaseBitmap selects it back in; the surface still owns the DIB.
    HBITMAP GetBitmap() const;
    bool ReleaseBitmap() const;

    RECT GetBitmapRect() const;
    SIZE GetBitmapSize() const { return m_size; }
    // The raw pixel words, or null when the surface is not created.
    uint32_t* GetBits() const { return m_pBits; }

    // The pixel as a COLORREF / as the raw DIB word; 0 outside the surface.
    unsigned long GetPixel(int x, int y) const;
    unsigned long GetPixelBGR(int x, int y) const;
    // Writes the colour with `alpha` (0 leaves the pixel, 255 replaces it, anything else blends it with
    // the pixel by MixColors).
    void SetPixel(int x, int y, unsigned long colorref, unsigned char alpha);
    void SetPixelBGR(int x, int y, unsigned long bgr, unsigned char alpha);

    // Averages `factor` x `factor` blocks into the top-left (width / factor) x (height / factor) pixels;
    // the rest of the surface is left as it was and the size does not change. False without a surface or
    // for factor 0.
    bool ResampleDown(unsigned int factor);

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_size.cx && y < m_size.cy; }

    HDC m_hDC;
    HDC m_hReferenceDC;
    HGDIOBJ m_hPreviousBitmap;
    HBITMAP m_hBitmap;
    uint32_t* m_pBits;
    SIZE m_size;
};

// Anti-aliased spans, lines, discs and rings drawn into a CCompatibleDC's pixels, without a GDI call
// per pixel. Partly visible shapes are clipped to the surface; radii and widths are taken as their
// absolute values, and radii beyond 1e12 pixels are treated as 1e12. Holds a reference to the surface,
// which must outlive it.
class OSTRAND_API CDCEx
{
public:
    explicit CDCEx(CCompatibleDC& dc) : m_dc(dc) {}
    CDCEx(const CDCEx&) = delete;
    CDCEx& operator=(const CDCEx&) = delete;

    // The weighted mean of the three low bytes, (c1 * alpha + c2 * (255 - alpha)) / 255 truncated, with a
    // top byte of 0; alpha 0 gives c2 and 255 gives c1 unchanged, 128 the truncated halves' mean. The
    // same for COLORREF and DIB order.
    static unsigned long MixColors(unsigned long c1, unsigned long c2, unsigned char alpha);

    // A span of `width` pixels on row y / column x centred at x / y: solid where it covers a whole pixel,
    // the two edge pixels blended by how much of them it covers.
    void SetHPixel(float x, int y, unsigned long colorref, float width);
    void SetVPixel(int x, float y, unsigned long colorref, float width);
    // A line with both ends drawn, `width` measured along the minor axis.
    void DrawSmoothLine(POINT p1, POINT p2, unsigned long colorref, float width);
    // A filled disc and a ring of `width` centred on the circle of `radius`, with an overall `alpha`.
    void DrawSmoothFilledCircle(POINT center, float radius, unsigned long colorref, unsigned char alpha);
    void DrawSmoothCircle(POINT center, float radius, unsigned long colorref, float width,
                          unsigned char alpha);

private:
    CCompatibleDC& m_dc;
};

} // namespace ostrand
