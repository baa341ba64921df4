// Drawing: anti-aliased discs and lines on a 1024 x 1024 surface, in megapixels per second, side by side
// with the same shapes drawn by cairo on the host in the same run (bench/run_drawing_vs_cairo.sh passes
// cairo's figures in OSTRAND_BENCH_CAIRO). Both sides count processor time, best of three. Without cairo's
// figures the benchmark says so and measures nothing.
#include "bench.h"

#include <ostrand/ui/CompatibleDC.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "drawing_shapes.h"

namespace
{

// "disc 4 0.0123 40000000\nline 1 ..." -> {"disc 4": seconds}
std::map<std::string, double> CairoFigures()
{
    std::map<std::string, double> figures;
    const char* text = std::getenv("OSTRAND_BENCH_CAIRO");
    std::istringstream in(text != nullptr ? text : "");
    std::string kind;
    int size = 0;
    double seconds = 0, pixels = 0;
    while (in >> kind >> size >> seconds >> pixels)
        figures[kind + " " + std::to_string(size)] = seconds;
    return figures;
}

// Processor time of the calling thread, as the cairo program measures its own: the machine may be shared.
double ThreadSeconds()
{
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t)
    { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(value(kernel) + value(user)) * 1e-7;
}

template <class F> double BestCpuOf(int repeats, F f)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i)
    {
        const double t0 = ThreadSeconds();
        f();
        best = std::min(best, ThreadSeconds() - t0);
    }
    return best;
}

unsigned long Colour(int k)
{
    return RGB(k * 40 % 256, 128, 255 - k * 70 % 256);
}

} // namespace

BENCHMARK("drawing: discs and lines against cairo")
{
    const std::map<std::string, double> cairo = CairoFigures();
    if (cairo.empty())
    {
        std::printf("skipped: no cairo figures (run bench/run_drawing_vs_cairo.sh)\n");
        return;
    }
    const HDC screen = ::GetDC(NULL);
    ostrand::CCompatibleDC surface;
    if (!surface.Create(screen, SIZE{DRAWING_SIZE, DRAWING_SIZE}))
    {
        std::printf("skipped: no surface\n");
        ::ReleaseDC(NULL, screen);
        return;
    }
    ostrand::CDCEx dc(surface);
    const auto report = [&](const std::string& name, double seconds, double pixels)
    {
        const auto found = cairo.find(name);
        if (found == cairo.end())
            return;
        const double ours = pixels / seconds / 1e6, theirs = pixels / found->second / 1e6;
        std::printf("%-8s %9.1f Mpx/s   cairo %9.1f Mpx/s   throughput ratio %.2f\n", name.c_str(), ours,
                    theirs, ours / theirs);
    };
    for (int r : kDiscRadii)
    {
        const int n = DiscCount(r);
        const double seconds = bench::BestOf(
            3,
            [&]
            {
                for (int k = 0; k < n; ++k)
                {
                    int x, y;
                    DiscCentre(k, r, &x, &y);
                    dc.DrawSmoothFilledCircle(POINT{x, y}, static_cast<float>(r), Colour(k), 255);
                }
            });
        report("disc " + std::to_string(r), seconds, n * 3.14159265358979 * r * r);
    }
    for (int width : kLineWidths)
    {
        const int n = LineCount(width);
        double pixels = 0;
        for (int k = 0; k < n; ++k)
            pixels += LinePixels(k, width);
        const double seconds = bench::BestOf(
            3,
            [&]
            {
                for (int k = 0; k < n; ++k)
                {
                    int x1, y1, x2, y2;
                    LineEnds(k, &x1, &y1, &x2, &y2);
                    dc.DrawSmoothLine(POINT{x1, y1}, POINT{x2, y2}, Colour(k), static_cast<float>(width));
                }
            });
        report("line " + std::to_string(width), seconds, pixels);
    }
    bench::Keep(surface.GetPixelBGR(512, 512));
    ::ReleaseDC(NULL, screen);
}
