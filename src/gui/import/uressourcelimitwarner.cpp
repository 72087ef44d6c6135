/*
 * Compares the free space of a folder's file system with what an action needs and warns when it
 * falls short. Execute leads through it: find the folder, ask its free space, work out the need,
 * log both, then answer true or show the warning and answer false. Both figures are whole
 * megabytes of 1024 * 1024 bytes. The two callbacks enclose the message box and may be left empty.
 */
#include "uressourcelimitwarner.h"

#include "business/settings/uapplicationsettings.h"
#include "gui/umessagedlg.h"
#include "system/platform/udrive.h"
#include "system/platform/ufreespace.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <cmath>

namespace pelvaro {

TRessourceLimitWarner::~TRessourceLimitWarner() = default;

QString TRessourceLimitWarner::TypeName(TRessourceWarningType action)
{
    switch (action) {
    case TRessourceWarningType::wtStartup: return QStringLiteral("wtStartup");
    case TRessourceWarningType::wtAddFiles: return QStringLiteral("wtAddFiles");
    }
    // A value outside the enum gives its number, so the exception text in CalcRequiredSpaceInMB
    // still tells what was passed.
    return QString::number(int(action));
}

QString TRessourceLimitWarner::GetCheckFolder() const
{
    if (!CheckFolder.isEmpty())
        return CheckFolder;
    return TApplicationSettings::Instance().GetTempDirectory();
}

// The need is a fixed 1000 MB at start-up, and the size of the files plus a fifth when adding: 500
// MB of images need 600, and 3 MB give 3.6, rounded to 4. A missing first argument counts as 0,
// because value(0) then yields an invalid QVariant that converts to 0.
std::int64_t TRessourceLimitWarner::CalcRequiredSpaceInMB(TRessourceWarningType action,
                                                          const QVariantList &arguments) const
{
    PELVARO_TRY
    {
        switch (action) {
        case TRessourceWarningType::wtStartup: return 1000;
        case TRessourceWarningType::wtAddFiles:
            return std::int64_t(std::nearbyint(1.2 * arguments.value(0).toDouble()));
        }
        throw Exception(Format("Nothing known about RessourceWarning enum %s", TypeName(action)));
    }
    PELVARO_RETHROW("%s.CalcRequiredSpaceInMB(AType %d)", QStringLiteral("TRessourceLimitWarner"), int(action))
}

std::int64_t TRessourceLimitWarner::GetAvailableSpaceInMB(const QString &folder) const
{
    const std::optional<std::uint64_t> bytes = Services::FreeDiskBytes(folder);
    // Unknown space counts as none, so an action that needs at least 1 MB brings the warning
    // instead of passing unnoticed.
    if (!bytes) {
        LogError(QStringLiteral("Free space of %1 cannot be asked; 0 MB assumed").arg(folder));
        return 0;
    }
    // nearbyint rounds an exact half to the even number.
    return std::int64_t(std::nearbyint(double(*bytes) / (1024.0 * 1024.0)));
}

QString TRessourceLimitWarner::DriveOf(const QString &folder)
{
    const QString root = TDrive::FromPath(folder).RootPath();
    // Where no root is found, the message names the folder itself instead of leaving the drive
    // blank.
    return root.isEmpty() ? folder : root;
}

QString TRessourceLimitWarner::BuildMessage(TRessourceWarningType action, const QString &drive,
                                            std::int64_t available, std::int64_t required)
{
    QString text = Format("Der verfügbare Festplattenplatz (Laufwerk %s) wird knapp.\r\nEs sind nur noch %d MB "
                          "verfügbar.\r\n",
                          drive, static_cast<long long>(available));
    // Any action other than wtStartup gets the text about adding files.
    if (action == TRessourceWarningType::wtStartup)
        text += Format("Beim Start der Anwendung sollten zumindest %d MB verfügbar sein.", static_cast<long long>(required));
    else
        text += Format("Für das Einfügen der Dateien sind zumindest %d MB erforderlich.", static_cast<long long>(required));
    return text;
}

bool TRessourceLimitWarner::Execute(TRessourceWarningType action, const QVariantList &arguments)
{
    // Both figures are logged before they are compared, so the log shows them for runs without a
    // warning too. Equal figures are enough: 600 MB free for 600 MB needed returns true. The
    // message box is modal, so OnAfterWarning runs once the customer has closed it.
    PELVARO_TRY
    {
        const QString folder = GetCheckFolder();
        const std::int64_t available = GetAvailableSpaceInMB(folder);
        const std::int64_t required = CalcRequiredSpaceInMB(action, arguments);
        LogInfo(Format("Discspace %d avail, %d assumed for action %s", static_cast<long long>(available),
                       static_cast<long long>(required), TypeName(action)));
        if (available >= required)
            return true;
        const QString message = BuildMessage(action, DriveOf(folder), available, required);
        LogWarning(QStringLiteral("RessourceLimitWarner: ") + message);
        if (OnBeforeWarning)
            OnBeforeWarning(this);
        MessageDlg(message, TMsgDlgType::Warning, mbOK);
        if (OnAfterWarning)
            OnAfterWarning(this);
        return false;
    }
    PELVARO_RETHROW("%s.Execute", QStringLiteral("TRessourceLimitWarner"))
}

} // namespace pelvaro
