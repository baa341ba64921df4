// The report dialog and its detail dialog as a user meets them: ReportError runs modally on the test's
// thread while a driver thread finds the dialog on the screen (under Xvfb) and answers it with real
// keyboard and mouse input. The executable lives in a folder of its own; the entry with
// OSTRAND_REPORT_LANGUAGE=ru puts an xRU.lng beside it first, so that every text comes translated.
#include <ostrand/config/Display.h>
#include <ostrand/errors/Exception.h>
#include <ostrand/math/Matrix.h>
#include <ostrand/text/ustring.h>

#include "../support/DialogDriver.h"
#include "../ui/ui_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrand;
using testsupport::ClassOf;
using testsupport::Click;
using testsupport::ClientRectOf;
using testsupport::Key;
using testsupport::TextOf;
using testsupport::WaitGone;

namespace
{

const wchar_t kAppName[] = L"Ostrand report test";

std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    const std::wstring file(path, ::GetModuleFileNameW(NULL, path, MAX_PATH));
    return file.substr(0, file.find_last_of(L'\\'));
}

bool Translated()
{
    wchar_t value[8] = {};
    return ::GetEnvironmentVariableW(L"OSTRAND_REPORT_LANGUAGE", value, 8) != 0 &&
           std::wstring(value) == L"ru";
}

// The texts of the dialogs and their translations in the language file of the translated run.
const std::pair<const wchar_t*, const wchar_t*> kTranslations[] = {
    {L"OK", L"Хорошо"},
    {L"Cancel", L"Отмена"},
    {L"Abort", L"Прервать"},
    {L"Retry", L"Повторить"},
    {L"Ignore", L"Пропустить"},
    {L"Yes", L"Да"},
    {L"No", L"Нет"},
    {L"Info", L"Подробно"},
    {L"Close", L"Закрыть"},
    {L"Source:", L"Источник:"},
    {L"Wrong command", L"Неверная команда"},
};

std::wstring Shown(const wchar_t* text)
{
    if (Translated())
        for (const auto& pair : kTranslations)
            if (std::wstring(pair.first) == text)
                return pair.second;
    return text;
}

