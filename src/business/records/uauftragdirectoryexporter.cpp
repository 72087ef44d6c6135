/*
 * Exports an order as a folder in stages. The constructor completes the checksums and builds the
 * upload list; Execute then checks the drive, has CopyImages and WriteOrderFiles fill a hidden
 * folder, and renames it into place. Both helpers work on the same m_uploads, and the images come
 * first because the optimiser may change the uploads that the order files describe. Report passes
 * each stage to the owner's thread, and the outcome is left in Finished or Failed.
 */
#include "uauftragdirectoryexporter.h"

#include "uauftragdatenpaket.h"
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
#include "system/platform/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace pelvaro {

namespace {

QString WithSlash(const QString &dir)
{
    // Gives paths one form for joining and prefix tests: "E:\lab" becomes "E:/lab/". An empty path
    // would become "/", the root, so callers must rule it out first.
    QString d = dir;
    d.replace(u'\\', u'/');
    return d.endsWith(u'/') ? d : d + u'/';
}

// A hidden name beside the target that no one else uses.
QString HiddenSibling(const QString &parent, const QString &name, const char *kind)
{
    for (;;) {
        // Gives names such as ".12.345.part3fa9c1". Staying in the same parent directory lets the
        // later step be a plain rename instead of a copy.
        const QString candidate = parent + u'.' + name + u'.' + QString::fromLatin1(kind)
            + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void RemoveTree(const QString &path)
{
    // The empty check matters: QDir takes an empty path as the current directory, which would then
    // be deleted.
    if (!path.isEmpty() && QFileInfo::exists(path))
        QDir(path).removeRecursively();
}

} // namespace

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
            // Stored under the cleaned path, because CopyImages looks the digest up with a path
            // cleaned the same way.
            m_known.insert(QDir::cleanPath(path), digest);
        }
    m_uploads = TAuftragSender::BuildUploadPositions(m_auftrag);
}

TAuftragDirectoryExporter::~TAuftragDirectoryExporter()
{
    // Destroy the exporter in the thread that created it, since posted calls can be delivered only
    // there. OnStatus is called in that thread too, so clearing it cannot collide with a running
    // callback.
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
    // A blocking queued call to the own thread would deadlock, hence the direct branch. From the
    // worker the call returns only after the owner has handled it, so the owner must process
    // events while the export runs.
    if (QThread::currentThread() == thread())
        deliver();
    else
        QMetaObject::invokeMethod(this, deliver, Qt::BlockingQueuedConnection);
}

