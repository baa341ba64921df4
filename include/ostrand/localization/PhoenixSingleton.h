// A process-wide instance that is made on first use, destroyed when the library is unloaded, and made
// again if it is used after that.
//
// Classes in this file: CPhoenixSingleton.
//
// The library instantiates and exports CPhoenixSingleton<CTranslator>, CPhoenixSingleton<CContextHelp>
// and CPhoenixSingleton<CGUIFonts> (the fonts of the caption bars); the members are defined inside the
// library only, so no other instantiation can be used.
//
// Threads: the first Ref() calls are serialised by a mutex; once made, the instance is returned without
// a lock. The destruction at unload takes no lock and waits for nothing (it runs under the loader
// lock). After that destruction a later Ref() makes a fresh, default-constructed instance: the object
// rises again instead of leaving a dangling reference.
#pragma once

#include <ostrand/platform.h>

#include <atomic>

namespace ostrand
{

class CPhoenixSingletonPeer;

template <class T> class OSTRAND_API CPhoenixSingleton
{
public:
    // The instance, made on first need. Never throws: when the instance cannot be made (no memory),
    // a function-local default-constructed T stands in for it.
    static T& Ref();

private:
    friend class CPhoenixSingletonPeer;

    // Makes the instance under the mutex unless another thread made it first, and registers its
    // destruction on the library's exit list.
    static void MakeInstance();
    static void KillPhoenixSingleton();

    static std::atomic<T*> m_ptr;
};

} // namespace ostrand
