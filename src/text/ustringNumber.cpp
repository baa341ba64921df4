#include "internal/platform.h"
#include <ostrand/text/ustring.h>
#include <ostrand/time/Locale.h>

#include "internal/unique_any.h"

#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>

namespace ostrand
{

CLocale ustring::m_Locale(LOCALE_USER_DEFAULT);

namespace
{
struct VariantTraits
{
    using type = VARIANT*;
    static type invalid() noexcept { return nullptr; }
    static void close(type v) noexcept { ::VariantClear(v); }
};
using unique_variant = detail::unique_any<VariantTraits>;

// The digits of `value` rounded to `digits` fractional digits in the manner of _fcvt: no sign, no point,
// no leading zeros; `point` is the number of digits before the decimal point (0 or negative when the
// value is below 1).
std::string FixedDigits(double magnitude, int digits, int& point)
{
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    const int integerDigits = exponent > 0 ? exponent * 30103 / 100000 + 2 : 1;
    // Within this length every runtime's _fcvt buffer holds the text; longer ones are written here.
    if (integerDigits + digits < 60)
    {
        int sign = 0;
        const char* text = ::_fcvt(magnitude, digits, &point, &sign);
        return text != NULL ? std::string(text) : std::string();
    }
    // Beyond about 1100 fractional digits a double has nothing left to show; the rest is padding.
    const int shown = digits < 1100 ? digits : 1100;
    const int size = std::snprintf(NULL, 0, "%.*f", shown, magnitude);
    std::string text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%.*f", shown, magnitude);
    text.resize(text.size() - 1);
    const size_t dot = text.find('.');
    point = static_cast<int>(dot == std::string::npos ? text.size() : dot);
    if (dot != std::string::npos)
        text.erase(dot, 1);
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '0')
        ++zeros;
    text.erase(0, zeros);
    point -= static_cast<int>(zeros);
    if (text.empty())
        point = -digits;
    return text;
}

// The locale's text for a value that is not a number or is infinite.
ustring NonFinite(double value)
{
    const LCTYPE type = std::isnan(value) ? LOCALE_SNAN
                        : value > 0       ? LOCALE_SPOSINFINITY
                                          : LOCALE_SNEGINFINITY;
    wchar_t text[64] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 64) > 0)
        return ustring(text);
    return std::isnan(value) ? ustring(L"NaN") : value > 0 ? ustring(L"Infinity") : ustring(L"-Infinity");
}

// `text` without spaces and without the locale's thousands separator.
ustring WithoutSeparators(const wchar_t* text, const wchar_t* separator)
{
    ustring s(text, ustring::npos);
    ustring compact;
    compact.reserve(s.size());
    for (wchar_t c : s)
        if (c != L' ')
            compact += c;
    compact.replace(ustring(separator), ustring());
    return compact;
}
} // namespace

