/*
 * Edits ustring text in place or derives new text from it. It trims units from either end, splits
 * at a delimiter or at embedded null units, cuts the piece between two markers and replaces
 * substrings. It also removes or percent-encodes chosen units, changes case, and converts between
 * bytes and hex text and between GUIDs and their text. Each trimming and splitting overload passes
 * a predicate or container to one shared helper loop in the anonymous namespace. Replacement and
 * percent encoding build a separate result and swap it in, so a failure midway leaves the original
 * untouched.
 */
#include "internal/platform.h"

#include <ostrand/text/ustring.h>

#include <objbase.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <cwctype>

namespace ostrand
{

// Trimming ---------------------------------------------------------------------------------------------

namespace
{
// Counts matching units from the front and removes them with a single erase, so a string made only
// of matching units becomes empty.
template <class Pred> void TrimLeft(ustring& s, Pred inSet)
{
    size_t i = 0;
    while (i < s.size() && inSet(s.data()[i]))
        ++i;
    s.erase(0, i);
}

// Walks back from the end and truncates once with resize.
template <class Pred> void TrimRight(ustring& s, Pred inSet)
{
    size_t n = s.size();
    while (n > 0 && inSet(s.data()[n - 1]))
        --n;
    s.resize(n);
}

struct IsUnit
{
    wchar_t c;
    bool operator()(wchar_t u) const { return u == c; }
};

// Holds a reference to the caller's vector, which lives for the whole trim call. Each unit costs a
// linear search of the set, and an empty set matches nothing, so nothing is trimmed.
struct InSet
{
    const std::vector<wchar_t>& set;
    bool operator()(wchar_t u) const { return std::find(set.begin(), set.end(), u) != set.end(); }
};
} // namespace

// Left side first, then right: "xxaxx" trimmed of 'x' gives "a".
ustring& ustring::trim(wchar_t c)
{
    return trim_left(c).trim_right(c);
}

ustring& ustring::trim_left(wchar_t c)
{
    TrimLeft(*this, IsUnit{c});
    return *this;
}

ustring& ustring::trim_right(wchar_t c)
{
    TrimRight(*this, IsUnit{c});
    return *this;
}

ustring& ustring::trim(const std::vector<wchar_t>& set)
{
    return trim_left(set).trim_right(set);
}

ustring& ustring::trim_left(const std::vector<wchar_t>& set)
{
    TrimLeft(*this, InSet{set});
    return *this;
}

ustring& ustring::trim_right(const std::vector<wchar_t>& set)
{
    TrimRight(*this, InSet{set});
    return *this;
}

// Splitting --------------------------------------------------------------------------------------------

namespace
{
// Each piece is built in its place in the container, without an intermediate string.
template <class Sequence> void AddPiece(Sequence& out, const wchar_t* p, size_t n)
{
    out.emplace_back();
    out.back().assign(p, n);
}
// A set keeps one copy of equal pieces, so "a,a" split at ',' yields a single entry.
void AddPiece(std::set<ustring, LessStrCaseSensitiveW>& out, const wchar_t* p, size_t n)
{
    out.insert(ustring(p, n));
}

template <class C>
void SplitAt(const ustring& s, const wchar_t* delimiter, size_t delimiterLength, C& out, bool keepLastEmpty)
{
    // Clearing before the empty check means empty input gives an empty container, not one empty
    // piece.
    out.clear();
    if (s.empty())
        return;
    if (delimiterLength == 0)
    {
        // Nothing can separate the text: it is one piece.
        AddPiece(out, s.data(), s.size());
        return;
    }
    size_t pos = 0;
    for (;;)
    {
        // The counted find compares exactly delimiterLength units, so the single-unit overload can
        // pass the address of a lone wchar_t with no terminator.
        const size_t found = s.find(delimiter, pos, delimiterLength);
        if (found == ustring::npos)
        {
            AddPiece(out, s.data() + pos, s.size() - pos);
            return;
        }
        AddPiece(out, s.data() + pos, found - pos);
        pos = found + delimiterLength;
        // Empty pieces inside are kept: "a,,b" gives "a", "", "b". A trailing delimiter ends the
        // loop here, so "a,b," gives "a", "b", plus an empty third piece only with keepLastEmpty.
        if (pos >= s.size())
        {
            if (keepLastEmpty)
                AddPiece(out, s.data(), 0);
            return;
        }
    }
}
} // namespace

template <class C> void ustring::split(const ustring& s, const wchar_t* delimiter, C& out, bool keepLastEmpty)
{
    // A null delimiter has length 0, so the whole text becomes one piece.
    SplitAt(s, delimiter, delimiter == NULL ? 0 : std::wcslen(delimiter), out, keepLastEmpty);
}

template <class C> void ustring::split(const ustring& s, wchar_t delimiter, C& out, bool keepLastEmpty)
{
    SplitAt(s, &delimiter, 1, out, keepLastEmpty);
}

template <class C> void ustring::split(const ustring& s, C& out)
{
    out.clear();
    // The string's own terminator ends the list when no empty entry stands inside.
    const wchar_t* p = s.c_str();
    const wchar_t* const end = p + s.size();
    // Pieces are separated by embedded null units, and an empty piece ends the list. For example
    // "a\0b\0\0c" yields only "a" and "b". The terminator from c_str bounds wcslen for the last
    // piece.
    while (p < end && *p != L'\0')
    {
        const size_t n = std::wcslen(p);
        AddPiece(out, p, n);
        p += n + 1;
    }
}

// These explicit instantiations are the only container types callers can link against.
template OSTRAND_API void ustring::split(const ustring&, const wchar_t*, std::list<ustring>&, bool);
template OSTRAND_API void ustring::split(const ustring&, const wchar_t*, std::vector<ustring>&, bool);
template OSTRAND_API void ustring::split(const ustring&, const wchar_t*,
                                         std::set<ustring, LessStrCaseSensitiveW>&, bool);
template OSTRAND_API void ustring::split(const ustring&, wchar_t, std::list<ustring>&, bool);
template OSTRAND_API void ustring::split(const ustring&, wchar_t, std::vector<ustring>&, bool);
template OSTRAND_API void ustring::split(const ustring&, wchar_t, std::set<ustring, LessStrCaseSensitiveW>&,
                                         bool);
template OSTRAND_API void ustring::split(const ustring&, std::list<ustring>&);
template OSTRAND_API void ustring::split(const ustring&, std::vector<ustring>&);
template OSTRAND_API void ustring::split(const ustring&, std::set<ustring, LessStrCaseSensitiveW>&);

// Cutting and replacing --------------------------------------------------------------------------------

ustring ustring::substr(const wchar_t* begin, const wchar_t* end, bool keepBegin, bool needEnd) const
{
    if (empty())
        return ustring();
    size_t start = 0;
    const size_t beginLength = begin == NULL ? 0 : std::wcslen(begin);
    if (begin != NULL)
    {
        // The begin marker is found from position 0. The end marker is searched only after it, so
        // an end text inside the begin marker is not matched.
        start = find(begin, 0, beginLength);
        if (start == npos)
            return ustring();
    }
    size_t stop = size();
    if (end != NULL)
    {
        // With begin "key=" and end ";", "key=val;x" gives "val", or "key=val" with keepBegin. If
        // end is absent, the piece runs to the end of the text unless needEnd is set.
        const size_t found = find(end, start + beginLength);
        if (found != npos)
            stop = found;
        else if (needEnd)
            return ustring();
    }
    if (begin != NULL && !keepBegin)
        start += beginLength;
    return ustring(base_type::substr(start, stop - start));
}

void ustring::replace(const ustring& what, const ustring& with)
{
    // An empty pattern would match at every position without advancing.
    if (what.empty())
        return;
    // Built in one pass into a new string: repeated in-place replacement would be quadratic.
    size_t pos = find(what);
    if (pos == npos)
        return;
    ustring result;
    result.reserve(size());
    size_t from = 0;
    while (pos != npos)
    {
        result.append(*this, from, pos - from);
        result.append(with);
        from = pos + what.size();
        // The search resumes after the replaced occurrence, so inserted text is never searched
        // again: replacing "a" with "aa" in "aa" gives "aaaa". Overlaps are taken left to right:
        // "aaa" with "aa"→"b" gives "ba".
        pos = find(what, from);
    }
    result.append(*this, from, npos);
    swap(result);
}

namespace
{
// A null set contains nothing.
bool Contains(const wchar_t* set, wchar_t c)
{
    if (set == NULL)
        return false;
    for (; *set != L'\0'; ++set)
        if (*set == c)
            return true;
    return false;
}

// Every unit for which `encode` holds becomes "%XX" (at least two upper-case hex digits). Each unit of
// the original text is looked at once; inserted text is never examined.
template <class Pred> void PercentEncode(ustring& s, Pred encode)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    ustring result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        const wchar_t c = s.data()[i];
        if (!encode(c))
        {
            result.push_back(c);
            continue;
        }
        // Only the low 16 bits are encoded. The digit count follows the value: 0x20 gives "%20",
        // 0x3A9 gives "%3A9", 0x20AC gives "%20AC".
        const unsigned v = static_cast<unsigned short>(c);
        result.push_back(L'%');
        if (v > 0xFFF)
            result.push_back(digits[(v >> 12) & 0xF]);
        if (v > 0xFF)
            result.push_back(digits[(v >> 8) & 0xF]);
        result.push_back(digits[(v >> 4) & 0xF]);
        result.push_back(digits[v & 0xF]);
    }
    s.swap(result);
}
} // namespace

