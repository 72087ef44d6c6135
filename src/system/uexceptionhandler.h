#pragma once

// The top of the exception chain: the log dump and the error dialog.
//
// LogException writes, at level Error: "Exception dump begin", the chain from the
// root cause up, the exception's own message, the given text (a line even when
// empty) and "Exception dump end". It never raises.
// HandleException writes that dump and shows the error dialog. The silent abort
// (EAbort) is neither logged nor shown.

#include <QString>
#include <exception>
#include <functional>

namespace pelvaro {

void LogException(const QString &text, const std::exception &e) noexcept;

// kind 1 shows the warning picture, anything else the error picture.
void HandleException(const QString &text, const std::exception &e, int kind = 0, bool details = true) noexcept;

// Who shows the error dialog. The widgets layer installs TFrmException::ShowError;
// tests install a recorder; without one, nothing is shown.
using ErrorDialogShower = std::function<void(const QString &text, const std::exception *e, int kind, bool details)>;
void SetErrorDialogShower(ErrorDialogShower shower);

// The application-wide handler of exceptions that escape an event handler on the
// user-interface thread. The settings root installs its AppException here when it
// is created and removes it when it goes; without one, HandleException(empty text,
// e, 0, true) applies. The silent abort never reaches it.
using ApplicationExceptionHandler = std::function<void(const std::exception &e)>;
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
// What the application object calls for an exception that escaped an event handler.
void HandleApplicationException(const std::exception &e) noexcept;

// Runs fn and hands any exception that escapes it (but the silent abort) to
// HandleException. Every thread entry and event handler top uses it.
template <typename F>
void RunGuarded(F &&fn) noexcept
{
    try {
        fn();
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    } catch (...) {
        struct Unknown : std::exception {
            const char *what() const noexcept override { return "Unknown exception"; }
        };
        HandleException(QString(), Unknown());
    }
}

// Like RunGuarded, but only logs: for worker threads, which never show dialogs.
template <typename F>
bool RunLogged(const QString &text, F &&fn) noexcept
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        LogException(text, e);
    } catch (...) {
        struct Unknown : std::exception {
            const char *what() const noexcept override { return "Unknown exception"; }
        };
        LogException(text, Unknown());
    }
    return false;
}

} // namespace pelvaro
