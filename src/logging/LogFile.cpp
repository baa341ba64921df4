#include "internal/platform.h"
#include <ostrand/logging/LogFile.h>
#include <ostrand/errors/Exception.h>

#include <shlobj.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "LogFilePath.h"
#include "internal/ScopedLock.h"
#include "internal/Worker.h"

namespace ostrand
{

namespace
{
const DWORD kWakeInterval = 100; // ms between the worker's passes
const size_t kDumpBytesPerLine = 32;
// The worker hands the file blocks gathered into writes of about this size.
const size_t kWriteChunk = 256 * 1024;

const char kHexDigits[] = "0123456789ABCDEF";

// Per byte value: its hex cell "XX " followed by one more space, and its printable character (what
// isgraph gives in the default locale: 0x21..0x7E as themselves, everything else as "."). A cell is
// stored with one spare space so that it can be copied as one word; the spare lands where the next
// cell or the spaces after the hex column go.
template <class Ch> struct DumpTables
{
    Ch cell[256][4];
    Ch printable[256];
    DumpTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            cell[i][0] = Ch(kHexDigits[i >> 4]);
            cell[i][1] = Ch(kHexDigits[i & 15]);
            cell[i][2] = Ch(' ');
            cell[i][3] = Ch(' ');
            printable[i] = (i >= 0x21 && i <= 0x7E) ? Ch(i) : Ch('.');
        }
    }
};

template <class Ch> const DumpTables<Ch>& Tables()
{
    static const DumpTables<Ch> tables;
    return tables;
}

// A line length beyond the data and beyond this many positions asks for no line breaks: the one line is
// then as wide as the data, not padded to a width no text could hold (SIZE_MAX, UINT_MAX ...).
const size_t kMaxPaddedLine = 4096;

size_t LineLength(size_t size, size_t perLine)
{
    if (perLine == 0)
        return 1;
    return perLine > size && perLine > kMaxPaddedLine ? size : perLine;
}

// The characters of the dump; std::length_error when that count does not fit in a size_t.
size_t DumpSize(size_t size, size_t perLine)
{
    const size_t lines = size / perLine + (size % perLine != 0);
    if (perLine > (SIZE_MAX - 7) / 3)
        throw std::length_error("dump too long");
    const size_t lineChars = 1 + 3 * perLine + 4 + 2; // and the printable column, counted in `size`
    if (lines > (SIZE_MAX - size) / lineChars)
        throw std::length_error("dump too long");
    return lines * lineChars + size;
}

// Writes the dump of `size` bytes into `out`, which has room for DumpSize(size, perLine) characters.
// One routine serves the wide text of Bin2Text and the UTF-8 bytes that the worker writes.
template <class Ch> void WriteDump(const unsigned char* data, size_t size, size_t perLine, Ch* out)
{
    const DumpTables<Ch>& t = Tables<Ch>();
    while (size > 0)
    {
        const size_t n = size < perLine ? size : perLine;
        *out++ = Ch(' ');
        for (size_t i = 0; i < n; ++i, out += 3)
            std::memcpy(out, t.cell[data[i]], sizeof(t.cell[0]));
        for (size_t i = 3 * n; i < 3 * perLine + 4; ++i)
            *out++ = Ch(' ');
        for (size_t i = 0; i < n; ++i)
            out[i] = t.printable[data[i]];
        out += n;
        out[0] = Ch('\r');
        out[1] = Ch('\n');
        out += 2;
        data += n;
        size -= n;
    }
}

void AppendUnsigned(std::string& s, unsigned long value, unsigned minDigits, unsigned base = 10)
{
    char digits[16];
    unsigned n = 0;
    do
    {
        digits[n++] = kHexDigits[value % base];
        value /= base;
    } while (value != 0);
    while (n < minDigits)
        digits[n++] = '0';
    while (n > 0)
        s += digits[--n];
}

void AppendLiteral(std::string& s, const char* text)
{
    s.append(text, std::strlen(text));
}

// "2024/3/7, 09:05:02.045"
void AppendTimeStamp(std::string& s, const SYSTEMTIME& t)
{
    AppendUnsigned(s, t.wYear, 0);
    s += '/';
    AppendUnsigned(s, t.wMonth, 0);
    s += '/';
    AppendUnsigned(s, t.wDay, 0);
    AppendLiteral(s, ", ");
    AppendUnsigned(s, t.wHour, 2);
    s += ':';
    AppendUnsigned(s, t.wMinute, 2);
    s += ':';
    AppendUnsigned(s, t.wSecond, 2);
    s += '.';
    AppendUnsigned(s, t.wMilliseconds, 3);
}

