#pragma once

// A station for the benchmarks that talk to the lab: the staged demo program's
// settings copied into a scratch home, the settings root made from them, and the
// test lab (one HTTP server and the FTP server) as the station's only server.

#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "lab/labprocess.h"
#include "system/platform/uplatform.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

// Starts the test lab with the keys of `program` and makes it the station's only server.
inline std::unique_ptr<test::LabProcess> StartLabAsServer(const QString &program)
{
    test::LabOptions options;
    options.servers = 1;
    options.keysFile = program + QStringLiteral("/keys.ini");
    auto lab = std::make_unique<test::LabProcess>(options);
    lab->start();
    TSystemSettingsServer server;
    server.Host = lab->host(0);
    server.Id = 1;
    server.FtpPort = lab->ftpPort();
    TApplicationSettings::Instance().SystemSettings().Servers = {server};
    return lab;
}

} // namespace pelvaro::bench
