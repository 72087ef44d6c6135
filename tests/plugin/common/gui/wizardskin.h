#pragma once

// A skin folder made in code for the wizard's step tests: one picture map with
// a button face and layouts written by the test, the skin folder set while the
// fixture lives, the screen at 1024x768 and timers on a virtual clock.

#include "support/testsupport.h"
#include "system/utimerservice.h"

#include <QString>
#include <memory>

namespace pelvaro::test {

class WizardSkin
{
public:
    WizardSkin();
    ~WizardSkin();
    // Writes skin/<file> and returns the file name.
    QString WriteLayout(const QString &file, const QString &xml) const;
    // A layout of command buttons "btn<command>" (40x20, side by side) with the
    // given extra elements.
    static QString CommandLayout(const QStringList &commands, const QString &extra = QString());
    QString SkinDir() const;

    ScratchDir Dir;
    TSimulatedTimers Timers;
};

} // namespace pelvaro::test
