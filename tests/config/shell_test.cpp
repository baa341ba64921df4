#include <ostrand/config/Shell.h>
#include <ostrand/errors/Exception.h>

#include "config/Sha1.h"
#include "python_child.h"
#include "Platform.h"
#include "../system/system_test_util.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using ostrand::ustring;

namespace
{

std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes)
        hex += std::string{digits[b >> 4], digits[b & 15]};
    return hex;
}

std::string Sha1(const void* data, size_t size)
{
    std::vector<unsigned char> hash(3, 0);
    EXPECT_TRUE(ostrand::CalculateSHA1HashValue(data, size, hash));
    EXPECT_EQ(20u, hash.size());
    return Hex(hash);
}

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"ostrand-shell-" + std::to_wstring(::GetCurrentProcessId());
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(Sha1Test, FipsVectors)
{
    const std::string abc = "abc", two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1(NULL, 0));
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1("x", 0));
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1(abc.data(), abc.size()));
    EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1", Sha1(two.data(), two.size()));
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", Sha1(million.data(), million.size()));
}

// Random inputs of random lengths (fixed seed) against Python's hashlib on the same bytes.
TEST(Sha1Test, AgreesWithHashlib)
{
    PythonChild python;
    std::mt19937 random(99);
    std::string expected;
    const int count = 24;
    for (int i = 0; i < count; ++i)
    {
        const size_t length = i < 4 ? size_t(55 + i) : random() % (i % 3 == 0 ? 3000000 : 5000);
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        python.Write("input" + std::to_string(i), bytes);
        expected += Sha1(bytes.data(), bytes.size()) + "\n";
    }
    ASSERT_EQ("ok", python.Run("import hashlib\n"
                               "with open(os.path.join(work, 'digests'), 'w', newline='') as out:\n"
                               "    for i in range(" +
                               std::to_string(count) +
                               "):\n"
                               "        with open(os.path.join(work, 'input%d' % i), 'rb') as f:\n"
                               "            out.write(hashlib.sha1(f.read()).hexdigest() + '\\n')\n"));
    EXPECT_EQ(expected, python.Read("digests"));
}

// Data fed to the hash in pieces (as data of 4 GiB or more is) gives the digest of the whole.
TEST(Sha1Test, PiecesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(5);
    std::vector<unsigned char> bytes(1 << 20);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    const std::string whole = Sha1(bytes.data(), bytes.size());
    for (size_t piece :
         {size_t(1), size_t(7), size_t(64), size_t(65), size_t(4096), bytes.size() - 1, bytes.size()})
    {
        std::vector<unsigned char> hash;
        EXPECT_TRUE(ostrand::detail::HashSha1(bytes.data(), bytes.size(), piece, hash)) << piece;
        EXPECT_EQ(whole, Hex(hash)) << piece;
    }
    std::vector<unsigned char> hash;
    EXPECT_FALSE(ostrand::detail::HashSha1(bytes.data(), bytes.size(), 0, hash));
}

TEST(ShortcutTest, LinkLoadsBackWithTargetDescriptionAndFolder)
{
    const std::wstring folder = TempFolder();
    const std::wstring link = folder + L"\\tool.lnk", target = folder + L"\\bin\\tool.exe";
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    EXPECT_TRUE(ostrand::CreateShortcut(link.c_str(), target.c_str(), L"Survey tool"));
    {
        IShellLinkW* shell = NULL;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                 reinterpret_cast<void**>(&shell))));
        IPersistFile* file = NULL;
        ASSERT_TRUE(SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
        EXPECT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
        wchar_t text[MAX_PATH] = L"";
        EXPECT_TRUE(SUCCEEDED(shell->GetPath(text, MAX_PATH, NULL, 0)));
        EXPECT_EQ(0, ::_wcsicmp(target.c_str(), text)) << text;
        EXPECT_TRUE(SUCCEEDED(shell->GetDescription(text, MAX_PATH)));
        EXPECT_EQ(std::wstring(L"Survey tool"), text);
        EXPECT_TRUE(SUCCEEDED(shell->GetWorkingDirectory(text, MAX_PATH)));
        EXPECT_EQ(0, ::_wcsicmp((folder + L"\\bin\\").c_str(), text)) << text;
        file->Release();
        shell->Release();
    }
    EXPECT_FALSE(ostrand::CreateShortcut((folder + L"\\no such folder\\x.lnk").c_str(), target.c_str(), L""));
    ::CoUninitialize();
    // A thread without COM cannot create the link object.
    bool created = true;
    const std::wstring other = folder + L"\\other.lnk";
    std::thread([&] { created = ostrand::CreateShortcut(other.c_str(), target.c_str(), L"x"); }).join();
    EXPECT_FALSE(created);
    EXPECT_FALSE(std::filesystem::exists(other));
    std::filesystem::remove_all(folder);
}

