// Localization: loading language files of 1, 5 and 10 MB against one plain ReadFile of the same bytes,
// XlateEx on 10,000 entries against a std::map<std::wstring, std::wstring> lookup, and XlateWnd of a
// dialog with 50 controls against a hand-written loop of the same window calls and map lookups.
#include "bench.h"

#include <ostrand/localization/Translator.h>

#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

// Add writes straight into the translator's table. A repeated key overwrites the earlier value.
struct Translations : ostrand::CTranslator
{
    void Add(const std::wstring& key, const std::wstring& value) { m_mapTable[key] = value; }
};

// _snwprintf leaves the buffer unterminated when the output is truncated, so the last slot is set
// explicitly. Longer results are cut to 127 characters.
std::wstring Numbered(const wchar_t* format, int i)
{
    wchar_t text[128];
    ::_snwprintf(text, 128, format, i);
    text[127] = L'\0';
    return text;
}

// GetTempPathW returns a path ending in a backslash, so the name is appended directly. If the call
// fails, the buffer stays empty and the path is just the name.
std::wstring TempFile(const wchar_t* name)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

// The baseline is best of five runs. Each run opens the file, sizes a buffer from it, reads it
// with one ReadFile and closes it. None of these calls is checked.
double ReadWhole(const std::wstring& path)
{
    return bench::BestOf(5,
                         [&]
                         {
                             HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                                         OPEN_EXISTING, 0, NULL);
                             LARGE_INTEGER size;
                             ::GetFileSizeEx(file, &size);
                             std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
                             DWORD got = 0;
                             ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, NULL);
                             ::CloseHandle(file);
                             // Keeps the bytes observable, so the read is not discarded.
                             bench::Keep(bytes);
                         });
}

} // namespace

BENCHMARK("localization/load")
{
    // One file serves all three sizes. Each round overwrites it, and it is deleted after the loop.
    const std::wstring path = TempFile(L"ostrand-bench.lng");
    for (int megabytes : {1, 5, 10})
    {
        // About 100 bytes per pair: a menu text and its Cyrillic translation.
        Translations table;
        // megabytes × 8,000 pairs: 8,000 for 1, 40,000 for 5 and 80,000 for 10. The real file size
        // is measured below and used in the label.
        for (int i = 0; i < megabytes * 8000; ++i)
            table.Add(Numbered(L"&Menu item number %07d...\tCtrl+M", i),
                      Numbered(L"&\x041F\x0443\x043D\x043A\x0442 \x043C\x0435\x043D\x044E %07d...", i));
        table.SaveLanguageFile(path.c_str());
        const double base = ReadWhole(path);
        Translations loaded;
        const double t = bench::BestOf(3, [&] { loaded.LoadLanguageFile(path.c_str()); });
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        // Only the low 32 bits of the size are used, which is enough for files of a few MB. MB
        // here means 1,048,576 bytes, and t × 1000 / mb gives milliseconds per MB.
        const double mb = data.nFileSizeLow / 1048576.0;
        char what[64];
        std::snprintf(what, sizeof(what), "LoadLanguageFile %4.1f MB (%.1f ms/MB)", mb, t * 1e3 / mb);
        bench::Report(what, t, base, "one ReadFile of the file");
    }
    ::DeleteFileW(path.c_str());
}

