// The process-wide instances as a fresh process (EXPECT_EXIT) meets them, before the first Ref(): xRU.lng
// and Help\ContextHelpMap.lng lie beside this executable, in a folder of its own (bin/localization-instance).
#include "loc_test_util.h"

#include <ostrand/errors/Exception.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using ostrand::ustring;

namespace
{

const int kEntries = 20000; // large enough that loading takes a while
const int kThreads = 8;

std::wstring Numbered(const wchar_t* prefix, int i)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls%05d", prefix, i);
    return text;
}

// `text`, then kEntries numbered pairs, as UTF-16 in `file` beside this executable.
void WriteNumbered(const std::wstring& file, std::wstring text, const wchar_t* key, const wchar_t* value,
                   const wchar_t* suffix, bool mark = true)
{
    for (int i = 0; i < kEntries; ++i)
        text += L"[" + Numbered(key, i) + L"]\r\n[" + Numbered(value, i) + suffix + L"]\r\n";
    loctest::WriteBytes(loctest::ExecutableFolder() + file, loctest::Utf16(text, mark));
}

void WriteTranslations(bool mark)
{
    WriteNumbered(L"\\xRU.lng", L"[Win32]\r\n[Win32 (рус)]\r\n", L"key", L"перевод", L"", mark);
}

// Starts the threads together on the first Ref(); each checks the last entry of the file at once. A
// thread that got the table while another was still filling it finds the entry missing (or crashes).
template <class Check> int Threads(Check check)
{
    std::atomic<int> waiting(kThreads), failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (--waiting; waiting.load() > 0;)
                {
                }
                if (!check())
                    ++failures;
            });
    for (std::thread& thread : threads)
        thread.join();
    if (failures.load() != 0)
        std::fprintf(stderr, "%d of %d threads saw an incomplete table\n", failures.load(), kThreads);
    return failures.load();
}

// The race in six fresh processes, each of which checks `after` too.
template <class Check, class After> void Race(Check check, After after)
{
    for (int run = 0; run < 6; ++run)
        EXPECT_EXIT(std::exit(Threads(check) + after()), ::testing::ExitedWithCode(0), "");
}

// The library's own string 101 ("Win32"), through xload and through an exception's source.
int LibraryStrings(const wchar_t* expected)
{
    HMODULE library = ::GetModuleHandleW(L"ostrand.dll");
    ustring text, source;
    const bool loaded = text.xload(library, 101);
    ostrand::CWinException(1, L"here", L"call", 5).GetSource(source);
    ustring missing(L"x");
    const bool none = !missing.xload(library, 4711) && missing.empty();
    const bool ok = loaded && text == expected && source == expected && none;
    if (!ok)
        std::fprintf(stderr, "xload gave \"%ls\", the source \"%ls\"\n", text.c_str(), source.c_str());
    return ok ? 0 : 1;
}

TEST(TranslatorInstanceTest, ConcurrentFirstRefsAllSeeTheWholeFileAndXloadTranslates)
{
    WriteTranslations(true);
    const std::wstring last = Numbered(L"key", kEntries - 1), translated = Numbered(L"перевод", kEntries - 1);
    Race([&] { return ostrand::CTranslatorInstance::Ref().Xlate(last.c_str()) == ustring(translated); },
         [] { return LibraryStrings(L"Win32 (рус)"); });
}

TEST(TranslatorInstanceTest, DamagedOrMissingFileLeavesTextsAsTheyAre)
{
    WriteTranslations(false);
    EXPECT_EXIT(std::exit(LibraryStrings(L"Win32")), ::testing::ExitedWithCode(0), "");
    ::DeleteFileW((loctest::ExecutableFolder() + L"\\xRU.lng").c_str());
    EXPECT_EXIT(std::exit(LibraryStrings(L"Win32")), ::testing::ExitedWithCode(0), "");
}

TEST(ContextHelpInstanceTest, ConcurrentFirstRefsAllSeeTheWholeMap)
{
    ::CreateDirectoryW((loctest::ExecutableFolder() + L"\\Help").c_str(), NULL);
    WriteNumbered(L"\\Help\\ContextHelpMap.lng", L"", L"Window", L"help", L".htm");
    const std::wstring last = Numbered(L"Window", kEntries - 1),
                       help = Numbered(L"help", kEntries - 1) + L".htm";
    Race([&] { return ostrand::CContextHelpInstance::Ref().GetHelpFileName(last.c_str()) == ustring(help); },
         [] { return 0; });
}

} // namespace
