/*
 * Tests of CFile against the real file system, named pipes and loaded modules. The fixture makes
 * one temporary folder per test, named from the process id and tick count, and TearDown deletes
 * it. Create opens or replaces a file there, writes the given bytes and leaves the handle open, so
 * each test starts from a known length and a position at the end. The tests cover seeking and
 * lengths past 4 GiB, failures thrown with the Win32 call name and error code, overlapped reads
 * that stay pending on a pipe, and existence, length and name queries on wildcard, over-long and
 * `\\?\` paths.
 */
#include <ostrand/system/File.h>
#include <gtest/gtest.h>
#include <winioctl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include "system_test_util.h"

using namespace ostrand;
using u64 = unsigned __int64;

// Each test gets a fresh temporary folder; a test that goes beyond MAX_PATH removes that part itself.
class CFileTest : public ::testing::Test
{
protected:
    CFileTest()
    {
        // The buffer holds MAX_PATH + 1 characters, the same count GetTempPathW is told. Its
        // return value is the number of characters written without the terminator, so the wstring
        // takes exactly the path, which ends in a backslash.
        wchar_t temp[MAX_PATH + 1];
        // The process id and tick count make the folder name differ between test processes running
        // side by side.
        m_temp = std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)) + L"ostrand-test-" +
                 std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
        std::filesystem::create_directory(m_temp);
    }
    void TearDown() override { std::filesystem::remove_all(m_temp); }
    std::wstring In(const std::wstring& name) const { return m_temp + L"\\" + name; }

    // Creates or replaces the file with `bytes` and leaves it open in `file`.
    std::wstring Create(CFile& file, const std::wstring& name, const std::string& bytes = "")
    {
        // A name that begins with a backslash is used as a full path, such as the `\\?\` paths of
        // the long-path test. Any other name goes into the temporary folder.
        const std::wstring path = name[0] == L'\\' ? name : In(name);
        // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps the file closed to any
        // other opener while this handle lives.
        file.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0);
        u64 n = 0;
        // A short write fails here, so later length checks can rely on the content.
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size(), n) && n == bytes.size());
        return path;
    }
    std::wstring m_temp;
};

TEST_F(CFileTest, SetLengthBelowThePositionAndPositionsBeyondFourGiBOnASparseFile)
{
    CFile file;
    const std::wstring path = Create(file, L"big.bin", "hello, file");
    // After writing 11 bytes the position is 11, and 11 - 10 gives 1.
    EXPECT_EQ(1u, file.Seek(-10, FILE_CURRENT));
    // Five bytes back from the end of 11 bytes gives 6.
    EXPECT_EQ(6u, file.Seek(-5, FILE_END));
    u64 n = 0;
    char buffer[32] = {0};
    // The new length of 4 lies below the position of 6, and the next check requires the position
    // to move back to 4.
    file.SetLength(4);
    EXPECT_EQ(4u, file.GetPosition());
    // Writes at offsets 4 and 5, which gives the 6-byte content "hellyz".
    EXPECT_TRUE(file.Write("yz", 2, n));
    // Growing to 9 adds three zero bytes, as the read below shows.
    file.SetLength(9);
    EXPECT_EQ(0u, file.Seek(0, FILE_BEGIN));
    EXPECT_TRUE(file.Read(buffer, sizeof buffer, n));
    EXPECT_EQ(std::string("hellyz\0\0\0", 9), std::string(buffer, n));
    // The result of FSCTL_SET_SPARSE is ignored. Nothing below depends on the file really being
    // sparse.
    DWORD returned = 0; // sparse where the file system allows it; on Wine the host file has a hole anyway
    ::DeviceIoControl(file.GetHandle(), FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &returned, NULL);
    // four is 4294967296 (4 GiB), and distant is 5368709127 (5 GiB + 7), whose offset needs the
    // high 32 bits.
    const __int64 four = 4ll << 30, distant = (5ll << 30) + 7;
    EXPECT_EQ(u64(distant), file.Seek(distant, FILE_BEGIN));
    EXPECT_TRUE(file.Write("Z", 1, n));
    // A one-byte write at distant makes the length distant + 1 = 5368709128.
    EXPECT_EQ(u64(distant + 1), file.GetLength());
    EXPECT_EQ(u64(distant + 1), CFile::GetLength(path.c_str()));
    // The target is (distant + 1) - four - 1 = distant - four, which is 1 GiB + 7.
    EXPECT_EQ(u64(distant - four), file.Seek(-four - 1, FILE_END));
    EXPECT_EQ(u64(distant), file.Seek(four, FILE_CURRENT));
    EXPECT_TRUE(file.Read(buffer, 1, n) && buffer[0] == 'Z');
    // A stale error from an earlier call must not turn a low half of all ones into a failure.
    for (u64 at : {0xFFFFFFFFull, 0x1FFFFFFFFull})
    {
        // The comma operator runs SetLastError just before the call. 0xFFFFFFFF has a low half of
        // all ones and a high half of 0, while 0x1FFFFFFFF has a high half of 1.
        EXPECT_EQ(at, (::SetLastError(ERROR_ACCESS_DENIED), file.Seek(static_cast<__int64>(at), FILE_BEGIN)));
        EXPECT_EQ(at, (::SetLastError(ERROR_ACCESS_DENIED), file.GetPosition()));
        ::SetLastError(ERROR_ACCESS_DENIED);
        // Setting the length to these sizes grows the file without writing to it.
        file.SetLength(at);
        EXPECT_EQ(at, (::SetLastError(ERROR_ACCESS_DENIED), file.GetLength()));
    }
}

