// The translator of user-interface texts and its process-wide instance.
//
// Classes in this file: CTranslator, CTranslatorInstance.
//
// A text is translated by looking the whole text up, as it stands (mnemonics, accelerator part and
// punctuation included), in the language file's table; an entry with an empty translation counts as
// untranslated. In gather mode the translator changes nothing and instead adds every text it meets to
// the table with an empty translation, so that the table can be saved as a template for translators.
//
// Toolbars: a button whose iString is a pointer (0x10000 and above) has its text translated by
// inserting the button again with the translated text. A value below 0x10000 is an index into the
// toolbar's string pool and is never dereferenced: its text is read with TB_GETSTRINGW and a
// translation is set as the button's own text with TB_SETBUTTONINFOW, so the pool, which other buttons
// may share, stays as it is. An iString of 0 or below means no text, so string 0 of a pool is never
// translated: give pool texts from index 1 on.
//
// Failures: the window, menu and toolbar members report nothing; a window, item or button that cannot
// be read is skipped. Only memory exhaustion throws.
//
// Threads: no locks. The texts of windows and menus are changed on the calling thread with
// SetWindowTextW and ModifyMenuW, so call these members on the thread that owns the windows.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/localization/LanguageFile.h>
#include <ostrand/localization/PhoenixSingleton.h>
#include <ostrand/text/ustring.h>

namespace ostrand
{

class OSTRAND_API CTranslator : public CLanguageFile
{
public:
    enum EMode : unsigned int
    {
        ModeGather = 0,
        ModeTranslate = 1
    };

    CTranslator();
    CTranslator(const CTranslator& other);
    CTranslator& operator=(const CTranslator& other);
    virtual ~CTranslator();

    // Returns the previous mode.
    EMode SetMode(EMode mode);
    EMode GetMode() const { return m_eMode; }

    // Translating: replaces `text` by its translation and returns true, or returns false and leaves it.
    // Gathering: adds `text` with an empty translation unless present, returns true, never changes it.
    bool XlateEx(ustring& text);
    ustring Xlate(const wchar_t* text);

    // The window's menu, its own text and, depth first in z-order, every child window. An "Edit" with
    // ES_NUMBER keeps its text while translating (a number is no user-interface text).
    void XlateWnd(HWND window);
    // Every item of `menu` and of its submenus, keeping identifiers, submenus and checked, greyed and
    // disabled states. Separators and items that start a column (menu breaks) are skipped together with
    // their submenus.
    void XlateMenu(HMENU menu);
    // The texts of the toolbar's buttons and the menus attached to them through dwData.
    void XlateToolbar(HWND toolbar);
    // Collects every string, dialog and menu resource of `module` (identifiers 1 to 65535) and ends in
    // ModeTranslate. Dialogs are created hidden on the desktop and destroyed again.
    void Gather(HINSTANCE module);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    EMode m_eMode;
};

extern template class OSTRAND_API CPhoenixSingleton<CTranslator>;

// The process-wide translator. The first Ref() loads "xRU.lng" from the executable's folder, once per
// process whatever the outcome; a missing or damaged file leaves the table empty. Concurrent first calls
// are safe: each waits until the file has been loaded.
class OSTRAND_API CTranslatorInstance
{
public:
    static CTranslator& Ref();

private:
    CTranslatorInstance() = delete;
    static bool m_bIsInitilized;
};

} // namespace ostrand
