#include "../support/ChildProcess.h"
#include "LogParser.h"

#include <fstream>
#include <memory>

using logtest::Strings;

namespace
{
std::wstring BinFile(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(NULL, self, MAX_PATH);
    const std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}
} // namespace

// A host process logs through a plug-in and then returns from main with it loaded, or unloads it with
// its log files open or closed. Every entry must be in its file: queued ones are written by whoever
// ends the log file, and the unload must not wait for a worker under the loader lock.
TEST(CLogFileLifetimeTest, EveryEntryIsWrittenWhenTheHostExitsOrUnloadsTheLibrary)
{
    const int kEntries = 300;
    const std::wstring folder = logtest::DebugFolder();
    for (const wchar_t* mode : {L"exit", L"unload", L"close-unload"})
    {
        SCOPED_TRACE(testing::Message() << mode);
        const std::wstring prefix = L"host-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + mode,
                           result = folder + prefix + L".result";
        const std::shared_ptr<void> cleanup(nullptr, [&](void*) { // also when the host hangs
            for (const std::wstring& name : logtest::FindFiles(folder + prefix + L"*"))
                ::DeleteFileW((folder + name).c_str());
        });
        testsupport::ChildProcess host; // terminated, if it hangs, before the clean-up
        ASSERT_TRUE(
            host.Start({BinFile(L"log_host.exe"), BinFile(L"log_plugin.dll"), mode,
                        folder.substr(0, folder.size() - 1), prefix, std::to_wstring(kEntries), result}));
        if (!host.Wait(30000))
        {
            ADD_FAILURE() << "the host hangs";
            continue;
        }
        std::ifstream in(result.c_str());
        int logged = -1, loaded = -1;
        unsigned long long ms = ~0ull;
        in >> logged >> ms >> loaded;
        EXPECT_EQ(0, logged);
        EXPECT_LT(ms, 1000u) << "FreeLibrary took so long";
        EXPECT_EQ(std::wstring(mode) == L"exit", loaded == 1) << "the library must unload";
        in.close();
        for (int c = 0; c < 4; ++c) // the channels of the server, then the plug-in's own log file
        {
            Strings expected;
            for (int i = 0; i < kEntries; ++i)
            {
                const std::string e = "<" + std::to_string(c % 3) + ":" + std::to_string(i) + ">";
                expected.push_back(i % 3 == 0 ? e : i % 3 == 1 ? "sent " + e : "received " + e + " async");
            }
            const std::wstring pattern =
                folder + prefix + (c < 3 ? L"-" + std::to_wstring(c) + L"-*" : L"-own.log");
            const std::vector<std::wstring> files = logtest::FindFiles(pattern);
            ASSERT_EQ(1u, files.size()) << c;
            EXPECT_TRUE(expected == logtest::ParseFile(folder + files[0])) << c;
        }
    }
}
