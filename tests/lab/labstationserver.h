#pragma once

// The test lab as a station's server: one HTTP server and the FTP server,
// started with the given keys file and made the only server of the system
// settings in force. For programs that link the station's business library.

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "lab/labprocess.h"

#include <QString>

#include <memory>

namespace pelvaro::test {

inline std::unique_ptr<LabProcess> StartLabAsStationServer(const QString &keysFile)
{
    LabOptions options;
    options.servers = 1;
    options.keysFile = keysFile;
    auto lab = std::make_unique<LabProcess>(options);
    lab->start();
    TSystemSettingsServer server;
    server.Host = lab->host(0);
    server.Id = 1;
    server.FtpPort = lab->ftpPort();
    TApplicationSettings::Instance().SystemSettings().Servers = {server};
    return lab;
}

} // namespace pelvaro::test