void ustring::removeForbiddenSymbols(const wchar_t* set)
{
    // remove_if keeps the order of the surviving units, and erase cuts off the leftover tail.
    erase(std::remove_if(begin(), end(), [set](wchar_t c) { return Contains(set, c); }), end());
}

void ustring::removeForbiddenSymbols2(const wchar_t* set)
{
    // Keeps only the units that are in the set. With a null set every unit is removed.
    erase(std::remove_if(begin(), end(), [set](wchar_t c) { return !Contains(set, c); }), end());
}

void ustring::replaceForbiddenSymbols(const wchar_t* set)
{
    PercentEncode(*this, [set](wchar_t c) { return Contains(set, c); });
}

void ustring::replaceNonAlphaNumericSymbols()
{
    // iswalnum follows the current C runtime locale, so which units get encoded can vary with it.
    PercentEncode(*this, [](wchar_t c) { return !::iswalnum(c); });
}

void ustring::strlwr()
{
    // Iterates the underlying base string and maps one unit at a time, so the length never
    // changes.
    for (wchar_t& c : static_cast<base_type&>(*this))
        c = static_cast<wchar_t>(::towlower(c));
}

void ustring::strupr()
{
    for (wchar_t& c : static_cast<base_type&>(*this))
        c = static_cast<wchar_t>(::towupper(c));
}

