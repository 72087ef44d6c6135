#pragma once

// Runs the file import of an order with a status window: copies what is still on
// the customer's medium into the working directory, reports every file that could
// not be copied in one warning (then ends the action silently), and stores the
// thumbnails of system lines beside the copies ("thumbs/<name>.jpg").

#include "business/import/uauftragpositionfileimporterror.h"
#include "system/files/ucheckedfilecopy.h"

#include <QHash>

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {

class TAuftrag;
class TAuftragFilenameNummernkreis;
class TAuftragPositionBild;
class TAuftragPositionFileImporter;
class TFrmStatus;

// The tiles of an order's lines as the import sees them (the cart's tile strip
// implements it): the line each tile shows and the picture it draws.
class IAuftragImportTiles
{
public:
    virtual ~IAuftragImportTiles();
    virtual int ImportTileCount() const = 0;
    virtual const TAuftragPositionBild *ImportTileLine(int index) const = 0;
    virtual QImage ImportTilePicture(int index) const = 0;
};

class TAuftragCustomFileImportController
{
public:
    explicit TAuftragCustomFileImportController(QWidget *statusParent = nullptr);
    ~TAuftragCustomFileImportController();

    // Raises the silent abort "Some Files were missing" after the warning.
    void Execute(IAuftragImportTiles *tiles, TAuftrag &order, int progressStart);

    // The warning that lists the files that could not be copied (with their
    // reasons), then the silent abort "Some Files were missing".
    [[noreturn]] static void ReportErrors(const std::vector<TAuftragPositionFileImportError> &errors);

    TFrmStatus *Status() const { return m_status.get(); }
    // The folder of the copies and the counter of their numbers; empty / null take
    // the settings root's.
    QString TempDirectory;
    TAuftragFilenameNummernkreis *Counter = nullptr;
    // Digests of the source files read when they were added (by path): their
    // copies are proven against these instead of being hashed once more.
    QHash<QString, TFileDigest> KnownDigests;
    // True while the status window was shown during the last run.
    bool StatusShown() const { return m_statusShown; }

private:
    void SaveSystemThumbnails(IAuftragImportTiles *tiles, const QString &tempFolder);

    std::unique_ptr<TFrmStatus> m_status;
    int m_progressStart = 0;
    bool m_statusShown = false;
};

} // namespace pelvaro
