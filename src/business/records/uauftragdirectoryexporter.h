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
// written. The thread changes no shared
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

    // directory: the one chosen on the screen (empty: the setting's).
    TAuftragDirectoryExporter(TAuftrag &auftrag, QString directory, int auftragNr, int haendlerNr);
    ~TAuftragDirectoryExporter() override;

    std::function<void(TAuftragDirectoryExporter &sender)> OnStatus;
    int Status = -1;
    QString StatusText;
    bool Finished = false;
    bool Failed = false;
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
    void CopyImages(const QString &folder);
    void WriteOrderFiles(const QString &folder);
    bool Cancelled() const { return m_cancel.load() || isInterruptionRequested(); }

    TAuftrag &m_auftrag;
    QString m_directory;
    int m_auftragNr;
    int m_haendlerNr;
    std::vector<std::unique_ptr<TAuftragUploadPosition>> m_uploads;
    QHash<QString, TFileDigest> m_known; // digests read here, by file name
    std::atomic<bool> m_cancel{false};
};

} // namespace pelvaro
