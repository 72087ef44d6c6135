// Destructors of a plug-in's thread-local objects, kept by the plug-in itself.
//
// The C++ runtime hands a thread_local object's destructor to the C library,
// which then keeps the whole library loaded until the thread that touched the
// object ends: a plug-in that ran on the station's main thread would stay mapped
// for good, with all its static state, after every unload. Every plug-in module
// defines the runtime's registration function itself (the linker binds the
// module's own calls to it), so the destructors run when their thread ends or,
// for the threads still alive, when the module is unloaded; the library goes
// away with dlclose.

#include <pthread.h>

#include <cstdlib>
#include <mutex>

namespace {

struct TExitEntry
{
    void (*destructor)(void *);
    void *object;
    TExitEntry *next;
};

// One list per thread; the threads' lists are chained so the unload finds them.
struct TThreadExits
{
    TExitEntry *entries = nullptr;
    TThreadExits *previous = nullptr;
    TThreadExits *next = nullptr;
};

std::mutex g_mutex;
TThreadExits *g_threads = nullptr;
pthread_key_t g_key;
bool g_keyMade = false;

void Unchain(TThreadExits *exits)
{
    if (exits->previous)
        exits->previous->next = exits->next;
    else
        g_threads = exits->next;
    if (exits->next)
        exits->next->previous = exits->previous;
}

// Newest first, as the runtime would.
void RunAndFree(TThreadExits *exits)
{
    while (TExitEntry *entry = exits->entries) {
        exits->entries = entry->next;
        entry->destructor(entry->object);
        std::free(entry);
    }
    std::free(exits);
}

void ThreadEnded(void *value)
{
    auto *exits = static_cast<TThreadExits *>(value);
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        Unchain(exits);
    }
    RunAndFree(exits);
}

// At unload, before the module's static objects go (as at a thread's end): the
// calling thread's objects are destroyed; those of threads still running stay as
// they are (their memory is that thread's), and no thread's end calls into the
// unloaded code.
__attribute__((destructor)) void ModuleUnloading()
{
    TThreadExits *own = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_keyMade)
            return;
        own = static_cast<TThreadExits *>(pthread_getspecific(g_key));
        if (own)
            Unchain(own);
        for (TThreadExits *t = g_threads; t;) {
            TThreadExits *next = t->next;
            while (TExitEntry *entry = t->entries) {
                t->entries = entry->next;
                std::free(entry);
            }
            std::free(t);
            t = next;
        }
        g_threads = nullptr;
        pthread_key_delete(g_key);
        g_keyMade = false;
    }
    if (own)
        RunAndFree(own);
}

} // namespace

extern "C" __attribute__((visibility("hidden"))) int __cxa_thread_atexit(void (*destructor)(void *), void *object,
                                                                        void *)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_keyMade) {
        if (pthread_key_create(&g_key, ThreadEnded) != 0)
            std::abort();
        g_keyMade = true;
    }
    auto *exits = static_cast<TThreadExits *>(pthread_getspecific(g_key));
    if (!exits) {
        exits = static_cast<TThreadExits *>(std::calloc(1, sizeof(TThreadExits)));
        if (!exits)
            std::abort();
        exits->next = g_threads;
        if (g_threads)
            g_threads->previous = exits;
        g_threads = exits;
        pthread_setspecific(g_key, exits);
    }
    auto *entry = static_cast<TExitEntry *>(std::malloc(sizeof(TExitEntry)));
    if (!entry)
        std::abort();
    *entry = {destructor, object, exits->entries};
    exits->entries = entry;
    return 0;
}
