/*
 * Wraps Qt's event delivery so that an exception from an event handler is caught here and the loop
 * can go on to the next event.
 */
#include "upelvaroapplication.h"

#include "system/uexception.h"
#include "system/uexceptionhandler.h"

namespace pelvaro {

namespace {
// Lends a text to a thrown value that is no std::exception.
struct UnknownException : std::exception
{
    const char *what() const noexcept override { return "Unknown exception"; }
};
} // namespace

TPelvaroApplication::TPelvaroApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TPelvaroApplication::~TPelvaroApplication() = default;

bool TPelvaroApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
        // the silent abort: neither logged nor shown
    } catch (const std::exception &e) {
        HandleApplicationException(e);
    } catch (...) {
        HandleApplicationException(UnknownException());
    }
    // Reached only after a catch: the event counts as not handled.
    return false;
}

} // namespace pelvaro
