// The matrix: shapes and access, exceptions with their texts, hand-worked results, the elimination
// step by step against the library to the last bit, and properties of random matrices.
#include <ostrand/math/Matrix.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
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

matrix Make(size_t rows, size_t cols, std::initializer_list<double> values)
{
    matrix m(rows, cols);
    std::copy(values.begin(), values.end(), m.data());
    return m;
}

ustring LibraryString(unsigned int id)
{
    wchar_t buffer[256] = {};
    ::LoadStringW(::GetModuleHandleW(L"ostrand.dll"), id, buffer, 256);
    return ustring(buffer);
}

// The elimination as its description reads, one element at a time (the column under each pivot
// included), on an n x w copy. False for a row of zeros or a zero pivot.
bool Eliminate(std::vector<double>& m, size_t n, size_t w, double& det)
{
    const auto M = [&](size_t i, size_t j) -> double& { return m[(i - 1) * w + (j - 1)]; };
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
    for (size_t k = 1; k < n; ++k)
    {
        size_t r = k;
        double largest = 0.0;
        for (size_t i = k; i <= n; ++i)
            if (std::fabs(M(i, k)) > largest)
            {
                largest = std::fabs(M(i, k));
                r = i;
            }
        if (r != k)
            for (size_t j = k; j <= w; ++j)
                M(k, j) = M(k, j) + M(r, j);
        if (M(k, k) == 0.0)
            return false;
        for (size_t i = k + 1; i <= n; ++i)
        {
            const double f = M(i, k) / M(k, k);
            for (size_t j = k; j <= w; ++j)
                M(i, j) = M(i, j) + (-f) * M(k, j);
        }
    }
    return true;
}

double ReferenceDeterminant(const matrix& a)
{
    const size_t n = a.rows();
    std::vector<double> m(a.data(), a.data() + n * n);
    double det = 1.0;
    if (!Eliminate(m, n, n, det))
        return 0.0;
    for (size_t k = 0; k < n; ++k)
        det = det * m[k * n + k];
    return det;
}

// Empty when the system has a row of zeros or a zero pivot.
std::vector<double> ReferenceGauss(const matrix& a, const matrix& b)
{
    const size_t n = a.rows();
    std::vector<double> m;
    for (size_t i = 1; i <= n; ++i)
    {
        for (size_t j = 1; j <= n; ++j)
            m.push_back(a(i, j));
        m.push_back(b(i, 1));
    }
    double det = 1.0;
    if (!Eliminate(m, n, n + 1, det))
        return {};
    std::vector<double> x(n);
    for (size_t i = n; i >= 1; --i)
    {
        double s = 0.0;
        for (size_t j = i + 1; j <= n; ++j)
            s = s + m[(i - 1) * (n + 1) + j - 1] * x[j - 1];
        x[i - 1] = (m[(i - 1) * (n + 1) + n] - s) / m[(i - 1) * (n + 1) + i - 1];
    }
    return x;
}

bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Elements uniform in [-1, 1); with `zeros` > 0 that share of them is 0, with `specials` one element in
// that many is NaN or infinite.
matrix Random(std::mt19937& rng, size_t rows, size_t cols, double zeros = 0.0, int specials = 0)
{
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    matrix m(rows, cols);
    for (size_t k = 0; k < rows * cols; ++k)
    {
        m.data()[k] = unit(rng) < zeros ? 0.0 : value(rng);
        if (specials != 0 && rng() % specials == 0)
            m.data()[k] = rng() % 2 != 0 ? kNaN : -kInf;
    }
    return m;
}

matrix Identity(size_t n)
{
    matrix id(n, n);
    for (size_t i = 1; i <= n; ++i)
        id(i, i) = 1.0;
    return id;
}

