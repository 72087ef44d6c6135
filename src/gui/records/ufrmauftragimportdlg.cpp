/*
 * Lets the user pick an archived order and turns it into a new TAuftrag. The caller sets the
 * current order with SetAuftrag, fills the list with LoadArchivList, shows the dialog and, after
 * it was accepted, fetches the result with TakeImported. The button and a double click in the list
 * both lead to Weiter, which checks the choice, asks before the current order is lost and calls
 * ImportAuftrag. The import runs on the user-interface thread, and its failure leaves the dialog
 * open.
 */
#include "ufrmauftragimportdlg.h"

#include "ufraauftragbrowser.h"
#include "utouchlook.h"
#include "business/order/uauftrag.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragimporter.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

TFrmAuftragImportDlg::TFrmAuftragImportDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAuftragImportDlg"));
    setWindowTitle(QStringLiteral("Archivierten Auftrag nachbrennen"));
    ApplyTouchLook(this);
    QVBoxLayout *layout = TouchDialogLayout(this, QStringLiteral("Archivierten Auftrag nachbrennen"));
    layout->addWidget(new QLabel(QStringLiteral("Bitte wählen Sie den zu brennenden Auftrag aus."), this));
    fraBrowser = new TFraAuftragBrowser(this);
    layout->addWidget(fraBrowser, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->hide();
    layout->addWidget(lblStatus);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->hide();
    layout->addWidget(pbProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnWeiter = new QPushButton(QStringLiteral("&Weiter"), this);
    btnWeiter->setObjectName(QStringLiteral("btnWeiter"));
    btnWeiter->setProperty("kioskRole", QStringLiteral("primary"));
    btnWeiter->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    btnAbbrechen->setProperty("kioskRole", QStringLiteral("danger"));
    buttons->addWidget(btnWeiter);
    buttons->addWidget(btnAbbrechen);
    layout->addLayout(buttons);

    // Weiter throws when no current order is set or the import fails, and an exception must not
    // travel through Qt's signal handling; hence RunGuarded.
    connect(btnWeiter, &QPushButton::clicked, this, [this] { RunGuarded([this] { Weiter(); }); });
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // A double click does not pass through the button, so its disabled state, which marks a
    // running import, is checked here.
    connect(fraBrowser, &TFraAuftragBrowser::RowActivated, this, [this] {
        if (btnWeiter->isEnabled())
            RunGuarded([this] { Weiter(); });
    });
}

TFrmAuftragImportDlg::~TFrmAuftragImportDlg() = default;

// Hands over ownership: a second call returns null, as does a call without a successful import.
std::unique_ptr<TAuftrag> TFrmAuftragImportDlg::TakeImported()
{
    return std::move(m_imported);
}

void TFrmAuftragImportDlg::showEvent(QShowEvent *event)
{
    // On a screen 2160 pixels high the scale is 2 and the dialog 2400 by 1600.
    const double s = TouchScale(this);
    resize(int(1200 * s), int(800 * s));
    CentreOnScreen(this);
    QDialog::showEvent(event);
}

void TFrmAuftragImportDlg::LoadArchivList(const QString &archivDirectory)
{
    // The browser keeps plain pointers to these entries. After the list is cleared they point
    // nowhere until SetEntries replaces them, so the browser must not be asked for its selection
    // in between.
    m_entries.clear();
    TAuftragArchivLister(archivDirectory).List(m_entries);
    fraBrowser->SetEntries(m_entries);
}

void TFrmAuftragImportDlg::Weiter()
{
    // SetAuftrag has to come before this, since the question below depends on the lines of the
    // current order.
    if (!m_current)
        throw Exception(QStringLiteral("Property Auftrag is missing"));
    TAuftragArchivEntry *entry = fraBrowser->GetSelectedEntry();
    if (!entry) {
        MessageDlg(QStringLiteral("Bitte wählen Sie einen Auftrag aus."), TMsgDlgType::Information, mbOK);
        return;
    }
    // An order without lines has nothing to lose and is replaced without a question. Any answer
    // but Yes leaves it as it is.
    if (m_current->PositionCount() > 0
        && MessageDlg(QStringLiteral("Wenn Sie fortfahren wird der aktuelle Auftrag gelöscht."),
                      TMsgDlgType::Confirmation, mbYes | mbNo)
            != mrYes)
        return;
    btnWeiter->setEnabled(false);
    // Its destructor enables the button again when the import throws as well, so the user can
    // choose another order.
    struct Enable
    {
        QPushButton *button;
        ~Enable() { button->setEnabled(true); }
    } enable{btnWeiter};
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
    // An exception skips accept(), so the dialog closes only with an imported order in m_imported.
    ImportAuftrag(entry->FileName());
    accept();
}

void TFrmAuftragImportDlg::ImportAuftrag(const QString &zipPath)
{
    // Filled as a local object and moved to m_imported only when complete, so TakeImported never
    // gets a half-read order.
    auto imported = std::make_unique<TAuftrag>();
    pbProgress->setValue(0);
    lblStatus->setText(QStringLiteral("Auftrag importieren"));
    pbProgress->show();
    lblStatus->show();
    // Hides bar and status text on every way out, exceptions included.
    struct Hide
    {
        TFrmAuftragImportDlg *dlg;
        ~Hide()
        {
            dlg->pbProgress->hide();
            dlg->lblStatus->hide();
        }
    } hide{this};
    try {
        // The lines go before the import begins; a failure later on does not bring them back.
        if (m_current) {
            m_current->ClearPositionen();
            m_current->NotifyChanged();
        }
        const QString temp = TAuftragArchiv::TempDirectory();
        TFileTools::ForceDirectories(temp);
        // Removes what an earlier import left behind. It has to happen before Import, which puts
        // the images of the new order here.
        TFileTools::ClearDirectory(temp);
        TAuftragImporter importer;
        // The importer calls back on this same thread, so the bar is painted at once with
        // repaint() instead of waiting for the event loop.
        importer.Import(zipPath, *imported, [this](TAuftragImporter &i) {
            pbProgress->setValue(i.Progress);
            pbProgress->repaint();
            Services::Sleep(10);
        });
        imported->CountVolumes();
        m_imported = std::move(imported);
    } catch (const EAbort &) {
        // An abort passes on unchanged, without log entry and without the general error text.
        throw;
    } catch (const std::exception &e) {
        // The cause goes to the log; the user gets only the general message.
        LogError(QStringLiteral("Error ImportAuftrag: ") + ExceptionMessage(e));
        throw Exception(QStringLiteral("Es ist ein Fehler beim Import aufgetreten."));
    }
}

} // namespace pelvaro
