#include "internal/platform.h"
#include <ostrand/ui/CompatibleDC.h>

#include "ui/PixelOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ostrand
{
namespace
{

// Larger radii and widths reach no pixel that a smaller one would not, and keep the float and integer
// arithmetic below finite.
const float kMaxExtent = 1e12f;

long long Nearest(double v)
{
    return static_cast<long long>(std::round(v));
}

// Writes into the surface's pixels with clipping; every shape of this file goes through it.
class CPlotter
{
public:
    CPlotter(CCompatibleDC& dc, uint32_t colour, unsigned alpha)
        : m_bits(dc.GetBits()), m_width(dc.GetBitmapSize().cx), m_height(dc.GetBitmapSize().cy),
          m_colour(colour), m_alpha(alpha)
    {
    }

    bool Usable() const { return m_bits != nullptr && m_alpha != 0; }
    long long Width() const { return m_width; }
    long long Height() const { return m_height; }

    uint32_t Get(long long x, long long y) const { return Inside(x, y) ? *At(x, y) : 0; }
    // The pixel replaced by `v` (alpha 255 of the shape) or blended with it.
    void Put(long long x, long long y, uint32_t v)
    {
        if (Inside(x, y))
            Store(*At(x, y), v);
    }
    void Plot(long long x, long long y) { Put(x, y, m_colour); }
    // Edge pixel: the shape's colour mixed into the pixel by `weight`, then written with the shape's alpha.
    void Blend(long long x, long long y, unsigned weight)
    {
        if (Inside(x, y))
        {
            uint32_t& p = *At(x, y);
            Store(p, detail::Mix(m_colour, p, weight));
        }
    }

    void HRun(long long y, long long x0, long long x1)
    {
        if (y < 0 || y >= m_height)
            return;
        x0 = std::max(x0, 0LL);
        x1 = std::min(x1, m_width - 1);
        if (x0 > x1)
            return;
        uint32_t* p = At(x0, y);
        if (m_alpha == 255)
            std::fill(p, p + (x1 - x0 + 1), m_colour);
        else
            for (long long x = x0; x <= x1; ++x, ++p)
                *p = detail::Mix(m_colour, *p, m_alpha);
    }

    void VRun(long long x, long long y0, long long y1)
    {
        if (x < 0 || x >= m_width)
            return;
        y0 = std::max(y0, 0LL);
        y1 = std::min(y1, m_height - 1);
        if (y0 > y1)
            return;
        uint32_t* p = At(x, y0);
        for (long long y = y0; y <= y1; ++y, p += m_width)
            Store(*p, m_colour);
    }

    // The points (cx +- i, cy -+ j), (cx +- j, cy +- i) for every j of [jlo, jhi], and their four mirror
    // images for j > i when i is not 0: one octant each, so no pixel is written twice.
    void Body(long long cx, long long cy, long long i, long long jlo, long long jhi)
    {
        if (jlo > jhi)
            return;
        VRun(cx + i, cy - jhi, cy - jlo);
        VRun(cx - i, cy + jlo, cy + jhi);
        HRun(cy + i, cx + jlo, cx + jhi);
        HRun(cy - i, cx - jhi, cx - jlo);
        const long long a = std::max(jlo, i + 1);
        if (i == 0 || a > jhi)
            return;
        VRun(cx + i, cy + a, cy + jhi);
        VRun(cx - i, cy - jhi, cy - a);
        HRun(cy - i, cx + a, cx + jhi);
        HRun(cy + i, cx - jhi, cx - a);
    }

    void Edge(long long cx, long long cy, long long i, long long e, unsigned weight)
    {
        Blend(cx + i, cy - e, weight);
        Blend(cx + e, cy + i, weight);
        Blend(cx - i, cy + e, weight);
        Blend(cx - e, cy - i, weight);
        if (i == 0 || e <= i)
            return;
        Blend(cx + e, cy - i, weight);
        Blend(cx + i, cy + e, weight);
        Blend(cx - e, cy + i, weight);
        Blend(cx - i, cy - e, weight);
    }

private:
    bool Inside(long long x, long long y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    uint32_t* At(long long x, long long y) const { return m_bits + y * m_width + x; }
    void Store(uint32_t& p, uint32_t v) const { p = m_alpha == 255 ? v : detail::Mix(v, p, m_alpha); }

    uint32_t* m_bits;
    long long m_width, m_height;
    uint32_t m_colour;
    unsigned m_alpha;
};

// The offsets i of a symmetric shape for which some point with a coordinate cx +- i or cy +- i lies on
// the surface; every other offset writes nothing, so a shape far larger than the surface costs no more
// than one that covers it.
class COffsets
{
public:
    COffsets(long long cx, long long cy, long long width, long long height)
        : m_ranges{{-cx, width - 1 - cx}, {cx - width + 1, cx}, {-cy, height - 1 - cy}, {cy - height + 1, cy}}
    {
    }

    // The largest useful offset not above `i`, or -1.
    long long AtOrBelow(long long i) const
    {
        long long best = -1;
        for (const Range& r : m_ranges)
        {
            if (r.lo > i || r.hi < 0)
                continue;
            best = std::max(best, std::min(i, r.hi));
        }
        return best;
    }

private:
    struct Range
    {
        long long lo, hi;
    };
    Range m_ranges[4];
};

// A span centred at `centre` along one axis: cells ceil(left)..floor(right) solid, each cell just
// outside weighted by one minus its distance to the edge beside it. (Weighting a cell by the opposite
// edge's distance alone, which is the same for whole widths, makes a line of fractional width swing
// between too light and too heavy as its centre moves, so it comes out dashed.) A negative width is
// taken as its size, as the rings take it. `put`/`get` address a cell along the axis.
template <class Get, class Put>
void Span(float centre, float width, uint32_t colour, long long limit, Get get, Put put)
{
    if (!(centre == centre) || !(width == width))
        return;
    width = std::min(std::fabs(width), kMaxExtent);
    const float half = static_cast<float>(width * 0.5);
    const float right = centre + half, left = centre - half;
    const auto clampCell = [limit](double v)
    { return static_cast<long long>(std::max(-1.0, std::min(v, double(limit)))); };
    const float leftCell = std::floor(left), rightCell = std::ceil(right);
    for (long long c = clampCell(std::ceil(left)), last = clampCell(std::floor(right)); c <= last; ++c)
        put(c, colour);
    const long long L = clampCell(leftCell), R = clampCell(rightCell);
    const uint32_t atR = get(R);
    // One minus the edge distance, written as the opposite edge's distance plus a correction that is
    // exactly 0 for a whole width between fractional edges, so whole widths keep their old weights to
    // the bit wherever the line lies.
    const float fix = (1.0f + width) - (rightCell - leftCell);
    // A sloped line's centre carries rounding that depends on where the line lies; a weight within
    // that rounding of a whole step of 1/255 counts as the whole step.
    const auto weight = [](float w)
    { return static_cast<unsigned>(std::max(0.0f, std::min(w, 1.0f)) * 255 + 1.0f / 1024); };
    const unsigned a = weight((rightCell - right) + fix);
    const unsigned b = weight((left - leftCell) + fix);
    put(L, detail::Mix(colour, get(L), a));
    put(R, detail::Mix(colour, atR, b));
}

void HSpan(CPlotter& plot, float x, long long y, uint32_t colour, float width)
{
    if (y < 0 || y >= plot.Height())
        return;
    Span(
        x, width, colour, plot.Width(), [&](long long c) { return plot.Get(c, y); },
        [&](long long c, uint32_t v) { plot.Put(c, y, v); });
}

void VSpan(CPlotter& plot, long long x, float y, uint32_t colour, float width)
{
    if (x < 0 || x >= plot.Width())
        return;
    Span(
        y, width, colour, plot.Height(), [&](long long c) { return plot.Get(x, c); },
        [&](long long c, uint32_t v) { plot.Put(x, c, v); });
}

// [lo, hi] cut to [0, limit - 1].
bool Clip(long long& lo, long long& hi, long long limit)
{
    lo = std::max(lo, 0LL);
    hi = std::min(hi, limit - 1);
    return lo <= hi;
}

float SquareOf(long long i)
{
    const float f = static_cast<float>(i);
    return f * f;
}

} // namespace

unsigned long CDCEx::MixColors(unsigned long c1, unsigned long c2, unsigned char alpha)
{
    if (alpha == 0)
        return c2;
    if (alpha == 255)
        return c1;
    return detail::Mix(static_cast<uint32_t>(c1), static_cast<uint32_t>(c2), alpha);
}

void CDCEx::SetHPixel(float x, int y, unsigned long colorref, float width)
{
    CPlotter plot(m_dc, detail::SwapRedBlue(colorref), 255);
    if (plot.Usable())
        HSpan(plot, x, y, detail::SwapRedBlue(colorref), width);
}

void CDCEx::SetVPixel(int x, float y, unsigned long colorref, float width)
{
    CPlotter plot(m_dc, detail::SwapRedBlue(colorref), 255);
    if (plot.Usable())
        VSpan(plot, x, y, detail::SwapRedBlue(colorref), width);
}

void CDCEx::DrawSmoothLine(POINT p1, POINT p2, unsigned long colorref, float width)
{
    const uint32_t colour = detail::SwapRedBlue(colorref);
    CPlotter plot(m_dc, colour, 255);
    if (!plot.Usable())
        return;
    const long long x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    long long ylo = std::min(y1, y2), yhi = std::max(y1, y2), xlo = std::min(x1, x2), xhi = std::max(x1, x2);
    if (x1 == x2)
    {
        if (Clip(ylo, yhi, plot.Height()))
            for (long long y = ylo; y <= yhi; ++y)
                HSpan(plot, static_cast<float>(x1), y, colour, width);
        return;
    }
    if (y1 == y2)
    {
        if (Clip(xlo, xhi, plot.Width()))
            for (long long x = xlo; x <= xhi; ++x)
                VSpan(plot, x, static_cast<float>(y1), colour, width);
        return;
    }
    const float k = static_cast<float>(y1 - y2) / static_cast<float>(x1 - x2);
    const float b = static_cast<float>(y1) - static_cast<float>(x1) * k;
    if (xhi - xlo < yhi - ylo)
    {
        if (Clip(ylo, yhi, plot.Height()))
            for (long long y = ylo; y <= yhi; ++y)
                HSpan(plot, (static_cast<float>(y) - b) / k, y, colour, width);
    }
    else if (Clip(xlo, xhi, plot.Width()))
        for (long long x = xlo; x <= xhi; ++x)
            VSpan(plot, x, static_cast<float>(x) * k + b, colour, width);
}

void CDCEx::DrawSmoothFilledCircle(POINT center, float radius, unsigned long colorref, unsigned char alpha)
{
    const uint32_t colour = detail::SwapRedBlue(colorref);
    CPlotter plot(m_dc, colour, alpha);
    const float r = std::min(std::fabs(radius), kMaxExtent);
    if (!plot.Usable() || !(r >= 0))
        return;
    const long long cx = center.x, cy = center.y;
    const float r2 = r * r;
    const long long n = Nearest(std::sqrt(r2 * 0.5));
    const COffsets offsets(cx, cy, plot.Width(), plot.Height());
    const auto xOf = [r2](long long i) { return std::sqrt(std::max(0.0f, r2 - SquareOf(i))); };
    // Opaque discs of moderate size: the solid pixels are stores that no later pass reads, so they are
    // written row by row. A pixel with the smaller distance i and the larger j from the centre is solid
    // when i <= n and i <= j <= m(i) = floor(x(i)); on row t those pixels form one run, |dx| <= m(t) when
    // the diagonal pixel (t, t) is solid, else |dx| <= the largest s <= min(t, n) with m(s) >= t. The edge
    // blends follow in the order of the passes. An edge that a later pass covers with a solid pixel ends
    // up as the colour either way; only a colour with a top byte would differ, so it takes the general path.
    const bool byRows = alpha == 255 && (colour >> 24) == 0 && n <= 65536;
    if (byRows)
    {
        std::vector<long long> m(static_cast<size_t>(n) + 1);
        for (long long s = 0; s <= n; ++s)
            m[static_cast<size_t>(s)] = static_cast<long long>(std::floor(xOf(s)));
        const long long extent = m[0];
        for (long long y = std::max(0LL, cy - extent), last = std::min(plot.Height() - 1, cy + extent);
             y <= last; ++y)
        {
            const long long t = y > cy ? y - cy : cy - y;
            long long span = -1;
            if (t <= n && m[static_cast<size_t>(t)] >= t)
                span = m[static_cast<size_t>(t)];
            else
                for (long long lo = 0, hi = std::min(t, n); lo <= hi;)
                {
                    const long long mid = lo + (hi - lo) / 2;
                    if (m[static_cast<size_t>(mid)] >= t)
                        span = mid, lo = mid + 1;
                    else
                        hi = mid - 1;
                }
            if (span >= 0)
                plot.HRun(y, cx - span, cx + span);
        }
    }
    for (long long i = offsets.AtOrBelow(n); i >= 0; i = offsets.AtOrBelow(i - 1))
    {
        const float x = xOf(i);
        const long long m = static_cast<long long>(std::floor(x));
        if (!byRows)
        {
            if (i == 0)
            {
                plot.Body(cx, cy, 0, 1, m);
                plot.Plot(cx, cy);
            }
            else
                plot.Body(cx, cy, i, i, m);
        }
        if (x != std::floor(x))
            plot.Edge(cx, cy, i, m + 1, static_cast<unsigned>(Nearest((x - static_cast<float>(m)) * 255.0f)));
    }
}

void CDCEx::DrawSmoothCircle(POINT center, float radius, unsigned long colorref, float width,
                             unsigned char alpha)
{
    CPlotter plot(m_dc, detail::SwapRedBlue(colorref), alpha);
    const float r = std::min(std::fabs(radius), kMaxExtent),
                half = std::min(std::fabs(width), kMaxExtent) * 0.5f;
    if (!plot.Usable() || !(r >= 0) || !(half >= 0))
        return;
    const long long cx = center.x, cy = center.y;
    const float inner = r > half ? r - half : 0.0f, inner2 = inner * inner, outer2 = (r + half) * (r + half);
    const double d = std::sqrt(inner2 * 0.5);
    const long long n = Nearest(std::sqrt(outer2 * 0.5));
    if (n < 0)
        return;
    // The first pass (i = n) fixes the top of the solid part; pass k may not start below top - k.
    const long long top = static_cast<long long>(std::floor(std::sqrt(std::max(0.0f, outer2 - SquareOf(n)))));
    const COffsets offsets(cx, cy, plot.Width(), plot.Height());
    for (long long i = offsets.AtOrBelow(n); i >= 0; i = offsets.AtOrBelow(i - 1))
    {
        const long long k = n - i;
        const float xo = std::sqrt(std::max(0.0f, outer2 - SquareOf(i)));
        const float xi = inner2 - SquareOf(i) > 0 ? std::sqrt(inner2 - SquareOf(i)) : 0.0f;
        const long long mo = static_cast<long long>(std::floor(xo)),
                        mi = static_cast<long long>(std::ceil(xi));
        plot.Body(cx, cy, i, std::max(mi, top - k), mo);
        if (xo != std::floor(xo))
            plot.Edge(cx, cy, i, mo + 1,
                      static_cast<unsigned>(Nearest((xo - static_cast<float>(mo)) * 255.0f)));
        if (xi != std::floor(xi) && d < xi)
            plot.Edge(cx, cy, i, mi - 1,
                      static_cast<unsigned>(Nearest((static_cast<float>(mi) - xi) * 255.0f)));
    }
}

} // namespace ostrand
