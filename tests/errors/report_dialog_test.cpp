// The report dialog and its detail dialog as a user meets them: ReportError runs modally on the test's
// thread while a driver thread finds the dialog on the screen (under Xvfb) and answers it with real
// keyboard and mouse input. With OSTRAND_REPORT_LANGUAGE=ru an xRU.lng beside the executable translates
// every text.
#include <ostrand/config/Display.h>
#include <ostrand/errors/Exception.h>
#include <ostrand/math/Matrix.h>
#include <ostrand/text/ustring.h>

#include "../support/DialogDriver.h"
#include "../support/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Set as the application name by the environment below; every report and detail dialog must carry
// it as its window title.
const wchar_t kAppName[] = L"Ostrand report test";

// GetModuleFileNameW returns the length it wrote, so the string holds exactly the path. The cut at
// the last backslash drops the file name and keeps the folder without a trailing separator.
std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    const std::wstring file(path, ::GetModuleFileNameW(NULL, path, MAX_PATH));
    return file.substr(0, file.find_last_of(L'\\'));
}

// The run is translated only when the variable exists and equals "ru" exactly; a missing variable
// makes GetEnvironmentVariableW return 0.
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

// Gives what the dialog should show for an English text: the table's translation in a translated
// run, else the text itself. Texts not in the table come back unchanged in either run.
std::wstring Shown(const wchar_t* text)
{
    if (Translated())
        for (const auto& pair : kTranslations)
            if (std::wstring(pair.first) == text)
                return pair.second;
    return text;
}