TEST(ShortcutTest, SpecialFolderLocation)
{
    wchar_t expected[MAX_PATH] = L"";
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(NULL, CSIDL_PERSONAL, NULL, 0, expected)));
    ustring path = L"stale";
    EXPECT_TRUE(ostrand::GetSpecialFolderLocation(NULL, CSIDL_PERSONAL, path));
    // Wine's SHGetPathFromIDListW ends a folder path with a backslash; Windows' does not.
    EXPECT_EQ(testsupport::OnPlatform(ustring(expected), ustring(expected) + L"\\"), path);
    path = L"kept";
    EXPECT_FALSE(ostrand::GetSpecialFolderLocation(NULL, CSIDL_DRIVES, path)); // no file-system path
    EXPECT_FALSE(ostrand::GetSpecialFolderLocation(NULL, 0x7F, path));         // no such folder
    EXPECT_EQ(ustring(L"kept"), path);
}

TEST(HtmlTest, ResourcesAreUtf8UpToTheFirstZero)
{
    const HINSTANCE module = ::GetModuleHandleW(NULL);
    const ustring page = L"<html><body><p>Gr\x00FC\x00DF"
                         L"e \x2013 \x6E29\x5EA6 \x2713 \xD83C\xDF21</p></body></html>\n";
    ustring html = L"stale";
    ostrand::LoadHtmlResource(html, module, 1);
    EXPECT_EQ(page, html);
    ostrand::LoadHtmlResource(html, module, L"PAGE");
    EXPECT_EQ(page, html);
    ostrand::LoadHtmlResource(html, module, 2);
    EXPECT_EQ(ustring(L"before"), html);
    ostrand::LoadHtmlResource(html, module, 3);
    EXPECT_EQ(ustring(), html);
    ExpectWin([&] { ostrand::LoadHtmlResource(html, module, 99); }, ERROR_RESOURCE_NAME_NOT_FOUND,
              L"FindResource", L"html");
    ExpectWin([&] { ostrand::LoadHtmlResource(html, module, L"ABSENT"); }, ERROR_RESOURCE_NAME_NOT_FOUND,
              L"FindResource", L"html");
}

TEST(HtmlTest, HtmlSafeReplacesInOrder)
{
    struct Row
    {
        const wchar_t* text;
        const wchar_t* safe;
    } rows[] = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"a & b", L"a &amp; b"},
        {L"&lt;", L"&amp;lt;"},
        {L"it's", L"it&quot;s"},
        {L"say \"hi\"", L"say &quot;hi&quot;"},
        {L"<b>", L"&lt;b&gt;"},
        {L"one\r\ntwo", L"one<br>two"},
        {L"\r\r\n\n", L"<br><br>"},
        {L"<&>'\"\r\n", L"&lt;&amp;&gt;&quot;&quot;<br>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ustring(row.safe), ostrand::HTMLSAFE(row.text)) << row.text;
    EXPECT_EQ(ustring(), ostrand::HTMLSAFE(NULL));
}

namespace
{

// The menu as text: one line per item with its type and state bits, submenus indented.
std::wstring Describe(HMENU menu, int depth = 0)
{
    std::wstring out;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        wchar_t text[256] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        EXPECT_TRUE(::GetMenuItemInfoW(menu, i, TRUE, &info));
        // A popup item's identifier is its submenu's handle: shown as "popup".
        const std::wstring id = info.hSubMenu != NULL ? L"popup" : std::to_wstring(info.wID);
        out += std::wstring(depth * 2, L' ') + text + L" id=" + id + L" type=" + std::to_wstring(info.fType) +
               L" state=" + std::to_wstring(info.fState) + L"\n";
        if (info.hSubMenu != NULL)
            out += Describe(info.hSubMenu, depth + 1);
    }
    return out;
}

