/*
 * Tests the translator tables against a resource-only module that the fixture loads for each test.
 * Xlate and XlateEx replace only exact keys that have a non-empty translation, while gather mode
 * collects texts with empty translations and changes nothing. Dialogs, menus and toolbars are
 * translated while their ids, states and structure are kept. Each window test first gathers into
 * m_gatherer and then translates with m_russian. Later tests compare the gathering tool's output
 * byte for byte with SaveLanguageFile, rebuild the singletons after destroying them, and
 * round-trip the context-help map.
 */
#include "loc_test_util.h"
#include "testres.h"

#include "../support/ChildProcess.h"
#include "../support/DialogDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ostrand
{
// Reaches the destruction that otherwise runs only when the library is unloaded.
class CPhoenixSingletonPeer
{
public:
    // PhoenixSingletonTest uses this to destroy the translator and context-help instances, so that
    // the next Ref has to build new ones.
    template <class T> static void Kill() { CPhoenixSingleton<T>::KillPhoenixSingleton(); }
};
} // namespace ostrand

using loctest::Pairs;
using loctest::Table;
using ostrand::CTranslator;
using ostrand::ustring;

namespace
{

// Translations as an "xRU.lng" would hold them.
// clang-format off
const Pairs kRussian = {
    {L"Settings", L"Настройки"}, {L"Connection", L"Соединение"}, {L"Port name:", L"Имя порта:"}, {L"COM5", L"КОМ5"},
    {L"9600", L"девять тысяч"}, {L"&Log traffic", L"&Журнал обмена"}, {L"OK", L"ОК"}, {L"Cancel", L"Отмена"},
    {L"&File", L"&Файл"}, {L"&Open...\tCtrl+O", L"&Открыть...\tCtrl+O"}, {L"&Open...", L"&Открыть..."},
    {L"&Save", L"&Сохранить"}, {L"&Recent", L"&Недавние"}, {L"Recent file", L"Недавний файл"}, {L"E&xit", L"В&ыход"},
    {L"&View", L"&Вид"}, {L"&Toolbar", L"&Панель"}, {L"Column", L"Столбец"}, {L"Bar column", L"Столбец с чертой"},
    {L"&Status bar", L"&Строка состояния"}, {L"Hidden", L"Скрытое"}, {L"Inside hidden", L"Внутри"},
    {L"&Connect", L"&Подключить"}, {L"Baud rate", L"Скорость"}, {L"Untranslated", L""}};
// clang-format on

template <auto Destroy> struct Destroyer
{
    // The function is a template argument, so the deleter holds no state, and H is deduced at each
    // call. The same template therefore serves DestroyWindow for HWND and DestroyMenu for HMENU.
    template <class H> void operator()(H handle) const { Destroy(handle); }
};
using unique_window = std::unique_ptr<std::remove_pointer<HWND>::type, Destroyer<&::DestroyWindow>>;
using unique_menu = std::unique_ptr<std::remove_pointer<HMENU>::type, Destroyer<&::DestroyMenu>>;
using testsupport::TextOf;

// Lets the window paint and writes its picture. Without a window manager Wine draws neither the frame
// nor the caption: the picture leaves the frame out, and the system draws the caption into it.
bool SaveWindowPng(HWND window, const std::wstring& path)
{
    ::RedrawWindow(window, NULL, NULL,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The screen is read only after queued messages are pumped, so the copy shows the painted
    // window rather than stale pixels.
    testsupport::Pump(200);
    RECT rect;
    POINT client = {0, 0};
    if (!::GetWindowRect(window, &rect) || !::ClientToScreen(window, &client))
        return false;
    // The frame width is taken from the left edge alone and assumed equal on every side, and the
    // top is not cut, so the caption area stays in the picture. Example: left 40 and client x 44
    // give frame 4, so a 400-pixel-wide window yields width 392.
    const int frame = client.x - rect.left, width = rect.right - rect.left - 2 * frame,
              height = rect.bottom - rect.top - 2 * frame;
    // The negative height makes the DIB top-down, so row 0 is the top row, as WritePng reads it.
    // At 32 bits with BI_RGB each pixel is one uint32_t.
    BITMAPINFO info = {{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    void* bits = NULL;
    HDC screen = ::GetDC(NULL), memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // Copies from the window's top-left inside the frame, taking in the caption band above the
    // client area as well as the client area.
    const bool copied =
        ::BitBlt(memory, 0, 0, width, height, screen, rect.left + frame, rect.top + frame, SRCCOPY) != FALSE;
    // The band runs from the picture's top down to the client area. Example: client y 70, top 40
    // and frame 4 give a 26-pixel caption that DrawCaption paints over the copied pixels. GdiFlush
    // then finishes that drawing before the bits are read from memory.
    RECT caption = {0, 0, width, client.y - rect.top - frame};
    ::DrawCaption(window, memory, &caption, DC_ACTIVE | DC_TEXT | DC_GRADIENT);
    ::GdiFlush();
    // The stride passed is width, in pixels, matching the 32-bit rows. The GDI objects below are
    // released whether or not the write succeeded.
    const bool written =
        copied && testsupport::WritePng(path, static_cast<const uint32_t*>(bits), width, height, width);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(NULL, screen);
    return written;
}

// Keeps only the source texts, so gather checks compare sets independent of order and of any
// translations.
std::set<std::wstring> Keys(const Table& table)
{
    std::set<std::wstring> keys;
    for (const auto& entry : table.m_mapTable)
        keys.insert(entry.first);
    return keys;
}

// Fields initialise in declaration order: m_modulePath must come before m_module, which is loaded
// from it.
class TranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test, reporting the loader's error code, when the resource module is absent.
        ASSERT_TRUE(m_module != NULL) << ::GetLastError();
        m_russian.m_mapTable.insert(kRussian.begin(), kRussian.end());
        // m_russian stays in its default mode, ModeTranslate, as the copy's SetMode result shows
        // below.
        m_gatherer.SetMode(CTranslator::ModeGather);
    }
    void TearDown() override { ::FreeLibrary(m_module); }

    const std::wstring m_modulePath = loctest::ExecutableFolder() + L"\\ostrand_loc_testres.dll";
    HMODULE m_module = ::LoadLibraryW(m_modulePath.c_str());
    Table m_russian, m_gatherer;
};

// Case, a leading ampersand, and a trailing period or space each make a different key, so none of
// those variants is translated. The tab-and-accelerator form has its own entry.
TEST_F(TranslatorTest, XlateExReplacesOnlyExactKeysWithATranslation)
{
    // clang-format off
    const std::tuple<const wchar_t*, const wchar_t*, bool> cases[] = { // text, result, translated
        {L"Cancel", L"Отмена", true}, {L"cancel", L"cancel", false}, {L"&Cancel", L"&Cancel", false},
        {L"Cancel.", L"Cancel.", false}, {L"Cancel ", L"Cancel ", false}, {L"&Open...", L"&Открыть...", true},
        {L"&Open..", L"&Open..", false}, {L"&Open...\tCtrl+O", L"&Открыть...\tCtrl+O", true},
        {L"Untranslated", L"Untranslated", false} /* an empty translation counts as none */, {L"", L"", false}};
    // clang-format on
    for (const auto& [source, result, translated] : cases)
    {
        ustring text(source);
        // XlateEx edits the text in place and reports whether it translated. Xlate must return the
        // same result.
        EXPECT_EQ(translated, m_russian.XlateEx(text)) << result;
        EXPECT_EQ(ustring(result), text);
        EXPECT_EQ(ustring(result), m_russian.Xlate(source));
    }
    // A null source yields an empty string.
    EXPECT_EQ(ustring(), m_russian.Xlate(nullptr));

    // Gathering changes no text, keeps the translations made and adds new texts with empty ones.
    Table copy(m_russian);
    // SetMode returns the mode it replaces.
    EXPECT_EQ(CTranslator::ModeTranslate, copy.SetMode(CTranslator::ModeGather));
    for (const wchar_t* source : {L"Cancel", L"New text", L"", L"Untranslated"})
    {
        ustring text(source);
        // In gather mode XlateEx returns true for every text, empty and untranslated ones
        // included, and leaves the text as it was.
        EXPECT_TRUE(copy.XlateEx(text) && text == source);
    }
    Pairs expected = kRussian;
    // Cancel and Untranslated are already keys, so only the two new texts are added, each with an
    // empty translation.
    expected.insert(expected.end(), {{L"New text", L""}, {L"", L""}});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, loctest::PairsOf(copy.m_mapTable));
    // Copying a table keeps its mode.
    EXPECT_EQ(CTranslator::ModeGather, CTranslator(copy).GetMode());
}

TEST_F(TranslatorTest, XlateWndTranslatesDialogAndChildrenButNotNumberEdits)
{
    // The procedure returns TRUE only for WM_INITDIALOG, so the default focus is set and every
    // other message gets default handling.
    unique_window dialog(::CreateDialogParamW(
        m_module, MAKEINTRESOURCEW(IDD_SETTINGS), NULL,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0));
    ASSERT_TRUE(dialog);
    ::SetWindowPos(dialog.get(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    const std::wstring shots = loctest::ExecutableFolder() + L"\\..\\screenshots";
    std::filesystem::create_directories(shots + L"\\localization");
    EXPECT_TRUE(SaveWindowPng(dialog.get(), shots + L"\\localization\\settings_before.png"));

    // Gathering: every text, the number edit's and the empty one included, and nothing changes.
    m_gatherer.XlateWnd(dialog.get());
    // The gathered set includes the number edit's 9600 and the empty control text, though neither
    // is changed when translating.
    EXPECT_EQ((std::set<std::wstring>{L"Settings", L"Connection", L"Port name:", L"COM5", L"", L"9600",
                                      L"&Log traffic", L"OK", L"Cancel"}),
              Keys(m_gatherer));
    EXPECT_EQ(L"Settings", TextOf(dialog.get()));

    // 9600 has a translation in kRussian, yet IDC_BAUD still reads 9600 afterwards: number edits
    // are left alone.
    m_russian.XlateWnd(dialog.get());
    EXPECT_TRUE(SaveWindowPng(dialog.get(), shots + L"\\localization\\settings_after.png"));
    EXPECT_EQ(L"Настройки", TextOf(dialog.get()));
    // clang-format off
    const std::pair<int, const wchar_t*> controls[] = {{IDC_GROUP, L"Соединение"}, {IDC_PORT_LABEL, L"Имя порта:"},
        {IDC_PORT, L"КОМ5"}, {IDC_EMPTY, L""}, {IDC_BAUD, L"9600"}, {IDC_LOG, L"&Журнал обмена"}, {IDOK, L"ОК"},
        {IDCANCEL, L"Отмена"}};
    // clang-format on
    int children = 0; // identifiers unchanged: every control is still found by its own
    for (HWND child = ::GetWindow(dialog.get(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ++children;
    // Eight children, the length of the controls list: translating neither adds nor removes any
    // window.
    EXPECT_EQ(8, children);
    for (const auto& [id, text] : controls)
        EXPECT_EQ(text, TextOf(::GetDlgItem(dialog.get(), id))) << id;
}

// Path is the chain of positions, such as /0/3/0. The submenu handle is compared before and after
// to show that popups are not rebuilt.
struct MenuItem
{
    std::wstring path, text;
    UINT state, id;
    HMENU submenu;
};

// Visits items depth-first, each parent before its children, so before and after line up index by
// index.
void Snapshot(HMENU menu, const std::wstring& prefix, std::vector<MenuItem>& items)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        // Texts longer than 127 characters are cut. Separators leave the buffer empty.
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        HMENU submenu = ::GetSubMenu(menu, i);
        items.push_back({prefix + L"/" + std::to_wstring(i), text, ::GetMenuState(menu, i, MF_BYPOSITION),
                         ::GetMenuItemID(menu, i), submenu});
        // The path is copied before recursing because the push_back calls inside could reallocate
        // items and leave a reference to items.back() dangling.
        if (submenu != NULL)
            Snapshot(submenu, std::wstring(items.back().path), items);
    }
}

TEST_F(TranslatorTest, XlateMenuKeepsIdsStatesAndSubmenusAndSkipsSeparatorsAndBreaks)
{
    unique_menu menu(::LoadMenuW(m_module, MAKEINTRESOURCEW(IDM_MAIN)));
    ASSERT_TRUE(menu);
    std::vector<MenuItem> before, after;
    Snapshot(menu.get(), L"", before);
    m_gatherer.XlateMenu(menu.get());
    // Column breaks, the popup that starts a column with its submenu, and separators are not
    // gathered.
    EXPECT_EQ((std::set<std::wstring>{L"&File", L"&Open...\tCtrl+O", L"&Save", L"&Recent", L"Recent file",
                                      L"E&xit", L"&View", L"&Toolbar", L"&Status bar"}),
              Keys(m_gatherer));

    m_russian.XlateMenu(menu.get());
    Snapshot(menu.get(), L"", after);
    // The separator, the items that start a column and the popup that does, with its submenu, stay.
    // clang-format off
    const std::map<std::wstring, std::wstring> texts = {
        {L"/0", L"&Файл"}, {L"/0/0", L"&Открыть...\tCtrl+O"}, {L"/0/1", L""}, {L"/0/2", L"&Сохранить"},
        {L"/0/3", L"&Недавние"}, {L"/0/3/0", L"Недавний файл"}, {L"/0/4", L"В&ыход"}, {L"/1", L"&Вид"},
        {L"/1/0", L"&Панель"}, {L"/1/1", L"Column"}, {L"/1/2", L"Bar column"}, {L"/1/3", L"&Строка состояния"},
        {L"/2", L"Hidden"}, {L"/2/0", L"Inside hidden"}};
    // clang-format on
    ASSERT_TRUE(before.size() == after.size() && texts.size() == after.size());
    // Every item keeps its position, state, id and submenu handle; only its text may differ.
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(texts.at(after[i].path), after[i].text) << after[i].path;
        EXPECT_TRUE(before[i].path == after[i].path && before[i].state == after[i].state &&
                    before[i].id == after[i].id && before[i].submenu == after[i].submenu)
            << after[i].path;
    }
    // In visit order index 3 is /0/2 and index 6 is /0/4. Checking that they really are checked
    // and grayed makes the state comparison above meaningful.
    EXPECT_TRUE((before[3].state & MF_CHECKED) && (before[6].state & MF_GRAYED)); // "&Save", "E&xit"
}

TEST_F(TranslatorTest, XlateToolbarTranslatesPointerAndPoolTextsAndAttachedMenus)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    unique_window host(::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 200, NULL,
                                         NULL, NULL, NULL));
    HWND toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, NULL, WS_CHILD | TBSTYLE_LIST, 0, 0, 0, 0,
                                     host.get(), NULL, NULL, NULL);
    ASSERT_TRUE(toolbar != NULL);
    ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The double-null list adds two pool strings, and the message returns the index of the first,
    // 0, so Settings is pool string 1.
    ASSERT_EQ(0, ::SendMessageW(toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(L"Unused\0Settings\0")));
    unique_menu attached(::CreatePopupMenu());
    ::AppendMenuW(attached.get(), MF_STRING, 4001, L"Baud rate");
    const DWORD_PTR menu = reinterpret_cast<DWORD_PTR>(attached.get());
    // The buttons name their text by pointer, by pool index, or not at all (-1). The drop-down
    // button's dwData carries the attached menu handle, and the other dwData values just have to
    // come back unchanged.
    TBBUTTON buttons[] = {
        {I_IMAGENONE, 3001, TBSTATE_ENABLED, BTNS_DROPDOWN, {}, menu, reinterpret_cast<INT_PTR>(L"&Connect")},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {I_IMAGENONE, 3003, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 77, 1}, // string 1 of the pool
        {I_IMAGENONE, 3004, 0, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Untranslated text")},
        {I_IMAGENONE, 3005, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1}};
    ASSERT_TRUE(::SendMessageW(toolbar, TB_ADDBUTTONSW, 5, reinterpret_cast<LPARAM>(buttons)));
    // Looks up a button's text by command id. The separator's id 0 is skipped at the check below.
    auto text = [&](int command)
    {
        wchar_t buffer[128] = {};
        ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer);
    };
    ASSERT_EQ(L"Settings", text(3003));
    m_gatherer.XlateToolbar(toolbar);
    EXPECT_EQ((std::set<std::wstring>{L"&Connect", L"Settings", L"Untranslated text", L"Baud rate"}),
              Keys(m_gatherer));

