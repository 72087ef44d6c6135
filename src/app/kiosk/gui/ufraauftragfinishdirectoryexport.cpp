/*
 * Lets an order be written into a folder, in one of three modes: a folder chosen on the page, one
 * derived from two entered numbers, or fully automatic. Next validates the entries, StartExport
 * creates the exporter thread, its status reports become rows in the grid, and its finished signal
 * leads through ExporterEnded to the next page. m_exporter is the shared state: null means nothing
 * has been started since the page was shown, and the buttons follow from it and its last status.
 * The result page then prints the confirmation in its kiosk variant.
 */
#include "ufraauftragfinishdirectoryexport.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"


#include "business/order/uauftrag.h"
#include "business/transfer/uauftragdirectoryexporter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/files/ufrmfileopendialog.h"
#include "gui/printing/uprintwithretry.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrastatusgrid.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/platform/udrive.h"
#include "system/uplatform.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QHeaderView>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace pelvaro {

namespace {

// Returns a reference into the live settings, so a change takes effect at once but lasts beyond
// the program only after Save(), as in ExporterEnded.
TDirectoryExportUserSettings &ExportSettings()
{
    return TKioskApplicationSettings::Instance().GetUserSettings().DirectoryExport;
}

// Accepts surrounding spaces and a sign, but the value must fit an int: " 42 " and "-5" pass,
// while "", "12a" and "3000000000" do not.
bool IsInteger(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TFraAuftragFinishDirectoryExport::TFraAuftragFinishDirectoryExport(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishDirectoryExport"),
                            QStringLiteral("layout_directoryexport.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishDirectoryExport"));
    grdStatus = new TFraStatusGrid(this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    // A long message (a failure with its reason) wraps onto more lines of its
    // row instead of ending in an ellipsis.
    grdStatus->grdStatus->setWordWrap(true);
    grdStatus->grdStatus->setTextElideMode(Qt::ElideNone);
    grdStatus->grdStatus->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The text size is worked out from the screen area, not from the page's own size, which is not
    // settled yet during construction.
    const QString style = QStringLiteral("font-size: %1px;")
                              .arg(KioskLook::TextPx(KioskLook::ForScreen(TKioskDialog::AreaFor(this).size()),
                                                     KioskLook::TTextRole::Body));
    edtHaendlerNr = new QLineEdit(this);
    edtHaendlerNr->setObjectName(QStringLiteral("edtHaendlerNr"));
    edtHaendlerNr->setMaxLength(6);
    edtHaendlerNr->setPlaceholderText(QStringLiteral("Händlernummer"));
    edtAuftragNr = new QLineEdit(this);
    edtAuftragNr->setObjectName(QStringLiteral("edtAuftragNr"));
    edtAuftragNr->setPlaceholderText(QStringLiteral("Auftragsnummer"));
    edtDirectory = new QLineEdit(this);
    edtDirectory->setObjectName(QStringLiteral("edtDirectory"));
    for (QLineEdit *e : {edtHaendlerNr, edtAuftragNr, edtDirectory})
        e->setStyleSheet(style);
    // Only the two number fields are filtered. The directory field must stay out, because B and C
    // are ordinary letters in a path.
    edtHaendlerNr->installEventFilter(this);
    edtAuftragNr->installEventFilter(this);
}

TFraAuftragFinishDirectoryExport::~TFraAuftragFinishDirectoryExport() = default;

void TFraAuftragFinishDirectoryExport::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    // Turns a method of this page into a button handler that runs inside RunGuarded, so exceptions
    // from the validators or StartExport pass through there. The method pointer is captured by
    // value because the handler outlives this function.
    const auto guarded = [this](void (TFraAuftragFinishDirectoryExport::*method)()) {
        return [this, method](TSkinGuiControl *) { RunGuarded([this, method] { (this->*method)(); }); };
    };
    AddSkinButton(QStringLiteral("btnNext"), guarded(&TFraAuftragFinishDirectoryExport::btnNextClick));
    // Retry shares the handler of Next, so the entries and the drive are checked again before a
    // new exporter is created.
    AddSkinButton(QStringLiteral("btnRetry"), guarded(&TFraAuftragFinishDirectoryExport::btnNextClick));
    AddSkinButton(QStringLiteral("btnPrevious"), guarded(&TFraAuftragFinishDirectoryExport::btnPreviousClick));
    AddSkinButton(QStringLiteral("btnCancel"), guarded(&TFraAuftragFinishDirectoryExport::btnCancelClick));
    AddSkinButton(QStringLiteral("btnDirectorySelect"), guarded(&TFraAuftragFinishDirectoryExport::btnDirectorySelectClick));
    PlaceWidgets();
}

void TFraAuftragFinishDirectoryExport::resizeEvent(QResizeEvent *event)
{
    TFraAuftragFinishTask::resizeEvent(event);
    PlaceWidgets();
}

void TFraAuftragFinishDirectoryExport::PlaceWidgets()
{
    // The grid above the row of fields; the fields left of the skin's
    // "Verzeichnis" button, which ends the row on the right.
    grdStatus->setGeometry(StatusArea(true));
    const QRect row = FieldRow();
    const int field = 300;
    edtHaendlerNr->setGeometry(row.x(), row.y(), field, row.height());
    edtAuftragNr->setGeometry(row.x() + field + KioskLook::SpaceS, row.y(), field, row.height());
    // The button's left edge: its width (220) and the margin from the right.
    const int buttonLeft = width() - PageMargin() - 220;
    // This field starts at the same x as the first number field, which works because
    // UpdateControls shows them in different modes. With the button's edge at 1000, a gap of 10
    // and a row starting at 40, it becomes 950 wide; 200 is the lower limit, which also covers a
    // page that has no real width yet.
    edtDirectory->setGeometry(row.x(), row.y(), std::max(200, buttonLeft - KioskLook::SpaceS - row.x()), row.height());
}

// Goes by the exporter's own flags and not by the thread state, so it can differ briefly from
// isRunning(), which ExporterEnded asks instead. Without an exporter it is false.
bool TFraAuftragFinishDirectoryExport::Running() const
{
    return m_exporter && !m_exporter->Finished && !m_exporter->Failed;
}

// Does nothing while there is no paint box or when the layout has no control of that name, so
// callers need not check either.
void TFraAuftragFinishDirectoryExport::SetButton(const char *name, bool visible, bool enabled)
{
    if (!PaintBox())
        return;
    if (TSkinGuiControl *c = PaintBox()->FindControl(QString::fromLatin1(name))) {
        c->SetVisible(visible);
        c->SetEnabled(enabled);
    }
}

// Derives the whole button state from the mode and m_exporter, so it must be called after each
// change of either. Without an exporter Next is shown; during the export Cancel; after an abort or
// failure Retry; after a success none of the three.
void TFraAuftragFinishDirectoryExport::UpdateControls()
{
    const TDirectoryExportDirectorySelection mode = ExportSettings().DirectorySelection;
    edtHaendlerNr->setVisible(mode == dsOrderData);
    edtAuftragNr->setVisible(mode == dsOrderData);
    edtDirectory->setVisible(mode == dsUserDefined);
    SetButton("btnDirectorySelect", mode == dsUserDefined, true);
    // -1 stands for "no exporter", so that ended stays false then.
    const int last = m_exporter ? m_exporter->Status : -1;
    const bool ended = last == TAuftragDirectoryExporter::esAborted || last == TAuftragDirectoryExporter::esFailed;
    SetButton("btnNext", !m_exporter, true);
    // The status can already read aborted or failed before the exporter has set its end flags;
    // Retry waits for both.
    SetButton("btnRetry", m_exporter && ended && !Running(), true);
    SetButton("btnCancel", Running(), true);
    SetButton("btnPrevious", true, !m_exporter || !Running());
    if (PaintBox())
        PaintBox()->update();
}

void TFraAuftragFinishDirectoryExport::ShowTask()
{
    TFraAuftragTask::ShowTask();
    LogInfo(QStringLiteral("Using Directory Export"));
    grdStatus->Clear();
    // Dropped before UpdateControls, so that a page shown again offers Next and not the buttons of
    // the previous export.
    m_exporter.reset();
    UpdateControls();
    const TDirectoryExportUserSettings &settings = ExportSettings();
    // This mode needs no entries, so the export starts as soon as the page appears and the fields
    // are left alone.
    if (settings.DirectorySelection == dsAutomatic) {
        StartExport();
        return;
    }
    edtHaendlerNr->clear();
    edtAuftragNr->clear();
    edtDirectory->setText(settings.Directory);
    // The flags toggle with each marker letter in eventFilter. One left on from an earlier visit
    // would turn the next opening marker into a closing one.
    ScanHaendler = false;
    ScanAuftrag = false;
    if (settings.DirectorySelection == dsOrderData)
        edtHaendlerNr->setFocus();
    else
        edtDirectory->setFocus();
}

// The results of the checks are not looked at here, so only an exception from a failed one keeps
// StartExport from being reached. Automatic mode has nothing to check.
void TFraAuftragFinishDirectoryExport::btnNextClick()
{
    if (Running())
        return;
    const TDirectoryExportUserSettings &settings = ExportSettings();
    if (settings.DirectorySelection == dsOrderData) {
        // Emptiness is tested before the number format, because IsInteger also rejects an empty
        // text and the user would get the less fitting message.
        TGuiValidator::ValidateNotEmpty(edtHaendlerNr, QStringLiteral("Bitte HändlerNr eingeben."));
        TGuiValidator::ValidateNotEmpty(edtAuftragNr, QStringLiteral("Bitte AuftragsNr eingeben."));
        TGuiValidator::Validate(IsInteger(edtHaendlerNr->text()), edtHaendlerNr, TMsgDlgType::Warning,
                                QStringLiteral("HändlerNr muss numerisch sein."));
        TGuiValidator::Validate(IsInteger(edtAuftragNr->text()), edtAuftragNr, TMsgDlgType::Warning,
                                QStringLiteral("AuftragsNr muss numerisch sein."));
    } else if (settings.DirectorySelection == dsUserDefined) {
        TGuiValidator::ValidateNotEmpty(edtDirectory, QStringLiteral("Bitte wählen Sie ein Verzeichnis."));
        const TDrive drive = TDrive::FromPath(edtDirectory->text());
        // A mapped drive is named by its letter, such as "E:", any other by its root path.
        const QString name = drive.IsMapped() ? QString(drive.Letter()) + u':' : drive.RootPath();
        TGuiValidator::Validate(drive.IsReady(), edtDirectory, TMsgDlgType::Warning,
                                QStringLiteral("Laufwerk %1 ist nicht bereit.").arg(name));
        TGuiValidator::Validate(!drive.IsWriteProtected(), edtDirectory, TMsgDlgType::Warning,
                                QStringLiteral("Laufwerk %1 ist schreibgeschützt.").arg(name));
        if (Auftrag()) {
            // Must come before TotalKB is read below.
            Auftrag()->CountVolumes();
            // Ten percent is added as a reserve. An order of 2000000 KB needs 2200000 KB; with
            // 2250000000 bytes free, about 2197266 KB, the check fails and the message reads 2148
            // MB needed, 2146 MB available. Equal values fail too.
            const double neededKb = double(Auftrag()->TotalKB) * 1.1;
            const double freeKb = double(drive.GetFreeSpace()) / 1024.0;
            TGuiValidator::Validate(neededKb < freeKb, edtDirectory, TMsgDlgType::Warning,
                                    QStringLiteral("Es ist zu wenig Speicherplatz auf dem Datenträger verfügbar.\r\n"
                                                   "Benötigt: %1 MB, Verfügbar %2 MB")
                                        .arg(std::lround(neededKb / 1024.0))
                                        .arg(std::lround(freeKb / 1024.0)));
        }
    }
    StartExport();
}

// Starts in the folder already entered, if there is one. Unless the dialog ends with OK, the field
// keeps its text.
void TFraAuftragFinishDirectoryExport::btnDirectorySelectClick()
{
    TFrmFileOpenDialog dialog(this);
    dialog.Mode = TFrmFileOpenDialog::fmFolder;
    dialog.Options = TFrmFileOpenDialog::foNewFolder;
    dialog.ApplyOptions();
    if (!edtDirectory->text().trimmed().isEmpty())
        dialog.SetInitialDir(edtDirectory->text().trimmed());
    if (dialog.Execute() == mrOk)
        edtDirectory->setText(dialog.GetDirectory());
}

// Reached from btnNextClick after its checks, or straight from ShowTask in automatic mode, so it
// tests again what it depends on and throws if that is missing.
void TFraAuftragFinishDirectoryExport::StartExport()
{
    LogInfo(QStringLiteral("DirectoryExport starting"));
    // The simulation writes ten rows at 300 ms each, about three seconds, and moves on. No
    // exporter is created, so neither ExporterEnded nor AfterExport runs.
    if (TKioskApplicationSettings::Instance().FinishSimulation) {
        grdStatus->AddStatus(QStringLiteral("FinishSimulation aktiv"), TLogLevel::Information, -1, true);
        raise();
        for (int i = 1; i <= 10; ++i) {
            grdStatus->AddStatus(QStringLiteral("Simulating DirectoryExport %1").arg(i), TLogLevel::Information, -1, true);
            Services::Sleep(300);
        }
        if (OnNext)
            OnNext(this);
        return;
    }
    const TDirectoryExportDirectorySelection mode = ExportSettings().DirectorySelection;
    // The empty directory and the zeros mean "not given". In automatic mode the exporter receives
    // all three like this; the other modes fill in only their own part.
    QString directory;
    int auftragNr = 0;
    int haendlerNr = 0;
    if (mode == dsUserDefined) {
        directory = edtDirectory->text().trimmed();
        if (directory.isEmpty())
            throw Exception(QStringLiteral("Es wurde kein Verzeichnis ausgewählt."));
        // mkpath also creates missing parent folders and succeeds if the folder already exists, so
        // false means it could not be made.
        if (!QDir().mkpath(directory))
            throw Exception(QStringLiteral("Verzeichnis %1 ist nicht vorhanden und kann nicht angelegt werden.").arg(directory));
    } else if (mode == dsOrderData) {
        haendlerNr = edtHaendlerNr->text().trimmed().toInt();
        auftragNr = edtAuftragNr->text().trimmed().toInt();
        // IsInteger lets a sign through, so "-5" gets as far as this line.
        if (haendlerNr < 0)
            throw Exception(QStringLiteral("Ungültige Händler Nr."));
    }
    if (!Auftrag())
        throw Exception(QStringLiteral("No order for the directory export"));
    // Without this the old exporter would still exist while the new one is constructed, since the
    // assignment releases it only afterwards.
    m_exporter.reset();
    m_exporter = std::make_unique<TAuftragDirectoryExporter>(*Auftrag(), directory, auftragNr, haendlerNr);
    m_exporter->OnStatus = [this](TAuftragDirectoryExporter &e) { ExporterStatus(e); };
    // finished is emitted from the ending thread; the queued connection brings the handling into
    // the page's thread, where widgets may be touched. It is connected before start(), so even a
    // very short export cannot end unnoticed, and with the page as context it is dropped when the
    // page is destroyed.
    connect(m_exporter.get(), &QThread::finished, this, [this] { RunGuarded([this] { ExporterEnded(); }); },
            Qt::QueuedConnection);
    m_exporter->start();
    UpdateControls();
}

// Turns each step into a row of the grid. StatusText supplies the variable part: esCopy with
// "a.jpg" gives "Kopieren der Datei a.jpg", and for esFailed it is the reason. A status not listed
// adds no row.
void TFraAuftragFinishDirectoryExport::ExporterStatus(TAuftragDirectoryExporter &e)
{
    const QString &t = e.StatusText;
    QString text;
    TLogLevel level = TLogLevel::Information;
    switch (e.Status) {
    case TAuftragDirectoryExporter::esStarted: text = QStringLiteral("Ausgabeverzeichnis initialisieren"); break;
    case TAuftragDirectoryExporter::esFolder: text = QStringLiteral("Verzeichnis %1 erzeugen").arg(t); break;
    case TAuftragDirectoryExporter::esOptimize: text = QStringLiteral("Downsizing %1").arg(t); break;
    case TAuftragDirectoryExporter::esCopy: text = QStringLiteral("Kopieren der Datei %1").arg(t); break;
    case TAuftragDirectoryExporter::esOrderFiles: text = QStringLiteral("Erstellen der Auftragsdatei"); break;
    case TAuftragDirectoryExporter::esDone: text = QStringLiteral("Fertig"); break;
    case TAuftragDirectoryExporter::esAborted: text = QStringLiteral("Abbruch durch Benutzer"); break;
    case TAuftragDirectoryExporter::esFailed:
        text = QStringLiteral("Es ist ein Fehler aufgetreten: %1").arg(t);
        level = TLogLevel::Error;
        break;
    default: return;
    }
    // Caps the row at 255 characters, which matters mainly for long failure reasons.
    grdStatus->AddStatus(text.left(255), level, -1, true);
}

void TFraAuftragFinishDirectoryExport::ExporterEnded()
{
    // The call arrives through the event queue, so by then Previous may have dropped the exporter
    // or a retry may have started a new one. Such a late call must not move the page on.
    if (!m_exporter || m_exporter->isRunning())
        return;
    UpdateControls();
    const int last = m_exporter->Status;
    // After an abort or failure the page stays open with its rows; UpdateControls above has
    // already brought up Retry.
    if (last == TAuftragDirectoryExporter::esAborted || last == TAuftragDirectoryExporter::esFailed)
        return;
    if (!m_exporter->NewDirectory.isEmpty()) {
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        // Becomes the preset of the directory field the next time ShowTask runs.
        user.DirectoryExport.Directory = m_exporter->NewDirectory;
        try {
            user.Save();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Export directory not saved: ") + ExceptionMessage(e));
        }
    }
    LogInfo(QStringLiteral("Finished DirectoryExport"));
    // Runs only after a successful export and before OnNext hands control away from this page.
    AfterExport();
    if (OnNext)
        OnNext(this);
}

// Only requests the stop. The end itself still comes through the finished signal and
// ExporterEnded, which sets the buttons once more.
void TFraAuftragFinishDirectoryExport::btnCancelClick()
{
    if (m_exporter)
        m_exporter->Cancel();
    UpdateControls();
}

// Ignored during an export, so the exporter is released here only once it has reported its end.
void TFraAuftragFinishDirectoryExport::btnPreviousClick()
{
    if (Running())
        return;
    m_exporter.reset();
    if (OnPrevious)
        OnPrevious(this);
}

// Refuses to close during an export. Otherwise canClose is left as it came, so a refusal made
// elsewhere stands.
void TFraAuftragFinishDirectoryExport::CloseQuery(QObject *, bool &canClose)
{
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
    if (Running()) {
        MessageDlg(QStringLiteral("Die Applikation kann nicht beendet werden wenn der Export aktiv ist."),
                   TMsgDlgType::Warning, mbOK);
        canClose = false;
    }
}

void TFraAuftragFinishDirectoryExport::HandleShortCut(int shortCut, bool &handled)
{
    // The field is visible only in order data mode. In the other modes Ctrl+A stays unhandled and
    // keeps its usual meaning, such as selecting the text of the directory field.
    if (shortCut == QKeyCombination(Qt::ControlModifier, Qt::Key_A).toCombined() && edtAuftragNr->isVisible()) {
        edtAuftragNr->setFocus();
        handled = true;
    }
}

// Treats B and C as markers around the two numbers. For the keys B123456BC7890C the first B clears
// and focuses the dealer number, the second B moves on to the order number, the first C clears
// that and the last C returns to the dealer number. It works from either field, whichever has the
// focus.
bool TFraAuftragFinishDirectoryExport::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == edtHaendlerNr || watched == edtAuftragNr) && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text == QLatin1String("B") || text == QLatin1String("b")) {
            ScanHaendler = !ScanHaendler;
            if (ScanHaendler) {
                edtHaendlerNr->clear();
                edtHaendlerNr->setFocus();
            } else {
                edtAuftragNr->setFocus();
            }
            // Swallows the marker, which would otherwise end up in the field and make the number
            // fail IsInteger.
            return true;
        }
        if (text == QLatin1String("C") || text == QLatin1String("c")) {
            ScanAuftrag = !ScanAuftrag;
            if (ScanAuftrag) {
                edtAuftragNr->clear();
                edtAuftragNr->setFocus();
            } else {
                edtHaendlerNr->setFocus();
            }
            return true;
        }
    }
    return TFraAuftragFinishTask::eventFilter(watched, event);
}

