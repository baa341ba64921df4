/*
 * Reads a Windows locale's decimal point, thousands separator and negative sign as text, and its
 * negative-number mode, grouping, digit count and leading-zero setting as integers. Every value
 * goes through ReadText, so a setting that cannot be read comes back as empty text or as 0.
 */
#include "internal/platform.h"
#include <ostrand/time/Locale.h>

#include <cstdlib>
#include <cstring>

namespace ostrand
{

namespace
{
// The text of one setting into `buffer`; left empty (all zeros) when it cannot be read.
void ReadText(DWORD locale, DWORD type, wchar_t* buffer, int size)
{
    std::memset(buffer, 0, sizeof(wchar_t) * size);
    // A failed call may have written part of the buffer, so it is cleared again and the setting
    // reads as empty text.
    if (::GetLocaleInfoW(locale, type, buffer, size) <= 0)
        std::memset(buffer, 0, sizeof(wchar_t) * size);
    buffer[size - 1] = L'\0';
}
} // namespace

CLocale::CLocale(DWORD locale)
{
    ReadText(locale, LOCALE_SDECIMAL, m_szDecimalPoint, kTextSize);
    ReadText(locale, LOCALE_STHOUSAND, m_szThousandsSep, kTextSize);
    ReadText(locale, LOCALE_SNEGATIVESIGN, m_szNegativeSign, kTextSize);
    m_nNegNumber = GetLocaleInfoW(locale, LOCALE_INEGNUMBER);
    m_nGrouping = GetLocaleInfoW(locale, LOCALE_SGROUPING);
    m_nDigits = GetLocaleInfoW(locale, LOCALE_IDIGITS);
    m_nLeadingZeros = GetLocaleInfoW(locale, LOCALE_ILZERO);
}

int CLocale::GetLocaleInfoW(DWORD locale, DWORD type)
{
    wchar_t buffer[kTextSize];
    ReadText(locale, type, buffer, kTextSize);
    // _wtoi stops at the first non-digit, so only a leading number counts, and an empty buffer
    // gives 0.
    return ::_wtoi(buffer);
}

} // namespace ostrand
