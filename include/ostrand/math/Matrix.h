// A small dense matrix of doubles and the exception of its operations.
//
// Classes in this file: CMatrixException (a bad shape, a bad index or a division by zero), matrix (rows
// x cols doubles, one-based access, stored row by row).
//
// The numerical methods are simple and fixed in their order of operations, so that a result is the same
// to the last bit on every run and every machine: determinants and systems are solved by Gaussian
// elimination after each row has been divided by its element of largest magnitude, partial pivoting adds
// the pivot row to the current one instead of swapping them, and the inverse is the adjugate divided by
// the determinant (O(n^5): meant for small matrices).
//
// Every failure throws CMatrixException with the source file "Matrix", the function name of the failing
// operation ("ostrand::gauss") and the code. Results are built in fresh matrices, so a throw leaves the
// operands unchanged. A matrix is a plain value without locks; distinct matrices may be used on
// different threads.
#pragma once

#include <ostrand/errors/Exception.h>
#include <ostrand/platform.h>

#include <cstddef>

namespace ostrand
{

class OSTRAND_API CMatrixException : public CStdException
{
public:
    enum EException : int
    {
        Success = 0,
        InvalidDimension = 1,
        IncompatibleDimension = 2,
        InvalidIndex = 3,
        DivisionByZero = 4
    };

    CMatrixException(unsigned int line = 0, const wchar_t* fileName = NULL, const wchar_t* function = NULL,
                     EException code = Success);

    EException GetErrorCode() const { return m_eErrorCode; }

    // The code in decimal.
    ustring GetErrorCodeStr() const override;
    boost::shared_ptr<const CStdException> Clone() const override;
    void Throw() const override;
    // "Matrix Library" from the library's string table, translated; the result of the load.
    bool GetSource(ustring& source) const override;
    // The text of codes 0 to 4 from the library's string table, translated ("Division by Zero"); false
    // with `message` untouched for any other code.
    bool GetErrorMessage(ustring& message) const override;

private:
    EException m_eErrorCode;
};

// rows x cols doubles, at least 1 x 1 at all times. Element (i, j) is one-based and stored at
// (i - 1) * cols + (j - 1).
class OSTRAND_API matrix
{
public:
    // Every element is `value`. Throws InvalidDimension ("ostrand::matrix::matrix") when rows or cols is
    // 0; std::bad_alloc when the storage cannot be had (also when rows * cols * 8 overflows).
    explicit matrix(size_t rows = 1, size_t cols = 1, double value = 0.0);
    matrix(const matrix& other);
    // Takes the other's storage and leaves it the old contents of *this.
    matrix& operator=(matrix&& other) noexcept;
    // Takes the source's shape (resizing first when it differs) and copies every element.
    matrix& operator=(const matrix& other);
    ~matrix();

    size_t rows() const { return m_nRows; }
    size_t cols() const { return m_nCols; }

    // Element (i, j), one-based; writable even through a const matrix. Throws InvalidIndex
    // ("ostrand::matrix::operator ()") unless 1 <= i <= rows and 1 <= j <= cols.
    double& operator()(size_t i, size_t j) const
    {
        if (i - 1 >= m_nRows || j - 1 >= m_nCols)
            ThrowInvalidIndex();
        return m_pData[(i - 1) * m_nCols + (j - 1)];
    }

    // The elements row by row, rows() * cols() of them, for loops that do their own bounds checks.
    double* data() const { return m_pData; }

    // New storage of rows x cols, every element `value`; the old contents are not kept. Throws
    // InvalidDimension ("ostrand::matrix::resize") when rows or cols is 0, leaving *this unchanged.
    void resize(size_t rows, size_t cols, double value);
    void clear(double value);

    matrix operator+() const { return *this; }
    matrix operator-() const;

private:
    [[noreturn]] static void ThrowInvalidIndex();

    double* m_pData;
    size_t m_nRows;
    size_t m_nCols;
};

// Rows and columns both equal.
OSTRAND_API bool same_dim(const matrix& a, const matrix& b);
// Same shape and every element exactly equal: a NaN element makes two matrices unequal.
OSTRAND_API bool operator==(const matrix& a, const matrix& b);
OSTRAND_API bool operator!=(const matrix& a, const matrix& b);

// Element-wise; IncompatibleDimension ("ostrand::operator +" / "ostrand::operator -") unless same_dim.
OSTRAND_API matrix operator+(const matrix& a, const matrix& b);
OSTRAND_API matrix operator-(const matrix& a, const matrix& b);
// The matrix product, a.rows x b.cols; each element is summed from 0.0 in increasing k.
// IncompatibleDimension ("ostrand::operator *") unless a.cols == b.rows.
OSTRAND_API matrix operator*(const matrix& a, const matrix& b);
OSTRAND_API matrix operator*(const matrix& a, double s);
OSTRAND_API matrix operator*(double s, const matrix& a);
// Element-wise quotient under IEEE rules (no test of the divisors); IncompatibleDimension
// ("ostrand::operator /") unless same_dim.
OSTRAND_API matrix operator/(const matrix& a, const matrix& b);
// DivisionByZero ("ostrand::operator /") when s is 0.0.
OSTRAND_API matrix operator/(const matrix& a, double s);

OSTRAND_API matrix transpose(const matrix& a);
// Row i as a 1 x cols matrix: InvalidIndex ("ostrand::row") when i > rows; i == 0 fails as the element
// access does ("ostrand::matrix::operator ()").
OSTRAND_API matrix row(const matrix& a, size_t i);
// Column j as a rows x 1 matrix; failures as for row ("ostrand::col").
OSTRAND_API matrix col(const matrix& a, size_t j);
// The Frobenius norm, the squares summed in storage order.
OSTRAND_API double norm(const matrix& a);

// InvalidDimension ("ostrand::determinant") unless square. A row of zeros, or a zero pivot after the
// pivot row was added, gives exactly 0.0. A row whose elements are all NaN counts as a row of zeros.
OSTRAND_API double determinant(const matrix& a);
// The solution x (n x 1) of a x = b. Throws ("ostrand::gauss") InvalidDimension unless a is square,
// IncompatibleDimension unless b.rows == n, InvalidDimension unless b.cols == 1, DivisionByZero for a
// row of zeros or a zero pivot. The last pivot is not tested: when it is zero, the elements of x that
// depend on it are infinite or NaN.
OSTRAND_API matrix gauss(const matrix& a, const matrix& b);
// The adjugate over the determinant. Throws ("ostrand::invert") InvalidDimension unless square,
// DivisionByZero when the determinant is exactly 0.0. Costs n^2 determinants of order n - 1.
OSTRAND_API matrix invert(const matrix& a);

} // namespace ostrand
