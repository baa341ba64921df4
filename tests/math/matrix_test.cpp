/*
 * Tests the matrix library's 1-based, row-major matrix: element access, resizing, arithmetic,
 * transposition, norm, determinant, Gaussian solving, inversion and the CMatrixException it
 * throws. Make and Random build the inputs, and Reference redoes the elimination one element at a
 * time so that determinants and solutions can be compared bit for bit with the library's.
 * ExpectMatrixError checks an exception's code, function, file and resource texts after a Clone
 * and rethrow. The remaining tests check hand-worked values, residuals of random systems, products
 * of determinants, and inputs with zeros, NaN and infinities.
 */
#include <ostrand/math/Matrix.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace ostrand;
using E = CMatrixException;

namespace
{

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Copies `values` row by row into the matrix's storage, relying on its row-major layout.
matrix Make(size_t rows, size_t cols, std::initializer_list<double> values)
{
    matrix m(rows, cols);
    std::copy(values.begin(), values.end(), m.data());
    return m;
}

// The elimination written out plainly, one element at a time (the column under each pivot included),
// then the determinant, or with `rhs` the back substitution. False for a row of zeros or a zero pivot.
bool Reference(const matrix& a, const matrix* rhs, double& det, std::vector<double>& x)
{
    // With a right-hand side, each row gets one more column, so the work is done on the augmented
    // matrix.
    const size_t n = a.rows(), w = rhs != nullptr ? n + 1 : n;
    std::vector<double> m(n * w);
    // 1-based element access into the row-major scratch copy.
    const auto M = [&](size_t i, size_t j) -> double& { return m[(i - 1) * w + (j - 1)]; };
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= w; ++j)
            M(i, j) = j <= n ? a(i, j) : (*rhs)(i, 1);
    // First pass: each row is divided by its entry of largest magnitude, sign kept, and the
    // determinant collects these factors; for [4, 7] the factor is 7. The strict > keeps the first
    // of equal magnitudes and never picks NaN, so an all-zero or all-NaN row fails here.
    det = 1.0;
    for (size_t i = 1; i <= n; ++i)
    {
        double p = 0.0;
        for (size_t j = 1; j <= n; ++j)
            p = std::fabs(M(i, j)) > std::fabs(p) ? M(i, j) : p;
        if (p == 0.0)
            return false;
        det = det * p;
        for (size_t j = 1; j <= w; ++j)
            M(i, j) = M(i, j) / p;
    }
    // Elimination: in column k the row with the largest magnitude on or below the diagonal is
    // found and, instead of being swapped, is added to row k, which leaves the determinant
    // unchanged.
    for (size_t k = 1; k < n; ++k)
    {
        size_t r = k;
        double largest = 0.0;
        for (size_t i = k; i <= n; ++i)
            if (std::fabs(M(i, k)) > largest)
                largest = std::fabs(M(r = i, k));
        // Runs only when another row is larger; if all candidates are 0, r stays k and the zero
        // test below fails.
        for (size_t j = k; r != k && j <= w; ++j)
            M(k, j) = M(k, j) + M(r, j);
        if (M(k, k) == 0.0)
            return false;
        for (size_t i = k + 1; i <= n; ++i)
        {
            // The update is written as an addition of (-f) times the pivot row so that each
            // element receives the same terms, in the same order, as the library.
            const double f = M(i, k) / M(k, k);
            for (size_t j = k; j <= w; ++j)
                M(i, j) = M(i, j) + (-f) * M(k, j);
        }
    }
    // The determinant is the product of the scale factors and the diagonal left after elimination.
    for (size_t k = 1; k <= n; ++k)
        det = det * M(k, k);
    // Index 0 is left unused so that x[i] matches row i.
    x.assign(n + 1, 0.0); // x[0] unused
    // Back substitution runs only with a right-hand side; the size_t index stops once it steps
    // from 1 to 0.
    for (size_t i = n; rhs != nullptr && i >= 1; --i)
    {
        double sum = 0.0;
        // The sum grows from +0.0 in ascending column order, as the library's must.
        for (size_t j = i + 1; j <= n; ++j)
            sum = sum + M(i, j) * x[j];
        x[i] = (M(i, n + 1) - sum) / M(i, i);
    }
    return true;
}

