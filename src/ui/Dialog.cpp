/*
 * Loads a dialog template resource into a byte copy the object owns, raises the font point size in
 * that copy by the display scale factor, and runs the copy as a modal or modeless dialog. Every
 * read of the copy goes through CTemplateReader, which checks each access against the copy's size,
 * so a template it cannot follow is used as loaded. All dialog messages pass through the static
 * DialogProc. It binds the object from the WM_INITDIALOG parameter and finds it afterwards through
 * the window registry that OnInitDialog fills. Each message goes first to the virtual
 * OnDialogProc, then to a fixed set of built-in cases.
 */
#include "internal/platform.h"
#include <ostrand/ui/Dialog.h>

#include <ostrand/config/Display.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrand
{
namespace
{

// Fixed header of the classic DLGTEMPLATE: style and extended style (4 bytes each), item count
// (2), then x, y, cx and cy (2 each), which gives 18 bytes.
const size_t kClassicHeaderSize = 18;
// Fixed header of DLGTEMPLATEEX: version and signature (2 each), help id, extended style and style
// (4 each), item count (2), then four 2-byte coordinates, which gives 26 bytes and puts the style
// at offset 12.
const size_t kExtendedHeaderSize = 26;

// Reads of a template copy that never leave it: every read says whether it fitted.
class CTemplateReader
{
public:
    // The reader only borrows the bytes, so they must outlive it.
    CTemplateReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    bool Word(size_t offset, uint16_t& value) const { return Read(offset, &value, 2); }
    bool DoubleWord(size_t offset, uint32_t& value) const { return Read(offset, &value, 4); }

    // Moves `offset` past a zero-terminated UTF-16 string.
    bool SkipString(size_t& offset) const
    {
        // Reads one UTF-16 unit per pass. A string with no terminator before the end of the copy
        // makes the read fail instead of running past it. On failure, offset has already moved
        // over the units read so far, so callers drop it.
        for (uint16_t c;;)
        {
            if (!Word(offset, c))
                return false;
            offset += 2;
            if (c == 0)
                return true;
        }
    }

    // Moves `offset` past a menu or class field: 0xFFFF and an ordinal, or a string.
    bool SkipNameOrOrdinal(size_t& offset) const
    {
        uint16_t first = 0;
        if (!Word(offset, first))
            return false;
        // Any first word other than 0xFFFF begins a string. A first word of 0 is an empty string:
        // SkipString reads it and moves 2 bytes.
        if (first != 0xFFFF)
            return SkipString(offset);
        uint16_t ordinal = 0;
        if (!Word(offset + 2, ordinal))
            return false;
        // The ordinal form takes the marker word plus the ordinal word, 4 bytes in all.
        offset += 4;
        return true;
    }

private:
    bool Read(size_t offset, void* out, size_t n) const
    {
        // Written as two comparisons so that offset + n can never wrap around. Example: size 10,
        // offset 9, n 2 gives 10 - 9 = 1, which is less than 2, so the read fails.
        if (offset > m_size || m_size - offset < n)
            return false;
        std::memcpy(out, m_data + offset, n);
        return true;
    }

    const unsigned char* m_data;
    size_t m_size;
};

} // namespace

// If any step fails, m_template stays empty. DoModal then returns -1 and Create returns false.
CDialog::CDialog(HINSTANCE module, unsigned int templateId, HWND parent) : CWnd(parent), m_hInstance(module)
{
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    if (resource == NULL)
        return;
    const DWORD size = ::SizeofResource(module, resource);
    const HGLOBAL loaded = ::LoadResource(module, resource);
    if (loaded == NULL || size == 0)
        return;
    // The bytes are copied because the font size is rewritten in place, and that must happen in
    // the copy, not in the resource.
    if (const void* bytes = ::LockResource(loaded))
        m_template.assign(static_cast<const unsigned char*>(bytes),
                          static_cast<const unsigned char*>(bytes) + size);
    ::FreeResource(loaded);
    // The result is ignored, so a template without a font or with an unknown layout is shown
    // unscaled.
    if (!m_template.empty())
        ScaleTemplateFont(m_template.data(), m_template.size(), GetScaleFactor(true));
}

CDialog::~CDialog() = default;

// Returns false and leaves data untouched for a null pointer, a negative or NaN scale, an extended
// template whose version is not 1, a template without DS_SETFONT, or one cut short anywhere up to
// the end of the face name. Otherwise it rewrites only the 2 point-size bytes.
bool CDialog::ScaleTemplateFont(unsigned char* data, size_t size, float scale)
{
    if (data == nullptr || !(scale >= 0.0f))
        return false;
    const CTemplateReader reader(data, size);
    uint16_t version = 0, signature = 0;
    uint32_t style = 0;
    if (!reader.Word(0, version) || !reader.Word(2, signature))
        return false;
    // In the classic layout the first 4 bytes are the style, so the style is read at 0. The
    // extended layout keeps it at 12.
    const bool extended = signature == 0xFFFF;
    if (extended ? version != 1 || !reader.DoubleWord(12, style) : !reader.DoubleWord(0, style))
        return false;
    // Only templates with DS_SETFONT have font fields after the title.
    if ((style & DS_SETFONT) == 0)
        return false;
    size_t offset = extended ? kExtendedHeaderSize : kClassicHeaderSize;
    // Skips, in order, the menu field, the class field and the title string, which lands on the
    // point size.
    if (offset > size || !reader.SkipNameOrOrdinal(offset) || !reader.SkipNameOrOrdinal(offset) ||
        !reader.SkipString(offset))
        return false;
    const size_t pointSizeOffset = offset;
    uint16_t pointSize = 0;
    if (!reader.Word(offset, pointSize))
        return false;
    // Point size, then in the extended layout weight (2 bytes), italic and character set (1 byte each), then
    // the face name: a template cut anywhere before the face name's end is not a template.
    offset += extended ? 6 : 2;
    if (!reader.SkipString(offset))
        return false;
    // Rounds up, so a fractional result never shrinks the font. For example, 8 pt at 1.5 gives 12,
    // and 9 pt at 1.25 gives ceil(11.25) = 12. Clamping to 65535 keeps the cast to 16 bits in
    // range. A scale of 0 writes 0.
    const float scaled = std::ceil(scale * static_cast<float>(pointSize));
    const long rounded = std::lround(std::fmin(scaled, 65535.0f));
    const uint16_t value = static_cast<uint16_t>(rounded);
    // memcpy is used because the point size may sit at an odd offset.
    std::memcpy(data + pointSizeOffset, &value, 2);
    return true;
}

// Passing this as the init parameter lets DialogProc bind the object at WM_INITDIALOG. The return
// value is whatever EndDialog was given.
long long CDialog::DoModal()
{
    if (m_template.empty())
        return -1;
    return ::DialogBoxIndirectParamW(m_hInstance, reinterpret_cast<const DLGTEMPLATE*>(m_template.data()),
                                     m_hParent, DialogProc, reinterpret_cast<LPARAM>(this));
}

bool CDialog::Create()
{
    // Refuses a copy shorter than the classic header.
    if (m_template.size() < kClassicHeaderSize)
        return false;
    // Modeless. DialogProc already sets m_hWnd during WM_INITDIALOG, before this call returns.
    m_hWnd =
        ::CreateDialogIndirectParamW(m_hInstance, reinterpret_cast<const DLGTEMPLATE*>(m_template.data()),
                                     m_hParent, DialogProc, reinterpret_cast<LPARAM>(this));
    return m_hWnd != NULL;
}

bool CDialog::OnInitDialog()
{
    // After this, DialogProc finds the object by handle. Messages that arrive before WM_INITDIALOG
    // find no object and get FALSE.
    RegisterInstance(m_hWnd, this);
    return true;
}

// Each of these seven handlers ends the dialog with its standard id. The handlers table in
// DialogProc indexes them by id - 1, so its order must stay IDOK (1) through IDNO (7).
void CDialog::OnOK()
{
    ::EndDialog(m_hWnd, IDOK);
}

void CDialog::OnCancel()
{
    ::EndDialog(m_hWnd, IDCANCEL);
}

void CDialog::OnAbort()
{
    ::EndDialog(m_hWnd, IDABORT);
}

void CDialog::OnRetry()
{
    ::EndDialog(m_hWnd, IDRETRY);
}

void CDialog::OnIgnore()
{
    ::EndDialog(m_hWnd, IDIGNORE);
}

void CDialog::OnYes()
{
    ::EndDialog(m_hWnd, IDYES);
}

void CDialog::OnNo()
{
    ::EndDialog(m_hWnd, IDNO);
}

bool CDialog::SetDlgItemTextW(int id, const wchar_t* text)
{
    return ::SetDlgItemTextW(m_hWnd, id, text) != FALSE;
}

unsigned long long CDialog::GetDlgItemTextLength(int id)
{
    // A missing control gives a null handle and a length of 0. The clamp turns any non-positive
    // result into 0.
    const int length = ::GetWindowTextLengthW(::GetDlgItem(m_hWnd, id));
    return length > 0 ? static_cast<unsigned long long>(length) : 0;
}

unsigned long long CDialog::GetDlgItemTextW(int id, ustring& text)
{
    text.clear();
    const unsigned long long n = GetDlgItemTextLength(id);
    // Room for the terminator is added, and the string is then cut to the count actually copied.
    // Example: a length of 5 gives a 6-unit buffer, and a read of 5 leaves 5 characters. The
    // INT_MAX bound keeps n + 1 within the int that the call takes.
    if (n > 0 && n < static_cast<unsigned long long>(INT_MAX))
    {
        text.resize(static_cast<size_t>(n + 1));
        const UINT read = ::GetDlgItemTextW(m_hWnd, id, &text[0], static_cast<int>(n + 1));
        text.resize(read);
    }
    return text.length();
}

// Returning true from an override makes DialogProc return TRUE and skips its own cases.
bool CDialog::OnDialogProc(HWND, unsigned int, WPARAM, LPARAM)
{
    return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* dialog = nullptr;
    if (message == WM_INITDIALOG)
    {
        // lParam is the this that DoModal or Create passed. m_hWnd is set here because in the
        // modal path nothing else assigns it before OnInitDialog and the handlers need it.
        dialog = reinterpret_cast<CDialog*>(lParam);
        if (dialog != nullptr)
            dialog->m_hWnd = hwnd;
    }
    else
        dialog = dynamic_cast<CDialog*>(FindInstance(hwnd));
    if (dialog == nullptr)
        return FALSE;
    if (dialog->OnDialogProc(hwnd, message, wParam, lParam))
        return TRUE;
    switch (message)
    {
    case WM_INITDIALOG:
        // OnInitDialog's result becomes the WM_INITDIALOG return value.
        return dialog->OnInitDialog() ? TRUE : FALSE;
    case WM_DESTROY:
        dialog->OnDestroy();
        return TRUE;
    // The close box ends the dialog with IDCANCEL directly, without calling OnCancel.
    case WM_CLOSE:
        ::EndDialog(hwnd, IDCANCEL);
        return TRUE;
    case WM_ERASEBKGND:
        dialog->OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_COMMAND:
    {
        using Handler = void (CDialog::*)();
        static const Handler handlers[] = {&CDialog::OnOK,    &CDialog::OnCancel, &CDialog::OnAbort,
                                           &CDialog::OnRetry, &CDialog::OnIgnore, &CDialog::OnYes,
                                           &CDialog::OnNo};
        // Example: IDCANCEL (2) calls handlers[1], which is OnCancel. Ids 0 and above 7 are left
        // to the system.
        const unsigned id = LOWORD(wParam);
        if (id < 1 || id > 7)
            return FALSE;
        (dialog->*handlers[id - 1])();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace ostrand