// Appends the UTF-8 block of one entry; false when the entry gives no block.
bool FormatBlock(std::string& s, const CLogFile::LogEntry& e)
{
    switch (e.m_eType)
    {
    case CLogFile::EntryText:
    {
        std::string text;
        if (!e.m_strText.empty())
        {
            text = ustring::WideCharToMultiByte(e.m_strText, CP_UTF8, 0);
            if (text.empty())
                return false; // the text cannot be converted: the block is lost
        }
        AppendLiteral(s, "Text Event, ");
        AppendTimeStamp(s, e.m_Time);
        AppendLiteral(s, "\r\n");
        s += text;
        AppendLiteral(s, "\r\n\r\n");
        return true;
    }
    case CLogFile::EntrySent:
    case CLogFile::EntryReceived:
    {
        // The count is shown as an unsigned 32-bit number.
        const unsigned long count = static_cast<unsigned long>(e.m_aData.size() & 0xFFFFFFFFu);
        AppendLiteral(s, e.m_bSync ? "SYNC" : "ASYNC");
        AppendLiteral(s, e.m_eType == CLogFile::EntrySent ? " WRITE" : " READ");
        AppendLiteral(s, " request completed: ");
        AppendUnsigned(s, count, 0);
        AppendLiteral(s, " (0x");
        AppendUnsigned(s, count, 0, 16);
        AppendLiteral(s, ") bytes, ");
        AppendTimeStamp(s, e.m_Time);
        AppendLiteral(s, "\r\n");
        const size_t at = s.size();
        s.resize(at + DumpSize(e.m_aData.size(), kDumpBytesPerLine));
        WriteDump(e.m_aData.data(), e.m_aData.size(), kDumpBytesPerLine, &s[at]);
        AppendLiteral(s, "\r\n");
        return true;
    }
    }
    return false;
}

bool HasPathSeparator(const wchar_t* name)
{
    for (; *name != L'\0'; ++name)
        if (*name == L'\\' || *name == L'/')
            return true;
    return false;
}
} // namespace

// The worker's passes: each takes the queue out under the lock and formats and writes it outside. The
// buffers are kept across passes so that their storage is reused: the queue and the batch swap places.
struct CLogFile::CWriter
{
    detail::CWorker worker;
    std::vector<LogEntry> batch;
    std::string text;
    std::vector<size_t> ends;

    static void Pass(void* context, detail::CWorker::EPass pass);
    // Writes the formatted blocks of one pass; `ends` holds the end offset of every block in `text`.
    void WriteBlocks(CLogFile& log);
};

void CLogFile::CWriter::Pass(void* context, detail::CWorker::EPass pass)
{
    CLogFile& log = *static_cast<CLogFile*>(context);
    CWriter& w = *log.m_pWriter;
    // A rescue runs after the process has ended the worker and maybe a producer inside the lock; then
    // the queue cannot be trusted and is left alone.
    if (!log.m_csQueue.Lock(pass != detail::CWorker::PassRescue))
        return;
    log.m_aQueue.swap(w.batch);
    log.m_csQueue.Unlock();
    // Nothing may leave the pass: a failure here loses what it was formatting, no more.
    try
    {
        w.text.clear();
        w.ends.clear();
        for (const LogEntry& entry : w.batch)
        {
            if (FormatBlock(w.text, entry))
                w.ends.push_back(w.text.size());
            if (w.text.size() >= kWriteChunk)
            {
                w.WriteBlocks(log);
                w.text.clear();
                w.ends.clear();
            }
        }
        w.WriteBlocks(log);
    }
    catch (const std::exception&)
    {
    }
    w.batch.clear();
    if (w.text.capacity() > 4 * kWriteChunk)
        std::string().swap(w.text);
}

void CLogFile::CWriter::WriteBlocks(CLogFile& log)
{
    if (text.empty())
        return;
    // Blocks go out together; when that write fails, each block not yet fully in the file is tried on
    // its own, so a failure costs only the blocks that really cannot be written.
    unsigned __int64 written = 0;
    if (log.Write(text.data(), text.size(), &written))
        return;
    size_t begin = 0;
    for (size_t end : ends)
    {
        if (begin >= written)
            log.Write(text.data() + begin, end - begin, NULL);
        begin = end;
    }
}

