/*
 * Burns the finished order onto one or more discs and then shows a result page. The next button
 * checks the medium, splits the order into disc-sized parts and queues them; for each part the
 * files are gathered, an image is built and a write is started. The write's end comes back through
 * the burner's callback, which either starts the next disc by timer or runs the closing hook and
 * moves on. The busy flag and the disabled buttons keep a second run from starting meanwhile. The
 * kiosk subclasses add archiving, printing and the handling of imported orders.
 */
#include "ufraauftragfinishburncd.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragpositioniterator.h"
#include "business/order/uauftraguploadposition.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragdatenpaket.h"
#include "business/records/uauftragexporter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/printing/uprintwithretry.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufrastatusgrid.h"
#include "gui/umessagedlg.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "business/settings/usystemsettings.h"
#include "system/utimerservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cmath>

namespace pelvaro {

namespace {

const QString kAborted = QStringLiteral("Der Vorgang wurde abgebrochen.");

// Rounds halves away from zero, so 2.5 becomes 3, where a plain cast would cut it to 2.
qint64 Round(double value)
{
    return std::llround(value);
}

// "17-IMG_0042.JPG" on disc number n: "n-IMG_0042.JPG".
QString DiscTargetName(int number, const QString &fileName)
{
    // Everything before the first dash is replaced. With number 3, "17-a.jpg" becomes "3-a.jpg",
    // and a name without a dash such as "a.jpg" becomes "3-a.jpg" too.
    const qsizetype dash = fileName.indexOf(u'-');
    return QString::number(number) + (dash >= 0 ? fileName.mid(dash) : QStringLiteral("-") + fileName);
}

QString WithSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

// Sets the burner's fixed options and connects its callbacks. Device, test mode and image settings
// follow later in InitBurner and BurnDisc, since they depend on the user settings or the disc.
TFraAuftragFinishBurnCd::TFraAuftragFinishBurnCd(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishBurnCd"), QStringLiteral("layout_cdbrennen.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishBurnCd"));
    MCDB.setObjectName(QStringLiteral("MCDB"));
    MCDB.UnderrunProtection = true;
    MCDB.FinalizeDisc = false;
    MCDB.TestWrite = false;
    MCDB.ReplaceFile = false;
    MCDB.PerformOPC = false;
    MCDB.SetCacheSize(4194304);
    MCDB.WritePostGap = true;
    MCDB.ReadSpeed = 0;
    MCDB.SetWriteSpeed(0);
    MCDB.OnWriteDone = [this](QObject *, const QString &error) { MCDBWriteDone(error); };
    MCDB.OnDebugMessage = [](QObject *, const QString &message, int) { LogInfo(message); };
    grdStatus = new TFraStatusGrid(this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    m_progressTimer = Services::CreateTimer();
    m_progressTimer->SetInterval(1000);
    m_progressTimer->SetOnTimer([this] { ProgressTimer(); });
    m_nextDiscTimer = Services::CreateTimer();
    m_nextDiscTimer->SetInterval(1000);
    // Stopping first turns the repeating timer into a single shot. Exceptions are caught here
    // because no button handler is above this call; Failed frees the screen again.
    m_nextDiscTimer->SetOnTimer([this] {
        m_nextDiscTimer->Stop();
        try {
            NextDisc();
        } catch (const std::exception &e) {
            Failed(e);
        }
    });
}

// The timers and the callback hold this pointer, so they are dropped before the members they use
// are destroyed.
TFraAuftragFinishBurnCd::~TFraAuftragFinishBurnCd()
{
    m_progressTimer.reset();
    m_nextDiscTimer.reset();
    MCDB.OnWriteDone = nullptr;
}

void TFraAuftragFinishBurnCd::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
    AddSkinButton(QStringLiteral("btnPrevious"),
                  [this](TSkinGuiControl *) { RunGuarded([this] { btnPreviousClick(); }); });
    PlaceStatusGrid(grdStatus);
}

void TFraAuftragFinishBurnCd::resizeEvent(QResizeEvent *event)
{
    TFraAuftragFinishTask::resizeEvent(event);
    PlaceStatusGrid(grdStatus);
}

// Long messages are cut to 150 characters for the grid; callers that need the full text log it
// separately.
void TFraAuftragFinishBurnCd::AddStatus(const QString &text, bool error)
{
    grdStatus->AddStatus(text.left(150), error ? TLogLevel::Error : TLogLevel::Information, -1, true);
}

// Does nothing until there is a paint box, and skips a button the skin's layout does not contain.
void TFraAuftragFinishBurnCd::EnableButtons(bool enabled)
{
    if (!PaintBox())
        return;
    for (const char *name : {"btnNext", "btnPrevious"})
        if (TSkinGuiControl *c = PaintBox()->FindControl(QString::fromLatin1(name)))
            c->SetEnabled(enabled);
    PaintBox()->update();
}

// Resets the screen for a new run. If the burner cannot be set up, the reason is already in the
// grid, so the EAbort ends here and the medium is not ejected.
void TFraAuftragFinishBurnCd::ShowTask()
{
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
    grdStatus->Clear();
    TFraAuftragTask::ShowTask();
    LogInfo(QStringLiteral("Using CD Burning"));
    m_busy = false;
    EnableButtons(true);
    if (TKioskApplicationSettings::Instance().GetUserSettings().Recorder.TestWrite)
        AddStatus(QStringLiteral("Brenner-Testmodus aktiv"));
    if (TKioskApplicationSettings::Instance().FinishSimulation)
        AddStatus(QStringLiteral("FinishSimulation aktiv"));
    try {
        InitBurner();
    } catch (const EAbort &e) {
        LogInfo(ExceptionMessage(e));
        return;
    }
    MCDB.EjectMedium(true);
}

// Each failure writes its message to the grid first and then throws EAbort, whose text is meant
// for the log.
void TFraAuftragFinishBurnCd::InitBurner()
{
    const TRecorderUserSettings &recorder = TKioskApplicationSettings::Instance().GetUserSettings().Recorder;
    MCDB.DoDebug = true;
    // Showing the screen again skips an interface that is already initialised. The setting asks
    // for the external one, hence the negation.
    if (!MCDB.ASPIInitialized() && !MCDB.InitializeASPI(!recorder.UseExternalAspi, QString())) {
        AddStatus(QStringLiteral("ASPI konnte nicht initialisiert werden."), true);
        throw EAbort(QStringLiteral("InitializeASPI failed"));
    }
    if (MCDB.GetDeviceCount() == 0) {
        AddStatus(QStringLiteral("Es konnte kein CD/DVD-Brenner gefunden werden."), true);
        throw EAbort(QStringLiteral("No cd burner found"));
    }
    // Without a configured recorder the first one found is used.
    MCDB.SetDevice(recorder.Name.isEmpty() ? MCDB.DeviceList.first() : recorder.Name);
}

// Returns only when the device can write and reports a ready disc. Without a dialog the first
// failed test aborts; with it the user can retry as often as needed, and anything but Retry
// aborts.
void TFraAuftragFinishBurnCd::CheckMedium(bool withDialog)
{
    if (!MCDB.HasCapability(dcWriteCDR) && !MCDB.HasCapability(dcWriteDVDR) && !MCDB.HasCapability(dcWriteDVDRAM)) {
        AddStatus(QStringLiteral("Das Gerät ") + MCDB.DeviceName + QStringLiteral(" erlaubt keinen Schreibzugriff"), true);
        throw EAbort(QStringLiteral("DeviceCapatiblities not compatible"));
    }
    const QString insert = QStringLiteral("Bitte legen Sie einen Datenträger ein.");
    while (!MCDB.TestUnitReady(5000)) {
        if (withDialog) {
            if (MessageDlg(insert, TMsgDlgType::Error, mbRetry | mbCancel) != mrRetry)
                throw EAbort(QStringLiteral("No disc in drive"));
        } else {
            AddStatus(insert, true);
            throw EAbort(QStringLiteral("No disc in drive"));
        }
    }
}

// The common way back after an exception: it frees the screen so that the user can start again.
// The next click rebuilds discs and queue from the order, so nothing has to be restored here.
void TFraAuftragFinishBurnCd::Failed(const std::exception &e)
{
    m_busy = false;
    m_progressTimer->Stop();
    // An EAbort was either explained in the grid already or chosen by the user, so its text goes
    // only to the log; other errors are shown.
    if (!dynamic_cast<const EAbort *>(&e))
        AddStatus(ExceptionMessage(e), true);
    else
        LogInfo(ExceptionMessage(e));
    AddStatus(kAborted, true);
    EnableButtons(true);
}

void TFraAuftragFinishBurnCd::btnNextClick()
{
    if (m_busy)
        return;
    // Thrown before the busy flag is set, because the handler that would clear it starts further
    // down.
    if (!Auftrag())
        throw Exception(QStringLiteral("No order for the burn screen"));
    m_busy = true;
    EnableButtons(false);
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
    try {
        if (MCDB.EjectMedium(false))
            MCDB.WaitForReady(10000, 5000);
        AddStatus(QStringLiteral("Verwenden von ") + MCDB.DeviceId);
        CheckMedium(false);
        const quint32 freeBlocks = MCDB.GetFreeBlocks();
        // A data block has 2048 bytes, so 512 blocks make one MB: 358400 free blocks give 700 MB.
        const qint64 freeMb = Round(freeBlocks / 512.0);
        AddStatus(QStringLiteral("%1 MB auf dem Datenträger verfügbar").arg(QLocale(QLocale::German).toString(freeMb)));
        if (freeBlocks == 0) {
            AddStatus(QStringLiteral("Der Datenträger ist nicht beschreibbar bzw. ist kein Platz verfügbar."), true);
            throw EAbort(QStringLiteral("Cancelled due to missing space"));
        }
        const int percent = TKioskApplicationSettings::Instance().SystemSettings().BurningFillPercent;
        // Only a share of the free space is planned, as the image needs room beyond the files.
        // With 358400 blocks and 95 percent the discs are filled up to 665 MB. The user is still
        // told the full figure.
        const qint64 capacityMb = Round(freeBlocks * (percent / 100.0) / 512.0);
        TAuftragCdQueueBuilder().Build(*Auftrag(), m_discs, capacityMb);
        AddStatus(QStringLiteral("Anzahl der benötigten Datenträger: %1").arg(m_discs.size()));
        // Asked only when more than one disc is needed; any answer but Yes ends the run before
        // something is written.
        if (m_discs.size() > 1
            && MessageDlg(QStringLiteral("Es werden %1 Datenträger à %2 MB benötigt. Wollen Sie fortfahren?")
                              .arg(m_discs.size())
                              .arg(freeMb),
                          TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
            throw EAbort(QStringLiteral("Burning cancelled due to user request"));
        // The queue holds plain pointers; m_discs owns the parts and has to stay unchanged until
        // the last one is written.
        m_queue.clear();
        for (const auto &disc : m_discs)
            m_queue.push_back(disc.get());
        // Marks that no disc of this run has been started; NextDisc sets it after the first one.
        m_taken = false;
        if (TKioskApplicationSettings::Instance().FinishSimulation)
            Simulate();
        else
            NextDisc();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

// A folder of its own below the temp directory, because NextDisc deletes it with all its contents.
QString TFraAuftragFinishBurnCd::DiscTempDir() const
{
    return WithSlash(TKioskApplicationSettings::Instance().GetTempDirectory()) + QStringLiteral("cdburn/");
}

// Prepares the part at the front of the queue and starts its write; the queue must not be empty.
// It returns while the disc may still be burning, and MCDBWriteDone decides how to go on.
void TFraAuftragFinishBurnCd::NextDisc()
{
    LogInfo(QStringLiteral("Nächsten Auftrag verarbeiten"));
    m_busy = true;
    EnableButtons(false);
    m_current = m_queue.front();
    const int discs = int(m_discs.size());
    // The current part is still queued here, hence the plus one: with 3 discs and 3 queued this is
    // disc 1, with 1 queued it is disc 3.
    AddStatus(QStringLiteral("Datenträger %1 von %2 - Vorbereiten").arg(discs - int(m_queue.size()) + 1).arg(discs));

    // Target names are numbered from 1 on each disc. Picture lines and, on a CdOnly part, the
    // additional files share one counter, so two files with the same name still get different
    // targets.
    m_uploads.clear();
    int number = 0;
    std::vector<TAuftragPositionBild *> lines = m_current->GetBildPositionen();
    for (TAuftragPositionBild *line : lines) {
        auto u = std::make_unique<TAuftragUploadPosition>();
        u->Directory = line->Directory;
        u->FileName = line->Filename;
        u->TargetName = DiscTargetName(++number, line->Filename);
        u->Checksum = line->Checksum;
        u->AddBildPosition(line);
        m_uploads.push_back(std::move(u));
    }
    if (m_current->CdOnly) {
        for (IAuftragPositionIteratorPtr it = m_current->GetCdFileIterator(); it->HasNext();) {
            auto *file = it->NextAs<TAuftragPositionCdFile>();
            auto u = std::make_unique<TAuftragUploadPosition>();
            u->Directory = file->Directory;
            u->FileName = file->FileName;
            u->TargetName = DiscTargetName(++number, file->FileName);
            m_uploads.push_back(std::move(u));
        }
    }

    const QString temp = DiscTempDir();
    // Removes what an earlier disc or an aborted run left behind, so that no old description gets
    // onto this disc.
    QDir(temp).removeRecursively();
    if (!QDir().mkpath(temp))
        throw Exception(QStringLiteral("Das Verzeichnis %1 konnte nicht angelegt werden.").arg(temp));
    // Descriptions are written only for a part that is not CdOnly; BurnDisc checks the same flag
    // before it inserts them. The plain auftrag.dsc is deleted because the disc carries
    // auftrag.zip.
    if (!m_current->CdOnly) {
        const QString dsc = temp + QStringLiteral("auftrag.dsc");
        WriteAuftragDsc(*m_current, QString(), lines, m_uploads, dsc, true);
        QFile::remove(dsc);
        std::vector<const TAuftragUploadPosition *> view;
        for (const auto &u : m_uploads)
            view.push_back(u.get());
        TAuftragDatenpaket::Write(*Auftrag(), view, temp + TAuftragDatenpaket::FileName());
    }
    BurnDisc();
    // Removed only after BurnDisc has returned, so the callback may still find this part at the
    // front. If BurnDisc throws, neither this line nor the next one runs.
    m_queue.erase(m_queue.begin());
    m_taken = true;
    LogDebug(QStringLiteral("(noch %1 in Queue)").arg(m_queue.size()));
}

// The order's folder, numbered on when an earlier session of the disc holds it.
QString TFraAuftragFinishBurnCd::DiscFolder()
{
    MCDB.ClearImage(65535, 8191);
    MCDB.ImportSession = -1;
    // Building an image here serves only to read the folders already on the disc.
    if (!MCDB.PrepareImage(false))
        throw Exception(QStringLiteral("Der Inhalt des Datenträgers konnte nicht gelesen werden."));
    const QStringList existing = MCDB.ImportedRootFolders();
    const QString base = Auftrag()->AuftragId;
    QString name = base;
    // Compares without regard to case. If the disc holds "A100", the name becomes "A100.01", then
    // "A100.02" and so on until one is free.
    for (int n = 1; existing.contains(name, Qt::CaseInsensitive); ++n)
        name = base + u'.' + QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
    // Drops the image used for looking, so that BurnDisc starts filling an empty one.
    MCDB.ClearImage(65535, 8191);
    return QStringLiteral("\\") + name;
}

// Fills the image for the current part, checks that it fits and starts the write. NextDisc must
// have gathered the files and written the descriptions before. An exception from here means that
// no write was started.
void TFraAuftragFinishBurnCd::BurnDisc()
{
    LogDebug(QStringLiteral("CD brennen"));
    MCDB.TestWrite = TKioskApplicationSettings::Instance().GetUserSettings().Recorder.TestWrite;
    CheckMedium(true);
    QCoreApplication::processEvents();

    const QString folder = DiscFolder();
    // Kept on the part for now; MCDBWriteDone adds it to the order once the write has succeeded.
    m_current->ExportMediumDirectory = folder;
    for (const auto &u : m_uploads) {
        MCDB.CreateDir(folder);
        const QString local = u->GetLocalFileName();
        MCDB.InsertFile(folder, local, false);
        const QString inserted = QFileInfo(local).fileName();
        // The disc must carry the name the order's description gives the file.
        if (!MCDB.RenameFile(folder, inserted, u->TargetName, u->TargetName))
            throw Exception(QStringLiteral("Die Datei %1 kann nicht unter diesem Namen gebrannt werden.")
                                .arg(u->TargetName));
    }
    if (!m_current->CdOnly) {
        MCDB.InsertFile(folder, DiscTempDir() + QStringLiteral("auftrag.zip"), false);
        MCDB.InsertFile(folder, DiscTempDir() + TAuftragDatenpaket::FileName(), false);
    }
    // An empty part would otherwise produce a disc session without content.
    if (MCDB.GetFileCount() == 0 && MCDB.GetDirCount() == 0)
        throw Exception(QStringLiteral("Es sind keine Dateien zum Brennen vorhanden."));

    // Only while not used: after a failed burn the voucher is already redeemed.
    if (!m_taken && CanRedeemGutschein() && Auftrag()->HasGutschein() && !Auftrag()->Gutschein().Used) {
        AddStatus(QStringLiteral("Gutschein an Server übermitteln"));
        Auftrag()->Gutschein().Redeem();
    }

    MCDB.ImportSession = -1;
    MCDB.ReplaceFile = true;
    MCDB.JolietFileSystem = true;
    // The disc stays open, so a later order can be added as a further session; DiscFolder relies
    // on that when it looks for used names.
    MCDB.FinalizeDisc = false;
    if (!MCDB.PrepareImage(false))
        throw Exception(QStringLiteral("Das Abbild des Datenträgers konnte nicht erstellt werden."));
    const quint32 freeBlocks = MCDB.GetFreeBlocks();
    const qint64 imageBlocks = MCDB.GetImageBlocks();
    // The plan in btnNextClick was an estimate from file sizes; this compares the real image with
    // the free blocks. Equal counts still fit. The block count is widened so that both sides are
    // compared as signed 64-bit values.
    if (imageBlocks > qint64(freeBlocks)) {
        const QString text = QStringLiteral("Es ist zu wenig Platz auf dem Datenträger vorhanden. Es werden %1 MB "
                                            "benötigt. Es sind nur %2 MB vorhanden.")
                                 .arg(Round(imageBlocks * 2048.0 / 1048576.0))
                                 .arg(Round(freeBlocks * 2048.0 / 1048576.0));
        LogWarning(text);
        // Writing would fail half-way: stop before anything is written.
        throw Exception(text);
    }
    LogInfo(QStringLiteral("Using MCDB ") + MCDB.Version());
    LogInfo(QStringLiteral("Using device ") + MCDB.DeviceId);
    TDisc disc;
    MCDB.GetDiscInformation(disc);
    LogInfo(QStringLiteral("Disc Type: ") + disc.DiscTypeText);
    LogInfo(QStringLiteral("Last Session: ") + QString::number(disc.DiscStatus));
    LogInfo(QStringLiteral("Eraseable: ") + (disc.Erasable ? QStringLiteral("True") : QStringLiteral("False")));

    const int discs = int(m_discs.size());
    AddStatus(QStringLiteral("Datenträger %1 von %2 - Brennen").arg(discs - int(m_queue.size()) + 1).arg(discs));
    // Reset before the write starts, as ProgressTimer does nothing while it is set.
    m_finalizing = false;
    if (!MCDB.StartBurn())
        throw EAbort(QStringLiteral("Burning failed"));
    LogDebug(QStringLiteral("Burning cd"));
    // From here on the timer shows progress, and the result arrives in MCDBWriteDone, which stops
    // it.
    m_progressTimer->Start();
}

// Updates the last grid row once a second. When that row has reached 100 a new row for closing the
// disc is added, and the flag keeps later ticks from touching it.
void TFraAuftragFinishBurnCd::ProgressTimer()
{
    if (m_finalizing || grdStatus->RowCount() == 0)
        return;
    const int last = grdStatus->RowAt(grdStatus->RowCount() - 1).fortschritt;
    if (last < 100) {
        // The lower bound of 1 avoids a division by zero while the block count is not known.
        const qint64 blocks = std::max<qint64>(1, MCDB.GetImageBlocks());
        // Bytes are turned into blocks first: 104857600 bytes are 51200 blocks, which is 25
        // percent of an image of 204800. The cap keeps the bar at 100 if more is written than the
        // image counts.
        grdStatus->SetProgress(int(std::min<qint64>(100, Round(MCDB.BytesWritten / 2048.0 / double(blocks) * 100.0))));
    } else {
        const int discs = int(m_discs.size());
        // No plus one here, unlike in BurnDisc: NextDisc has already taken the part off the queue,
        // so with 3 discs and 2 left this is disc 1.
        AddStatus(QStringLiteral("Datenträger %1 von %2 - Abschließen").arg(discs - int(m_queue.size())).arg(discs));
        m_finalizing = true;
    }
}

// Handles the end of a write. An error frees the screen and drops the rest of the run; success
// records the folder, ejects the disc and then either finishes or asks for the next one.
void TFraAuftragFinishBurnCd::MCDBWriteDone(const QString &error)
{
    m_progressTimer->Stop();
    if (!error.isEmpty()) {
        LogError(error);
        AddStatus(QStringLiteral("Brennvorgang fehlgeschlagen: ") + error, true);
        m_busy = false;
        EnableButtons(true);
        return;
    }
    AddStatus(QStringLiteral("Brennvorgang erfolgreich"));
    if (m_current && Auftrag()) {
        QString &folders = Auftrag()->ExportMediumDirectory;
        // Collects one folder per written disc, separated by commas, for example "\A100,\A100.01".
        folders = folders.isEmpty() ? m_current->ExportMediumDirectory : folders + u',' + m_current->ExportMediumDirectory;
        LogDebug(QStringLiteral("Brennvorgang erfolgreich"));
    }
    MCDB.EjectMedium(true);
    // The disc just written is still at the front while the write was started from NextDisc.
    const std::size_t left = m_queue.size() > 0 && m_queue.front() == m_current ? m_queue.size() - 1 : m_queue.size();
    // The last disc is done. The busy flag is cleared before the hook, and if the hook throws, the
    // return in the handler keeps the user on this page instead of moving on.
    if (left == 0) {
        m_busy = false;
        try {
            AfterBurn();
        } catch (const std::exception &e) {
            Failed(e);
            return;
        }
        EnableButtons(true);
        if (OnNext)
            OnNext(this);
        return;
    }
    MessageDlg(QStringLiteral("Bitte legen Sie den nächsten Datenträger ein."), TMsgDlgType::Information, mbOK);
    // Starting the next disc through the timer lets this callback, and a NextDisc that may still
    // be running below it, return first; that one has yet to take its part off the queue.
    m_nextDiscTimer->Start();
}

// Plays a run without touching the burner, in about four seconds, and then takes the same closing
// steps as a real one. An exception from AfterBurn is caught in btnNextClick.
void TFraAuftragFinishBurnCd::Simulate()
{
    ICursorSetterPtr cursor = TCursorSetter::Create(Qt::ArrowCursor);
    for (int i = 1; i <= 10; ++i) {
        AddStatus(QStringLiteral("Simulating CD Burning %1").arg(i));
        if (i == 3)
            for (int p = 0; p <= 100; ++p) {
                grdStatus->SetProgress(p);
                Services::Sleep(10);
            }
        Services::Sleep(300);
    }
    m_busy = false;
    AfterBurn();
    EnableButtons(true);
    if (OnNext)
        OnNext(this);
}

void TFraAuftragFinishBurnCd::btnPreviousClick()
{
    if (m_busy)
        return;
    // The hook may throw EAbort to refuse; OnPrevious is then not reached and the user stays here.
    BeforePrevious();
    if (OnPrevious)
        OnPrevious(this);
}

// Only ever withdraws the permission to close, so a refusal given elsewhere stays in force.
void TFraAuftragFinishBurnCd::CloseQuery(QObject *, bool &canClose)
{
    if (MCDB.IsBurning()) {
        MessageDlg(QStringLiteral("Die Applikation kann nicht beendet werden während ein Datenträger gebrannt wird."),
                   TMsgDlgType::Warning, mbOK);
        canClose = false;
    }
}

// --- edition ------------------------------------------------------------------

TFraAuftragFinishBurnCdKiosk::TFraAuftragFinishBurnCdKiosk(QWidget *owner) : TFraAuftragFinishBurnCd(owner)
{
    SetClassName(QStringLiteral("TFraAuftragFinishBurnCdKiosk"));
}

// Imported falls back to false with each initialisation, so whoever opens an imported order has to
// set it afterwards.
void TFraAuftragFinishBurnCdKiosk::Initialize()
{
    TFraAuftragFinishBurnCd::Initialize();
    Imported = false;
}

// Archives the order after the last disc, if the archive is switched on. Imported orders are left
// out.
void TFraAuftragFinishBurnCdKiosk::AfterBurn()
{
    const TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    if (!user.Archiv.Active || Imported || !Auftrag())
        return;
    AddStatus(QStringLiteral("Auftrag archivieren."));
    // At least 1, since the count is the divisor below: 5 of 20 files show as 25 percent.
    const int files = std::max(1, LastDiscFileCount());
    TAuftragExporter().Export(*Auftrag(), TAuftragArchiv::ConfiguredDirectory(), true, [this, files](TAuftragExporter &e) {
        grdStatus->SetProgress(int(std::min<qint64>(100, Round(e.Progress * 100.0 / files))));
    });
}

// Going back discards an imported order, so it needs a Yes; for other orders there is no question.
void TFraAuftragFinishBurnCdKiosk::BeforePrevious()
{
    if (Imported
        && MessageDlg(QStringLiteral("Mit Zurück wird der importierte Auftrag verworfen. Wollen Sie damit fortfahren?"),
                      TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
        throw EAbort(QStringLiteral("Previous cancelled"));
}

// --- result page --------------------------------------------------------------

TFraAuftragFinishBurnCd2::TFraAuftragFinishBurnCd2(QWidget *owner)
    : TFraAuftragFinishTask(owner, QStringLiteral("FraAuftragFinishBurnCd2"), QStringLiteral("layout_cdbrennen2.xml"))
{
    SetClassName(QStringLiteral("TFraAuftragFinishBurnCd2"));
}

void TFraAuftragFinishBurnCd2::CreateSkinControls()
{
    TFraAuftragTask::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { RunGuarded([this] { btnNextClick(); }); });
}

// Burner has to be assigned before this is called, otherwise the page refuses to start.
void TFraAuftragFinishBurnCd2::Initialize()
{
    TFraAuftragFinishTask::Initialize();
    if (!Burner)
        throw Exception(QStringLiteral("CD Burner Komponente erwartet"));
}

void TFraAuftragFinishBurnCd2::btnNextClick()
{
    // The block below ends before OnNext, so the wait cursor is gone when the next page takes
    // over.
    BeforeNext();
    {
        ICursorSetterPtr cursor = TCursorSetter::Create(Qt::WaitCursor);
        if (Burner)
            Burner->EjectMedium(false);
    }
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishBurnCd2Kiosk::TFraAuftragFinishBurnCd2Kiosk(QWidget *owner) : TFraAuftragFinishBurnCd2(owner)
{
    SetClassName(QStringLiteral("TFraAuftragFinishBurnCd2Kiosk"));
}

void TFraAuftragFinishBurnCd2Kiosk::Initialize()
{
    TFraAuftragFinishBurnCd2::Initialize();
    Imported = false;
}

// Prints the confirmation each time the page is shown, except for an imported order.
void TFraAuftragFinishBurnCd2Kiosk::ShowTask()
{
    TFraAuftragFinishBurnCd2::ShowTask();
    if (!Imported && Auftrag())
        PrintAuftragsBestaetigung(*Auftrag());
}

} // namespace pelvaro
