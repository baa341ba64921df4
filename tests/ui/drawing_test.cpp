#include <ostrand/ui/CompatibleDC.h>
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>
#include "Png.h"
#include "Pictures.h"

using namespace ostrand;

namespace
{

const unsigned long kWhite = 0xFFFFFF;

// A black surface of w x h on the screen DC.
struct Surface
{
    Surface(int w, int h) : screen(::GetDC(NULL)) { created = dc.Create(screen, SIZE{w, h}); }
    ~Surface() { ::ReleaseDC(NULL, screen); }
    std::vector<uint32_t> Pixels() const
    {
        return std::vector<uint32_t>(dc.GetBits(),
                                     dc.GetBits() + dc.GetBitmapSize().cx * dc.GetBitmapSize().cy);
    }
    HDC screen;
    CCompatibleDC dc;
    bool created;
};

// White drawn over black, one character per pixel and rows split by spaces: '.' black, '#' white, a
// letter the grey level of the blend weight it stands for.
uint32_t Level(char c)
{
    static const std::string letters = "agtkhsqbdec";
    static const unsigned weights[] = {30, 63, 15, 42, 127, 191, 212, 118, 68, 165, 223};
    const unsigned v = c == '#' ? 255 : c == '.' ? 0 : weights[letters.find(c)];
    return v << 16 | v << 8 | v;
}

std::vector<uint32_t> Picture(const std::string& rows)
{
    std::vector<uint32_t> pixels;
    for (char c : rows)
        if (c != ' ')
            pixels.push_back(Level(c));
    return pixels;
}

} // namespace

TEST(CDCExTest, MixColorsWeighsEachChannelAndKeepsTheEndsUnchanged)
{
    struct Row
    {
        unsigned long c1, c2;
        unsigned char alpha;
        unsigned long expected;
    } rows[] = {
        {0x0000FF, 0xFF0000, 128, 0x7F007F},     // halves, truncated (the general formula gives 0x80)
        {0x12345678, 0xAB000000, 0, 0xAB000000}, // alpha 0: the second colour with its top byte
        {0x12345678, 0xAB000000, 255, 0x12345678}, {0x102030, 0x405060, 200, 0x1A2A3A},
        {0xFF0000FF, 0x00FF0000, 100, 0x009B0064}, // the top byte of a blend is 0
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, CDCEx::MixColors(r.c1, r.c2, r.alpha))
            << std::hex << r.c1 << " " << int(r.alpha);
}

TEST(CCompatibleDCTest, CreatePixelsCommitAndResample)
{
    Surface s(5, 3), target(8, 8);
    ASSERT_TRUE(s.created && target.created);
    s.dc.SetPixel(1, 2, RGB(1, 2, 3), 255);
    EXPECT_EQ(0x010203u, s.dc.GetPixelBGR(1, 2));
    EXPECT_TRUE(s.dc.Create(s.screen, SIZE{5, 3}));
    EXPECT_EQ(unsigned(RGB(1, 2, 3)), s.dc.GetPixel(1, 2)) << "the same DC and size re-created the surface";
    for (const SIZE& bad : {SIZE{0, 3}, SIZE{3, -1}, SIZE{100000, 100000}, SIZE{LONG_MAX, 1}})
        EXPECT_FALSE(s.dc.Create(s.screen, bad)) << bad.cx << " x " << bad.cy;
    EXPECT_FALSE(s.dc.Create(NULL, SIZE{4, 4}));
    EXPECT_TRUE(s.dc.GetBits() == nullptr && s.dc.GetBitmap() == NULL && !s.dc.ReleaseBitmap());
    EXPECT_FALSE(s.dc.ResampleDown(2) || s.dc.Commit(target.dc, SIZE{1, 1}, SIZE{1, 1}, 0, 0));
    s.dc.SetPixel(0, 0, kWhite, 255); // nothing to write into
    EXPECT_EQ(0u, s.dc.GetPixel(0, 0));
    ASSERT_TRUE(s.dc.Create(s.screen, SIZE{5, 3}));
    EXPECT_EQ(0u, s.dc.GetPixel(1, 2)) << "a new surface starts black";
    for (const POINT& p : {POINT{-1, 0}, POINT{5, 0}, POINT{0, 3}, POINT{INT_MIN, INT_MAX}})
    {
        s.dc.SetPixel(p.x, p.y, kWhite, 255);
        s.dc.SetPixelBGR(p.x, p.y, kWhite, 128);
        EXPECT_EQ(0u, s.dc.GetPixel(p.x, p.y));
    }
    EXPECT_EQ(std::vector<uint32_t>(15, 0), s.Pixels());
    s.dc.SetPixel(0, 0, kWhite, 0);
    s.dc.SetPixel(1, 0, RGB(255, 0, 0), 128);
    s.dc.SetPixelBGR(2, 0, 0x00FF00, 255);
    s.dc.SetPixelBGR(2, 0, 0x0000FF, 51);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x7F0000, 0x00CC33}),
              std::vector<uint32_t>(s.dc.GetBits(), s.dc.GetBits() + 3));
    EXPECT_TRUE(s.dc.Commit(target.dc, SIZE{5, 3}, SIZE{5, 3}, 2, 1));
    ::GdiFlush();
    EXPECT_EQ(0x00CC33u, target.dc.GetPixelBGR(4, 1));
    EXPECT_TRUE(s.dc.Commit(target.dc, SIZE{8, 8}, SIZE{1, 1}, 0, 0)) << "stretched";
    ::GdiFlush();
    EXPECT_EQ(std::vector<uint32_t>(64, 0), target.Pixels());
    const HDC other = ::CreateCompatibleDC(s.screen);
    EXPECT_TRUE(::SelectObject(other, s.dc.GetBitmap()) != NULL) << "the lent DIB was still selected";
    ::DeleteDC(other);
    EXPECT_TRUE(s.dc.ReleaseBitmap());

    // blue 10x + y, green 20y, red 100 + x; two 2 x 2 blocks average into (0, 0) and (1, 0)
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            s.dc.SetPixelBGR(x, y, (100u + x) << 16 | (20u * y) << 8 | (10u * x + y), 255);
    std::vector<uint32_t> expected = s.Pixels();
    EXPECT_TRUE(s.dc.ResampleDown(1) && s.dc.ResampleDown(6));
    EXPECT_EQ(expected, s.Pixels()) << "factor 1 and a factor beyond the size change nothing";
    EXPECT_FALSE(s.dc.ResampleDown(0));
    EXPECT_TRUE(s.dc.ResampleDown(2));
    expected[0] = 100u << 16 | 10u << 8 | 5u; // blue (0 + 1 + 10 + 11) / 4, red 402 / 4
    expected[1] = 102u << 16 | 10u << 8 | 25u;
    EXPECT_EQ(expected, s.Pixels());
}