    m_russian.m_mapTable[L"Settings"] = L"Настройки";
    m_russian.XlateToolbar(toolbar);
    ASSERT_EQ(5, ::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // One entry per button in order. The separator and the -1 button have no text, and
    // Untranslated text has no entry.
    const wchar_t* texts[] = {L"&Подключить", L"", L"Настройки", L"Untranslated text", L""};
    for (int i = 0; i < 5; ++i)
    {
        TBBUTTON b = {};
        ASSERT_TRUE(::SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_TRUE(buttons[i].idCommand == b.idCommand && buttons[i].fsState == b.fsState &&
                    buttons[i].fsStyle == b.fsStyle && buttons[i].dwData == b.dwData)
            << i;
        // The check button's text becomes the translation even though its pool string stays
        // unchanged.
        EXPECT_TRUE(b.idCommand == 0 || text(b.idCommand) == texts[i]) << i;
    }
    // TB_GETSTRINGW packs the buffer length in the low word and the pool index in the high word.
    wchar_t pool[32] = {}, item[32] = {};
    ::SendMessageW(toolbar, TB_GETSTRINGW, MAKEWPARAM(32, 1), reinterpret_cast<LPARAM>(pool));
    EXPECT_EQ(std::wstring(L"Settings"), pool); // the pool, which other buttons may share, stays
    ::GetMenuStringW(attached.get(), 0, item, 32, MF_BYPOSITION);
    // The attached menu is translated in place and keeps its command id.
    EXPECT_TRUE(item == std::wstring(L"Скорость") && ::GetMenuItemID(attached.get(), 0) == 4001u);
}

TEST_F(TranslatorTest, GatherCollectsEveryTextOfTheModuleAndTheToolGivesTheSameTemplate)
{
    loctest::TempFolder folder;
    Table gathered, fresh;
    // Gather keeps a translation made before and adds every other text with an empty one.
    gathered.m_mapTable[L"Cancel"] = L"Отмена"; // a translation made before is kept
    gathered.Gather(m_module);
    fresh.Gather(m_module);
    // Gather leaves the table in ModeTranslate.
    EXPECT_EQ(CTranslator::ModeTranslate, gathered.GetMode());
    // Strings, dialog texts and menu texts together. The hidden popup and column-break items are
    // absent, as in the menu test.
    Pairs expected = {{L"Cancel", L"Отмена"}};
    // clang-format off
    for (const wchar_t* text : {L"&Open...", L"Line one\nLine two", L"Connection lost", L"Settings", L"Connection",
                                L"Port name:", L"COM5", L"", L"9600", L"&Log traffic", L"OK", L"&File", L"&Open...\tCtrl+O",
                                L"&Save", L"&Recent", L"Recent file", L"E&xit", L"&View", L"&Toolbar", L"&Status bar"})
        // clang-format on
        expected.emplace_back(text, L"");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, loctest::PairsOf(gathered.m_mapTable));
    const std::wstring kept = folder / L"kept.lng", template_ = folder / L"template.lng";
    gathered.SaveLanguageFile(kept.c_str());
    fresh.SaveLanguageFile(template_.c_str());
    Table loaded;
    // A saved file loads back to the same pairs.
    ASSERT_TRUE(loaded.LoadLanguageFile(kept.c_str()));
    EXPECT_EQ(expected, loctest::PairsOf(loaded.m_mapTable));

    // The tool: a fresh template, one that keeps the translations of an existing file, and a missing module.
    const std::wstring tool = loctest::ExecutableFolder() + L"\\ostrand-gather.exe";
    const std::wstring fromTool = folder / L"tool.lng", keptByTool = folder / L"tool-kept.lng";
    const std::wstring fromMissing = folder / L"from-missing.lng";
    // Success means the tool started and ended within 60 seconds. The existing file is passed only
    // when one is given.
    const auto run = [&](const std::wstring& module, const std::wstring& output, const std::wstring& existing)
    {
        testsupport::ChildProcess child;
        return existing.empty() ? child.Start({tool, module, output}) && child.Wait(60000)
                                : child.Start({tool, module, output, existing}) && child.Wait(60000);
    };
    // The missing module still counts as a finished run; what matters is that it writes no output
    // file.
    ASSERT_TRUE(run(m_modulePath, fromTool, L"") && run(m_modulePath, keptByTool, kept) &&
                run(folder / L"no-such.dll", fromMissing, L""));
    // The tool must produce exactly what SaveLanguageFile writes: the bare template without an
    // existing file, the kept translations with one.
    EXPECT_EQ(loctest::ReadBytes(template_), loctest::ReadBytes(fromTool));
    EXPECT_EQ(loctest::ReadBytes(kept), loctest::ReadBytes(keptByTool));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(fromMissing.c_str()));

