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

void TExplorerFileModel::SetFolder(const QString &folder)
{
    beginResetModel();
    m_folder = folder;
    m_files.clear();
    m_imageSizes.clear();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *dir = ::fdopendir(fd)) {
            const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
            while (const dirent *e = ::readdir(dir)) {
                struct stat st {};
                if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    continue;
                const QString name = QFile::decodeName(e->d_name);
                if (Filter && !Filter(name))
                    continue;
                // The raw time: turning it into a local date per file costs a
                // time-zone look-up each, for dates most of which are never shown.
                m_files.push_back({name, prefix + name,
                                   qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, qint64(st.st_size)});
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
    return f.modifiedMs;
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
        for (size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i].path == path) {
                const QModelIndex at = index(int(i));
                emit dataChanged(at, at, {Qt::DecorationRole});
                break;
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
    std::stable_sort(m_files.begin(), m_files.end(), [&](const TExplorerFile &a, const TExplorerFile &b) {
        int c = 0;
        if (column == colDate)
            c = a.modifiedMs == b.modifiedMs ? 0 : (a.modifiedMs < b.modifiedMs ? -1 : 1);
        else if (column == colSize)
            c = a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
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
        return QStringLiteral("%1 KB").arg((f.size + 1023) / 1024);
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
