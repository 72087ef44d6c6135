#pragma once

// The top-level windows open at one moment, to find and delete afterwards the
// ones a plug-in opened since and left behind (its code is about to go).

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace pelvaro {

class TWindowSnapshot
{
public:
    // Notes the top-level windows open now (forgetting an earlier note).
    void Take();
    // Deletes every top-level window opened since Take(), each after logging
    // the warning `logLine` gives for it; returns how many it deleted. A window
    // `keep` answers true for stays (the station's own, made while the plug-in
    // ran: the station goes on using it).
    int DeleteNewWindows(const std::function<QString(QWidget *)> &logLine,
                         const std::function<bool(QWidget *)> &keep = {});

    // The base address of the loaded module (program or library) holding the
    // code at `address`; nullptr when none does.
    static const void *ModuleOf(const void *address);
    // True when the object's class comes from neither the module at
    // `moduleBase` nor Qt: the object was made by code of another module
    // (the station's, when the module is a plug-in).
    static bool ClassFromElsewhere(const QObject *object, const void *moduleBase);

private:
    QList<QPointer<QWidget>> m_before;
};

} // namespace pelvaro