// Writes or removes xRU.lng before anything asks the translator.
class LanguageEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::wstring path = ExecutableFolder() + L"\\xRU.lng";
        ::DeleteFileW(path.c_str());
        if (!Translated())
            return;
        std::wstring text;
        for (const auto& pair : kTranslations)
            text += L"[" + std::wstring(pair.first) + L"]\r\n[" + pair.second + L"]\r\n";
        std::string bytes = "\xFF\xFE";
        for (wchar_t c : text)
            bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        std::ofstream(path.c_str(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { ::DeleteFileW((ExecutableFolder() + L"\\xRU.lng").c_str()); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

// A visible dialog of `thread` whose control 1005 has the class `messageClass`: "Static" in the report,
// "Edit" in the details.
HWND FindDialog(DWORD thread, const wchar_t* messageClass, DWORD timeout = 10000)
{
    return testsupport::FindDialog(
        thread,
        [messageClass](HWND window)
        {
            const HWND message = ::GetDlgItem(window, 1005);
            return message != NULL && ClassOf(message) == messageClass;
        },
        timeout);
}

struct Button
{
    int id;
    std::wstring text;
    HWND window;
};

// The visible push buttons of the report but Info, from left to right.
std::vector<Button> VisibleButtons(HWND dialog)
{
    std::vector<Button> buttons;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == L"Button" && ::IsWindowVisible(child) && TextOf(child) != Shown(L"Info"))
            buttons.push_back({::GetDlgCtrlID(child), TextOf(child), child});
    std::sort(buttons.begin(), buttons.end(),
              [](const Button& a, const Button& b)
              { return ClientRectOf(a.window).left < ClientRectOf(b.window).left; });
    return buttons;
}

// Shows the report on this thread while `drive` answers it on another; returns ReportError's result.
// A dialog that `drive` left open is ended through its buttons, and the run counts as failed.
INT_PTR ShowReport(const CStdException::CExInfo& info, HWND parent, UINT type, const wchar_t* file2,
                   UINT line2, const std::function<void(HWND)>& drive)
{
    const DWORD thread = ::GetCurrentThreadId();
    std::thread driver(
        [&]
        {
            const HWND dialog = FindDialog(thread, L"Static");
            ASSERT_NE(dialog, HWND(NULL)) << "no report dialog appeared";
            ::Sleep(50);
            drive(dialog);
            if (!WaitGone(dialog))
            {
                ADD_FAILURE() << "the report stayed open";
                for (const Button& b : VisibleButtons(dialog))
                    ::PostMessageW(b.window, BM_CLICK, 0, 0);
            }
        });
    const INT_PTR result = CStdException::ReportError(info, parent, type, file2, line2);
    driver.join();
    return result;
}

CStdException::CExInfo Info()
{
    return CStdException::CExInfo(
        CCommException(1234, L"Report.cpp", L"Measure", L"{2,,wrong command}", L"Receiver"));
}

struct Expected
{
    int id;
    const wchar_t* caption;
};

struct TypeRow
{
    UINT type;
    std::vector<Expected> buttons;
    bool escCloses;
};

const std::vector<TypeRow> kTypes = {
    {MB_OK, {{IDOK, L"OK"}}, true},
    {MB_OKCANCEL, {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}}, true},
    {MB_ABORTRETRYIGNORE, {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}}, false},
    {MB_YESNOCANCEL, {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}}, true},
    {MB_YESNO, {{IDYES, L"Yes"}, {IDNO, L"No"}}, false},
    {MB_RETRYCANCEL, {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}}, true},
    {MB_CANCELTRYCONTINUE, {{IDOK, L"OK"}}, false},
    {7, {{IDOK, L"OK"}}, false},
    {15, {{IDOK, L"OK"}}, false},
    {MB_YESNO | MB_ICONQUESTION, {{IDYES, L"Yes"}, {IDNO, L"No"}}, false},
    {MB_OKCANCEL | MB_ICONERROR | 0xFF00, {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}}, true},
    {0xFFFFFFFF, {{IDOK, L"OK"}}, false},
};

void ExpectButtons(HWND dialog, const TypeRow& row)
{
    const std::vector<Button> shown = VisibleButtons(dialog);
    ASSERT_EQ(shown.size(), row.buttons.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i].id, row.buttons[i].id) << i;
        EXPECT_EQ(shown[i].text, Shown(row.buttons[i].caption)) << i;
    }
    // The row stays centred in the dialog.
    RECT client = {}, first = ClientRectOf(shown.front().window), last = ClientRectOf(shown.back().window);
    ::GetClientRect(dialog, &client);
    EXPECT_NEAR((first.left + last.right) / 2, client.right / 2, 3);
    int hidden = 0;
    for (int id : {1001, 1002, 1003, 1007, 1008})
        if (HWND b = ::GetDlgItem(dialog, id))
            hidden += ::IsWindowVisible(b) ? 0 : 1;
    EXPECT_EQ(hidden, 5 - static_cast<int>(row.buttons.size()));
}

} // namespace