// Bitwise-style equality: two NaNs match, and +0.0 and -0.0 do not.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Elements uniform in [-1, 1); a share `zeros` of them 0, and one in `specials` NaN or infinite.
matrix Random(std::mt19937& rng, size_t rows, size_t cols, double zeros = 0.0, int specials = 0)
{
    // `unit` decides zeros and `value` is drawn only for non-zero elements, so a change of `zeros`
    // shifts every later draw.
    std::uniform_real_distribution<double> value(-1.0, 1.0), unit(0.0, 1.0);
    matrix m(rows, cols);
    for (size_t k = 0; k < rows * cols; ++k)
    {
        m.data()[k] = unit(rng) < zeros ? 0.0 : value(rng);
        // The special is NaN or minus infinity, never plus infinity.
        if (specials != 0 && rng() % specials == 0)
            m.data()[k] = rng() % 2 != 0 ? kNaN : -kInf;
    }
    return m;
}

// Loads a string resource from the loaded ostrand.dll; if the load fails, the zero-filled buffer
// gives an empty string.
ustring LibraryString(unsigned int id)
{
    wchar_t buffer[256] = {};
    ::LoadStringW(::GetModuleHandleW(L"ostrand.dll"), id, buffer, 256);
    return ustring(buffer);
}

// `f` throws a CMatrixException with this payload, which survives Clone and Throw.
void ExpectMatrixError(const std::function<void()>& f, E::EException code, const wchar_t* function)
{
    try
    {
        // A call that returns normally is a failure in itself.
        f();
        ADD_FAILURE() << "nothing thrown, expected " << code;
    }
    catch (const CStdException& thrown)
    {
        try
        {
            // The exception is caught through its base and rethrown through a clone, so the checks
            // below see the clone.
            thrown.Clone()->Throw();
        }
        catch (const CMatrixException& e)
        {
            const CStdException::CExInfo info(e);
            // The message resource is chosen by code: one id for Success and 112 plus the code for
            // the others.
            EXPECT_TRUE(e.GetErrorCode() == code && e.GetFunction() == ustring(function) &&
                        e.GetFileName() == ustring(L"Matrix") && e.GetLine() > 0 &&
                        info.GetErrorCodeStr() == ustring(std::to_wstring(code)) &&
                        info.GetSource() == LibraryString(104) &&
                        info.GetErrorMessage() == LibraryString(code == E::Success ? 105 : 112 + code));
        }
    }
}

} // namespace

TEST(MatrixTest, ShapesAccessAndAssignment)
{
    matrix m = Make(3, 2, {1, 2, 3, 4, 5, 6});
    // A default matrix is 1 by 1 and holds 0.
    EXPECT_TRUE(matrix().rows() == 1 && matrix().cols() == 1 && matrix()(1, 1) == 0.0);
    // Row-major, 1-based: (3, 2) of a 3-by-2 matrix is the sixth stored element.
    EXPECT_TRUE(&m(3, 2) == m.data() + 5 && m(2, 2) == 4.0);
    m.resize(2, 2, 7.0); // nothing of the old contents
    EXPECT_EQ(matrix(2, 2, 7.0), m);
    EXPECT_THROW(m.resize(0, 2, 1.0), CMatrixException);
    EXPECT_THROW(m.resize(SIZE_MAX / 8 + 1, 1, 0.0), std::bad_alloc); // the byte count overflows
    EXPECT_EQ(matrix(2, 2, 7.0), m);                                  // failed resizes keep the matrix
    // SIZE_MAX / 2 rows of 3 columns overflow the element count, and this must fail as an
    // allocation error.
    EXPECT_THROW(matrix(SIZE_MAX / 2, 3), std::bad_alloc);
    matrix tall(3, 2);
    // Assignment takes the shape of the source: 3 by 2 becomes 2 by 3.
    tall = Make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Make(2, 3, {1, 2, 3, 4, 5, 6}), tall);
    tall.clear(-1.0);
    EXPECT_EQ(matrix(2, 3, -1.0), tall);
}

