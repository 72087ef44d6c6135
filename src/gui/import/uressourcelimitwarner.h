#pragma once

// Warns when the disk of the working directory runs out of space: compares the
// free space of the file system holding the temp folder with what an action
// needs, logs both figures and shows a German warning when there is too little.
// It only reports; the caller decides (adding images stops, start-up goes on).

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>

namespace pelvaro {

enum class TRessourceWarningType { wtStartup = 0, wtAddFiles = 1 };

class TRessourceLimitWarner
{
public:
    virtual ~TRessourceLimitWarner();

    // True when there is enough space; false after the warning was shown. For
    // wtAddFiles the first argument is the size of the images to add in MB.
    bool Execute(TRessourceWarningType action, const QVariantList &arguments);
    std::int64_t CalcRequiredSpaceInMB(TRessourceWarningType action, const QVariantList &arguments) const;
    // Free MB on the folder's file system, halves to even; 0 (logged) when the
    // free space cannot be asked.
    std::int64_t GetAvailableSpaceInMB(const QString &folder) const;
    // The temp folder of the working directory (tests may give another).
    virtual QString GetCheckFolder() const;
    // The mount point of the file system that holds the folder ("Laufwerk %s").
    static QString DriveOf(const QString &folder);
    static QString BuildMessage(TRessourceWarningType action, const QString &drive, std::int64_t available,
                                std::int64_t required);
    static QString TypeName(TRessourceWarningType action);

    std::function<void(TRessourceLimitWarner *)> OnBeforeWarning;
    std::function<void(TRessourceLimitWarner *)> OnAfterWarning;
    QString CheckFolder; // when set, GetCheckFolder answers it
};

} // namespace pelvaro
