/* The shapes of the drawing benchmark, shared by the library's benchmark and the host program that
 * draws them with cairo, so that both draw exactly the same discs and lines on a 1024 x 1024 surface. */
#ifndef OSTRAND_BENCH_DRAWING_SHAPES_H
#define OSTRAND_BENCH_DRAWING_SHAPES_H

#define DRAWING_SIZE 1024
/* About this many covered pixels per figure, so that every figure takes a similar time. */
#define DRAWING_PIXELS 20000000.0

static const int kDiscRadii[] = {4, 16, 64, 256};
static const int kLineWidths[] = {1, 3, 9};

/* Disc k of radius r: centres spread over the surface, the disc always fully inside. */
static inline void DiscCentre(int k, int r, int* x, int* y)
{
    const int span = DRAWING_SIZE - 2 * r - 2;
    *x = r + 1 + (k * 97) % span;
    *y = r + 1 + (k * 193) % span;
}

static inline int DiscCount(int r)
{
    const double area = 3.14159265358979 * r * r;
    return (int)(DRAWING_PIXELS / area) + 1;
}

/* Line k: from a point on the left half to one on the right half, steep and shallow ones mixed, 20 pixels
 * away from every edge. */
static inline void LineEnds(int k, int* x1, int* y1, int* x2, int* y2)
{
    *x1 = 20 + (k * 37) % 480;
    *y1 = 20 + (k * 101) % 984;
    *x2 = 524 + (k * 53) % 480;
    *y2 = 20 + (k * 211) % 984;
}

/* The pixels a line covers, counted the same way for both programs: its major-axis length times its
 * width. */
static inline double LinePixels(int k, int width)
{
    int x1, y1, x2, y2;
    LineEnds(k, &x1, &y1, &x2, &y2);
    const int dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    return (double)((dx > dy ? dx : dy) + 1) * width;
}

static inline int LineCount(int width)
{
    return (int)(DRAWING_PIXELS / (600.0 * width)) + 1;
}

#endif
