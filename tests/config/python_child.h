// Runs a Python script as the independent side of a cross-check. The script gets its work folder (a
// Linux path) as sys.argv[1]; the test and the script exchange files there. The script's last act is
// to write the file "done" (its text is "ok", or the Python error).
#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class PythonChild
{
public:
    // A fresh work folder named after the running test.
    PythonChild()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_linux = OSTRAND_CONFIG_WORK_DIR "/" + name;
        m_dir = L"Z:" + Wide(m_linux);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~PythonChild()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The Windows path of a file in the work folder.
    std::wstring Path(const std::string& name) const { return m_dir + L"\\" + Wide(name); }

    // Runs `body` (Python, with `work` naming the folder) and returns "ok" or what went wrong.
    std::string Run(const std::string& body)
    {
        const std::string script =
            "import os, sys, traceback\nwork = sys.argv[1]\n"
            "def finish(text):\n"
            "    with open(os.path.join(work, 'done.tmp'), 'w') as f: f.write(text)\n"
            "    os.replace(os.path.join(work, 'done.tmp'), os.path.join(work, 'done'))\n"
            "try:\n" +
            Indent(body) +
            "    finish('ok')\n"
            "except Exception:\n"
            "    finish(traceback.format_exc())\n";
        std::ofstream(Path("script.py").c_str(), std::ios::binary) << script;
        testsupport::ChildProcess child;
        if (!child.Start({Wide(OSTRAND_PYTHON3), Wide(m_linux + "/script.py"), Wide(m_linux)}))
            return "CreateProcessW failed: " + std::to_string(::GetLastError());
        for (const ULONGLONG end = ::GetTickCount64() + 120000; ::GetTickCount64() < end; ::Sleep(20))
        {
            const std::string done = Read("done");
            if (!done.empty())
                return done;
        }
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
    static std::string Indent(const std::string& body)
    {
        std::string out = "    ";
        for (char c : body)
        {
            out += c;
            if (c == '\n')
                out += "    ";
        }
        return out + "\n";
    }
    std::string m_linux;
    std::wstring m_dir;
};
