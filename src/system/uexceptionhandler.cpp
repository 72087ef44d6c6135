/*
 * Failures that nothing below has handled end here: they are dumped to the log, then passed to an
 * installed callback. HandleApplicationException prefers the installed handler and falls back to
 * HandleException, which logs before it calls the shower, so a failing dialog still leaves a dump.
 * One mutex guards both callbacks.
 */
#include "uexceptionhandler.h"

#include "uexception.h"
#include "ulogfile.h"

#include <mutex>

namespace pelvaro {

namespace {
std::mutex g_showerMutex;
ErrorDialogShower g_shower;
ApplicationExceptionHandler g_appHandler;
} // namespace

void LogException(const QString &text, const std::exception &e) noexcept
{
    try {
        auto &log = TLogFile::Instance();
        log.Log(QStringLiteral("Exception dump begin"), TLogLevel::Error);
        if (auto *app = dynamic_cast<const ApplicationException *>(&e)) {
            const auto &inner = app->InnerMessages();
            // Entry 0 is the exception caught directly, so the walk runs backwards: message M with
            // entries A, B, C is logged as C, B, A, M.
            for (auto it = inner.rbegin(); it != inner.rend(); ++it)
                log.Log(it->message, TLogLevel::Error);
        }
        log.Log(ExceptionMessage(e), TLogLevel::Error);
        log.Log(text, TLogLevel::Error);
        log.Log(QStringLiteral("Exception dump end"), TLogLevel::Error);
    } catch (...) {
        // the dump never raises
    }
}

void HandleException(const QString &text, const std::exception &e, int kind, bool details) noexcept
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    LogException(text, e);
    ErrorDialogShower shower;
    {
        // Copied under the lock but called after its release: a shower that installs another one
        // would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(g_showerMutex);
        shower = g_shower;
    }
    if (!shower)
        return;
    try {
        shower(text, &e, kind, details);
    } catch (...) {
    }
}

void SetErrorDialogShower(ErrorDialogShower shower)
{
    std::lock_guard lock(g_showerMutex);
    g_shower = std::move(shower);
}

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler)
{
    std::lock_guard lock(g_showerMutex);
    g_appHandler = std::move(handler);
}

void HandleApplicationException(const std::exception &e) noexcept
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    ApplicationExceptionHandler handler;
    {
        std::lock_guard lock(g_showerMutex);
        handler = g_appHandler;
    }
    if (!handler) {
        HandleException(QString(), e, 0, true);
        return;
    }
    try {
        // An exception leaving this noexcept function would terminate the process, so whatever the
        // handler throws must stop here.
        handler(e);
    } catch (const std::exception &inner) {
        // a handler that fails still leaves the dump in the log
        LogException(QString(), inner);
    } catch (...) {
    }
}

} // namespace pelvaro
