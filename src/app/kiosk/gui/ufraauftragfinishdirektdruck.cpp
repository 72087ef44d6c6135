/*
 * Prints the current order's photos from a kiosk page and reports the printers' progress while it
 * runs. The work happens synchronously inside btnNextClick(): the photo lines are split between
 * two printer objects, whose status callbacks come back to the page during the run. Those
 * callbacks write status rows and open, refresh or close the busy dialog. A printer that ends
 * aborted or failed stops a real run with an exception, so OnNext is not raised. m_journal
 * outlives a single run and is emptied when the page is shown for another order.
 */
#include "ufraauftragfinishdirektdruck.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/printing/uauftragprintermitsubishi.h"
#include "business/printing/uauftragprinterwindows.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/printing/uprintwithretry.h"
#include "gui/records/utouchlook.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrastatusgrid.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/umessagedlg.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// Null while the application settings do not exist. Callers must test for that; they then act as
// if no print code and no touch screen were configured.
const TKioskUserSettings *UserSettings()
{
    if (!TKioskApplicationSettings::HasInstance())
        return nullptr;
    return &TKioskApplicationSettings::Instance().GetUserSettings();
}

bool FinishSimulation()
{
    return TKioskApplicationSettings::HasInstance() && TKioskApplicationSettings::Instance().FinishSimulation;
}

} // namespace

// --- busy dialog --------------------------------------------------------------

TFrmAuftragFinishDirektdruckBusyDlg::TFrmAuftragFinishDirektdruckBusyDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmAuftragFinishDirektdruckBusyDlg"));
    setWindowTitle(QStringLiteral("Warten auf Drucker"));
    ApplyTouchLook(this);
    QVBoxLayout *layout = TouchDialogLayout(this, QStringLiteral("Warten auf Drucker"));
    layout->addWidget(new QLabel(QStringLiteral("Der Drucker ist momentan ausgelastet. Der Vorgang wird automatisch\n"
                                                "fortgesetzt."),
                                 this));
    auto *achtung = new QLabel(QStringLiteral("Achtung"), this);
    achtung->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(achtung);
    layout->addWidget(new QLabel(QStringLiteral("Wenn Sie den Druck abbrechen, wird der Auftrag nicht fertiggestellt."), this));
    btnAbbrechen = new QPushButton(QStringLiteral("Druck abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    layout->addWidget(btnAbbrechen, 0, Qt::AlignRight);
    // The slot only sets the flag, because an exception must not leave a Qt slot through the event
    // loop. Update() raises it later from ordinary code.
    connect(btnAbbrechen, &QPushButton::clicked, this, [this] { Aborted = true; });
    adjustSize();
    CentreOnScreen(this);
}

// The dialog is opened with show(), not exec(), so during a print its button reacts only when this
// method pumps the events. The flag is tested after processEvents(), so a click handled in this
// very call already ends the wait. Aborted is never set back; a later wait gets a new dialog.
void TFrmAuftragFinishDirektdruckBusyDlg::Update()
{
    repaint();
    QCoreApplication::processEvents();
    if (Aborted)
        throw EAbort(QStringLiteral("waiting aborted"));
}

// --- direct-print screen -------------------------------------------------------

TFraAuftragFinishDirektDruck::TFraAuftragFinishDirektDruck(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishDirektDruck"), QStringLiteral("layout_direktdruck.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishDirektDruck"));
    grdStatus = new TFraStatusGrid(this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setEchoMode(QLineEdit::Password);
    // The filter sees the field gain focus in whatever way it happens, by a tap or by setFocus(),
    // and that is what opens the on-screen keyboard.
    edtCode->installEventFilter(this);
    edtCode->setStyleSheet(QStringLiteral("font-size: %1px;")
                               .arg(KioskLook::TextPx(KioskLook::ForScreen(TKioskDialog::AreaFor(this).size()),
                                                      KioskLook::TTextRole::Body)));
    connect(edtCode, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { btnNextClick(); }); });
    // Created here and hidden, since hideEvent() and the button handlers use m_keyboard without a
    // null check.
    m_keyboard = new TFrmVirtualKeyboard(this);
    m_keyboard->hide();
}

