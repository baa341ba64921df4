// The members of CPhoenixSingleton, for the library sources that instantiate it.
#pragma once

#include <ostrand/localization/PhoenixSingleton.h>
#include <ostrand/system/Object.h>

#include <cstdlib>
#include <memory>

namespace ostrand
{

template <class T> std::atomic<T*> CPhoenixSingleton<T>::m_ptr(nullptr);

template <class T> T& CPhoenixSingleton<T>::Ref()
{
    T* instance = m_ptr.load(std::memory_order_acquire);
    if (instance != nullptr)
        return *instance;
    MakeInstance();
    instance = m_ptr.load(std::memory_order_acquire);
    if (instance != nullptr)
        return *instance;
    static T fake;
    return fake;
}

template <class T> void CPhoenixSingleton<T>::MakeInstance()
{
    try
    {
        static CMutex mtx(NULL, FALSE, NULL);
        mtx.Lock(INFINITE);
        struct Unlock
        {
            CMutex& mutex;
            ~Unlock()
            {
                try
                {
                    mutex.Unlock();
                }
                catch (...)
                {
                }
            }
        } unlock{mtx};
        if (m_ptr.load(std::memory_order_acquire) != nullptr)
            return;
        std::unique_ptr<T> made(new T);
        // Registered before the instance is published: if the exit list is full the instance is not
        // made at all and Ref() falls back to the stand-in.
        if (std::atexit(KillPhoenixSingleton) != 0)
            return;
        m_ptr.store(made.release(), std::memory_order_release);
    }
    catch (...)
    {
        // No mutex or no memory: Ref() returns the stand-in instead.
    }
}

template <class T> void CPhoenixSingleton<T>::KillPhoenixSingleton()
{
    delete m_ptr.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace ostrand