namespace
{
// `value` grouped by `locale` into `out`, with `reserve` more units of room for a sign. Every group below
// the top one is full (leading zeros included), so a separator goes wherever a multiple of the group
// size of digits remains to be written.
void Grouped(ustring& out, unsigned __int64 value, const CLocale& locale, size_t reserve)
{
    wchar_t digits[20];
    int n = 0;
    do
    {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    const int group = locale.Grouping();
    const wchar_t* separator = locale.ThousandsSep();
    const size_t separatorLength = group > 0 ? std::wcslen(separator) : 0;
    const size_t separators = group > 0 ? static_cast<size_t>((n - 1) / group) : 0;
    // The text is built on the stack and copied once: one allocation at most per number.
    wchar_t text[20 + 19 * 8];
    const bool onStack = separatorLength <= 8;
    size_t length = 0;
    out.reserve(static_cast<size_t>(n) + separators * separatorLength + reserve);
    while (n > 0)
    {
        const wchar_t digit = digits[--n];
        if (onStack)
            text[length++] = digit;
        else
            out += digit;
        if (separatorLength > 0 && n > 0 && n % group == 0)
        {
            if (onStack)
                for (size_t i = 0; i < separatorLength; ++i)
                    text[length++] = separator[i];
            else
                out.append(separator, separatorLength);
        }
    }
    if (onStack)
        out.append(text, length);
}
} // namespace

ustring ustring::ui64toa(unsigned __int64 value)
{
    ustring result;
    Grouped(result, value, m_Locale, 0);
    return result;
}

ustring ustring::i64toa(__int64 value)
{
    ustring result;
    if (value >= 0)
    {
        Grouped(result, static_cast<unsigned __int64>(value), m_Locale, 0);
        return result;
    }
    // The magnitude in unsigned arithmetic, so that the most negative value has one.
    Grouped(result, 0 - static_cast<unsigned __int64>(value), m_Locale,
            std::wcslen(m_Locale.NegativeSign()) + 2);
    result.add_sign(m_Locale.NegNumber(), m_Locale.NegativeSign());
    return result;
}

void ustring::add_sign(int format, const wchar_t* sign)
{
    if (sign == NULL)
        sign = L"";
    switch (format)
    {
    case 0:
        insert(0, 1, L'(');
        push_back(L')');
        break;
    case 1:
        insert(0, sign);
        break;
    case 2:
        insert(0, 1, L' ');
        insert(0, sign);
        break;
    case 3:
        append(sign);
        break;
    case 4:
        push_back(L' ');
        append(sign);
        break;
    default:
        break;
    }
}

ustring ustring::fcvt(double value, int digits, bool trimZeros)
{
    if (digits < 0)
        digits = m_Locale.Digits();
    if (!std::isfinite(value))
        return NonFinite(value);

    int point = 0;
    const std::string fixed = FixedDigits(std::fabs(value), digits, point);
    ustring text(fixed, CP_ACP, 0);
    if (point < 1)
    {
        const int zeros = m_Locale.LeadingZeros() ? 1 - point : -point;
        text.insert(0, static_cast<size_t>(zeros), L'0');
        point = m_Locale.LeadingZeros() ? 1 : 0;
    }
    const size_t integerDigits =
        static_cast<size_t>(point) < text.size() ? static_cast<size_t>(point) : text.size();
    ustring result(text.substr(0, integerDigits));
    ustring fraction(text.substr(integerDigits));
    if (digits >= 1)
    {
        if (!trimZeros)
        {
            fraction.resize(static_cast<size_t>(digits), L'0');
            result += m_Locale.DecimalPoint();
            result += fraction;
        }
        else
        {
            const size_t last = fraction.find_last_not_of(L'0');
            fraction.resize(last == npos ? 0 : last + 1);
            if (!fraction.empty())
            {
                result += m_Locale.DecimalPoint();
                result += fraction;
            }
        }
    }
    // Without leading zeros a value that rounds to a whole 0 would have no digit left at all.
    if (result.empty())
        result = L"0";
    if (value < 0)
        result.add_sign(m_Locale.NegNumber(), m_Locale.NegativeSign());
    return result;
}

__int64 ustring::atoi64(const wchar_t* text)
{
    const std::string utf8 =
        WideCharToMultiByte(WithoutSeparators(text, m_Locale.ThousandsSep()), CP_UTF8, 0);
    return ::_atoi64(utf8.c_str());
}

double ustring::strtod(const wchar_t* text, bool& unparsed)
{
    ustring s = WithoutSeparators(text, m_Locale.ThousandsSep());
    s.replace(ustring(m_Locale.DecimalPoint()), ustring(L"."));
    wchar_t* end = NULL;
    const double value = std::wcstod(s.c_str(), &end);
    unparsed = end != NULL && *end != L'\0';
    return value;
}

double ustring::strtod(const wchar_t* text)
{
    bool unparsed = false;
    return strtod(text, unparsed);
}

bool ustring::isnumber() const
{
    if (empty())
        return false;
    const wchar_t* separator = m_Locale.ThousandsSep();
    const size_t separatorLength = std::wcslen(separator);
    for (size_t i = 0; i < size();)
    {
        if (std::iswdigit((*this).at(i)))
            ++i;
        else if (separatorLength > 0 && compare(i, separatorLength, separator) == 0)
            i += separatorLength;
        else
            return false;
    }
    return true;
}

double wtof(const wchar_t* text)
{
    double value = 0.0;
    if (text == NULL || std::swscanf(text, L"%lf", &value) != 1)
        return 0.0;
    return value;
}

double wtof(const wchar_t* text, unsigned long lcid)
{
    // Some implementations convert with an identifier that names no locale; such text has no form.
    if (text == NULL || !::IsValidLocale(::ConvertDefaultLocale(lcid), LCID_SUPPORTED))
        return 0.0;
    VARIANT source;
    ::VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = ::SysAllocString(text);
    if (source.bstrVal == NULL)
        return 0.0;
    const unique_variant owner(&source);
    VARIANT result;
    ::VariantInit(&result);
    if (::VariantChangeTypeEx(&result, &source, lcid, 0, VT_R8) != S_OK || result.vt != VT_R8)
        return 0.0;
    return result.dblVal;
}

} // namespace ostrand
