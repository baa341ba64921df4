#include "internal/platform.h"
#include <ostrand/math/Matrix.h>

#include "internal/module.h"
#include "internal/resource_ids.h"
#include "internal/throw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrand
{

// CMatrixException -------------------------------------------------------------------------------------

CMatrixException::CMatrixException(unsigned int line, const wchar_t* fileName, const wchar_t* function,
                                   EException code)
    : CStdException(line, fileName, function), m_eErrorCode(code)
{
}

ustring CMatrixException::GetErrorCodeStr() const
{
    ustring text;
    text.sprintf(L"%d", static_cast<int>(m_eErrorCode));
    return text;
}

boost::shared_ptr<const CStdException> CMatrixException::Clone() const
{
    return boost::shared_ptr<const CStdException>(new CMatrixException(*this));
}

void CMatrixException::Throw() const
{
    throw CMatrixException(*this);
}

bool CMatrixException::GetSource(ustring& source) const
{
    return source.xload(detail::LibraryModule(), IDS_SOURCE_MATRIX);
}

bool CMatrixException::GetErrorMessage(ustring& message) const
{
    static const unsigned int ids[] = {IDS_SUCCESS, IDS_MATRIX_INVALID_DIMENSION,
                                       IDS_MATRIX_INCOMPATIBLE_DIMENSION, IDS_MATRIX_INVALID_INDEX,
                                       IDS_MATRIX_DIVISION_BY_ZERO};
    const unsigned int code = static_cast<unsigned int>(m_eErrorCode);
    if (code >= sizeof(ids) / sizeof(ids[0]))
        return false;
    return message.xload(detail::LibraryModule(), ids[code]);
}

namespace
{

[[noreturn]] void ThrowMatrix(unsigned int line, const wchar_t* function, CMatrixException::EException code)
{
    throw CMatrixException(line, OSTRAND_WIDEN(OSTRAND_SOURCE_FILE), function, code);
}

#define OSTRAND_THROW_MATRIX(function, code) ThrowMatrix(__LINE__, function, CMatrixException::code)

// rows * cols doubles; a size that overflows asks for the largest request, which fails as any other
// allocation failure does.
double* Allocate(size_t rows, size_t cols)
{
    const size_t limit = std::numeric_limits<size_t>::max();
    const size_t bytes =
        (rows > limit / cols || rows * cols > limit / sizeof(double)) ? limit : rows * cols * sizeof(double);
    return static_cast<double*>(::operator new(bytes));
}

// The inner kernels ------------------------------------------------------------------------------------
//
// Every kernel keeps the order of operations of the plain loops it replaces: an element receives its
// terms one after the other in increasing k, as c = c + a * b with both operations rounded. The build
// turns off the contraction of a * b + c into one fused operation for this file.

typedef double v2d __attribute__((vector_size(16)));

inline v2d Load2(const double* p)
{
    v2d v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store2(double* p, v2d v)
{
    std::memcpy(p, &v, sizeof(v));
}

// dst[j] = dst[j] + s * src[j], j < n.
inline void AddScaledRow(double* dst, const double* src, double s, size_t n)
{
    for (size_t j = 0; j < n; ++j)
        dst[j] = dst[j] + s * src[j];
}

const size_t kDepthBlock = 128; // rows of b kept in the packed block
const size_t kWidthBlock = 256; // columns of b kept in the packed block (256 KiB with the depth above)

// The packed form of depth x width elements, which the kernel reads sequentially: chunks of four
// columns, each chunk `depth` rows deep, then the remaining columns `depth` rows deep.
//
// Puts one row, row d of depth, into its places.
void PackRow(const double* row, size_t d, size_t depth, size_t width, double* out)
{
    size_t j = 0;
    for (; j + 4 <= width; j += 4, out += 4 * depth)
        std::memcpy(out + 4 * d, row + j, 4 * sizeof(double));
    const size_t tail = width - j;
    std::memcpy(out + tail * d, row + j, tail * sizeof(double));
}

// Packs depth x width of b (row stride ldb).
void Pack(const double* b, size_t ldb, size_t depth, size_t width, double* out)
{
    size_t j = 0;
    for (; j + 4 <= width; j += 4)
        for (size_t k = 0; k < depth; ++k, out += 4)
            std::memcpy(out, b + k * ldb + j, 4 * sizeof(double));
    const size_t tail = width - j;
    if (tail != 0)
        for (size_t k = 0; k < depth; ++k, out += tail)
            std::memcpy(out, b + k * ldb + j, tail * sizeof(double));
}

// For R rows r: c[r][j] receives a[r][k] * b(k, j) for k < depth in increasing k, j < width; b packed
// `packed` rows deep (depth <= packed).
template <int R>
void Kernel(double* const* c, const double* const* a, const double* bp, size_t depth, size_t width,
            size_t packed)
{
    size_t j = 0;
    for (; j + 4 <= width; j += 4, bp += 4 * packed)
    {
        v2d lo[R], hi[R];
        for (int r = 0; r < R; ++r)
        {
            lo[r] = Load2(c[r] + j);
            hi[r] = Load2(c[r] + j + 2);
        }
        const double* b = bp;
        for (size_t k = 0; k < depth; ++k, b += 4)
        {
            const v2d b0 = Load2(b);
            const v2d b1 = Load2(b + 2);
            for (int r = 0; r < R; ++r)
            {
                const double s = a[r][k];
                const v2d sv = {s, s};
                lo[r] = lo[r] + sv * b0;
                hi[r] = hi[r] + sv * b1;
            }
        }
        for (int r = 0; r < R; ++r)
        {
            Store2(c[r] + j, lo[r]);
            Store2(c[r] + j + 2, hi[r]);
        }
    }
    const size_t tail = width - j;
    for (int r = 0; r < R; ++r)
        for (size_t t = 0; t < tail; ++t)
        {
            double x = c[r][j + t];
            for (size_t k = 0; k < depth; ++k)
                x = x + a[r][k] * bp[k * tail + t];
            c[r][j + t] = x;
        }
}

// Kernel over every listed row, four at a time: crows[r][column + j] receives arows[r][k] * b(k, j).
void KernelRows(double* const* crows, const double* const* arows, size_t nrows, size_t column,
                const double* bp, size_t depth, size_t width, size_t packed)
{
    for (size_t i = 0; i < nrows; i += 4)
    {
        const size_t nr = std::min<size_t>(4, nrows - i);
        double* c[4];
        for (size_t r = 0; r < nr; ++r)
            c[r] = crows[i + r] + column;
        const double* const* a = arows + i;
        switch (nr)
        {
        case 4:
            Kernel<4>(c, a, bp, depth, width, packed);
            break;
        case 3:
            Kernel<3>(c, a, bp, depth, width, packed);
            break;
        case 2:
            Kernel<2>(c, a, bp, depth, width, packed);
            break;
        default:
            Kernel<1>(c, a, bp, depth, width, packed);
            break;
        }
    }
}

// For every listed row r: crows[r][j] receives arows[r][k] * b[k * ldb + j] for k < depth in increasing
// k, j < width. `pack` and `offsets` are scratch space.
void MulAdd(double* const* crows, const double* const* arows, size_t nrows, const double* b, size_t ldb,
            size_t depth, size_t width, std::vector<double>& pack, std::vector<const double*>& offsets)
{
    pack.resize(std::min(depth, kDepthBlock) * std::min(width, kWidthBlock));
    offsets.resize(nrows);
    for (size_t kk = 0; kk < depth; kk += kDepthBlock)
    {
        const size_t kb = std::min(kDepthBlock, depth - kk);
        for (size_t i = 0; i < nrows; ++i)
            offsets[i] = arows[i] + kk;
        for (size_t jj = 0; jj < width; jj += kWidthBlock)
        {
            const size_t jw = std::min(kWidthBlock, width - jj);
            Pack(b + kk * ldb + jj, ldb, kb, jw, pack.data());
            KernelRows(crows, offsets.data(), nrows, jj, pack.data(), kb, jw, kb);
        }
    }
}

// Gaussian elimination ---------------------------------------------------------------------------------

enum class EElimination
{
    Done,
    ZeroRow,
    ZeroPivot
};

// The running product of a determinant, its binary exponent kept apart so that no partial product
// overflows or underflows on the way to a result that the double range holds (the scale factors of 500
// rows of small elements multiply to far below 1e-308 before the diagonal brings the product back).
// Scaling by powers of two is exact, so wherever the plain product stays in the normal range every
// step rounds exactly as it would, and the result is the same to the last bit.
class CScaledProduct
{
public:
    void Multiply(double x)
    {
        int exponent = 0;
        m_dMantissa = std::frexp(m_dMantissa * x, &exponent);
        m_nExponent += std::isfinite(m_dMantissa) ? exponent : 0;
    }
    double Value() const
    {
        return std::ldexp(m_dMantissa,
                          static_cast<int>(std::clamp<long long>(m_nExponent, INT_MIN, INT_MAX)));
    }

private:
    double m_dMantissa = 1.0;
    long long m_nExponent = 0;
};

// Scratch space of the elimination, kept across the many small determinants of an inverse.
struct Workspace
{
    std::vector<double> copy;
    std::vector<double*> rows;
    std::vector<const double*> factors;
    std::vector<double> pack;
};

const size_t kPanel = 32; // elimination steps whose updates of the columns to the right are batched

// Row scaling and elimination of the n x w matrix m (w is n, or n + 1 with the right-hand side) with
// row stride ld, in place. det is multiplied by the scale factors. Pivoting adds the row with the largest
// element of the pivot column to the pivot row.
//
// Steps are taken in panels of kPanel columns. Within a panel every row is kept current; the updates of
// the columns to the right of the panel are delayed and then applied with the batched kernel, which
// gives every element the same terms in the same order as the step-by-step loops. The pivot rows are
// packed for the kernel as each becomes final. A row that is about to
// be used (the pivot row, or a copy of the row added to it) is first brought up to date. The multipliers,
// negated, are kept where the eliminated elements were: those are never read again.
EElimination Eliminate(double* m, size_t n, size_t w, size_t ld, CScaledProduct& det, Workspace& ws)
{
    for (size_t i = 0; i < n; ++i)
    {
        double* row = m + i * ld;
        double p = 0.0;
        for (size_t j = 0; j < n; ++j)
            if (std::fabs(row[j]) > std::fabs(p))
                p = row[j];
        if (p == 0.0)
            return EElimination::ZeroRow;
        det.Multiply(p);
        for (size_t j = 0; j < w; ++j)
            row[j] = row[j] / p;
    }
    if (n < 2)
        return EElimination::Done;

    for (size_t first = 0; first + 1 < n;)
    {
        const size_t end = std::min(first + kPanel, w); // panel columns [first, end)
        const size_t steps = std::min(end, n - 1);      // steps [first, steps) in this panel
        const size_t right = w - end;                   // delayed columns [end, w)
        const size_t depth = steps - first;
        // The final rows of this panel's steps, right of the panel, packed as they are made.
        ws.pack.resize(depth * right);
        double* const packed = ws.pack.data();
        // Applies the delayed steps [first, k) of row i to `out`, the row's columns right of the panel
        // or a copy of them.
        const auto catchUp = [&](size_t i, size_t k, double* out)
        {
            const double* factors = m + i * ld + first;
            if (k > first && right != 0)
                Kernel<1>(&out, &factors, packed, k - first, right, depth);
        };
        for (size_t k = first; k < steps; ++k)
        {
            double* pivot = m + k * ld;
            size_t r = k;
            double largest = 0.0;
            for (size_t i = k; i < n; ++i)
            {
                const double v = std::fabs(m[i * ld + k]);
                if (v > largest)
                {
                    largest = v;
                    r = i;
                }
            }
            catchUp(k, k, pivot + end);
            if (r != k)
            {
                // Row r as of the step before, right of the panel, without changing row r itself: the
                // batched update gives it the same terms again later.
                const double* source = m + r * ld;
                AddScaledRow(pivot + k, source + k, 1.0, end - k);
                ws.copy.assign(source + end, source + w);
                catchUp(r, k, ws.copy.data());
                AddScaledRow(pivot + end, ws.copy.data(), 1.0, right);
            }
            if (right != 0)
                PackRow(pivot + end, k - first, depth, right, packed);
            const double diagonal = pivot[k];
            if (diagonal == 0.0)
                return EElimination::ZeroPivot;
            for (size_t i = k + 1; i < n; ++i)
            {
                double* row = m + i * ld;
                const double f = -(row[k] / diagonal);
                row[k] = f;
                AddScaledRow(row + k + 1, pivot + k + 1, f, end - k - 1);
            }
        }
        if (right != 0)
        {
            ws.rows.clear();
            ws.factors.clear();
            for (size_t i = steps; i < n; ++i)
            {
                ws.rows.push_back(m + i * ld + end);
                ws.factors.push_back(m + i * ld + first);
            }
            KernelRows(ws.rows.data(), ws.factors.data(), ws.rows.size(), 0, packed, depth, right, depth);
        }
        first = end;
    }
    return EElimination::Done;
}

// The row stride of a working copy w elements wide: even, so that every row starts on 16 bytes.
size_t RowStride(size_t w)
{
    return w + (w & 1);
}

// The determinant of the n x n matrix m with row stride ld, which is used as working space.
double DeterminantInPlace(double* m, size_t n, size_t ld, Workspace& ws)
{
    CScaledProduct det;
    if (Eliminate(m, n, n, ld, det, ws) != EElimination::Done)
        return 0.0;
    for (size_t k = 0; k < n; ++k)
        det.Multiply(m[k * ld + k]);
    return det.Value();
}

// The determinant of a without row i and column j (one-based); `buffer` and `ws` are scratch space that
// the many minors of an inverse share.
double minor(const matrix& a, size_t i, size_t j, std::vector<double>& buffer, Workspace& ws)
{
    const size_t n = a.rows();
    if (a.cols() != n || n < 2)
        OSTRAND_THROW_MATRIX(L"ostrand::minor", InvalidDimension);
    if (i < 1 || i > n || j < 1 || j > n)
        OSTRAND_THROW_MATRIX(L"ostrand::minor", InvalidIndex);
    const size_t k = n - 1;
    buffer.resize(k * k);
    double* out = buffer.data();
    for (size_t r = 0; r < n; ++r)
    {
        if (r == i - 1)
            continue;
        const double* src = a.data() + r * n;
        out = std::copy(src, src + (j - 1), out);
        out = std::copy(src + j, src + n, out);
    }
    return DeterminantInPlace(buffer.data(), k, k, ws);
}

double cofactor(const matrix& a, size_t i, size_t j, std::vector<double>& buffer, Workspace& ws)
{
    const double m = minor(a, i, j, buffer, ws);
    return (i + j) % 2 != 0 ? -m : m;
}

} // namespace

// matrix -----------------------------------------------------------------------------------------------

matrix::matrix(size_t rows, size_t cols, double value) : m_pData(NULL), m_nRows(rows), m_nCols(cols)
{
    if (rows == 0 || cols == 0)
        OSTRAND_THROW_MATRIX(L"ostrand::matrix::matrix", InvalidDimension);
    m_pData = Allocate(rows, cols);
    std::fill_n(m_pData, rows * cols, value);
}

matrix::matrix(const matrix& other)
    : m_pData(Allocate(other.m_nRows, other.m_nCols)), m_nRows(other.m_nRows), m_nCols(other.m_nCols)
{
    std::memcpy(m_pData, other.m_pData, m_nRows * m_nCols * sizeof(double));
}

matrix& matrix::operator=(matrix&& other) noexcept
{
    std::swap(m_pData, other.m_pData);
    std::swap(m_nRows, other.m_nRows);
    std::swap(m_nCols, other.m_nCols);
    return *this;
}

matrix& matrix::operator=(const matrix& other)
{
    if (this == &other)
        return *this;
    if (!same_dim(*this, other))
        resize(other.m_nRows, other.m_nCols, 0.0);
    std::memcpy(m_pData, other.m_pData, m_nRows * m_nCols * sizeof(double));
    return *this;
}

matrix::~matrix()
{
    ::operator delete(m_pData);
}

void matrix::ThrowInvalidIndex()
{
    OSTRAND_THROW_MATRIX(L"ostrand::matrix::operator ()", InvalidIndex);
}

void matrix::resize(size_t rows, size_t cols, double value)
{
    if (rows == 0 || cols == 0)
        OSTRAND_THROW_MATRIX(L"ostrand::matrix::resize", InvalidDimension);
    double* data = Allocate(rows, cols);
    std::fill_n(data, rows * cols, value);
    ::operator delete(m_pData);
    m_pData = data;
    m_nRows = rows;
    m_nCols = cols;
}

void matrix::clear(double value)
{
    std::fill_n(m_pData, m_nRows * m_nCols, value);
}

matrix matrix::operator-() const
{
    matrix result(m_nRows, m_nCols);
    const size_t count = m_nRows * m_nCols;
    for (size_t k = 0; k < count; ++k)
        result.m_pData[k] = -m_pData[k];
    return result;
}

// Free functions ---------------------------------------------------------------------------------------

namespace
{
// A new matrix of a's shape with f(a[k], b[k]) for every element.
template <class F> matrix ElementWise(const matrix& a, const double* b, F f)
{
    matrix result(a.rows(), a.cols());
    const size_t count = a.rows() * a.cols();
    const double* x = a.data();
    double* out = result.data();
    for (size_t k = 0; k < count; ++k)
        out[k] = f(x[k], b[k]);
    return result;
}

template <class F> matrix ElementWise(const matrix& a, F f)
{
    matrix result(a.rows(), a.cols());
    const size_t count = a.rows() * a.cols();
    const double* x = a.data();
    double* out = result.data();
    for (size_t k = 0; k < count; ++k)
        out[k] = f(x[k]);
    return result;
}
} // namespace

bool same_dim(const matrix& a, const matrix& b)
{
    return a.rows() == b.rows() && a.cols() == b.cols();
}

bool operator==(const matrix& a, const matrix& b)
{
    if (!same_dim(a, b))
        return false;
    const size_t count = a.rows() * a.cols();
    const double* x = a.data();
    const double* y = b.data();
    for (size_t k = 0; k < count; ++k)
        if (!(x[k] == y[k]))
            return false;
    return true;
}

bool operator!=(const matrix& a, const matrix& b)
{
    return !(a == b);
}

matrix operator+(const matrix& a, const matrix& b)
{
    if (!same_dim(a, b))
        OSTRAND_THROW_MATRIX(L"ostrand::operator +", IncompatibleDimension);
    return ElementWise(a, b.data(), [](double x, double y) { return x + y; });
}

matrix operator-(const matrix& a, const matrix& b)
{
    if (!same_dim(a, b))
        OSTRAND_THROW_MATRIX(L"ostrand::operator -", IncompatibleDimension);
    return ElementWise(a, b.data(), [](double x, double y) { return x - y; });
}

matrix operator*(const matrix& a, const matrix& b)
{
    if (a.cols() != b.rows())
        OSTRAND_THROW_MATRIX(L"ostrand::operator *", IncompatibleDimension);
    const size_t m = a.rows();
    const size_t depth = a.cols();
    const size_t width = b.cols();
    matrix result(m, width, 0.0);
    std::vector<double*> crows(m);
    std::vector<const double*> arows(m);
    for (size_t i = 0; i < m; ++i)
    {
        crows[i] = result.data() + i * width;
        arows[i] = a.data() + i * depth;
    }
    std::vector<double> pack;
    std::vector<const double*> offsets;
    MulAdd(crows.data(), arows.data(), m, b.data(), width, depth, width, pack, offsets);
    return result;
}

matrix operator*(const matrix& a, double s)
{
    return ElementWise(a, [s](double x) { return x * s; });
}

matrix operator*(double s, const matrix& a)
{
    return ElementWise(a, [s](double x) { return s * x; });
}

matrix operator/(const matrix& a, const matrix& b)
{
    if (!same_dim(a, b))
        OSTRAND_THROW_MATRIX(L"ostrand::operator /", IncompatibleDimension);
    return ElementWise(a, b.data(), [](double x, double y) { return x / y; });
}

matrix operator/(const matrix& a, double s)
{
    if (s == 0.0)
        OSTRAND_THROW_MATRIX(L"ostrand::operator /", DivisionByZero);
    return ElementWise(a, [s](double x) { return x / s; });
}

matrix transpose(const matrix& a)
{
    const size_t rows = a.rows();
    const size_t cols = a.cols();
    matrix result(cols, rows);
    const double* in = a.data();
    double* out = result.data();
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j)
            out[j * rows + i] = in[i * cols + j];
    return result;
}

matrix row(const matrix& a, size_t i)
{
    if (i > a.rows())
        OSTRAND_THROW_MATRIX(L"ostrand::row", InvalidIndex);
    const double* first = &a(i, 1);
    matrix result(1, a.cols());
    std::copy(first, first + a.cols(), result.data());
    return result;
}

matrix col(const matrix& a, size_t j)
{
    if (j > a.cols())
        OSTRAND_THROW_MATRIX(L"ostrand::col", InvalidIndex);
    const double* first = &a(1, j);
    matrix result(a.rows(), 1);
    for (size_t i = 0; i < a.rows(); ++i)
        result.data()[i] = first[i * a.cols()];
    return result;
}

double norm(const matrix& a)
{
    const size_t count = a.rows() * a.cols();
    const double* x = a.data();
    double sum = 0.0;
    for (size_t k = 0; k < count; ++k)
        sum = sum + x[k] * x[k];
    return std::sqrt(sum);
}

double determinant(const matrix& a)
{
    if (a.rows() != a.cols())
        OSTRAND_THROW_MATRIX(L"ostrand::determinant", InvalidDimension);
    const size_t n = a.rows();
    const size_t ld = RowStride(n);
    std::vector<double> m(n * ld);
    for (size_t i = 0; i < n; ++i)
        std::copy(a.data() + i * n, a.data() + (i + 1) * n, m.data() + i * ld);
    Workspace ws;
    return DeterminantInPlace(m.data(), n, ld, ws);
}

matrix gauss(const matrix& a, const matrix& b)
{
    if (a.rows() != a.cols())
        OSTRAND_THROW_MATRIX(L"ostrand::gauss", InvalidDimension);
    const size_t n = a.rows();
    if (b.rows() != n)
        OSTRAND_THROW_MATRIX(L"ostrand::gauss", IncompatibleDimension);
    if (b.cols() != 1)
        OSTRAND_THROW_MATRIX(L"ostrand::gauss", InvalidDimension);
    const size_t w = n + 1, ld = RowStride(w);
    std::vector<double> m(n * ld);
    for (size_t i = 0; i < n; ++i)
    {
        std::copy(a.data() + i * n, a.data() + (i + 1) * n, m.data() + i * ld);
        m[i * ld + n] = b.data()[i];
    }
    CScaledProduct scale;
    Workspace ws;
    if (Eliminate(m.data(), n, w, ld, scale, ws) != EElimination::Done)
        OSTRAND_THROW_MATRIX(L"ostrand::gauss", DivisionByZero);
    matrix x(n, 1);
    double* xs = x.data();
    for (size_t i = n; i-- > 0;)
    {
        const double* row = m.data() + i * ld;
        double s = 0.0;
        for (size_t j = i + 1; j < n; ++j)
            s = s + row[j] * xs[j];
        xs[i] = (row[n] - s) / row[i];
    }
    return x;
}

matrix invert(const matrix& a)
{
    if (a.rows() != a.cols())
        OSTRAND_THROW_MATRIX(L"ostrand::invert", InvalidDimension);
    const double d = determinant(a);
    if (d == 0.0)
        OSTRAND_THROW_MATRIX(L"ostrand::invert", DivisionByZero);
    const size_t n = a.rows();
    if (n == 1)
        return matrix(1, 1, 1.0 / a.data()[0]);
    // transpose(C) / d with C(i, j) the cofactor of (i, j): element (j, i) of the result.
    matrix result(n, n);
    std::vector<double> buffer;
    Workspace ws;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            result.data()[j * n + i] = cofactor(a, i + 1, j + 1, buffer, ws) / d;
        }
    return result;
}

} // namespace ostrand