TEST_F(CFileTest, FailuresCarryTheCallAndTheSystemError)
{
    CFile empty, readOnly, file, other;
    Create(file, L"a.txt", "abc");
    Create(other, L"c.txt");
    Create(other, L"b.txt");
    other.Close();
    const std::wstring b = In(L"b.txt"), c = In(L"c.txt"), missing = In(L"missing.txt");
    // b.txt is closed again by then, so this read-only open with share mode 0 succeeds.
    readOnly.Open(b.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0);
    char buffer[4];
    u64 n = 0;
    // Both strings start out non-empty, so the test can see whether a failing name function clears
    // its output.
    ustring name(L"old"), text(L"old");
    // clang-format off
    const std::tuple<DWORD, const wchar_t*, std::function<void()>> rows[] = {
        {ERROR_INVALID_HANDLE, L"ReadFile", [&] { empty.Read(buffer, 4, n); }},
        {ERROR_INVALID_HANDLE, L"WriteFile", [&] { empty.Write(buffer, 4, n); }},
        {ERROR_INVALID_HANDLE, L"FlushFileBuffers", [&] { empty.Flush(); }},
        {ERROR_INVALID_HANDLE, L"SetFilePointer", [&] { empty.GetPosition(); }},
        {ERROR_INVALID_HANDLE, L"GetFileSize", [&] { empty.GetLength(); }},
        {ERROR_NEGATIVE_SEEK, L"SetFilePointer", [&] { file.Seek(-4, FILE_CURRENT); }},
        {ERROR_ACCESS_DENIED, L"WriteFile", [&] { readOnly.Write("x", 1, n); }},
        // Windows reports 5; Wine passes the refusal of its read-only host file on as 6.
        {testsupport::OnPlatform<DWORD>(ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE), L"SetEndOfFile", [&] { readOnly.SetLength(1); }},
        {ERROR_FILE_EXISTS, L"CreateFile", [&] { readOnly.Open(c.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0); }},
        {ERROR_FILE_NOT_FOUND, L"MoveFile", [&] { CFile::Rename(missing.c_str(), c.c_str()); }},
        {ERROR_ALREADY_EXISTS, L"MoveFile", [&] { CFile::Rename(c.c_str(), b.c_str()); }},
        {ERROR_FILE_NOT_FOUND, L"DeleteFile", [&] { CFile::Remove(missing.c_str()); }},
        {ERROR_MOD_NOT_FOUND, L"GetModuleFileName", [&] { CFile::GetModuleFileNameW(HINSTANCE(ULONG_PTR(0x10000)), text, true); }},
        {ERROR_DIRECTORY, L"GetTempFileName", [&] { CFile::GetTempFileNameW(missing.c_str(), L"o", 0, name); }},
    };
    // Each row's call goes to ExpectWin with its expected error, call name and the module name
    // File. The negative seek asks for 3 - 4 from the position of 3. The second rename targets
    // b.txt, which already exists.
    for (const auto& [code, call, f] : rows) ExpectWin(f, code, call, L"File");
    // clang-format on
    EXPECT_TRUE(file.GetPosition() == 3 && CFile::GetLength(b.c_str()) == 0);
    // The CREATE_NEW open of c.txt fails. Opening b.txt again with share mode 0 only works if
    // readOnly gave up its old handle first.
    EXPECT_TRUE(!readOnly.IsCreated() &&
                CFile(b.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0).IsCreated())
        << "the failing Open did not close the handle it replaced";
    EXPECT_TRUE(name.empty() && text.empty()) << "a failing name function left the old text";
    // Clean-up: c.txt is renamed to missing.txt and then removed, so neither name exists
    // afterwards.
    CFile::Rename(c.c_str(), missing.c_str());
    CFile::Remove(missing.c_str());
    EXPECT_FALSE(CFile::FileExists(c.c_str()) || CFile::FileExists(missing.c_str()));
}