// Hex and GUID text ------------------------------------------------------------------------------------

void ustring::Bin2Hex(const std::vector<unsigned char>& bytes, ustring& hex)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // Each byte becomes two digits, high nibble first: {0x0A, 0xFF} gives "0AFF".
    hex.resize(bytes.size() * 2);
    wchar_t* out = bytes.empty() ? NULL : &hex.base_type::operator[](0);
    for (unsigned char b : bytes)
    {
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0xF];
    }
}

namespace
{
const signed char kNotHex = -1;
const signed char kBlank = -2; // skipped anywhere, also between the two digits of a pair

// Built at compile time: digit values for 0-9, a-f and A-F, kBlank for space, CR, LF and tab, and
// kNotHex for every other ASCII unit.
constexpr std::array<signed char, 128> MakeAsciiHexTable()
{
    std::array<signed char, 128> t{};
    for (int c = 0; c < 128; ++c)
        t[c] = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = t[c - 'a' + 'A'] = static_cast<signed char>(c - 'a' + 10);
    t[' '] = t['\r'] = t['\n'] = t['\t'] = kBlank;
    return t;
}
constexpr std::array<signed char, 128> kAsciiHex = MakeAsciiHexTable();

// A digit's value, kBlank or kNotHex. The digits are those the runtime classifies with iswxdigit:
// beyond ASCII also the full-width forms of 0-9, A-F and a-f, which read as their ASCII originals.
int HexDigitValue(wchar_t c)
{
    if (c < 0x80)
        return kAsciiHex[c];
    if (c < 0xFF10 || c > 0xFF46 || !::iswxdigit(c))
        return kNotHex;
    // The full-width forms sit 0xFEE0 above their ASCII originals: 0xFF21 maps to 'A' and reads as
    // 10.
    return kAsciiHex[c - 0xFEE0];
}
} // namespace

bool ustring::Hex2Bin(const ustring& hex, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    // A negative value means no high digit is waiting for its partner.
    int high = -1;
    for (wchar_t c : static_cast<const base_type&>(hex))
    {
        const int v = HexDigitValue(c);
        if (v < 0)
        {
            if (v == kBlank)
                continue;
            // Any unit that is not a digit or a blank empties the output, so callers never see a
            // partial result.
            bytes.clear();
            return false;
        }
        if (high < 0)
            high = v;
        else
        {
            // Digits pair in order across blanks: "0a ff" and "0 a f f" both give {0x0A, 0xFF}.
            bytes.push_back(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    return true;
}

bool ustring::GUID2String(const GUID& guid, ustring& text)
{
    wchar_t buffer[128];
    // StringFromGUID2 returns the count of characters written, terminator included, or 0 when the
    // buffer is too small. The braced 38-character form fits easily.
    if (::StringFromGUID2(guid, buffer, 128) == 0)
    {
        text.clear();
        return false;
    }
    text = buffer;
    return true;
}

bool ustring::String2GUID(const wchar_t* text, GUID& guid)
{
    // CLSIDFromString takes a non-const pointer in older headers; it does not write through it. A null
    // text is its way of writing the null GUID, and succeeds. On failure it may have written part of
    // the GUID already.
    if (FAILED(::CLSIDFromString(const_cast<LPOLESTR>(text), &guid)))
    {
        // Overwrites whatever part of the GUID the failed parse may have written.
        guid = GUID();
        return false;
    }
    return true;
}

} // namespace ostrand