TEST(CDCExTest, SpansAreSolidInsideAndBlendTheirEdgeCells)
{
    struct Row
    {
        float centre, width;
        const char* cells;
    } rows[] = {
        {10.25f, 1, ".........g#s...."},
        {5, 1, "....h#h........."},
        {10.5f, 3, ".........####..."}, // edges on cell borders: no halo
        {0, 1, "#h.............."},     // the left neighbour lies outside
        {3, 0, "...#............"},
        {4.5f, 2, "...h##h........."},
        {8.25f, -0.5f, "........#h......"}, // a negative width counts as its size
        // A fractional width carries the same ink wherever its centre lies (1 + width cells' worth):
        // weighting each edge cell by the opposite edge made these 2.5 and 0.5, a dashed line.
        {10, 0.5f, ".........g#g...."},
        {10.5f, 0.5f, "..........ss...."},
    };
    for (const Row& r : rows)
        for (bool horizontal : {true, false})
        {
            Surface s(horizontal ? 16 : 1, horizontal ? 1 : 16);
            if (horizontal)
                CDCEx(s.dc).SetHPixel(r.centre, 0, kWhite, r.width);
            else
                CDCEx(s.dc).SetVPixel(0, r.centre, kWhite, r.width);
            EXPECT_EQ(Picture(r.cells), s.Pixels()) << r.centre << " width " << r.width << " " << horizontal;
        }
}

