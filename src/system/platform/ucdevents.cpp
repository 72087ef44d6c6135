/*
 * Forwards the media notices of the shared TMediaEvents hub to two assignable handlers, passing
 * the drive letter in upper case.
 */
#include "ucdevents.h"

#include "umediaevents.h"
#include "system/uexceptionhandler.h"

namespace pelvaro {

TCDEvents::TCDEvents(QObject *owner) : QObject(owner)
{
    TMediaEvents &hub = TMediaEvents::Instance();
    // Naming this object as the context ends the connection when it is destroyed, so the lambda
    // cannot run on a dead object.
    connect(&hub, &TMediaEvents::MediaArrived, this, [this](QChar letter) { DoDeviceChange(true, letter); });
    connect(&hub, &TMediaEvents::MediaRemoved, this, [this](QChar letter) { DoDeviceChange(false, letter); });
}

TCDEvents::~TCDEvents() = default;

void TCDEvents::DoDeviceChange(bool arrived, QChar letter)
{
    const TDeviceChangeEvent &handler = arrived ? AfterArrival : AfterRemove;
    if (!handler)
        return;
    RunGuarded([&] { handler(this, letter.toUpper()); });
}

} // namespace pelvaro
