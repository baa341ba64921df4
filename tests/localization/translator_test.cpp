#include "loc_test_util.h"
#include "screenshot.h"
#include "testres.h"

#include "../support/ChildProcess.h"

#include <commctrl.h>

#include <memory>
#include <set>

namespace ostrand
{
// Reaches the destruction that otherwise runs only when the library is unloaded.
class CPhoenixSingletonPeer
{
public:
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
const Pairs kRussian = {
    {L"Settings", L"Настройки"},
    {L"Connection", L"Соединение"},
    {L"Port name:", L"Имя порта:"},
    {L"COM5", L"КОМ5"},
    {L"9600", L"девять тысяч"},
    {L"&Log traffic", L"&Журнал обмена"},
    {L"OK", L"ОК"},
    {L"Cancel", L"Отмена"},
    {L"&File", L"&Файл"},
    {L"&Open...\tCtrl+O", L"&Открыть...\tCtrl+O"},
    {L"&Open...", L"&Открыть..."},
    {L"&Save", L"&Сохранить"},
    {L"&Recent", L"&Недавние"},
    {L"Recent file", L"Недавний файл"},
    {L"E&xit", L"В&ыход"},
    {L"&View", L"&Вид"},
    {L"&Toolbar", L"&Панель"},
    {L"Column", L"Столбец"},
    {L"Bar column", L"Столбец с чертой"},
    {L"&Status bar", L"&Строка состояния"},
    {L"Hidden", L"Скрытое"},
    {L"Inside hidden", L"Внутри"},
    {L"&Connect", L"&Подключить"},
    {L"Baud rate", L"Скорость"},
    {L"Untranslated", L""},
};

struct WindowCloser
{
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using unique_window = std::unique_ptr<std::remove_pointer<HWND>::type, WindowCloser>;
struct MenuCloser
{
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using unique_menu = std::unique_ptr<std::remove_pointer<HMENU>::type, MenuCloser>;

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

std::wstring Text(HWND window)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

std::set<std::wstring> Keys(const Table& table)
{
    std::set<std::wstring> keys;
    for (const auto& entry : table.m_mapTable)
        keys.insert(entry.first);
    return keys;
}

class TranslatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_module != NULL) << ::GetLastError();
        for (const auto& pair : kRussian)
            m_russian.m_mapTable[pair.first] = pair.second;
    }
    void TearDown() override { ::FreeLibrary(m_module); }

    unique_window CreateSettings()
    {
        unique_window dialog(
            ::CreateDialogParamW(m_module, MAKEINTRESOURCEW(IDD_SETTINGS), NULL, PlainDialogProc, 0));
        EXPECT_TRUE(dialog != nullptr) << ::GetLastError();
        return dialog;
    }

    const std::wstring m_modulePath = loctest::ExecutableFolder() + L"\\ostrand_loc_testres.dll";
    HMODULE m_module = ::LoadLibraryW(m_modulePath.c_str());
    Table m_russian;
};

TEST_F(TranslatorTest, XlateExReplacesOnlyExactKeysWithATranslation)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* result;
        bool translated;
    };
    const Case cases[] = {
        {L"Cancel", L"Отмена", true},
        {L"cancel", L"cancel", false},
        {L"&Cancel", L"&Cancel", false},
        {L"Cancel.", L"Cancel.", false},
        {L"Cancel ", L"Cancel ", false},
        {L"&Open...", L"&Открыть...", true},
        {L"&Open..", L"&Open..", false},
        {L"&Open...\tCtrl+O", L"&Открыть...\tCtrl+O", true},
        {L"Untranslated", L"Untranslated", false}, // an empty translation counts as none
        {L"", L"", false},
    };
    for (const Case& c : cases)
    {
        ustring text(c.text);
        EXPECT_EQ(c.translated, m_russian.XlateEx(text)) << c.result;
        EXPECT_EQ(ustring(c.result), text);
        EXPECT_EQ(ustring(c.result), m_russian.Xlate(c.text));
    }
    EXPECT_EQ(ustring(), m_russian.Xlate(nullptr));

    // Gathering changes no text, keeps translations made and adds new texts with empty ones.
    Table copy(m_russian);
    EXPECT_EQ(CTranslator::ModeTranslate, copy.SetMode(CTranslator::ModeGather));
    for (const wchar_t* text : {L"Cancel", L"New text", L"", L"Untranslated"})
    {
        ustring t(text);
        EXPECT_TRUE(copy.XlateEx(t));
        EXPECT_EQ(ustring(text), t);
    }
    Pairs expected = kRussian;
    expected.emplace_back(L"New text", L"");
    expected.emplace_back(L"", L"");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, loctest::PairsOf(copy.m_mapTable));
    const CTranslator assigned = copy;
    EXPECT_EQ(CTranslator::ModeGather, assigned.GetMode());
    EXPECT_EQ(CTranslator::ModeTranslate, CTranslator().GetMode());
}