TFraAuftragFinishDirektDruck::~TFraAuftragFinishDirektDruck() = default;

void TFraAuftragFinishDirektDruck::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { RunGuarded([this] { btnPreviousClick(); }); });
    lblCode = AddSkinLabel(QStringLiteral("lblCode"), QStringLiteral("Code:"), true, TSkinAlignment::Left);
    // The first resize can come before the label exists, so the layout is done again once it does.
    // PlaceWidgets() tolerates a null lblCode for the same reason.
    PlaceWidgets();
}

void TFraAuftragFinishDirektDruck::resizeEvent(QResizeEvent *event)
{
    TFraAuftragFinishTask::resizeEvent(event);
    PlaceWidgets();
}

void TFraAuftragFinishDirektDruck::PlaceWidgets()
{
    // The code row low on the page: the on-screen keyboard opens in the
    // top right corner and never covers it.
    grdStatus->setGeometry(StatusArea(true));
    const QRect row = FieldRow();
    const int caption = 120;
    if (lblCode)
        lblCode->SetBounds(row.x(), row.y(), caption, row.height());
    // The field starts after the 120 pixel caption and the gap: with row.x() at 40 that is 160
    // plus SpaceS, and it is 360 wide whatever the page width.
    edtCode->setGeometry(row.x() + caption + KioskLook::SpaceS, row.y(), 360, row.height());
}

bool TFraAuftragFinishDirektDruck::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed. It still goes to the base class and on to the field, so the
    // focus change itself is not swallowed.
    if (watched == edtCode && event->type() == QEvent::FocusIn)
        RunGuarded([this] { edtCodeEnter(); });
    return TFraAuftragFinishTask::eventFilter(watched, event);
}

void TFraAuftragFinishDirektDruck::hideEvent(QHideEvent *event)
{
    m_keyboard->hide();
    TFraAuftragFinishTask::hideEvent(event);
}

void TFraAuftragFinishDirektDruck::AddStatusLine(const QString &text, bool error)
{
    // Rows are cut to 150 characters. The repaint() paints at once instead of waiting for the
    // event loop, which the printing and simulation handlers hold up while they add rows.
    grdStatus->AddStatus(text.left(150), error ? TLogLevel::Error : TLogLevel::Information, -1, true);
    repaint();
}

void TFraAuftragFinishDirektDruck::ShowTask()
{
    TFraAuftragTask::ShowTask();
    // Coming back with the same order keeps the journal, so a second print attempt receives the
    // entries of the first. Only the pointers are compared; the order is not read here.
    if (Auftrag() != m_journalOrder) {
        m_journal.Clear();
        m_journalOrder = Auftrag();
    }
    // A code typed on an earlier visit does not survive; it has to be entered again each time the
    // page is shown.
    edtCode->clear();
    grdStatus->Clear();
    AddStatusLine(QStringLiteral("Auftragsbestätigung drucken"));
    if (Auftrag())
        PrintAuftragsBestaetigung(*Auftrag());
    // Without an order the count is 0. Only 1 takes the singular text: 1 gives "Es ist 1 Foto",
    // while 0 gives "Es sind 0 Fotos".
    const int count = Auftrag() ? Auftrag()->GetBildCount() : 0;
    AddStatusLine(count == 1 ? QStringLiteral("Es ist %1 Foto zum Druck vorhanden.").arg(count)
                             : QStringLiteral("Es sind %1 Fotos zum Druck vorhanden.").arg(count));
    if (FinishSimulation())
        AddStatusLine(QStringLiteral("FinishSimulation aktiv"));
    UpdateCodeVisibility();
}

void TFraAuftragFinishDirektDruck::UpdateCodeVisibility()
{
    const TKioskUserSettings *user = UserSettings();
    const bool visible = user && !user->DirektDruck.Code.isEmpty();
    edtCode->setVisible(visible);
    if (lblCode)
        lblCode->SetVisible(visible);
    // Focus is requested only on a visible page. It reaches edtCodeEnter() through the event
    // filter, so on a touch screen the keyboard opens without a tap.
    if (visible && isVisible())
        edtCode->setFocus();
}

