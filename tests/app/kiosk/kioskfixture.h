#pragma once

// A station installation in a scratch folder: a program folder (the current
// directory while the fixture lives), a data folder whose station home lies
// below it, and a keys file, so settings archives can be written and read.

#include "support/testsupport.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pelvaro::test {

class StationFixture
{
public:
    StationFixture();
    ~StationFixture();

    QString programDir() const { return m_program; }
    QString homeDir() const;
    QString prog(const QString &file) const { return m_program + u'/' + file; }
    QString home(const QString &file) const { return homeDir() + u'/' + file; }

    // A settings archive holding "<name>.xml" with the given document.
    void writeSettings(const QString &path, const QByteArray &xml) const;
    QByteArray readSettings(const QString &path) const;
    QString logText() const;
    ScratchDir &scratch() { return m_dir; }

private:
    ScratchDir m_dir;
    QString m_program;
    QString m_oldCwd;
    std::unique_ptr<EnvGuard> m_data;
    std::unique_ptr<EnvGuard> m_keys;
    std::unique_ptr<EnvGuard> m_registry;
};

} // namespace pelvaro::test
