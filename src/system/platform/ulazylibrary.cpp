/*
 * Loads a shared library on first use and looks up its functions by name. Symbol calls Load
 * itself, so callers need no order; failures yield null or false, are logged, and leave their text
 * for Error.
 */
#include "ulazylibrary.h"

#include "system/ulogfile.h"

#include <QString>

#include <dlfcn.h>

namespace pelvaro {

TLazyLibrary::TLazyLibrary(const char *soname) : m_soname(soname) {}

bool TLazyLibrary::Load()
{
    // The attempt is made once even with several threads calling; a failed load is not retried,
    // and later calls just return false.
    std::call_once(m_once, [this] {
        // Global, so that plug-ins and Qt's own plug-ins that need the same
        // library find this copy.
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle) {
            const char *why = ::dlerror();
            const std::string text = std::string(m_soname) + " cannot be loaded: " + (why ? why : "unknown error");
            {
                // The lock covers only the text, not the logging. Error returns the latest
                // failure, which a later success does not clear.
                std::lock_guard<std::mutex> lock(m_errorMutex);
                m_error = text;
            }
            LogError(QString::fromLocal8Bit(text.c_str()));
        }
    });
    return m_handle != nullptr;
}

void *TLazyLibrary::Symbol(const char *name)
{
    if (!Load())
        return nullptr;
    void *address = ::dlsym(m_handle, name);
    if (!address) {
        const std::string text = std::string(m_soname) + " has no function " + name;
        {
            std::lock_guard<std::mutex> lock(m_errorMutex);
            m_error = text;
        }
        LogError(QString::fromLocal8Bit(text.c_str()));
    }
    return address;
}

std::string TLazyLibrary::Error() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

} // namespace pelvaro
