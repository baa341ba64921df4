/* Host-side baseline of the drawing benchmark: the same discs and lines drawn by cairo (anti-aliased,
 * opaque colours, OVER) into a 1024 x 1024 ARGB32 image surface. Prints one line per figure:
 *     disc <radius> <best seconds> <pixels>     line <width> <best seconds> <pixels>
 * Built and run by bench/run_drawing_vs_cairo.sh; never part of the library. */
#define _POSIX_C_SOURCE 199309L
#include <cairo.h>
#include <stdio.h>
#include <time.h>

#include "drawing_shapes.h"

/* Processor time of the process: the machine may be shared, and the library's side measures the same. */
static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void Colour(cairo_t* cr, int k)
{
    cairo_set_source_rgb(cr, (k * 40 % 256) / 255.0, 0.5, (255 - k * 70 % 256) / 255.0);
}

int main(void)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, DRAWING_SIZE, DRAWING_SIZE);
    cairo_t* cr = cairo_create(surface);
    for (size_t d = 0; d < sizeof kDiscRadii / sizeof *kDiscRadii; ++d)
    {
        const int r = kDiscRadii[d], n = DiscCount(r);
        double best = 1e300;
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const double t0 = Now();
            for (int k = 0; k < n; ++k)
            {
                int x, y;
                DiscCentre(k, r, &x, &y);
                Colour(cr, k);
                cairo_new_path(cr);
                cairo_arc(cr, x + 0.5, y + 0.5, r, 0, 6.283185307179586);
                cairo_fill(cr);
            }
            cairo_surface_flush(surface);
            const double t = Now() - t0;
            best = t < best ? t : best;
        }
        printf("disc %d %.6f %.0f\n", r, best, n * 3.14159265358979 * r * r);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (size_t w = 0; w < sizeof kLineWidths / sizeof *kLineWidths; ++w)
    {
        const int width = kLineWidths[w], n = LineCount(width);
        double best = 1e300, pixels = 0;
        for (int k = 0; k < n; ++k)
            pixels += LinePixels(k, width);
        cairo_set_line_width(cr, width);
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const double t0 = Now();
            for (int k = 0; k < n; ++k)
            {
                int x1, y1, x2, y2;
                LineEnds(k, &x1, &y1, &x2, &y2);
                Colour(cr, k);
                cairo_new_path(cr);
                cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
                cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
                cairo_stroke(cr);
            }
            cairo_surface_flush(surface);
            const double t = Now() - t0;
            best = t < best ? t : best;
        }
        printf("line %d %.6f %.0f\n", width, best, pixels);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
