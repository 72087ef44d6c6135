#pragma once

// The top-level windows open at one moment, to find and delete afterwards the
// ones a plug-in opened since and left behind (its code is about to go).

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace pelvaro {

class TWindowSnapshot
{
public:
    // Notes the top-level windows open now (forgetting an earlier note).
    void Take();
    // Deletes every top-level window opened since Take(), each after logging
    // the warning `logLine` gives for it; returns how many it deleted.
    int DeleteNewWindows(const std::function<QString(QWidget *)> &logLine);

private:
    QList<QPointer<QWidget>> m_before;
};

} // namespace pelvaro
