#pragma once

// The exception tests' shared ground: a chain of two wrapped levels and a
// fixture with its own program folder, application-data folder and a fixed
// clock, so the day's log file has a known name.

#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/uplatform.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

namespace pelvaro::test {

// C.M wraps a plain "x"; D.N wraps C.M.
inline ApplicationException TwoWrappedLevels()
{
    try {
        try {
            try {
                throw Exception(QStringLiteral("x"));
            } PELVARO_RETHROW("%s.M", QStringLiteral("C"))
        } PELVARO_RETHROW("%s.N", QStringLiteral("D"))
    } catch (const ApplicationException &e) {
        return e;
    }
    return ApplicationException(QString());
}

class ExceptionTest : public ::testing::Test
{
protected:
    ExceptionTest() : m_xdg("XDG_DATA_HOME", m_dir.file("data"))
    {
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        Services::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)); });
    }
    ~ExceptionTest() override
    {
        SetErrorDialogShower(nullptr);
        Services::SetClock(nullptr);
        Platform::SetProgramFilePathOverride(QString());
    }
    // The messages of the log lines, without time stamp and level.
    QStringList logMessages() const
    {
        return LogMessages(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
    }

    ScratchDir m_dir;
    EnvGuard m_xdg;
};

} // namespace pelvaro::test
