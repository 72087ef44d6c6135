#include "uapplicationworkingdirectorychanger.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uworkingdirectory.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/platform/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

QString ChangeErrorName(TApplicationWorkingDirectoryChangeError error)
{
    static const char *names[] = {"ceNone", "ceDirectoryNotChanged", "ceCustomDirectoryWithSystemName",
                                  "ceDirectoryUnderExisting", "ceDirectoryErrorCreating",
                                  "ceDirectorySourceNotExists", "ceNotEnoughSpace", "ceRemoveableDrive"};
    return error <= ceRemoveableDrive ? QString::fromLatin1(names[error]) : QString::number(int(error));
}

QString TApplicationWorkingDirectoryChanger::CanonicalPath(const QString &path)
{
    QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    // The longest existing part is resolved (links included); the rest follows as written.
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString resolved = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + rest);
}

QStringList TApplicationWorkingDirectoryChanger::Components(const QString &path)
{
    return CanonicalPath(path).split(u'/', Qt::SkipEmptyParts);
}

bool TApplicationWorkingDirectoryChanger::IsSame(const QString &a, const QString &b)
{
    return Components(a) == Components(b);
}

bool TApplicationWorkingDirectoryChanger::IsInside(const QString &inner, const QString &outer)
{
    const QStringList in = Components(inner);
    const QStringList out = Components(outer);
    return in.size() > out.size() && in.mid(0, out.size()) == out;
}

bool TApplicationWorkingDirectoryChanger::Overlap(const QString &a, const QString &b)
{
    return IsSame(a, b) || IsInside(a, b) || IsInside(b, a);
}

TApplicationWorkingDirectoryChangeError TApplicationWorkingDirectoryChanger::Check(
    std::uint8_t mode, const TWorkingDirectoryUserSettings &current, const TWorkingDirectoryUserSettings &target)
{
    const QString from = current.GetDirectory();
    const QString to = target.GetDirectory();
    if (IsSame(from, to))
        return ceDirectoryNotChanged;
    if (target.GetKind() == TWorkingDirectoryUserSettings::kLiteral) {
        TWorkingDirectoryUserSettings app(TWorkingDirectoryUserSettings::kAppDir);
        TWorkingDirectoryUserSettings home(TWorkingDirectoryUserSettings::kHomeDir);
        if (IsSame(to, app.GetDirectory()) || IsSame(to, home.GetDirectory())
            || to.compare(app.GetDirectory(), Qt::CaseInsensitive) == 0
            || to.compare(home.GetDirectory(), Qt::CaseInsensitive) == 0)
            return ceCustomDirectoryWithSystemName;
    }
    if (mode == mdMove && !QFileInfo(from).isDir())
        return ceDirectorySourceNotExists;
    if (IsInside(to, from))
        return ceDirectoryUnderExisting;
    const TDrive targetDrive = TDrive::FromPath(to);
    const TDrive programDrive = TDrive::FromPath(Platform::ProgramDir());
    if (targetDrive.IsRemovable()
        && (targetDrive.Letter() != programDrive.Letter() || targetDrive.RootPath() != programDrive.RootPath()))
        return ceRemoveableDrive;
    try {
        TFileTools::ForceDirectories(to);
    } catch (const std::exception &) {
        return ceDirectoryErrorCreating;
    }
    return ceNone;
}

} // namespace pelvaro
