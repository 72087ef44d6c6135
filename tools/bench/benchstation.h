#pragma once

// A station for the benchmarks: the staged demo program's settings copied into
// a scratch home and the settings root made from them.

#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pelvaro::bench {

// Makes the demo settings of the program folder `program` those of a station
// whose application data lie below `scratch`; returns the station's home.
inline QString MakeDemoStation(const QTemporaryDir &scratch, const QString &program)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("appdata"))));
    qputenv("PELVARO_KEYS_FILE", QFile::encodeName(program + QStringLiteral("/keys.ini")));
    Keys::ReloadForTests();
    Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
    const QString home = TApplicationSettings::GetHomeDir();
    QDir().mkpath(home);
    for (const char *name : {"user.zip", "system.zip", "version.zip"})
        QFile::copy(program + u'/' + QLatin1String(name), home + u'/' + QLatin1String(name));
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    return home;
}

} // namespace pelvaro::bench
