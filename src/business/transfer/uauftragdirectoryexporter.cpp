#include "uauftragdirectoryexporter.h"

#include "business/records/uauftragdatenpaket.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/platform/udrive.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pelvaro {

namespace {

QString WithSlash(const QString &dir)
{
    QString d = dir;
    d.replace(u'\\', u'/');
    return d.endsWith(u'/') ? d : d + u'/';
}

// A hidden name beside the target that no one else uses.
QString HiddenSibling(const QString &parent, const QString &name, const char *kind)
{
    for (;;) {
        const QString candidate = parent + u'.' + name + u'.' + QString::fromLatin1(kind)
            + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void RemoveExportTree(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QDir(path).removeRecursively();
}

// A refusal the customer reads as it is (the checks before anything is written).
class ERefused : public Exception
{
public:
    using Exception::Exception;
};

// The hidden folders this exporter names: "." + the export folder's name (dealer
// and order number, or the date) + ".part" or ".old" + up to six hex digits.
const QRegularExpression &LeftoverName()
{
    static const QRegularExpression name(QStringLiteral("^\\.(\\d+\\.\\d+|\\d{14})\\.(part|old)[0-9a-f]{1,6}$"));
    return name;
}

bool HasErrno(const QString &text, std::initializer_list<int> codes)
{
    for (const int code : codes)
        if (text.contains(QString::fromLocal8Bit(std::strerror(code))))
            return true;
    return false;
}

} // namespace

QString TAuftragDirectoryExporter::FailureText(TFailure kind)
{
    switch (kind) {
    case efDiskFull: return QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz frei.");
    case efReadOnly: return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case efMediumGone: return QStringLiteral("Der Datenträger ist nicht mehr verfügbar.");
    case efNoPermission: return QStringLiteral("Keine Berechtigung zum Schreiben in das Exportverzeichnis.");
    case efMismatch: return TCheckedFileCopy::MismatchText();
    case efNone:
    case efOther: break;
    }
    return QStringLiteral("Der Auftrag konnte nicht gespeichert werden.");
}

TAuftragDirectoryExporter::TAuftragDirectoryExporter(TAuftrag &auftrag, QString directory, int auftragNr,
                                                     int haendlerNr)
    : m_auftrag(auftrag)
    , m_directory(std::move(directory))
    , m_auftragNr(auftragNr)
    , m_haendlerNr(haendlerNr)
{
    // Lines share an upload file by checksum: a line without one gets it first,
    // and its copy is later proven against the fingerprint of that same read.
    for (TAuftragPositionBild *line : m_auftrag.GetBildPositionen())
        if (line->Checksum.isEmpty() && QFileInfo(line->GetFileName()).isFile()) {
            const QString path = line->GetFileName();
            const TFileDigest digest = TCheckedFileCopy::Digest(path, 0);
            line->Checksum = digest.Md5;
            m_known.insert(QDir::cleanPath(path), digest);
        }
    m_uploads = TAuftragSender::BuildUploadPositions(m_auftrag);
}

TAuftragDirectoryExporter::~TAuftragDirectoryExporter()
{
    Cancel();
    OnStatus = nullptr;
    // A report the thread is waiting on is delivered here (to nobody), so the
    // thread can see the cancel and end.
    while (!wait(20))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TAuftragDirectoryExporter::run()
{
    Execute();
}

void TAuftragDirectoryExporter::Report(int code, const QString &text)
{
    const auto deliver = [this, code, text] {
        Status = code;
        StatusText = text;
        if (OnStatus)
            OnStatus(*this);
    };
    if (QThread::currentThread() == thread())
        deliver();
    else
        QMetaObject::invokeMethod(this, deliver, Qt::BlockingQueuedConnection);
}

void TAuftragDirectoryExporter::Execute()
{
    Finished = false;
    Failed = false;
    Failure = efNone;
    FailureDetail.clear();
    m_moved.clear();
    QString temp;
    QString exportDir;
    try {
        Report(esStarted);
        const TDirectoryExportUserSettings &settings = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        QString directory = settings.Directory;
        if (!m_directory.isEmpty() && m_directory.compare(settings.Directory, Qt::CaseInsensitive) != 0)
            directory = m_directory;
        if (directory.trimmed().isEmpty())
            throw ERefused(QStringLiteral("Kein Exportverzeichnis definiert."));
        const QString dir = WithSlash(directory);
        const TDrive drive = TDrive::FromPath(dir);
        const QString driveName = drive.IsMapped() ? QString(drive.Letter()) + u':' : drive.RootPath();
        if (!drive.IsReady())
            throw ERefused(Format("Laufwerk %s ist nicht bereit.", driveName));
        if (drive.IsWriteProtected())
            throw ERefused(Format("Laufwerk %s ist schreibgeschützt.", driveName));
        if (!QDir().mkpath(dir))
            throw ERefused(Format("Das Verzeichnis %s konnte nicht angelegt werden.", dir));
        exportDir = dir;
        if (directory != settings.Directory)
            NewDirectory = directory;

        const bool byDate = m_haendlerNr == 0 || m_auftragNr == 0;
        FolderName = byDate ? Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"))
                            : QStringLiteral("%1.%2").arg(m_haendlerNr).arg(m_auftragNr);
        Report(esFolder, FolderName);
        RemoveLeftovers(exportDir);
        temp = HiddenSibling(exportDir, FolderName, "part");
        if (!QDir().mkpath(temp))
            throw EInOutError(QStringLiteral("Cannot create %1: %2").arg(temp, QString::fromLocal8Bit(std::strerror(errno))));
        const QString folder = WithSlash(temp);
        const QString target = exportDir + FolderName;

        CopyImages(folder, QFileInfo(target).isDir() ? WithSlash(target) : QString());
        if (m_auftrag.HasGutschein() && !m_auftrag.Gutschein().Used)
            m_auftrag.Gutschein().Redeem();
        Report(esOrderFiles);
        WriteOrderFiles(folder);
        // Everything on the medium before the folder shows under its name (the
        // copies were written without waiting; one flush of the medium is enough).
        TCheckedFileCopy::FlushFileSystem(folder);

        // Into place: an earlier export of that name goes only now.
        QString old;
        if (QFileInfo::exists(target)) {
            old = HiddenSibling(exportDir, FolderName, "old");
            if (!QDir().rename(target, old))
                throw EInOutError(QStringLiteral("Cannot move %1 aside: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (!QDir().rename(temp, target)) {
            const int error = errno;
            if (!old.isEmpty())
                QDir().rename(old, target);
            throw EInOutError(QStringLiteral("Cannot rename %1 to %2: %3").arg(temp, target, QString::fromLocal8Bit(std::strerror(error))));
        }
        temp.clear();
        m_moved.clear(); // they belong to the new export now
        RemoveExportTree(old);
        TCheckedFileCopy::FlushDirectory(exportDir);

        Report(esDone);
        if (byDate)
            m_auftrag.ArchivId = FolderName;
        const auto &dirSettings = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        if (dirSettings.DirectorySelection == dsUserDefined) {
            QString below = target;
            const QString root = WithSlash(drive.RootPath());
            if (below.startsWith(root))
                below = below.mid(root.size());
            m_auftrag.ExportMediumDirectory = below;
        } else {
            m_auftrag.ExportMediumDirectory = FolderName;
        }
        Finished = true;
    } catch (const std::exception &e) {
        Failed = true;
        // The earlier export gets back what was moved out of it, then what this
        // run wrote goes (a medium that turned read-only keeps it until the next export).
        RestoreEarlier();
        RemoveExportTree(temp);
        const bool aborted = dynamic_cast<const EAbort *>(&e) != nullptr;
        QString text;
        if (!aborted) {
            TApplicationSettings::LogException(QStringLiteral("TAuftragDirectoryExporter.HandleException"), e);
            FailureDetail = ExceptionMessage(e);
            Failure = Classify(e, exportDir);
            text = dynamic_cast<const ERefused *>(&e) ? FailureDetail : FailureText(Failure);
        }
        try {
            if (aborted)
                Report(esAborted);
            else
                Report(esFailed, text);
        } catch (const std::exception &inner) {
            LogError(ExceptionMessage(inner));
        }
    }
}

TAuftragDirectoryExporter::TFailure TAuftragDirectoryExporter::Classify(const std::exception &e,
                                                                       const QString &exportDir) const
{
    const QString text = ExceptionMessage(e);
    if (dynamic_cast<const ERefused *>(&e))
        return efOther;
    if (text.contains(TCheckedFileCopy::MismatchText()))
        return efMismatch;
    if (!exportDir.isEmpty()) {
        if (!QFileInfo(exportDir).isDir() || HasErrno(text, {ENODEV, ENXIO, ENOMEDIUM}))
            return efMediumGone;
        // A drive that counts as write-protected only for having no room left is full.
        const TDrive drive = TDrive::FromPath(exportDir);
        struct statvfs fs;
        const bool stat = ::statvfs(QFile::encodeName(exportDir).constData(), &fs) == 0;
        if (HasErrno(text, {EROFS}) || (stat && (fs.f_flag & ST_RDONLY))
            || (drive.IsWriteProtected() && drive.GetFreeSpace() > 0))
            return efReadOnly;
        if (HasErrno(text, {ENOSPC, EDQUOT, EFBIG}) || (stat && std::uint64_t(fs.f_bavail) * fs.f_frsize < 65536))
            return efDiskFull;
        if (HasErrno(text, {EACCES, EPERM}))
            return efNoPermission;
    }
    if (HasErrno(text, {EIO}))
        return efMediumGone;
    return efOther;
}

void TAuftragDirectoryExporter::RemoveLeftovers(const QString &exportDir) const
{
    // Hidden folders of this exporter's naming that an earlier failed export could
    // not remove. Links are never followed.
    const QFileInfoList entries = QDir(exportDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().startsWith(u'.') || !LeftoverName().match(entry.fileName()).hasMatch())
            continue;
        if (!QDir(entry.absoluteFilePath()).removeRecursively())
            LogWarning(QStringLiteral("Export leftover not removed: ") + entry.absoluteFilePath());
    }
}

bool TAuftragDirectoryExporter::TakeOverEarlier(const QString &earlierFile, const QString &source,
                                                TFileDigest expected, const QString &target)
{
    const QFileInfo old(earlierFile);
    if (!old.isFile() || old.isSymLink() || old.size() != QFileInfo(source).size())
        return false;
    try {
        if (expected.Md5.isEmpty())
            expected = TCheckedFileCopy::Digest(source, 0);
        if (TCheckedFileCopy::Digest(earlierFile, TCheckedFileCopy::NoFollow).Md5.compare(expected.Md5, Qt::CaseInsensitive) != 0)
            return false;
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Earlier export not taken over: ") + ExceptionMessage(e));
        return false;
    }
    const QByteArray from = QFile::encodeName(earlierFile);
    const QByteArray to = QFile::encodeName(target);
    // A second name for the same bytes leaves the earlier export whole; a medium
    // without links lends the file and gets it back should this export fail.
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (::rename(from.constData(), to.constData()) == 0) {
        m_moved.emplace_back(target, earlierFile);
        return true;
    }
    return false;
}

void TAuftragDirectoryExporter::RestoreEarlier()
{
    for (const auto &[now, before] : m_moved)
        if (::rename(QFile::encodeName(now).constData(), QFile::encodeName(before).constData()) != 0)
            LogError(QStringLiteral("Cannot move %1 back to %2").arg(now, before));
    m_moved.clear();
}

void TAuftragDirectoryExporter::CopyImages(const QString &folder, const QString &earlier)
{
    const bool optimize = TApplicationSettings::Instance().UserSettings().DirectoryExport.ImageUploadOptimization;
    const QString work = WithSlash(TApplicationSettings::Instance().GetTempDirectory()) + QStringLiteral("export/");
    QDir().mkpath(work);
    const auto start = [&](std::size_t i) -> std::unique_ptr<TAuftragSenderImageOptimizerThread> {
        if (i >= m_uploads.size() || m_uploads[i]->Width == 0 || m_uploads[i]->Height == 0)
            return nullptr;
        auto thread = std::make_unique<TAuftragSenderImageOptimizerThread>(*m_uploads[i], work);
        thread->Optimize = optimize;
        thread->start();
        return thread;
    };
    // The file each upload names before the optimiser may replace it (it runs one
    // image ahead, so this is taken before it starts).
    std::vector<QString> originals;
    for (const auto &upload : m_uploads)
        originals.push_back(upload->GetLocalFileName());
    std::unique_ptr<TAuftragSenderImageOptimizerThread> running;
    try {
        running = start(0);
        for (std::size_t i = 0; i < m_uploads.size(); ++i) {
            TAuftragUploadPosition &upload = *m_uploads[i];
            if (running) {
                if (optimize)
                    Report(esOptimize, upload.FileName);
                running->wait();
                if (running->Failed())
                    throw Exception(QStringLiteral("Error in ImageOptimizerThread: ") + running->ErrorText());
                running.reset();
            }
            if (Cancelled())
                throw EAbort(QStringLiteral("Thread aborted"));
            running = start(i + 1);
            Report(esCopy, upload.FileName);
            // Unless the optimiser made a new image, the copy must be the line's file.
            const QString source = upload.GetLocalFileName();
            TFileDigest expected;
            if (source == originals[i])
                expected = m_known.value(QDir::cleanPath(source), TFileDigest{upload.Checksum, QByteArray()});
            else if (!optimize)
                expected.Md5 = upload.Checksum; // the same bytes under a safe name
            // The same image in the earlier export of this order stays where it is.
            if (!earlier.isEmpty() && TakeOverEarlier(earlier + upload.TargetName, source, expected, folder + upload.TargetName))
                continue;
            TCheckedFileCopy::Copy(source, folder + upload.TargetName, expected,
                                   TCheckedFileCopy::InPlace | TCheckedFileCopy::StartWriteback);
        }
    } catch (...) {
        if (running)
            running->wait();
        throw;
    }
}

void TAuftragDirectoryExporter::WriteOrderFiles(const QString &folder)
{
    const bool zip = TApplicationSettings::Instance().UserSettings().DirectoryExport.Encryption;
    const QString name = (m_haendlerNr != 0 || m_auftragNr != 0)
        ? QStringLiteral("%1.%2.dsc").arg(m_haendlerNr).arg(m_auftragNr)
        : QStringLiteral("auftrag.dsc");
    // Written straight into the (still hidden) export folder: nothing is left in the temp folder.
    const QString file = folder + name;
    const auto factory = TApplicationSettings::Instance().GetAuftragDscWriterClass();
    if (!factory)
        throw Exception(QStringLiteral("No order description writer"));
    std::unique_ptr<TAuftragDscWriter> writer = factory(m_auftrag);
    if (m_haendlerNr != 0)
        writer->HaendlerId = m_haendlerNr;
    writer->Write(m_auftragNr != 0 ? QString::number(m_auftragNr) : QString(), m_auftrag.GetBildPositionen(), m_uploads,
                  file, zip);
    if (zip)
        QFile::remove(file); // the zip stays, the plain file goes (as the writer leaves it)
    std::vector<const TAuftragUploadPosition *> view;
    for (const auto &u : m_uploads)
        view.push_back(u.get());
    TAuftragDatenpaket::Write(m_auftrag, view, folder + TAuftragDatenpaket::FileName());
}

} // namespace pelvaro
