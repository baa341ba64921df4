// Screenshots of real windows as PNG files: the window's pixels are copied from the screen into a 32-bit
// DIB section and written as an uncompressed (stored) deflate stream, which needs no library.
#pragma once

#include <ostrand/platform.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace loctest
{

inline uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = ~0u;
    for (unsigned char b : bytes)
    {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

inline std::string Big32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::string PngChunk(const char* type, const std::string& data)
{
    const std::string body = type + data;
    return Big32(static_cast<uint32_t>(data.size())) + body + Big32(Crc32(body));
}

// `bgra`: 32-bit pixels, top-down rows.
inline std::string EncodePng(int width, int height, const unsigned char* bgra)
{
    std::string raw;
    for (int i = 0; i < width * height; ++i)
    {
        if (i % width == 0)
            raw += '\0'; // filter type of the row: none
        raw += {static_cast<char>(bgra[i * 4 + 2]), static_cast<char>(bgra[i * 4 + 1]),
                static_cast<char>(bgra[i * 4])};
    }
    std::string z("\x78\x01", 2);
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t pos = 0; pos < raw.size(); pos += 65535)
    {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(65535, raw.size() - pos));
        z += {pos + n >= raw.size() ? '\1' : '\0', static_cast<char>(n), static_cast<char>(n >> 8),
              static_cast<char>(~n), static_cast<char>(~n >> 8)};
        z.append(raw, pos, n);
    }
    const std::string header =
        Big32(width) + Big32(height) + std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", z + Big32(b << 16 | a)) + PngChunk("IEND", "");
}

// Lets the window paint, copies it with its frame and writes `path`. False when nothing could be read.
inline bool SaveWindowPng(HWND window, const std::wstring& path)
{
    ::RedrawWindow(window, NULL, NULL,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (int round = 0; round < 20; ++round, ::Sleep(10))
        for (MSG msg; ::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE);)
            ::DispatchMessageW(&msg);
    RECT rect;
    POINT client = {0, 0};
    if (!::GetWindowRect(window, &rect) || !::ClientToScreen(window, &client))
        return false;
    // Without a window manager Wine draws neither the frame nor the caption: the picture leaves the frame
    // out, and the system draws the caption with the window's text into it.
    const int frame = client.x - rect.left, width = rect.right - rect.left - 2 * frame,
              height = rect.bottom - rect.top - 2 * frame;
    BITMAPINFO info = {{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    void* bits = NULL;
    HDC screen = ::GetDC(NULL), memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const bool copied =
        ::BitBlt(memory, 0, 0, width, height, screen, rect.left + frame, rect.top + frame, SRCCOPY) != FALSE;
    RECT caption = {0, 0, width, client.y - rect.top - frame};
    ::DrawCaption(window, memory, &caption, DC_ACTIVE | DC_TEXT | DC_GRADIENT);
    ::GdiFlush();
    const std::string png = copied ? EncodePng(width, height, static_cast<const unsigned char*>(bits)) : "";
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(NULL, screen);
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    return copied && out.write(png.data(), static_cast<std::streamsize>(png.size())).good();
}

} // namespace loctest