// --- result page --------------------------------------------------------------

TFraAuftragFinishDirectoryExport2::TFraAuftragFinishDirectoryExport2(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishDirectoryExport2"),
                            QStringLiteral("layout_directoryexport2.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishDirectoryExport2"));
}

void TFraAuftragFinishDirectoryExport2::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { btnNextClick(); });
}

void TFraAuftragFinishDirectoryExport2::btnNextClick()
{
    // The hook comes first, while this page is still the current one; an exception from it keeps
    // OnNext from being called.
    BeforeNext();
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishDirectoryExport2Kiosk::TFraAuftragFinishDirectoryExport2Kiosk(QWidget *owner)
    : TFraAuftragFinishDirectoryExport2(owner)
{
    // Runs after the base constructor and so replaces the class name set there.
    SetClassName(QStringLiteral("TFraAuftragFinishDirectoryExport2Kiosk"));
}

// The confirmation is printed each time the page is shown, not on Next, so returning to this page
// prints it again. Without an order nothing is printed.
void TFraAuftragFinishDirectoryExport2Kiosk::ShowTask()
{
    TFraAuftragFinishDirectoryExport2::ShowTask();
    if (Auftrag())
        PrintAuftragsBestaetigung(*Auftrag());
}

} // namespace pelvaro
