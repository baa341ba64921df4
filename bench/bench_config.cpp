// Configuration: SHA-1 against the raw CryptoAPI calls and against the host's sha1sum on the same bytes,
// and the command-line parser against CommandLineToArgvW on the same text.
#include "bench.h"

#include "../tests/support/ChildProcess.h"

#include <ostrand/config/CommandLine.h>
#include <ostrand/config/Shell.h>

#include <shellapi.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Lower-case hex, two digits per byte, high nibble first. For example, 0x3A becomes "3a", and a
// size of 0 gives "".
std::string Hex(const BYTE* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i)
        hex += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return hex;
}

// The baseline: the same CryptoAPI calls without the library around them.
std::string RawCryptoSha1(const std::vector<unsigned char>& data)
{
    // If acquiring the context or creating the hash fails, nothing is hashed, and the untouched
    // buffer is returned as hex.
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20] = {};
    // An in-out size for CryptGetHashParam. It ends up holding the number of digest bytes written,
    // which is 20 for SHA-1.
    DWORD length = sizeof digest;
    // CRYPT_VERIFYCONTEXT needs no key container, which is enough for hashing.
    if (::CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    {
        if (::CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash))
        {
            ::CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0);
            ::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
            ::CryptDestroyHash(hash);
        }
        ::CryptReleaseContext(provider, 0);
    }
    return Hex(digest, length);
}

std::string ReadFile(const std::wstring& path)
{
    // Read in binary mode. A file that is missing or not yet written gives an empty string, which
    // the polling loop treats as no answer yet.
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Times the host's sha1sum on the file (best of three, measured by Python on the host, which Wine starts
// without pipes: the answer comes back in a file). Returns "seconds digest", or "" without an answer.
std::string TimeSha1sum(const std::string& linuxFile)
{
    const char* python = std::getenv("OSTRAND_PYTHON3");
    const std::string result = linuxFile + ".result";
    // Under Wine, drive Z: maps to the host's root, so prefixing "Z:" gives the Windows view of
    // the same Linux path. Each char is widened as it stands.
    const std::wstring windowsResult = L"Z:" + std::wstring(result.begin(), result.end());
    ::DeleteFileW(windowsResult.c_str());
    // The script writes "seconds digest" to a temporary file and renames it into place. A reader
    // polling the result path therefore never sees half a line.
    const std::string script =
        "import os,subprocess,sys,time\n"
        "best=None\n"
        "for i in range(3):\n"
        " t=time.perf_counter();out=subprocess.run(['sha1sum',sys.argv[1]],capture_output=True,check=True)."
        "stdout\n"
        " t=time.perf_counter()-t;best=t if best is None else min(best,t)\n"
        "open(sys.argv[2]+'.tmp','w').write('%.6f %s'%(best,out.split()[0].decode()))\n"
        "os.replace(sys.argv[2]+'.tmp',sys.argv[2])\n";
    const std::string scriptFile = linuxFile + ".py";
    std::ofstream(("Z:" + scriptFile).c_str(), std::ios::binary) << script;
    testsupport::ChildProcess child;
    const std::string py = python != NULL ? python : "/usr/bin/python3";
    // Arguments are the interpreter, the script, the data file (sys.argv[1]) and the result file
    // (sys.argv[2]).
    if (!child.Start({std::wstring(py.begin(), py.end()), std::wstring(scriptFile.begin(), scriptFile.end()),
                      std::wstring(linuxFile.begin(), linuxFile.end()),
                      std::wstring(result.begin(), result.end())}))
        return std::string();
    // Polls every 50 ms for up to 180,000 ms. The child process itself is never waited on.
    for (const ULONGLONG end = ::GetTickCount64() + 180000; ::GetTickCount64() < end; ::Sleep(50))
    {
        const std::string answer = ReadFile(windowsResult);
        if (!answer.empty())
        {
            ::DeleteFileW(windowsResult.c_str());
            ::DeleteFileW((L"Z:" + std::wstring(scriptFile.begin(), scriptFile.end())).c_str());
            // The result and script files are deleted only on success. After a timeout they stay
            // behind.
            return answer;
        }
    }
    return std::string();
}

} // namespace