TEST(ReportErrorTest, ButtonsByTypeAnswerWithTheirCommandAndEscOnlyWhereCancelAllowed)
{
    CStdException::SetAppName(kAppName);
    for (const TypeRow& row : kTypes)
    {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << row.type);
        for (size_t pick = 0; pick < row.buttons.size(); ++pick)
        {
            const INT_PTR result = ShowReport(Info(), NULL, row.type, NULL, 0,
                                              [&](HWND dialog)
                                              {
                                                  EXPECT_EQ(TextOf(dialog), kAppName);
                                                  ExpectButtons(dialog, row);
                                                  if (pick == 0 && !row.escCloses)
                                                  {
                                                      Key(VK_ESCAPE);
                                                      ::Sleep(300);
                                                      EXPECT_TRUE(::IsWindowVisible(dialog))
                                                          << "Esc closed it";
                                                  }
                                                  Click(VisibleButtons(dialog).at(pick).window);
                                              });
            EXPECT_EQ(result, row.buttons[pick].id);
        }
        if (row.escCloses)
        {
            EXPECT_EQ(ShowReport(Info(), NULL, row.type, NULL, 0, [](HWND) { Key(VK_ESCAPE); }), IDCANCEL);
        }
    }
    // Enter answers with the first button, never with an OK the type does not show.
    EXPECT_EQ(ShowReport(Info(), NULL, MB_YESNO, NULL, 0, [](HWND) { Key(VK_RETURN); }), IDYES);
    EXPECT_EQ(ShowReport(Info(), NULL, MB_ABORTRETRYIGNORE, NULL, 0, [](HWND) { Key(VK_RETURN); }), IDABORT);
}

