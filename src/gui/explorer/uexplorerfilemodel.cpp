#include "uexplorerfilemodel.h"

#include "uexplorerexifcache.h"
#include "uthumbnailloader.h"

#include "system/image/uimageresolutionreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

TExplorerFileModel::TExplorerFileModel(QObject *parent) : QAbstractListModel(parent) {}
TExplorerFileModel::~TExplorerFileModel() = default;

void TExplorerFile::Stat() const
{
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        size = qint64(st.st_size);
    } else {
        modifiedMs = 0;
        size = 0;
    }
}

qint64 TExplorerFile::ModifiedMs() const
{
    if (modifiedMs < 0)
        Stat();
    return modifiedMs;
}

qint64 TExplorerFile::Size() const
{
    if (size < 0)
        Stat();
    return size;
}

void TExplorerFileModel::SetFolder(const QString &folder)
{
    beginResetModel();
    m_rowOf.clear();
    m_folder = folder;
    m_files.clear();
    m_imageSizes.clear();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *dir = ::fdopendir(fd)) {
            const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
            while (const dirent *e = ::readdir(dir)) {
                // The entry's kind from the listing; only where the file system
                // does not tell it is the entry looked at (links never followed).
                bool regular = e->d_type == DT_REG;
                struct stat st {};
                const bool statted = e->d_type == DT_UNKNOWN
                                     && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (statted)
                    regular = S_ISREG(st.st_mode);
                if (!regular)
                    continue;
                const QString name = QFile::decodeName(e->d_name);
                if (Filter && !Filter(name))
                    continue;
                TExplorerFile file{name, prefix + name};
                if (statted) {
                    file.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                    file.size = qint64(st.st_size);
                }
                m_files.push_back(std::move(file));
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    endResetModel();
}

qint64 TExplorerFileModel::SortTime(const TExplorerFile &f, std::uint8_t order, TExplorerExifCache *cache)
{
    if (order == soCaptureDate && cache)
        if (TExplorerExifCacheItem *item = cache->GetItem(f.path, true); item && item->Date.isValid())
            return item->Date.toMSecsSinceEpoch();
    return f.ModifiedMs();
}

int TExplorerFileModel::Compare(const TExplorerFile &a, const TExplorerFile &b, std::uint8_t order,
                                TExplorerExifCache *cache)
{
    if (order == soFileDate || order == soCaptureDate) {
        const qint64 ta = SortTime(a, order, cache), tb = SortTime(b, order, cache);
        if (ta != tb)
            return ta < tb ? -1 : 1;
    }
    // By character code, upper and lower case distinct.
    return a.name.compare(b.name, Qt::CaseSensitive);
}

void TExplorerFileModel::Sort(std::uint8_t order, std::uint8_t direction, TExplorerExifCache *cache)
{
    beginResetModel();
    m_rowOf.clear();
    // Each file's time is taken once (a capture date is read and converted once),
    // not again in every comparison.
    std::vector<std::pair<qint64, size_t>> keys(m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i)
        keys[i] = {order == soFileName ? 0 : SortTime(m_files[i], order, cache), i};
    std::stable_sort(keys.begin(), keys.end(), [&](const auto &ka, const auto &kb) {
        int c = ka.first == kb.first ? 0 : (ka.first < kb.first ? -1 : 1);
        if (c == 0)
            c = m_files[ka.second].name.compare(m_files[kb.second].name, Qt::CaseSensitive);
        return direction == 1 ? c > 0 : c < 0;
    });
    std::vector<TExplorerFile> sorted;
    sorted.reserve(m_files.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(m_files[k.second]));
    m_files = std::move(sorted);
    endResetModel();
}

void TExplorerFileModel::SetThumbnailLoader(TThumbnailLoader *loader, const QSize &box)
{
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = loader;
    m_box = box;
    if (!m_loader)
        return;
    connect(m_loader, &TThumbnailLoader::Loaded, this, [this](const QString &path, const QSize &box, const QImage &) {
        if (box != m_box)
            return;
        // The row by a hash built once per listing or order, not a walk per thumbnail.
        if (m_rowOf.isEmpty() && !m_files.empty()) {
            m_rowOf.reserve(qsizetype(m_files.size()));
            for (size_t i = 0; i < m_files.size(); ++i)
                m_rowOf.insert(m_files[i].path, int(i));
        }
        const auto it = m_rowOf.constFind(path);
        if (it != m_rowOf.constEnd()) {
            const QModelIndex at = index(it.value());
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
    });
}

int TExplorerFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int TExplorerFileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TExplorerFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colName: return QStringLiteral("Name");
    case colDate: return QStringLiteral("Datum");
    case colSize: return QStringLiteral("Größe");
    default: return {};
    }
}

void TExplorerFileModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    m_rowOf.clear();
    std::stable_sort(m_files.begin(), m_files.end(), [&](const TExplorerFile &a, const TExplorerFile &b) {
        int c = 0;
        if (column == colDate)
            c = a.ModifiedMs() == b.ModifiedMs() ? 0 : (a.ModifiedMs() < b.ModifiedMs() ? -1 : 1);
        else if (column == colSize)
            c = a.Size() == b.Size() ? 0 : (a.Size() < b.Size() ? -1 : 1);
        if (c == 0)
            c = a.name.compare(b.name, Qt::CaseInsensitive);
        return order == Qt::DescendingOrder ? c > 0 : c < 0;
    });
    endResetModel();
}

QSize TExplorerFileModel::ImageSize(int row) const
{
    if (row < 0 || row >= int(m_files.size()))
        return {};
    const QString &path = m_files[size_t(row)].path;
    auto it = m_imageSizes.constFind(path);
    if (it != m_imageSizes.constEnd())
        return it.value();
    // Through the station's reader: regular files only, kind from the content.
    QSize size;
    try {
        TImageResolutionReader reader;
        reader.Read(path);
        size = QSize(reader.Width(), reader.Height());
    } catch (const std::exception &) {
        size = QSize();
    }
    m_imageSizes.insert(path, size);
    return size;
}

QVariant TExplorerFileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_files.size()))
        return {};
    const TExplorerFile &f = m_files[size_t(index.row())];
    if (index.column() != colName) {
        if (role != Qt::DisplayRole)
            return {};
        if (index.column() == colDate)
            return f.Modified().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        return QStringLiteral("%1 KB").arg((f.Size() + 1023) / 1024);
    }
    switch (role) {
    case Qt::DisplayRole: return f.name;
    case PathRole: return f.path;
    case ModifiedRole: return f.Modified();
    case Qt::DecorationRole:
        // Asked for by the view for the rows it paints: the visible ones load first.
        if (m_loader) {
            const QImage thumb = m_loader->Find(f.path, m_box);
            if (!thumb.isNull())
                return thumb;
        }
        return {};
    default: return {};
    }
}

QString TExplorerViewSizes::SizeWord(int view)
{
    switch (view) {
    case 0: return QStringLiteral("small");
    case 1: return QStringLiteral("medium");
    case 2: return QStringLiteral("large");
    default: return QString();
    }
}

namespace {
int propertyValue(const QStringList &properties, const QString &key)
{
    for (const QString &p : properties) {
        const int eq = p.indexOf(u'=');
        if (eq > 0 && p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1).trimmed().toInt();
    }
    return 0;
}
} // namespace

QSize TExplorerViewSizes::CellSize(const QStringList &properties, int view)
{
    const QString word = SizeWord(view);
    if (word.isEmpty())
        return {};
    const int width = propertyValue(properties, QStringLiteral("thumb.%1.height").arg(word));
    const int height = propertyValue(properties, QStringLiteral("thumb.%1.width").arg(word));
    if (width <= 0 || height <= 0)
        return QSize(70, 70);
    return QSize(width, height);
}

QSize TExplorerViewSizes::PreviewSize(const QStringList &properties, int view)
{
    const QString word = SizeWord(view);
    const QString prefix = word.isEmpty() ? QStringLiteral("details.") : QStringLiteral("thumb.%1.").arg(word);
    return QSize(propertyValue(properties, prefix + QStringLiteral("previewHeight")),
                 propertyValue(properties, prefix + QStringLiteral("previewWidth")));
}

} // namespace pelvaro