TEST_F(TranslatorTest, XlateWndTranslatesDialogAndChildrenButNotNumberEdits)
{
    unique_window dialog = CreateSettings();
    ASSERT_TRUE(dialog);
    ::SetWindowPos(dialog.get(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);

    const std::wstring shots = loctest::ExecutableFolder() + L"\\..\\screenshots";
    ::CreateDirectoryW(shots.c_str(), NULL);
    ::CreateDirectoryW((shots + L"\\localization").c_str(), NULL);
    EXPECT_TRUE(loctest::SaveWindowPng(dialog.get(), shots + L"\\localization\\settings_before.png"));

    // Gathering first: every text, the number edit's and the empty one included, and nothing changes.
    Table gathered;
    gathered.SetMode(CTranslator::ModeGather);
    gathered.XlateWnd(dialog.get());
    EXPECT_EQ((std::set<std::wstring>{L"Settings", L"Connection", L"Port name:", L"COM5", L"", L"9600",
                                      L"&Log traffic", L"OK", L"Cancel"}),
              Keys(gathered));
    EXPECT_EQ(L"Settings", Text(dialog.get()));

    m_russian.XlateWnd(dialog.get());
    EXPECT_TRUE(loctest::SaveWindowPng(dialog.get(), shots + L"\\localization\\settings_after.png"));
    EXPECT_EQ(L"Настройки", Text(dialog.get()));
    const std::pair<int, const wchar_t*> controls[] = {
        {IDC_GROUP, L"Соединение"},
        {IDC_PORT_LABEL, L"Имя порта:"},
        {IDC_PORT, L"КОМ5"},
        {IDC_EMPTY, L""},
        {IDC_BAUD, L"9600"},
        {IDC_LOG, L"&Журнал обмена"},
        {IDOK, L"ОК"},
        {IDCANCEL, L"Отмена"},
    };
    int children = 0;
    for (HWND child = ::GetWindow(dialog.get(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ++children;
    EXPECT_EQ(8, children); // identifiers unchanged: each control is still found by its own
    for (const auto& control : controls)
        EXPECT_EQ(control.second, Text(::GetDlgItem(dialog.get(), control.first))) << control.first;
}

struct MenuItem
{
    std::wstring path, text;
    UINT state, id;
    HMENU submenu;
};

void Snapshot(HMENU menu, const std::wstring& prefix, std::vector<MenuItem>& items)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        const std::wstring path = prefix + L"/" + std::to_wstring(i);
        items.push_back({path, text, ::GetMenuState(menu, i, MF_BYPOSITION), ::GetMenuItemID(menu, i),
                         ::GetSubMenu(menu, i)});
        if (HMENU submenu = ::GetSubMenu(menu, i))
            Snapshot(submenu, path, items);
    }
}

TEST_F(TranslatorTest, XlateMenuKeepsIdsStatesAndSubmenusAndSkipsSeparatorsAndBreaks)
{
    unique_menu menu(::LoadMenuW(m_module, MAKEINTRESOURCEW(IDM_MAIN)));
    ASSERT_TRUE(menu);
    std::vector<MenuItem> before, after;
    Snapshot(menu.get(), L"", before);

    Table gathered;
    gathered.SetMode(CTranslator::ModeGather);
    gathered.XlateMenu(menu.get());
    EXPECT_EQ((std::set<std::wstring>{L"&File", L"&Open...\tCtrl+O", L"&Save", L"&Recent", L"Recent file",
                                      L"E&xit", L"&View", L"&Toolbar", L"&Status bar"}),
              Keys(gathered));

    m_russian.XlateMenu(menu.get());
    Snapshot(menu.get(), L"", after);
    const std::map<std::wstring, std::wstring> texts = {
        {L"/0", L"&Файл"},
        {L"/0/0", L"&Открыть...\tCtrl+O"},
        {L"/0/1", L""}, // separator
        {L"/0/2", L"&Сохранить"},
        {L"/0/3", L"&Недавние"},
        {L"/0/3/0", L"Недавний файл"},
        {L"/0/4", L"В&ыход"},
        {L"/1", L"&Вид"},
        {L"/1/0", L"&Панель"},
        {L"/1/1", L"Column"},     // menu break
        {L"/1/2", L"Bar column"}, // menu bar break
        {L"/1/3", L"&Строка состояния"},
        {L"/2", L"Hidden"}, // a popup that starts a column, and its submenu, stay as they are
        {L"/2/0", L"Inside hidden"},
    };
    ASSERT_EQ(before.size(), after.size());
    ASSERT_EQ(texts.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(before[i].path, after[i].path);
        EXPECT_EQ(texts.at(after[i].path), after[i].text) << after[i].path;
        EXPECT_EQ(before[i].state, after[i].state) << after[i].path;
        EXPECT_EQ(before[i].id, after[i].id) << after[i].path;
        EXPECT_EQ(before[i].submenu, after[i].submenu) << after[i].path;
    }
    EXPECT_EQ(static_cast<UINT>(MF_CHECKED), before[3].state & MF_CHECKED); // /0/2 "&Save"
    EXPECT_EQ(static_cast<UINT>(MF_GRAYED), before[6].state & MF_GRAYED);   // /0/4 "E&xit"
}

TEST_F(TranslatorTest, XlateToolbarTranslatesPointerAndPoolTextsAndAttachedMenus)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    unique_window host(::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 600, 200, NULL,
                                         NULL, NULL, NULL));
    ASSERT_TRUE(host);
    HWND toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, NULL, WS_CHILD | WS_VISIBLE | TBSTYLE_LIST, 0, 0,
                                     0, 0, host.get(), NULL, NULL, NULL);
    ASSERT_TRUE(toolbar != NULL);
    ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    const LRESULT pool =
        ::SendMessageW(toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(L"Unused\0Settings\0"));
    ASSERT_EQ(0, pool);
    unique_menu attached(::CreatePopupMenu());
    ::AppendMenuW(attached.get(), MF_STRING, 4001, L"Baud rate");
    TBBUTTON buttons[] = {
        {I_IMAGENONE,
         3001,
         TBSTATE_ENABLED,
         BTNS_DROPDOWN,
         {},
         reinterpret_cast<DWORD_PTR>(attached.get()),
         reinterpret_cast<INT_PTR>(L"&Connect")},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {I_IMAGENONE, 3003, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 77, 1}, // pool string 1
        {I_IMAGENONE, 3004, 0, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(L"Untranslated text")},
        {I_IMAGENONE, 3005, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
    };
    ASSERT_TRUE(::SendMessageW(toolbar, TB_ADDBUTTONSW, 5, reinterpret_cast<LPARAM>(buttons)));
    auto text = [&](int command)
    {
        wchar_t buffer[128] = {};
        ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer);
    };
    ASSERT_EQ(L"Settings", text(3003));

    Table gathered;
    gathered.SetMode(CTranslator::ModeGather);
    gathered.XlateToolbar(toolbar);
    EXPECT_EQ((std::set<std::wstring>{L"&Connect", L"Settings", L"Untranslated text", L"Baud rate"}),
              Keys(gathered));

    m_russian.m_mapTable[L"Settings"] = L"Настройки";
    m_russian.XlateToolbar(toolbar);
    ASSERT_EQ(5, ::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    const std::pair<int, const wchar_t*> expected[] = {
        {3001, L"&Подключить"}, {0, L""}, {3003, L"Настройки"}, {3004, L"Untranslated text"}, {3005, L""}};
    for (int i = 0; i < 5; ++i)
    {
        TBBUTTON b = {};
        ASSERT_TRUE(::SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(buttons[i].idCommand, b.idCommand);
        EXPECT_EQ(buttons[i].fsState, b.fsState) << i;
        EXPECT_EQ(buttons[i].fsStyle, b.fsStyle) << i;
        EXPECT_EQ(buttons[i].dwData, b.dwData) << i;
        if (expected[i].first != 0)
        {
            EXPECT_EQ(expected[i].second, text(expected[i].first)) << i;
        }
    }
    wchar_t poolText[32] = {};
    ::SendMessageW(toolbar, TB_GETSTRINGW, MAKEWPARAM(32, 1), reinterpret_cast<LPARAM>(poolText));
    EXPECT_EQ(std::wstring(L"Settings"), poolText); // the pool, which other buttons may share, stays
    wchar_t item[32] = {};
    ::GetMenuStringW(attached.get(), 0, item, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(L"Скорость"), item);
    EXPECT_EQ(4001u, ::GetMenuItemID(attached.get(), 0));
}

TEST_F(TranslatorTest, GatherCollectsEveryTextOfTheModuleAndTheToolGivesTheSameTemplate)
{
    loctest::TempFolder folder;
    Table gathered;
    gathered.m_mapTable[L"Cancel"] = L"Отмена"; // a translation made before is kept
    gathered.Gather(m_module);
    EXPECT_EQ(CTranslator::ModeTranslate, gathered.GetMode());
    Pairs expected;
    for (const wchar_t* text : {L"&Open...",
                                L"Line one\nLine two",
                                L"Connection lost",
                                L"Settings",
                                L"Connection",
                                L"Port name:",
                                L"COM5",
                                L"",
                                L"9600",
                                L"&Log traffic",
                                L"OK",
                                L"&File",
                                L"&Open...\tCtrl+O",
                                L"&Save",
                                L"&Recent",
                                L"Recent file",
                                L"E&xit",
                                L"&View",
                                L"&Toolbar",
                                L"&Status bar"})
        expected.emplace_back(text, L"");
    expected.emplace_back(L"Cancel", L"Отмена");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, loctest::PairsOf(gathered.m_mapTable));

    const std::wstring kept = folder / L"kept.lng";
    gathered.SaveLanguageFile(kept.c_str());
    Table loaded;
    ASSERT_TRUE(loaded.LoadLanguageFile(kept.c_str()));
    EXPECT_EQ(expected, loctest::PairsOf(loaded.m_mapTable));

    Table fresh;
    fresh.Gather(m_module);
    const std::wstring template_ = folder / L"template.lng";
    fresh.SaveLanguageFile(template_.c_str());

    // The tool: a fresh template, then one that keeps the translations of an existing file.
    const std::wstring tool = loctest::ExecutableFolder() + L"\\ostrand-gather.exe";
    const std::wstring fromTool = folder / L"tool.lng", keptByTool = folder / L"tool-kept.lng";
    testsupport::ChildProcess first, second, usage;
    ASSERT_TRUE(first.Start({tool, m_modulePath, fromTool}));
    ASSERT_TRUE(second.Start({tool, m_modulePath, keptByTool, kept}));
    ASSERT_TRUE(first.Wait(60000) && second.Wait(60000));
    EXPECT_EQ(loctest::ReadBytes(template_), loctest::ReadBytes(fromTool));
    EXPECT_EQ(loctest::ReadBytes(kept), loctest::ReadBytes(keptByTool));
    EXPECT_GT(loctest::ReadBytes(kept).size(), 100u);
    const std::wstring missing = folder / L"from-missing.lng";
    ASSERT_TRUE(usage.Start({tool, folder / L"no-such.dll", missing}));
    ASSERT_TRUE(usage.Wait(60000));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(missing.c_str()));
}