TEST(ReportErrorTest, MessageIsTranslatedAndTheCaptionBarCarriesTheTitle)
{
    CStdException::SetAppName(kAppName);
    ShowReport(Info(), NULL, MB_OK | MB_ICONERROR, NULL, 0,
               [](HWND dialog)
               {
                   EXPECT_EQ(TextOf(::GetDlgItem(dialog, 1005)), Shown(L"Wrong command"));
                   const HWND caption = ::GetDlgItem(dialog, 0xFFFE);
                   ASSERT_NE(caption, HWND(NULL));
                   EXPECT_EQ(ClassOf(caption), L"CaptionCtrl32");
                   RECT c = ClientRectOf(caption), client = {};
                   ::GetClientRect(dialog, &client);
                   EXPECT_EQ(c.left, 0);
                   EXPECT_EQ(c.top, 0);
                   EXPECT_EQ(c.right, client.right);
                   // Everything else lies below the caption.
                   for (int id : {1004, 1005, IDOK})
                       EXPECT_GE(ClientRectOf(::GetDlgItem(dialog, id)).top, c.bottom) << id;
                   // Dragging the caption moves the dialog; the rest of the dialog is client area.
                   RECT screen = {};
                   ::GetWindowRect(caption, &screen);
                   const LPARAM onCaption =
                       MAKELPARAM((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
                   EXPECT_EQ(::SendMessageW(dialog, WM_NCHITTEST, 0, onCaption), HTCAPTION);
                   ::GetWindowRect(::GetDlgItem(dialog, 1005), &screen);
                   EXPECT_EQ(
                       ::SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(screen.left + 5, screen.top + 5)),
                       HTCLIENT);
                   Key(VK_ESCAPE);
               });
}

TEST(ReportErrorTest, SecondClickOnTheHiddenPlaceShowsInfoWhichOpensTheDetails)
{
    CStdException::SetAppName(kAppName);
    const CStdException::CExInfo info = Info();
    const DWORD thread = ::GetCurrentThreadId();
    const INT_PTR result =
        ShowReport(info, NULL, MB_YESNO | MB_ICONWARNING, L"Caught.cpp", 56789,
                   [&](HWND dialog)
                   {
                       const HWND infoButton = ::GetDlgItem(dialog, 1006);
                       ASSERT_NE(infoButton, HWND(NULL));
                       EXPECT_FALSE(::IsWindowVisible(infoButton));
                       EXPECT_EQ(TextOf(infoButton), Shown(L"Info"));
                       Click(infoButton);
                       ::Sleep(200);
                       EXPECT_FALSE(::IsWindowVisible(infoButton)) << "shown after one click";
                       Click(infoButton);
                       for (int i = 0; i < 100 && !::IsWindowVisible(infoButton); ++i)
                           ::Sleep(20);
                       ASSERT_TRUE(::IsWindowVisible(infoButton));
                       Click(infoButton);
                       const HWND details = FindDialog(thread, L"Edit");
                       ASSERT_NE(details, HWND(NULL));
                       EXPECT_EQ(::GetWindow(details, GW_OWNER), dialog);
                       EXPECT_EQ(TextOf(details), kAppName);
                       const std::pair<int, std::wstring> fields[] = {
                           {1007, info.GetSource()},        {1008, info.GetFunction()},
                           {1009, info.GetFileName()},      {1011, L"Caught.cpp"},
                           {1010, ustring::ui64toa(1234)},  {1012, ustring::ui64toa(56789)},
                           {1005, Shown(L"Wrong command")},
                       };
                       for (const auto& field : fields)
                           EXPECT_EQ(TextOf(::GetDlgItem(details, field.first)), field.second) << field.first;
                       EXPECT_EQ(TextOf(::GetDlgItem(details, 1020)), Shown(L"Source:"));
                       EXPECT_EQ(TextOf(::GetDlgItem(details, IDCANCEL)), Shown(L"Close"));
                       // Grouped by the locale: 1234 holds the thousands separator.
                       wchar_t separator[8] = {};
                       ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
                       EXPECT_EQ(ustring::ui64toa(1234), L"1" + std::wstring(separator) + L"234");

                       // The details follow a resize: one-line fields stretch, the message grows both ways,
                       // Close moves by half the width change and the whole height change, the labels stay.
                       RECT window = {};
                       ::GetWindowRect(details, &window);
                       const RECT field = ClientRectOf(::GetDlgItem(details, 1008)),
                                  message = ClientRectOf(::GetDlgItem(details, 1005)),
                                  close = ClientRectOf(::GetDlgItem(details, IDCANCEL)),
                                  label = ClientRectOf(::GetDlgItem(details, 1021));
                       ::SetWindowPos(details, NULL, 0, 0, window.right - window.left + 120,
                                      window.bottom - window.top + 60, SWP_NOMOVE | SWP_NOZORDER);
                       RECT f2 = ClientRectOf(::GetDlgItem(details, 1008)),
                            m2 = ClientRectOf(::GetDlgItem(details, 1005)),
                            c2 = ClientRectOf(::GetDlgItem(details, IDCANCEL)),
                            l2 = ClientRectOf(::GetDlgItem(details, 1021));
                       EXPECT_EQ(f2.left, field.left);
                       EXPECT_EQ(f2.right, field.right + 120);
                       EXPECT_EQ(f2.bottom - f2.top, field.bottom - field.top);
                       EXPECT_EQ(m2.right, message.right + 120);
                       EXPECT_EQ(m2.bottom, message.bottom + 60);
                       EXPECT_EQ(c2.left, close.left + 60);
                       EXPECT_EQ(c2.top, close.top + 60);
                       EXPECT_TRUE(::EqualRect(&l2, &label));

                       Click(::GetDlgItem(details, IDCANCEL));
                       ASSERT_TRUE(WaitGone(details));
                       EXPECT_TRUE(::IsWindowVisible(dialog)) << "closing the details ended the report";
                       Click(VisibleButtons(dialog).at(1).window);
                   });
    EXPECT_EQ(result, IDNO);
}

TEST(ReportErrorTest, CentredOverTheParentOrTheScreenAtTheScaledSize)
{
    CStdException::SetAppName(kAppName);
    const float scale = GetScaleFactor(false);
    const int width = static_cast<int>(scale * 400.0f), height = static_cast<int>(scale * 250.0f);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    const HWND parent = ::CreateWindowExW(0, L"Static", L"parent", WS_POPUP | WS_VISIBLE, 40, 30, 900, 700,
                                          NULL, NULL, NULL, NULL);
    ASSERT_NE(parent, HWND(NULL));
    const struct
    {
        const char* name;
        HWND parent;
        RECT target;
    } rows[] = {
        {"no parent", NULL, {0, 0, sw, sh}},
        {"invalid parent", reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF1234)), {0, 0, sw, sh}},
        {"parent", parent, {40, 30, 940, 730}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ShowReport(
            Info(), row.parent, MB_OK, NULL, 0,
            [&](HWND dialog)
            {
                RECT r = {};
                ::GetWindowRect(dialog, &r);
                EXPECT_EQ(r.right - r.left, width);
                EXPECT_EQ(r.bottom - r.top, height);
                EXPECT_EQ(r.left, row.target.left + (row.target.right - row.target.left) / 2 - width / 2);
                EXPECT_EQ(r.top, row.target.top + (row.target.bottom - row.target.top) / 2 - height / 2);
                MINMAXINFO limits = {};
                ::SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
                EXPECT_EQ(limits.ptMinTrackSize.x, width);
                EXPECT_EQ(limits.ptMinTrackSize.y, height);
                EXPECT_EQ(limits.ptMaxTrackSize.x, sw);
                EXPECT_EQ(limits.ptMaxTrackSize.y, sh);
                EXPECT_EQ(limits.ptMaxSize.x, sw);
                Key(VK_ESCAPE);
            });
    }
    ::DestroyWindow(parent);
}

