/*
 * Makes the records of the source images, compares them by date and thins a list of them to a
 * wanted number. Both comparisons share one rule and differ only in the date they hand it. Nothing
 * is sorted here: Execute keeps the order it is given and works on copies, so the caller's records
 * stay untouched.
 */
#include "plugin/common/autofill/upluginautofillimageselector.h"

#include "business/imaging/uexplorerexifcache.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <QFileInfo>

namespace pelvaro {

namespace {

// The dates come apart from the records, so one rule serves file and capture dates. Equal records
// compare as false both ways, as a sort needs.
bool ByDateThenName(const QDateTime &da, const QDateTime &db, const TPluginAutofillSourceFile &a,
                    const TPluginAutofillSourceFile &b)
{
    // A missing date counts as the earliest.
    const qint64 ma = da.isValid() ? da.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const qint64 mb = db.isValid() ? db.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    // Two missing dates are equal too, and the names decide.
    if (ma != mb)
        return ma < mb;
    return QFileInfo(a.Path).fileName().toLower() < QFileInfo(b.Path).fileName().toLower();
}

} // namespace

std::unique_ptr<TPluginAutofillSourceFile> MakeAutofillSourceFile(const QString &path, TExplorerExifCache &cache)
{
    auto file = std::make_unique<TPluginAutofillSourceFile>();
    file->Path = path;
    QDateTime lastAccess;
    QDateTime lastWrite;
    // Only the first of the three times is kept; the other two just satisfy the call.
    TFileTools::GetFileTimes(path, file->FileDate, lastAccess, lastWrite);
    // Without a cache item the capture date stays null, which sorts the image first.
    if (const auto *item = cache.GetItem(path, true))
        file->CaptureDate = item->Date;
    return file;
}

bool CompareAutofillSourceByFileDate(const TPluginAutofillSourceFile &a, const TPluginAutofillSourceFile &b)
{
    return ByDateThenName(a.FileDate, b.FileDate, a, b);
}

bool CompareAutofillSourceByCaptureDate(const TPluginAutofillSourceFile &a, const TPluginAutofillSourceFile &b)
{
    return ByDateThenName(a.CaptureDate, b.CaptureDate, a, b);
}

void TPluginAutofillImageSelector::Execute(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                                           int imageCount)
{
    PELVARO_TRY
    {
        SelectedFiles.clear();
        for (const auto &file : sourceFiles)
            SelectedFiles.push_back(std::make_unique<TPluginAutofillSourceFile>(*file));
        const int before = static_cast<int>(SelectedFiles.size());
        const int wanted = std::max(imageCount, 0);
        if (wanted < before) {
            // A negative count was taken as 0 and empties the list; a count at or above the list's
            // size removes nothing.
            LogInfo(Format("Reducing imagecount from %d to %d", before, wanted));
            QString removed;
            while (static_cast<int>(SelectedFiles.size()) > wanted) {
                // Drawn from the size left at each turn. The index logged therefore refers to the
                // list as it is then: "2,2," means the third image and then the one that was
                // fourth.
                const int index = Services::RandomIndex(static_cast<int>(SelectedFiles.size()));
                SelectedFiles.erase(SelectedFiles.begin() + index);
                removed += QStringLiteral("%1,").arg(index);
                // The log line is written in pieces, so a large reduction makes no endless line;
                // the remainder follows after the loop.
                if (removed.size() > 100) {
                    LogDebug(QStringLiteral("removing ") + removed);
                    removed.clear();
                }
            }
            if (!removed.isEmpty())
                LogDebug(QStringLiteral("removing ") + removed);
        }
        if (static_cast<int>(SelectedFiles.size()) != before)
            LogDebug(Format("Changed image count from %d to %d", before, static_cast<int>(SelectedFiles.size())));
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
}

} // namespace pelvaro