TEST(PhoenixSingletonTest, IsMadeAgainAfterItsDestruction)
{
    CTranslator& first = ostrand::CTranslatorInstance::Ref();
    EXPECT_EQ(&first, &ostrand::CPhoenixSingleton<CTranslator>::Ref());
    first.SetMode(CTranslator::ModeGather);
    ustring marker(L"marker");
    first.XlateEx(marker);
    ostrand::CContextHelp& help = ostrand::CContextHelpInstance::Ref();
    help.RegisterClassW(L"MainWindow");

    ostrand::CPhoenixSingletonPeer::Kill<CTranslator>();
    ostrand::CPhoenixSingletonPeer::Kill<ostrand::CContextHelp>();

    loctest::TempFolder folder;
    const std::wstring saved = folder / L"saved.lng";
    CTranslator& again = ostrand::CTranslatorInstance::Ref();
    EXPECT_EQ(&again, &ostrand::CTranslatorInstance::Ref());
    EXPECT_EQ(CTranslator::ModeTranslate, again.GetMode()); // a fresh instance, not the one destroyed
    again.SaveLanguageFile(saved.c_str());
    EXPECT_EQ(loctest::Utf16(L""), loctest::ReadBytes(saved));
    ostrand::CContextHelpInstance::Ref().SaveLanguageFile(saved.c_str());
    EXPECT_EQ(loctest::Utf16(L""), loctest::ReadBytes(saved));
}

