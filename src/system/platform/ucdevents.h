#pragma once

// Tells its owner when a medium is inserted into or removed from a drive. The
// handlers run on the user-interface thread; an exception they raise goes to the
// program's error dialog and log and never further.

#include <QChar>
#include <QObject>
#include <functional>

namespace pelvaro {

using TDeviceChangeEvent = std::function<void(QObject *sender, QChar firstDriveLetter)>;

class TCDEvents : public QObject
{
    Q_OBJECT
public:
    explicit TCDEvents(QObject *owner = nullptr);
    ~TCDEvents() override;

    TDeviceChangeEvent AfterArrival;
    TDeviceChangeEvent AfterRemove;

    // One notice: calls the matching handler when it is assigned.
    void DoDeviceChange(bool arrived, QChar letter);
};

} // namespace pelvaro
