#include <ostrand/ui/CompatibleDC.h>
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>
#include "Png.h"
#include "ui_test_util.h"

using namespace ostrand;

namespace
{

const unsigned long kWhite = 0xFFFFFF;

// A black surface of w x h on the screen DC.
struct Surface
{
    Surface(int w, int h)
    {
        screen = ::GetDC(NULL);
        created = dc.Create(screen, SIZE{w, h});
    }
    ~Surface() { ::ReleaseDC(NULL, screen); }
    std::vector<uint32_t> Pixels() const
    {
        const SIZE s = dc.GetBitmapSize();
        return std::vector<uint32_t>(dc.GetBits(), dc.GetBits() + s.cx * s.cy);
    }
    HDC screen;
    CCompatibleDC dc;
    bool created;
};

// Grey level v of white drawn over black: every channel v.
uint32_t Grey(unsigned v)
{
    return v << 16 | v << 8 | v;
}

// Rows of characters around a centre: '.' untouched, '#' solid white, a letter a grey level from `levels`.
void ExpectPicture(const Surface& s, int cx, int cy, const std::vector<std::string>& rows,
                   const std::map<char, unsigned>& levels, const char* what)
{
    const int half = static_cast<int>(rows.size()) / 2;
    std::vector<uint32_t> expected(s.Pixels().size(), 0);
    const int width = s.dc.GetBitmapSize().cx;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
        {
            const char c = rows[dy + half][dx + half];
            expected[(cy + dy) * width + cx + dx] = c == '.' ? 0 : c == '#' ? 0xFFFFFF : Grey(levels.at(c));
        }
    EXPECT_EQ(expected, s.Pixels()) << what;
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
        {0x12345678, 0xAB000000, 255, 0x12345678},
        {0xFFFFFF, 0x000000, 63, 0x3F3F3F},
        {0x102030, 0x405060, 200, 0x1A2A3A},
        {0xFF0000FF, 0x00FF0000, 100, 0x009B0064}, // the top byte of a blend is 0
        {0x000001, 0x000002, 1, 0x000001},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, CDCEx::MixColors(r.c1, r.c2, r.alpha))
            << std::hex << r.c1 << " " << r.c2 << " " << int(r.alpha);
}

TEST(CCompatibleDCTest, CreateKeepsTheDrawingOnlyForTheSameDCAndSize)
{
    Surface s(4, 3);
    ASSERT_TRUE(s.created);
    s.dc.SetPixel(1, 2, RGB(1, 2, 3), 255);
    EXPECT_EQ(0x010203u, s.dc.GetPixelBGR(1, 2));
    EXPECT_EQ(unsigned(RGB(1, 2, 3)), s.dc.GetPixel(1, 2));
    EXPECT_TRUE(s.dc.Create(s.screen, SIZE{4, 3}));
    EXPECT_EQ(unsigned(RGB(1, 2, 3)), s.dc.GetPixel(1, 2)) << "the same DC and size re-created the surface";
    EXPECT_TRUE(s.dc.Create(s.screen, SIZE{5, 3}));
    EXPECT_EQ(0u, s.dc.GetPixel(1, 2));
    EXPECT_EQ(5, s.dc.GetBitmapSize().cx);
    const RECT r = s.dc.GetBitmapRect();
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 5 && r.bottom == 3);
    const SIZE bad[] = {{0, 0}, {0, 3}, {3, -1}, {-5, -5}, {100000, 100000}, {LONG_MAX, 1}};
    for (const SIZE& size : bad)
    {
        EXPECT_FALSE(s.dc.Create(s.screen, size)) << size.cx << " x " << size.cy;
        EXPECT_TRUE(s.dc.GetBits() == nullptr || s.dc.GetBitmapSize().cx == 5);
    }
    EXPECT_FALSE(s.dc.Create(NULL, SIZE{4, 4}));
    CCompatibleDC never;
    never.SetPixel(0, 0, kWhite, 255);
    EXPECT_EQ(0u, never.GetPixel(0, 0));
    EXPECT_FALSE(never.ResampleDown(2));
    EXPECT_FALSE(never.Commit(s.screen, SIZE{1, 1}, SIZE{1, 1}, 0, 0));
    EXPECT_TRUE(never.GetBitmap() == NULL);
    EXPECT_FALSE(never.ReleaseBitmap());
    CDCEx(never).DrawSmoothFilledCircle(POINT{0, 0}, 3, kWhite, 255); // nothing to draw into
}

