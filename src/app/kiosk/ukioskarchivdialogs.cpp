/*
 * Fills two hooks of the main window: one runs a modal import dialog and hands over its order, the
 * other starts archive cleaning in the background and returns its dialog.
 */
#include "ukioskarchivdialogs.h"

#include "app/kiosk/ufrmmain.h"
#include "business/order/uauftrag.h"
#include "gui/records/ufrmauftragarchivcleandlg.h"
#include "gui/records/ufrmauftragimportdlg.h"

namespace pelvaro {

void InstallArchivDialogs(TMainWindowDialogs &dialogs)
{
    dialogs.reburnImport = [](TFrmMain &main) -> std::unique_ptr<TAuftrag> {
        TFrmAuftragImportDlg dlg(&main);
        dlg.SetAuftrag(main.Auftrag());
        dlg.LoadArchivList();
        if (dlg.exec() != QDialog::Accepted)
            return nullptr;
        return dlg.TakeImported();
    };
    dialogs.archiveClean = [](TFrmMain &main) -> QDialog * {
        auto *dlg = new TFrmAuftragArchivCleanDlg(&main);
        QObject::connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
        // A hidden dialog may never emit finished, so a successful cleaning frees it here;
        // connected before the start so that no early signal is missed.
        QObject::connect(dlg, &TFrmAuftragArchivCleanDlg::CleaningFinished, dlg, [dlg](bool succeeded) {
            if (succeeded && !dlg->isVisible())
                dlg->deleteLater();
        });
        dlg->StartInBackground();
        return dlg;
    };
}

} // namespace pelvaro