// A read on an empty pipe really stays pending, unlike one on a regular file.
TEST(CFileOverlappedTest, ReadOnAPipePendsUntilThePeerWrites)
{
    // The process id keeps pipe names apart when test processes run at the same time.
    const std::wstring name = L"\\\\.\\pipe\\ostrand-test-" + std::to_wstring(::GetCurrentProcessId());
    CFile server, client;
    // The server end allows one instance in byte mode and is not overlapped, so its Write
    // completes before it returns.
    server.Attach(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, 0));
    // Only the client end is opened with FILE_FLAG_OVERLAPPED, so only its Read can pend.
    client.Open(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    COverlapped ov(NULL, TRUE, FALSE, NULL);
    char buffer[16] = {0};
    u64 n = 0, written = 0;
    // The ternary turns a success into 0, so an unexpected immediate completion fails the check
    // instead of reading a stale error.
    EXPECT_EQ(DWORD(ERROR_IO_PENDING), client.Read(buffer, sizeof buffer, n, &ov) ? 0 : ::GetLastError());
    // Polling with FALSE reports ERROR_IO_INCOMPLETE while the server has written nothing.
    EXPECT_EQ(DWORD(ERROR_IO_INCOMPLETE), client.GetOverlappedResult(&ov, n, FALSE) ? 0 : ::GetLastError());
    // Waiting with TRUE blocks until the 5 bytes from the server complete the read, and n becomes
    // 5.
    EXPECT_TRUE(server.Write("12345", 5, written) && client.GetOverlappedResult(&ov, n, TRUE));
    EXPECT_EQ("12345", std::string(buffer, n));
}