TEST(CCompatibleDCTest, PixelWritesOutsideAreIgnoredAndAlphaBlends)
{
    Surface s(3, 2);
    ASSERT_TRUE(s.created);
    const POINT outside[] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {INT_MIN, INT_MIN}, {INT_MAX, 1}};
    for (const POINT& p : outside)
    {
        s.dc.SetPixel(p.x, p.y, kWhite, 255);
        s.dc.SetPixelBGR(p.x, p.y, kWhite, 128);
        EXPECT_EQ(0u, s.dc.GetPixel(p.x, p.y));
    }
    EXPECT_EQ(std::vector<uint32_t>(6, 0), s.Pixels());
    s.dc.SetPixel(0, 0, kWhite, 0);
    s.dc.SetPixel(1, 0, RGB(255, 0, 0), 128);
    s.dc.SetPixelBGR(2, 1, 0x00FF00, 255);
    s.dc.SetPixelBGR(2, 1, 0x0000FF, 51);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x7F0000, 0, 0, 0, 0x00CC33}), s.Pixels());
}

TEST(CCompatibleDCTest, CommitBlitsAndTheBitmapCanBeLent)
{
    Surface s(4, 4), target(8, 8);
    ASSERT_TRUE(s.created && target.created);
    s.dc.SetPixel(0, 0, RGB(10, 20, 30), 255);
    s.dc.SetPixel(3, 3, RGB(40, 50, 60), 255);
    EXPECT_TRUE(s.dc.Commit(target.dc, SIZE{4, 4}, SIZE{4, 4}, 2, 1));
    ::GdiFlush();
    EXPECT_EQ(unsigned(RGB(10, 20, 30)), target.dc.GetPixel(2, 1));
    EXPECT_EQ(unsigned(RGB(40, 50, 60)), target.dc.GetPixel(5, 4));
    EXPECT_FALSE(s.dc.Commit(NULL, SIZE{4, 4}, SIZE{4, 4}, 0, 0));
    // Stretched: a source of 1 x 1 fills the 8 x 8 target.
    EXPECT_TRUE(s.dc.Commit(target.dc, SIZE{8, 8}, SIZE{1, 1}, 0, 0));
    ::GdiFlush();
    EXPECT_EQ(unsigned(RGB(10, 20, 30)), target.dc.GetPixel(7, 7));
    const HBITMAP lent = s.dc.GetBitmap();
    ASSERT_TRUE(lent != NULL);
    HDC other = ::CreateCompatibleDC(s.screen);
    const HGDIOBJ old = ::SelectObject(other, lent);
    EXPECT_TRUE(old != NULL) << "the DIB was still selected into the surface's DC";
    ::SelectObject(other, old);
    ::DeleteDC(other);
    EXPECT_TRUE(s.dc.ReleaseBitmap());
    EXPECT_TRUE(s.dc.Commit(target.dc, SIZE{4, 4}, SIZE{4, 4}, 0, 0));
}

TEST(CCompatibleDCTest, ResampleDownAveragesBlocksIntoTheTopLeft)
{
    Surface s(5, 3);
    ASSERT_TRUE(s.created);
    // blue 10x + y, green 20y, red 100 + x
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            s.dc.SetPixelBGR(x, y, (100u + x) << 16 | (20u * y) << 8 | (10u * x + y), 255);
    std::vector<uint32_t> expected = s.Pixels();
    EXPECT_TRUE(s.dc.ResampleDown(1));
    EXPECT_TRUE(s.dc.ResampleDown(6)) << "a factor beyond the size changes nothing";
    EXPECT_EQ(expected, s.Pixels());
    EXPECT_FALSE(s.dc.ResampleDown(0));
    EXPECT_TRUE(s.dc.ResampleDown(2));
    expected[0] = 100u << 16 | 10u << 8 | 5u; // blue (0 + 1 + 10 + 11) / 4, red 401 / 4
    expected[1] = 102u << 16 | 10u << 8 | 25u;
    EXPECT_EQ(expected, s.Pixels());
}