TEST(ContextHelpTest, NamesAreRegisteredSavedAndLoadedKeepingHelpFiles)
{
    loctest::TempFolder folder;
    const std::wstring map = folder / L"map.lng";
    loctest::WriteBytes(map,
                        loctest::Utf16(L"[MainWindow]\r\n[main.htm]\r\n[Settings]\r\n[settings.htm]\r\n"));
    ostrand::CContextHelp help;
    EXPECT_EQ(ustring(), help.GetHelpFileName(L"MainWindow"));
    ASSERT_TRUE(help.LoadLanguageFile(map.c_str()));
    EXPECT_EQ(ustring(L"main.htm"), help.GetHelpFileName(L"MainWindow"));
    EXPECT_EQ(ustring(), help.GetHelpFileName(L"mainwindow"));
    help.RegisterClassW(L"MainWindow");
    help.RegisterClassW(L"PortDialog");
    EXPECT_EQ(ustring(L"main.htm"), help.GetHelpFileName(L"MainWindow"));
    EXPECT_EQ(ustring(), help.GetHelpFileName(L"PortDialog"));
    const ostrand::CContextHelp copy(help);
    help.SaveLanguageFile(map.c_str());
    EXPECT_EQ(loctest::Utf16(
                  L"[MainWindow]\r\n[main.htm]\r\n[PortDialog]\r\n[]\r\n[Settings]\r\n[settings.htm]\r\n"),
              loctest::ReadBytes(map));
    EXPECT_EQ(ustring(L"settings.htm"), copy.GetHelpFileName(L"Settings"));
}

} // namespace
