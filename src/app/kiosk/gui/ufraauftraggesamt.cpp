/*
 * Takes a whole medium into the order: the page asks for article and quantity or for CD only,
 * scans the drive in a background thread and adds a line for each file it accepts. Control runs
 * from btnNextClick through ValidateInput and StartScan to ScanFinished, which builds the lines in
 * the page's thread, has CopyFiles copy the files and calls OnNext. m_scan holds the running scan,
 * and UpdateControls is called after it was set or dropped to lock or free the controls.
 * ReloadArticles and ArtikelChanged keep the article list, its options and the touch field in
 * step.
 */
#include "ufraauftraggesamt.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikeldetailsexplorer.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/import/uauftraggesamtmediascanthread.h"
#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufrmartikelbrowser.h"
#include "gui/order/ufraauftragcustom.h"
#include "gui/import/uauftragcustomfileimportcontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrastatusgrid.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include <cmath>

namespace pelvaro {

namespace {
const char *kTouchStyle = "font-size: 22px; min-height: 64px;";
}

TFraAuftragGesamt::TFraAuftragGesamt(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraAuftragGesamt"));
    SkinFile = QStringLiteral("layout_komplett.xml");
    edtAnzahl = new QLineEdit(this);
    edtAnzahl->setObjectName(QStringLiteral("edtAnzahl"));
    // Admits one to five digits, so the number is at most 99999 and has no sign. An emptied field
    // and 0 are still possible and are left to ValidateInput.
    edtAnzahl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,5}")), edtAnzahl));
    edtAnzahl->setStyleSheet(QString::fromLatin1(kTouchStyle));
    chkCdOnly = new QCheckBox(this);
    chkCdOnly->setObjectName(QStringLiteral("chkCdOnly"));
    chkCdOnly->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 56px; height: 56px; }"));
    // The signal also fires when code changes the box, as Initialize, ShowForDrive and
    // ShowArtikelPicker do, but not when the value stays the same.
    connect(chkCdOnly, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkCdOnlyPropertiesEditValueChanged(); }); });
    GrdStatus = new TFraStatusGrid(this);
    GrdStatus->setObjectName(QStringLiteral("GrdStatus"));
    FraArtikelBrowser1 = new TFraArtikelBrowser(this);
    FraArtikelBrowser1->setObjectName(QStringLiteral("FraArtikelBrowser1"));
    FraArtikelBrowser1->OnArtikelChanged = [this](TFraArtikelBrowser *) { ArtikelChanged(); };
    FraArtikelAuspraegung1 = new TFraArtikelAuspraegungAuswahl(this);
    FraArtikelAuspraegung1->setObjectName(QStringLiteral("FraArtikelAuspraegung1"));
    FraArtikelAuspraegung1->hide();
    edtArtikel = new QLineEdit(this);
    edtArtikel->setObjectName(QStringLiteral("edtArtikel"));
    edtArtikel->setReadOnly(true);
    edtArtikel->setStyleSheet(QString::fromLatin1(kTouchStyle));
    edtArtikel->hide();
    // The filter turns a press on either field into a call of the article picker when touch
    // operation is set.
    edtArtikel->installEventFilter(this);
    edtAnzahl->installEventFilter(this);
    m_details = std::make_unique<TArtikelDetailsExplorer>();
}

// Stops the scan while the child widgets still exist, because StopScan updates the controls and
// the thread's callback writes to the grid.
TFraAuftragGesamt::~TFraAuftragGesamt()
{
    StopScan();
}

void TFraAuftragGesamt::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { btnNextClick(); });
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { btnPreviousClick(); });
    AddSkinButton(QStringLiteral("btnCancel"), [this](TSkinGuiControl *) { btnCancelClick(); });
    AddSkinButton(QStringLiteral("btnArtikelDetails"), [this](TSkinGuiControl *) { btnArtikelDetailsClick(); });
    AddSkinLabel(QStringLiteral("lblCDOnly"), QStringLiteral("Nur CD-ROM erstellen"), true, TSkinAlignment::Left);
    AddSkinButton(QStringLiteral("btnMoreDiscs"), [this](TSkinGuiControl *) {
        if (OnMoreDiscs)
            OnMoreDiscs(this);
    });
}

// Resets the page for a new order. The scan goes first, since its end would otherwise add lines
// with the settings being reset here.
void TFraAuftragGesamt::Initialize()
{
    StopScan();
    LoadSkin();
    m_details->Load();
    edtAnzahl->setText(QStringLiteral("1"));
    chkCdOnly->setChecked(false);
    UpdateControls();
}

