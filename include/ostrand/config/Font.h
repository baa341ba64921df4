// Fonts, font records stored in the registry, and the standard fonts of the library's dialogs.
//
// Classes in this file: CFont, CLogFont, CGUIFonts.
//
// CFont owns a GDI font and deletes it in its destructor. Its handle is never null: when a font cannot be
// created, the stock DEFAULT_GUI_FONT is used instead (and never deleted). CLogFont is exactly one
// LOGFONTW that can be written to and read from the registry, one value per field, under
// HKEY_CURRENT_USER. CGUIFonts holds the four standard fonts ("Tahoma" normal, bold and OK-button, and
// "Wingdings" for symbols) at a height derived from the display density.
//
// Copies: a copied CFont creates its own font from the original's LOGFONTW, so every object deletes
// only its own handle; CGUIFonts copies its four fonts the same way. CLogFont is a plain value.
//
// Failures: nothing throws. Font creation falls back to the stock font, profile reads to the current
// field values, and WriteProfile reports its first failed write by returning false.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/text/ustring.h>

namespace ostrand
{

class OSTRAND_API CFont
{
public:
    explicit CFont(const LOGFONTW& font);
    // The font of `font` with its height multiplied by `scale` (truncated toward zero); `font` itself is
    // not taken over. The stock font when `font` is null or cannot be read.
    CFont(HFONT font, float scale);
    CFont(const CFont& other);
    CFont& operator=(const CFont& other);
    virtual ~CFont();

    operator HFONT() const { return m_hFont; }
    // The font's lfHeight, 0 when it cannot be read.
    int GetHeight() const;
    bool GetLogFont(LOGFONTW& font) const;

private:
    static HFONT CreateOrStock(const LOGFONTW& font);

    HFONT m_hFont;
};

class OSTRAND_API CLogFont
{
public:
    // All fields 0.
    CLogFont();
    CLogFont(const LOGFONTW& font) : m_lf(font) {}
    CLogFont& operator=(const LOGFONTW& font)
    {
        m_lf = font;
        return *this;
    }

    operator const LOGFONTW&() const { return m_lf; }
    operator LOGFONTW*() { return &m_lf; }
    operator const LOGFONTW*() const { return &m_lf; }

    // Reads the values "lfHeight" ... "lfPitchAndFamily" (REG_DWORD; a one-byte field takes the low byte)
    // and "lfFaceName" (REG_SZ, cut to 31 characters) from the sub-key `key` of HKEY_CURRENT_USER. A value
    // that cannot be read leaves its field unchanged; always true.
    bool GetProfile(const wchar_t* key);
    // Writes the thirteen numbers and then the face name; stops at the first failed write (false), leaving
    // the values written before it.
    bool WriteProfile(const wchar_t* key) const;

    // The standard height in logical units: 8 points scaled by GetScaleFactor(true) and rounded up, at
    // the screen's LOGPIXELSY; -11 at 96 dpi and a factor of 1, -12 without a screen DC.
    static LONG GetDefaultHeight();

private:
    int GetProfileIntW(const wchar_t* key, const wchar_t* name, int defaultValue) const;
    ustring GetProfileStringW(const wchar_t* key, const wchar_t* name, const wchar_t* defaultValue) const;
    bool WriteProfileInt(const wchar_t* key, const wchar_t* name, int value) const;
    bool WriteProfileStringW(const wchar_t* key, const wchar_t* name, const wchar_t* value) const;

    LOGFONTW m_lf;
};

class OSTRAND_API CGUIFonts
{
public:
    CGUIFonts();

    const CFont& GetNormalFont() const { return m_normal; }
    const CFont& GetBoldFont() const { return m_bold; }
    const CFont& GetOkButtonFont() const { return m_okButton; }
    const CFont& GetSymbolFont() const { return m_symbol; }

    // The stock DEFAULT_GUI_FONT's record with the default height, weight 400, ANSI_CHARSET, "Tahoma"; the
    // bold one with weight 700; the OK button's with 3/4 of the height (rounded) and weight 600; the symbol
    // one with the stock weight, SYMBOL_CHARSET and "Wingdings".
    static LOGFONTW GetNormalLogFont();
    static LOGFONTW GetBoldLogFont();
    static LOGFONTW GetOkButtonLogFont();
    static LOGFONTW GetSymbolLogFont();

private:
    CFont m_normal;
    CFont m_bold;
    CFont m_okButton;
    CFont m_symbol;
};

} // namespace ostrand