// Writes or removes xRU.lng before anything asks the translator, and names the application.
class LanguageEnvironment : public ::testing::Environment
{
public:
    // Runs once before any test, so the translator finds the file, or its absence, on its first
    // use.
    void SetUp() override
    {
        CStdException::SetAppName(kAppName);
        // The file is deleted first in every run, so an untranslated run never reads a file left
        // behind by a translated one.
        const std::wstring path = ExecutableFolder() + L"\\xRU.lng";
        ::DeleteFileW(path.c_str());
        if (!Translated())
            return;
        std::wstring text;
        for (const auto& pair : kTranslations)
            text += L"[" + std::wstring(pair.first) + L"]\r\n[" + pair.second + L"]\r\n";
        // The text is written as UTF-16 little-endian after its byte-order mark: each 16-bit
        // wchar_t is split into its low byte and then its high byte.
        std::string bytes = "\xFF\xFE";
        for (wchar_t c : text)
            bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        std::ofstream(path.c_str(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Removes the file after the last test, so nothing outside this run can pick it up.
    void TearDown() override { ::DeleteFileW((ExecutableFolder() + L"\\xRU.lng").c_str()); }
};
// Registered during static initialisation; gtest takes ownership of the environment and calls
// SetUp before the first test.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

// A visible dialog of `thread` whose control 1005 has the class `messageClass`: "Static" in the report,
// "Edit" in the details.
HWND FindDialog(DWORD thread, const wchar_t* messageClass)
{
    // Both dialogs share control 1005, so its window class is what tells the report apart from its
    // details.
    return testsupport::FindDialog(thread,
                                   [messageClass](HWND window)
                                   {
                                       const HWND message = ::GetDlgItem(window, 1005);
                                       return message != NULL && ClassOf(message) == messageClass;
                                   });
}

// One push button as found on the screen: its command id, its caption and its window.
struct Button
{
    int id;
    std::wstring text;
    HWND window;
};

// The visible push buttons of the report but Info, from left to right.
std::vector<Button> VisibleButtons(HWND dialog)
{
    // Only direct children of the dialog are walked. Info is left out by its caption, which is
    // looked up through Shown so the filter also holds in the translated run.
    std::vector<Button> buttons;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == L"Button" && ::IsWindowVisible(child) && TextOf(child) != Shown(L"Info"))
            buttons.push_back({::GetDlgCtrlID(child), TextOf(child), child});
    // Sibling order need not match screen order, so the buttons are sorted by their left edges.
    std::sort(buttons.begin(), buttons.end(),
              [](const Button& a, const Button& b)
              { return ClientRectOf(a.window).left < ClientRectOf(b.window).left; });
    return buttons;
}

// The first constructor argument is the line the report shows: 1234 here, which the details
// display grouped by the locale. The message control must read "Wrong command", or its
// translation.
CStdException::CExInfo Info()
{
    return CStdException::CExInfo(
        CCommException(1234, L"Report.cpp", L"Measure", L"{2,,wrong command}", L"Receiver"));
}

// Shows the report on this thread while `drive` answers it on another; returns ReportError's result.
// A dialog that `drive` left open is ended through its buttons, and the run counts as failed.
INT_PTR ShowReport(UINT type, const std::function<void(HWND)>& drive,
                   const CStdException::CExInfo& info = Info(), HWND parent = NULL,
                   const wchar_t* file2 = NULL, UINT line2 = 0)
{
    // Taken on this thread before the driver starts, because FindDialog needs the id of the thread
    // that owns the modal dialog.
    const DWORD thread = ::GetCurrentThreadId();
    // The driver captures by reference, which holds because join below waits for it before any
    // captured value goes away.
    std::thread driver(
        [&]
        {
            const HWND dialog = FindDialog(thread, L"Static");
            // A failed assertion here ends only the driver lambda, not the test.
            ASSERT_NE(dialog, HWND(NULL)) << "no report dialog appeared";
            ::Sleep(50);
            drive(dialog);
            // If the dialog is still open, every visible button is clicked by posted messages, so
            // ReportError returns and join cannot hang.
            if (!WaitGone(dialog))
            {
                ADD_FAILURE() << "the report stayed open";
                for (const Button& b : VisibleButtons(dialog))
                    ::PostMessageW(b.window, BM_CLICK, 0, 0);
            }
        });
    // ReportError runs its modal loop on this thread and returns the command of the button that
    // ended it.
    const INT_PTR result = CStdException::ReportError(info, parent, type, file2, line2);
    driver.join();
    return result;
}

// Shows the hidden Info button of the report, clicks it and returns the details (NULL: none appeared).
HWND OpenDetails(HWND dialog)
{
    // Info (1006) starts hidden; it is shown directly here, because the two-click reveal has a
    // test of its own.
    const HWND info = ::GetDlgItem(dialog, 1006);
    ::ShowWindow(info, SW_SHOW);
    Click(info);
    // The details belong to the same thread as the report, and are told apart by the Edit control
    // in 1005.
    const HWND details = FindDialog(::GetWindowThreadProcessId(dialog, NULL), L"Edit");
    EXPECT_NE(details, HWND(NULL));
    return details;
}

// Grows `window` by dx, dy and checks where its controls went: per edge (left, top, right, bottom) the
// share of the growth it follows, in halves (0 stays, 1 half, 2 all). Controls it lacks are passed over.
struct Follow
{
    // Each edge gets a share in halves. With dx = 150, a share of 1 moves that edge 75 pixels and
    // a share of 2 moves it 150.
    int id, left, top, right, bottom;
};

// The rectangles are recorded before the resize, and each edge is then checked against before +
// share * growth / 2. Only even growths are passed, so the halving never truncates.
void ExpectResized(HWND window, int dx, int dy, const std::vector<Follow>& follows)
{
    std::vector<RECT> before;
    for (const Follow& f : follows)
        before.push_back(ClientRectOf(::GetDlgItem(window, f.id)));
    // The window keeps its position and grows from its current outer size; SWP_NOMOVE ignores the
    // 0, 0 position.
    RECT r = {};
    ::GetWindowRect(window, &r);
    ::SetWindowPos(window, NULL, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER);
    for (size_t i = 0; i < follows.size(); ++i)
    {
        const Follow& f = follows[i];
        if (::GetDlgItem(window, f.id) == NULL)
            continue;
        const RECT& a = before[i];
        const RECT b = ClientRectOf(::GetDlgItem(window, f.id));
        EXPECT_TRUE(b.left == a.left + f.left * dx / 2 && b.top == a.top + f.top * dy / 2 &&
                    b.right == a.right + f.right * dx / 2 && b.bottom == a.bottom + f.bottom * dy / 2)
            << "control " << f.id << " from " << a.left << ", " << a.top << ", " << a.right << ", "
            << a.bottom << " to " << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom;
    }
}

// One message-box type with the buttons it must show. escCloses is set exactly for the types that
// include a Cancel button.
struct TypeRow
{
    UINT type;
    std::vector<std::pair<int, const wchar_t*>> buttons; // id and caption, from left to right
    bool escCloses;
};

// Type 7, type 15, MB_CANCELTRYCONTINUE and all-ones must fall back to a lone OK. Extra high bits
// (0xFF00) and icon bits must not change the buttons.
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

// Checks the count, then each id and caption from left to right, then the centring, then that the
// unused slots are hidden.
void ExpectButtons(HWND dialog, const TypeRow& row)
{
    const std::vector<Button> shown = VisibleButtons(dialog);
    ASSERT_EQ(shown.size(), row.buttons.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i].id, row.buttons[i].first) << i;
        EXPECT_EQ(shown[i].text, Shown(row.buttons[i].second)) << i;
    }
    // The row stays centred in the dialog.
    RECT client = {}, first = ClientRectOf(shown.front().window), last = ClientRectOf(shown.back().window);
    ::GetClientRect(dialog, &client);
    // The row's midpoint must lie within 3 pixels of the client centre.
    EXPECT_NEAR((first.left + last.right) / 2, client.right / 2, 3);
    // The dialog has five slots besides Info that still carry ids 1001–1003, 1007 and 1008. The
    // test expects 5 minus the visible count of them to be hidden; MB_YESNO shows two, so three
    // must be hidden.
    int hidden = 0;
    for (int id : {1001, 1002, 1003, 1007, 1008})
        if (HWND b = ::GetDlgItem(dialog, id))
            hidden += ::IsWindowVisible(b) ? 0 : 1;
    EXPECT_EQ(hidden, 5 - static_cast<int>(row.buttons.size()));
}

} // namespace

