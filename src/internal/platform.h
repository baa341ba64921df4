// The first header of every library source: the settings the library is built with, then the public
// platform header.
//
// These settings are the library's own; its public headers must compile without them (tests/headers
// checks that), so nothing here may become something an exported declaration relies on.
#pragma once

#define OSTRAND_INTERNAL_PLATFORM_H

// The build defines both; repeated for tools that compile one source on its own.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER _WIN32_WINNT
#endif

#include <ostrand/platform.h>

// Library code calls Win32 by the W names. The generic names are removed here so that a call without
// the suffix fails to compile in the library instead of depending on UNICODE.
#undef CreateEvent
#undef CreateMutex
#undef CreateFile
#undef CreateWindow
#undef DeleteFile
#undef DrawText
#undef GetClassName
#undef GetMessage
#undef GetObject
#undef LoadIcon
#undef LoadImage
#undef LoadString
#undef PostMessage
#undef RegisterClass
#undef SendMessage
#undef Yield
