// CLocale: the number-format settings of one Windows locale, read once and kept.
//
// Classes in this file: CLocale.
//
// The settings are read in the constructor and never again, so later changes of the user's settings
// are not seen. A setting that cannot be read (an unknown locale identifier) leaves its text empty and
// its number 0. The object is immutable after construction and may be read from any thread.
#pragma once

#include <ostrand/platform.h>

namespace ostrand
{

class OSTRAND_API CLocale
{
public:
    // Reads the settings of `locale`; LOCALE_USER_DEFAULT (0x400) is the user's default locale.
    explicit CLocale(DWORD locale = LOCALE_USER_DEFAULT);

    const wchar_t* DecimalPoint() const { return m_szDecimalPoint; } // LOCALE_SDECIMAL
    const wchar_t* ThousandsSep() const { return m_szThousandsSep; } // LOCALE_STHOUSAND
    const wchar_t* NegativeSign() const { return m_szNegativeSign; } // LOCALE_SNEGATIVESIGN
    // LOCALE_INEGNUMBER: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
    int NegNumber() const { return m_nNegNumber; }
    // Digits per group: LOCALE_SGROUPING read as a number, so "3;0" and "3;2;0" both give 3.
    int Grouping() const { return m_nGrouping; }
    int Digits() const { return m_nDigits; }                   // LOCALE_IDIGITS, fractional digits
    bool LeadingZeros() const { return m_nLeadingZeros != 0; } // LOCALE_ILZERO: "0.5" rather than ".5"

private:
    // One setting as a number (_wtoi of its text); 0 when it cannot be read.
    int GetLocaleInfoW(DWORD locale, DWORD type);

    enum
    {
        kTextSize = 256
    };
    wchar_t m_szDecimalPoint[kTextSize];
    wchar_t m_szThousandsSep[kTextSize];
    wchar_t m_szNegativeSign[kTextSize];
    int m_nNegNumber;
    int m_nGrouping;
    int m_nDigits;
    int m_nLeadingZeros;
};

} // namespace ostrand