void TFraAuftragFinishDirektDruck::edtCodeEnter()
{
    const TKioskUserSettings *user = UserSettings();
    // Showing the keyboard can take the focus away, so it is given back to the field. The FocusIn
    // this causes finds the keyboard already visible and stops here, which prevents a loop.
    if (user && user->TouchScreen && !m_keyboard->isVisible()) {
        m_keyboard->show();
        m_keyboard->raise();
        edtCode->setFocus();
    }
}

void TFraAuftragFinishDirektDruck::SetButtonsEnabled(bool enabled)
{
    if (!PaintBox())
        return;
    // A button missing from the skin layout is skipped, so a layout may leave one out.
    for (const char *name : {"btnNext", "btnPrevious"})
        if (TSkinGuiControl *c = PaintBox()->FindControl(QString::fromLatin1(name)))
            c->SetEnabled(enabled);
}

// Stands in for a print run without touching a printer or asking for the code. It adds ten rows
// with a pause of 300 after each, 3000 in all, and then raises OnNext like a real run.
void TFraAuftragFinishDirektDruck::Simulate()
{
    raise();
    for (int i = 1; i <= 10; ++i) {
        AddStatusLine(QStringLiteral("Simulating DirektDruck %1").arg(i));
        Services::Sleep(300);
    }
    if (OnNext)
        OnNext(this);
}

std::unique_ptr<TAuftragPrinterAbstract> TFraAuftragFinishDirektDruck::CreatePrinter(TAuftragPrinterAbstract::TPrinterClass kind)
{
    std::unique_ptr<TAuftragPrinterAbstract> printer;
    if (kind == TAuftragPrinterAbstract::TPrinterClass::Mitsubishi)
        printer = std::make_unique<TAuftragPrinterMitsubishi>();
    else
        printer = std::make_unique<TAuftragPrinterWindows>();
    // Each photo line goes to the printer whose class matches its own, so calling this once per
    // class shares the order out without overlap. With no order, or no matching line, the printer
    // is returned without positions and RunPrinters() passes over it.
    if (Auftrag())
        for (TAuftragPositionBild *line : Auftrag()->GetBildPositionen())
            if (TAuftragPrinterAbstract::GetPrinterClass(*line) == kind)
                printer->AppendPosition(line);
    // The printer gets a pointer to the page's journal, not a journal of its own. Both printers of
    // a run and later runs for the same order therefore share one.
    printer->Journal = &m_journal;
    printer->OnStatus = [this](TAuftragPrinterAbstract &p) { PrinterStatusChanged(p); };
    return printer;
}

void TFraAuftragFinishDirektDruck::btnNextClick()
{
    if (FinishSimulation()) {
        Simulate();
        return;
    }
    const TKioskUserSettings *user = UserSettings();
    // The code is checked before any printer object is built. A missing or wrong entry leaves the
    // page as it was, with the focus back in the field for another try.
    if (user && !user->DirektDruck.Code.isEmpty()) {
        if (edtCode->text().isEmpty()) {
            MessageDlg(QStringLiteral("Für den Druck ist ein Passwort erforderlich."), TMsgDlgType::Warning, mbOK);
            edtCode->setFocus();
            return;
        }
        if (!user->DirektDruck.CheckCode(edtCode->text())) {
            MessageDlg(QStringLiteral("Das eingegebene Passwort ist falsch."), TMsgDlgType::Warning, mbOK);
            edtCode->setFocus();
            return;
        }
    }
    std::vector<std::unique_ptr<TAuftragPrinterAbstract>> printers;
    printers.push_back(CreatePrinter(TAuftragPrinterAbstract::TPrinterClass::Windows));
    printers.push_back(CreatePrinter(TAuftragPrinterAbstract::TPrinterClass::Mitsubishi));
    // The busy dialog pumps events in the middle of a run, so clicks on the page can arrive then.
    // Both skin buttons stay disabled until the run has ended.
    SetButtonsEnabled(false);
    m_keyboard->hide();
    try {
        RunPrinters(printers);
    } catch (...) {
        // Undoes the page state on failure as well, so the customer can try again or go back. The
        // rethrow hands the error to the caller and skips the OnNext below.
        SetButtonsEnabled(true);
        m_busy.reset();
        throw;
    }
    SetButtonsEnabled(true);
    m_busy.reset();
    // Leaves the last status rows readable for a moment before the page changes.
    Services::Sleep(2000);
    if (OnNext)
        OnNext(this);
}

