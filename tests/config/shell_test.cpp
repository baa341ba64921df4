/*
 * Tests several helpers against what the platform or Python reports: SHA-1 digests, shortcuts and
 * special folders, HTML resources and escaping, and menu copying and queries. The SHA-1 tests use
 * fixed digests, feed data in pieces, and compare random inputs against hashlib through a
 * PythonChild. The shortcut test loads the link it made back through the shell's own link object.
 * The menu test copies a resource menu and compares it item by item through Describe. Describe is
 * a text dump of each item's label, identifier, type and state, indented by depth, so whole menus
 * compare as strings.
 */
#include <ostrand/config/Shell.h>
#include "../system/system_test_util.h"
#include "Platform.h"
#include "config/Sha1.h"
#include "python_child.h"
#include <objbase.h>
#include <shlobj.h>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using ostrand::ustring;
namespace menu = ostrand::menu;

// Two lowercase hex digits per byte, high nibble first; 0xA9 gives "a9".
static std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string hex;
    for (unsigned char b : bytes)
        hex += std::string{"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
    return hex;
}

static std::string Sha1(const void* data, size_t size)
{
    // The vector starts with three bytes, so the expected 40 digits prove CalculateSHA1HashValue
    // replaces its contents.
    std::vector<unsigned char> hash(3, 0);
    EXPECT_TRUE(ostrand::CalculateSHA1HashValue(data, size, hash));
    return Hex(hash);
}

TEST(Sha1Test, FipsVectorsAndPieces)
{
    const std::string abc = "abc", two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    // A NULL pointer with size 0 is taken as the empty message.
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1(NULL, 0));
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1(abc.data(), abc.size()));
    EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1", Sha1(two.data(), two.size()));
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", Sha1(million.data(), million.size()));
    // Fed in pieces (as data of 4 GiB or more is), the digest is that of the whole.
    for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(65), million.size() - 1, million.size()})
    {
        std::vector<unsigned char> hash;
        EXPECT_TRUE(ostrand::detail::HashSha1(million.data(), million.size(), piece, hash));
        EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", Hex(hash)) << piece;
    }
}

