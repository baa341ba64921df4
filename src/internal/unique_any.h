// The one owner of the library's non-kernel resources: find handles, local memory, modules, GDI
// objects, icons, registry keys, COM pointers, SetupAPI sets ...
//
// A resource type is one traits struct with the handle type, the value that means "nothing owned" and
// the close function, and then one alias:
//
//     struct RegKeyTraits
//     {
//         using type = HKEY;
//         static type invalid() { return NULL; }
//         static void close(type h) { ::RegCloseKey(h); }
//     };
//     using unique_hkey = unique_any<RegKeyTraits>;
//
// The owner moves and never copies; reset closes what was owned before taking the new value; release
// gives the value up without closing it. The close function's result is ignored: a destructor cannot
// report it. A traits struct may add `static bool is_valid(type)` where more than one value means
// "nothing" (a handle that is NULL or INVALID_HANDLE_VALUE); the default compares with invalid().
#pragma once

#include <ostrand/platform.h>

#include <utility>

namespace ostrand
{
namespace detail
{

template <class Traits> class unique_any
{
public:
    using type = typename Traits::type;

    unique_any() noexcept : m_value(Traits::invalid()) {}
    explicit unique_any(type value) noexcept : m_value(value) {}
    ~unique_any() { close(); }

    unique_any(unique_any&& other) noexcept : m_value(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    type get() const noexcept { return m_value; }
    bool is_valid() const noexcept { return valid(m_value); }
    explicit operator bool() const noexcept { return is_valid(); }

    // Closes the owned value (if any) and owns `value` instead.
    void reset(type value = Traits::invalid()) noexcept
    {
        const type old = m_value;
        m_value = value;
        if (valid(old) && old != value)
            Traits::close(old);
    }

    type release() noexcept
    {
        const type value = m_value;
        m_value = Traits::invalid();
        return value;
    }

    // For out-parameters of creating calls (RegOpenKeyExW(..., key.put())): closes what is owned first.
    type* put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    template <class T> static auto valid_impl(type v, int) -> decltype(T::is_valid(v))
    {
        return T::is_valid(v);
    }
    template <class T> static bool valid_impl(type v, long) { return v != T::invalid(); }
    static bool valid(type v) noexcept { return valid_impl<Traits>(v, 0); }

    void close() noexcept
    {
        if (valid(m_value))
            Traits::close(m_value);
        m_value = Traits::invalid();
    }

    type m_value;
};

// The traits every subsystem needs; a subsystem with a rarer resource adds its own beside its code.
struct FindTraits
{
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::FindClose(h); }
};

struct HKeyTraits
{
    using type = HKEY;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::RegCloseKey(h); }
};

template <class T> struct LocalTraits
{
    using type = T;
    static type invalid() noexcept { return NULL; }
    static void close(type p) noexcept { ::LocalFree(reinterpret_cast<HLOCAL>(p)); }
};

template <class T> struct GdiTraits
{
    using type = T;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::DeleteObject(h); }
};

template <class T> struct ComTraits
{
    using type = T*;
    static type invalid() noexcept { return nullptr; }
    static void close(type p) noexcept { p->Release(); }
};

struct ModuleTraits
{
    using type = HMODULE;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::FreeLibrary(h); }
};

struct IconTraits
{
    using type = HICON;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::DestroyIcon(h); }
};

struct MenuTraits
{
    using type = HMENU;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::DestroyMenu(h); }
};

struct DCTraits
{
    using type = HDC;
    static type invalid() noexcept { return NULL; }
    static void close(type h) noexcept { ::DeleteDC(h); }
};

using unique_hfind = unique_any<FindTraits>;
using unique_hkey = unique_any<HKeyTraits>;
using unique_hlocal = unique_any<LocalTraits<HLOCAL>>;
template <class T> using unique_local_ptr = unique_any<LocalTraits<T*>>;
using unique_hmodule = unique_any<ModuleTraits>;
using unique_hicon = unique_any<IconTraits>;
using unique_hmenu = unique_any<MenuTraits>;
using unique_hdc = unique_any<DCTraits>;
using unique_hfont = unique_any<GdiTraits<HFONT>>;
using unique_hbitmap = unique_any<GdiTraits<HBITMAP>>;
using unique_hbrush = unique_any<GdiTraits<HBRUSH>>;
using unique_hpen = unique_any<GdiTraits<HPEN>>;
using unique_hrgn = unique_any<GdiTraits<HRGN>>;
template <class I> using com_ptr = unique_any<ComTraits<I>>;

} // namespace detail
} // namespace ostrand
