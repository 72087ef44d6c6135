#pragma once

// Writes a finished order into a folder below the export directory: the images
// under their delivery names (optimised one image ahead when the setting asks
// for it), the order description and the order data package "auftrag.mzq".
// Runs as a thread of its own; status codes 0-7 reach the creating thread
// through blocking queued calls (or directly when Execute runs there).
//
// The folder is written under a hidden temporary name beside its final place and
// renamed into place only when everything is written and flushed to the medium,
// so a failed or cancelled export never touches an earlier complete one. Every
// copied image is proven equal to the line's file (its checksum) while it is
// written. A failed export removes what it wrote; hidden folders an earlier
// export could not remove (a medium that turned read-only) go at the next one.
// When the order was exported to that folder before, images the earlier export
// holds with the line's checksum are taken over instead of copied again, so a
// repeat needs no room for a second copy. A failure reaches the screen as a German
// text for its kind (disk full, read-only, medium gone, copy differs); the
// technical text goes to the log. The thread changes no shared
// settings: a new export directory is offered back (NewDirectory) for the
// screen to store once the checks passed, and the typed dealer number reaches the
// description header as the writer's argument.

#include "system/files/ucheckedfilecopy.h"

#include <QHash>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftrag;
class TAuftragUploadPosition;

class TAuftragDirectoryExporter : public QThread
{
    Q_OBJECT
public:
    enum : int {
        esStarted = 0,
        esFolder = 1,
        esOptimize = 2,
        esCopy = 3,
        esOrderFiles = 4,
        esDone = 5,
        esAborted = 6,
        esFailed = 7,
    };
    // What made an export fail (status 7).
    enum TFailure : int {
        efNone = 0,
        efOther,
        efDiskFull,
        efReadOnly,
        efMediumGone,
        efNoPermission,
        efMismatch,
    };
    // The customer's text for a failure kind.
    static QString FailureText(TFailure kind);

    // directory: the one chosen on the screen (empty: the setting's).
    TAuftragDirectoryExporter(TAuftrag &auftrag, QString directory, int auftragNr, int haendlerNr);
    ~TAuftragDirectoryExporter() override;

    std::function<void(TAuftragDirectoryExporter &sender)> OnStatus;
    int Status = -1;
    QString StatusText;
    bool Finished = false;
    bool Failed = false;
    TFailure Failure = efNone;
    QString FailureDetail; // the technical text, as logged
    // The export folder's name once chosen.
    QString FolderName;
    // Set when the chosen directory differs from the setting and the checks
    // passed: the screen stores it in the settings.
    QString NewDirectory;

    const std::vector<std::unique_ptr<TAuftragUploadPosition>> &UploadPositionen() const { return m_uploads; }
    // The whole export in the calling thread (run() calls it).
    void Execute();
    // Asks the export to stop between two images.
    void Cancel() { m_cancel = true; requestInterruption(); }

protected:
    void run() override;

private:
    void Report(int code, const QString &text = QString());
    void CopyImages(const QString &folder, const QString &earlier);
    bool TakeOverEarlier(const QString &earlierFile, const QString &source, TFileDigest expected,
                         const QString &target);
    void RestoreEarlier();
    void RemoveLeftovers(const QString &exportDir) const;
    TFailure Classify(const std::exception &e, const QString &exportDir) const;
    void WriteOrderFiles(const QString &folder);
    bool Cancelled() const { return m_cancel.load() || isInterruptionRequested(); }

    TAuftrag &m_auftrag;
    QString m_directory;
    int m_auftragNr;
    int m_haendlerNr;
    std::vector<std::unique_ptr<TAuftragUploadPosition>> m_uploads;
    QHash<QString, TFileDigest> m_known; // digests read here, by file name
    // Files of the earlier export moved into the new folder (where they could not
    // be linked): new place, old place; moved back when the export fails.
    std::vector<std::pair<QString, QString>> m_moved;
    std::atomic<bool> m_cancel{false};
};

} // namespace pelvaro
