#pragma once

// "Archivierten Auftrag nachbrennen": the dealer picks an archived order; it is
// imported with its images into the temp folder and handed back as a new order.

#include "business/records/uauftragarchivlister.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelvaro {

class TAuftrag;
class TFraAuftragBrowser;

class TFrmAuftragImportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAuftragImportDlg(QWidget *parent = nullptr);
    ~TFrmAuftragImportDlg() override;

    // The current order of the main window (its lines are cleared by an import).
    void SetAuftrag(TAuftrag *current) { m_current = current; }
    // After OK: the imported order.
    std::unique_ptr<TAuftrag> TakeImported();

    // Lists the archive into the dialog; call before showing it. archivDirectory
    // empty: the archive directory of the user settings.
    void LoadArchivList(const QString &archivDirectory = QString());
    // Imports a chosen archive; raises "Es ist ein Fehler beim Import aufgetreten."
    void ImportAuftrag(const QString &zipPath);
    // What "&Weiter" does.
    void Weiter();

    TFraAuftragBrowser *fraBrowser = nullptr;
    QPushButton *btnWeiter = nullptr;
    QPushButton *btnAbbrechen = nullptr;
    QProgressBar *pbProgress = nullptr;
    QLabel *lblStatus = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TAuftrag *m_current = nullptr;
    std::unique_ptr<TAuftrag> m_imported;
    TAuftragArchivEntries m_entries;
};

} // namespace pelvaro