// Random inputs of random lengths (fixed seed) against Python's hashlib on the same bytes.
TEST(Sha1Test, AgreesWithHashlib)
{
    PythonChild python;
    std::mt19937 random(99);
    std::string expected;
    for (int i = 0; i < 24; ++i)
    {
        // Lengths 55 to 58 cross the point where SHA-1 padding no longer fits in the last 64-byte
        // block. After those, every third input is up to 3000000 bytes and the others stay under
        // 5000.
        std::string bytes(i < 4 ? size_t(55 + i) : random() % (i % 3 == 0 ? 3000000 : 5000), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Written in binary, so Python hashes exactly these bytes.
        python.Write("input" + std::to_string(i), bytes);
        expected += Sha1(bytes.data(), bytes.size()) + "\n";
    }
    ASSERT_EQ(
        "ok",
        python.Run("import hashlib\n"
                   "digests = [hashlib.sha1(open(os.path.join(work, 'input%d' % i), 'rb').read()).hexdigest()"
                   " + '\\n' for i in range(24)]\n"
                   "open(os.path.join(work, 'digests'), 'w', newline='').write(''.join(digests))\n"));
    EXPECT_EQ(expected, python.Read("digests"));
}

TEST(ShellTest, ShortcutLoadsBackAndSpecialFolders)
{
    PythonChild folder; // a fresh folder only
    const std::wstring link = folder.Path("tool.lnk"), target = folder.Path("bin\\tool.exe");
    // The apartment must be set up before CoCreateInstance and before the first CreateShortcut
    // here.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    EXPECT_TRUE(ostrand::CreateShortcut(link.c_str(), target.c_str(), L"Survey tool"));
    // The folder "none" does not exist, so the link cannot be saved.
    EXPECT_FALSE(ostrand::CreateShortcut(folder.Path("none\\x.lnk").c_str(), target.c_str(), L""));
    IShellLinkW* shell = NULL;
    IPersistFile* file = NULL;
    // The link is read back through the shell's own link object, independently of CreateShortcut.
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                             reinterpret_cast<void**>(&shell))));
    ASSERT_TRUE(SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    wchar_t path[MAX_PATH] = L"", description[MAX_PATH] = L"", directory[MAX_PATH] = L"";
    EXPECT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shell->GetPath(path, MAX_PATH, NULL, 0)) &&
                SUCCEEDED(shell->GetDescription(description, MAX_PATH)) &&
                SUCCEEDED(shell->GetWorkingDirectory(directory, MAX_PATH)));
    // Paths are compared case-insensitively, as the file system treats them.
    EXPECT_EQ(0, ::_wcsicmp(target.c_str(), path)) << path;
    EXPECT_EQ(std::wstring(L"Survey tool"), description);
    // The working directory is expected to be the target's folder, with a trailing backslash.
    EXPECT_EQ(0, ::_wcsicmp(folder.Path("bin\\").c_str(), directory)) << directory;
    // Both interfaces are released before CoUninitialize closes the apartment.
    file->Release();
    shell->Release();
    ::CoUninitialize();
    bool created = true; // a thread without COM cannot create the link object
    std::thread([&]
                { created = ostrand::CreateShortcut(folder.Path("other.lnk").c_str(), target.c_str(), L""); })
        .join();
    // The thread's call must neither report success nor leave a file behind.
    EXPECT_FALSE(created || std::filesystem::exists(folder.Path("other.lnk")));

    wchar_t documents[MAX_PATH] = L"";
    // SHGetFolderPathW gives the reference path for the documents folder.
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(NULL, CSIDL_PERSONAL, NULL, 0, documents)));
    ustring found = L"stale";
    EXPECT_TRUE(ostrand::GetSpecialFolderLocation(NULL, CSIDL_PERSONAL, found));
    // Wine's SHGetPathFromIDListW ends a folder's path with a backslash; Windows' does not.
    EXPECT_EQ(testsupport::OnPlatform(ustring(documents), ustring(documents) + L"\\"), found);
    // No file-system path, no such folder.
    EXPECT_FALSE(ostrand::GetSpecialFolderLocation(NULL, CSIDL_DRIVES, found = L"kept"));
    EXPECT_FALSE(ostrand::GetSpecialFolderLocation(NULL, 0x7F, found));
    // Both failed lookups leave found as the "kept" it was set to.
    EXPECT_EQ(ustring(L"kept"), found);
}

TEST(HtmlTest, ResourcesAndSafeText)
{
    // The test executable's own resources are searched.
    const HINSTANCE module = ::GetModuleHandleW(NULL);
    // The page holds characters beyond ASCII, including a surrogate pair, so the load must keep
    // UTF-16 text intact.
    const ustring page = L"<html><body><p>Gr\x00FC\x00DF"
                         L"e \x2013 \x6E29\x5EA6 \x2713 \xD83C\xDF21</p></body></html>\n";
    const std::pair<const wchar_t*, ustring> rows[] = {{MAKEINTRESOURCEW(1), page},
                                                       {L"PAGE", page},
                                                       {MAKEINTRESOURCEW(2), L"before"},
                                                       {MAKEINTRESOURCEW(3), L""}};
    for (const auto& [name, text] : rows)
    {
        ustring html = L"stale";
        // Integer identifiers go to the UINT overload and names to the string overload.
        IS_INTRESOURCE(name) ? ostrand::LoadHtmlResource(html, module, UINT(ULONG_PTR(name)))
                             : ostrand::LoadHtmlResource(html, module, name);
        EXPECT_EQ(text, html);
    }
    ustring html;
    // A missing identifier or name must fail in FindResource with ERROR_RESOURCE_NAME_NOT_FOUND.
    ExpectWin([&] { ostrand::LoadHtmlResource(html, module, 99); }, ERROR_RESOURCE_NAME_NOT_FOUND,
              L"FindResource", L"html");
    ExpectWin([&] { ostrand::LoadHtmlResource(html, module, L"NONE"); }, ERROR_RESOURCE_NAME_NOT_FOUND,
              L"FindResource", L"html");
    // clang-format off
    const std::pair<const wchar_t*, const wchar_t*> safe[] = {{L"plain", L"plain"}, {L"a & b", L"a &amp; b"},
        {L"&lt;", L"&amp;lt;"}, {L"it's", L"it&quot;s"}, {L"\"hi\"", L"&quot;hi&quot;"}, {L"<b>", L"&lt;b&gt;"},
        {L"1\r\n2", L"1<br>2"}, {L"\r\r\n\n", L"<br><br>"}, {L"<&>'\"\r\n", L"&lt;&amp;&gt;&quot;&quot;<br>"}};
    // clang-format on
    for (const auto& [text, expected] : safe)
        EXPECT_EQ(ustring(expected), ostrand::HTMLSAFE(text)) << text;
    // NULL gives an empty string.
    EXPECT_EQ(ustring(), ostrand::HTMLSAFE(NULL));
}

