/*
 * Wraps GDI fonts so that each CFont owns its handle, falling back to the shared stock GUI font
 * whenever creation fails. Reads and writes a LOGFONTW as named values under a user registry key.
 * Builds the standard interface fonts from the stock font's record, at a size derived from the
 * screen density. The stock font is never deleted, so an object holding it can be destroyed
 * freely.
 */
#include "internal/platform.h"
#include <ostrand/config/Font.h>

#include <ostrand/config/Display.h>
#include <ostrand/config/Registry.h>

#include "internal/unique_any.h"

#include <climits>
#include <cmath>
#include <utility>

namespace ostrand
{
namespace
{

HFONT StockFont()
{
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Deletes a font unless it is the shared stock font.
void DeleteFont(HFONT font)
{
    // A temporary unique_hfont deletes any other font as it leaves the if.
    if (font != StockFont())
        detail::unique_hfont owned(font);
}

struct ScreenDCTraits
{
    using type = HDC;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::ReleaseDC(NULL, h); }
};

LOGFONTW StandardLogFont(LONG height, LONG weight, BYTE charSet, const wchar_t* face)
{
    // Starts from the stock GUI font's record, so the remaining fields match it. Weight 0 keeps
    // the stock weight, and the face is cut to LF_FACESIZE - 1 characters.
    LOGFONTW font = {};
    ::GetObjectW(StockFont(), sizeof font, &font);
    font.lfHeight = height;
    if (weight != 0)
        font.lfWeight = weight;
    font.lfCharSet = charSet;
    ::lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return font;
}

} // namespace

HFONT CFont::CreateOrStock(const LOGFONTW& font)
{
    const HFONT created = ::CreateFontIndirectW(&font);
    return created != NULL ? created : StockFont();
}

CFont::CFont(const LOGFONTW& font) : m_hFont(CreateOrStock(font)) {}

CFont::CFont(HFONT font, float scale) : m_hFont(StockFont())
{
    LOGFONTW record = {};
    if (font == NULL || ::GetObjectW(font, sizeof record, &record) != sizeof record)
        return;
    const double height = static_cast<double>(record.lfHeight) * scale;
    // Rejects NaN as well as heights beyond int range, which leaves the stock font. The scaled
    // height is truncated toward zero, so -11 at 1.5 becomes -16.
    if (!(std::fabs(height) <= static_cast<double>(INT_MAX)))
        return;
    record.lfHeight = static_cast<LONG>(height);
    m_hFont = CreateOrStock(record);
}

// Creates a new font from the other's record instead of sharing its handle, so each object deletes
// only its own.
CFont::CFont(const CFont& other) : m_hFont(StockFont())
{
    LOGFONTW record = {};
    if (other.GetLogFont(record))
        m_hFont = CreateOrStock(record);
}

CFont& CFont::operator=(const CFont& other)
{
    if (this != &other)
    {
        // The copy takes the old handle in the swap and deletes it when it goes out of scope.
        CFont copy(other);
        std::swap(m_hFont, copy.m_hFont);
    }
    return *this;
}

CFont::~CFont()
{
    DeleteFont(m_hFont);
}

int CFont::GetHeight() const
{
    LOGFONTW record = {};
    return GetLogFont(record) ? record.lfHeight : 0;
}

bool CFont::GetLogFont(LOGFONTW& font) const
{
    return m_hFont != NULL && ::GetObjectW(m_hFont, sizeof font, &font) == sizeof font;
}

CLogFont::CLogFont() : m_lf() {}

namespace
{
// The numeric fields in the order of the profile.
struct Field
{
    const wchar_t* name;
    // Exactly one of wide and narrow is set: wide for LONG members, narrow for BYTE members.
    LONG LOGFONTW::*wide;
    BYTE LOGFONTW::*narrow;
};

const Field kFields[] = {
    {L"lfHeight", &LOGFONTW::lfHeight, nullptr},
    {L"lfWidth", &LOGFONTW::lfWidth, nullptr},
    {L"lfEscapement", &LOGFONTW::lfEscapement, nullptr},
    {L"lfOrientation", &LOGFONTW::lfOrientation, nullptr},
    {L"lfWeight", &LOGFONTW::lfWeight, nullptr},
    {L"lfItalic", nullptr, &LOGFONTW::lfItalic},
    {L"lfUnderline", nullptr, &LOGFONTW::lfUnderline},
    {L"lfStrikeOut", nullptr, &LOGFONTW::lfStrikeOut},
    {L"lfCharSet", nullptr, &LOGFONTW::lfCharSet},
    {L"lfOutPrecision", nullptr, &LOGFONTW::lfOutPrecision},
    {L"lfClipPrecision", nullptr, &LOGFONTW::lfClipPrecision},
    {L"lfQuality", nullptr, &LOGFONTW::lfQuality},
    {L"lfPitchAndFamily", nullptr, &LOGFONTW::lfPitchAndFamily},
};
} // namespace

bool CLogFont::GetProfile(const wchar_t* key)
{
    for (const Field& f : kFields)
    {
        // Each field's current value is passed as the registry default. Narrow fields keep only
        // the low byte of what is read.
        const int current = f.wide != nullptr ? m_lf.*f.wide : m_lf.*f.narrow;
        const int value = GetProfileIntW(key, f.name, current);
        if (f.wide != nullptr)
            m_lf.*f.wide = value;
        else
            m_lf.*f.narrow = static_cast<BYTE>(value & 0xFF);
    }
    const ustring face = GetProfileStringW(key, L"lfFaceName", ustring(m_lf.lfFaceName).c_str());
    ::lstrcpynW(m_lf.lfFaceName, face.c_str(), LF_FACESIZE);
    // Always true; registry failures are not reported.
    return true;
}

bool CLogFont::WriteProfile(const wchar_t* key) const
{
    for (const Field& f : kFields)
        if (!WriteProfileInt(key, f.name, f.wide != nullptr ? m_lf.*f.wide : m_lf.*f.narrow))
            return false;
    return WriteProfileStringW(key, L"lfFaceName", m_lf.lfFaceName);
}

int CLogFont::GetProfileIntW(const wchar_t* key, const wchar_t* name, int defaultValue) const
{
    unsigned long value = 0;
    // Negative fields such as lfHeight are stored as unsigned long and come back as the same int
    // on reading.
    RegGetValue(HKEY_CURRENT_USER, key, name, value, static_cast<unsigned long>(defaultValue));
    return static_cast<int>(value);
}

ustring CLogFont::GetProfileStringW(const wchar_t* key, const wchar_t* name,
                                    const wchar_t* defaultValue) const
{
    ustring value;
    RegGetValue(HKEY_CURRENT_USER, key, name, value, defaultValue);
    return value;
}

bool CLogFont::WriteProfileInt(const wchar_t* key, const wchar_t* name, int value) const
{
    return RegWriteValue(HKEY_CURRENT_USER, key, name, static_cast<unsigned long>(value));
}

bool CLogFont::WriteProfileStringW(const wchar_t* key, const wchar_t* name, const wchar_t* value) const
{
    return RegWriteValue(HKEY_CURRENT_USER, key, name, value);
}

LONG CLogFont::GetDefaultHeight()
{
    const detail::unique_any<ScreenDCTraits> dc(::GetDC(NULL));
    // Without a screen DC, a fixed -12 is used.
    if (!dc)
        return -12;
    // Eight points scaled and rounded up, converted to pixels at the screen density and negated.
    // At 96 dpi and scale 1: 8 * 96 / 72 = 10.67, so -11.
    const double points = std::ceil(8.0 * static_cast<double>(GetScaleFactor(true)));
    return -static_cast<LONG>(std::lround(::GetDeviceCaps(dc.get(), LOGPIXELSY) * points / 72.0));
}

CGUIFonts::CGUIFonts()
    : m_normal(GetNormalLogFont()), m_bold(GetBoldLogFont()), m_okButton(GetOkButtonLogFont()),
      m_symbol(GetSymbolLogFont())
{
}

LOGFONTW CGUIFonts::GetNormalLogFont()
{
    return StandardLogFont(CLogFont::GetDefaultHeight(), FW_NORMAL, ANSI_CHARSET, L"Tahoma");
}

LOGFONTW CGUIFonts::GetBoldLogFont()
{
    return StandardLogFont(CLogFont::GetDefaultHeight(), FW_BOLD, ANSI_CHARSET, L"Tahoma");
}

LOGFONTW CGUIFonts::GetOkButtonLogFont()
{
    // Three quarters of the default height: -11 gives -8.25, rounded to -8.
    const LONG height = static_cast<LONG>(std::lround(CLogFont::GetDefaultHeight() * 0.75));
    return StandardLogFont(height, FW_SEMIBOLD, ANSI_CHARSET, L"Tahoma");
}

LOGFONTW CGUIFonts::GetSymbolLogFont()
{
    // Weight 0 keeps the stock font's weight.
    return StandardLogFont(CLogFont::GetDefaultHeight(), 0, SYMBOL_CHARSET, L"Wingdings");
}

} // namespace ostrand
