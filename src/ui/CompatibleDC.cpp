/*
 * CCompatibleDC owns an off-screen memory DC with a top-down 32-bit DIB section selected into it,
 * so callers can reach its pixels directly through m_pBits. Create builds the surface or keeps the
 * existing one, Destroy puts back the DC's original bitmap and frees both handles, and Commit
 * copies the surface onto another DC. GetBitmap takes the DIB out of the DC and ReleaseBitmap
 * selects it again, so the two are meant to be called as a pair. The pixel accessors read and
 * write BGR words in place, and ResampleDown shrinks the image in place by box averaging.
 */
#include "internal/platform.h"
#include <ostrand/ui/CompatibleDC.h>

#include "internal/unique_any.h"
#include "ui/PixelOrder.h"

#include <climits>
#include <cstdint>

namespace ostrand
{

CCompatibleDC::CCompatibleDC()
    : m_hDC(NULL), m_hReferenceDC(NULL), m_hPreviousBitmap(NULL), m_hBitmap(NULL),
      m_pBits(nullptr), m_size{0, 0}
{
}

CCompatibleDC::~CCompatibleDC()
{
    Destroy();
}

bool CCompatibleDC::Create(HDC dc, const SIZE& size)
{
    if (dc == NULL || size.cx <= 0 || size.cy <= 0)
        return false;
    // A matching reference DC and size keeps the current surface and its pixels untouched.
    if (m_hDC != NULL && m_hReferenceDC == dc && m_size.cx == size.cx && m_size.cy == size.cy)
        return true;
    Destroy();
    // GDI computes the bitmap's byte count in 32 bits; larger requests must fail here, not wrap there.
    if (static_cast<uint64_t>(size.cx) * static_cast<uint64_t>(size.cy) * 4u > static_cast<uint64_t>(INT_MAX))
        return false;
    // The unique wrappers free the DC and the bitmap on each early return; ownership passes to the
    // members only after every step has succeeded.
    detail::unique_hdc memoryDC(::CreateCompatibleDC(dc));
    if (!memoryDC)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the DIB top-down, so row 0 is the top row and pixel (x, y) sits at
    // index y * cx + x.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    detail::unique_hbitmap bitmap(::CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0));
    if (!bitmap || bits == nullptr)
        return false;
    // The DC's original bitmap is kept so that Destroy can select it back before the DC is
    // deleted.
    m_hPreviousBitmap = ::SelectObject(memoryDC.get(), bitmap.get());
    m_hReferenceDC = dc;
    m_hDC = memoryDC.release();
    m_hBitmap = bitmap.release();
    m_pBits = static_cast<uint32_t*>(bits);
    m_size = size;
    return true;
}

void CCompatibleDC::Destroy()
{
    if (m_hDC != NULL)
    {
        // The DC is deleted when this block ends, after the original bitmap is back in it, so the
        // DIB is no longer selected when it is freed on return.
        const detail::unique_hdc memoryDC(m_hDC);
        if (m_hPreviousBitmap != NULL)
            ::SelectObject(m_hDC, m_hPreviousBitmap);
    }
    const detail::unique_hbitmap bitmap(m_hBitmap);
    m_hDC = NULL;
    m_hReferenceDC = NULL;
    m_hPreviousBitmap = NULL;
    m_hBitmap = NULL;
    m_pBits = nullptr;
    m_size = SIZE{0, 0};
}

bool CCompatibleDC::Commit(HDC target, const SIZE& targetSize, const SIZE& sourceSize, int x, int y)
{
    if (target == NULL || m_hDC == NULL)
        return false;
    if (targetSize.cx == sourceSize.cx && targetSize.cy == sourceSize.cy)
        return ::BitBlt(target, x, y, targetSize.cx, targetSize.cy, m_hDC, 0, 0, SRCCOPY) != FALSE;
    ::SetStretchBltMode(target, HALFTONE);
    return ::StretchBlt(target, x, y, targetSize.cx, targetSize.cy, m_hDC, 0, 0, sourceSize.cx, sourceSize.cy,
                        SRCCOPY) != FALSE;
}

HBITMAP CCompatibleDC::GetBitmap() const
{
    if (m_hDC == NULL || m_hPreviousBitmap == NULL || m_hBitmap == NULL)
        return NULL;
    ::SelectObject(m_hDC, m_hPreviousBitmap);
    return m_hBitmap;
}

bool CCompatibleDC::ReleaseBitmap() const
{
    if (m_hDC == NULL || m_hPreviousBitmap == NULL || m_hBitmap == NULL)
        return false;
    ::SelectObject(m_hDC, m_hBitmap);
    return true;
}

RECT CCompatibleDC::GetBitmapRect() const
{
    return RECT{0, 0, m_size.cx, m_size.cy};
}

unsigned long CCompatibleDC::GetPixel(int x, int y) const
{
    return detail::SwapRedBlue(GetPixelBGR(x, y));
}

unsigned long CCompatibleDC::GetPixelBGR(int x, int y) const
{
    if (m_pBits == nullptr || !Inside(x, y))
        return 0;
    return m_pBits[static_cast<size_t>(y) * static_cast<size_t>(m_size.cx) + static_cast<size_t>(x)];
}

void CCompatibleDC::SetPixel(int x, int y, unsigned long colorref, unsigned char alpha)
{
    SetPixelBGR(x, y, detail::SwapRedBlue(colorref), alpha);
}

void CCompatibleDC::SetPixelBGR(int x, int y, unsigned long bgr, unsigned char alpha)
{
    if (m_pBits == nullptr || !Inside(x, y) || alpha == 0)
        return;
    uint32_t& pixel =
        m_pBits[static_cast<size_t>(y) * static_cast<size_t>(m_size.cx) + static_cast<size_t>(x)];
    // Alpha 255 overwrites the pixel; any other nonzero alpha blends the new colour into the old
    // one.
    pixel = alpha == 255 ? static_cast<uint32_t>(bgr) : detail::Mix(static_cast<uint32_t>(bgr), pixel, alpha);
}

bool CCompatibleDC::ResampleDown(unsigned int factor)
{
    if (m_pBits == nullptr || factor == 0)
        return false;
    if (factor == 1)
        return true;
    const uint64_t width = static_cast<uint64_t>(m_size.cx), f = factor;
    // Sizes are truncated: a 10x7 surface with factor 3 gives a 3x2 result in the top-left corner,
    // and the leftover pixels are left as they were.
    const uint64_t w = width / f, h = static_cast<uint64_t>(m_size.cy) / f, area = f * f;
    // Column by column, each top to bottom: an output pixel never lies in a block still to be read.
    for (uint64_t i = 0; i < w; ++i)
        for (uint64_t j = 0; j < h; ++j)
        {
            uint64_t blue = 0, green = 0, red = 0;
            for (uint64_t row = j * f; row < (j + 1) * f; ++row)
            {
                const uint32_t* p = m_pBits + row * width + i * f;
                for (uint64_t col = 0; col < f; ++col)
                {
                    blue += p[col] & 0xFF;
                    green += (p[col] >> 8) & 0xFF;
                    red += (p[col] >> 16) & 0xFF;
                }
            }
            // Each channel is a truncated mean, with the top byte set to 0: blues 1, 2, 3, 4 with
            // factor 2 give 10 / 4 = 2.
            m_pBits[j * width + i] =
                static_cast<uint32_t>((red / area) << 16 | (green / area) << 8 | (blue / area));
        }
    return true;
}

} // namespace ostrand
