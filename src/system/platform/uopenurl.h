#pragma once

// The one way the station (and every skin link) opens something with the
// desktop's default handler: http(s) URLs, and files inside the program's own
// folders (program folder, home directory, folders added at start). Anything
// else is refused and logged.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace pelvaro {

class TOpenUrl
{
public:
    // The folders whose files may be opened; the program folder is always one.
    static void AddOwnFolder(const QString &folder);
    static bool IsAllowed(const QUrl &url);
    // True when the URL was allowed and handed to the desktop.
    static bool Open(const QUrl &url);
    // Tests replace the desktop with a recorder; nullptr restores it.
    static void SetOpener(std::function<bool(const QUrl &)> opener);
};

} // namespace pelvaro
