#include "uauftragpositionfileimporter.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    return withTrailingSlash(directory.isEmpty() ? QStringLiteral(".") : directory) + fileName;
}

// A regular file, the link itself not followed.
bool isPlainFile(const QString &path)
{
    struct stat st {};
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
    if (known != m_known.constEnd() && !known->Fingerprint.isEmpty()
        && (checksum.isEmpty() || checksum.compare(known->Md5, Qt::CaseInsensitive) == 0))
        return *known;
    return TFileDigest{checksum, QByteArray()};
}

bool TAuftragPositionFileImporter::CopyLine(const QString &source, const QString &folder, const QString &fileName,
                                            TAuftragFilenameNummernkreis &counter, const QString &checksum,
                                            QString &newName, QString &copiedChecksum)
{
    // The name with the number the counter gives next must fit the file system.
    if (!IsNameAllowed(QString::number(counter.Value() + 1) + u'-' + fileName)) {
        m_errors.emplace_back(TAuftragPositionFileImportError::NameTooLong, source,
                              QStringLiteral("Der Dateiname ist zu lang."));
        return false;
    }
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
    try {
        copiedChecksum = TCheckedFileCopy::Copy(source, folder + newName, Expected(source, checksum),
                                                TCheckedFileCopy::NoFollow)
                             .Md5;
    } catch (const std::exception &e) {
        m_errors.emplace_back(TAuftragPositionFileImportError::CopyFailed, source, ExceptionMessage(e));
        return false;
    }
    return true;
}

void TAuftragPositionFileImporter::Execute(TAuftrag &order, TAuftragFilenameNummernkreis &counter)
{
    m_progress = 0;
    m_currentFileName.clear();
    const QString folder = TargetFolder();
    const auto fire = [this] {
        if (OnProgress)
            OnProgress(this);
    };

    const std::vector<TAuftragPositionBild *> pictures = order.GetBildPositionen();
    const int n = int(pictures.size());
    for (int k = 1; k <= n; ++k) {
        TAuftragPositionBild *line = pictures[size_t(k - 1)];
        Progress(k, n);
        if (line->CopyState != TAuftragPositionBild::CopyOnMedium) {
            fire();
            continue;
        }
        const QString source = fullPath(line->Directory, line->Filename);
        if (!isPlainFile(source)) {
            m_errors.emplace_back(TAuftragPositionFileImportError::FileMissing, source);
            continue;
        }
        m_currentFileName = line->Filename;
        fire();
        QString newName, copied;
        if (!CopyLine(source, folder, line->Filename, counter, line->Checksum, newName, copied))
            continue;
        line->Directory = folder;
        line->Filename = newName;
        if (line->Checksum.isEmpty())
            line->Checksum = copied;
        line->CopyState = TAuftragPositionBild::CopyCopied;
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
            m_errors.emplace_back(TAuftragPositionFileImportError::FileMissing, source);
            continue;
        }
        m_currentFileName = line->FileName;
        fire();
        QString newName, copied;
        if (!CopyLine(source, folder, line->FileName, counter, QString(), newName, copied))
            continue;
        line->Directory = folder;
        line->FileName = newName;
        line->Copied = true;
    }
}

} // namespace pelvaro
