/*
 * Runs the sending of one order from registration to finish and leaves the transport to the
 * subclasses. Execute continues a known order number or registers a new one, then checks a credit
 * card, uploads, redeems a voucher and finishes; checkpoints between the steps let a later run
 * resume. A subclass's Upload hands its own send and check functions to SendAllChecked, which
 * prepares one picture ahead of the one being sent. Network clients are registered under
 * m_clientsLock so that Cancel can interrupt them. Status rows and percentages are queued to the
 * creating thread, and errors end in HandleError.
 */
#include "uauftragsender.h"

#include "uauftragsenderimageoptimizerthread.h"
#include "uauftraguploadvorhersage.h"
#include "ukreditkartenvalidator.h"
#include "business/settings/ulabserverurl.h"
#include "uxmltools.h"
#include "business/settings/uhaendler.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uversionsettings.h"
#include "system/files/ufiletools.h"
#include "system/net/uftpclient.h"
#include "system/net/uhttpclient.h"
#include "system/text/unumbers.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUuid>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace pelvaro {

namespace {

// Uses the steady clock, so that setting the system time cannot stretch or shrink the interval
// between two progress reports.
std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsNetworkError(const std::exception &e)
{
    return dynamic_cast<const EHttpError *>(&e) || dynamic_cast<const EFtpError *>(&e);
}

bool IsCancelled(const std::exception &e)
{
    if (auto *h = dynamic_cast<const EHttpError *>(&e))
        return h->ErrorKind() == EHttpError::Cancelled;
    if (auto *f = dynamic_cast<const EFtpError *>(&e))
        return f->ErrorKind() == EFtpError::Cancelled;
    return false;
}

// The server closed the connection in the middle of a request.
bool IsClosedByServer(const std::exception &e)
{
    if (!IsNetworkError(e))
        return false;
    // These cases are told apart by the wording of the message alone; HandleError replaces it with
    // a sentence for the user.
    const QString m = ExceptionMessage(e);
    return m.contains(QLatin1String("Empty reply from server")) || m.contains(QLatin1String("Connection reset"))
        || m.contains(QLatin1String("Connection died")) || m.contains(QLatin1String("Recv failure"))
        || m.contains(QLatin1String("Send failure"));
}

// Creates the directory when needed and returns it with a slash at the end, so callers append a
// file name directly.
QString TempDirectory()
{
    QString dir = TApplicationSettings::Instance().GetTempDirectory();
    QDir().mkpath(dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Returns -1 for a missing file, which keeps it apart from an empty one with size 0.
std::int64_t FileSizeOrMinus(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// Shared by all senders of the process and read on their threads, therefore atomic. Zero means no
// override.
std::atomic<int> g_requestDeadline{0};

} // namespace

void TAuftragSender::SetRequestDeadline(int ms)
{
    // Negative values become 0 and thereby switch the override off.
    g_requestDeadline.store(std::max(0, ms));
}

int TAuftragSender::RequestDeadline()
{
    return g_requestDeadline.load();
}

QString TAuftragSender::LabRefusedText()
{
    return QStringLiteral("Der Server des Labors hat die Anmeldung abgelehnt. Ihr Auftrag bleibt gespeichert und kann "
                          "später übertragen werden.");
}

QString TAuftragSender::LabSilentText()
{
    return QStringLiteral("Der Server des Labors antwortet nicht. Bitte versuchen Sie es später noch einmal.");
}

QString TAuftragSender::LabUnconfirmedText()
{
    return QStringLiteral("Der Server des Labors antwortet nicht: er hat den Empfang der Bilder nicht bestätigt. "
                          "Bitte versuchen Sie es später noch einmal.");
}

bool TAuftragSender::IsUnanswered(const std::exception &e)
{
    // the clients' words for a request or command whose bytes all left and
    // whose answer never came
    return ExceptionChainText(e).contains(QLatin1String("time-out: no answer within"));
}

// Does not return. The kind of exception decides what the user sees: HandleError shows the text of
// an Exception as an error, while an EAbort becomes a plain aborted row.
void TAuftragSender::FileFailed(bool everyAttemptUnanswered)
{
    if (everyAttemptUnanswered) {
        m_labSilent = true;
        throw Exception(LabUnconfirmedText());
    }
    throw EAbort(QStringLiteral("Upload failed"));
}

// ---------------------------------------------------------------------------

void TAuftragSender::THttpLease::Configure(THttpClient &client)
{
    TApplicationSettings::Instance().ConfigureHttp(client);
    // Back to the default first, because a client configured again for a later attempt would
    // otherwise keep an override that has since been withdrawn.
    client.Deadline = THttpClient::DefaultDeadline;
    if (const int deadline = RequestDeadline(); deadline > 0)
        client.Deadline = deadline;
}

TAuftragSender::THttpLease::THttpLease(TAuftragSender &o) : owner(o), client(std::make_unique<THttpClient>())
{
    Configure(*client);
    // The stop check and the entry into the set happen under the lock that Cancel holds. Either
    // Cancel came first and this throws before the client is entered, or the client is in the set
    // when Cancel walks it; a request that slips between the two is not possible.
    std::lock_guard<std::mutex> lock(owner.m_clientsLock);
    client->SetCancelToken(owner.m_cancel);
    if (owner.Stopped())
        throw EAbort(QStringLiteral("Thread aborted"));
    owner.m_httpClients.insert(client.get());
}

TAuftragSender::THttpLease::~THttpLease()
{
    // Runs before the client member is destroyed, so the set does not keep a pointer to a deleted
    // client.
    std::lock_guard<std::mutex> lock(owner.m_clientsLock);
    owner.m_httpClients.erase(client.get());
}

QByteArray TAuftragSender::HttpGet(const QString &url)
{
    // The lease lasts for this one request, which is enough for Cancel to interrupt it.
    THttpLease lease(*this);
    return lease->Get(url);
}

QByteArray TAuftragSender::HttpGet(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    THttpLease lease(*this);
    THttpRequest request;
    request.Url = url;
    request.Headers = headers;
    return lease->Execute(request).Body;
}

void TAuftragSender::RegisterFtp(TFtpClient *client)
{
    // The token is attached before the client enters the set: a stop that came earlier is still
    // carried by the token, a later one also reaches the client through Abort.
    client->SetCancelToken(m_cancel);
    std::lock_guard<std::mutex> lock(m_clientsLock);
    m_ftpClients.insert(client);
}

void TAuftragSender::UnregisterFtp(TFtpClient *client)
{
    std::lock_guard<std::mutex> lock(m_clientsLock);
    m_ftpClients.erase(client);
}

// ---------------------------------------------------------------------------

TAuftragSender::TAuftragSender(TAuftrag &auftrag) : m_auftrag(auftrag)
{
    m_urls = TApplicationSettings::Instance().SystemSettings().Urls();
    m_uploadPositionen = BuildUploadPositions(auftrag);
    // Has to follow BuildUploadPositions, since it copies the names from the positions.
    CaptureSources();
}

// Takes over a previous sender's order so that a new object can continue it. The sources are
// copied and not captured again, because the positions may by now name converted files. The cancel
// token is not taken over, so a stop of the previous sender does not stop this one.
TAuftragSender::TAuftragSender(const TAuftragSender &previous, TContinue)
    : m_auftragServer(previous.m_auftragServer),
      m_uploadServer(previous.m_uploadServer),
      m_urls(previous.m_urls),
      m_ftpPassword(previous.m_ftpPassword),
      m_auftrag(previous.m_auftrag),
      m_sources(previous.m_sources),
      m_sentSizes(previous.m_sentSizes),
      m_auftragNr(previous.m_auftragNr),
      m_registrationKey(previous.m_registrationKey),
      m_dscFileName(previous.m_dscFileName),
      m_lastIndex(previous.m_lastIndex.load()),
      m_stage(previous.m_stage),
      m_gutscheinPending(previous.m_gutscheinPending)
{
    // The positions get copies of their own, as this sender changes their names while it prepares
    // files and the previous one still owns its list.
    for (const auto &p : previous.m_uploadPositionen) {
        auto copy = std::make_unique<TAuftragUploadPosition>();
        copy->Assign(*p);
        m_uploadPositionen.push_back(std::move(copy));
    }
}

TAuftragSender::TAuftragSender(TAuftrag &auftrag, const TAuftragSenderCheckpoint &cp) : m_auftrag(auftrag)
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    m_urls = system.Urls();
    m_uploadPositionen = BuildUploadPositions(auftrag);
    CaptureSources();
    // Files are matched by index alone, so with a different count the sizes and names would end up
    // at the wrong pictures.
    if (cp.Files.size() != m_uploadPositionen.size())
        throw Exception(Format("The sender checkpoint of order %s names %d files, the order has %d", cp.AuftragNr,
                               int(cp.Files.size()), int(m_uploadPositionen.size())));
    // Starts from the known settings of the server and lets the host and port of the checkpoint
    // win, so the order goes back to the machine that has its files. An id no longer in the
    // settings still gives a usable entry.
    auto server = [&](int id, const QString &host, int ftpPort) {
        TSystemSettingsServer s;
        if (const TSystemSettingsServer *known = system.FindServer(id))
            s = *known;
        s.Id = id;
        s.Host = host;
        s.FtpPort = ftpPort;
        return s;
    };
    m_auftragNr = cp.AuftragNr;
    m_auftragServer = server(cp.AuftragServerId, cp.AuftragServerHost, cp.UploadServerFtpPort);
    m_uploadServer = server(cp.UploadServerId, cp.UploadServerHost, cp.UploadServerFtpPort);
    m_lastIndex = cp.LastIndex;
    m_stage = cp.Stage;
    for (std::size_t i = 0; i < cp.Files.size(); ++i) {
        const auto &f = cp.Files[i];
        m_sentSizes[i] = f.Size;
        // Files already sent keep the names they were sent under. With LastIndex 4 the files 0 to
        // 4 take the checkpoint's names, and those from 5 on stay as built and are prepared anew.
        if (int(i) <= cp.LastIndex) {
            m_uploadPositionen[i]->TargetName = f.TargetName;
            m_uploadPositionen[i]->Directory = f.Directory;
            m_uploadPositionen[i]->FileName = f.FileName;
        }
    }
    // Marks the voucher in the order itself, which is where Execute looks before it redeems one.
    if (cp.GutscheinUsed && auftrag.HasGutschein())
        auftrag.Gutschein().Used = true;
    m_gutscheinPending = cp.GutscheinPending;
}

TAuftragSender::~TAuftragSender()
{
    StopAndWait();
    // Comes after the stop, because a run still going could be reading or writing this file.
    if (!m_dscFileName.isEmpty())
        QFile::remove(m_dscFileName);
}

void TAuftragSender::StopAndWait()
{
    if (!isRunning())
        return;
    // Interrupts a blocked request first; without it the wait below would last until the request
    // ended by itself.
    Cancel();
    // the run may wait for a status handler of this thread
    while (!wait(10))
        QCoreApplication::processEvents();
}

// Keeps the names as they are before any preparation, because preparing a picture can change those
// in the position. A sent size of -1 stands for not sent yet.
void TAuftragSender::CaptureSources()
{
    m_sources.clear();
    for (const auto &p : m_uploadPositionen)
        m_sources.push_back(TSource{p->Directory, p->FileName, p->TargetName});
    m_sentSizes.assign(m_uploadPositionen.size(), -1);
}

// These words go into the order request and into its digest, so they belong to the protocol and
// are not display text.
QString TAuftragSender::ModeWord(TMode mode)
{
    switch (mode) {
    case mdPrepare: return QStringLiteral("prepare");
    case mdStart: return QStringLiteral("start");
    case mdFinish: return QStringLiteral("finish");
    case mdCancel: return QStringLiteral("cancel");
    }
    return QString();
}

QString TAuftragSender::Md5Hex(const QString &text, bool upperCase)
{
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
    return upperCase ? QString::fromLatin1(hex).toUpper() : QString::fromLatin1(hex);
}

// Turns the picture lines of the order into the files to send. Lines with the same checksum and
// file size share one position, which must then be large enough for all of them.
std::vector<std::unique_ptr<TAuftragUploadPosition>> TAuftragSender::BuildUploadPositions(const TAuftrag &auftrag)
{
    std::vector<std::unique_ptr<TAuftragUploadPosition>> result;
    std::vector<bool> unsized;  // a line without size: the file keeps its full size
    std::vector<std::int64_t> sizes; // of each upload file's local file, -1 when missing
    int n = 0;
    for (TAuftragPositionBild *line : auftrag.GetBildPositionen()) {
        // Lines share one file only when it holds the same bytes: a line whose
        // checksum is not known, or whose file is of another size than the one
        // with its checksum (a checksum gone stale), sends its own file, so that
        // no line's picture is left behind.
        const std::int64_t lineSize = FileSizeOrMinus(line->GetFileName());
        TAuftragUploadPosition *found = nullptr;
        std::size_t foundIndex = 0;
        for (std::size_t i = 0; i < result.size() && !line->Checksum.isEmpty(); ++i) {
            if (result[i]->Checksum == line->Checksum && sizes[i] == lineSize) {
                found = result[i].get();
                foundIndex = i;
                break;
            }
        }
        // Sorting the sides makes portrait and landscape comparable: lines of 10 x 15 and 20 x 13
        // that share a file count as 10 x 15 and 13 x 20 and together need 13 x 20.
        const int shortSide = std::min(line->Breite, line->Hoehe);
        const int longSide = std::max(line->Breite, line->Hoehe);
        // System lines do not share: a system line opens a position of its own even when its
        // picture is already listed, and a position with a system article takes no further lines.
        if (!found || line->SystemPosition || found->HasSystemArtikel()) {
            auto p = std::make_unique<TAuftragUploadPosition>();
            ++n;
            p->Directory = line->Directory;
            p->FileName = line->Filename;
            p->Checksum = line->Checksum;
            p->FileSize = std::max<std::int64_t>(lineSize, 0);
            // Width and height 0 mean that the file keeps its full size; StartImageOptimizer then
            // leaves it alone.
            p->Width = line->HasSize() ? shortSide : 0;
            p->Height = line->HasSize() ? longSide : 0;
            // The running number replaces what stands before the first dash: as third file
            // "a-b.jpg" becomes "3-b.jpg". Without a dash it goes in front, so "sun.jpg" becomes
            // "3sun.jpg". SafeName is applied to the result.
            const qsizetype dash = line->Filename.indexOf(QLatin1Char('-'));
            p->TargetName = TAuftragSenderImageOptimizerThread::SafeName(
                QString::number(n) + (dash >= 0 ? line->Filename.mid(dash) : line->Filename));
            p->AddBildPosition(line);
            unsized.push_back(!line->HasSize());
            sizes.push_back(lineSize);
            result.push_back(std::move(p));
            continue;
        }
        found->AddBildPosition(line);
        if (!line->HasSize())
            unsized[foundIndex] = true;
        // Remembered apart from the width, because the maximum below would turn a 0 into a size
        // again: a sized line, one without size and another sized one must still give 0.
        if (unsized[foundIndex]) {
            found->Width = 0;
            found->Height = 0;
        } else {
            found->Width = std::max(found->Width, shortSide);
            found->Height = std::max(found->Height, longSide);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------

namespace {

// A report for the creating thread: the number of status rows queued before it
// (high half) and the percentage.
std::uint64_t PackProgress(std::uint32_t rows, int percent)
{
    // One number holds both values, so they are stored and read together and a percentage cannot
    // be paired with the wrong row. Three rows and 45 percent give 3 * 4294967296 + 45 =
    // 12884901933.
    return (std::uint64_t(rows) << 32) | std::uint32_t(percent);
}
std::uint32_t ProgressRows(std::uint64_t report) { return std::uint32_t(report >> 32); }
int ProgressPercent(std::uint64_t report) { return int(std::uint32_t(report)); }

std::mutex g_statusHookLock;
std::shared_ptr<const TAuftragSender::TStatusHook> g_statusHook;

// Returns a shared pointer, so a hook that is being called stays alive when SetStatusHook replaces
// it meanwhile, and the lock is not held during the call.
std::shared_ptr<const TAuftragSender::TStatusHook> StatusHook()
{
    std::lock_guard lock(g_statusHookLock);
    return g_statusHook;
}

} // namespace

void TAuftragSender::SetStatusHook(TStatusHook hook)
{
    std::lock_guard lock(g_statusHookLock);
    // An empty hook becomes null, which SetStatus reads as no hook.
    g_statusHook = hook ? std::make_shared<const TStatusHook>(std::move(hook)) : nullptr;
}

bool TAuftragSender::OnCreatingThread() const
{
    // In a run started with Run everything counts as the creating thread, so the handlers are
    // called directly and nothing waits for an event loop.
    return m_inline || QThread::currentThread() == thread();
}

std::uint8_t TAuftragSender::StatusCode() const
{
    // a handler on the creating thread reads the row it is given
    if (QThread::currentThread() == thread() && m_handedRow)
        return m_handedRow->Code;
    return m_statusCode;
}

// While a row is being handed over, the creating thread gets that row's text, even if the sender
// has moved on. Otherwise this is the newest text, which may belong to a row still queued.
QString TAuftragSender::StatusText() const
{
    if (QThread::currentThread() == thread() && m_handedRow)
        return m_handedRow->Text;
    std::lock_guard lock(m_statusLock);
    return m_statusText;
}

int TAuftragSender::Progress() const
{
    // A percentage being handed over comes first, so the handler sees the one it was called for.
    if (QThread::currentThread() == thread() && m_handedProgress)
        return *m_handedProgress;
    return m_progress;
}

void TAuftragSender::SetStatus(std::uint8_t code, const QString &text)
{
    {
        std::lock_guard lock(m_statusLock);
        m_statusText = text;
    }
    m_statusCode = code;
    // The hook is called here on the sending thread, before the row is queued, and so learns of a
    // status earlier than OnStatus does.
    if (const auto hook = StatusHook())
        (*hook)(this, code, text);
    if (OnCreatingThread()) {
        if (OnStatus)
            OnStatus(this);
        return;
    }
    // The sender never waits for the screen: the row goes with its own copies,
    // behind every row before it. The percentage the previous row reached goes
    // with it, so that row ends on it even when its last report was still queued.
    const std::uint64_t previous = m_progressReport.load();
    // Counted up after the last report was read: that report belongs to the row before, and
    // reports made from now on carry the new number and belong to this one.
    m_rowsQueued.fetch_add(1);
    QMetaObject::invokeMethod(
        this, [this, row = THandedRow{code, text}, previous] { HandRow(row, previous); }, Qt::QueuedConnection);
}

void TAuftragSender::HandRow(const THandedRow &row, std::uint64_t previous)
{
    // Example: with one row queued the file reaches 80 percent, then a second row is queued
    // together with the report (1, 80). When the second row is handed over, m_rowsHanded is still
    // 1, so 80 is shown first unless it has been shown already.
    if (ProgressRows(previous) == m_rowsHanded && previous != m_progressHandedReport)
        HandProgress(previous);
    // Raised before the handler is called, so that a report delivered from an event loop inside
    // the handler already counts for this row.
    ++m_rowsHanded;
    if (OnStatus) {
        // a handler may run the event loop, and a later row be handed inside it
        const auto restore = qScopeGuard([this, outer = m_handedRow] { m_handedRow = outer; });
        m_handedRow = row;
        OnStatus(this);
    }
    // a report of this row that came while the row was queued
    const std::uint64_t report = m_progressReport.load();
    if (ProgressRows(report) == m_rowsHanded && report != m_progressHandedReport)
        HandProgress(report);
}

void TAuftragSender::HandProgress(std::uint64_t report)
{
    // Noted before the handler runs, and also without one, so a nested or later delivery does not
    // show the same report twice.
    m_progressHandedReport = report;
    if (!OnProgress)
        return;
    const auto restore = qScopeGuard([this, outer = m_handedProgress] { m_handedProgress = outer; });
    m_handedProgress = ProgressPercent(report);
    OnProgress(this);
}

void TAuftragSender::SetProgressMax(std::int64_t max)
{
    m_progressMax = max;
    // With -1 the first percentage of the next file is reported even when it equals the last one
    // of the file before.
    m_lastReportedProgress = -1;
    m_lastCount = 0;
}

void TAuftragSender::SetProgress(std::int64_t count)
{
    // bytes moving are no silence, also while the percentage stays the same
    if (count != m_lastCount) {
        m_lastCount = count;
        m_activity.fetch_add(1);
    }
    if (!OnProgress || m_progressMax <= 0)
        return;
    // Whole percent, rounded down: 5 of 8 bytes give 62. The clamp keeps a count above the
    // announced size at 100.
    int percent = int(std::clamp<std::int64_t>(count * 100 / m_progressMax, 0, 100));
    m_progress = percent;
    // Stored before the limits below apply, so a percentage that is not reported by itself can
    // still go out with the next delivery or the next row.
    m_progressReport = PackProgress(m_rowsQueued.load(), percent);
    if (percent == m_lastReportedProgress)
        return;
    // at most ten reports a second; the first and the last always
    const std::int64_t now = NowMs();
    if (percent != 0 && percent != 100 && m_lastProgressAt >= 0 && now - m_lastProgressAt < 100)
        return;
    m_lastProgressAt = now;
    m_lastReportedProgress = percent;
    DeliverProgress();
}

void TAuftragSender::DeliverProgress()
{
    if (OnCreatingThread()) {
        OnProgress(this);
        return;
    }
    // The sender never waits for the screen to show a percentage; a report
    // still waiting shows the newest one when it runs. A percentage of a row
    // still queued is shown by that row.
    if (m_progressQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the report is read: a percentage stored after the read then queues a
            // delivery of its own. The other way round it could be lost.
            m_progressQueued.store(false);
            const std::uint64_t report = m_progressReport.load();
            if (ProgressRows(report) == m_rowsHanded && report != m_progressHandedReport)
                HandProgress(report);
        },
        Qt::QueuedConnection);
}

TAuftragSenderCheckpoint TAuftragSender::Checkpoint(TAuftragSenderCheckpoint::TStage stage) const
{
    TAuftragSenderCheckpoint cp;
    cp.Stage = stage;
    cp.AuftragNr = m_auftragNr;
    if (m_auftragServer) {
        cp.AuftragServerId = m_auftragServer->Id;
        cp.AuftragServerHost = m_auftragServer->Host;
    }
    if (m_uploadServer) {
        cp.UploadServerId = m_uploadServer->Id;
        cp.UploadServerHost = m_uploadServer->Host;
        cp.UploadServerFtpPort = m_uploadServer->FtpPort;
    }
    cp.Transport = TransportType();
    cp.LastIndex = m_lastIndex;
    cp.GutscheinUsed = m_auftrag.HasGutschein() && m_auftrag.Gutschein().Used;
    // A voucher is either pending or used; once it is used, the pending mark no longer counts.
    cp.GutscheinPending = m_gutscheinPending && !cp.GutscheinUsed;
    for (std::size_t i = 0; i < m_uploadPositionen.size(); ++i) {
        const auto &p = *m_uploadPositionen[i];
        TAuftragSenderCheckpoint::TFile f;
        f.TargetName = p.TargetName;
        f.Directory = p.Directory;
        f.FileName = p.FileName;
        f.Size = m_sentSizes[i];
        cp.Files.push_back(f);
    }
    return cp;
}

void TAuftragSender::ReportCheckpoint(TAuftragSenderCheckpoint::TStage stage)
{
    // The stage can only rise here. A step reported again in a continued run therefore does not
    // set the order back, and the handler gets the highest stage reached, not the one passed in.
    if (TAuftragSenderCheckpoint::Rank(stage) > TAuftragSenderCheckpoint::Rank(m_stage))
        m_stage = stage;
    if (!OnCheckpoint)
        return;
    // Handed over on this thread: the handler keeps the steps of the order (the
    // registration above all) durable before the run goes on, and writes a sent
    // file down while the next one goes out, never waiting for the screen.
    OnCheckpoint(this, Checkpoint(m_stage));
}

void TAuftragSender::FileSent(int index)
{
    // Measured on the file actually sent, which may be a converted one with another size than the
    // source. The check on the server and the statistics use this value.
    m_sentSizes.at(std::size_t(index)) = FileSizeOrMinus(m_uploadPositionen[std::size_t(index)]->GetLocalFileName());
}

// Compares names without regard to case. No value means that the file is not listed, which is
// different from a listed file of unknown size.
std::optional<std::int64_t> TAuftragSender::SizeOn(const std::vector<TServerFile> &files, const QString &name)
{
    for (const TServerFile &f : files)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return f.Size;
    return std::nullopt;
}

bool TAuftragSender::OnServer(const QString &name, std::int64_t size) const
{
    // The list exists only in a continued run whose request for it succeeded. Without it nothing
    // counts as present and everything is sent.
    if (!m_onServer)
        return false;
    const std::optional<std::int64_t> there = SizeOn(*m_onServer, name);
    // A negative size asks only whether the name is there.
    return there && (size < 0 || *there == size);
}

std::int64_t TAuftragSender::LocalSize(const QString &path)
{
    return FileSizeOrMinus(path);
}

std::int64_t TAuftragSender::SentSize(int index) const
{
    const std::int64_t s = m_sentSizes.at(std::size_t(index));
    // A file with no size on record falls back to its present size on disk, which is -1 when it is
    // missing.
    return s >= 0 ? s : FileSizeOrMinus(m_uploadPositionen[std::size_t(index)]->GetLocalFileName());
}

void TAuftragSender::CheckStopped(const QString &message) const
{
    if (Stopped())
        throw EAbort(message);
}

QString TAuftragSender::OptimizedDirectory() const
{
    // Each order number has its own directory, with "0" standing in while there is no number.
    // Execute deletes the whole directory after success, so nothing that must last may be put
    // there.
    return TempDirectory() + QStringLiteral("upload/") + (m_auftragNr.isEmpty() ? QStringLiteral("0") : m_auftragNr);
}

QString TAuftragSender::StatistikFileName()
{
    return TempDirectory() + QStringLiteral("statistik.xml");
}

// Prepares one position for sending. Null means that the file goes as it is; otherwise the
// returned object has finished already or is running, and SendFiles waits on it in the same way.
std::unique_ptr<TAuftragSenderImageOptimizerThread> TAuftragSender::StartImageOptimizer(int index)
{
    TAuftragUploadPosition &p = *m_uploadPositionen.at(std::size_t(index));
    if (p.Width == 0 || p.Height == 0)
        return nullptr;
    // every preparation starts from the untouched source
    const TSource &source = Source(index);
    p.Directory = source.Directory;
    p.FileName = source.FileName;
    p.TargetName = source.TargetName;
    auto thread = std::make_unique<TAuftragSenderImageOptimizerThread>(p, OptimizedDirectory());
    thread->Optimize = TApplicationSettings::Instance().UserSettings().Internet().ImageUploadOptimization;
    if (!thread->Optimize && TAuftragSenderImageOptimizerThread::SafeName(p.FileName) == p.FileName) {
        // Nothing to convert or copy, only the picture's camera data to read:
        // done here at once. A thread for each picture costs more than that,
        // and on a busy station the sender waited for each to be given a
        // processor before the next picture could go.
        thread->Execute();
        // This thread was not started, so the later wait returns at once, and Failed still tells
        // how the work went.
        return thread;
    }
    thread->start();
    return thread;
}

// Sends the positions named in list. On entry index is the last entry already done: with 4 and a
// list of eight, sending begins at entry 5. Only the main pass consults the server's list, moves
// m_lastIndex and reports checkpoints; the pass for missing files has to send what it is given.
void TAuftragSender::SendFiles(const std::vector<int> &list, int &index, bool mainPass, const QString &stopMessage,
                               const std::function<void(TAuftragUploadPosition &)> &send)
{
    const bool optimizing = TApplicationSettings::Instance().UserSettings().Internet().ImageUploadOptimization;
    std::unique_ptr<TAuftragSenderImageOptimizerThread> optimizer;
    int optimizerFor = -1;
    // the name the lab gets, read before the thread may rename the file: the
    // rows and the printed record name each file as the lab stores it
    QString optimizerName;
    auto start = [&](int k) {
        optimizerName = Source(list[std::size_t(k)]).TargetName;
        optimizer = StartImageOptimizer(list[std::size_t(k)]);
        optimizerFor = k;
    };
    try {
        const int count = int(list.size());
        // Prepares the first file; the loop then stays one file ahead. Nothing is started when all
        // entries are done.
        if (index + 1 < count)
            start(index + 1);
        for (int k = index + 1; k < count; ++k) {
            const int position = list[std::size_t(k)];
            TAuftragUploadPosition &p = *m_uploadPositionen[std::size_t(position)];
            if (optimizer && optimizerFor == k) {
                if (optimizing)
                    SetStatus(ssOptimize, optimizerName);
                // The position's names and file are settled only after the preparation has ended,
                // so nothing is read from it before this.
                optimizer->wait();
                if (optimizer->Failed())
                    throw Exception(QStringLiteral("Error in ImageOptimizerThread: ") + optimizer->ErrorText());
                optimizer.reset();
            }
            CheckStopped(stopMessage);
            // The next picture is prepared while this one is on the line, so preparation time
            // hides behind transfer time.
            if (k + 1 < count)
                start(k + 1);
            // a continued run: the file may have arrived whole while its answer was lost
            const bool there = mainPass && OnServer(p.TargetName, LocalSize(p.GetLocalFileName()));
            if (there) {
                LogInfo(Format("Bild %s ist bereits auf dem Server", p.TargetName));
            } else {
                SetStatus(ssTransfer, p.TargetName);
                send(p);
            }
            // Recorded also for a file that was already there, because the check compares against
            // this size later.
            FileSent(position);
            index = k;
            if (mainPass) {
                // Set before the checkpoint is reported, as the snapshot takes its index from
                // here.
                m_lastIndex = position;
                ReportCheckpoint(TAuftragSenderCheckpoint::stFileSent);
            }
        }
    } catch (...) {
        // Qt ends the program when a running thread object is destroyed, so it has to finish
        // before the exception leaves this scope.
        if (optimizer)
            optimizer->wait();
        throw;
    }
}

// Sends what is still to go, checks, sends the missing files once more and checks again. Returns
// normally only when the last check finds nothing missing.
void TAuftragSender::SendAllChecked(const QString &stopMessage, const std::function<void(TAuftragUploadPosition &)> &send,
                                    const std::function<std::vector<int>()> &check)
{
    std::vector<int> all;
    for (int i = 0; i < int(m_uploadPositionen.size()); ++i)
        all.push_back(i);
    // A list from an earlier run must not answer for this one: the order may have been registered
    // again under a new number.
    m_onServer.reset();
    if (m_continued) {
        try {
            m_onServer = ServerFiles();
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            if (Stopped())
                throw;
            // without the list every file after the last one heard goes again
            LogWarning(QStringLiteral("Liste der Dateien auf dem Server nicht verfügbar: ") + ExceptionMessage(e));
        }
    }
    // A working copy that SendFiles moves along. After a new registration it is -1 and sending
    // begins with the first file.
    int last = m_lastIndex;
    SendFiles(all, last, true, stopMessage, send);

    std::vector<int> missing = check();
    if (missing.empty())
        return;
    SetStatus(ssResend);
    LogWarning(Format("%d unvollständig / fehlerhaft übertragene Dateien nochmals senden", int(missing.size())));
    // Starts before the first entry of the missing list: with {2, 5} exactly the positions 2 and 5
    // are sent, and m_lastIndex stays where it is.
    int index = -1;
    SendFiles(missing, index, false, stopMessage, send);
    missing = check();
    if (!missing.empty()) {
        SetStatus(ssMissing, QString::number(missing.size()));
        LogError(Format("%d unvollständig / fehlerhaft übertragene Dateien nach Resendversuch vorhanden", int(missing.size())));
        throw EAbort(QStringLiteral("retry failed"));
    }
}

// Returns the indices of positions to send again. With setting 1 it is enough that the name is
// listed; above that the size must match too. A file of 900 bytes on the server and 1000 here
// passes with 1 and is returned with 2.
std::vector<int> TAuftragSender::FilesMissingOnServer(
    const std::function<std::optional<std::int64_t>(const QString &)> &serverSize)
{
    std::vector<int> result;
    const std::uint8_t verification = TApplicationSettings::Instance().UserSettings().Internet().UploadVerification;
    if (verification == 0)
        return result;
    for (int i = 0; i < int(m_uploadPositionen.size()); ++i) {
        const TAuftragUploadPosition &p = *m_uploadPositionen[std::size_t(i)];
        const std::optional<std::int64_t> remote = serverSize(p.TargetName);
        const std::int64_t local = SentSize(i);
        if (remote && (*remote == local || verification == 1))
            continue;
        result.push_back(i);
        if (remote)
            LogWarning(Format("Different filesize for file %s, server: %d, local: %d", p.TargetName,
                              static_cast<long long>(*remote), static_cast<long long>(local)));
        else
            LogWarning(QStringLiteral("File ") + p.TargetName + QStringLiteral(" missing on server."));
    }
    return result;
}

void TAuftragSender::WriteDsc()
{
    // Kept in a member so that the subclass can send the file and the destructor can delete it.
    // The positions carry their final target names once the images have been sent, so this is
    // called after that.
    m_dscFileName = TempDirectory() + QStringLiteral("auftrag.dsc");
    WriteAuftragDsc(m_auftrag, m_auftragNr, m_auftrag.GetBildPositionen(), m_uploadPositionen, m_dscFileName, false);
}

void TAuftragSender::WriteStatistik(std::int64_t seconds)
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    TAuftragUploadVorhersage v;
    v.Calculate(m_uploadPositionen, int(m_uploadPositionen.size()) - 1, &m_sentSizes);

    // Counts from 1; 0 says that there is no upload server or that the settings do not list it
    // with this id and host.
    int serverPosition = 0;
    const auto &servers = settings.SystemSettings().Servers;
    for (std::size_t i = 0; m_uploadServer && i < servers.size(); ++i)
        if (servers[i].Id == m_uploadServer->Id && servers[i].Host == m_uploadServer->Host) {
            serverPosition = int(i) + 1;
            break;
        }
    // Indexed by the verification setting; a value beyond the table is written as "none".
    static const char *const verification[] = {"none", "existence", "filesize"};
    const std::uint8_t check = settings.UserSettings().Internet().UploadVerification;

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("stat");
    auto add = [](pugi::xml_node parent, const char *name, const QString &text) {
        parent.append_child(name).text().set(text.toUtf8().constData());
    };
    add(root, "version", TApplicationSettings::GetFileVersion());
    add(root, "dist", settings.VersionSettings().Distribution);
    add(root, "znr", TApplicationUrlBuilder::FormatNumber(settings.VersionSettings().Zentrale().Id));
    add(root, "knr", TApplicationUrlBuilder::FormatNumber(settings.UserSettings().Haendler().Id));
    add(root, "ordernr", m_auftragNr);
    add(root, "server", QString::number(serverPosition));
    add(root, "server", TransportType() == 'F' ? QStringLiteral("F") : QStringLiteral("H"));
    add(root, "uploadVerification", QString::fromLatin1(verification[check < 3 ? check : 0]));
    add(root, "email", settings.UserSettings().GetUserMail());
    add(root, "files", QString::number(m_uploadPositionen.size()));
    add(root, "size", QString::number(v.Sent));
    add(root, "sizeEstimated", QString::number(v.Estimated));
    add(root, "sizeOriginal", QString::number(v.Source));
    add(root, "articles", QString::number(m_auftrag.GetBildAnzahl()));
    add(root, "value", Numbers::FormatDecimalComma(m_auftrag.GetGesamtbetrag()));
    add(root, "duration", QString::number(seconds));
    pugi::xml_node files = root.append_child("files");
    TAuftragUploadVorhersage one;
    for (std::size_t i = 0; i < m_uploadPositionen.size(); ++i) {
        const TAuftragUploadPosition &p = *m_uploadPositionen[i];
        pugi::xml_node file = files.append_child("file");
        file.append_attribute("name") = p.TargetName.toUtf8().constData();
        add(file, "size", QString::number(TAuftragUploadVorhersage::ToKB(SentSize(int(i)))));
        add(file, "sizeEstimated", QString::number(one.EstimatePosition(p)));
        add(file, "sizeOriginal", QString::number(TAuftragUploadVorhersage::ToKB(p.FileSize)));
        pugi::xml_node exif = file.append_child("exifinfo");
        const auto &e = p.Exif();
        // The element stays empty when neither a camera model nor a valid date is known. With only
        // one of them the other is written as an empty text.
        if (!e.Model.isEmpty() || e.DateTime.isValid()) {
            add(exif, "camera", e.Model);
            add(exif, "datetime", e.DateTime.isValid() ? e.DateTime.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")) : QString());
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    TFileTools::WriteFileAtomic(StatistikFileName(), QByteArray::fromStdString(out.str()));
}

// ---------------------------------------------------------------------------

QString TAuftragSender::BuildUrl(TMode mode) const
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString mail = settings.UserSettings().GetUserMail();
    const QString word = ModeWord(mode);
    std::int64_t estimated = 0;
    // Before registration there is neither an order number nor an upload server, so the estimated
    // size takes the number's place in the digest. All other modes need the upload server.
    if (mode == mdPrepare) {
        TAuftragUploadVorhersage v;
        v.Calculate(m_uploadPositionen, -1);
        estimated = v.Estimated;
    } else if (!m_uploadServer) {
        throw Exception(QStringLiteral("Kein UploadServer verfügbar"));
    }
    // The digest covers the first five characters of the mail, the mode word and the number:
    // "abcde", "start" and 4711 give the digest of "abcdestart4711".
    const QString key = Md5Hex(mail.left(5) + word + (mode == mdPrepare ? QString::number(estimated) : m_auftragNr));
    const QString host = m_auftragServer ? m_auftragServer->Host : QString();
    auto enc = [](const QString &v) { return TApplicationUrlBuilder::Encode(v); };
    QString url = LabServiceUrl(host, m_urls.Order) + QStringLiteral("?mode=") + word + QStringLiteral("&mail=") + enc(mail);
    if (mode == mdPrepare) {
        url += QStringLiteral("&files=") + QString::number(m_uploadPositionen.size()) + QStringLiteral("&size=")
            + QString::number(estimated) + QStringLiteral("&dist=") + enc(settings.VersionSettings().Distribution)
            + QStringLiteral("&znr=") + TApplicationUrlBuilder::FormatNumber(settings.VersionSettings().Zentrale().Id)
            + QStringLiteral("&hnr=") + TApplicationUrlBuilder::FormatNumber(settings.UserSettings().Haendler().Id)
            + QStringLiteral("&type=") + QLatin1Char(TransportType() == 'F' ? 'F' : 'H') + QStringLiteral("&value=")
            + enc(Numbers::FormatDecimalComma(m_auftrag.GetGesamtbetrag())) + QStringLiteral("&articles=")
            + QString::number(m_auftrag.GetBildAnzahl());
    } else {
        url += QStringLiteral("&server=") + QString::number(m_uploadServer->Id) + QStringLiteral("&order=") + enc(m_auftragNr);
    }
    return url + QStringLiteral("&key=") + key;
}

// Asks a server for its load. False means try another one: it did not answer, sent something
// unreadable or is too busy. A readable reply without a load is an error and throws, which ends
// the search.
bool TAuftragSender::ConnectToServer(const TSystemSettingsServer &server)
{
    // Raised along the way and written into the exception's text, so the log shows how far the
    // check came.
    int step = 1;
    try {
        LogInfo(QStringLiteral("Verbinden mit Server ") + server.Host);
        step = 2;
        QByteArray reply;
        try {
            reply = HttpGet(LabServiceUrl(server.Host, m_urls.Check));
        } catch (const EHttpError &e) {
            if (e.ErrorKind() == EHttpError::Cancelled || Stopped())
                throw;
            LogError(e.Message());
            return false;
        }
        step = 3;
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer(reply.constData(), std::size_t(reply.size()));
        if (!parsed) {
            LogError(QStringLiteral("Antwort des Servers: ") + QString::fromUtf8(parsed.description()));
            return false;
        }
        step = 4;
        const pugi::xml_node load = doc.document_element().child("load");
        if (!load)
            throw Exception(QStringLiteral("The server's reply has no \"load\""));
        step = 5;
        const std::int64_t value = Numbers::StrToInt(QString::fromUtf8(load.child_value()).trimmed());
        step = 6;
        // A load of 90 is still accepted, 91 is not.
        return value <= 90;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        if (Stopped() && IsNetworkError(e))
            throw;
        LogError(ExceptionMessage(e));
        throw CreateFmt(QStringLiteral("%s.ConnectToServer (DebugFortschritt %d)"), e, ClassName(), step);
    }
}

// Tries the servers in the order the lab's reply names them and takes the first that is in the
// settings and accepts. The order number is read from the same reply.
std::optional<TSystemSettingsServer> TAuftragSender::FindServer(const QByteArray &prepareReply)
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    pugi::xml_document doc;
    doc.load_buffer(prepareReply.constData(), std::size_t(prepareReply.size()));
    const pugi::xml_node root = doc.document_element();
    std::optional<TSystemSettingsServer> taken;
    for (pugi::xml_node c = root.child("servers").first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        bool ok = false;
        const int id = QString::fromUtf8(c.child_value()).trimmed().toInt(&ok);
        // An entry that is no number, or names a server the settings do not know, is passed over.
        const TSystemSettingsServer *server = ok ? system.FindServer(id) : nullptr;
        if (server && ConnectToServer(*server)) {
            taken = *server;
            break;
        }
        CheckStopped(QStringLiteral("Aborted connecting to server"));
    }
    // The number is set only together with a server. Without one m_auftragNr stays empty, which is
    // how Execute knows that it has to restore the earlier order.
    if (taken) {
        m_auftragNr = QString::fromUtf8(root.child("ordernr").child_value()).trimmed();
        if (m_auftragNr.isEmpty())
            throw Exception(QStringLiteral("Fehler beim Aktualisieren der verfügbaren Server."));
    }
    return taken;
}

// The way out when the first request fails on the network: picks servers at random and registers
// at the first that accepts and returns a number. That server then takes both the order and the
// files.
std::optional<TSystemSettingsServer> TAuftragSender::FindServerRandom()
{
    std::vector<TSystemSettingsServer> left = TApplicationSettings::Instance().SystemSettings().Servers;
    while (!left.empty()) {
        const std::size_t index = left.size() == 1 ? 0 : std::size_t(Services::RandomIndex(int(left.size()) - 1));
        const TSystemSettingsServer candidate = left[index];
        if (ConnectToServer(candidate)) {
            // BuildUrl takes the host from this member, so it must be set before the request.
            m_auftragServer = candidate;
            try {
                const QByteArray reply = PrepareRequest();
                const QString number = TXmlTools::RootChildText(reply, "ordernr").trimmed();
                if (TXmlTools::IsStatusOk(reply) && !number.isEmpty()) {
                    m_auftragNr = number;
                    return candidate;
                }
                LogError(Format("Randomm Server %s responded: %s", candidate.Host, TXmlTools::ForMessage(reply)));
            } catch (const EHttpError &e) {
                if (e.ErrorKind() == EHttpError::Cancelled || Stopped())
                    throw;
                LogError(Format("Randomm Server %s responded: %s", candidate.Host, e.Message()));
            }
        }
        // Each candidate is tried once and then removed, which also makes the loop end.
        left.erase(left.begin() + std::ptrdiff_t(index));
        CheckStopped(QStringLiteral("Aborting FindServerRandom"));
    }
    return std::nullopt;
}

QByteArray TAuftragSender::PrepareRequest()
{
    // The key is made once and stays the same for every request of this registration, also to
    // another server or in the next run after a failure, so a repeat can be recognised as one.
    // RegisterOrder clears it once the lab has answered and a server is found.
    if (m_registrationKey.isEmpty()) {
        m_registrationKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // durable before the lab can hear of it
        if (OnRegistrationKey)
            OnRegistrationKey(this, m_registrationKey);
    }
    return HttpGet(BuildUrl(mdPrepare), {{QByteArrayLiteral("Idempotency-Key"), '"' + m_registrationKey.toLatin1() + '"'}});
}

void TAuftragSender::RegisterOrder()
{
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    LogInfo(QStringLiteral("Liste der verfügbaren Server aktualisieren"));
    std::optional<TSystemSettingsServer> upload;
    try {
        m_auftragServer = system.GetFirstServer();
        const QByteArray reply = PrepareRequest();
        // A reply that is not ok throws an Exception and ends the registration. Only a network
        // error leads to the random search below.
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(QStringLiteral("Fehler beim Aktualisieren der verfügbaren Server."));
        upload = FindServer(reply);
    } catch (const EHttpError &e) {
        if (e.ErrorKind() == EHttpError::Cancelled || Stopped())
            throw;
        LogError(e.Message());
        upload = FindServerRandom();
    }
    if (!upload)
        throw Exception(QStringLiteral("Es konnte kein Server gefunden werden"));
    // Must be set before the start request, because BuildUrl throws without it.
    m_uploadServer = upload;
    // the lab has answered this registration: a later one is a new one
    m_registrationKey.clear();
    // the number is the lab's from now on: a run that dies before "start" is
    // answered continues it instead of registering the order again
    ReportCheckpoint(TAuftragSenderCheckpoint::stRegistered);

    LogInfo(QStringLiteral("Auftrag einbuchen"));
    try {
        const QByteArray reply = HttpGet(BuildUrl(mdStart));
        if (!TXmlTools::IsStatusOk(reply))
            throw Exception(Format("Server responded %s", TXmlTools::ForMessage(reply)));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        if (Stopped())
            throw;
        // The run goes on: the order has its number and server already, so a start that failed
        // does not stop the upload.
        LogError(QStringLiteral("Auftrag konnte nicht eingebucht werden: ") + ExceptionMessage(e));
    }
}

// Sends finish or cancel for the current order. Failures are logged and passed on; Execute turns
// them into a failed run, while CancelOrder catches them.
void TAuftragSender::Finish(TMode mode)
{
    const QString word = ModeWord(mode);
    try {
        if (mode != mdFinish && mode != mdCancel)
            throw Exception(QStringLiteral("Wert von AFinishMode ist kein gültiger Finishmode"));
        if (m_auftragNr.isEmpty())
            throw Exception(QStringLiteral("Kein Auftrag gestartet"));
        if (!m_uploadServer)
            throw Exception(QStringLiteral("Kein Uploadserver gewählt"));
        // The request goes to the order's server; when that one is not set, the upload server
        // takes its place.
        if (!m_auftragServer)
            m_auftragServer = m_uploadServer;
        const QByteArray reply = HttpGet(BuildUrl(mode));
        if (!TXmlTools::IsStatusOk(reply)) {
            LogError(Format("Server %s responded to %s: %s", m_auftragServer->Host, word, TXmlTools::ForMessage(reply)));
            throw Exception(QStringLiteral("Fehler beim Verarbeiten des Auftrags durch den Server."));
        }
        // noted before anything else happens (the FTP session's end follows)
        if (mode == mdFinish)
            ReportCheckpoint(TAuftragSenderCheckpoint::stFinished);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Auftrag konnte nicht abgeschlossen werden (Mode ") + word + QStringLiteral("): ")
                   + ExceptionMessage(e));
        throw;
    }
}

void TAuftragSender::Upload()
{
    throw Exception(QStringLiteral("TAuftragSender.Upload: Unsupported method"));
}

void TAuftragSender::Cancel()
{
    // Held during the whole walk, so no client can leave the set and be destroyed while it is
    // being interrupted.
    std::lock_guard<std::mutex> lock(m_clientsLock);
    // Set before the walk and under the same lock, so a request that wants to start afterwards
    // finds the stop in THttpLease.
    m_cancel->store(true);
    requestInterruption();
    for (THttpClient *c : m_httpClients)
        c->Cancel();
    for (TFtpClient *c : m_ftpClients)
        c->Abort();
}

// Removes an order that was registered but not sent from the server. The number is forgotten even
// when the request fails, so the next run registers a new order.
void TAuftragSender::CancelOrder()
{
    if (m_auftragNr.isEmpty())
        return;
    if (m_sent)
        throw Exception(Format("Cannot remove order %s from server after sending.", m_auftrag.AuftragId));
    if (!isRunning()) {
        // the cancel of the finished run does not reach this request
        std::lock_guard<std::mutex> lock(m_clientsLock);
        // A new flag instead of resetting the old one: whatever still holds the old flag stays
        // cancelled. During a run the flag is left alone, since the run's clients share it.
        m_cancel = std::make_shared<std::atomic<bool>>(false);
    }
    try {
        Finish(mdCancel);
    } catch (const std::exception &) {
        LogWarning(Format("Error removing order %s from server", m_auftrag.AuftragId));
    }
    m_auftrag.AuftragId.clear();
    m_auftragNr.clear();
    m_ftpPassword.clear();
}

// ---------------------------------------------------------------------------

void TAuftragSender::run()
{
    Execute();
}

// Runs the whole sending on the caller's thread and returns when it is over. The flag makes status
// and progress call their handlers directly.
void TAuftragSender::Run()
{
    m_inline = true;
    Execute();
    m_inline = false;
}

void TAuftragSender::Execute()
{
    int step = 1;
    try {
        // The object can be run again, so the results of an earlier run are cleared first.
        m_failed = false;
        m_sent = false;
        m_continued = false;
        m_refusedByLab = false;
        m_labSilent = false;
        // an order the lab holds whole (its description went up) is only
        // finished, also when its server takes no more files: a new
        // registration would give the lab the same order twice
        const bool whole = TAuftragSenderCheckpoint::Rank(m_stage)
            >= TAuftragSenderCheckpoint::Rank(TAuftragSenderCheckpoint::stDescriptionSent);
        // A known order is continued when its server still accepts files. With a load of 95 and
        // pictures left to send it is registered anew instead; with the description already there
        // it is continued all the same.
        if (!m_auftragNr.isEmpty() && m_uploadServer && (ConnectToServer(*m_uploadServer) || whole)) {
            // Makes SendAllChecked ask the server which files it holds before anything is sent.
            m_continued = true;
            step = 7;
            SetStatus(ssContinued, m_auftragNr);
            step = 8;
            LogInfo(QStringLiteral("Auftrag ") + m_auftragNr + QStringLiteral(" fortsetzen"));
            LogInfo(Format("mit Index %d", m_lastIndex.load()));
        } else {
            step = 2;
            // the earlier number stays until a new one is known: a registration
            // that fails (the lab unreachable) must not forget how far it went
            const QString oldNr = m_auftragNr;
            const int oldIndex = m_lastIndex;
            const QString oldPassword = m_ftpPassword;
            const std::vector<std::int64_t> oldSizes = m_sentSizes;
            const auto oldAuftragServer = m_auftragServer;
            const auto oldUploadServer = m_uploadServer;
            const TAuftragSenderCheckpoint::TStage oldStage = m_stage;
            // A new registration starts from nothing: no number, no password and no file sent. The
            // checkpoints then describe the new order only.
            m_auftragNr.clear();
            m_lastIndex = -1;
            m_ftpPassword.clear();
            m_sentSizes.assign(m_uploadPositionen.size(), -1);
            // Assigned directly, because ReportCheckpoint can only raise the stage.
            m_stage = TAuftragSenderCheckpoint::stRegistered;
            step = 3;
            try {
                RegisterOrder();
            } catch (...) {
                // Puts the earlier order back only when no new number came. Once there is one, the
                // new order stands, and a failure after that is continued under the new number.
                if (m_auftragNr.isEmpty() && !oldNr.isEmpty()) {
                    m_auftragNr = oldNr;
                    m_lastIndex = oldIndex;
                    m_ftpPassword = oldPassword;
                    m_sentSizes = oldSizes;
                    m_auftragServer = oldAuftragServer;
                    m_uploadServer = oldUploadServer;
                    m_stage = oldStage;
                }
                throw;
            }
            step = 4;
            m_auftrag.AuftragId = m_auftragNr;
            step = 5;
            SetStatus(ssRegistered, m_auftragNr);
            step = 6;
            LogInfo(QStringLiteral("Auftrag ") + m_auftragNr + QStringLiteral(" starten"));
            ReportCheckpoint(TAuftragSenderCheckpoint::stRegistered);
        }
        step = 9;
        // Checked before the files go up, in a continued run as well, so a card that is turned
        // down costs no upload. The lease lets Cancel interrupt this request too.
        if (dynamic_cast<const TZahlungsArtKreditKarte *>(&m_auftrag.ZahlungsArt())) {
            SetStatus(ssCardCheck);
            THttpLease lease(*this);
            TKreditKartenValidator::CheckCreditCard(m_auftrag, m_auftragNr, lease.client.get());
            step = 10;
        }
        step = 11;
        // Read now, because the stage is set to finishing further down in every run. True means
        // that an earlier run asked for the finish and did not note an answer.
        const bool finishUnheard = m_stage == TAuftragSenderCheckpoint::stFinishing;
        if (TAuftragSenderCheckpoint::Rank(m_stage) >= TAuftragSenderCheckpoint::Rank(TAuftragSenderCheckpoint::stDescriptionSent)) {
            // the lab has the whole order: its files are not touched again
            LogInfo(QStringLiteral("Dateien und Auftragsbeschreibung sind bereits übertragen"));
        } else {
            LogInfo(QStringLiteral("Dateiupload starten"));
            Upload();
            LogInfo(QStringLiteral("Dateiupload beendet"));
        }
        step = 12;
        if (m_auftrag.HasGutschein() && !m_auftrag.Gutschein().Used) {
            LogInfo(QStringLiteral("Gutschein an Server senden"));
            // The last point for a stop before the voucher is marked: after an abort here it is
            // not recorded as under way by this run.
            CheckStopped(QStringLiteral("Thread aborted"));
            // recorded before and after the request, so a run that dies in
            // between knows the voucher may be used up already
            const bool underWay = m_gutscheinPending;
            m_gutscheinPending = true;
            ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);
            // Is told whether an earlier attempt may already have reached the server. When it
            // throws, the pending mark stays set, and the next run passes true.
            m_auftrag.Gutschein().Redeem(underWay);
            m_gutscheinPending = false;
            ReportCheckpoint(TAuftragSenderCheckpoint::stDescriptionSent);
        }
        step = 13;
        LogInfo(QStringLiteral("Auftrag abschließen"));
        if (finishUnheard)
            LogWarning(QStringLiteral("Der Abschluss von Auftrag ") + m_auftragNr
                       + QStringLiteral(" blieb ohne Antwort; er wird wiederholt"));
        // Noted before the request goes out, so a run that dies while waiting for the answer is
        // recognised by the next one, which only has to repeat the finish.
        ReportCheckpoint(TAuftragSenderCheckpoint::stFinishing);
        Finish(mdFinish);
        step = 14;
        // the order carries the lab's number however the run began (a run
        // continued from a checkpoint never registered it in this order)
        m_auftrag.AuftragId = m_auftragNr;
        // From here on CancelOrder refuses to remove the order.
        m_sent = true;
        SetStatus(ssDone);
        // Only after success: a failed run leaves the prepared pictures where they are.
        QDir(OptimizedDirectory()).removeRecursively();
    } catch (...) {
        m_failed = true;
        HandleError(QStringLiteral("Execute"), step, std::current_exception());
    }
}

// Turns the exception that ended the run into one status row. The exception is thrown again here
// so that the catch clauses can sort it by type. An abort shows no error text and is not written
// to the log.
void TAuftragSender::HandleError(const QString &method, int step, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        SetStatus(ssAborted);
    } catch (const std::exception &e) {
        // After a stop a network error is just the result of the interrupted request, so it counts
        // as an abort.
        if (Stopped() && (IsNetworkError(e) || IsCancelled(e))) {
            SetStatus(ssAborted);
            return;
        }
        QString text = ExceptionMessage(e);
        // The first match decides the text: a login refused by the lab, a connection closed by the
        // server, then an exception with inner messages, shown one per line. Everything else keeps
        // its own message.
        m_refusedByLab = IsRefusedByLab(e);
        if (m_refusedByLab)
            text = LabRefusedText();
        else if (IsClosedByServer(e))
            text = QStringLiteral("Die Verbindung wurde unerwartet vom Server beendet.");
        else if (auto *app = dynamic_cast<const ApplicationException *>(&e); app && !app->InnerMessages().empty()) {
            QStringList lines{app->Message()};
            for (const auto &entry : app->InnerMessages())
                lines << entry.message;
            text = lines.join(QLatin1Char('\n'));
        }
        SetStatus(ssError, text);
        const QString methodText = (method.isEmpty() ? QStringLiteral("undefined") : method)
            + (step != -1 ? Format(" (Debugfortschritt %d)", step) : QString());
        // The log gets the original exception with method and step, not the simpler text shown to
        // the user.
        TApplicationSettings::LogException(Format("%s.%s", ClassName(), methodText), e);
    } catch (...) {
        SetStatus(ssError, QStringLiteral("unknown error"));
    }
}

} // namespace pelvaro
