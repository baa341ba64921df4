// This executable's user locale is German, so the US English conversion of VariantCompare shows.
#include <ostrand/math/MathLib.h>
#include <gtest/gtest.h>

#include "../system/system_test_util.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace ostrand;

namespace
{

// A VARIANT cleared when the test is done with it: a text (a null one too) or a number of any type.
struct Var
{
    // The variant this wrapper owns; the constructor sets its type tag directly, with no
    // conversion.
    VARIANT v;
    // Forwards to the general constructor as VT_BSTR, so a null pointer gives a variant holding a
    // null BSTR.
    explicit Var(const wchar_t* text) : Var(VT_BSTR, 0, text) {}
    // For VT_R8 the stored double is `value` plus `real`, so (VT_R8, 0, nullptr, 1.5) holds 1.5;
    // VT_R4 takes only `real`; any other type, VT_DATE included, keeps just the bits of `value`.
    Var(VARTYPE type, long long value, const wchar_t* text = nullptr, double real = 0.0)
    {
        ::VariantInit(&v);
        v.vt = type;
        v.llVal = value; // the narrower integers share its low bytes
        // For a text the pointer replaces the integer written just above.
        if (type == VT_BSTR)
            v.bstrVal = text ? ::SysAllocString(text) : nullptr;
        if (type == VT_R8 || type == VT_R4)
            type == VT_R8 ? void(v.dblVal = static_cast<double>(value) + real) : void(v.fltVal = float(real));
    }
    // Releases what the variant owns, such as its BSTR copy, so no row leaves an allocation
    // behind.
    ~Var() { ::VariantClear(&v); }
    // A copy would clear the same BSTR a second time, so copying and assignment are deleted.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// The value of an integer variant, widened; LLONG_MIN for other types.
long long IntOf(const VARIANT& v)
{
    // clang-format off
    switch (v.vt)
    {
    // Widened through signed char, so a stored 0x80 reads as -128 whatever the signedness of char.
    case VT_I1: return static_cast<signed char>(v.cVal);
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_I8: return v.llVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    // Reinterpreted, so an all-ones VT_UI8 reads as -1, which is the value the rows expect for it.
    case VT_UI8: return static_cast<long long>(v.ullVal);
    // VARIANT_TRUE widens to -1 here.
    case VT_BOOL: return v.boolVal;
    // Sentinel for "not an integer"; the random test uses it to skip its round trip.
    default: return LLONG_MIN;
    }
    // clang-format on
}

// The locale passed to the text conversions below; with it the system reads "1,5" as 1.5.
const LCID kGerman = 0x0407;

} // namespace

// Each row converts a text to `type` in `base` and checks the returned flag, the resulting type
// and the integer. A failed parse still writes the value read so far ("1Fx" leaves 31,
// "99999999999" leaves LONG_MAX). An out-of-range result may come back in a wider type ("80" as
// VT_I1 leaves VT_I4 128). Bases 1, 37 and -16, and "1Fh" with base 0, leave the BSTR as it was.
TEST(VariantChangeTypeTest, TextToIntegersInBases)
{
    // clang-format off
    const struct { const wchar_t* text; VARTYPE type; int base; bool ok; VARTYPE vt; long long value; } rows[] = {
        {L"1Fh", VT_I4, 16, true, VT_I4, 31}, {L"1FH", VT_I2, 16, true, VT_I2, 31},
        {L"1Fx", VT_I4, 16, false, VT_I4, 31},   // the number is converted all the same
        {L"1Fh", VT_I4, 10, false, VT_I4, 1},    // the suffix belongs to base 16 only
        {L"1Fhh", VT_I4, 16, false, VT_I4, 31}, {L"0x1F", VT_I4, 16, true, VT_I4, 31},
        {L"101", VT_I4, 2, true, VT_I4, 5}, {L"102", VT_I4, 2, false, VT_I4, 2},
        {L"-42", VT_INT, 10, true, VT_INT, -42}, {L" +7", VT_I4, 10, true, VT_I4, 7},
        {L"+-5", VT_I4, 10, false, VT_I4, 0}, {L"5-", VT_I4, 10, false, VT_I4, 5},
        {L"", VT_I4, 10, false, VT_I4, 0}, {L"h", VT_I4, 16, false, VT_I4, 0}, {nullptr, VT_I4, 16, false, VT_I4, 0},
        {L"99999999999", VT_I4, 10, false, VT_I4, LONG_MAX},  // beyond the range of the parse
        {L"FFFFFFFF", VT_UI4, 16, true, VT_UI4, 0xFFFFFFFFll}, {L"FFFFFFFF", VT_UINT, 16, true, VT_UINT, 0xFFFFFFFFll},
        {L"FF", VT_UI1, 16, true, VT_UI1, 255}, {L"-1", VT_UI1, 10, false, VT_UI4, 0xFFFFFFFFll},
        {L"-80", VT_I1, 16, true, VT_I1, -128}, {L"80", VT_I1, 16, false, VT_I4, 128},
        {L"7FFFFFFFFFFFFFFF", VT_I8, 16, true, VT_I8, LLONG_MAX}, {L"FFFFFFFFFFFFFFFFh", VT_UI8, 16, true, VT_UI8, -1},
        {L"1" L"0000000000000000000000000000", VT_UI8, 10, false, VT_UI8, -1},
        {L"12\xD800", VT_I4, 10, false, VT_I4, 12},  // a lone surrogate after the digits
        {L"12", VT_I4, 0, true, VT_I4, 12}, {L"&H1F", VT_I4, 0, true, VT_I4, 31}, {L"1Fh", VT_I4, 0, false, VT_BSTR, 0},
        {L"12", VT_I4, 37, false, VT_BSTR, 0}, {L"12", VT_I4, 1, false, VT_BSTR, 0}, {L"12", VT_I4, -16, false, VT_BSTR, 0},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        // The row's index, taken from its address, so a failing row can be told apart.
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        Var value(row.text);
        // With throwing off, failure must show up only as false; the integer is compared only when
        // the variant no longer holds text.
        EXPECT_TRUE(row.ok == VariantChangeType(kGerman, row.type, value.v, row.base, false) &&
                    row.vt == value.v.vt && (row.vt == VT_BSTR || row.value == IntOf(value.v)));
    }
    Var same(L"text");
    // Text to text succeeds and keeps the string even with a base given.
    EXPECT_TRUE(VariantChangeType(kGerman, VT_BSTR, same.v, 16, true));
    EXPECT_EQ(ustring(L"text"), same.v.bstrVal);
    Var r8(L"1,5"); // no base: the system parses with the given locale
    EXPECT_TRUE(VariantChangeType(kGerman, VT_R8, r8.v, 16, false) && r8.v.vt == VT_R8 && r8.v.dblVal == 1.5);
    Var bad(L"1Fx");
    // With throwing on, the same failed parse raises an error whose code and reporting function
    // and module are checked.
    ExpectWin([&] { VariantChangeType(kGerman, VT_I4, bad.v, 16, true); }, DISP_E_TYPEMISMATCH,
              L"ostrand::VariantChangeType", L"MathLib");
}

// Base 16 pads to two digits per byte of the source type (VT_I2 255 gives "00FF"), and VT_INT
// keeps only the low 32 bits of 0x123456789; other bases are not padded.
TEST(VariantChangeTypeTest, IntegersToTextPaddedPerWidthAndBooleans)
{
    // clang-format off
    const struct { VARTYPE type; long long value; int base; const wchar_t* text; } rows[] = {
        {VT_I2, 255, 16, L"00FF"}, {VT_I4, 255, 16, L"000000FF"}, {VT_UI2, 0x1F, 16, L"001F"},
        {VT_UI1, 0xAB, 16, L"AB"}, {VT_I1, 5, 16, L"05"}, {VT_INT, 0x123456789, 16, L"23456789"},
        {VT_UI8, 0xABC, 16, L"0000000000000ABC"}, {VT_I8, -1, 16, L"FFFFFFFFFFFFFFFF"},
        {VT_I4, -5, 10, L"-5"}, {VT_I8, LLONG_MIN, 10, L"-9223372036854775808"}, {VT_UI4, 0xFFFFFFFF, 10, L"4294967295"},
        {VT_UI1, 5, 2, L"101"}, {VT_UI8, -1, 36, L"3W5E11264SGSF"}, {VT_I2, 35, 36, L"Z"},
        {VT_I1, -1, 16, L"FFFFFFFF"},  // the runtime's formatting of a negative int in base 16
        {VT_R8, 15, 16, L"15"},        // not an integer: the system converts
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << row.type << " value " << row.value << " base " << row.base);
        // For the VT_R8 row this holds 15.0, which is converted by the system and not formatted in
        // base 16.
        Var value(row.type, row.value);
        EXPECT_TRUE(VariantChangeType(kGerman, VT_BSTR, value.v, row.base, false));
        ASSERT_EQ(VT_BSTR, value.v.vt);
        EXPECT_EQ(ustring(row.text), value.v.bstrVal);
    }
    // Booleans reach the system as 0 or 1: true is 1, not -1; as text they are words.
    // clang-format off
    const struct { VARIANT_BOOL value; VARTYPE type; long long number; const wchar_t* text; } booleans[] = {
        {VARIANT_TRUE, VT_I4, 1, nullptr}, {5, VT_I2, 1, nullptr}, {VARIANT_FALSE, VT_I4, 0, nullptr},
        {VARIANT_TRUE, VT_BSTR, 0, L"True"}, {VARIANT_FALSE, VT_BSTR, 0, L"False"},
    };
    // clang-format on
    for (const auto& row : booleans)
    {
        Var value(VT_BOOL, row.value);
        // Number targets get base 0 and text targets base 16; booleans come out as words even with
        // a base given.
        EXPECT_TRUE(VariantChangeType(1033, row.type, value.v, row.text ? 16 : 0, false));
        EXPECT_TRUE(row.type == value.v.vt && (row.text ? ustring(row.text) == ustring(value.v.bstrVal)
                                                        : row.number == IntOf(value.v)));
    }
}