// The last run of each type is also resized: the message stretches, the buttons keep their size and stay
// centred at the bottom, the caption spans the width, the icon and the Info place stay.
TEST(ReportErrorTest, ButtonsByTypeAnswerWithTheirCommandEscOnlyWhereCancelAllowedAndTheLayoutFollowsResizes)
{
    // The caption (0xFFFE) stretches its right edge, the icon (1004) and Info (1006) stay put, and
    // the message (1005) grows right and down.
    std::vector<Follow> layout = {
        {0xFFFE, 0, 0, 2, 0}, {1004, 0, 0, 0, 0}, {1005, 0, 0, 2, 2}, {1006, 0, 0, 0, 0}};
    // Every possible button id moves half the width growth and the full height growth on both
    // sides, so it keeps its size. With 150 by 80 that is 75 across and 80 down.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 1001, 1002, 1003, 1007, 1008})
        layout.push_back({id, 1, 2, 1, 2});
    for (const TypeRow& row : kTypes)
    {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << row.type);
        // One report per button: each run clicks the pick-th button and expects that button's
        // command back.
        for (size_t pick = 0; pick < row.buttons.size(); ++pick)
        {
            const auto drive = [&](HWND dialog)
            {
                EXPECT_EQ(TextOf(dialog), kAppName);
                ExpectButtons(dialog, row);
                // Esc is tried once per type without Cancel; after 300 ms the dialog must still be
                // visible.
                if (pick == 0 && !row.escCloses)
                {
                    Key(VK_ESCAPE);
                    ::Sleep(300);
                    EXPECT_TRUE(::IsWindowVisible(dialog)) << "Esc closed it";
                }
                // Only the last run of each type is resized, so the earlier runs check the layout
                // at its initial size.
                if (pick + 1 == row.buttons.size())
                    ExpectResized(dialog, 150, 80, layout);
                // The buttons are looked up again because the resize has moved them.
                Click(VisibleButtons(dialog).at(pick).window);
            };
            EXPECT_EQ(ShowReport(row.type, drive), row.buttons[pick].first);
        }
        if (row.escCloses)
        {
            // Esc must answer IDCANCEL wherever the type shows Cancel.
            EXPECT_EQ(ShowReport(row.type, [](HWND) { Key(VK_ESCAPE); }), IDCANCEL);
        }
    }
    // Enter answers with the first button, never with an OK the type does not show.
    EXPECT_EQ(ShowReport(MB_YESNO, [](HWND) { Key(VK_RETURN); }), IDYES);
    // Abort is the first button, so Enter yields IDABORT, not IDOK.
    EXPECT_EQ(ShowReport(MB_ABORTRETRYIGNORE, [](HWND) { Key(VK_RETURN); }), IDABORT);
}