BENCHMARK("localization/xlate")
{
    Translations translator;
    std::map<std::wstring, std::wstring> plain;
    std::vector<std::wstring> keys;
    for (int i = 0; i < 10000; ++i)
    {
        keys.push_back(Numbered(L"&Open file %05d...", i));
        const std::wstring value = Numbered(L"&\x041E\x0442\x043A\x0440\x044B\x0442\x044C %05d...", i);
        translator.Add(keys.back(), value);
        plain[keys.back()] = value;
    }
    // A fixed seed gives the same sequence on every run. All 1,000,000 indices are drawn before
    // timing, so the generator's cost is excluded.
    std::mt19937 random(7);
    std::vector<size_t> order(1000000);
    for (size_t& i : order)
        i = random() % keys.size();
    ostrand::ustring text;
    std::wstring found;
    const double t = bench::BestOf(3,
                                   [&]
                                   {
                                       for (size_t i : order)
                                       {
                                           // Every call starts from the untranslated key. The
                                           // baseline makes the same copy into `found`, so both
                                           // sides pay for it.
                                           text = keys[i];
                                           translator.XlateEx(text);
                                       }
                                       bench::Keep(text);
                                   });
    const double base = bench::BestOf(3,
                                      [&]
                                      {
                                          for (size_t i : order)
                                          {
                                              found = keys[i];
                                              const auto it = plain.find(found);
                                              if (it != plain.end())
                                                  found = it->second;
                                          }
                                          bench::Keep(found);
                                      });
    char what[64];
    std::snprintf(what, sizeof(what), "XlateEx x1M on 10k entries (%.1f M/s)", order.size() / t / 1e6);
    bench::Report(what, t, base, "std::map find + copy");
}

BENCHMARK("localization/xlatewnd")
{
    // "#32770" is the system dialog class. The window has no parent and is never shown.
    HWND dialog = ::CreateWindowExW(0, L"#32770", L"Settings", WS_POPUP | WS_CAPTION, 0, 0, 800, 600, NULL,
                                    NULL, NULL, NULL);
    Translations there, back;
    std::map<std::wstring, std::wstring> plainThere, plainBack;
    std::vector<HWND> controls;
    const wchar_t* classes[] = {L"Static", L"Button", L"Edit"};
    for (int i = 0; i < 50; ++i)
    {
        const std::wstring english = Numbered(L"Control text %02d", i);
        const std::wstring russian = Numbered(L"\x0422\x0435\x043A\x0441\x0442 %02d", i);
        // Controls are laid out five per row, 150 px apart, with rows 50 px apart, and they cycle
        // through the three classes. Their handles are kept for the hand-written loop.
        controls.push_back(::CreateWindowExW(0, classes[i % 3], english.c_str(), WS_CHILD | WS_VISIBLE,
                                             (i % 5) * 150, (i / 5) * 50, 140, 40, dialog, NULL, NULL, NULL));
        // Two translators work in opposite directions, so each XlateWnd call finds every text in
        // its table.
        there.Add(english, russian);
        back.Add(russian, english);
        plainThere[english] = russian;
        plainBack[russian] = english;
    }
    // The dialog's own title is added as well. The hand-written loop visits only the 50 controls.
    there.Add(L"Settings", L"\x041D\x0430\x0441\x0442\x0440\x043E\x0439\x043A\x0438");
    back.Add(L"\x041D\x0430\x0441\x0442\x0440\x043E\x0439\x043A\x0438", L"Settings");
    const int rounds = 200; // each round translates there and back, so every call changes every text
    const double t = bench::BestOf(3,
                                   [&]
                                   {
                                       for (int r = 0; r < rounds; ++r)
                                       {
                                           there.XlateWnd(dialog);
                                           back.XlateWnd(dialog);
                                       }
                                   });
    // Reads each control's text (at most 255 characters), looks it up and sets the translation
    // when it is found. Each find builds a temporary std::wstring from the buffer.
    auto byHand = [&](const std::map<std::wstring, std::wstring>& map)
    {
        wchar_t text[256];
        for (HWND control : controls)
        {
            ::GetWindowTextW(control, text, 256);
            const auto it = map.find(text);
            if (it != map.end())
                ::SetWindowTextW(control, it->second.c_str());
        }
    };
    const double base = bench::BestOf(3,
                                      [&]
                                      {
                                          for (int r = 0; r < rounds; ++r)
                                          {
                                              byHand(plainThere);
                                              byHand(plainBack);
                                          }
                                      });
    char what[64];
    // Each timed run makes 2 × 200 = 400 XlateWnd calls, so t / 400 is the time per call.
    std::snprintf(what, sizeof(what), "XlateWnd 50 controls x400 (%.0f us each)", t / (2 * rounds) * 1e6);
    bench::Report(what, t, base, "Get/SetWindowTextW loop");
    ::DestroyWindow(dialog);
}