void TFraAuftragGesamt::ArtikelRepositoryChanged(void *)
{
    ReloadArticles();
}

void TFraAuftragGesamt::SetSkinEnabled(const QString &name, bool enabled)
{
    if (PaintBox())
        if (TSkinGuiControl *c = PaintBox()->FindControl(name))
            c->SetEnabled(enabled);
}

void TFraAuftragGesamt::SetSkinVisible(const QString &name, bool visible)
{
    if (PaintBox())
        if (TSkinGuiControl *c = PaintBox()->FindControl(name))
            c->SetVisible(visible);
}

// A null letter means the drive of the last call; without one the page cannot work and throws
// before it is shown.
void TFraAuftragGesamt::ShowForDrive(QChar letter)
{
    if (!letter.isNull())
        m_driveLetter = letter;
    if (m_driveLetter.isNull())
        throw Exception(QStringLiteral("DriveLetter required"));
    TFraAuftragTask::ShowTask();
    const bool direktDruck = Auftrag() && Auftrag()->ProduktLinie().Id == TProduktLinie::IdDirektDruck();
    chkCdOnly->setVisible(!direktDruck);
    SetSkinVisible(QStringLiteral("lblCDOnly"), !direktDruck);
    // The box is hidden for this product line, so a tick left from before could no longer be
    // removed by the customer and would still turn the order into a CD order.
    if (direktDruck && chkCdOnly->isChecked())
        chkCdOnly->setChecked(false);
    ReloadArticles();
    edtArtikel->setVisible(TouchScreen());
    if (TouchScreen()) {
        const TArtikelPtr artikel = FraArtikelBrowser1->GetArtikel();
        edtArtikel->setText(artikel ? artikel->Name : QString());
    }
    GrdStatus->Clear();
    GrdStatus->AddStatus(QStringLiteral("Laufwerk ") + m_driveLetter + QStringLiteral(" ausgewählt"),
                         TLogLevel::Information, 0, true);
    UpdateControls();
}

// Loads the articles that fit the order and tries to keep the customer's choice. Without an order
// the list stays as it is.
void TFraAuftragGesamt::ReloadArticles()
{
    // Read before LoadArtikel, because loading refills the browser and the selection would be
    // lost.
    const QString chosen = ChosenArtikelNr();
    if (!Auftrag())
        return;
    FraArtikelBrowser1->LoadArtikel(Auftrag());
    if (!chosen.isEmpty())
        FraArtikelBrowser1->SelectArtikel(chosen);
    SetSkinVisible(QStringLiteral("btnArtikelDetails"), false);
    ArtikelChanged();
}

QString TFraAuftragGesamt::ChosenArtikelNr() const
{
    return FraArtikelBrowser1->HasArtikel() ? FraArtikelBrowser1->Value() : QString();
}

// Brings options, details button and touch field in line with the selected article; it is also
// called with nothing selected.
void TFraAuftragGesamt::ArtikelChanged()
{
    const TArtikelPtr artikel = FraArtikelBrowser1->GetArtikel();
    const bool has = TFraAuftragCustom::ShowArtikelOptions(artikel, FraArtikelAuspraegung1);
    // The short circuit matters: artikel is followed only if ShowArtikelOptions returned true, so
    // that result has to imply an article.
    SetSkinVisible(QStringLiteral("btnArtikelDetails"), has && m_details->HasDetails(artikel->Number));
    if (TouchScreen())
        edtArtikel->setText(has ? artikel->Name : QString());
}

void TFraAuftragGesamt::btnArtikelDetailsClick()
{
    TFraAuftragCustom::ShowArtikelDetails(this, *m_details, FraArtikelBrowser1->GetArtikel());
}

// Answers false while no settings exist yet, so the page can be built and receive events before
// they are loaded.
bool TFraAuftragGesamt::TouchScreen() const
{
    return TApplicationSettings::HasInstance() && TKioskApplicationSettings::Instance().GetUserSettings().TouchScreen;
}

// Opens the picker with the current quantity and article. Nothing on the page changes unless the
// dialog is accepted.
void TFraAuftragGesamt::ShowArtikelPicker()
{
    if (!Auftrag())
        return;
    TFrmArtikelBrowser dialog(this);
    dialog.LoadArtikel(*Auftrag());
    if (!edtAnzahl->text().isEmpty())
        dialog.SetAnzahl(edtAnzahl->text().toInt());
    if (FraArtikelBrowser1->HasArtikel())
        dialog.SelectArtikel(FraArtikelBrowser1->Value());
    if (dialog.exec() != QDialog::Accepted)
        return;
    edtAnzahl->setText(QString::number(dialog.GetAnzahl()));
    FraArtikelBrowser1->SelectArtikel(dialog.GetArtikelNr());
    // If the box was ticked, unticking it reloads the list at once; ReloadArticles then selects
    // again the article the browser holds, so the selection is made before this line.
    chkCdOnly->setChecked(false);
    ArtikelChanged();
}