TEST_F(CFileTest, FileExistsAndGetLengthNeverThrowAndNamesAreWhole)
{
    CFile file;
    Create(file, L"a1.txt", "1234567");
    ASSERT_TRUE(::CreateDirectoryW(In(L"sub.d").c_str(), NULL));
    // The `\\?\` prefix lifts the MAX_PATH limit. Each pass appends 51 characters until the path
    // is longer than 300 characters, which is more than MAX_PATH.
    std::wstring deep = L"\\\\?\\" + m_temp;
    while (deep.size() <= 300)
        ::CreateDirectoryW((deep += L"\\" + std::wstring(50, L'd')).c_str(), NULL);
    // A 40000-character name exceeds the 32767-character limit that applies even with `\\?\`.
    const std::wstring huge = In(std::wstring(40000, L'n'));
    Create(file, deep + L"\\long.bin", "123");
    file.Close();
    // clang-format off
    const std::tuple<std::wstring, bool, bool, u64> rows[] = {
        {In(L"A1.TXT"), true, false, 7}, {m_temp + L"/a1.txt", true, false, 7}, {In(L"sub.d"), true, true, 0},
        {In(L"*.txt"), true, false, 7}, {In(L"a?.txt"), true, false, 7}, {In(L"*.dat"), false, false, ~0ull},
        {deep + L"\\long.bin", true, false, 3}, {deep, true, true, 0}, {huge, false, false, ~0ull},
        {L"\\\\?\\" + huge, false, false, ~0ull}, {L"", false, false, ~0ull}, {L"<>|\"\x01", false, false, ~0ull},
    };
    // clang-format on
    for (const auto& [path, exists, folder, length] : rows)
    {
        // Each wide character is narrowed one by one, and only the first 80 are kept so the
        // 40000-character rows stay readable.
        SCOPED_TRACE(std::string(path.begin(), path.begin() + (path.size() > 80 ? 80 : path.size())));
        // isFolder starts as the opposite of the expected value, so the check proves that
        // FileExists writes it.
        bool isFolder = !folder;
        EXPECT_EQ(exists, CFile::FileExists(path.c_str(), isFolder));
        EXPECT_EQ(folder, isFolder);
        EXPECT_EQ(length, CFile::GetLength(path.c_str()));
    }
    bool isFolder = true;
    // A null path gives false and a cleared isFolder from both FileExists overloads, and ~0 from
    // GetLength.
    EXPECT_FALSE(CFile::FileExists(NULL, isFolder) || isFolder || CFile::FileExists(NULL) ||
                 CFile::GetLength(static_cast<const wchar_t*>(NULL)) != ~0ull);
    // The extension is accepted both with a leading dot (".dll") and without one ("dll").
    EXPECT_TRUE(CFile::FileExists(CSIDL_SYSTEM, L"kernel32", L".dll", isFolder) && !isFolder);
    EXPECT_NE(~0ull, CFile::GetLength(CSIDL_SYSTEM, L"kernel32", L"dll"));
    // 0xFF names no special folder the system can resolve, so the file is not found.
    EXPECT_FALSE(CFile::FileExists(0xFF, L"kernel32", L"dll", isFolder) || isFolder);
    EXPECT_EQ(0u, CFile::GetLength(0xFF, L"kernel32", L"dll")) << "an unresolvable special folder gives 0";

    wchar_t raw[MAX_PATH + 1];
    ustring full, name, drive, dir, fname, ext;
    // The comma operator fills full first and then yields it for the comparison with the raw
    // GetTempPathW result.
    EXPECT_EQ(ustring(raw, ::GetTempPathW(MAX_PATH + 1, raw)), (CFile::GetTempPathW(full), full));
    CFile::GetModuleFileNameW(NULL, full, true);
    CFile::SplitPath(full.c_str(), drive, dir, fname, ext);
    // The helper module is expected next to the test executable, whose folder comes from
    // SplitPath.
    ASSERT_TRUE(::CopyFileW((drive + dir + ustring(L"ostrand_tiny_module.dll")).c_str(),
                            (deep + L"\\tiny.module.dll").c_str(), FALSE));
    HMODULE module = ::LoadLibraryW((deep + L"\\tiny.module.dll").c_str());
    ASSERT_NE(HMODULE(NULL), module) << ::GetLastError();
    // With true the full path comes back, and with false only the name minus its last extension,
    // here "tiny.module".
    CFile::GetModuleFileNameW(module, full, true);
    CFile::GetModuleFileNameW(module, name, false);
    ::FreeLibrary(module);
    // A result longer than 300 characters shows the name was not cut at MAX_PATH.
    EXPECT_GT(full.size(), 300u);
    // The last 16 characters are the backslash and the 15-character file name.
    EXPECT_EQ(std::wstring(L"\\tiny.module.dll|tiny.module"),
              full.substr(full.size() - 16) + L"|" + name.c_str());
    // Deletes the two files, then removes folders from the deepest up, cutting at each last
    // backslash. It stops at m_temp plus its four-character `\\?\` prefix, which TearDown removes.
    for (::DeleteFileW((deep + L"\\long.bin").c_str()), ::DeleteFileW((deep + L"\\tiny.module.dll").c_str());
         deep.size() > m_temp.size() + 4; deep.resize(deep.rfind(L'\\')))
        ::RemoveDirectoryW(deep.c_str());
}