TEST(ReportErrorTest, ResizeStretchesTheMessageAndKeepsTheButtonsCentredAtTheBottom)
{
    CStdException::SetAppName(kAppName);
    for (UINT type : {MB_OK, MB_YESNOCANCEL, MB_RETRYCANCEL})
    {
        ShowReport(Info(), NULL, type, NULL, 0,
                   [&](HWND dialog)
                   {
                       const int ids[] = {0xFFFE, 1004, 1005, 1006, 1,    2,    3,    4,
                                          5,      6,    7,    1001, 1002, 1003, 1007, 1008};
                       std::vector<std::pair<HWND, RECT>> before;
                       for (int id : ids)
                           if (const HWND control = ::GetDlgItem(dialog, id))
                               before.push_back({control, ClientRectOf(control)});
                       RECT window = {}, client = {};
                       ::GetWindowRect(dialog, &window);
                       const int dx = 150, dy = 80;
                       ::SetWindowPos(dialog, NULL, 0, 0, window.right - window.left + dx,
                                      window.bottom - window.top + dy, SWP_NOMOVE | SWP_NOZORDER);
                       ::GetClientRect(dialog, &client);
                       for (const auto& entry : before)
                       {
                           const int id = ::GetDlgCtrlID(entry.first);
                           SCOPED_TRACE(id);
                           const RECT& a = entry.second;
                           const RECT b = ClientRectOf(entry.first);
                           if (id == 0xFFFE)
                               EXPECT_EQ(b.right - b.left, client.right);
                           else if (id == 1005)
                           {
                               EXPECT_EQ(b.left, a.left);
                               EXPECT_EQ(b.top, a.top);
                               EXPECT_EQ(b.right, a.right + dx);
                               EXPECT_EQ(b.bottom, a.bottom + dy);
                           }
                           else if (id == 1004 || id == 1006)
                               EXPECT_TRUE(::EqualRect(&a, &b));
                           else
                           {
                               EXPECT_EQ(b.left, a.left + dx / 2);
                               EXPECT_EQ(b.top, a.top + dy);
                               EXPECT_EQ(b.right - b.left, a.right - a.left);
                           }
                       }
                       Key(VK_ESCAPE);
                   });
    }
}