bool TFraAuftragGesamt::eventFilter(QObject *watched, QEvent *event)
{
    // The quantity opens the picker only while the article browser is enabled. With CD only there
    // is no article to pick, and the field takes the press as an ordinary edit field.
    if (event->type() == QEvent::MouseButtonPress && TouchScreen()
        && (watched == edtArtikel || (watched == edtAnzahl && FraArtikelBrowser1->isEnabled()))) {
        RunGuarded([this] { ShowArtikelPicker(); });
        // The press is consumed, even if the picker was cancelled, so the field does not handle it
        // as well.
        return true;
    }
    return TFraAuftragTask::eventFilter(watched, event);
}

// A CD order has no article, so ticking clears the selection and with it options and details;
// unticking fills the list again. UpdateControls then locks or frees the browser.
void TFraAuftragGesamt::chkCdOnlyPropertiesEditValueChanged()
{
    if (chkCdOnly->isChecked()) {
        FraArtikelBrowser1->Clear();
        ArtikelChanged();
    } else {
        ReloadArticles();
    }
    UpdateControls();
}

void TFraAuftragGesamt::UpdateControls()
{
    const bool scanning = IsScanning();
    SetSkinEnabled(QStringLiteral("btnPrevious"), !scanning);
    SetSkinEnabled(QStringLiteral("btnNext"), !scanning);
    SetSkinEnabled(QStringLiteral("btnArtikelDetails"), !scanning);
    // A further medium only once this one is done: the scan belongs to this page.
    SetSkinEnabled(QStringLiteral("btnMoreDiscs"), !scanning);
    SetSkinVisible(QStringLiteral("btnCancel"), scanning);
    edtAnzahl->setEnabled(!scanning);
    chkCdOnly->setEnabled(!scanning);
    // The quantity above stays editable for a CD order; only the choice of an article is locked.
    FraArtikelBrowser1->SetEnabled(!scanning && !chkCdOnly->isChecked());
    edtArtikel->setEnabled(!scanning && !chkCdOnly->isChecked());
}

