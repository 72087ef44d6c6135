/*
 * Burns the image in three stages: it lays out the files at the next writable address, streams
 * them through a cache thread to a writer thread, then flushes and closes the medium. StartBurn
 * does its work on the caller's thread up to starting the writer; RunWriter then goes through
 * WriteBlocks, FinishMedium and FinishBurn, which posts the end back to the object's own thread.
 * Image changes are refused while m_burning is set, and m_abort breaks the long loops. Errors
 * travel as text, where an empty string means success.
 */
#include "burner/engine/umcdburner.h"
#include "burner/ubyteorder.h"

#include "burner/cache/ucachethread.h"
#include "burner/drive/upassthrough.h"
#include "burner/image/usessionsource.h"

#include "system/uplatform.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>

namespace pelvaro {

using namespace byteorder;

namespace {

// 1,800,000 ms is 30 minutes. The polling loops count only their own sleeps against it, not the
// time the commands take.
constexpr int PollBudgetMs = 1800000;
// With the 600 ms sleep between attempts, one block can be retried for about 100 minutes.
constexpr int MaxWriteAttempts = 10000;

// The burner that started last; StopThreads clears it.
std::atomic<TMCDBurner *> g_activeBurner{nullptr};


bool IsCd(quint8 type)
{
    return type == dtCDR || type == dtCDRW;
}

// Sequential DVD-RW counts as overwritable here, as StartBurn formats every DVD-RW before writing;
// DriveSessions takes it out again.
bool IsOverwritable(quint8 type)
{
    return type == dtDVDPlusRW || type == dtDVDRAM || type == dtDVDRW || type == dtDVDRWRestricted
           || type == dtDVDRWSequential;
}

bool IsDvdRw(quint8 type)
{
    return type == dtDVDRW || type == dtDVDRWRestricted || type == dtDVDRWSequential;
}

// "1,234" style thousands.
QString Grouped(int value)
{
    QString digits = QString::number(value);
    // Runs from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 at i = 4, then 1,234,567 at i = 1.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return digits;
}

} // namespace

// The sessions on the medium in the selected drive, for the image's import.
class TMCDBurner::DriveSessions : public ISessionSource
{
public:
    // Keeps a reference only, so it must not outlive the burner; both users create it as a local
    // for one layout.
    explicit DriveSessions(TMCDBurner &burner) : m_burner(burner) {}

