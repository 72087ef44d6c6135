#pragma once

// Installs a plug-in package from the lab into the program folder: a zip of
// plugins/<id>/ ("<id>/<id>.so", "<id>/system.zip", ...). Nothing in a package
// is run. The package is checked whole before anything changes: it must open
// as a zip, hold only plain files and folders below one folder <id> with safe
// names, stay within the limits, carry <id>/<id>.so with a version record and a
// description "<id>/system.zip" that opens with the settings password and
// names <id>. It is unpacked into a staging folder beside the installed
// plug-ins and swapped in by renames, so plugins/<id> is the old plug-in or the
// new one, never half of either; a refused or failed install leaves plugins/
// as it was.

#include "system/uexception.h"

#include <QString>
#include <cstdint>

namespace pelvaro {

// The package is not one the station installs (the message says why).
class EPluginPackageRefused : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EPluginPackageRefused"); }
};

class TPluginPackageInstaller
{
public:
    static constexpr int MaxEntries = 10000;
    static constexpr std::int64_t MaxExpandedBytes = 2LL * 1024 * 1024 * 1024;

    // expectedId: when not empty the package must be the plug-in of that id.
    // Returns the plug-in's id. Raises EPluginPackageRefused for a package it
    // refuses, other errors (disk full, permissions) as they come.
    static QString Install(const QString &programDir, const QString &package, const QString &expectedId);

    // The tool's exit codes.
    enum ExitCode { ecOk = 0, ecUsage = 1, ecRefused = 2, ecFailed = 3 };
};

} // namespace pelvaro
