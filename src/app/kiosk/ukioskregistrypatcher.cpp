/*
 * Checks that the image library can decode the needed formats, then makes the registry values
 * naming the program folder match the running program. Execute runs the check first, and its
 * exception ends the run before the registry is touched. The two registry repairs share one
 * pattern: read, compare with ProgramFolder, write only on a difference, and report through a
 * bool. A failed write is logged, while a missing coder raises. The coder probe is process-wide
 * state behind a mutex.
 */
#include "ukioskregistrypatcher.h"

#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "system/uregistry.h"

#include <QMutex>

namespace pelvaro {

bool MagickCoderReadable(const QString &coder); // umagickprobe.cpp
bool ImageModuleInstalled();                      // umagickprobe.cpp

namespace {
QMutex g_probeMutex;
std::function<bool(const QString &)> g_probe;
} // namespace

const QString TKioskRegistryPatcher::kImageMagickKey = QStringLiteral("SOFTWARE\\ImageMagick\\5.5.7\\Q:16");
const QString TKioskRegistryPatcher::kProgramKey = QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro");
const QString TKioskRegistryPatcher::kUninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelvaro_is1");

TKioskRegistryPatcher::TKioskRegistryPatcher(const QString &registryFile)
    : m_file(registryFile.isEmpty() ? TRegistry::DefaultFileName() : registryFile)
{
}

TKioskRegistryPatcher::~TKioskRegistryPatcher() = default;

QString TKioskRegistryPatcher::ProgramFolder()
{
    return Platform::ProgramDir();
}

QString TKioskRegistryPatcher::CoderFolder()
{
    return ProgramFolder() + QStringLiteral("/Coders");
}

QStringList TKioskRegistryPatcher::RequiredCoders()
{
    return {QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")};
}

void TKioskRegistryPatcher::SetCoderProbe(std::function<bool(const QString &)> probe)
{
    QMutexLocker lock(&g_probeMutex);
    g_probe = std::move(probe);
}

QStringList TKioskRegistryPatcher::MissingCoders()
{
    // The probe is copied under the lock and called after its release, so a slow probe does not
    // block SetCoderProbe, and one that calls it cannot deadlock on the non-recursive mutex.
    std::function<bool(const QString &)> probe;
    {
        QMutexLocker lock(&g_probeMutex);
        probe = g_probe;
    }
    QStringList missing;
    // An installed probe replaces the library check and also skips the module check below, so a
    // probe that refuses only TIFF yields a list holding just TIFF.
    for (const QString &coder : RequiredCoders())
        if (!(probe ? probe(coder) : MagickCoderReadable(coder)))
            missing << coder;
    // The program opens the library through its image module.
    if (!probe && !ImageModuleInstalled())
        missing << QStringLiteral("lib/pelvaro_image.so");
    return missing;
}

void TKioskRegistryPatcher::Execute()
{
    PatchImageLibrary();
    PatchFolders();
}

void TKioskRegistryPatcher::PatchFolders()
{
    // Both repairs reach the registry file in one write.
    TRegistry reg(m_file);
    reg.BeginUpdate();
    // True means the value was set in the open registry, while the file is written at EndUpdate.
    // The flags are kept so that a failed write names just the repairs it lost.
    const bool path = PatchProgramPath(reg);
    const bool uninstall = PatchUninstallEntry(reg);
    try {
        reg.EndUpdate();
    } catch (const std::exception &e) {
        LogWarning(ExceptionMessage(e));
        if (path)
            LogError(QStringLiteral("Cannot write ProgramPath to registry"));
        if (uninstall)
            LogError(QStringLiteral("Cannot write InstallDir-Information to registry"));
    }
}

void TKioskRegistryPatcher::PatchImageLibrary()
{
    // The library is opened on the first picture, not here; what the station
    // must know at start is that it will read the image formats customers bring.
    const QStringList missing = MissingCoders();
    if (!missing.isEmpty()) {
        LogError(QStringLiteral("ImageMagick coders missing: %1").arg(missing.join(QStringLiteral(", "))));
        throw Exception(QStringLiteral(
            "Die Bibliothek ImageMagick konnte nicht gefunden werden. Bitte installieren Sie die Anwendung erneut."));
    }
}

void TKioskRegistryPatcher::PatchProgramPath()
{
    TRegistry reg(m_file);
    PatchProgramPath(reg);
}

bool TKioskRegistryPatcher::PatchProgramPath(TRegistry &reg)
{
    QString stored;
    // A missing key leaves the stored path empty, which differs from a non-empty folder, so a
    // fresh station goes on to the write below.
    if (reg.OpenKeyReadOnly(kProgramKey))
        stored = reg.ReadString(QStringLiteral("Path"));
    reg.CloseKey();
    const QString folder = ProgramFolder();
    if (stored == folder)
        return false;
    // The station installs itself: a fresh station creates the key it repairs.
    try {
        if (reg.OpenKey(kProgramKey, true)) {
            LogWarning(Format("Replacing value of ProgramPath %s with %s", stored, folder));
            reg.WriteString(QStringLiteral("Path"), folder);
            reg.CloseKey();
            return true;
        }
    } catch (const std::exception &e) {
        LogWarning(ExceptionMessage(e));
    }
    LogError(QStringLiteral("Cannot write ProgramPath to registry"));
    return false;
}

void TKioskRegistryPatcher::PatchUninstallEntry()
{
    TRegistry reg(m_file);
    PatchUninstallEntry(reg);
}

bool TKioskRegistryPatcher::PatchUninstallEntry(TRegistry &reg)
{
    QString appPath;
    QString location;
    if (reg.OpenKeyReadOnly(kUninstallKey)) {
        appPath = reg.ReadString(QStringLiteral("Inno Setup: App Path"));
        location = reg.ReadString(QStringLiteral("InstallLocation"));
    }
    reg.CloseKey();
    const QString folder = ProgramFolder();
    // Both values must match: with the App Path right but InstallLocation empty, both are written
    // again, and the log shows the old text of each.
    if (appPath == folder && location == folder)
        return false;
    try {
        if (reg.OpenKey(kUninstallKey, true)) {
            LogWarning(Format("Replacing value of Uninstall.AppDir %s with %s", appPath, folder));
            reg.WriteString(QStringLiteral("Inno Setup: App Path"), folder);
            LogWarning(Format("Replacing value of Uninstall.InstallLocation %s with %s", location, folder));
            reg.WriteString(QStringLiteral("InstallLocation"), folder);
            reg.CloseKey();
            return true;
        }
    } catch (const std::exception &e) {
        LogWarning(ExceptionMessage(e));
    }
    // A refused open and an exception both end here with false, so PatchFolders does not report
    // this repair a second time if EndUpdate fails.
    LogError(QStringLiteral("Cannot write InstallDir-Information to registry"));
    return false;
}

} // namespace pelvaro