    // A relative module name means the file in the current folder, although the tool's own folder holds
    // a library of the same name (the loader alone would search the tool's folder first).
    const std::wstring copy = folder / L"ostrand.dll", fromRelative = folder / L"relative.lng";
    // TRUE makes the copy fail if the file already exists.
    ASSERT_TRUE(::CopyFileW(m_modulePath.c_str(), copy.c_str(), TRUE));
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    // The result is held and the folder restored before asserting, so a failure does not leave the
    // process in the temporary folder.
    const bool ran = run(L"ostrand.dll", fromRelative, L"");
    ::SetCurrentDirectoryW(previous);
    ASSERT_TRUE(ran);
    EXPECT_EQ(loctest::ReadBytes(template_), loctest::ReadBytes(fromRelative));

    // The library's dialogs hold icon controls, whose window text is U+FFFF and the icon's number: Gather
    // collects it, the tool leaves it out of the template.
    const std::wstring library = loctest::ExecutableFolder() + L"\\ostrand.dll",
                       fromLibrary = folder / L"lib.lng";
    // Loaded as a data file, so only its resources are mapped and none of its code runs.
    HMODULE module = ::LoadLibraryExW(library.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    Table all;
    all.Gather(module);
    ::FreeLibrary(module);
    // Marks keys that start with U+FFFF, the form an icon control's text takes.
    auto reference = [](const auto& entry) { return !entry.first.empty() && entry.first[0] == 0xFFFF; };
    EXPECT_TRUE(std::any_of(all.m_mapTable.begin(), all.m_mapTable.end(), reference));
    ASSERT_TRUE(run(library, fromLibrary, L""));
    Table fromTemplate;
    ASSERT_TRUE(fromTemplate.LoadLanguageFile(fromLibrary.c_str()));
    EXPECT_FALSE(std::any_of(fromTemplate.m_mapTable.begin(), fromTemplate.m_mapTable.end(), reference));
    // The template holds exactly one entry fewer than Gather's table.
    EXPECT_EQ(all.m_mapTable.size(), fromTemplate.m_mapTable.size() + 1);
}

TEST(PhoenixSingletonTest, IsMadeAgainAfterItsDestruction)
{
    // The typed accessor and the generic singleton reach the same object.
    CTranslator& first = ostrand::CTranslatorInstance::Ref();
    EXPECT_EQ(&first, &ostrand::CPhoenixSingleton<CTranslator>::Ref());
    // State is put into both singletons so that their emptiness after Kill proves they were
    // rebuilt.
    first.SetMode(CTranslator::ModeGather);
    first.Xlate(L"marker");
    ostrand::CContextHelpInstance::Ref().RegisterClassW(L"MainWindow");
    ostrand::CPhoenixSingletonPeer::Kill<CTranslator>();
    ostrand::CPhoenixSingletonPeer::Kill<ostrand::CContextHelp>();

    loctest::TempFolder folder; // fresh instances: in ModeTranslate and empty
    const std::wstring saved = folder / L"saved.lng", help = folder / L"help.lng";
    CTranslator& again = ostrand::CTranslatorInstance::Ref();
    EXPECT_TRUE(&again == &ostrand::CTranslatorInstance::Ref() &&
                again.GetMode() == CTranslator::ModeTranslate);
    again.SaveLanguageFile(saved.c_str());
    ostrand::CContextHelpInstance::Ref().SaveLanguageFile(help.c_str());
    // Each file holds only the UTF-16 little-endian byte-order mark, so both fresh tables are
    // empty.
    EXPECT_TRUE(loctest::ReadBytes(saved) == "\xFF\xFE" && loctest::ReadBytes(help) == "\xFF\xFE");
}

TEST(ContextHelpTest, NamesAreRegisteredSavedAndLoadedKeepingHelpFiles)
{
    loctest::TempFolder folder;
    const std::wstring map = folder / L"map.lng";
    // Lines alternate in bracketed pairs: a name, then its help file.
    loctest::WriteBytes(map,
                        loctest::Utf16(L"[MainWindow]\r\n[main.htm]\r\n[Settings]\r\n[settings.htm]\r\n"));
    ostrand::CContextHelp help;
    // Before anything is loaded, an unknown name gives an empty help file.
    EXPECT_EQ(ustring(), help.GetHelpFileName(L"MainWindow"));
    ASSERT_TRUE(help.LoadLanguageFile(map.c_str()));
    // Registering a name already loaded keeps its help file, while a new name gets an empty one.
    help.RegisterClassW(L"MainWindow");
    help.RegisterClassW(L"PortDialog");
    const ostrand::CContextHelp copy(help);
    // Lookups are case-sensitive, and a copy keeps the loaded and registered names.
    EXPECT_TRUE(copy.GetHelpFileName(L"MainWindow") == L"main.htm" &&
                copy.GetHelpFileName(L"mainwindow").empty() && copy.GetHelpFileName(L"PortDialog").empty());
    help.SaveLanguageFile(map.c_str());
    // Saved in name order, with the new PortDialog written as an empty pair between the loaded
    // ones.
    EXPECT_EQ(loctest::Utf16(
                  L"[MainWindow]\r\n[main.htm]\r\n[PortDialog]\r\n[]\r\n[Settings]\r\n[settings.htm]\r\n"),
              loctest::ReadBytes(map));
}

} // namespace
