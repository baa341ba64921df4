#include "internal/platform.h"
#include "internal/Worker.h"

#include <ostrand/errors/Exception.h>

#include <exception>

namespace ostrand
{
namespace detail
{

namespace
{
const DWORD kEndTimeout = 5000; // ms; the end of a thread that was ended from outside
} // namespace

bool LoaderLockHeld()
{
    // The loader lock is the critical section that the process environment block (at gs:0x60 of the
    // thread environment block) points to at 0x110; x64 Windows has kept both offsets since its first
    // version, and Wine keeps the same layout. Its owner field holds the owning thread's identifier.
    const BYTE* peb = NULL;
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
    const size_t kLoaderLockOffset = 0x110;
    const RTL_CRITICAL_SECTION* lock =
        *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
    return lock != NULL &&
           reinterpret_cast<ULONG_PTR>(lock->OwningThread) == static_cast<ULONG_PTR>(::GetCurrentThreadId());
}

CWorker::CWorker()
    : m_evStop(NULL, TRUE, FALSE, NULL), m_evParked(NULL, TRUE, FALSE, NULL),
      m_evHold(NULL, TRUE, FALSE, NULL), m_nState(Starting), m_bPark(false), m_bLastPassRun(false),
      m_pRoutine(NULL), m_pContext(NULL), m_dwInterval(INFINITE), m_nPriority(THREAD_PRIORITY_NORMAL)
{
}

CWorker::~CWorker()
{
    Stop();
}

void CWorker::Start(Routine routine, void* context, DWORD interval, int priority)
{
    Stop();
    m_pRoutine = routine;
    m_pContext = context;
    m_dwInterval = interval;
    m_nPriority = priority;
    m_bPark = false;
    m_bLastPassRun = false;
    m_nState = Starting;
    m_evStop.Reset();
    m_evParked.Reset();
    m_Thread.Create(ThreadRoutine, this);
}

void CWorker::Stop() noexcept
{
    if (!m_Thread.IsCreated())
        return;
    enum
    {
        Nobody,
        CallerLast,
        CallerRescue
    } lastPass = Nobody;
    try
    {
        const HANDLE thread = m_Thread.GetHandle();
        if (::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
            lastPass = CallerRescue; // ended by process exit or by a failed wait
        else if (!LoaderLockHeld())
        {
            m_evStop.Set();
            if (::WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 && !m_bLastPassRun)
                lastPass = CallerLast; // its wait failed: no thread was ended inside a lock
        }
        else if (int starting = Starting; m_nState.compare_exchange_strong(starting, Abandoned))
        {
            // The thread has not reached the library's code yet; it waits in the loader for the lock
            // held here. End it there, and wait for that end, which needs no lock, before the caller
            // goes on (perhaps to unload the library).
            lastPass = CallerLast;
            EndThread();
        }
        else
        {
            m_bPark = true;
            m_evStop.Set();
            const HANDLE parkedOrEnded[] = {m_evParked.GetHandle(), thread};
            const DWORD wait = ::WaitForMultipleObjects(2, parkedOrEnded, FALSE, INFINITE);
            if (wait == WAIT_OBJECT_0)
            {
                lastPass = CallerLast;
                EndThread(); // parked: in a kernel wait, holding nothing
            }
            else if (wait == WAIT_OBJECT_0 + 1)
                lastPass = CallerRescue;
        }
    }
    catch (const CStdException&)
    {
    }
    try
    {
        m_Thread.Close();
    }
    catch (const CStdException&)
    {
    }
    if (lastPass != Nobody)
        RunPass(lastPass == CallerLast ? PassLast : PassRescue);
}

DWORD WINAPI CWorker::ThreadRoutine(void* param)
{
    return static_cast<CWorker*>(param)->Run();
}

void CWorker::EndThread()
{
    m_Thread.Terminate(0);
    // A thread ended from outside runs no loader code, so this wait cannot meet the loader lock; it
    // only makes sure the thread is gone before the library's code may be unmapped.
    ::WaitForSingleObject(m_Thread.GetHandle(), kEndTimeout);
}

DWORD CWorker::Run()
{
    if (int starting = Starting; !m_nState.compare_exchange_strong(starting, Running))
    {
        ::WaitForSingleObject(m_evHold.GetHandle(), INFINITE); // abandoned by Stop, which ends it
        return 1;
    }
    ::SetThreadPriority(::GetCurrentThread(), m_nPriority);
    for (;;)
    {
        const DWORD wait = ::WaitForSingleObject(m_evStop.GetHandle(), m_dwInterval);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_TIMEOUT)
            return 1; // Stop rescues the owner's work
        if (m_bPark)
        {
            // One call signals and waits, so once Stop sees the event this thread runs none of the
            // library's code any more, and the library may be unloaded under it.
            ::SignalObjectAndWait(m_evParked.GetHandle(), m_evHold.GetHandle(), INFINITE, FALSE);
            return 1;
        }
        const bool last = wait == WAIT_OBJECT_0;
        RunPass(last ? PassLast : PassRegular);
        if (last)
        {
            m_bLastPassRun = true;
            return 0;
        }
    }
}

void CWorker::RunPass(EPass pass) noexcept
{
    try
    {
        m_pRoutine(m_pContext, pass);
    }
    catch (const CStdException&)
    {
    }
    catch (const std::exception&)
    {
    }
}

} // namespace detail
} // namespace ostrand