// The menu as text, one line per item (a popup's identifier is its submenu's handle: shown as "popup").
static std::wstring Describe(HMENU menu, int depth = 0)
{
    std::wstring out;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        wchar_t text[256] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        // Identifier, submenu, type, state and label are all requested; labels longer than the
        // 256-character buffer are cut.
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        EXPECT_TRUE(::GetMenuItemInfoW(menu, i, TRUE, &info));
        // Two spaces per level, then label, identifier or "popup", type and state.
        out += std::wstring(depth * 2, L' ') + text + L" " +
               (info.hSubMenu ? L"popup" : std::to_wstring(info.wID)) + L" " + std::to_wstring(info.fType) +
               L" " + std::to_wstring(info.fState) + L"\n";
        if (info.hSubMenu != NULL)
            out += Describe(info.hSubMenu, depth + 1);
    }
    return out;
}

TEST(MenuTest, CopyReloadModifyStateAndString)
{
    // The state the platform gives a separator (Wine: disabled, greyed).
    HMENU reference = ::CreatePopupMenu();
    ::AppendMenuW(reference, MF_SEPARATOR, 0, NULL);
    const UINT separator = ::GetMenuState(reference, 0, MF_BYPOSITION) & 0x8B;
    const HINSTANCE module = ::GetModuleHandleW(NULL);
    // Menu 200 comes from the test executable, and copy starts as an empty menu bar.
    const HMENU loaded = ::LoadMenuW(module, MAKEINTRESOURCEW(200)), copy = ::CreateMenu();
    // CopyMenu appends, so copying reference after loaded adds a trailing separator.
    ASSERT_TRUE(menu::CopyMenu(copy, loaded) && menu::CopyMenu(copy, reference)); // no states carried over
    // Every item shows state 0 here, even where the loaded menu has one, and separators show type
    // 2048.
    const std::wstring expected =
        L"&File popup 0 0\n  &Open\tCtrl+O 201 0 0\n   0 2048 " + std::to_wstring(separator) +
        L"\n  &Recent popup 0 0\n    one.txt 211 0 0\n  E&xit 202 0 0\n&Help 203 0 0\n";
    // The extra last line is the separator appended from reference.
    EXPECT_EQ(expected + L" 0 2048 " + std::to_wstring(separator) + L"\n", Describe(copy));
    ASSERT_TRUE(menu::ReloadMenu(copy, module, 200)); // empties the menu first
    // The trailing separator is gone, so the reload did not append.
    EXPECT_EQ(expected, Describe(copy));
    // The copy has plain items only; the loaded menu keeps its states (a popup: no popup bit, no item count).
    const HMENU file = ::GetSubMenu(copy, 0), loadedFile = ::GetSubMenu(loaded, 0);
    // clang-format off
    const std::tuple<HMENU, UINT, UINT, UINT> states[] = {{file, 202, MF_BYCOMMAND, 0}, {file, 0, MF_BYPOSITION, 0},
        {file, 99, MF_BYCOMMAND, ~0u}, {loadedFile, 202, MF_BYCOMMAND, MF_GRAYED},
        {loadedFile, 1, MF_BYPOSITION, MF_SEPARATOR | separator}, {loaded, 203, MF_BYCOMMAND, MF_CHECKED}, {loaded, 0, MF_BYPOSITION, 0}};
    // clang-format on
    for (const auto& [owner, item, flags, state] : states)
        EXPECT_EQ(state, menu::GetMenuState(owner, item, flags)) << item;
    // Resource 299 does not exist, so the reload fails.
    EXPECT_FALSE(menu::ReloadMenu(copy, module, 299));
    // The failed reload still leaves copy empty.
    EXPECT_EQ(0, menu::GetMenuItemCount(copy));

    // Copy now holds a 300-character label, "Second" and a popup that reuses reference as its
    // submenu.
    ASSERT_TRUE(::AppendMenuW(copy, MF_STRING, 11, std::wstring(300, L'x').c_str()));
    ASSERT_TRUE(::AppendMenuW(copy, MF_STRING, 12, L"Second") &&
                ::AppendMenuW(copy, MF_POPUP, UINT_PTR(reference), L"Popup"));
    // clang-format off
    const std::tuple<UINT, int, UINT, int, const wchar_t*> strings[] = { // a size of 0 passes no buffer
        {11, 0, MF_BYCOMMAND, 300, L""}, {1, 64, MF_BYPOSITION, 6, L"Second"}, {2, 4, MF_BYPOSITION, 3, L"Pop"},
        {1, 64, MF_BYPOSITION | 0x8000, 0, L""}, {99, 64, MF_BYCOMMAND, 0, L""}};
    // clang-format on
    for (const auto& [item, size, flags, length, text] : strings)
    {
        // Zero-filled, so data() compares as the copied text, or as empty when nothing is copied.
        std::vector<wchar_t> buffer(65, L'\0');
        EXPECT_EQ(length, menu::GetMenuStringW(copy, item, size ? buffer.data() : NULL, size, flags)) << item;
        EXPECT_EQ(std::wstring(text), buffer.data()) << item;
    }
    // Position 1 holds command 12, and position 9 is past the end.
    EXPECT_EQ(12u, menu::GetMenuItemID(copy, 1));
    EXPECT_EQ(0u, menu::GetMenuItemID(copy, 9));
    // Modify by command and by position; a command that is not there changes nothing; a popup keeps its
    // submenu.
    EXPECT_TRUE(menu::ModifyMenuW(copy, 12, MF_STRING | MF_CHECKED, 22, L"B") &&
                menu::ModifyMenuW(copy, 0, MF_BYPOSITION | MF_STRING, 21, L"A"));
    // Missing command 77 and position 9 both fail.
    EXPECT_FALSE(menu::ModifyMenuW(copy, 77, MF_STRING, 78, L"no") ||
                 menu::ModifyMenuW(copy, 9, MF_BYPOSITION, 78, L"no"));
    // The popup at position 2 is renamed "C"; the identifier 0 passed here does not detach its
    // submenu.
    EXPECT_TRUE(menu::ModifyMenuW(copy, 2, MF_BYPOSITION | MF_STRING, 0, L"C"));
    // State 8 is B's check, and the separator line is reference's item still under C.
    EXPECT_EQ(L"A 21 0 0\nB 22 0 8\nC popup 0 0\n   0 2048 " + std::to_wstring(separator) + L"\n",
              Describe(copy));
    EXPECT_EQ(reference, ::GetSubMenu(copy, 2));
    // An empty popup has no item at position 0, so its string length is 0.
    const HMENU empty = ::CreatePopupMenu();
    EXPECT_EQ(0, menu::GetMenuStringW(empty, 0, NULL, 0, MF_BYPOSITION));
    ::DestroyMenu(empty);
    ::DestroyMenu(copy);
    ::DestroyMenu(loaded);
}
