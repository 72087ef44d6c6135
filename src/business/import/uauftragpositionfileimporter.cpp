/*
 * Brings the files that lines of an order name into a working folder and points those lines at the
 * copies. Execute goes through the picture lines, then the data-disc lines; the calling thread
 * checks names, hands out numbers and changes the lines, while the threads of TFileJobs do the
 * copying. Copies and refusals share one queue in line order, and taking its oldest entry is what
 * updates a line or records an error. Known digests have to be added before Execute, since the
 * expected digest is looked up when a copy is queued.
 */
#include "uauftragpositionfileimporter.h"

#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace pelvaro {

namespace {

QString withTrailingSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString fullPath(const QString &directory, const QString &fileName)
{
    // An empty directory must become "." first: withTrailingSlash turns an empty text into "/",
    // which would look for the file in the root. So an empty directory and "a.jpg" give "./a.jpg".
    return withTrailingSlash(directory.isEmpty() ? QStringLiteral(".") : directory) + fileName;
}

// A regular file, the link itself not followed.
bool isPlainFile(const QString &path)
{
    struct stat st {};
    // A symbolic link fails S_ISREG because lstat describes the link itself, so Execute reports it
    // as FileMissing, as it does a folder or an empty file name, whose path ends in a slash.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TAuftragPositionFileImporter::TAuftragPositionFileImporter() = default;
TAuftragPositionFileImporter::~TAuftragPositionFileImporter() = default;

int TAuftragPositionFileImporter::GetPendingCount(const TAuftrag &order)
{
    int n = 0;
    for (const TAuftragPositionBild *line : order.GetBildPositionen())
        if (line->CopyState == TAuftragPositionBild::CopyOnMedium)
            ++n;
    return n;
}

bool TAuftragPositionFileImporter::IsNameAllowed(const QString &fileName)
{
    return !fileName.isEmpty() && QFile::encodeName(fileName).size() <= 255;
}

QString TAuftragPositionFileImporter::TargetFolder() const
{
    return withTrailingSlash(TempDirectory.isEmpty() ? TApplicationSettings::Instance().GetTempDirectory() : TempDirectory);
}

void TAuftragPositionFileImporter::Progress(int k, int n)
{
    m_progress = n > 0 ? int(qint64(k) * 100 / n) : 0;
}

namespace {
QString absoluteKey(const QString &path)
{
    // Storing and looking up both go through this key, so "/m/x/../a.jpg" and "/m/a.jpg" meet in
    // one entry. Links are not resolved, and a relative path depends on the current directory at
    // the time of the call.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

void TAuftragPositionFileImporter::AddKnownDigest(const QString &source, const TFileDigest &digest)
{
    m_known.insert(absoluteKey(source), digest);
}

TFileDigest TAuftragPositionFileImporter::Expected(const QString &source, const QString &checksum) const
{
    const auto known = m_known.constFind(absoluteKey(source));
    // The known digest serves when the line has no checksum or the same MD5 in either letter case.
    // With another checksum, or a digest without a fingerprint, the line's own checksum is what
    // the copy is compared with; if that is empty too, the expected digest is empty.
    if (known != m_known.constEnd() && !known->Fingerprint.isEmpty()
        && (checksum.isEmpty() || checksum.compare(known->Md5, Qt::CaseInsensitive) == 0))
        return *known;
    return TFileDigest{checksum, QByteArray()};
}

bool TAuftragPositionFileImporter::PrepareCopy(const QString &source, const QString &folder, const QString &fileName,
                                               TAuftragFilenameNummernkreis &counter, QString &newName,
                                               TAuftragPositionFileImportError &error)
{
    // The name with the number the counter gives next must fit the file system.
    if (!IsNameAllowed(QString::number(counter.Value() + 1) + u'-' + fileName)) {
        error = TAuftragPositionFileImportError(TAuftragPositionFileImportError::NameTooLong, source,
                                                QStringLiteral("Der Dateiname ist zu lang."));
        return false;
    }
    // The number is drawn after the name has passed, so a refused line leaves no gap; when the
    // folder cannot be made, the number is already spent.
    const int number = counter.Next();
    newName = QString::number(number) + u'-' + fileName;
    if (!QFileInfo(folder).isDir()) {
        try {
            TFileTools::ForceDirectories(folder);
        } catch (const std::exception &) {
        }
        if (!QFileInfo(folder).isDir())
            throw Exception(Format("Directory %s does not exist", folder));
    }
    return true;
}

namespace {

// Copies at once at most: the medium is read by a few readers, the copies are
// hashed on as many processors.
constexpr int kCopyThreads = 4;

// A line's copy under way, or the error its line gave, in the order of the lines.
struct TPendingCopy
{
    TAuftragPositionBild *Picture = nullptr;
    TAuftragPositionCdFile *File = nullptr;
    QString Source;
    QString Folder;
    QString NewName;
    std::int64_t Ticket = -1; // the copy's job; -1: only an error
    std::shared_ptr<TFileDigest> Copied;
    std::optional<TAuftragPositionFileImportError> Error;
};

} // namespace

void TAuftragPositionFileImporter::Execute(TAuftrag &order, TAuftragFilenameNummernkreis &counter)
{
    m_progress = 0;
    m_currentFileName.clear();
    const QString folder = TargetFolder();
    const auto fire = [this] {
        if (OnProgress)
            OnProgress(this);
    };

    // The copies run side by side; the lines take their results (and the errors
    // are listed) in the order of the lines, as if copied one after another. The
    // numbers of the copies' names are handed out in that order too.
    TFileJobs jobs(std::min(TCheckedFileCopy::Processors(), kCopyThreads));
    // Bounds the copies under way: with four threads, queueCopy first takes results once eight
    // entries wait, refusals included.
    const size_t ahead = size_t(2 * jobs.Threads());
    std::deque<TPendingCopy> pending;
    const auto finishOldest = [&] {
        // Taken off the queue before the wait, so that an entry whose copy failed is not met again
        // when the queue is drained.
        TPendingCopy copy = std::move(pending.front());
        pending.pop_front();
        if (copy.Ticket >= 0) {
            try {
                jobs.Wait(copy.Ticket);
            } catch (const std::exception &e) {
                m_errors.emplace_back(TAuftragPositionFileImportError::CopyFailed, copy.Source, ExceptionMessage(e));
                return;
            }
            if (copy.Picture) {
                copy.Picture->Directory = copy.Folder;
                copy.Picture->Filename = copy.NewName;
                if (copy.Picture->Checksum.isEmpty())
                    copy.Picture->Checksum = copy.Copied->Md5;
                copy.Picture->CopyState = TAuftragPositionBild::CopyCopied;
            } else {
                copy.File->Directory = copy.Folder;
                copy.File->FileName = copy.NewName;
                copy.File->Copied = true;
            }
        } else if (copy.Error) {
            m_errors.push_back(*copy.Error);
        }
    };
    const auto queueError = [&](TAuftragPositionFileImportError error) {
        TPendingCopy entry;
        entry.Error = std::move(error);
        pending.push_back(std::move(entry));
    };
    // Starts the copy of one line's file; false when the line is refused.
    const auto queueCopy = [&](TAuftragPositionBild *picture, TAuftragPositionCdFile *file, const QString &source,
                               const QString &fileName, const QString &checksum) {
        while (pending.size() >= ahead)
            finishOldest();
        TPendingCopy entry;
        TAuftragPositionFileImportError refused(0, QString());
        if (!PrepareCopy(source, folder, fileName, counter, entry.NewName, refused)) {
            queueError(std::move(refused));
            return;
        }
        entry.Picture = picture;
        entry.File = file;
        entry.Source = source;
        entry.Folder = folder;
        entry.Copied = std::make_shared<TFileDigest>();
        // The captures are made here on the calling thread: the job gets its own texts and the
        // expected digest, and does not touch m_known, the line or the queue. NoFollow applies
        // when the file is opened, as it may have changed since isPlainFile looked.
        entry.Ticket = jobs.Add([copied = entry.Copied, source, target = folder + entry.NewName,
                                 expected = Expected(source, checksum)] {
            *copied = TCheckedFileCopy::Copy(source, target, expected, TCheckedFileCopy::NoFollow);
        });
        pending.push_back(std::move(entry));
    };

    try {
        const std::vector<TAuftragPositionBild *> pictures = order.GetBildPositionen();
        const int n = int(pictures.size());
        for (int k = 1; k <= n; ++k) {
            TAuftragPositionBild *line = pictures[size_t(k - 1)];
            // Progress follows the lines taken up, not the copies finished: at 100 the last copies
            // may still be running.
            Progress(k, n);
            if (line->CopyState != TAuftragPositionBild::CopyOnMedium) {
                fire();
                continue;
            }
            const QString source = fullPath(line->Directory, line->Filename);
            if (!isPlainFile(source)) {
                queueError(TAuftragPositionFileImportError(TAuftragPositionFileImportError::FileMissing, source));
                continue;
            }
            m_currentFileName = line->Filename;
            fire();
            queueCopy(line, nullptr, source, line->Filename, line->Checksum);
        }

        std::vector<TAuftragPositionCdFile *> files;
        for (const auto &entry : order.Positionen())
            if (auto *file = dynamic_cast<TAuftragPositionCdFile *>(entry.get()))
                files.push_back(file);
        const int m = int(files.size());
        m_progress = 0;
        for (int k = 1; k <= m; ++k) {
            TAuftragPositionCdFile *line = files[size_t(k - 1)];
            Progress(k, m);
            if (line->Copied) {
                fire();
                continue;
            }
            const QString source = fullPath(line->Directory, line->FileName);
            if (!isPlainFile(source)) {
                queueError(TAuftragPositionFileImportError(TAuftragPositionFileImportError::FileMissing, source));
                continue;
            }
            m_currentFileName = line->FileName;
            fire();
            queueCopy(nullptr, line, source, line->FileName, QString());
        }
    } catch (...) {
        // The copies under way still reach their lines: a file copied is never
        // left without the line that points at it.
        while (!pending.empty())
            finishOldest();
        throw;
    }
    // Copies of the last lines may still be queued here; without this wait their lines would keep
    // pointing at the medium.
    while (!pending.empty())
        finishOldest();
}

} // namespace pelvaro