TEST(CDCExTest, LinesDiscsAndRingsPixelByPixel)
{
    struct Row
    {
        const char* what;
        void (*draw)(CDCEx&);
        const char* picture;
    } rows[] = {
        // clang-format off
        {"horizontal", [](CDCEx& d) { d.DrawSmoothLine({0, 2}, {3, 2}, kWhite, 1); },
         "....... hhhh... ####... hhhh... ....... ....... ......."},
        {"vertical", [](CDCEx& d) { d.DrawSmoothLine({2, 4}, {2, 1}, kWhite, 1); },
         "....... .h#h... .h#h... .h#h... .h#h... ....... ......."},
        {"steep, x = (y + 3) / 3", [](CDCEx& d) { d.DrawSmoothLine({1, 0}, {3, 6}, kWhite, 1); },
         "h#h.... k#q.... .q#k... .h#h... .k#q... ..q#k.. ..h#h.."},
        {"shallow, y = x / 3, clipped above", [](CDCEx& d) { d.DrawSmoothLine({6, 2}, {0, 0}, kWhite, 1); },
         "##qhk.. hq###qh ..khq## .....kh ....... ....... ......."},
        {"disc of radius 0", [](CDCEx& d) { d.DrawSmoothFilledCircle({3, 3}, 0, kWhite, 255); },
         "....... ....... ....... ...#... ....... ....... ......."},
        // (1.118 - 1) x 255 gives 30 beside the corners, 0.5 x 255 gives 128 (a blend of halves) on the axes
        {"disc of radius 1.5", [](CDCEx& d) { d.DrawSmoothFilledCircle({3, 3}, 1.5f, kWhite, 255); },
         "....... ..aha.. .a###a. .h###h. .a###a. ..aha.. ......."},
        {"disc of radius -1.5 at alpha 128: the edge weight, then the alpha",
         [](CDCEx& d) { d.DrawSmoothFilledCircle({3, 3}, -1.5f, kWhite, 128); },
         "....... ..tgt.. .thhht. .ghhhg. .thhht. ..tgt.. ......."},
        // outer circle 4: sqrt(7), sqrt(12), sqrt(15) give 165, 118, 223; inner 2: 2 - sqrt(3) gives 68
        {"ring of radius 3 and width 2", [](CDCEx& d) { d.DrawSmoothCircle({4, 4}, 3, kWhite, 2, 255); },
         "..bc#cb.. .e#####e. b#######b c##d.d##c ###...### c##d.d##c b#######b .e#####e. ..bc#cb.."},
        // clang-format on
    };
    for (const Row& r : rows)
    {
        const std::string picture = r.picture;
        const int width = static_cast<int>(picture.find(' '));
        Surface s(width, static_cast<int>(picture.size() + 1) / (width + 1));
        CDCEx dc(s.dc);
        r.draw(dc);
        EXPECT_EQ(Picture(picture), s.Pixels()) << r.what;
    }
}

TEST(CDCExTest, DiscOfRadiusFiveAndRingEdgesMatchThePixelRule)
{
    // With i the smaller and j the larger distance from the centre, x = sqrtf(25 - i^2) and m = floor(x):
    // solid for i <= round(sqrt(12.5)) and i <= j <= m; an edge of weight round((x - m) x 255) at j = m + 1.
    Surface s(13, 13);
    CDCEx(s.dc).DrawSmoothFilledCircle(POINT{6, 6}, 5, kWhite, 255);
    std::vector<uint32_t> expected;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
        {
            const int i = std::min(std::abs(dx), std::abs(dy)), j = std::max(std::abs(dx), std::abs(dy));
            const float x = std::sqrt(25.0f - static_cast<float>(i * i));
            const int m = static_cast<int>(std::floor(x));
            const unsigned v = i > 4              ? 0
                               : j >= i && j <= m ? 255
                               : j == m + 1       ? std::lround((x - m) * 255.0f)
                                                  : 0;
            expected.push_back(v << 16 | v << 8 | v);
        }
    EXPECT_EQ(expected, s.Pixels());
    EXPECT_EQ(149u, s.dc.GetPixelBGR(8, 1) & 0xFF) << "(2, -5): 4.583 gives 149";
    // Ring 5, width 2: the inner edge of pass i = 2 (4 - sqrt(12) gives 137) lands on (3, -2); pass
    // i = 3 lies inside the inner circle's 45 degree distance and blends nothing there.
    Surface ring(13, 13);
    CDCEx(ring.dc).DrawSmoothCircle(POINT{6, 6}, 5, kWhite, 2, 255);
    EXPECT_EQ(137u, ring.dc.GetPixelBGR(9, 4) & 0xFF);
}

TEST(CDCExTest, OpaqueDiscsDrawnByRowsEqualThePointByPointWalk)
{
    // A colour with a top byte takes the pass-by-pass path; without one, an opaque disc is written by rows.
    for (float radius = 0; radius <= 40; radius += 0.25f)
        for (const POINT& c : {POINT{32, 32}, POINT{3, 60}, POINT{70, -5}})
        {
            Surface rows(64, 64), points(64, 64);
            for (Surface* s : {&rows, &points})
                for (int y = 0; y < 64; ++y)
                    CDCEx(s->dc).SetHPixel(31.5f, y, RGB(y * 4, 90, 255 - y * 4), 64);
            CDCEx(rows.dc).DrawSmoothFilledCircle(c, radius, RGB(200, 100, 50), 255);
            CDCEx(points.dc).DrawSmoothFilledCircle(c, radius, RGB(200, 100, 50) | 0x01000000, 255);
            std::vector<uint32_t> a = rows.Pixels(), b = points.Pixels();
            for (uint32_t& p : b)
                p &= 0xFFFFFF;
            ASSERT_EQ(b, a) << "radius " << radius << " at " << c.x << ", " << c.y;
        }
}