    // Must run before SessionTrack, which relies on the m_overwritable set here. Overwritable
    // media have no list of sessions, so a volume found on them counts as one.
    int ClosedSessionCount() override
    {
        const quint8 type = m_burner.GetDiscType();
        m_overwritable = IsOverwritable(type) && type != dtDVDRWSequential;
        if (m_overwritable)
            return m_burner.FindPreviousVolumeSize() > 0 ? 1 : 0;
        return m_burner.GetLastSession();
    }
    bool SessionTrack(int session, quint32 &start, quint32 &size) override
    {
        QByteArray track;
        // Overwritable media are read as track 1; elsewhere the session number is used as the
        // track number.
        if (!m_burner.ReadTrackInformation(m_overwritable ? 1u : quint32(session), track))
            return false;
        // Bytes 8 to 11 of the reply hold the track's first block and bytes 24 to 27 its size,
        // both big-endian. A size of zero counts as no track.
        start = BE32(track, 8);
        size = BE32(track, 24);
        return size > 0;
    }
    bool ReadBlock(quint32 block, char *buffer) override { return m_burner.Read10(block, 1, buffer); }

private:
    TMCDBurner &m_burner;
    bool m_overwritable = false;
};

TMCDBurner::TMCDBurner(QObject *owner)
    : TSCSIDevice(owner)
{
    m_image.OnMessage = [this](const QString &text, int level) { DebugMessage(text, level); };
    m_image.ClearImage(65535, 8191);
}

TMCDBurner::~TMCDBurner()
{
    StopThreads();
}

void TMCDBurner::StopThreads()
{
    // The flag and the cache's Abort come before the waits, so that a writer in its loops finds a
    // reason to end. The writer is joined before the cache is destroyed because it uses m_cache up
    // to its last steps. m_abort stays set until the next StartBurn.
    m_abort = true;
    if (m_cache)
        m_cache->Abort();
    if (m_writer) {
        m_writer->wait();
        m_writer.reset();
    }
    if (m_cache) {
        m_cache->wait();
        m_cache.reset();
    }
    // Clears the pointer only if it still names this burner, as another may have started since.
    // The exchange overwrites its first argument on a mismatch, hence the local copy.
    TMCDBurner *self = this;
    g_activeBurner.compare_exchange_strong(self, nullptr);
}

void TMCDBurner::SetCacheSize(qint32 bytes)
{
    // At least 2 MiB, otherwise rounded down to whole blocks of 2,048: 3,000,000 becomes
    // 2,998,272. A running cache keeps its size; the next StartBurn uses the new one.
    m_cacheSize = bytes < 2097152 ? 2097152 : bytes / 2048 * 2048;
}

void TMCDBurner::SyncImageSettings()
{
    // The image works on its own copies of these settings, so a change made here reaches it only
    // at the next call of this method.
    m_image.ReplaceFile = ReplaceFile;
    m_image.JolietFileSystem = JolietFileSystem;
    m_image.WritePostGap = WritePostGap;
    m_image.ImportSession = ImportSession;
    m_image.IdVolume = IdVolume;
    m_image.IdSystem = IdSystem;
    m_image.IdVolumeSet = IdVolumeSet;
    m_image.IdPublisher = IdPublisher;
    m_image.IdPreparer = IdPreparer;
    m_image.IdApplication = IdApplication;
    m_image.FileCopyright = FileCopyright;
    m_image.FileAbstract = FileAbstract;
    m_image.FileBibliographic = FileBibliographic;
    m_image.DateCreation = DateCreation;
    m_image.DateModification = DateModification;
    m_image.DateEffective = DateEffective;
    m_image.DateExpiration = DateExpiration;
    m_image.OnAddFile = OnAddFile;
}

void TMCDBurner::ClearImage(int maxFiles, int maxDirs)
{
    if (m_burning) {
        DebugMessage(QStringLiteral(">>> IMAGE CANNOT CHANGE WHILE WRITING"), 4);
        return;
    }
    m_image.ClearImage(maxFiles, maxDirs);
}

TDEntry *TMCDBurner::CreateDir(const QString &path)
{
    if (m_burning)
        return nullptr;
    SyncImageSettings();
    return m_image.CreateDir(path);
}

int TMCDBurner::InsertFile(const QString &destDir, const QString &sourcePath, bool savePath)
{
    // -2 stands for a running burn; other results come from the image.
    if (m_burning)
        return -2;
    SyncImageSettings();
    return m_image.InsertFile(destDir, sourcePath, savePath);
}

bool TMCDBurner::RenameFile(const QString &dirPath, const QString &fileName, const QString &newLongName,
                            const QString &newShortName)
{
    if (m_burning)
        return false;
    return m_image.RenameFile(dirPath, fileName, newLongName, newShortName);
}

bool TMCDBurner::PrepareImage(bool skipMediumSteps, TDEntry *importDir)
{
    if (m_burning)
        return false;
    SyncImageSettings();
    // Lays the image out from block 0 without asking the drive anything. StartBurn repeats the
    // layout with the real start address.
    if (skipMediumSteps)
        return m_image.LayoutImage(0, nullptr, importDir);
    GetDiscType();
    DriveSessions sessions(*this);
    return m_image.LayoutImage(0, ImportSession != 0 ? &sessions : nullptr, importDir);
}

QStringList TMCDBurner::ImportedRootFolders() const
{
    QStringList names;
    for (const TFEntry *e : m_image.Root()->Children) {
        if (e->Directory && e->Imported)
            names << e->JolietName;
    }
    return names;
}

bool TMCDBurner::FailStart(const QString &text)
{
    // The threads must be gone before the owner is cleared. OnWriteDone is called directly, so the
    // caller hears of the failure before StartBurn returns false.
    StopThreads();
    SetOwnerThread(nullptr);
    m_burning = false;
    if (OnWriteDone)
        OnWriteDone(this, text);
    return false;
}

bool TMCDBurner::PollWhileNotReady(int intervalMs, int budgetMs)
{
    QByteArray info;
    for (int waited = 0;; waited += intervalMs) {
        // True means only that the drive no longer reports "not ready" (0x04); a failure with
        // another code ends the wait as well. With 5,000 ms steps and the 30 minute budget it
        // sleeps at most 360 times.
        if (ReadDiscInformation(info) || LastAsc() != 0x04)
            return true;
        if (waited >= budgetMs || m_abort)
            return false;
        Services::Sleep(intervalMs);
    }
}

bool TMCDBurner::QuickFormatDvdRw(quint8 type)
{
    // Builds the FORMAT UNIT parameter list: a 4-byte header with the descriptor length 8, the
    // block count, then the format type in the upper six bits of byte 8, so 0x15 is stored as
    // 0x54, and a 3-byte parameter.
    auto list = [](quint8 flags, quint32 blocks, quint8 formatType, quint32 parameter) {
        QByteArray l(12, '\0');
        l[1] = char(flags);
        l[3] = 0x08;
        l[4] = char(blocks >> 24);
        l[5] = char(blocks >> 16);
        l[6] = char(blocks >> 8);
        l[7] = char(blocks);
        l[8] = char(formatType << 2);
        l[9] = char(parameter >> 16);
        l[10] = char(parameter >> 8);
        l[11] = char(parameter);
        return l;
    };
    const bool sequential = type == dtDVDRWSequential;
    bool ok = sequential ? FormatUnit(list(0xA2, 1000, 0x15, 16)) : FormatUnit(list(0x82, 0, 0x13, 16));
    // A drive that refuses the first form gets this plainer one; only a second refusal fails the
    // burn.
    if (!ok)
        ok = FormatUnit(list(0x82, 0, 0x15, 0));
    if (!ok)
        return false;
    // The format can go on in the drive after the command has returned, and writing has to wait
    // for it.
    return PollWhileNotReady(5000, PollBudgetMs);
}

bool TMCDBurner::StartBurn()
{
    if (m_burning) {
        DebugMessage(QStringLiteral(">>> A BURN IS RUNNING ALREADY"), 0);
        return false;
    }
    StopThreads();
    // Comes after StopThreads, which sets the flag; the other way round the new burn would abort
    // at once.
    m_abort = false;
    g_activeBurner = this;
    BytesWritten = 0;
    SyncImageSettings();

    quint8 type = GetDiscType();
    // A drive or medium that cannot test-write would write for real.
    const bool canTestWrite = HasCapability(dcTestWrite) && (type == dtCDR || type == dtCDRW || type == dtDVDR);
    if (TestWrite && !canTestWrite)
        return FailStart(QStringLiteral("TEST WRITE NOT POSSIBLE ON THIS DRIVE OR MEDIUM (%1)").arg(DiscTypeName(type)));
    const int blockSize = IsCd(type) ? TCacheThread::CdBlockSize : TCacheThread::DvdBlockSize;

    if (IsDvdRw(type)) {
        if (!QuickFormatDvdRw(type))
            return FailStart(QStringLiteral("WRITER ERROR [%1]").arg(LastError()));
        // Formatting can turn a sequential DVD-RW into a restricted overwrite one, so the type is
        // read again.
        type = GetDiscType();
    }

    // Where the session begins.
    quint32 start = 0;
    const bool read = GetNextWritableAddress(start);
    type = LastDiscType();
    const bool overwritable = IsOverwritable(type);
    // An address that cannot be read or is out of range has three outcomes. Overwritable media
    // continue behind the volume already there, a blank disc starts at 0, and a disc with closed
    // sessions or a status other than empty stops the burn, since a guessed address could not be
    // right.
    if (!read || start > 0xFF000000u || (start == 0 && IsDvdRw(type))) {
        if (overwritable) {
            start = FindPreviousVolumeSize();
        } else if (GetLastSession() > 0 || GetDiscStatus() != 0) {
            DebugMessage(QStringLiteral(">>> ERROR GETTING NEXT WRITABLE ADDRESS"), 0);
            return FailStart(QStringLiteral("ERROR GETTING NEXT WRITABLE ADDRESS"));
        } else {
            start = 0;
        }
    }
    // RunWriter reads the start and the session count on its own thread, so they are settled
    // before it exists.
    m_start = start;
    m_burnType = type;
    m_closedSessions = GetLastSession();

    DriveSessions sessions(*this);
    if (!m_image.LayoutImage(start, ImportSession != 0 ? &sessions : nullptr))
        return FailStart(QStringLiteral("ERROR IMPORTING SESSION"));
    // The import may have queried the drive again; this puts back the type settled above.
    SetLastDiscType(type);
    m_image.WriteImageHeader();

    // The volume size counts from block 0 of the disc, so the start is taken off: 15,000 blocks
    // with a start of 12,000 leave 3,000, or 6,144,000 bytes.
    const qint64 imageBytes = qint64(m_image.VolumeSpaceSize() - m_image.StartAddress()) * 2048;
    m_cache = std::make_unique<TCacheThread>(m_cacheSize, LockObject(), blockSize, WritePostGap, imageBytes,
                                             m_image.TakeStream(), m_image.NewFiles());
    m_cache->start(QThread::LowPriority);
    // The writer starts with a filled cache, and source errors met during the filling end the burn
    // before anything is written.
    m_cache->WaitUntilFull();
    {
        std::lock_guard guard(*LockObject());
        const QString error = m_cache->ErrorText();
        if (!error.isEmpty())
            return FailStart(error);
    }
    // Set before the writer starts, so that no block is written while the image can still be
    // changed.
    m_burning = true;
    m_writer.reset(QThread::create([this] { RunWriter(); }));
    SetOwnerThread(m_writer.get());
    m_writer->start(QThread::TimeCriticalPriority);
    return true;
}

QString TMCDBurner::WriteBlocks(quint32 start, quint8 type)
{
    const bool cd = IsCd(type);
    const qint64 imageBytes = m_image.GetImageBlocks() * 2048;
    std::unique_ptr<char[]> block; // the cache's own buffer, handed back once written
    quint32 written = 0;
    bool formatTried = false;
    int blockCount = 0;
    for (;;) {
        if (m_abort)
            return QStringLiteral("OPERATION ABORTED BY USER");
        int n = 0;
        m_cache->Recycle(std::move(block));
        // A negative n means nothing is ready yet, zero means the end of the data, and a positive
        // n is the number of bytes. An empty result from this method therefore does not rule out a
        // cache error; RunWriter looks for that itself.
        block = m_cache->TakeBuffer(n);
        if (n < 0) {
            m_cache->WaitForBlock(1000);
            continue;
        }
        if (n == 0)
            return QString();
        char *const buffer = block.get();
        int length = n;
        // The last DVD block is filled up with zeros to the full transfer size. This relies on the
        // cache having been created with DvdBlockSize for DVDs.
        if (!cd && n < TCacheThread::DvdBlockSize) {
            std::memset(buffer + n, 0, size_t(TCacheThread::DvdBlockSize - n));
            length = TCacheThread::DvdBlockSize;
        }
        // Rounds up, so 2,049 bytes take two blocks. Progress below counts n, without the padding,
        // and is capped at the image size.
        const int blocks = (length + 2047) / 2048;
        BytesWritten = std::min<qint64>(BytesWritten + n, imageBytes);
        if (++blockCount % 5 == 0)
            ReadBufferCapacity();
        for (int attempt = 1;; ++attempt) {
            // Each attempt goes to the same address, as written moves on only after a success.
            if (Write10(start + written, blocks, buffer, length))
                break;
            // A DVD+RW that rejects the very first write with 0x30 (incompatible medium) is
            // formatted once, then the same block is tried again. formatTried keeps a second
            // rejection from formatting in a loop.
            if (type == dtDVDPlusRW && written == 0 && LastAsc() == 0x30 && !formatTried) {
                formatTried = true;
                QByteArray list(12, '\0');
                list[1] = char(0x82);
                list[3] = 0x08;
                // The full DVD+RW capacity, 4,700,372,992 bytes. Below, 0x98 is format type 0x26
                // shifted left by two, as in QuickFormatDvdRw.
                const quint32 formatBlocks = 2295104;
                list[4] = char(formatBlocks >> 24);
                list[5] = char(formatBlocks >> 16);
                list[6] = char(formatBlocks >> 8);
                list[7] = char(formatBlocks);
                list[8] = char(0x98);
                FormatUnit(list);
                PollWhileNotReady(2000, PollBudgetMs);
                continue;
            }
            // A full drive buffer shows up as busy or not ready and passes with time; any other
            // failure is final.
            const bool retry = LastBusy() || LastAsc() == 0x04;
            if (!retry)
                return QStringLiteral("WRITER ERROR [%1]").arg(LastError());
            if (attempt >= MaxWriteAttempts || m_abort)
                return QStringLiteral("WRITER BUSY/BUFFER FULL");
            Services::Sleep(600);
        }
        // Counts padded blocks too, so the next address follows what was really sent.
        written += quint32(blocks);
    }
}

bool TMCDBurner::Close(bool immediate, int function, int track)
{
    // Repeats about once a second while the drive is busy or not ready. After an abort nothing is
    // sent and the result is false.
    for (int attempt = 0; attempt < 1000 && !m_abort; ++attempt) {
        if (CloseTrackSession(immediate, function, track))
            return true;
        if (!(LastBusy() || LastAsc() == 0x04))
            return CloseTrackSession(immediate, function, track);
        Services::Sleep(1000);
    }
    return false;
}

// Also runs after a failed write, with written false: the flush and the release of the drive still
// happen, but the descriptors and the closing are left out.
QString TMCDBurner::FinishMedium(quint8 type, quint32 start, int closedSessions, bool written)
{
    // A drive that is gone (removed, or its medium taken out) gets nothing more:
    // waiting for it to become ready would only delay the end of the burn.
    if (LastDeviceGone())
        return QStringLiteral("WRITER ERROR [%1]").arg(LastError());
    QString error;
    if (type != dtDVDRAM)
        ReadBufferCapacity();
    if (OnFinalizingTrack)
        OnFinalizingTrack(this);
    if (type == dtDVDR || IsDvdRw(type)) {
        // The end of the flush is recognised by the drive answering ReadDiscInformation again, not
        // by the result of this command.
        SynchronizeCache(true, PollBudgetMs);
        DeviceFreeBufferSize = quint32(DeviceBufferSize);
        QByteArray info;
        int waited = 0;
        while (!ReadDiscInformation(info)) {
            if (LastDeviceGone())
                return QStringLiteral("WRITER ERROR [%1]").arg(LastError());
            if (waited >= PollBudgetMs || m_abort) {
                error = QStringLiteral("SYNCHRONIZE CACHE FAILED [%1]").arg(LastError());
                break;
            }
            // An estimate for the display, not a reading from the drive: the value falls by 1/960
            // of the buffer each second and reaches zero after about 16 minutes.
            const quint32 step = DeviceBufferSize / 960;
            DeviceFreeBufferSize = DeviceFreeBufferSize > step ? DeviceFreeBufferSize - step : 0;
            Services::Sleep(1000);
            waited += 1000;
        }
    } else if (!SynchronizeCache(false, 120000) && !SynchronizeCache(true, 120000)) {
        error = QStringLiteral("SYNCHRONIZE CACHE FAILED [%1]").arg(LastError());
    }
    DeviceBufferSize = 0;
    DeviceFreeBufferSize = 0;

    const bool real = !TestWrite && type != dtDVDRAM;
    // Overwritable media: the descriptors at block 16 now describe the combined
    // volume; written last, after the session is safe on the disc.
    if (error.isEmpty() && written && !TestWrite && IsOverwritable(type) && start > 0) {
        // The 16 blocks of the system area, then the primary descriptor, the Joliet one if used,
        // and the terminator: 19 or 18 blocks. With a start of 0 the image itself has already
        // written them.
        const int blocks = 16 + (JolietFileSystem ? 3 : 2);
        const QByteArray first = m_image.FirstBlocksCopy().left(blocks * 2048);
        bool ok = false;
        for (int attempt = 0; attempt < 1000 && !ok && !m_abort; ++attempt) {
            ok = Write10(0, blocks, first.constData(), int(first.size()));
            if (!ok && !(LastBusy() || LastAsc() == 0x04))
                break;
            if (!ok)
                Services::Sleep(600);
        }
        if (!ok)
            error = QStringLiteral("WRITER ERROR [%1]").arg(LastError());
        else if (!SynchronizeCache(false, 120000) && !SynchronizeCache(true, 120000))
            error = QStringLiteral("SYNCHRONIZE CACHE FAILED [%1]").arg(LastError());
    }
    if (error.isEmpty() && written && real && FinalizeTrack) {
        // RunWriter sent this page with m_holdFinalize set; now it goes out without the hold,
        // before the closing commands.
        if (type != dtDVDR)
            SendWriteParameters(TestWrite, UnderrunProtection, type);
        bool closed = true;
        // The session just written follows the closed ones. With two closed sessions a DVD-R gets
        // closes for 3, 4 and 5, and the first failure skips the rest.
        const int track = closedSessions + 1;
        if (type == dtDVDPlusR)
            closed = Close(false, 1, track) && Close(false, 2, 255);
        else if (type == dtDVDR)
            closed = Close(false, 1, track) && Close(false, 1, track + 1) && Close(false, 2, track + 2);
        else if (IsDvdRw(type))
            closed = Close(true, 2, 0);
        else if (type == dtDVDPlusRW)
            closed = Close(false, 3, 255);
        else
            closed = Close(ModelImmediateClose(), 2, 0);
        if (!closed)
            error = QStringLiteral("CLOSE TRACK/SESSION FAILED [%1]").arg(LastError());
    }
    // Waits even after an error, so the commands below meet a settled drive; an earlier error is
    // kept as the one reported.
    const bool ready = WaitForReady(240000, 5000);
    if (error.isEmpty() && !ready)
        error = QStringLiteral("DRIVE NOT READY AFTER WRITING [%1]").arg(LastError());
    if (type != dtDVDRAM)
        ReadBufferCapacity();
    const bool finalize = FinalizeDisc;
    // Lowered only for this call, which resets the write parameters, then restored so that the
    // user's choice holds for the next burn.
    FinalizeDisc = false;
    SendWriteParameters(false, false, dtCDROM);
    FinalizeDisc = finalize;
    SetCdSpeed(PageMaxReadSpeed(), 2);
    RezeroUnit();
    PreventAllowMediumRemoval(false);
    EjectMedium(false);
    RezeroUnit();
    TestUnitReady(5000);
    return error;
}

void TMCDBurner::RunWriter()
{
    // Time-critical where the system allows it; an unprivileged process keeps its priority.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);

    BytesWritten = 0;
    ReadBufferCapacity();
    const quint8 type = GetDiscType();
    EjectMedium(false);
    if (type != dtDVDPlusRW)
        RezeroUnit();
    SetCdSpeed(ReadSpeed, WriteSpeed());
    WaitForReady(10000, 1000);
    ReadCapabilities();
    m_holdFinalize = true;
    SendWriteParameters(TestWrite, UnderrunProtection, type);
    m_holdFinalize = false;
    if (type == dtDVDR) {
        QByteArray streaming(28, '\0');
        auto put = [&](int at, quint32 v) {
            streaming[at] = char(v >> 24);
            streaming[at + 1] = char(v >> 16);
            streaming[at + 2] = char(v >> 8);
            streaming[at + 3] = char(v);
        };
        // Big-endian fields of the SET STREAMING descriptor: last block, read size and time, write
        // size and time. 1,418 KB in 1,000 ms is about 1X by the 1,385 KB/s used below.
        put(8, 2298495);
        put(12, 43965);
        put(16, 1000);
        put(20, 1418);
        put(24, 1000);
        SetStreaming(streaming);
        QByteArray structure(22, '\0');
        // The length 0x14 counts the 20 bytes after the length field itself; the 14-character time
        // stamp starts behind the 4-byte header.
        structure[1] = 0x14;
        const QByteArray stamp = Services::Now().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
        structure.replace(4, 14, stamp);
        SendDvdStructure(0x0F, structure);
        // Rounded up to a multiple of 32 blocks: 1,000 blocks reserve 1,024.
        ReserveTrack(quint32((m_image.GetImageBlocks() + 31) / 32 * 32));
        WaitForReady(10000, 1000);
    }
    if (type != dtDVDRAM && !TestWrite && PerformOPC)
        SendOpcInformation();
    const int speed = CurrentWriteSpeed();
    // 1X is 1,385 KB/s for DVD and 176.4 KB/s for CD, so 11,080 shows as 8.0 and 7,056 as 40. The
    // test relies on CD types being numbered below dtDVDROM.
    const QString speedText = type >= dtDVDROM ? QString::number(speed / 1385.0, 'f', 1) : QString::number(qRound(speed / 176.4));
    DebugMessage(QStringLiteral(">>> STARTING WRITE PROCESS ON %1 AT %2")
                     .arg(DiscTypeName(type), speedText + QStringLiteral("X (") + Grouped(speed) + QStringLiteral(" KB/s)")),
                 1);
    if (TestWrite)
        DebugMessage(QStringLiteral(">>> TEST/DUMMY WRITE"), 1);

    QString error = WriteBlocks(m_start, type);
    QString cacheError;
    {
        std::lock_guard guard(*LockObject());
        // A source error can end the data early while each write succeeds, so the cache is asked
        // too; the writer's own error takes precedence.
        cacheError = m_cache->ErrorText();
    }
    if (error.isEmpty())
        error = cacheError;
    // Nobody takes buffers any more, so the cache is told to stop filling them.
    if (!error.isEmpty())
        m_cache->Abort();
    const QString finish = FinishMedium(type, m_start, m_closedSessions, error.isEmpty());
    if (error.isEmpty())
        error = finish;
    FinishBurn(error);
}

void TMCDBurner::FinishBurn(const QString &error)
{
    // The cache thread ends before anyone hears of the end.
    m_cache->Abort();
    m_cache->wait();
    QString text;
    {
        std::lock_guard guard(*LockObject());
        text = error;
    }
    SetOwnerThread(nullptr);
    TPassThrough::SetCloseAfterEachCommand(true);
    // The burn lasts until OnWriteDone: the image and a new burn wait for it.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            // A thread cannot join itself, so the writer is joined here, on the object's thread.
            // It may be gone already if StopThreads ran first. m_burning is cleared before
            // OnWriteDone so that the handler can start another burn.
            if (m_writer) {
                m_writer->wait();
                m_writer.reset();
            }
            m_cache.reset();
            m_burning = false;
            if (OnWriteDone)
                OnWriteDone(this, text);
        },
        Qt::QueuedConnection);
}

} // namespace pelvaro