TEST(CDCExTest, SpansAreSolidInsideAndBlendTheirEdgeColumns)
{
    struct Row
    {
        float centre, width;
        std::map<int, unsigned> levels; // cell -> grey level; every other cell stays black
    } rows[] = {
        {10.25f, 1, {{9, 63}, {10, 255}, {11, 191}}},
        {5, 1, {{4, 127}, {5, 255}, {6, 127}}},
        {10.5f, 3, {{9, 255}, {10, 255}, {11, 255}, {12, 255}}}, // edges on cell borders: no halo
        {0, 1, {{0, 255}, {1, 127}}},                            // the left neighbour lies outside
        {3, 0, {{3, 255}}},
        {4.5f, 2, {{3, 127}, {4, 255}, {5, 255}, {6, 127}}},
        {8.25f,
         -0.5f,
         {{8, 127}}}, // left 8.5, right 8: no solid cell; the right cell is read before the left is written
    };
    for (const Row& r : rows)
        for (bool horizontal : {true, false})
        {
            Surface s(16, 16);
            ASSERT_TRUE(s.created);
            CDCEx dc(s.dc);
            std::vector<uint32_t> expected(256, 0);
            for (const auto& cell : r.levels)
                expected[horizontal ? 7 * 16 + cell.first : cell.first * 16 + 7] = Grey(cell.second);
            if (horizontal)
                dc.SetHPixel(r.centre, 7, kWhite, r.width);
            else
                dc.SetVPixel(7, r.centre, kWhite, r.width);
            EXPECT_EQ(expected, s.Pixels()) << r.centre << " width " << r.width << (horizontal ? " H" : " V");
        }
}

TEST(CDCExTest, LinesDrawBothEndsAlongTheMajorAxis)
{
    struct Row
    {
        POINT p1, p2;
        std::vector<std::string> picture; // 8 x 8, top row first
    } rows[] = {
        {{0, 5},
         {3, 5},
         {"........", "........", "........", "........", "pppp....", "####....", "pppp....", "........"}},
        {{2, 4},
         {2, 1},
         {"........", ".p#p....", ".p#p....", ".p#p....", ".p#p....", "........", "........", "........"}},
        // steep: x = (y + 3) / 3
        {{1, 0},
         {3, 6},
         {"p#p.....", "k#q.....", ".q#k....", ".p#p....", ".k#q....", "..q#k...", "..p#p...", "........"}},
        // shallow: y = x / 3, the rows above the surface clipped
        {{6, 2},
         {0, 0},
         {"##qpk...", "pq###qp.", "..kpq##.", ".....kp.", "........", "........", "........", "........"}},
    };
    const std::map<char, unsigned> levels = {{'p', 127}, {'k', 42}, {'q', 212}};
    for (const Row& r : rows)
    {
        Surface s(8, 8);
        ASSERT_TRUE(s.created);
        CDCEx(s.dc).DrawSmoothLine(r.p1, r.p2, kWhite, 1);
        std::vector<uint32_t> expected;
        for (const std::string& line : r.picture)
            for (char c : line)
                expected.push_back(c == '.' ? 0 : c == '#' ? 0xFFFFFF : Grey(levels.at(c)));
        EXPECT_EQ(expected, s.Pixels()) << r.p1.x << "," << r.p1.y << " - " << r.p2.x << "," << r.p2.y;
    }
}

TEST(CDCExTest, DiscsOfRadiusZeroAndOneAndAHalf)
{
    Surface s(7, 7);
    ASSERT_TRUE(s.created);
    CDCEx dc(s.dc);
    dc.DrawSmoothFilledCircle(POINT{3, 3}, 0, kWhite, 255);
    ExpectPicture(s, 3, 3, {"...", ".#.", "..."}, {}, "radius 0");
    dc.DrawSmoothFilledCircle(POINT{3, 3}, 1.5f, kWhite, 255);
    // Edges: (1.118 - 1) x 255 gives 30 beside the corners, 0.5 x 255 gives 128 (a blend of halves) on
    // the axes.
    const std::vector<std::string> disc = {".aha.", "a###a", "h###h", "a###a", ".aha."};
    ExpectPicture(s, 3, 3, disc, {{'a', 30}, {'h', 127}}, "radius 1.5");
    Surface t(7, 7);
    CDCEx(t.dc).DrawSmoothFilledCircle(POINT{3, 3}, -1.5f, kWhite, 128);
    ExpectPicture(t, 3, 3, {".aga.", "ahhha", "ghhhg", "ahhha", ".aga."}, {{'a', 15}, {'g', 63}, {'h', 127}},
                  "radius -1.5 at alpha 128: the edge weight, then the overall alpha");
}