void ExpectMatrixError(const std::function<void()>& f, E::EException code, const wchar_t* function)
{
    try
    {
        f();
        ADD_FAILURE() << "nothing thrown, expected " << code;
    }
    catch (const CStdException& thrown)
    {
        const boost::shared_ptr<const CStdException> copy = thrown.Clone();
        try
        {
            copy->Throw();
        }
        catch (const CMatrixException& e)
        {
            const CStdException::CExInfo info(e);
            EXPECT_EQ(code, e.GetErrorCode());
            EXPECT_EQ(ustring(function), e.GetFunction());
            EXPECT_EQ(ustring(L"Matrix"), e.GetFileName());
            EXPECT_GT(e.GetLine(), 0u);
            EXPECT_EQ(std::to_wstring(code), info.GetErrorCodeStr());
            EXPECT_EQ(LibraryString(104), info.GetSource());
            EXPECT_EQ(LibraryString(code == E::Success ? 105 : 112 + code), info.GetErrorMessage());
        }
    }
}

} // namespace

TEST(MatrixTest, ShapesAccessAndAssignment)
{
    const matrix one;
    EXPECT_TRUE(one.rows() == 1 && one.cols() == 1 && one(1, 1) == 0.0);
    matrix m = Make(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(&m(3, 2), m.data() + 5);
    EXPECT_EQ(4.0, m(2, 2));
    m(2, 1) = -3.0;
    EXPECT_EQ(-3.0, m.data()[2]);
    matrix square(3, 3, 1.0);
    square.resize(2, 2, 7.0);
    EXPECT_EQ(matrix(2, 2, 7.0), square);
    EXPECT_THROW(square.resize(0, 2, 1.0), CMatrixException);
    EXPECT_EQ(matrix(2, 2, 7.0), square); // a failed resize keeps the old matrix
    square = Make(2, 3, {1, 2, 3, 4, 5, 6});
    matrix tall(3, 2);
    tall = square;
    EXPECT_TRUE(tall.rows() == 2 && tall.cols() == 3 && tall == square);
    tall = matrix(1, 4, 2.0);
    EXPECT_EQ(matrix(1, 4, 2.0), tall);
    tall.clear(-1.0);
    EXPECT_EQ(matrix(1, 4, -1.0), tall);
    // Sizes whose byte count overflows are refused by the allocator, with nothing built.
    EXPECT_THROW(matrix(SIZE_MAX / 2, 3), std::bad_alloc);
    EXPECT_THROW(matrix(SIZE_MAX, SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(tall.resize(SIZE_MAX / 8 + 1, 1, 0.0), std::bad_alloc);
    EXPECT_EQ(matrix(1, 4, -1.0), tall);
}

TEST(MatrixTest, ExceptionsCarryCodeFunctionFileAndLibraryTexts)
{
    const matrix a23(2, 3, 1.0), a33(3, 3, 1.0), b21(2, 1), b31(3, 1), b32(3, 2);
    const matrix zeroRow = Make(2, 2, {1, 2, 0, 0});
    const matrix zeroPivot = Make(3, 3, {1, 0, 0, 1, 0, 1, 0, 0, 1}); // column 2 empties after step 1
    // clang-format off
    const struct { std::function<void()> f; E::EException code; const wchar_t* function; } rows[] = {
        {[] { matrix(0, 3); }, E::InvalidDimension, L"ostrand::matrix::matrix"},
        {[] { matrix(3, 0); }, E::InvalidDimension, L"ostrand::matrix::matrix"},
        {[] { matrix(2, 2).resize(2, 0, 0.0); }, E::InvalidDimension, L"ostrand::matrix::resize"},
        {[&] { a23(0, 1); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { a23(3, 1); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { a23(1, 4); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { a23 + a33; }, E::IncompatibleDimension, L"ostrand::operator +"},
        {[&] { a23 - a33; }, E::IncompatibleDimension, L"ostrand::operator -"},
        {[&] { a23 * a23; }, E::IncompatibleDimension, L"ostrand::operator *"},
        {[&] { a23 / a33; }, E::IncompatibleDimension, L"ostrand::operator /"},
        {[&] { a23 / 0.0; }, E::DivisionByZero, L"ostrand::operator /"},
        {[&] { row(a23, 3); }, E::InvalidIndex, L"ostrand::row"},
        {[&] { row(a23, 0); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { col(a23, 4); }, E::InvalidIndex, L"ostrand::col"},
        {[&] { col(a23, 0); }, E::InvalidIndex, L"ostrand::matrix::operator ()"},
        {[&] { determinant(a23); }, E::InvalidDimension, L"ostrand::determinant"},
        {[&] { gauss(a23, b21); }, E::InvalidDimension, L"ostrand::gauss"},
        {[&] { gauss(a33, b21); }, E::IncompatibleDimension, L"ostrand::gauss"},
        {[&] { gauss(a33, b32); }, E::InvalidDimension, L"ostrand::gauss"},
        {[&] { gauss(zeroRow, b21); }, E::DivisionByZero, L"ostrand::gauss"},
        {[&] { gauss(zeroPivot, b31); }, E::DivisionByZero, L"ostrand::gauss"},
        {[&] { invert(a23); }, E::InvalidDimension, L"ostrand::invert"},
        {[&] { invert(zeroPivot); }, E::DivisionByZero, L"ostrand::invert"},
        {[] { CMatrixException(1, L"Matrix", L"x", E::Success).Throw(); }, E::Success, L"x"},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(ustring::WideCharToMultiByte(ustring(row.function), CP_UTF8, 0));
        ExpectMatrixError(row.f, row.code, row.function);
    }
    ustring message(L"kept");
    EXPECT_TRUE(CMatrixException(0, NULL, NULL, E::DivisionByZero).GetErrorMessage(message));
    EXPECT_EQ(ustring(L"Division by Zero"), message);
    message = L"kept";
    EXPECT_FALSE(CMatrixException(0, NULL, NULL, static_cast<E::EException>(9)).GetErrorMessage(message));
    EXPECT_EQ(ustring(L"kept"), message);
}

TEST(MatrixTest, ElementWiseProductShapeFunctionsAndNorm)
{
    const matrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    const matrix b = Make(2, 3, {6, 5, 4, 3, 2, 0});
    EXPECT_EQ(Make(2, 3, {7, 7, 7, 7, 7, 6}), a + b);
    EXPECT_EQ(Make(2, 3, {-5, -3, -1, 1, 3, 6}), a - b);
    EXPECT_EQ(Make(2, 3, {-1, -2, -3, -4, -5, -6}), -a);
    EXPECT_EQ(a, +a);
    EXPECT_EQ(Make(2, 3, {2, 4, 6, 8, 10, 12}), a * 2.0);
    EXPECT_EQ(a * 2.0, 2.0 * a);
    EXPECT_EQ(Make(2, 3, {0.5, 1, 1.5, 2, 2.5, 3}), a / 2.0);
    const matrix q = a / b; // no test of the divisors: 6 / 0 is infinite
    EXPECT_TRUE(q(1, 1) == 1.0 / 6.0 && q(2, 3) == kInf);
    EXPECT_EQ(Make(2, 2, {14, 32, 32, 77}), a * transpose(a));
    EXPECT_EQ(Make(3, 2, {1, 4, 2, 5, 3, 6}), transpose(a));
    EXPECT_EQ(Make(1, 3, {4, 5, 6}), row(a, 2));
    EXPECT_EQ(Make(2, 1, {3, 6}), col(a, 3));
    EXPECT_EQ(5.0, norm(Make(1, 2, {3, 4})));
    matrix withNaN = a;
    withNaN(1, 2) = kNaN;
    EXPECT_TRUE(withNaN != withNaN && !(withNaN == withNaN) && a != b && a != transpose(a));
    // -0.0 products: the sum starts from +0.0.
    EXPECT_FALSE(std::signbit((Make(1, 1, {-0.0}) * Make(1, 1, {1.0}))(1, 1)));
}

TEST(MatrixTest, HandWorkedDeterminantsSolutionAndInverse)
{
    // Scaling leaves [[0,1],[1,0]]; row 2 has the pivot and is added to row 1: [[1,1],[1,0]], then M22 = -1.
    EXPECT_EQ(-1.0, determinant(Make(2, 2, {0, 1, 1, 0})));
    EXPECT_EQ(-2.5, determinant(Make(1, 1, {-2.5})));
    EXPECT_EQ(0.0, determinant(Make(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6})));
    EXPECT_EQ(0.0, determinant(Make(2, 2, {2, 3, 2, 3}))); // equal rows: the multiplier is exactly 1
    // [[4,7],[2,6]]: scaled by 7 and 6 to [[4/7,1],[1/3,1]]; no pivot row is added; M22 = 1 - (1/3)/(4/7).
    const matrix a = Make(2, 2, {4, 7, 2, 6});
    const double d = 42.0 * (4.0 / 7.0) * (1.0 + -((2.0 / 6.0) / (4.0 / 7.0)) * 1.0);
    EXPECT_EQ(d, determinant(a));
    EXPECT_EQ(Make(2, 2, {6.0 / d, -7.0 / d, -2.0 / d, 4.0 / d}), invert(a));
    const matrix inverse = invert(a);
    const double expected[] = {0.6, -0.7, -0.2, 0.4};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(expected[k], inverse.data()[k], 1e-15);
    EXPECT_EQ(Make(1, 1, {0.25}), invert(Make(1, 1, {4})));
    // [[0,2,1],[1,0,2],[2,1,0]] x = [3,3,3]: rows scaled by 2, det 8. Step 1 adds row 3 to row 1:
    // [1,1.5,0.5 | 3]; rows 2 and 3 become [-0.75,0.75 | 0] and [-1,-0.5 | -1.5]. Step 2 adds row 3 to
    // row 2: [-1.75,0.25 | -1.5]; f = -1 / -1.75.
    const matrix s = Make(3, 3, {0, 2, 1, 1, 0, 2, 2, 1, 0});
    const double f = -1.0 / -1.75;
    const double m33 = -0.5 + -f * 0.25;
    const double m34 = -1.5 + -f * -1.5;
    EXPECT_EQ(8.0 * 1.0 * -1.75 * m33, determinant(s));
    EXPECT_NEAR(9.0, determinant(s), 1e-14);
    const double x3 = (m34 - 0.0) / m33;
    const double x2 = (-1.5 - (0.0 + 0.25 * x3)) / -1.75;
    const double x1 = (3.0 - (0.0 + 1.5 * x2 + 0.5 * x3)) / 1.0;
    EXPECT_EQ(Make(3, 1, {x1, x2, x3}), gauss(s, matrix(3, 1, 3.0)));
    // Scale factors whose running product leaves the double range on the way to a result inside it.
    matrix wide(400, 400);
    for (size_t i = 1; i <= 400; ++i)
        wide(i, i) = i <= 200 ? 1e-2 : 1e2;
    EXPECT_NEAR(1.0, determinant(wide), 1e-12);
    EXPECT_NEAR(1.0,
                determinant(Make(4, 4, {1e200, 0, 0, 0, 0, 1e200, 0, 0, 0, 0, 1e-200, 0, 0, 0, 0, 1e-200})),
                1e-14);
    EXPECT_EQ(std::ldexp(1.0, -1060),
              determinant(Make(1, 1, {std::ldexp(1.0, -1060)})));
    // Equal rows in gauss: the last pivot is 0 and not tested, so the solution is not finite.
    const matrix x = gauss(Make(2, 2, {2, 3, 2, 3}), Make(2, 1, {1, 2}));
    EXPECT_TRUE(!std::isfinite(x(1, 1)) && !std::isfinite(x(2, 1)));
}

// The library batches the elimination and the product; every element must still receive the same
// terms in the same order as the plain loops, so results agree to the last bit (NaN with NaN).
TEST(MatrixTest, EliminationAndProductMatchThePlainLoopsBitForBit)
{
    std::mt19937 rng(20261207);
    const size_t sizes[] = {1, 2, 3, 5, 12, 31, 32, 33, 34, 64, 65, 97, 130, 300};
    // clang-format off
    const struct { double zeros; int specials; } kinds[] = {{0.0, 0}, {0.6, 0}, {0.9, 0}, {0.0, 40}, {0.3, 200}};
    // clang-format on
    for (size_t n : sizes)
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(testing::Message()
                         << "n " << n << " zeros " << kind.zeros << " specials " << kind.specials);
            const matrix a = Random(rng, n, n, kind.zeros, kind.specials);
            const matrix b = Random(rng, n, 1, kind.zeros, kind.specials);
            EXPECT_TRUE(Same(ReferenceDeterminant(a), determinant(a)));
            const std::vector<double> expected = ReferenceGauss(a, b);
            if (expected.empty())
            {
                EXPECT_THROW(gauss(a, b), CMatrixException);
                continue;
            }
            const matrix x = gauss(a, b);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(Same(expected[i], x.data()[i])) << i;
        }
    const size_t shapes[][3] = {{1, 1, 1}, {3, 5, 2}, {7, 129, 9}, {130, 300, 260}, {5, 2, 517}};
    for (const auto& shape : shapes)
    {
        const matrix a = Random(rng, shape[0], shape[1], 0.1, 500);
        const matrix b = Random(rng, shape[1], shape[2], 0.1, 500);
        const matrix c = a * b;
        ASSERT_TRUE(c.rows() == shape[0] && c.cols() == shape[2]);
        for (size_t i = 1; i <= shape[0]; ++i)
            for (size_t j = 1; j <= shape[2]; ++j)
            {
                double sum = 0.0;
                for (size_t k = 1; k <= shape[1]; ++k)
                    sum = sum + a(i, k) * b(k, j);
                ASSERT_TRUE(Same(sum, c(i, j))) << shape[1] << ": " << i << ", " << j;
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
            const matrix a = Random(rng, n, n);
            const matrix b = Random(rng, n, n);
            EXPECT_LT(norm(invert(a) * a - Identity(n)), 1e-9);
            const matrix rhs = Random(rng, n, 1);
            const matrix x = gauss(a, rhs);
            EXPECT_LT(norm(a * x - rhs), 1e-12 * norm(a) * norm(x) * static_cast<double>(n));
            const double product = determinant(a) * determinant(b);
            EXPECT_NEAR(product, determinant(a * b), 1e-10 * std::fabs(product));
            matrix upper = a;
            double diagonal = 1.0;
            for (size_t i = 1; i <= n; ++i)
            {
                for (size_t j = 1; j < i; ++j)
                    upper(i, j) = 0.0;
                diagonal *= upper(i, i);
            }
            EXPECT_NEAR(diagonal, determinant(upper), 1e-13 * std::fabs(diagonal));
        }
    // Ill-conditioned: Hilbert matrices stay solvable with a determinant of the right size.
    matrix hilbert(8, 8);
    for (size_t i = 1; i <= 8; ++i)
        for (size_t j = 1; j <= 8; ++j)
            hilbert(i, j) = 1.0 / static_cast<double>(i + j - 1);
    EXPECT_NEAR(2.737050e-33, determinant(hilbert), 1e-37);
    EXPECT_LT(norm(hilbert * gauss(hilbert, matrix(8, 1, 1.0)) - matrix(8, 1, 1.0)), 1e-7);
}

TEST(MatrixTest, RandomShapesAndValuesGiveAResultOrAMatrixException)
{
    std::mt19937 rng(99);
    const size_t dims[] = {0, 1, 2, 3, 7, SIZE_MAX, SIZE_MAX / 8 + 1, SIZE_MAX / 2};
    for (int trial = 0; trial < 300; ++trial)
    {
        const size_t r = dims[rng() % 8], c = dims[rng() % 8];
        try
        {
            matrix m(r, c, 1.0);
            EXPECT_TRUE(r <= 7 && c <= 7 && m.rows() == r && m(r, c) == 1.0);
            const matrix other = Random(rng, 1 + rng() % 4, 1 + rng() % 4, 0.3, 5);
            switch (rng() % 6)
            {
            case 0:
                EXPECT_TRUE(same_dim(m + other, m));
                break;
            case 1:
                EXPECT_EQ(m.rows(), (m * other).rows());
                break;
            case 2:
                EXPECT_EQ(m.rows() == 1 ? 1.0 : 0.0, determinant(m));
                break; // equal rows
            case 3:
                EXPECT_EQ(m.rows(), gauss(m, other).rows());
                break;
            case 4:
                EXPECT_TRUE(same_dim(invert(m), m));
                break;
            default:
                EXPECT_EQ(1.0, m(1 + rng() % 8, 1 + rng() % 8));
                break;
            }
        }
        catch (const CMatrixException& e)
        {
            EXPECT_TRUE(e.GetErrorCode() >= E::InvalidDimension && e.GetErrorCode() <= E::DivisionByZero);
        }
        catch (const std::bad_alloc&)
        {
            EXPECT_TRUE(r > 7 || c > 7);
        }
    }
}