TEST(MatrixTest, ExceptionsCarryCodeFunctionFileAndLibraryTexts)
{
    const matrix a23(2, 3, 1.0), a33(3, 3, 1.0), b21(2, 1), b31(3, 1), b32(3, 2);
    // Its second row is all zero, so the scaling pass finds no pivot.
    const matrix zeroRow = Make(2, 2, {1, 2, 0, 0});
    const matrix zeroPivot = Make(3, 3, {1, 0, 0, 1, 0, 1, 0, 0, 1}); // column 2 empties in step 1
    // clang-format off
    const struct { std::function<void()> f; E::EException code; const wchar_t* function; } rows[] = {
        {[] { matrix(0, 3); }, E::InvalidDimension, L"ostrand::matrix::matrix"}, {[] { matrix(3, 0); }, E::InvalidDimension, L"ostrand::matrix::matrix"},
        {[] { matrix(2, 2).resize(2, 0, 0.0); }, E::InvalidDimension, L"ostrand::matrix::resize"},
        {[&] { a23(0, 1); }, E::InvalidIndex, L"ostrand::matrix::operator ()"}, {[&] { a23(3, 1); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { a23(1, 4); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { a23 + a33; }, E::IncompatibleDimension, L"ostrand::operator +"}, {[&] { a23 - a33; }, E::IncompatibleDimension, L"ostrand::operator -"},
        {[&] { a23 * a23; }, E::IncompatibleDimension, L"ostrand::operator *"}, {[&] { a23 / a33; }, E::IncompatibleDimension, L"ostrand::operator /"},
        {[&] { a23 / 0.0; }, E::DivisionByZero, L"ostrand::operator /"},
        {[&] { row(a23, 3); }, E::InvalidIndex, L"ostrand::row"}, {[&] { row(a23, 0); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { col(a23, 4); }, E::InvalidIndex, L"ostrand::col"}, {[&] { col(a23, 0); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { determinant(a23); }, E::InvalidDimension, L"ostrand::determinant"},
        {[&] { gauss(a23, b21); }, E::InvalidDimension, L"ostrand::gauss"}, {[&] { gauss(a33, b21); }, E::IncompatibleDimension, L"ostrand::gauss"},
        {[&] { gauss(a33, b32); }, E::InvalidDimension, L"ostrand::gauss"}, {[&] { gauss(zeroRow, b21); }, E::DivisionByZero, L"ostrand::gauss"},
        {[&] { gauss(zeroPivot, b31); }, E::DivisionByZero, L"ostrand::gauss"},
        {[&] { invert(a23); }, E::InvalidDimension, L"ostrand::invert"}, {[&] { invert(zeroPivot); }, E::DivisionByZero, L"ostrand::invert"},
        {[] { CMatrixException(1, L"Matrix", L"x", E::Success).Throw(); }, E::Success, L"x"},
    };
    // clang-format on
    for (const auto& row : rows)
        ExpectMatrixError(row.f, row.code, row.function);
    ustring message(L"kept");
    // A known code fills in its message and returns true.
    EXPECT_TRUE(E(0, NULL, NULL, E::DivisionByZero).GetErrorMessage(message) &&
                message == L"Division by Zero");
    message = L"kept";
    // An unknown code returns false and leaves the message as it was.
    EXPECT_FALSE(E(0, NULL, NULL, static_cast<E::EException>(9)).GetErrorMessage(message));
    EXPECT_EQ(ustring(L"kept"), message);
}

TEST(MatrixTest, ElementWiseProductShapeFunctionsAndNorm)
{
    // b's last element is 0, so the element-wise a / b row expects 6 / 0 = infinity there.
    const matrix a = Make(2, 3, {1, 2, 3, 4, 5, 6}), b = Make(2, 3, {6, 5, 4, 3, 2, 0});
    // Each pair is an expected result followed by the computed one; between two matrices * is the
    // matrix product and / works element by element.
    const matrix results[][2] = {
        {Make(2, 3, {7, 7, 7, 7, 7, 6}), a + b},
        {Make(2, 3, {-5, -3, -1, 1, 3, 6}), a - b},
        {Make(2, 3, {-1, -2, -3, -4, -5, -6}), -a},
        {a, +a},
        {Make(2, 3, {2, 4, 6, 8, 10, 12}), a * 2.0},
        {a * 2.0, 2.0 * a},
        {Make(2, 3, {0.5, 1, 1.5, 2, 2.5, 3}), a / 2.0},
        {Make(2, 3, {1 / 6.0, 0.4, 0.75, 4 / 3.0, 2.5, kInf}), a / b},
        {Make(2, 2, {14, 32, 32, 77}), a * transpose(a)},
        {Make(3, 2, {1, 4, 2, 5, 3, 6}), transpose(a)},
        {Make(1, 3, {4, 5, 6}), row(a, 2)},
        {Make(2, 1, {3, 6}), col(a, 3)},
    };
    for (const auto& result : results)
        EXPECT_EQ(result[0], result[1]);
    EXPECT_EQ(5.0, norm(Make(1, 2, {3, 4})));
    matrix withNaN = a;
    withNaN(1, 2) = kNaN;
    // NaN makes a matrix unequal to itself, so equality compares elements with ==.
    EXPECT_TRUE(withNaN != withNaN && a != b && a != transpose(a));
    EXPECT_FALSE(std::signbit((Make(1, 1, {-0.0}) * Make(1, 1, {1.0}))(1, 1))); // sums start from +0.0
}

TEST(MatrixTest, HandWorkedDeterminantsSolutionAndInverse)
{
    // Scaling leaves [[0,1],[1,0]]; row 2 holds the pivot and is added to row 1: [[1,1],[1,0]]; M22 = -1.
    EXPECT_EQ(-1.0, determinant(Make(2, 2, {0, 1, 1, 0})));
    // For 1 by 1, the scale factor is the element itself and the diagonal is 1.
    EXPECT_EQ(-2.5, determinant(Make(1, 1, {-2.5})));
    // A zero row gives a determinant of 0 rather than an error.
    EXPECT_EQ(0.0, determinant(Make(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6})));
    EXPECT_EQ(0.0, determinant(Make(2, 2, {2, 3, 2, 3}))); // equal rows: the multiplier is exactly 1
    // [[4,7],[2,6]]: scaled by 7 and 6 to [[4/7,1],[1/3,1]]; no row is added; M22 = 1 - (1/3)/(4/7).
    const matrix a = Make(2, 2, {4, 7, 2, 6});
    // 42 is the product of the scale factors 7 and 6; the rest is the first pivot times M22 as
    // computed.
    const double d = 42.0 * (4.0 / 7.0) * (1.0 + -((2.0 / 6.0) / (4.0 / 7.0)) * 1.0);
    EXPECT_EQ(d, determinant(a));
    const matrix inverse = invert(a);
    // The inverse comes out exactly as the adjugate over the computed determinant, bit for bit.
    EXPECT_EQ(Make(2, 2, {6.0 / d, -7.0 / d, -2.0 / d, 4.0 / d}), inverse);
    EXPECT_LT(norm(inverse - Make(2, 2, {0.6, -0.7, -0.2, 0.4})), 1e-15);
    EXPECT_EQ(Make(1, 1, {0.25}), invert(Make(1, 1, {4})));
    // [[0,2,1],[1,0,2],[2,1,0]] x = [3,3,3]: rows scaled by 2, det 8. Step 1 adds row 3 to row 1:
    // [1,1.5,0.5 | 3]; rows 2 and 3 become [-0.75,0.75 | 0] and [-1,-0.5 | -1.5]. Step 2 adds row 3
    // to row 2: [-1.75,0.25 | -1.5]; f = -1 / -1.75.
    const matrix s = Make(3, 3, {0, 2, 1, 1, 0, 2, 2, 1, 0});
    // f and the last row follow the traced steps; m33 and m34 are its pivot and right-hand side
    // after step 2.
    const double f = -1.0 / -1.75, m33 = -0.5 + -f * 0.25, m34 = -1.5 + -f * -1.5;
    // The determinant is the scale factors 8, the pivots 1 and -1.75, and m33, multiplied in that
    // order.
    EXPECT_EQ(8.0 * 1.0 * -1.75 * m33, determinant(s));
    EXPECT_NEAR(9.0, determinant(s), 1e-14);
    // x3, x2 and x1 come from back substitution on the scaled rows traced above.
    const double x3 = (m34 - 0.0) / m33;
    const double x2 = (-1.5 - (0.0 + 0.25 * x3)) / -1.75;
    EXPECT_EQ(Make(3, 1, {(3.0 - (0.0 + 1.5 * x2 + 0.5 * x3)) / 1.0, x2, x3}), gauss(s, matrix(3, 1, 3.0)));
    // Running products of scale factors that leave the double range on the way to a result inside it.
    matrix wide(400, 400);
    for (size_t i = 1; i <= 400; ++i)
        wide(i, i) = i <= 200 ? 1e-2 : 1e2;
    EXPECT_NEAR(1.0, determinant(wide), 1e-12);
    // 1e200 times 1e200 would overflow before the 1e-300 factor brings the result back to 1e100.
    EXPECT_NEAR(1e100, determinant(Make(3, 3, {1e200, 0, 0, 0, 1e200, 0, 0, 0, 1e-300})), 1e86);
    // 2^-1060 is subnormal and must come back exactly.
    EXPECT_EQ(std::ldexp(1.0, -1060), determinant(Make(1, 1, {std::ldexp(1.0, -1060)})));
    // Equal rows in gauss: the last pivot is 0 and not tested, so the solution is not finite.
    const matrix x = gauss(Make(2, 2, {2, 3, 2, 3}), Make(2, 1, {1, 2}));
    EXPECT_TRUE(!std::isfinite(x(1, 1)) && !std::isfinite(x(2, 1)));
}

// The library batches the elimination and the product; every element must still receive the same
// terms in the same order as the plain loops, so results agree to the last bit (NaN with NaN).
TEST(MatrixTest, EliminationAndProductMatchThePlainLoopsBitForBit)
{
    // A fixed seed keeps the random matrices the same on every run.
    std::mt19937 rng(20261207);
    const std::pair<double, int> kinds[] = {
        {0.0, 0}, {0.6, 0}, {0.9, 0}, {0.0, 40}, {0.3, 200}}; // zeros, specials
    // Sizes on both sides of 32 and 64 exercise the library's batching at its edges.
    for (size_t n : {1, 2, 3, 5, 12, 31, 32, 33, 34, 64, 65, 97, 130, 300})
        for (const auto& [zeros, specials] : kinds)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " zeros " << zeros << " specials " << specials);
            const matrix a = Random(rng, n, n, zeros, specials), b = Random(rng, n, 1, zeros, specials);
            double det = 0.0;
            std::vector<double> x;
            // When the reference elimination fails, the library's determinant must be exactly 0.
            EXPECT_TRUE(Same(Reference(a, nullptr, det, x) ? det : 0.0, determinant(a)));
            // A system the reference cannot solve must make gauss throw.
            if (!Reference(a, &b, det, x))
            {
                EXPECT_THROW(gauss(a, b), CMatrixException);
                continue;
            }
            const matrix solution = gauss(a, b);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(Same(x[i + 1], solution.data()[i])) << i;
        }
    // Each shape is rows, inner depth and columns; some have inner sizes or column counts that are
    // not round.
    const size_t shapes[][3] = {{1, 1, 1}, {3, 5, 2}, {7, 129, 9}, {130, 300, 260}, {5, 2, 517}};
    for (const auto& [rows, depth, cols] : shapes)
    {
        const matrix a = Random(rng, rows, depth, 0.1, 500), b = Random(rng, depth, cols, 0.1, 500);
        const matrix c = a * b;
        ASSERT_TRUE(c.rows() == rows && c.cols() == cols);
        for (size_t i = 1; i <= rows; ++i)
            for (size_t j = 1; j <= cols; ++j)
            {
                double sum = 0.0;
                for (size_t k = 1; k <= depth; ++k)
                    sum = sum + a(i, k) * b(k, j);
                ASSERT_TRUE(Same(sum, c(i, j))) << depth << ": " << i << ", " << j;
            }
    }
}

TEST(MatrixTest, RandomMatricesInverseResidualsAndDeterminants)
{
    std::mt19937 rng(7);
    for (size_t n = 1; n <= 12; ++n)
        for (int trial = 0; trial < 3; ++trial)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
            const matrix a = Random(rng, n, n), b = Random(rng, n, n), rhs = Random(rng, n, 1);
            // `upper` is a with everything below the diagonal zeroed, so its determinant must be
            // the product of its diagonal.
            matrix identity(n, n), upper = a;
            double diagonal = 1.0;
            for (size_t i = 1; i <= n; ++i)
            {
                identity(i, i) = 1.0;
                for (size_t j = 1; j < i; ++j)
                    upper(i, j) = 0.0;
                diagonal *= upper(i, i);
            }
            // A·a⁻¹ and the product rule for determinants are checked only to tolerances, not bit
            // for bit.
            EXPECT_LT(norm(invert(a) * a - identity), 1e-9);
            const matrix x = gauss(a, rhs);
            // The residual bound grows with the norms of a and x and with n.
            EXPECT_LT(norm(a * x - rhs), 1e-12 * norm(a) * norm(x) * static_cast<double>(n));
            const double product = determinant(a) * determinant(b);
            EXPECT_NEAR(product, determinant(a * b), 1e-10 * std::fabs(product));
            EXPECT_NEAR(diagonal, determinant(upper), 1e-13 * std::fabs(diagonal));
        }
    // Its determinant is about 2.737e-33, so the tolerance of 1e-37 asks for roughly four
    // significant digits.
    matrix hilbert(8, 8); // ill-conditioned, still solvable, and its determinant of the right size
    for (size_t i = 1; i <= 8; ++i)
        for (size_t j = 1; j <= 8; ++j)
            hilbert(i, j) = 1.0 / static_cast<double>(i + j - 1);
    EXPECT_NEAR(2.737050e-33, determinant(hilbert), 1e-37);
    // Only the residual is checked, loosely, since the solution of such a system is itself
    // inaccurate.
    EXPECT_LT(norm(hilbert * gauss(hilbert, matrix(8, 1, 1.0)) - matrix(8, 1, 1.0)), 1e-7);
}