TEST(CDCExTest, DiscOfRadiusFiveMatchesThePixelRule)
{
    // The rule per pixel: with i the smaller and j the larger distance from the centre, x = sqrtf(25 -
    // i^2) and m = floor(x), the pixel is solid for i <= round(sqrt(12.5)) and i <= j <= m, and an edge of
    // weight round((x - m) * 255) for j = m + 1 when x has a fraction.
    Surface s(13, 13);
    ASSERT_TRUE(s.created);
    CDCEx(s.dc).DrawSmoothFilledCircle(POINT{6, 6}, 5, kWhite, 255);
    std::vector<uint32_t> expected(169, 0);
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
        {
            const int i = std::min(std::abs(dx), std::abs(dy)), j = std::max(std::abs(dx), std::abs(dy));
            const float x = std::sqrt(25.0f - static_cast<float>(i * i));
            const int m = static_cast<int>(std::floor(x));
            uint32_t v = 0;
            if (i <= 4 && i <= j && j <= m)
                v = 0xFFFFFF;
            else if (i <= 4 && x != std::floor(x) && j == m + 1)
                v = Grey(static_cast<unsigned>(std::lround((x - m) * 255.0f)));
            expected[(dy + 6) * 13 + dx + 6] = v;
        }
    EXPECT_EQ(expected, s.Pixels());
    EXPECT_EQ(Grey(149), s.dc.GetPixelBGR(8, 1)) << "(2, -5): 4.583 gives 149";
    EXPECT_EQ(Grey(229), s.dc.GetPixelBGR(5, 11)) << "(-1, 5): 4.899 gives 229";
    EXPECT_EQ(0u, s.dc.GetPixelBGR(10, 10)) << "(4, 4) lies outside";
}

TEST(CDCExTest, RingOfRadiusThreeAndWidthTwo)
{
    Surface s(11, 11);
    ASSERT_TRUE(s.created);
    CDCEx(s.dc).DrawSmoothCircle(POINT{5, 5}, 3, kWhite, 2, 255);
    // Outer circle 4: sqrt(7), sqrt(12), sqrt(15) give 165, 118, 223; inner circle 2: 2 - sqrt(3) gives 68.
    const std::vector<std::string> ring = {"..bc#cb..", ".a#####a.", "b#######b", "c##d.d##c", "###...###",
                                           "c##d.d##c", "b#######b", ".a#####a.", "..bc#cb.."};
    ExpectPicture(s, 5, 5, ring, {{'a', 165}, {'b', 118}, {'c', 223}, {'d', 68}}, "ring 3, width 2");
}