BENCHMARK("config: SHA-1 of 256 MiB")
{
    // 256 << 20 = 268,435,456 bytes.
    const size_t size = size_t(256) << 20;
    std::vector<unsigned char> data(size);
    // An xorshift generator with a fixed seed. Each byte takes the low 8 bits of the state, so
    // every run hashes the same data.
    unsigned int x = 2463534242u;
    for (unsigned char& b : data)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    std::vector<unsigned char> hash;
    std::string raw;
    const double lib =
        bench::BestOf(3, [&] { ostrand::CalculateSHA1HashValue(data.data(), data.size(), hash); });
    const double base = bench::BestOf(3, [&] { raw = RawCryptoSha1(data); });
    const std::string digest = Hex(hash.data(), hash.size());
    // A mismatch is printed, but the timings are still reported.
    if (digest != raw)
        std::printf("  MISMATCH: %s against %s\n", digest.c_str(), raw.c_str());
    // Decimal megabytes: 268.4 for this buffer.
    const double mb = size / 1e6;
    bench::Report("CalculateSHA1HashValue 256 MiB", lib, base, "raw CryptoAPI calls");
    std::printf("CalculateSHA1HashValue: %.0f MB/s, raw CryptoAPI: %.0f MB/s\n", mb / lib, mb / base);

    const std::string linuxFile =
        "/tmp/ostrand-bench-sha1-" + std::to_string(::GetCurrentProcessId()) + ".bin";
    const std::wstring windowsFile = L"Z:" + std::wstring(linuxFile.begin(), linuxFile.end());
    std::ofstream(windowsFile.c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), size);
    const std::string answer = TimeSha1sum(linuxFile);
    ::DeleteFileW(windowsFile.c_str());
    // atof reads the leading seconds of "seconds digest". An empty or unparsable answer gives 0
    // and ends the benchmark with the message below.
    const double seconds = answer.empty() ? 0 : std::atof(answer.c_str());
    if (seconds <= 0)
    {
        std::printf(
            "sha1sum: no answer from the host (is python3 at OSTRAND_PYTHON3 or /usr/bin/python3?)\n");
        return;
    }
    // The digest is the text after the first space, compared with the library's digest.
    if (answer.substr(answer.find(' ') + 1) != digest)
        std::printf("  MISMATCH with sha1sum: %s\n", answer.c_str());
    std::printf("sha1sum (Linux, same bytes, includes reading the cached file): %.0f MB/s\n", mb / seconds);
    bench::Report("CalculateSHA1HashValue 256 MiB", lib, seconds, "sha1sum (Linux)");
}

BENCHMARK("config: command line of 1,000 arguments")
{
    // The program name plus 500 option/value pairs gives 1,001 arguments. Every third value is
    // quoted and contains spaces. For i = 0 this appends -option0 "a value with spaces 0", and for
    // i = 1 it appends -option1 value1.
    std::wstring text = L"C:\\Program Files\\Survey\\survey.exe";
    for (int i = 0; i < 500; ++i)
        text += L" -option" + std::to_wstring(i) + (i % 3 == 0 ? L" \"a value with spaces " : L" value") +
                std::to_wstring(i) + (i % 3 == 0 ? L"\"" : L"");
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(text.c_str(), &count);
    if (argv == NULL || count != 1001)
    {
        std::printf("  CommandLineToArgvW gave %d arguments\n", count);
        return;
    }
    // The copy ends with a NULL entry, as an argv array does.
    std::vector<wchar_t*> args(argv, argv + count);
    args.push_back(NULL);
    size_t parsed = 0;
    const double lib = bench::BestOf(50,
                                     [&]
                                     {
                                         // Constructed inside the timed run, so parsing is
                                         // included in the time.
                                         const ostrand::CCommandLineParser parser(args.data(), NULL);
                                         parsed = parser.GetAllCommandLineArguments().size();
                                     });
    const double base = bench::BestOf(50,
                                      [&]
                                      {
                                          int n = 0;
                                          // The baseline splits the same text on each run and
                                          // frees the result with LocalFree, as CommandLineToArgvW
                                          // requires.
                                          wchar_t** split = ::CommandLineToArgvW(text.c_str(), &n);
                                          bench::Keep(split);
                                          ::LocalFree(split);
                                      });
    ::LocalFree(argv);
    // 500 is one entry for each -optionN.
    if (parsed != 500)
        std::printf("  MISMATCH: %u parameters\n", unsigned(parsed));
    bench::Report("CCommandLineParser on 1,000 arguments", lib, base, "CommandLineToArgvW (same text)");
}
