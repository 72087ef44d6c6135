#pragma once

// Archives a finished order: <archive directory>/<archive id>/<archive id>.zip
// with the image files of the picture lines (bare names, line order), for a
// whole-disc order its data-disc files with their list, and "auftrag.xml" last.
// The archive id ("yyyymmddhhnnss", the injectable clock) is set on the order
// before its order file is written. A failed export removes what it created
// and gives the order back its previous (empty) archive id.

#include <QString>
#include <functional>

namespace pelvaro {

class TAuftrag;

class TAuftragExporter
{
public:
    using TProgressCallback = std::function<void(TAuftragExporter &sender)>;

    // 1-based number of the file being added.
    int Progress = 0;

    void Export(TAuftrag &auftrag, const QString &archivDirectory, bool withImages,
                TProgressCallback progress = {});
    // The current local date and time as "yyyymmddhhnnss".
    static QString CreateArchivId();

    const QString &ArchivDirectory() const { return m_archivDirectory; }

private:
    QString m_archivDirectory;
    TProgressCallback m_progress;
};

} // namespace pelvaro