TEST(CDCExTest, ShapesAreClippedAtEveryEdgeAndAbsurdSizesAreSafe)
{
    // A shape near the edges of a small surface equals the same region of the shape drawn unclipped on
    // a larger one.
    const auto draw = [](CDCEx& dc, int ox, int oy, int kind)
    {
        const POINT c{2 + ox, 6 + oy};
        switch (kind)
        {
        case 0:
            return dc.DrawSmoothFilledCircle(c, 6.3f, kWhite, 200);
        case 1:
            return dc.DrawSmoothCircle(c, 5.5f, kWhite, 3, 255);
        case 2:
            return dc.DrawSmoothLine(POINT{-3 + ox, -2 + oy}, POINT{9 + ox, 11 + oy}, kWhite, 4);
        default:
            return dc.DrawSmoothLine(POINT{-4 + ox, 7 + oy}, POINT{12 + ox, 1 + oy}, kWhite, 2.5f);
        }
    };
    for (int kind = 0; kind < 4; ++kind)
    {
        Surface small(8, 8), large(48, 48);
        CDCEx a(small.dc), b(large.dc);
        draw(a, 0, 0, kind);
        draw(b, 20, 20, kind);
        std::vector<uint32_t> crop;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                crop.push_back(large.dc.GetPixelBGR(20 + x, 20 + y));
        EXPECT_EQ(crop, small.Pixels()) << "shape " << kind;
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Surface s(16, 16);
    CDCEx dc(s.dc);
    // Far outside or of no size: nothing drawn.
    dc.DrawSmoothFilledCircle(POINT{-10, 5}, 9, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{LONG_MAX, LONG_MIN}, 1e6f, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{5, 5}, nan, kWhite, 255);
    dc.DrawSmoothFilledCircle(POINT{5, 5}, 3, kWhite, 0);
    dc.DrawSmoothCircle(POINT{26, 5}, 9, kWhite, 2, 255);
    dc.DrawSmoothCircle(POINT{5, 5}, 3, kWhite, nan, 255);
    dc.DrawSmoothLine(POINT{LONG_MIN, -2}, POINT{LONG_MAX, -2}, kWhite, 1);
    dc.DrawSmoothLine(POINT{LONG_MIN, LONG_MIN}, POINT{LONG_MAX, LONG_MAX - 100}, kWhite, nan);
    dc.SetHPixel(nan, 3, kWhite, 1);
    dc.SetVPixel(3, 5, kWhite, nan);
    dc.SetHPixel(5, 16, kWhite, 1e30f);
    EXPECT_EQ(std::vector<uint32_t>(256, 0), s.Pixels());
    // Huge: everything covered.
    CDCEx(s.dc).DrawSmoothCircle(POINT{8, 8}, 3e30f, kWhite, -1e35f, 255); // any picture, but no hang
    CDCEx(s.dc).DrawSmoothCircle(POINT{INT_MIN, 8}, inf, kWhite, inf, 128);
    for (int kind = 0; kind < 4; ++kind)
    {
        Surface t(16, 16);
        CDCEx d(t.dc);
        if (kind == 0)
            d.DrawSmoothFilledCircle(POINT{8, 8}, inf, kWhite, 255);
        else if (kind == 1)
            d.DrawSmoothFilledCircle(POINT{-1000000, 8}, -3e9f, kWhite, 255);
        else if (kind == 2)
            d.DrawSmoothLine(POINT{8, LONG_MIN}, POINT{8, LONG_MAX}, kWhite, 1e30f);
        else
            for (int y = 0; y < 16; ++y)
                d.SetHPixel(8, y, kWhite, inf);
        EXPECT_EQ(std::vector<uint32_t>(256, 0xFFFFFF), t.Pixels()) << "huge shape " << kind;
    }
}

TEST(CDCExTest, PictureOfDiscsRingsAndLines)
{
    Surface s(256, 256);
    ASSERT_TRUE(s.created);
    CDCEx dc(s.dc);
    for (int y = 0; y < 256; ++y)
        dc.SetHPixel(127.5f, y, RGB(250, 248, 240), 256);
    const float widths[] = {0.5f, 1, 2, 3.5f, 6};
    for (int k = 0; k < 5; ++k)
    {
        const float w = widths[k];
        dc.DrawSmoothLine(POINT{10, 20 + 12 * k}, POINT{120, 30 + 25 * k}, RGB(20, 40, 160), w);
        dc.DrawSmoothLine(POINT{140 + 20 * k, 10}, POINT{150 + 22 * k, 120}, RGB(160, 30, 30), w);
        dc.DrawSmoothCircle(POINT{64, 190}, 8.0f + 10 * k, RGB(0, 110, 60), w, 255);
    }
    const float radii[] = {1.5f, 4, 9.5f, 17, 30};
    for (int k = 0; k < 5; ++k)
        dc.DrawSmoothFilledCircle(POINT{150 + 18 * k, 150 + 18 * k}, radii[k], RGB(40 * k, 80, 200 - 30 * k),
                                  190);
    const std::wstring path = testsupport::PicturePath(L"drawing.png");
    EXPECT_TRUE(testsupport::WritePng(path, s.dc.GetBits(), 256, 256, 256))
        << std::string(path.begin(), path.end());
}
