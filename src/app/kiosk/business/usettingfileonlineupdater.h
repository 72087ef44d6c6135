#pragma once

// Downloads one settings file from the lab, checks it and installs it into the
// home directory (or extracts its XML into the update directory).
//
// Nothing in the home directory changes before the download has been tested:
// a corrupt or truncated download raises and leaves the old file as it was.
// A download must also pass Validate (the settings class's own full load) before
// it is installed. Installing keeps a ".bak" copy of the replaced file (never
// over an earlier one: ".bak.2", ...) and puts the new one in place with a
// rename, so the settings file is always whole.

#include <QString>
#include <functional>

namespace pelvaro {

class THttpClient;

class TSettingFileOnlineUpdater
{
public:
    // configureHttp sets the client's time-outs and proxy (the settings root's).
    TSettingFileOnlineUpdater(const QString &updateDirectory, const QString &homeDirectory,
                              std::function<void(THttpClient &)> configureHttp = {});

    bool Install = true;
    bool Extract = false;
    // Loads the tested archive (its path) as the station would; raises when it cannot.
    std::function<void(const QString &)> Validate;

    // Raises ApplicationException "TSettingFileOnlineUpdater.Execute" on any failure.
    void Execute(const QString &fileName, const QString &url, bool asZip);
    void InstallFile(const QString &fileName);
    void TestFile(const QString &zipPath);
    void ExtractXml(const QString &fileName);

private:
    QString m_updateDir;
    QString m_homeDir;
    std::function<void(THttpClient &)> m_configureHttp;
};

} // namespace pelvaro