TEST(ReportErrorTest, SecondClickOnTheHiddenPlaceShowsInfoWhichOpensTheDetails)
{
    // The record is kept so the detail fields can be compared with its getters.
    const CStdException::CExInfo info = Info();
    const DWORD thread = ::GetCurrentThreadId();
    const auto drive = [&](HWND dialog)
    {
        const HWND infoButton = ::GetDlgItem(dialog, 1006);
        ASSERT_NE(infoButton, HWND(NULL));
        EXPECT_FALSE(::IsWindowVisible(infoButton));
        EXPECT_EQ(TextOf(infoButton), Shown(L"Info"));
        // The first click on the hidden place must not show Info; only the second one does.
        Click(infoButton);
        ::Sleep(200);
        EXPECT_FALSE(::IsWindowVisible(infoButton)) << "shown after one click";
        Click(infoButton);
        // Polls for up to 100 × 20 ms, that is 2 seconds, for Info to appear.
        for (int i = 0; i < 100 && !::IsWindowVisible(infoButton); ++i)
            ::Sleep(20);
        ASSERT_TRUE(::IsWindowVisible(infoButton));
        Click(infoButton);
        const HWND details = FindDialog(thread, L"Edit");
        ASSERT_NE(details, HWND(NULL));
        // The details must be owned by the report.
        EXPECT_EQ(::GetWindow(details, GW_OWNER), dialog);
        EXPECT_EQ(TextOf(details), kAppName);
        wchar_t separator[8] = {}; // the lines are grouped by the locale
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
        const std::wstring group = separator;
        const std::pair<int, std::wstring> fields[] = {
            {1007, info.GetSource()},        {1008, info.GetFunction()},    {1009, info.GetFileName()},
            {1011, L"Caught.cpp"},           {1010, L"1" + group + L"234"}, {1012, L"56" + group + L"789"},
            {1005, Shown(L"Wrong command")}, {1020, Shown(L"Source:")},     {IDCANCEL, Shown(L"Close")},
        };
        for (const auto& field : fields)
            EXPECT_EQ(TextOf(::GetDlgItem(details, field.first)), field.second) << field.first;
        // One-line fields stretch, the message grows both ways, Close keeps to the bottom middle.
        ExpectResized(details, 120, 60,
                      {{1008, 0, 0, 2, 0}, {1005, 0, 0, 2, 2}, {IDCANCEL, 1, 2, 1, 2}, {1021, 0, 0, 0, 0}});
        Click(::GetDlgItem(details, IDCANCEL));
        ASSERT_TRUE(WaitGone(details));
        // Closing the details must leave the report running; its second button, No, then ends it
        // with IDNO.
        EXPECT_TRUE(::IsWindowVisible(dialog)) << "closing the details ended the report";
        Click(VisibleButtons(dialog).at(1).window);
    };
    EXPECT_EQ(ShowReport(MB_YESNO | MB_ICONWARNING, drive, info, NULL, L"Caught.cpp", 56789), IDNO);
}