// The rows show that b is converted to a's type, an unconvertible pair compares equal, NaN
// compares equal to anything, and a null BSTR equals an empty one. Texts compare by code unit, so
// "a" is above "B". Unsigned types compare as unsigned, and VARIANT_TRUE equals 1. Under US
// English "1,5" reads as 15. Both VT_DATE values get only `number`, so they hold the same bits and
// compare equal.
TEST(VariantCompareTest, AcrossTypesInUsEnglishOrdinalTextAndNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    struct Value { VARTYPE vt; long long number = 0; const wchar_t* text = nullptr; double real = 0.0; };
    const struct { Value a, b; int expected; } rows[] = {
        {{VT_I4, 10}, {VT_BSTR, 0, L"9"}, 1}, {{VT_BSTR, 0, L"10"}, {VT_BSTR, 0, L"9"}, -1},  // b converted to a's type
        {{VT_BSTR, 0, L"9"}, {VT_I4, 10}, 1}, {{VT_I4, 10}, {VT_BSTR, 0, L"x"}, 0},           // no conversion: 0
        {{VT_R8, 0, 0, nan}, {VT_R8, 0, 0, nan}, 0}, {{VT_R8, 0, 0, nan}, {VT_R8, 0, 0, 1}, 0}, {{VT_R8, 0, 0, 1}, {VT_R8, 0, 0, nan}, 0},
        {{VT_BSTR}, {VT_BSTR, 0, L""}, 0}, {{VT_BSTR}, {VT_BSTR, 0, L"a"}, -1}, {{VT_BSTR, 0, L"a"}, {VT_BSTR}, 1}, {{VT_BSTR}, {VT_BSTR}, 0},
        {{VT_BSTR, 0, L"a"}, {VT_BSTR, 0, L"B"}, 1}, {{VT_BSTR, 0, L"\xFFFF"}, {VT_BSTR, 0, L"a"}, 1},
        {{VT_BSTR, 0, L"ab"}, {VT_BSTR, 0, L"abc"}, -1}, {{VT_BSTR, 0, L"abc"}, {VT_BSTR, 0, L"abc"}, 0},
        {{VT_UI4, 0xFFFFFFFF}, {VT_UI4, 1}, 1}, {{VT_I4, -1}, {VT_UI4, 1}, -1}, {{VT_I1, -1}, {VT_I1, 1}, -1}, {{VT_UI8, -1}, {VT_I8, 1}, 1},
        {{VT_BOOL, VARIANT_TRUE}, {VT_BOOL, 1}, 0}, {{VT_BOOL, VARIANT_FALSE}, {VT_BOOL, VARIANT_TRUE}, -1},
        {{VT_R8, 0, 0, 1.5}, {VT_BSTR, 0, L"1.5"}, 0}, {{VT_R8, 0, 0, 1.5}, {VT_BSTR, 0, L"1,5"}, -1},  // US English: 15
        {{VT_R4, 0, 0, 2.5}, {VT_R8, 0, 0, 1.5}, 1}, {{VT_EMPTY}, {VT_EMPTY}, 0}, {{VT_DATE, 0, 0, 1}, {VT_DATE, 0, 0, 2}, 0},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        const Var a(row.a.vt, row.a.number, row.a.text, row.a.real);
        const Var b(row.b.vt, row.b.number, row.b.text, row.b.real);
        EXPECT_EQ(row.expected, VariantCompare(a.v, b.v)) << "row " << (&row - rows);
        // Converting b must not write back into the caller's variant.
        EXPECT_TRUE(b.v.vt == row.b.vt &&
                    (b.v.vt != VT_BSTR || ustring(b.v.bstrVal) == ustring(row.b.text))); // b unchanged
    }
}

