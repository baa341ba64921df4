// The one shape of a worker thread that the library starts for an object of its own.
//
// A CWorker runs its owner's routine on a thread of its own: once per interval (or only when asked to
// stop, with an interval of INFINITE) as a regular pass, and once more as the last pass when the owner
// stops it, so that whatever the owner queued before Stop is handled before Stop returns. The owner
// keeps the state; the routine gets the owner's context and the kind of pass.
//
// Stop never waits for a thread while the calling thread holds the loader lock (DllMain, the exit list
// and static destructors of a DLL: a thread cannot end while another holds that lock, so such a wait
// never returns). What Stop does instead:
//
//   the worker runs, no loader lock held     sets the stop event and joins the thread, which runs the
//                                            last pass itself;
//   the worker runs, the loader lock held    (FreeLibrary of the DLL) asks the worker to park, waits
//                                            only for a pass already in progress to end (a pass must
//                                            never need the loader lock), ends the parked thread, which
//                                            then sits in a kernel wait and holds nothing, and runs the
//                                            last pass on the calling thread; a thread that is still
//                                            starting (it waits in the loader for that very lock) is
//                                            ended where it waits;
//   the worker can no longer run             (process exit ended it) runs the routine with PassRescue
//                                            on the calling thread; a worker whose wait failed leaves
//                                            its last pass to the calling thread as well.
//
// A rescue pass must not block on a lock that a thread ended by process exit may hold: it takes its
// locks with a try and gives up what it cannot reach.
//
// Failures: Start throws CWinException ("CreateThread"). Stop never throws; nothing thrown by the
// routine leaves the worker or Stop. The worker ends early, leaving its owner's work for Stop, only when
// the wait on its stop event fails.
//
// Threads: Start and Stop are called by the owner, never concurrently; the routine's regular passes run
// on the worker, its last pass on the worker or on the thread that calls Stop, never two at a time.
#pragma once

#include <ostrand/platform.h>
#include <ostrand/system/Object.h>
#include <ostrand/system/Thread.h>

#include <atomic>

namespace ostrand
{
namespace detail
{

class CWorker
{
public:
    enum EPass
    {
        PassRegular, // on the worker, after each interval
        PassLast,    // after Stop was called: handle everything queued
        PassRescue   // on the calling thread after the worker was ended from outside: try locks only
    };
    typedef void (*Routine)(void* context, EPass pass);

    CWorker();
    // Stops a running worker.
    ~CWorker();

    // Starts the thread at `priority` (THREAD_PRIORITY_...). A worker already running is stopped first.
    void Start(Routine routine, void* context, DWORD interval, int priority);
    // Ends the worker after its last pass (see above); harmless when it is not running.
    void Stop() noexcept;
    bool IsRunning() const { return m_Thread.IsCreated(); }

    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

private:
    static DWORD WINAPI ThreadRoutine(void* param);
    DWORD Run();
    void RunPass(EPass pass) noexcept;
    void EndThread(); // terminates the thread, which must hold nothing, and waits for its end

    enum EState
    {
        Starting, // created, not yet in Run
        Running,  // in Run
        Abandoned // Stop took over before Run began: Run must not touch anything
    };

    CEvent m_evStop;   // manual reset: set by Stop
    CEvent m_evParked; // manual reset: set by the worker as it parks
    CEvent m_evHold;   // never set: the parked worker waits on it
    CThread m_Thread;
    std::atomic<int> m_nState;        // EState
    std::atomic<bool> m_bPark;        // Stop asks the worker to park instead of running its last pass
    std::atomic<bool> m_bLastPassRun; // the worker has run its last pass
    Routine m_pRoutine;
    void* m_pContext;
    DWORD m_dwInterval;
    int m_nPriority;
};

// True when the calling thread holds the loader lock: it runs DllMain, or the exit list or static
// destructors of a DLL, or the process is ending.
bool LoaderLockHeld();

} // namespace detail
} // namespace ostrand
