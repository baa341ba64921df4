// The first header of every Ostrand header: the Win32 and Winsock 2 declarations that the exported
// classes use, and the export macro OSTRAND_API.
//
// It leaves the application's configuration alone: it defines none of UNICODE, WIN32_LEAN_AND_MEAN,
// NOMINMAX, _WIN32_WINNT or STRICT, and removes none of the generic A/W names (SendMessage,
// GetMessage, LoadIcon, ...). The exported declarations use W names and wide text only, so they mean
// the same in a Unicode and in an ANSI translation unit. The CMake target ostrand::ostrand gives its
// users UNICODE and _UNICODE.
//
// Include order: <winsock2.h> must come before <windows.h>, because a full <windows.h> brings the old
// <winsock.h>. This header keeps that order when it is included first. A file that includes
// <windows.h> itself before any Ostrand header defines WIN32_LEAN_AND_MEAN first or includes
// <winsock2.h> before <windows.h>; otherwise the platform's headers warn "Please include winsock2.h
// before windows.h".
#pragma once

#if defined(OSTRAND_BUILDING) && !defined(OSTRAND_INTERNAL_PLATFORM_H)
#error "Library sources include \"internal/platform.h\" before any other header."
#endif

#include <winsock2.h>
// The socket wrapper takes raw addresses; its users need the IPv6 and address-information types too.
#include <ws2tcpip.h>
#include <windows.h>

#if defined(OSTRAND_STATIC)
#define OSTRAND_API
#elif defined(OSTRAND_BUILDING)
#define OSTRAND_API __declspec(dllexport)
#else
#define OSTRAND_API __declspec(dllimport)
#endif