// The state the platform gives a separator appended without flags (Wine: disabled and greyed).
std::wstring SeparatorState()
{
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_SEPARATOR, 0, NULL);
    const UINT state = ::GetMenuState(menu, 0, MF_BYPOSITION) & 0x8B;
    ::DestroyMenu(menu);
    return std::to_wstring(state);
}

struct MenuDeleter
{
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using Menu = std::unique_ptr<std::remove_pointer<HMENU>::type, MenuDeleter>;

} // namespace

TEST(MenuTest, CopyAndReloadCarryTextsIdentifiersSeparatorsAndSubmenus)
{
    const HINSTANCE module = ::GetModuleHandleW(NULL);
    const Menu loaded(::LoadMenuW(module, MAKEINTRESOURCEW(200)));
    ASSERT_TRUE(loaded);
    const Menu copy(::CreateMenu());
    ASSERT_TRUE(ostrand::menu::CopyMenu(copy.get(), loaded.get()));
    // States (greyed, checked) are not carried over.
    const std::wstring expected = L"&File id=popup type=0 state=0\n"
                                  L"  &Open\tCtrl+O id=201 type=0 state=0\n"
                                  L"   id=0 type=2048 state=" +
                                  SeparatorState() +
                                  L"\n"
                                  L"  &Recent id=popup type=0 state=0\n"
                                  L"    one.txt id=211 type=0 state=0\n"
                                  L"  E&xit id=202 type=0 state=0\n"
                                  L"&Help id=203 type=0 state=0\n";
    EXPECT_EQ(expected, Describe(copy.get()));
    // ReloadMenu empties the menu first.
    ASSERT_TRUE(ostrand::menu::ReloadMenu(copy.get(), module, 200));
    EXPECT_EQ(expected, Describe(copy.get()));
    EXPECT_FALSE(ostrand::menu::ReloadMenu(copy.get(), module, 299));
    EXPECT_EQ(0, ostrand::menu::GetMenuItemCount(copy.get()));
    // An empty source copies nothing and succeeds; texts are cut at 127 characters.
    const Menu empty(::CreatePopupMenu()), longText(::CreatePopupMenu());
    EXPECT_TRUE(ostrand::menu::CopyMenu(copy.get(), empty.get()));
    ASSERT_TRUE(::AppendMenuW(longText.get(), MF_STRING, 7, std::wstring(300, L'x').c_str()));
    ASSERT_TRUE(ostrand::menu::CopyMenu(copy.get(), longText.get()));
    EXPECT_EQ(std::wstring(127, L'x') + L" id=7 type=0 state=0\n", Describe(copy.get()));
}

