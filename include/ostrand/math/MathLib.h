// Conversion and comparison of OLE variants, and angle conversion.
//
// Functions in this file: VariantChangeType (the system's conversion plus integer text in any base),
// VariantCompare (a three-way comparison across types), Deg2Rad, Rad2Deg.
#pragma once

#include <ostrand/platform.h>

#include <oleauto.h>

namespace ostrand
{

// degrees * 3.141592653589793 / 180.0, multiplied first.
OSTRAND_API double Deg2Rad(double degrees);
// radians * 180.0 / 3.141592653589793, multiplied first; Rad2Deg(Deg2Rad(x)) may differ from x in the
// last bit.
OSTRAND_API double Rad2Deg(double radians);

/// Converts `value` in place to `newType`; true on success (also when it has that type already).
///
/// With `base` 0 the system's VariantChangeTypeEx converts with the locale `lcid` (booleans as text:
/// "True"/"False"). With `base` 2 to 36:
/// - a VT_BSTR converts to an integer type (VT_I1 ... VT_UI8, VT_INT, VT_UINT) by the runtime's wcstol
///   family in that base, then narrows to `newType` with the system's range check. The whole text must
///   be one number; in base 16 a trailing "h" or "H" is allowed ("1Fh" is 31). A text without digits or
///   a number beyond the 32- or 64-bit range of the parse fails. A failed parse still converts what it
///   read: `value` then holds that number and false is returned.
/// - an integer converts to VT_BSTR in that base, upper case; base 16 pads with '0' to two digits per
///   byte of the source type (a VT_I2 of 255 gives "00FF"). Negative numbers in bases other than 10
///   show the runtime's 32- or 64-bit two's complement ("FFFFFFFF" for a VT_I2 of -1).
/// - any other pair falls back to the system's conversion.
/// A VT_BOOL is reduced to 0 or 1 before the system converts it, so true becomes 1, not -1. A null
/// BSTR reads as the empty text. A base other than 0 and 2 to 36 fails without touching `value`.
///
/// Failure: false, or with `throwOnError` a CWinException (0x80020005, DISP_E_TYPEMISMATCH,
/// "ostrand::VariantChangeType") whatever the system's own error was; `value` keeps what the conversion
/// made of it.
OSTRAND_API bool VariantChangeType(unsigned long lcid, unsigned short newType, VARIANT& value, int base,
                                   bool throwOnError);

/// -1, 0 or 1 as `a` is less than, equal to or greater than `b`. A `b` of another type is compared as
/// a private copy converted to a's type with the US English locale (1033); `b` is never changed.
/// Integers compare by value in the width and signedness of a's type, VT_R4/VT_R8 as floating point
/// (a NaN on either side gives 0), booleans with false before true, and VT_BSTR texts code unit by code
/// unit as unsigned 16-bit values up to the first difference or the terminating zero (ordinal and
/// case-sensitive). A null BSTR is the empty text: it equals "" and sorts before every other text.
/// Never throws: a failed conversion and a type that cannot be compared both give 0.
OSTRAND_API int VariantCompare(const VARIANT& a, const VARIANT& b);

} // namespace ostrand