void TAuftragDirectoryExporter::Execute()
{
    Finished = false;
    Failed = false;
    QString temp;
    try {
        Report(esStarted);
        const TDirectoryExportUserSettings &settings = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        QString directory = settings.Directory;
        // A choice that differs from the setting only in case keeps the setting's spelling, and so
        // is not offered back as a new directory.
        if (!m_directory.isEmpty() && m_directory.compare(settings.Directory, Qt::CaseInsensitive) != 0)
            directory = m_directory;
        // Has to come before WithSlash, which would turn an empty directory into the root.
        if (directory.trimmed().isEmpty())
            throw Exception(QStringLiteral("Kein Exportverzeichnis definiert."));
        const QString exportDir = WithSlash(directory);
        const TDrive drive = TDrive::FromPath(exportDir);
        const QString driveName = drive.IsMapped() ? QString(drive.Letter()) + u':' : drive.RootPath();
        if (!drive.IsReady())
            throw Exception(Format("Laufwerk %s ist nicht bereit.", driveName));
        if (drive.IsWriteProtected())
            throw Exception(Format("Laufwerk %s ist schreibgeschützt.", driveName));
        if (!QDir().mkpath(exportDir))
            throw Exception(Format("Das Verzeichnis %s konnte nicht angelegt werden.", exportDir));
        if (directory != settings.Directory)
            NewDirectory = directory;

        // Both numbers are needed for a speaking name: dealer 12 and order 345 give "12.345". If
        // either is 0, the folder is named by the current time.
        const bool byDate = m_haendlerNr == 0 || m_auftragNr == 0;
        FolderName = byDate ? Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"))
                            : QStringLiteral("%1.%2").arg(m_haendlerNr).arg(m_auftragNr);
        Report(esFolder, FolderName);
        temp = HiddenSibling(exportDir, FolderName, "part");
        if (!QDir().mkpath(temp))
            throw Exception(Format("Das Verzeichnis %s konnte nicht angelegt werden.", temp));
        const QString folder = WithSlash(temp);

        // The voucher comes after the images, so a failed or cancelled copy leaves it unredeemed.
        // One already used is not redeemed again.
        CopyImages(folder);
        if (m_auftrag.HasGutschein() && !m_auftrag.Gutschein().Used)
            m_auftrag.Gutschein().Redeem();
        Report(esOrderFiles);
        WriteOrderFiles(folder);
        // Everything on the medium before the folder shows under its name (the
        // copies were written without waiting; one flush of the medium is enough).
        TCheckedFileCopy::FlushFileSystem(folder);

        // Into place: an earlier export of that name goes only now.
        const QString target = exportDir + FolderName;
        // The earlier export is moved aside rather than deleted, so it can be put back if the
        // second rename fails. It is removed once the new folder is in place.
        QString old;
        if (QFileInfo::exists(target)) {
            old = HiddenSibling(exportDir, FolderName, "old");
            if (!QDir().rename(target, old))
                throw Exception(Format("Das Verzeichnis %s konnte nicht ersetzt werden.", target));
        }
        if (!QDir().rename(temp, target)) {
            if (!old.isEmpty())
                QDir().rename(old, target);
            throw Exception(Format("Das Verzeichnis %s konnte nicht angelegt werden.", target));
        }
        // From here on the folder is the finished export, and the error handler must have nothing
        // left to remove.
        temp.clear();
        RemoveTree(old);
        TCheckedFileCopy::FlushDirectory(exportDir);

        Report(esDone);
        if (byDate)
            m_auftrag.ArchivId = FolderName;
        const auto &dirSettings = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        if (dirSettings.DirectorySelection == dsUserDefined) {
            // Stores the path relative to the drive: root "E:/" and target "E:/lab/12.345" give
            // "lab/12.345". A target that does not begin with the root keeps its full path.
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
        RemoveTree(temp);
        // EAbort stands for a cancelled export: it is reported without a text and not written to
        // the log as an error.
        const bool aborted = dynamic_cast<const EAbort *>(&e) != nullptr;
        if (!aborted)
            TApplicationSettings::LogException(QStringLiteral("TAuftragDirectoryExporter.HandleException"), e);
        // When Execute runs in the owner's thread, the status callback is called directly and may
        // throw. Caught here, that error does not leave Execute.
        try {
            if (aborted)
                Report(esAborted);
            else
                Report(esFailed, ExceptionMessage(e));
        } catch (const std::exception &inner) {
            LogError(ExceptionMessage(inner));
        }
    }
}

// Works as a pipeline of two: while image i is copied, the optimiser already works on i + 1. For
// three images the order is start 0, wait 0, start 1, copy 0, wait 1, start 2, copy 1, wait 2,
// copy 2.
void TAuftragDirectoryExporter::CopyImages(const QString &folder)
{
    const bool optimize = TApplicationSettings::Instance().UserSettings().DirectoryExport.ImageUploadOptimization;
    const QString work = WithSlash(TApplicationSettings::Instance().GetTempDirectory()) + QStringLiteral("export/");
    QDir().mkpath(work);
    const auto start = [&](std::size_t i) -> std::unique_ptr<TAuftragSenderImageOptimizerThread> {
        // No thread past the last image or for an upload without dimensions; such a file is copied
        // as it is.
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
                // The wait must come before GetLocalFileName is read below, as the thread may
                // replace that name until it ends.
                running->wait();
                if (running->Failed())
                    throw Exception(QStringLiteral("Error in ImageOptimizerThread: ") + running->ErrorText());
                running.reset();
            }
            // Tested after the wait and before the next start, so a cancel is noticed with no
            // optimiser running.
            if (Cancelled())
                throw EAbort(QStringLiteral("Thread aborted"));
            running = start(i + 1);
            Report(esCopy, upload.FileName);
            // Unless the optimiser made a new image, the copy must be the line's file.
            const QString source = upload.GetLocalFileName();
            // An unchanged name expects the digest read in the constructor, or else the upload's
            // checksum alone. A changed name expects that checksum only while optimising is off; a
            // newly made image has no known digest, so expected stays empty.
            TFileDigest expected;
            if (source == originals[i])
                expected = m_known.value(QDir::cleanPath(source), TFileDigest{upload.Checksum, QByteArray()});
            else if (!optimize)
                expected.Md5 = upload.Checksum; // the same bytes under a safe name
            TCheckedFileCopy::Copy(source, folder + upload.TargetName, expected,
                                   TCheckedFileCopy::InPlace | TCheckedFileCopy::StartWriteback);
        }
    } catch (...) {
        // Destroying a QThread that still runs ends the program, so the optimiser working ahead is
        // waited for before the error goes on.
        if (running)
            running->wait();
        throw;
    }
}

void TAuftragDirectoryExporter::WriteOrderFiles(const QString &folder)
{
    const bool zip = TApplicationSettings::Instance().UserSettings().DirectoryExport.Encryption;
    // One number is enough here, unlike for the folder name: dealer 12 without an order number
    // gives "12.0.dsc" in a folder named by time.
    const QString name = (m_haendlerNr != 0 || m_auftragNr != 0)
        ? QStringLiteral("%1.%2.dsc").arg(m_haendlerNr).arg(m_auftragNr)
        : QStringLiteral("auftrag.dsc");
    // Written straight into the (still hidden) export folder: nothing is left in the temp folder.
    const QString file = folder + name;
    const auto factory = TApplicationSettings::Instance().GetAuftragDscWriterClass();
    if (!factory)
        throw Exception(QStringLiteral("No order description writer"));
    std::unique_ptr<TAuftragDscWriter> writer = factory(m_auftrag);
    // Dealer number 0 means none was given, and the writer then keeps its own value.
    if (m_haendlerNr != 0)
        writer->HaendlerId = m_haendlerNr;
    writer->Write(m_auftragNr != 0 ? QString::number(m_auftragNr) : QString(), m_auftrag.GetBildPositionen(), m_uploads,
                  file, zip);
    if (zip)
        QFile::remove(file); // the zip stays, the plain file goes (as the writer leaves it)
    // Borrowed pointers for the duration of the call; m_uploads remains the owner.
    std::vector<const TAuftragUploadPosition *> view;
    for (const auto &u : m_uploads)
        view.push_back(u.get());
    TAuftragDatenpaket::Write(m_auftrag, view, folder + TAuftragDatenpaket::FileName());
}

} // namespace pelvaro