// Reports a missing input by throwing, so that btnNextClick goes no further. EAbort follows a
// message the customer has already seen, while Exception carries its own text.
void TFraAuftragGesamt::ValidateInput()
{
    if (!TDrive(m_driveLetter).IsReady()) {
        MessageDlg(QStringLiteral("Bitte legen Sie Ihren Datenträger in das Laufwerk."), TMsgDlgType::Information, mbOK);
        throw EAbort(QStringLiteral("No disc in drive"));
    }
    if (edtAnzahl->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Bitte geben Sie eine Anzahl ein."));
    // With CD only, a quantity of 0 and a missing article are both accepted; an empty quantity was
    // already refused above.
    const bool cdOnly = chkCdOnly->isChecked();
    // Prints of no copies are no order.
    if (!cdOnly && edtAnzahl->text().toInt() <= 0) {
        MessageDlg(QStringLiteral("Die Anzahl muss ein Wert größer 0 sein."), TMsgDlgType::Warning, mbOK);
        edtAnzahl->setFocus();
        throw EAbort(QStringLiteral("Quantity 0"));
    }
    if (!cdOnly && ChosenArtikelNr().isEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie einen Artikel."), TMsgDlgType::Warning, mbOK);
        FraArtikelBrowser1->setFocus();
        throw EAbort(QStringLiteral("No article"));
    }
    TAuftrag *order = Auftrag();
    if (!order)
        return;
    // A picture line without an article number counts as a CD line, as ScanFinished creates them
    // for CD only. Lines from an earlier medium are checked this way, so that prints and CD lines
    // do not end up in the same order.
    bool prints = false, cdLines = false;
    for (const TAuftragPositionBild *line : order->GetBildPositionen())
        (line->ArtikelNr.isEmpty() ? cdLines : prints) = true;
    const auto askAndClear = [order](const QString &question) {
        // Any answer but Yes throws before something is removed, which keeps the order and also
        // prevents the scan.
        if (MessageDlg(question, TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
            throw EAbort(QStringLiteral("cancelled"));
        order->ClearPositionen();
        TFileTools::ClearDirectory(TApplicationSettings::Instance().GetTempDirectory());
        order->NotifyChanged();
    };
    if (cdOnly && prints)
        askAndClear(QStringLiteral("Bei einer CD ROM Bestellung wird Ihre bisherige Auswahl gelöscht."));
    else if (!cdOnly && cdLines)
        askAndClear(QStringLiteral("Bei der normalen Bild Bestellung wird Ihre bisherige CD ROM Bestellung Auswahl gelöscht."));
}

void TFraAuftragGesamt::btnNextClick()
{
    // Throws on invalid or declined input, so CdOnly is written and the scan started only for a
    // checked page.
    ValidateInput();
    if (Auftrag())
        Auftrag()->CdOnly = chkCdOnly->isChecked();
    StartScan();
}

void TFraAuftragGesamt::btnPreviousClick()
{
    if (OnPrevious)
        OnPrevious(this);
}

// Only asks the scan to stop and returns at once. The page stays locked until the thread's end
// arrives in ScanFinished.
void TFraAuftragGesamt::btnCancelClick()
{
    if (m_scan)
        m_scan->RequestStop();
}

void TFraAuftragGesamt::StartScan()
{
    // Ends a scan that may still be running, so one scan at most works for this page.
    StopScan();
    m_scan = std::make_unique<TAuftragGesamtMediaScanThread>();
    m_scan->RootPath = TDrive(m_driveLetter).RootPath();
    m_scan->OnStatus = [this](TAuftragGesamtMediaScanThread *, quint8 status, const QString &text) {
        ScanStatus(status, text);
    };
    // The end of a scan the page stopped and dropped may still be on its way
    // when the next one starts (Next right after Cancel): only the running scan's
    // end is taken, else the page would wait here for a scan that waits for it.
    const quint64 run = ++m_scanRun;
    // Example: run 1 is dropped and run 2 started while the end of run 1 is still queued; when it
    // arrives, 1 differs from 2 and it is ignored. The handler runs queued in the page's thread,
    // where widgets may be touched.
    connect(m_scan.get(), &QThread::finished, this, [this, run] {
        if (run == m_scanRun)
            RunGuarded([this] { ScanFinished(); });
    }, Qt::QueuedConnection);
    m_scan->start();
    UpdateControls();
}

// Waits for the scan and drops it without taking its result. Its queued end may still arrive, but
// finds m_scan empty in ScanFinished and does nothing. The scan is dropped before UpdateControls
// so that the controls are freed.
void TFraAuftragGesamt::StopScan()
{
    if (!m_scan)
        return;
    m_scan->Stop();
    m_scan.reset();
    if (GrdStatus)
        UpdateControls();
}

// Leaving the page gives up the scan: no lines are added to the order behind another page.
void TFraAuftragGesamt::HideTask()
{
    StopScan();
    TFraAuftragTask::HideTask();
}

void TFraAuftragGesamt::CloseQuery(QObject *sender, bool &canClose)
{
    // The base class decides first; if it refuses to close, the scan goes on undisturbed.
    TFraAuftragTask::CloseQuery(sender, canClose);
    if (canClose)
        StopScan();
}

// The meaning of text depends on the status: a path while scanning, the number of files at the
// end, the reason after a failure. Other statuses are ignored.
void TFraAuftragGesamt::ScanStatus(quint8 status, const QString &text)
{
    using S = TAuftragGesamtMediaScanThread;
    switch (status) {
    case S::ssBegin: GrdStatus->AddStatus(QStringLiteral("Dateien erzeugen"), TLogLevel::Information, 0, true); break;
    case S::ssStarting: GrdStatus->AddStatus(QStringLiteral("Starting"), TLogLevel::Information, 0, true); break;
    case S::ssPath: GrdStatus->AddStatus(text.left(150), TLogLevel::Information, 0, false); break;
    case S::ssFinished:
        GrdStatus->AddStatus(Format("%s Dateien gefunden", text), TLogLevel::Information, 100, false);
        break;
    case S::ssStopped: GrdStatus->AddStatus(QStringLiteral("Abbruch durch Benutzer"), TLogLevel::Error, 0, true); break;
    case S::ssFailed:
        GrdStatus->AddStatus(QStringLiteral("Fehler beim Scannen des Datenträgers: ") + text, TLogLevel::Error, 0, true);
        break;
    default: break;
    }
}

// Turns the scan result into order lines and copies the files. The page stays open if the scan
// failed or the order is gone; otherwise it moves on, even if no file was accepted.
void TFraAuftragGesamt::ScanFinished()
{
    if (!m_scan)
        return; // stopped by the page itself
    // QThread emits finished() shortly before the thread has really ended; waiting makes it fit to
    // be destroyed below.
    m_scan->wait();
    // The results are copied out because m_scan is released before the lines are built.
    const bool failed = m_scan->Failed();
    const QStringList files = m_scan->Files();
    const QStringList checksums = m_scan->Checksums();
    const std::vector<TFileDigest> digests = m_scan->Digests();
    const QString root = m_scan->RootPath;
    m_scan.reset();
    UpdateControls();
    if (failed || !Auftrag())
        return;
    ICursorSetterPtr cursor = TCursorSetter::Create();
    TAuftrag &order = *Auftrag();
    const bool cdOnly = chkCdOnly->isChecked();
    const int quantity = edtAnzahl->text().toInt();
    const TKioskSystemSettings &system = TKioskApplicationSettings::Instance().GetSystemSettings();
    const TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
    GrdStatus->AddStatus(QStringLiteral("Positionen erzeugen"), TLogLevel::Information, 0, true);
    const int n = int(files.size());
    for (int i = 0; i < n; ++i) {
        // For the third of 8 files this gives 3 * 100 / 8 = 37.5, rounded to 38.
        GrdStatus->SetProgress(int(std::lround((i + 1) * 100.0 / n)));
        const QString full = root + u'/' + files[i];
        const QFileInfo info(full);
        const QString folder = info.absolutePath();
        // Supported pictures become picture lines in both modes, but get article and options only
        // for prints. Other files are added for CD only and skipped otherwise.
        if (system.IsSupportedFile(info.fileName())) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Filename = info.fileName();
            line->Directory = folder;
            line->FilenameOriginal = full;
            line->Anzahl = quantity;
            if (!cdOnly && katalog)
                line->SetArtikel(katalog->FindArtikel(ChosenArtikelNr()));
            if (!cdOnly && FraArtikelAuspraegung1->HasArtikel())
                line->AuspraegungCodes = FraArtikelAuspraegung1->GetCodes();
            // value() gives an empty string when there are fewer checksums than files, where an
            // index access would be out of range.
            line->Checksum = checksums.value(i);
            order.AddPosition(std::move(line));
        } else if (cdOnly) {
            auto line = std::make_unique<TAuftragPositionCdFile>();
            line->FileName = info.fileName();
            line->Directory = folder;
            order.AddPosition(std::move(line));
        }
    }
    // Called once after the loop, so listeners see the finished order and not every single line.
    order.NotifyChanged();
    if (order.PositionCount() > 0) {
        // The copy proves itself against what the scan read.
        std::vector<std::pair<QString, TFileDigest>> known;
        // Pairs each digest with the same full path the line received as FilenameOriginal. The
        // second limit covers a digest list shorter than the file list.
        for (int i = 0; i < n && i < int(digests.size()); ++i)
            known.emplace_back(root + u'/' + files[i], digests[size_t(i)]);
        CopyFiles(known);
    }
    if (OnNext)
        OnNext(this);
}

// Copies the files of the order's lines, showing each name in the grid. The digests have to be
// registered before Execute, which uses them during the copy.
void TFraAuftragGesamt::CopyFiles(const std::vector<std::pair<QString, TFileDigest>> &known)
{
    GrdStatus->AddStatus(QStringLiteral("Dateien kopieren"), TLogLevel::Information, 0, true);
    TAuftragPositionFileImporter importer;
    for (const auto &[path, digest] : known)
        importer.AddKnownDigest(path, digest);
    importer.OnProgress = [this](TAuftragPositionFileImporter *i) {
        GrdStatus->AddStatus(QStringLiteral("Datei kopieren ") + i->CurrentFileName(), TLogLevel::Information,
                             i->Progress(), false);
    };
    importer.Execute(*Auftrag(), TApplicationSettings::Instance().AuftragFilenameNummernkreis);
    // Errors are collected by the importer and handled after the run, so one unreadable file does
    // not keep the others from being tried.
    if (!importer.Errors().empty()) {
        // What could not be copied is reported as the import does; the page stays.
        GrdStatus->AddStatus(QStringLiteral("Dateien nicht kopiert"), TLogLevel::Error, 100, true);
        TAuftragCustomFileImportController::ReportErrors(importer.Errors());
    }
    GrdStatus->AddStatus(QStringLiteral("Dateien kopiert"), TLogLevel::Information, 100, false);
}

} // namespace pelvaro