TEST(ReportErrorTest, CentredOverTheParentOrTheScreenAtTheScaledSizeBelowItsCaptionBar)
{
    // The expected size is the unscaled 400 × 250 times the scale factor, truncated; at 1.5 that
    // is 600 × 375.
    const float scale = GetScaleFactor(false);
    const int width = static_cast<int>(scale * 400.0f), height = static_cast<int>(scale * 250.0f);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // The parent sits at 40, 30 and is 900 × 700 in size, which gives the target rectangle 40, 30,
    // 940, 730 below.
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
        const auto drive = [&](HWND dialog)
        {
            RECT r = {};
            ::GetWindowRect(dialog, &r);
            EXPECT_EQ(r.right - r.left, width);
            EXPECT_EQ(r.bottom - r.top, height);
            // The report is centred by halving both spans. On a 1024-pixel screen with a width of
            // 400, left = 0 + 512 − 200 = 312.
            EXPECT_EQ(r.left, row.target.left + (row.target.right - row.target.left) / 2 - width / 2);
            EXPECT_EQ(r.top, row.target.top + (row.target.bottom - row.target.top) / 2 - height / 2);
            // The dialog cannot shrink below its initial size or track larger than the screen.
            MINMAXINFO limits = {};
            ::SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            EXPECT_EQ(limits.ptMinTrackSize.x, width);
            EXPECT_EQ(limits.ptMinTrackSize.y, height);
            EXPECT_EQ(limits.ptMaxTrackSize.x, sw);
            EXPECT_EQ(limits.ptMaxTrackSize.y, sh);
            EXPECT_EQ(limits.ptMaxSize.x, sw);
            // The translated message, everything below the caption bar, which spans the top and drags the
            // dialog; the rest of the dialog is client area.
            EXPECT_EQ(TextOf(::GetDlgItem(dialog, 1005)), Shown(L"Wrong command"));
            const HWND caption = ::GetDlgItem(dialog, 0xFFFE);
            ASSERT_NE(caption, HWND(NULL));
            EXPECT_EQ(ClassOf(caption), L"CaptionCtrl32");
            RECT c = ClientRectOf(caption), client = {};
            ::GetClientRect(dialog, &client);
            EXPECT_TRUE(c.left == 0 && c.top == 0 && c.right == client.right);
            for (int id : {1004, 1005, IDOK})
                EXPECT_GE(ClientRectOf(::GetDlgItem(dialog, id)).top, c.bottom) << id;
            ::GetWindowRect(caption, &r);
            // The centre of the caption control must report HTCAPTION, so dragging it moves the
            // dialog; a point inside the message must report HTCLIENT.
            const LPARAM onCaption = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_EQ(::SendMessageW(dialog, WM_NCHITTEST, 0, onCaption), HTCAPTION);
            ::GetWindowRect(::GetDlgItem(dialog, 1005), &r);
            EXPECT_EQ(::SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5)), HTCLIENT);
            Key(VK_ESCAPE);
        };
        // The result is not checked; Esc ends each MB_OK report.
        ShowReport(MB_OK | MB_ICONERROR, drive, Info(), row.parent);
    }
    ::DestroyWindow(parent);
}

