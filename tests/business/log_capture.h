#pragma once

// Points the log at a scratch home directory for the lifetime of the object, so a
// test can read what was logged.

#include "support/testsupport.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QString>

namespace pelvaro::test {

class LogCapture
{
public:
    LogCapture()
        : m_env("XDG_DATA_HOME", m_dir.path())
    {
    }
    QString Text() const
    {
        QFile file(TLogFile::Instance().GetFileName());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
    int CountLines(const QString &part) const { return Text().count(part); }

private:
    ScratchDir m_dir;
    EnvGuard m_env;
};

} // namespace pelvaro::test