TEST(CDCExTest, ShapesAreClippedAtEveryEdgeAndAbsurdSizesAreSafe)
{
    // Near the edges of a small surface a shape equals the same region of it drawn unclipped on a larger one.
    const auto draw = [](CDCEx& dc, int o, int kind)
    {
        if (kind == 0)
            dc.DrawSmoothFilledCircle(POINT{2 + o, 6 + o}, 6.3f, kWhite, 200);
        else if (kind == 1)
            dc.DrawSmoothCircle(POINT{2 + o, 6 + o}, 5.5f, kWhite, 3, 255);
        else
            dc.DrawSmoothLine(POINT{-3 + o, kind * 2 + o}, POINT{9 + o, 11 - kind + o}, kWhite, kind + 0.5f);
    };
    for (int kind = 0; kind < 5; ++kind)
    {
        Surface small(8, 8), large(48, 48);
        CDCEx a(small.dc), b(large.dc);
        draw(a, 0, kind);
        draw(b, 20, kind);
        std::vector<uint32_t> crop;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                crop.push_back(large.dc.GetPixelBGR(20 + x, 20 + y));
        EXPECT_EQ(crop, small.Pixels()) << "shape " << kind;
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Surface s(16, 16);
    CDCEx dc(s.dc);
    dc.DrawSmoothFilledCircle(POINT{-10, 5}, 9, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{LONG_MAX, LONG_MIN}, 1e6f, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{5, 5}, nan, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{5, 5}, 3, kWhite, 0);
    dc.DrawSmoothCircle(POINT{26, 5}, 9, kWhite, 2, 255);
    dc.DrawSmoothCircle(POINT{5, 5}, 3, kWhite, nan, 255);
    dc.DrawSmoothLine(POINT{LONG_MIN, -2}, POINT{LONG_MAX, -2}, kWhite, 1);
    dc.DrawSmoothLine(POINT{LONG_MIN, LONG_MIN}, POINT{LONG_MAX, LONG_MAX - 100}, kWhite, nan);
    dc.SetHPixel(nan, 3, kWhite, 1);
    dc.SetHPixel(5, 16, kWhite, 1e30f);
    EXPECT_EQ(std::vector<uint32_t>(256, 0), s.Pixels()) << "far outside or of no size: nothing drawn";
    dc.DrawSmoothCircle(POINT{8, 8}, 3e30f, kWhite, -1e35f, 255); // any picture, but no hang
    dc.DrawSmoothCircle(POINT{INT_MIN, 8}, inf, kWhite, inf, 128);
    for (int kind = 0; kind < 3; ++kind)
    {
        Surface t(16, 16);
        CDCEx d(t.dc);
        if (kind == 0)
            d.DrawSmoothFilledCircle(POINT{8, 8}, inf, kWhite, 255);
        else if (kind == 1)
            d.DrawSmoothFilledCircle(POINT{-1000000, 8}, -3e9f, kWhite, 255);
        else
            d.DrawSmoothLine(POINT{8, LONG_MIN}, POINT{8, LONG_MAX}, kWhite, 1e30f);
        EXPECT_EQ(std::vector<uint32_t>(256, 0xFFFFFF), t.Pixels()) << "huge shape " << kind << " covers all";
    }
}

TEST(CDCExTest, PictureOfDiscsRingsAndLines)
{
    Surface s(256, 256);
    ASSERT_TRUE(s.created);
    CDCEx dc(s.dc);
    for (int y = 0; y < 256; ++y)
        dc.SetHPixel(127.5f, y, RGB(250, 248, 240), 256);
    const float widths[] = {0.5f, 1, 2, 3.5f, 6}, radii[] = {1.5f, 4, 9.5f, 17, 30};
    for (int k = 0; k < 5; ++k)
    {
        dc.DrawSmoothLine(POINT{10, 20 + 12 * k}, POINT{120, 30 + 25 * k}, RGB(20, 40, 160), widths[k]);
        dc.DrawSmoothLine(POINT{140 + 20 * k, 10}, POINT{150 + 22 * k, 120}, RGB(160, 30, 30), widths[k]);
        dc.DrawSmoothCircle(POINT{64, 190}, 8.0f + 10 * k, RGB(0, 110, 60), widths[k], 255);
        dc.DrawSmoothFilledCircle(POINT{150 + 18 * k, 150 + 18 * k}, radii[k], RGB(40 * k, 80, 200 - 30 * k),
                                  190);
    }
    dc.DrawSmoothFilledCircle(POINT{128, 134}, 10.5f, RGB(230, 150, 0), 255); // opaque: written by rows
    EXPECT_TRUE(
        testsupport::WritePng(testsupport::PicturePath(L"drawing.png"), s.dc.GetBits(), 256, 256, 256));
}
