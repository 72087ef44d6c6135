#pragma once

// A shared library the station opens by its name on first use, not at its
// start: the network transfers' and the printer queries' libraries (with the
// dozens of libraries they need in turn) are not loaded before the first screen
// shows, only when a transfer or a printer query runs.
//
// The functions of such a library are defined in the station under their own
// names (so the callers include the library's header and call it as before)
// and forward to the library through Function. A library or function that
// cannot be found is reported once in the log and makes Function return
// nullptr; the forwarding function then returns the library's own failure
// value, which the callers already handle.

#include <mutex>
#include <string>

namespace pelvaro {

class TLazyLibrary
{
public:
    // soname: the file name the dynamic loader looks up ("libcurl.so.4").
    explicit TLazyLibrary(const char *soname);
    TLazyLibrary(const TLazyLibrary &) = delete;
    TLazyLibrary &operator=(const TLazyLibrary &) = delete;

    // Opens the library once (any thread); true when it is loaded.
    bool Load();
    // The address of a function of the library, nullptr when the library or
    // the function is missing.
    void *Symbol(const char *name);
    template <class F>
    F *Function(const char *name)
    {
        return reinterpret_cast<F *>(Symbol(name));
    }
    // Why the library or a function is missing; empty while nothing failed.
    std::string Error() const;
    const char *Soname() const { return m_soname; }

private:
    const char *m_soname;
    std::once_flag m_once;
    void *m_handle = nullptr;
    mutable std::mutex m_errorMutex;
    std::string m_error;
};

} // namespace pelvaro

// The function of the library's own header named `name`, from the lazy library
// `library` (an expression: a function returning the library), looked up once
// per call site; nullptr when it is missing.
#define PELVARO_LAZY_FUNCTION(library, name)                                                                           \
    ([] {                                                                                                              \
        static auto *const f = (library).Function<decltype(name)>(#name);                                              \
        return f;                                                                                                      \
    }())