TEST(ReportErrorTest, HostileInputStillShowsAndReturns)
{
    CStdException::SetAppName(kAppName);
    const std::wstring huge(100000, L'W');
    const struct
    {
        const char* name;
        CStdException::CExInfo info;
        UINT type;
        const wchar_t* file2;
        size_t messageLength;
    } rows[] = {
        {"100000 characters", CStdException::CExInfo(CCommException(1, L"f", L"g", huge.c_str(), L"s")),
         MB_OK, L"x", 100000},
        {"an empty record", CStdException::CExInfo(), 0xFFFFFFFF, NULL, 0},
        {"nulls everywhere", CStdException::CExInfo(CCommException(0, NULL, NULL, NULL, NULL)), 0xFFFFFFF0,
         NULL, 0},
        {"a matrix error",
         CStdException::CExInfo(CMatrixException(3, L"Matrix", L"Invert", CMatrixException::DivisionByZero)),
         MB_ICONERROR, NULL, static_cast<size_t>(-1)},
    };
    const DWORD thread = ::GetCurrentThreadId();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const INT_PTR result = ShowReport(
            row.info, NULL, row.type, row.file2, 0,
            [&](HWND dialog)
            {
                if (row.messageLength == huge.size())
                {
                    // Wine's multi-line edit control lays text out in quadratic
                    // time (40,000 characters took 10 s here), so under Wine this
                    // row stops at the report, whose static text takes it whole.
                    EXPECT_EQ(static_cast<size_t>(::GetWindowTextLengthW(::GetDlgItem(dialog, 1005))),
                              huge.size());
                    Click(VisibleButtons(dialog).at(0).window);
                    return;
                }
                const HWND info = ::GetDlgItem(dialog, 1006);
                ::ShowWindow(info, SW_SHOW);
                Click(info);
                const HWND details = FindDialog(thread, L"Edit");
                ASSERT_NE(details, HWND(NULL));
                const size_t length =
                    static_cast<size_t>(::GetWindowTextLengthW(::GetDlgItem(details, 1005)));
                if (row.messageLength != static_cast<size_t>(-1))
                    EXPECT_EQ(length, row.messageLength);
                else
                    EXPECT_EQ(TextOf(::GetDlgItem(details, 1005)), row.info.GetErrorMessage());
                EXPECT_EQ(TextOf(::GetDlgItem(details, 1010)), ustring::ui64toa(row.info.GetLine()));
                Key(VK_ESCAPE);
                ASSERT_TRUE(WaitGone(details));
                Click(VisibleButtons(dialog).at(0).window);
            });
        EXPECT_EQ(result, IDOK);
    }
}

namespace
{
// The window as it is on the screen, into build/pictures/report/<name>[-ru]-<dpi>.png.
void SaveWindow(HWND window, const std::wstring& name)
{
    const HDC screen = ::GetDC(NULL);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(NULL, screen);
    const std::wstring folder = testsupport::PicturePath(L"report");
    ::CreateDirectoryW(folder.c_str(), NULL);
    EXPECT_TRUE(testsupport::SaveScreenPicture(
        window, folder + L"\\" + name + (Translated() ? L"-ru-" : L"-") + std::to_wstring(dpi) + L".png"));
}
} // namespace

TEST(ReportErrorTest, Pictures)
{
    CStdException::SetAppName(kAppName);
    const CStdException::CExInfo win(CWinException(321, L"CommPort", L"SetCommState", ERROR_FILE_NOT_FOUND));
    const struct
    {
        const wchar_t* name;
        UINT type;
    } rows[] = {{L"error", MB_OK | MB_ICONERROR},
                {L"warning", MB_OKCANCEL | MB_ICONWARNING},
                {L"question", MB_YESNOCANCEL | MB_ICONQUESTION},
                {L"information", MB_ABORTRETRYIGNORE | MB_ICONINFORMATION}};
    const DWORD thread = ::GetCurrentThreadId();
    for (const auto& row : rows)
        ShowReport(row.type == (MB_YESNOCANCEL | MB_ICONQUESTION) ? Info() : win, NULL, row.type, L"Main.cpp",
                   77,
                   [&](HWND dialog)
                   {
                       SaveWindow(dialog, row.name);
                       if (row.type & MB_ICONERROR && !(row.type & 0x20))
                       {
                           ::ShowWindow(::GetDlgItem(dialog, 1006), SW_SHOW);
                           Click(::GetDlgItem(dialog, 1006));
                           const HWND details = FindDialog(thread, L"Edit");
                           ASSERT_NE(details, HWND(NULL));
                           SaveWindow(details, L"details");
                           Key(VK_ESCAPE);
                           ASSERT_TRUE(WaitGone(details));
                       }
                       Click(VisibleButtons(dialog).back().window);
                   });
}