void TFraAuftragFinishDirektDruck::RunPrinters(const std::vector<std::unique_ptr<TAuftragPrinterAbstract>> &printers)
{
    // The printers run one after the other, Windows first. If it aborts or fails, the exception
    // keeps the Mitsubishi printer from starting.
    for (const auto &printer : printers) {
        if (!printer->HasPositions())
            continue;
        printer->Print();
        if (printer->Status == TAuftragPrinterAbstract::stAborted || printer->Status == TAuftragPrinterAbstract::stFailed)
            throw EAbort(QStringLiteral("Cancelled printing due to error"));
    }
}

void TFraAuftragFinishDirektDruck::btnPreviousClick()
{
    m_keyboard->hide();
    if (OnPrevious)
        OnPrevious(this);
}

void TFraAuftragFinishDirektDruck::PrinterStatusChanged(TAuftragPrinterAbstract &printer)
{
    // What the text holds depends on the status: a printer name, a format, a number of waiting
    // jobs, an image or a complete error message.
    const QString &t = printer.StatusText;
    switch (printer.Status) {
    case TAuftragPrinterAbstract::stPrinterSelected: AddStatusLine(QStringLiteral("Verwenden von Drucker %1").arg(t)); break;
    case TAuftragPrinterAbstract::stNoPrinter: AddStatusLine(QStringLiteral("Kein Drucker für Format %1 vorhanden").arg(t)); break;
    case TAuftragPrinterAbstract::stPrinterNotFound: AddStatusLine(QStringLiteral("Drucker '%1' nicht gefunden").arg(t)); break;
    case TAuftragPrinterAbstract::stWaiting: AddStatusLine(QStringLiteral("Warten auf Drucker - %1 Druckaufträge").arg(t)); break;
    case TAuftragPrinterAbstract::stBusy:
        // stBusy can come repeatedly during one wait; the first creates the dialog and the later
        // ones reuse it.
        if (!m_busy) {
            m_busy = std::make_unique<TFrmAuftragFinishDirektdruckBusyDlg>(this);
            m_busy->show();
        }
        // The hook runs before Update(), so a button press made inside it is noticed in the same
        // status call.
        if (OnBusyShown)
            OnBusyShown(*m_busy);
        m_busy->Update();
        break;
    case TAuftragPrinterAbstract::stReady:
        // stReady may also come without a preceding wait, and then there is no dialog to close.
        if (m_busy) {
            m_busy->close();
            m_busy.reset();
        }
        repaint();
        break;
    case TAuftragPrinterAbstract::stFitImage: AddStatusLine(QStringLiteral("Bild an Seite anpassen")); break;
    case TAuftragPrinterAbstract::stPrintImage: AddStatusLine(QStringLiteral("Drucken von Bild %1").arg(t)); break;
    case TAuftragPrinterAbstract::stDone: AddStatusLine(QStringLiteral("Druckvorgang erfolgreich abgeschlossen")); break;
    // The row only informs the customer; RunPrinters() tests the same status after Print() returns
    // and ends the run.
    case TAuftragPrinterAbstract::stAborted: AddStatusLine(QStringLiteral("Der Vorgang wurde abgebrochen."), true); break;
    case TAuftragPrinterAbstract::stFailed: AddStatusLine(t, true); break;
    default: break;
    }
}

// --- result screen ------------------------------------------------------------

TFraAuftragFinishDirektDruck2::TFraAuftragFinishDirektDruck2(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishDirektDruck2"), QStringLiteral("layout_direktdruck2.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishDirektDruck2"));
}

void TFraAuftragFinishDirektDruck2::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) {
        if (OnNext)
            OnNext(this);
    });
}

} // namespace pelvaro