TEST(AngleTest, DegreesAndRadians)
{
    // Exact equality: the conversions must give exactly these products and quotients of the same
    // constant.
    EXPECT_EQ(3.141592653589793, Deg2Rad(180.0));
    EXPECT_EQ(180.0, Rad2Deg(3.141592653589793));
    EXPECT_EQ(3.141592653589793 / 180.0, Deg2Rad(1.0));
    EXPECT_EQ(-90.0 * 3.141592653589793 / 180.0, Deg2Rad(-90.0));
    // The round trip may drift by only about two units in the last place, scaled to the magnitude,
    // -1e6 included.
    for (double degrees : {0.1, 33.3, 359.9, -1e6})
        EXPECT_NEAR(degrees, Rad2Deg(Deg2Rad(degrees)), std::fabs(degrees) * 4e-16);
}

TEST(VariantChangeTypeTest, RandomTextsTypesAndBasesGiveAResultOrTheOneException)
{
    // A fixed seed makes every trial reproducible from its number.
    std::mt19937 rng(4242);
    // Holds signs, separators, a hex prefix and suffix, two unpaired surrogate code units and two
    // other non-ASCII characters.
    const wchar_t alphabet[] = L"0123456789abcdefxyzhH+-. \t,&\xD800\xDFFF\x0660\xFF10";
    const VARTYPE types[] = {VT_I1, VT_I2,  VT_I4, VT_INT,  VT_UI1,  VT_UI2,  VT_UI4,    VT_UINT,
                             VT_I8, VT_UI8, VT_R8, VT_BOOL, VT_DATE, VT_BSTR, VT_DECIMAL};
    // Includes base 0 and the invalid bases 1, 37 and -5.
    const int bases[] = {0, 2, 8, 10, 16, 36, 1, 37, -5};
    for (int trial = 0; trial < 3000; ++trial)
    {
        std::wstring text;
        // One text in four is long, up to 399 characters; the others have at most 11.
        const size_t length = rng() % 4 == 0 ? rng() % 400 : rng() % 12;
        for (size_t i = 0; i < length; ++i)
            text += rng() % 3 == 0 ? L'9' : alphabet[rng() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
        const VARTYPE type = types[rng() % (sizeof(types) / sizeof(types[0]))];
        const int base = bases[rng() % (sizeof(bases) / sizeof(bases[0]))];
        const bool throwOnError = rng() % 2 != 0;
        Var value(text.c_str());
        try
        {
            const bool done = VariantChangeType(1033, type, value.v, base, throwOnError);
            // A true result must carry exactly the requested type; false is allowed only when
            // throwing is off.
            EXPECT_TRUE(done ? value.v.vt == type : !throwOnError) << trial;
        }
        catch (const CWinException& e)
        {
            // The only exception allowed is this one, and only when throwing was asked for.
            EXPECT_TRUE(throwOnError && e.GetErrorCode() == static_cast<DWORD>(DISP_E_TYPEMISMATCH)) << trial;
        }
        // Any integer that came out formats back to text in that base.
        if (IntOf(value.v) != LLONG_MIN && value.v.vt != VT_BOOL && base >= 2 && base <= 36)
        {
            // Booleans are left out because they format as words, and only valid bases are tried.
            EXPECT_TRUE(VariantChangeType(1033, VT_BSTR, value.v, base, false) && value.v.vt == VT_BSTR);
        }
    }
}