ustring detail::LogFilePath(const wchar_t* fileName)
{
    ustring path;
    if (fileName != NULL && !HasPathSeparator(fileName))
    {
        ustring folder;
        CFile::GetSpecialFolderPath(CSIDL_PERSONAL, folder);
        folder += L"\\_Debug";
        ::CreateDirectoryW(folder.c_str(), NULL); // usually there already
        CFile::MakePath(path, NULL, folder, fileName, NULL);
    }
    else
        path = fileName;
    return path;
}

CLogFile::CLogFile() : m_pWriter(std::make_unique<CWriter>()) {}

CLogFile::~CLogFile()
{
    Close();
}

bool CLogFile::Open(const wchar_t* fileName)
{
    Close();
    try
    {
        const ustring path = detail::LogFilePath(fileName);
        m_File.Open(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL,
                    false);
        m_File.Seek(0, FILE_END);
        m_pWriter->worker.Start(&CWriter::Pass, this, kWakeInterval, THREAD_PRIORITY_LOWEST);
        return true;
    }
    catch (const CStdException&)
    {
        Close();
        return false;
    }
}

void CLogFile::Close()
{
    m_pWriter->worker.Stop(); // its last pass writes what is queued
    try
    {
        m_File.Close();
    }
    catch (const CStdException&)
    {
    }
}

void CLogFile::AddData(EEntryType type, const void* data, size_t size, bool sync)
{
    LogEntry entry;
    entry.m_eType = type;
    entry.m_bSync = sync;
    ::GetLocalTime(&entry.m_Time);
    if (data != NULL && size > 0)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        entry.m_aData.assign(bytes, bytes + size);
    }
    AddEntry(std::move(entry));
}

void CLogFile::LogSentData(const void* data, size_t size, bool sync)
{
    AddData(EntrySent, data, size, sync);
}

void CLogFile::LogReceivedData(const void* data, size_t size, bool sync)
{
    AddData(EntryReceived, data, size, sync);
}

void CLogFile::LogText(const wchar_t* format, va_list args)
{
    LogEntry entry;
    entry.m_eType = EntryText;
    entry.m_bSync = true;
    ::GetLocalTime(&entry.m_Time);
    try
    {
        entry.m_strText.vsprintf(format, args);
    }
    catch (const std::invalid_argument&)
    {
        return; // a logging call does not fail the I/O that it records
    }
    AddEntry(std::move(entry));
}

void CLogFile::LogText(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogText(format, args);
    va_end(args);
}

ustring CLogFile::Bin2Hex(const void* data, size_t size)
{
    ustring hex;
    if (data == NULL || size == 0)
        return hex;
    if (size > hex.max_size() / 3)
        throw std::length_error("hex text too long");
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    hex.assign(3 * size - 1, L' ');
    wchar_t* out = hex.data();
    for (size_t i = 0; i < size; ++i, out += 3)
    {
        out[0] = kHexDigits[bytes[i] >> 4];
        out[1] = kHexDigits[bytes[i] & 15];
    }
    return hex;
}

ustring CLogFile::Bin2Text(const std::vector<unsigned char>& data, size_t bytesPerLine)
{
    ustring text;
    if (data.empty())
        return text;
    bytesPerLine = LineLength(data.size(), bytesPerLine);
    text.resize(DumpSize(data.size(), bytesPerLine));
    WriteDump(data.data(), data.size(), bytesPerLine, text.data());
    return text;
}

void CLogFile::AddEntry(LogEntry&& entry)
{
    detail::CScopedLock lock(m_csQueue);
    m_aQueue.push_back(std::move(entry));
}

bool CLogFile::Write(const char* bytes, size_t size, unsigned __int64* written)
{
    if (written != NULL)
        *written = 0;
    if (!m_File.IsCreated())
        return false;
    try
    {
        unsigned __int64 transferred = 0;
        const bool done = m_File.Write(bytes, size, transferred, NULL);
        if (written != NULL)
            *written = transferred;
        return done && transferred == size;
    }
    catch (const CStdException&)
    {
        return false;
    }
}

} // namespace ostrand
