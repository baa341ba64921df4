/*
 * Sets the colours of text written to the standard output console through one attribute word. Its
 * low nibble is the text colour and its next nibble the background, and the word is reset to grey
 * on black at construction and destruction.
 */
#include "internal/platform.h"
#include <ostrand/config/CommandLine.h>

namespace ostrand
{

CConsole::CConsole() : m_hConsole(::GetStdHandle(STD_OUTPUT_HANDLE)), m_wAttribute(0)
{
    InitByDefault();
}

CConsole::~CConsole()
{
    InitByDefault();
}

bool CConsole::InitByDefault()
{
    m_wAttribute = 0;
    return SetTextColor(TextGrey) && SetBkColor(BkBlack);
}

bool CConsole::SetTextColor(TextColor colour)
{
    m_wAttribute = static_cast<unsigned short>((m_wAttribute & 0xFFF0) | (colour & 0x000F));
    return SetConsoleTextAttribute(m_wAttribute);
}

bool CConsole::SetBkColor(BkColor colour)
{
    m_wAttribute = static_cast<unsigned short>((m_wAttribute & 0xFF0F) | (colour & 0x00F0));
    return SetConsoleTextAttribute(m_wAttribute);
}

bool CConsole::SetConsoleTextAttribute(unsigned short attribute)
{
    // Without a console the attribute word is still updated, but false is returned.
    if (m_hConsole == INVALID_HANDLE_VALUE || m_hConsole == NULL)
        return false;
    return ::SetConsoleTextAttribute(m_hConsole, attribute) != FALSE;
}

} // namespace ostrand
