// Python as the independent side of a cross-check: the script gets its work folder (a Linux path) as
// `work` and ends by writing the file "done" ("ok" or the Python error); Wine gives a Unix child no pipes.
#pragma once

#include "ChildProcess.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class PythonChild
{
public:
    PythonChild() // a fresh work folder named after the running test
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_linux = OSTRAND_CONFIG_WORK_DIR "/" + std::string(test->test_suite_name()) + "." + test->name();
        m_dir = L"Z:" + Wide(m_linux);
        std::replace(m_dir.begin(), m_dir.end(), L'/', L'\\');
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~PythonChild() { std::filesystem::remove_all(m_dir, m_ignored); }
    std::wstring Path(const std::string& name) const { return m_dir + L"\\" + Wide(name); }
    std::string Run(const std::string& body) const // "ok" or what went wrong
    {
        std::string script = "import os, sys, traceback\nwork = sys.argv[1]\ntry:\n    ";
        for (char c : body)
            script += c == '\n' ? std::string("\n    ") : std::string(1, c);
        Write("script.py", script +
                               "\n    done = 'ok'\nexcept Exception:\n    done = traceback.format_exc()\n"
                               "open(os.path.join(work, 'done.tmp'), 'w').write(done)\n"
                               "os.replace(os.path.join(work, 'done.tmp'), os.path.join(work, 'done'))\n");
        testsupport::ChildProcess child;
        if (!child.Start({Wide(OSTRAND_PYTHON3), Wide(m_linux + "/script.py"), Wide(m_linux)}))
            return "CreateProcessW failed: " + std::to_string(::GetLastError());
        for (const ULONGLONG end = ::GetTickCount64() + 120000; ::GetTickCount64() < end; ::Sleep(20))
            if (!Read("done").empty())
                return Read("done");
        return "no answer from python";
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(Path(name).c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name).c_str(), std::ios::binary) << bytes;
    }
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); } // ASCII only

private:
    std::string m_linux;
    std::wstring m_dir;
    mutable std::error_code m_ignored;
};