// Each row must still show a report that can be answered with OK, even from an empty record, null
// strings or an out-of-range type.
TEST(ReportErrorTest, HostileInputStillShowsAndReturns)
{
    const std::wstring huge(100000, L'W');
    const struct
    {
        const char* name;
        CStdException::CExInfo info;
        UINT type;
        const wchar_t* file2;
        // A value of size_t(-1) means that the message is compared with the record's own text
        // instead of by its length.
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
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto drive = [&](HWND dialog)
        {
            // Wine's multi-line edit lays text out in quadratic time (40,000 characters took 10 s), so the
            // longest message is checked in the report's static text only.
            if (row.messageLength == huge.size())
            {
                // The 100000-character message is checked only by its length in the report's
                // static text.
                EXPECT_EQ(static_cast<size_t>(::GetWindowTextLengthW(::GetDlgItem(dialog, 1005))),
                          huge.size());
                Click(VisibleButtons(dialog).at(0).window);
                return;
            }
            const HWND details = OpenDetails(dialog);
            ASSERT_NE(details, HWND(NULL));
            const std::wstring message = TextOf(::GetDlgItem(details, 1005));
            if (row.messageLength != static_cast<size_t>(-1))
                EXPECT_EQ(message.size(), row.messageLength);
            else
                EXPECT_EQ(message, row.info.GetErrorMessage());
            // The line shown is compared with ui64toa, which does not group digits; every row has
            // a line below 1000, so the locale separator never appears.
            EXPECT_EQ(TextOf(::GetDlgItem(details, 1010)), ustring::ui64toa(row.info.GetLine()));
            Key(VK_ESCAPE);
            ASSERT_TRUE(WaitGone(details));
            Click(VisibleButtons(dialog).at(0).window);
        };
        // In every row the first visible button is OK: all-ones and 0xFFFFFFF0 fall back to OK,
        // and MB_ICONERROR alone means MB_OK.
        EXPECT_EQ(ShowReport(row.type, drive, row.info, NULL, row.file2), IDOK);
    }
}

// The report of each kind and the details, as they are on the screen, into
// build/pictures/report/<name>[-ru]-<dpi>.png.
TEST(ReportErrorTest, Pictures)
{
    const CStdException::CExInfo win(CWinException(321, L"CommPort", L"SetCommState", ERROR_FILE_NOT_FOUND));
    // CreateDirectoryW merely fails if the folder already exists, which is harmless here.
    const std::wstring folder = testsupport::PicturePath(L"report");
    ::CreateDirectoryW(folder.c_str(), NULL);
    // Each file name joins the row name, "-ru" in a translated run, and the screen DPI.
    const auto save = [&](HWND window, const wchar_t* name)
    {
        EXPECT_TRUE(
            testsupport::SaveScreenPicture(window, folder + L"\\" + name + (Translated() ? L"-ru-" : L"-") +
                                                       std::to_wstring(testsupport::ScreenDpi()) + L".png"));
    };
    const struct
    {
        const wchar_t* name;
        UINT type;
    } rows[] = {{L"error", MB_OK | MB_ICONERROR},
                {L"warning", MB_OKCANCEL | MB_ICONWARNING},
                {L"question", MB_YESNOCANCEL | MB_ICONQUESTION},
                {L"information", MB_ABORTRETRYIGNORE | MB_ICONINFORMATION}};
    for (const auto& row : rows)
    {
        const auto drive = [&](HWND dialog)
        {
            save(dialog, row.name);
            // Only the error row opens and saves the details, so there is one details picture per
            // run.
            if (row.type == (MB_OK | MB_ICONERROR))
            {
                const HWND details = OpenDetails(dialog);
                ASSERT_NE(details, HWND(NULL));
                save(details, L"details");
                Key(VK_ESCAPE);
                ASSERT_TRUE(WaitGone(details));
            }
            // The last button ends each report: OK, Cancel, Cancel or Ignore, depending on the
            // type.
            Click(VisibleButtons(dialog).back().window);
        };
        ShowReport(row.type, drive, row.type == (MB_YESNOCANCEL | MB_ICONQUESTION) ? Info() : win, NULL,
                   L"Main.cpp", 77);
    }
}
