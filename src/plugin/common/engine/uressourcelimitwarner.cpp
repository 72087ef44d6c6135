/*
 * Compares the free space of the file system under the temp folder with an estimate for the coming
 * action, and tells the customer when it falls short. Execute is the entry: it finds a folder that
 * exists, asks for its free bytes, gets the estimate from CalcRequiredSpaceInMB and logs both
 * figures. Only on a shortage does it look up the mount point, build the text and show the notice
 * between the two callbacks. It keeps no state between calls.
 */
#include "uressourcelimitwarner.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "system/platform/ufreespace.h"
#include "system/platform/umounttable.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace pelvaro::plugin {

namespace {
// The folder itself, else its nearest existing parent (the temp folder may not
// be created yet at the start of a run).
QString ExistingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    // Climbs one level at a time: for /tmp/a/b with only /tmp present it tries /tmp/a and then
    // ends at /tmp.
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // The root and "." are their own parents, so without this test the loop would not end when
        // they cannot be read as folders.
        if (parent == path)
            break;
        path = parent;
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}
} // namespace

QString TRessourceLimitWarner::TypeName(TRessourceWarningType type)
{
    switch (type) {
    case TRessourceWarningType::wtStartup:
        return QStringLiteral("wtStartup");
    case TRessourceWarningType::wtLoadProject:
        return QStringLiteral("wtLoadProject");
    case TRessourceWarningType::wtRenderProject:
        return QStringLiteral("wtRenderProject");
    }
    return QString::number(static_cast<int>(type));
}

std::int64_t TRessourceLimitWarner::CalcRequiredSpaceInMB(TRessourceWarningType type,
                                                          const QVariantList &values) const
{
    PELVARO_TRY
    {
        switch (type) {
        case TRessourceWarningType::wtStartup:
            return 1000;
        // A project of 350 MB needs 700. A missing value reads as 0, which makes the estimate 0
        // and so gives no warning.
        case TRessourceWarningType::wtLoadProject:
            return 2 * values.value(0).toLongLong();
        // The page count is the second value because the project's name comes first: 40 pages need
        // 120 MB.
        case TRessourceWarningType::wtRenderProject:
            return 3 * values.value(1).toLongLong();
        }
        throw Exception(Format("Nothing known about RessourceWarning enum %s", TypeName(type)));
    }
    PELVARO_RETHROW("%s.CalcRequiredSpaceInMB(AType %d)", ClassName(), static_cast<int>(type))
}

// Free bytes are rounded to whole MB before the comparison, so 999.6 MB counts as 1000 and is
// enough at start-up; equal figures give no warning. An unknown type has already raised in
// CalcRequiredSpaceInMB, so the switch that picks the sentence needs no default. ShowNotice
// returns only after the customer's tap, which is why OnAfterWarning can follow it directly.
void TRessourceLimitWarner::Execute(TRessourceWarningType type, const QVariantList &values)
{
    PELVARO_TRY
    {
        const QString folder = ExistingFolder(TPluginApplicationSettings::Instance().GetTempDirectory());
        // A file system that cannot be asked counts as full.
        const std::uint64_t bytes = Services::FreeDiskBytes(folder).value_or(0);
        const auto free = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(bytes) / (1024.0 * 1024.0)));
        const std::int64_t needed = CalcRequiredSpaceInMB(type, values);
        LogInfo(Format("Discspace %d avail, %d assumed for action %s", free, needed, TypeName(type)));
        if (free >= needed)
            return;
        // The warning names the file system's mount point.
        const TMountTable mounts = TMountTable::Read();
        const TMountEntry *holding = mounts.FindHolding(folder);
        const QString drive = holding ? holding->mountPoint : QStringLiteral("/");
        QString sentence;
        switch (type) {
        case TRessourceWarningType::wtStartup:
            sentence = QStringLiteral("Beim Start des Assistenten sollten zumindest ");
            break;
        case TRessourceWarningType::wtLoadProject:
            sentence = QStringLiteral("Für das Laden des Projekts sollten zumindest ");
            break;
        // Here the first value is the project's name; when loading, the same place holds the size.
        case TRessourceWarningType::wtRenderProject:
            sentence = QStringLiteral("Für das Berechnen des Projekts ") + values.value(0).toString()
                + QStringLiteral(" sollten zumindest ");
            break;
        }
        // Put together, not formatted: the project's name may hold any character.
        const QString message = QStringLiteral("Der verfügbare Festplattenplatz (Laufwerk ") + drive
            + QStringLiteral(") wird knapp.\r\nEs sind nur noch ") + QString::number(free)
            + QStringLiteral(" MB verfügbar.\r\n") + sentence + QString::number(needed)
            + QStringLiteral(" MB verfügbar sein.");
        LogWarning(QStringLiteral("RessourceLimitWarner: ") + message);
        if (OnBeforeWarning)
            OnBeforeWarning();
        ShowPluginNotice(message, TPluginNoticeKind::Warning);
        if (OnAfterWarning)
            OnAfterWarning();
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro::plugin
