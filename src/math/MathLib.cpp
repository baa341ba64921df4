/*
 * Converts between degrees and radians, and converts and compares VARIANT values.
 * VariantChangeType can parse BSTR text as an integer in a chosen base, or format an integer as
 * upper-case text in that base, and it hands every other case, and the narrowing of a parsed
 * number, to VariantChangeTypeEx. VariantCompare first converts b to a's type through that same
 * routine, with base 0, and then compares the two values field by field.
 */
#include "internal/platform.h"
#include <ostrand/math/MathLib.h>

#include "internal/throw.h"
#include "internal/unique_any.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace ostrand
{

namespace
{
const double kPi = 3.141592653589793;

// A VARIANT of the caller's that must be cleared when the owner goes.
struct VariantClearTraits
{
    using type = VARIANT*;
    static type invalid() noexcept { return nullptr; }
    static void close(type v) noexcept { ::VariantClear(v); }
};
using unique_variant_clear = detail::unique_any<VariantClearTraits>;

const wchar_t* Text(BSTR s)
{
    // A null BSTR reads as an empty string, so the parsing and comparing code needs no null
    // checks.
    return s != NULL ? s : L"";
}

enum class EParse
{
    Signed,
    Unsigned,
    Signed64,
    Unsigned64,
    None
};

// 8-bit and 16-bit targets are parsed at 32 bits. VariantChangeTypeEx later narrows the number to
// the requested type and fails if it does not fit.
EParse ParseKind(unsigned short type)
{
    switch (type)
    {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
        return EParse::Signed;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
        return EParse::Unsigned;
    case VT_I8:
        return EParse::Signed64;
    case VT_UI8:
        return EParse::Unsigned64;
    default:
        return EParse::None;
    }
}

// Parses the text of `value` as an integer in `base` and replaces the text by the number: VT_I4,
// VT_UI4, VT_I8 or VT_UI8. False when the text is not one whole number in range.
bool ParseInteger(VARIANT& value, EParse kind, int base)
{
    const wchar_t* text = Text(value.bstrVal);
    // The length comes from the BSTR and not from wcslen, so text with an embedded null after the
    // digits leaves a nonzero rest and is not whole.
    const size_t length = value.bstrVal != NULL ? ::SysStringLen(value.bstrVal) : 0;
    wchar_t* end = NULL;
    VARIANT parsed;
    ::VariantInit(&parsed);
    // Reset so that an ERANGE seen below can only come from this parse.
    errno = 0;
    switch (kind)
    {
    case EParse::Signed:
        parsed.vt = VT_I4;
        parsed.lVal = std::wcstol(text, &end, base);
        break;
    case EParse::Unsigned:
        // Kept unsigned, so that the whole 32-bit range narrows to VT_UI4 and VT_UINT.
        parsed.vt = VT_UI4;
        parsed.ulVal = std::wcstoul(text, &end, base);
        break;
    case EParse::Signed64:
        parsed.vt = VT_I8;
        parsed.llVal = ::_wcstoi64(text, &end, base);
        break;
    default:
        parsed.vt = VT_UI8;
        parsed.ullVal = ::_wcstoui64(text, &end, base);
        break;
    }
    const bool inRange = errno != ERANGE;
    const size_t consumed = static_cast<size_t>(end - text);
    const size_t rest = length > consumed ? length - consumed : 0;
    // In base 16, "1Fh" consumes 2 characters and leaves only 'h', so it is whole. In base 10,
    // "12x" leaves a rest of 1 and is not. Empty text consumes nothing and is not whole either.
    const bool whole =
        consumed != 0 && (rest == 0 || (base == 16 && rest == 1 && (*end == L'h' || *end == L'H')));
    ::SysFreeString(value.bstrVal);
    value = parsed;
    return inRange && whole;
}

// The integer of `value` as text in `base`, upper case, padded in base 16 to two digits per byte. False
// when `value` holds no integer type.
bool FormatInteger(const VARIANT& value, int base, wchar_t (&text)[256])
{
    wchar_t digits[256] = {};
    size_t bytes = 0;
    switch (value.vt)
    {
    case VT_I1:
        ::_itow(static_cast<signed char>(value.cVal), digits, base);
        bytes = 1;
        break;
    case VT_I2:
        ::_itow(value.iVal, digits, base);
        bytes = 2;
        break;
    case VT_I4:
        ::_itow(value.lVal, digits, base);
        bytes = 4;
        break;
    case VT_INT:
        ::_itow(value.intVal, digits, base);
        bytes = 4;
        break;
    case VT_UI1:
        ::_ultow(value.bVal, digits, base);
        bytes = 1;
        break;
    case VT_UI2:
        ::_ultow(value.uiVal, digits, base);
        bytes = 2;
        break;
    case VT_UI4:
        ::_ultow(value.ulVal, digits, base);
        bytes = 4;
        break;
    case VT_UINT:
        ::_ultow(value.uintVal, digits, base);
        bytes = 4;
        break;
    case VT_I8:
        ::_i64tow(value.llVal, digits, base);
        bytes = 8;
        break;
    case VT_UI8:
        ::_ui64tow(value.ullVal, digits, base);
        bytes = 8;
        break;
    default:
        return false;
    }
    const size_t length = std::wcslen(digits);
    // VT_UI2 holding 0x1F in base 16 gives the digits "1f", with length 2 and 2 bytes. The width
    // becomes 4 and the pad 2, so the result is "001F".
    const size_t width = base == 16 && length < 2 * bytes ? 2 * bytes : length;
    const size_t pad = width - length;
    for (size_t i = 0; i < pad; ++i)
        text[i] = L'0';
    for (size_t i = 0; i <= length; ++i)
        text[pad + i] = static_cast<wchar_t>(std::towupper(digits[i]));
    return true;
}

template <class T> int ThreeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareText(BSTR a, BSTR b)
{
    const wchar_t* x = Text(a);
    const wchar_t* y = Text(b);
    while (*x != L'\0' && *x == *y)
    {
        ++x;
        ++y;
    }
    // The comparison is ordinal by UTF-16 code unit. A prefix sorts first because its terminator 0
    // is less than any character.
    return ThreeWay(static_cast<unsigned short>(*x), static_cast<unsigned short>(*y));
}
} // namespace

double Deg2Rad(double degrees)
{
    return degrees * kPi / 180.0;
}

double Rad2Deg(double radians)
{
    return radians * 180.0 / kPi;
}

bool VariantChangeType(unsigned long lcid, unsigned short newType, VARIANT& value, int base,
                       bool throwOnError)
{
    // An equal type returns true without checking the base.
    if (value.vt == newType)
        return true;
    bool converted = false;
    // Any other base leaves converted false, so the call throws or returns false.
    if (base == 0 || (base >= 2 && base <= 36))
    {
        bool parsed = true;
        const EParse kind = ParseKind(newType);
        // Base 0 leaves all text parsing to VariantChangeTypeEx.
        if (base != 0 && value.vt == VT_BSTR && kind != EParse::None)
            parsed = ParseInteger(value, kind, base);
        if (base != 0 && newType == VT_BSTR)
        {
            wchar_t text[256];
            if (FormatInteger(value, base, text))
            {
                BSTR s = ::SysAllocString(text);
                if (s != NULL)
                {
                    value.vt = VT_BSTR;
                    value.bstrVal = s;
                    return true;
                }
            }
        }
        // Any nonzero boolVal becomes 1 before the conversion, so true converts from 1 and not
        // from VARIANT_TRUE's -1.
        if (value.vt == VT_BOOL)
            value.boolVal = value.boolVal != 0 ? 1 : 0;
        // The conversion runs in place. After a parse, value already holds VT_I4, VT_UI4, VT_I8 or
        // VT_UI8 and is only narrowed here, for example to VT_I2.
        const HRESULT hr = ::VariantChangeTypeEx(&value, &value, lcid, VARIANT_ALPHABOOL, newType);
        // A failed parse makes the result false even if the system conversion succeeded on the
        // clamped number.
        converted = SUCCEEDED(hr) && parsed;
    }
    if (!converted && throwOnError)
        OSTRAND_THROW_WIN(L"ostrand::VariantChangeType", DISP_E_TYPEMISMATCH);
    return converted;
}

int VariantCompare(const VARIANT& a, const VARIANT& b)
{
    VARIANT copy;
    ::VariantInit(&copy);
    // Clears the copy on every return path, including the early return of 0.
    const unique_variant_clear clearCopy(&copy);
    const VARIANT* other = &b;
    if (b.vt != a.vt)
    {
        // MinGW declares the source non-const; VariantCopy only reads it.
        if (FAILED(::VariantCopy(&copy, const_cast<VARIANT*>(&b))) ||
            !VariantChangeType(1033, a.vt, copy, 0, false))
            return 0;
        // A copy or conversion failure above returns 0, so such values compare as equal.
        other = &copy;
    }
    const VARIANT& o = *other;
    switch (a.vt)
    {
    case VT_I1:
        return ThreeWay(static_cast<signed char>(a.cVal), static_cast<signed char>(o.cVal));
    case VT_I2:
        return ThreeWay(a.iVal, o.iVal);
    case VT_I4:
        return ThreeWay(a.lVal, o.lVal);
    case VT_INT:
        return ThreeWay(a.intVal, o.intVal);
    case VT_I8:
        return ThreeWay(a.llVal, o.llVal);
    case VT_UI1:
        return ThreeWay(a.bVal, o.bVal);
    case VT_UI2:
        return ThreeWay(a.uiVal, o.uiVal);
    case VT_UI4:
        return ThreeWay(a.ulVal, o.ulVal);
    case VT_UINT:
        return ThreeWay(a.uintVal, o.uintVal);
    case VT_UI8:
        return ThreeWay(a.ullVal, o.ullVal);
    case VT_R4:
        return ThreeWay(a.fltVal, o.fltVal);
    case VT_R8:
        return ThreeWay(a.dblVal, o.dblVal);
    case VT_BOOL:
        // Bools are compared after mapping to 0 or 1, so any two nonzero values are equal.
        return ThreeWay(a.boolVal != 0 ? 1 : 0, o.boolVal != 0 ? 1 : 0);
    case VT_BSTR:
        return CompareText(a.bstrVal, o.bstrVal);
    default:
        // Types not listed above compare as equal.
        return 0;
    }
}

} // namespace ostrand