TEST(MenuTest, StateStringAndIdentifiers)
{
    const Menu menu(::CreatePopupMenu());
    HMENU sub = ::CreatePopupMenu(); // owned by `menu` once appended
    ASSERT_TRUE(::AppendMenuW(sub, MF_STRING, 31, L"inner"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_STRING | MF_CHECKED, 11, L"Checked"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 12, L"Greyed"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_SEPARATOR, 0, NULL));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_STRING | MF_DISABLED | MF_MENUBREAK, 14, L"Break"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Sub"));
    struct Row
    {
        UINT item;
        UINT flags;
        UINT state;
    } rows[] = {{11, MF_BYCOMMAND, MF_CHECKED},
                {1, MF_BYPOSITION, MF_GRAYED},
                {2, MF_BYPOSITION, MF_SEPARATOR | std::stoul(SeparatorState())},
                {14, MF_BYCOMMAND, MF_DISABLED | MF_MENUBREAK},
                {4, MF_BYPOSITION, 0}, // no popup bit, no item count
                {99, MF_BYCOMMAND, 0xFFFFFFFFu}};
    for (const Row& row : rows)
        EXPECT_EQ(row.state, ostrand::menu::GetMenuState(menu.get(), row.item, row.flags)) << row.item;
    EXPECT_EQ(12u, ostrand::menu::GetMenuItemID(menu.get(), 1));
    EXPECT_EQ(0u, ostrand::menu::GetMenuItemID(menu.get(), 9));
    EXPECT_EQ(5, ostrand::menu::GetMenuItemCount(menu.get()));

    wchar_t buffer[64];
    EXPECT_EQ(7, ostrand::menu::GetMenuStringW(menu.get(), 11, NULL, 0, MF_BYCOMMAND)); // length needed
    EXPECT_EQ(7, ostrand::menu::GetMenuStringW(menu.get(), 11, buffer, 64, MF_BYCOMMAND));
    EXPECT_EQ(std::wstring(L"Checked"), buffer);
    EXPECT_EQ(6, ostrand::menu::GetMenuStringW(menu.get(), 1, buffer, 64, MF_BYPOSITION));
    EXPECT_EQ(std::wstring(L"Greyed"), buffer);
    EXPECT_EQ(3, ostrand::menu::GetMenuStringW(menu.get(), 4, buffer, 4, MF_BYPOSITION)); // cut to fit
    EXPECT_EQ(std::wstring(L"Sub"), buffer);
    EXPECT_EQ(3, ostrand::menu::GetMenuStringW(menu.get(), 1, buffer, 4, MF_BYPOSITION));
    EXPECT_EQ(std::wstring(L"Gre"), buffer);
    // Flags other than exactly MF_BYPOSITION look the item up by command.
    EXPECT_EQ(0,
              ostrand::menu::GetMenuStringW(menu.get(), 1, buffer, 64, MF_BYPOSITION | MF_STRING | 0x8000));
    EXPECT_EQ(0, ostrand::menu::GetMenuStringW(menu.get(), 99, buffer, 64, MF_BYCOMMAND));
    const Menu none(::CreatePopupMenu());
    EXPECT_EQ(0, ostrand::menu::GetMenuStringW(none.get(), 0, buffer, 64, MF_BYPOSITION));
}

TEST(MenuTest, ModifyByCommandAndByPosition)
{
    const Menu menu(::CreatePopupMenu());
    HMENU sub = ::CreatePopupMenu();
    ASSERT_TRUE(::AppendMenuW(sub, MF_STRING, 31, L"inner"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_STRING, 11, L"First"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_STRING, 12, L"Second"));
    ASSERT_TRUE(::AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"Popup"));
    EXPECT_TRUE(ostrand::menu::ModifyMenuW(menu.get(), 12, MF_STRING | MF_CHECKED, 22, L"Second'"));
    EXPECT_TRUE(ostrand::menu::ModifyMenuW(menu.get(), 0, MF_BYPOSITION | MF_STRING, 21, L"First'"));
    const std::wstring modified = L"First' id=21 type=0 state=0\n"
                                  L"Second' id=22 type=0 state=8\n"
                                  L"Popup id=popup type=0 state=0\n"
                                  L"  inner id=31 type=0 state=0\n";
    EXPECT_EQ(modified, Describe(menu.get()));
    // A command that is not there: nothing changes.
    EXPECT_FALSE(ostrand::menu::ModifyMenuW(menu.get(), 77, MF_STRING, 78, L"Nope"));
    EXPECT_FALSE(ostrand::menu::ModifyMenuW(menu.get(), 9, MF_BYPOSITION | MF_STRING, 78, L"Nope"));
    EXPECT_EQ(modified, Describe(menu.get()));
    // The popup item gets a new text and keeps its submenu.
    EXPECT_TRUE(ostrand::menu::ModifyMenuW(menu.get(), 2, MF_BYPOSITION | MF_STRING, 0, L"Renamed"));
    EXPECT_EQ(sub, ::GetSubMenu(menu.get(), 2));
    EXPECT_TRUE(::IsMenu(sub));
    EXPECT_EQ(L"First' id=21 type=0 state=0\nSecond' id=22 type=0 state=8\nRenamed id=popup type=0 state=0\n"
              L"  inner id=31 type=0 state=0\n",
              Describe(menu.get()));
}
