// Matrix: determinant and gauss against Eigen's partial-pivot LU, the product against Eigen's, and the
// adjugate inverse against Eigen's inverse, in the same run. Every pair works on the same random
// matrix; the results are compared so that neither side is timed on something it did not compute.
#include "bench.h"

#include <ostrand/math/Matrix.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>

namespace
{

using ostrand::matrix;

struct Pair
{
    matrix ours;
    Eigen::MatrixXd theirs;
};

Pair RandomPair(size_t rows, size_t cols, unsigned seed)
{
    std::mt19937 rng(seed);
    // Unit variance over the whole row keeps determinants of order 500 finite.
    const double scale = std::sqrt(3.0 / static_cast<double>(cols));
    std::uniform_real_distribution<double> value(-scale, scale);
    Pair p{matrix(rows, cols), Eigen::MatrixXd(rows, cols)};
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j)
            p.theirs(i, j) = p.ours(i + 1, j + 1) = value(rng);
    return p;
}

// Repetitions so that one timed run of size n takes about a millisecond, short enough to fall between
// the preemptions of a loaded machine.
int Reps(size_t n)
{
    return n <= 10 ? 500 : n <= 50 ? 20 : 1;
}

// Best times of `f` and `g` over `repeats` rounds that run one after the other, so that both sides see
// the same load of a shared machine.
template <class F, class G> std::pair<double, double> BestOfBoth(int repeats, F f, G g)
{
    double bestF = 1e300, bestG = 1e300;
    for (int i = 0; i < repeats; ++i)
    {
        bestF = std::min(bestF, bench::BestOf(1, f));
        bestG = std::min(bestG, bench::BestOf(1, g));
    }
    return {bestF, bestG};
}

void Check(bool same, const char* what)
{
    if (!same)
        std::printf("  MISMATCH in %s\n", what);
}

} // namespace

BENCHMARK("matrix/determinant")
{
    for (size_t n : {10, 50, 200, 500})
    {
        const Pair a = RandomPair(n, n, 11 + static_cast<unsigned>(n));
        const int reps = Reps(n);
        double ours = 0.0, theirs = 0.0;
        const auto [t, b] = BestOfBoth(
            15,
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    ours = ostrand::determinant(a.ours);
            },
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    theirs = Eigen::PartialPivLU<Eigen::MatrixXd>(a.theirs).determinant();
            });
        Check(std::fabs(ours - theirs) <= 1e-8 * std::fabs(theirs), "determinant");
        char what[64];
        std::snprintf(what, sizeof(what), "determinant n=%u", unsigned(n));
        bench::Report(what, t / reps, b / reps, "Eigen PartialPivLU");
    }
}

BENCHMARK("matrix/gauss")
{
    for (size_t n : {10, 50, 200, 500})
    {
        const Pair a = RandomPair(n, n, 23 + static_cast<unsigned>(n));
        const Pair rhs = RandomPair(n, 1, 29 + static_cast<unsigned>(n));
        const int reps = Reps(n);
        matrix x;
        Eigen::VectorXd y;
        const auto [t, b] = BestOfBoth(
            15,
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    x = ostrand::gauss(a.ours, rhs.ours);
            },
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    y = a.theirs.partialPivLu().solve(rhs.theirs);
            });
        double diff = 0.0;
        for (size_t i = 0; i < n; ++i)
            diff = std::max(diff, std::fabs(x(i + 1, 1) - y(i)));
        Check(diff <= 1e-8 * y.norm(), "gauss");
        char what[64];
        std::snprintf(what, sizeof(what), "gauss n=%u", unsigned(n));
        bench::Report(what, t / reps, b / reps, "Eigen PartialPivLU solve");
    }
}

BENCHMARK("matrix/product")
{
    for (size_t n : {200, 500})
    {
        const Pair a = RandomPair(n, n, 31);
        const Pair b = RandomPair(n, n, 37);
        matrix c;
        Eigen::MatrixXd d(n, n);
        const auto [t, base] = BestOfBoth(
            n >= 500 ? 11 : 41, [&] { c = a.ours * b.ours; }, [&] { d.noalias() = a.theirs * b.theirs; });
        Check(std::fabs(c(n, n) - d(n - 1, n - 1)) <= 1e-12 * n, "product");
        char what[64];
        std::snprintf(what, sizeof(what), "product %ux%u", unsigned(n), unsigned(n));
        bench::Report(what, t, base, "Eigen product");
    }
}

// The adjugate costs n^2 determinants of order n - 1, O(n^5): the ratio grows with n.
BENCHMARK("matrix/invert")
{
    for (size_t n : {8, 10, 12})
    {
        const Pair a = RandomPair(n, n, 41 + static_cast<unsigned>(n));
        const int reps = 200;
        matrix inv;
        Eigen::MatrixXd theirs;
        const auto [t, b] = BestOfBoth(
            15,
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    inv = ostrand::invert(a.ours);
            },
            [&]
            {
                for (int r = 0; r < reps; ++r)
                    theirs = a.theirs.inverse();
            });
        Check(std::fabs(inv(1, 1) - theirs(0, 0)) <= 1e-9 * std::fabs(theirs(0, 0)), "invert");
        char what[64];
        std::snprintf(what, sizeof(what), "invert n=%u", unsigned(n));
        bench::Report(what, t / reps, b / reps, "Eigen inverse");
    }
}
