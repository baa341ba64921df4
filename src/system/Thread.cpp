/*
 * CThread adds the thread id to a CHandle. Create closes any earlier thread handle, starts the new
 * thread, and stores its handle and id. Close and Terminate both clear the id. The query and
 * control methods throw on any failure that the API reports.
 */
#include "internal/platform.h"

#include <ostrand/system/Thread.h>

#include "internal/throw.h"

namespace ostrand
{

CThread::CThread() : CHandle(NULL), m_dwThreadId(0) {}

void CThread::Create(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    Create(NULL, 0, routine, parameter, 0);
}

void CThread::Create(SECURITY_ATTRIBUTES* sa, unsigned __int64 stackSize, LPTHREAD_START_ROUTINE routine,
                     void* parameter, DWORD flags)
{
    // Calling Create again on a running CThread only closes the old handle; the old thread keeps
    // running.
    Close();
    DWORD id = 0;
    HANDLE h = ::CreateThread(sa, static_cast<SIZE_T>(stackSize), routine, parameter, flags, &id);
    if (h == NULL)
        OSTRAND_THROW_LAST_ERROR(L"CreateThread");
    SetHandle(h);
    m_dwThreadId = id;
}

void CThread::Close()
{
    m_dwThreadId = 0;
    CHandle::Close();
}

DWORD CThread::GetExitCode() const
{
    DWORD code = 0;
    OSTRAND_CHECK_BOOL(::GetExitCodeThread(GetHandle(), &code), L"GetExitCodeThread");
    return code;
}

int CThread::GetPriority() const
{
    const int priority = ::GetThreadPriority(GetHandle());
    if (priority == THREAD_PRIORITY_ERROR_RETURN)
        OSTRAND_THROW_LAST_ERROR(L"GetThreadPriority");
    return priority;
}

void CThread::SetThreadPriority(int priority)
{
    OSTRAND_CHECK_BOOL(::SetThreadPriority(GetHandle(), priority), L"SetThreadPriority");
}

DWORD CThread::Suspend()
{
    const DWORD previous = ::SuspendThread(GetHandle());
    // SuspendThread returns (DWORD)-1 on failure and otherwise the previous suspend count, for
    // example 0 for a thread that was running.
    if (previous == static_cast<DWORD>(-1))
        OSTRAND_THROW_LAST_ERROR(L"SuspendThread");
    return previous;
}

DWORD CThread::Resume()
{
    const DWORD previous = ::ResumeThread(GetHandle());
    if (previous == static_cast<DWORD>(-1))
        OSTRAND_THROW_LAST_ERROR(L"ResumeThread");
    return previous;
}

void CThread::Terminate(DWORD exitCode)
{
    // The id is cleared before the call, even if it then fails. The handle stays open until Close.
    m_dwThreadId = 0;
    OSTRAND_CHECK_BOOL(::TerminateThread(GetHandle(), exitCode), L"TerminateThread");
}

} // namespace ostrand
