#include "uexplorerfilemodel.h"

#include "business/imaging/uexplorerexifcache.h"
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
    if (::fstatat(AT_FDCWD, QFile::encodeName(path.toString()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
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

namespace {

// The filter's answers by extension (exact text: "JPG" and "jpg" are asked
// apart), for the few extensions a folder holds.
class TExplorerExtensionFilter
{
public:
    explicit TExplorerExtensionFilter(const std::function<bool(const QString &)> &filter) : m_filter(filter) {}
    bool Accepts(const QString &name)
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QStringView extension = dot < 0 ? QStringView() : QStringView(name).sliced(dot + 1);
        const bool dotless = dot < 0;
        for (const TAnswer &a : m_answers)
            if (a.dotless == dotless && QStringView(a.extension) == extension)
                return a.accepted;
        const bool accepted = m_filter(name);
        // A folder of many made-up extensions is asked per file, not searched
        // through an ever longer list.
        if (m_answers.size() < 32)
            m_answers.push_back({extension.toString(), dotless, accepted});
        return accepted;
    }

private:
    struct TAnswer
    {
        QString extension;
        bool dotless;
        bool accepted;
    };
    const std::function<bool(const QString &)> &m_filter;
    std::vector<TAnswer> m_answers;
};

} // namespace

void TExplorerFileModel::SetFolder(const QString &folder)
{
    beginResetModel();
    m_rowOf.clear();
    m_folder = folder;
    m_files.clear();
    m_imageSizes.clear();
    // Sorted by file date, each file's time is read here, beside its entry, not
    // later through its full path.
    const bool withTimes = m_order == soFileDate;
    TExplorerExtensionFilter filter{Filter};
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *dir = ::fdopendir(fd)) {
            const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
            while (const dirent *e = ::readdir(dir)) {
                // The entry's kind from the listing; only where the file system
                // does not tell it is the entry looked at (links never followed).
                if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
                    continue;
                struct stat st {};
                const bool statted = (e->d_type == DT_UNKNOWN || withTimes)
                                     && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (e->d_type == DT_UNKNOWN && !(statted && S_ISREG(st.st_mode)))
                    continue;
                QString name = QFile::decodeName(e->d_name);
                if (Filter && !filter.Accepts(name))
                    continue;
                TExplorerFile file{name, TExplorerFilePath(prefix, name)};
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
    // Listed straight into the last order: the views are reset once. Capture
    // dates need the cache of the next sort; until then the names order.
    const std::uint8_t order = m_order == soCaptureDate ? std::uint8_t(soFileName) : m_order;
    Arrange(Permutation(order, m_direction, nullptr));
    m_inOrder = order == m_order;
    endResetModel();
}

namespace {

// What a file sorts by, taken once per file before sorting: its time (0 by
// name), four characters of its name packed into one number (those after the
// beginning all names share, such as a camera's "IMG_"; 0 past the end, which
// no character is) and the name's characters, compared in place where the
// numbers are equal.
struct TExplorerSortKey
{
    qint64 time;
    quint64 head;
    const QChar *name;
    qsizetype length;
    quint32 row;
};

} // namespace

std::vector<quint32> TExplorerFileModel::Permutation(std::uint8_t order, std::uint8_t direction,
                                                     TExplorerExifCache *cache) const
{
    qsizetype common = m_files.empty() ? 0 : m_files.front().name.size();
    for (size_t i = 1; i < m_files.size() && common > 0; ++i) {
        const QString &a = m_files.front().name, &b = m_files[i].name;
        qsizetype k = 0;
        const qsizetype n = std::min(common, b.size());
        while (k < n && a[k] == b[k])
            ++k;
        common = k;
    }
    std::vector<TExplorerSortKey> keys(m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i) {
        const TExplorerFile &f = m_files[i];
        quint64 head = 0;
        for (qsizetype k = common; k < common + 4; ++k)
            head = head << 16 | (k < f.name.size() ? f.name[k].unicode() : 0u);
        keys[i] = {order == soFileName ? 0 : SortTime(f, order, cache), head, f.name.constData(), f.name.size(),
                   quint32(i)};
    }
    // Time, then the names' character codes; descending turns both. Names that
    // read the same (undecodable bytes) keep the listing's order either way.
    const bool descending = direction == 1;
    const auto before = [descending](const TExplorerSortKey &a, const TExplorerSortKey &b) {
        int c = a.time == b.time ? 0 : (a.time < b.time ? -1 : 1);
        if (c == 0)
            c = a.head == b.head ? 0 : (a.head < b.head ? -1 : 1);
        if (c == 0)
            c = QStringView(a.name, a.length).compare(QStringView(b.name, b.length), Qt::CaseSensitive);
        if (c == 0)
            return a.row < b.row;
        return descending ? c > 0 : c < 0;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before))
        return {};
    std::sort(keys.begin(), keys.end(), before);
    std::vector<quint32> rows(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        rows[i] = keys[i].row;
    return rows;
}

void TExplorerFileModel::Arrange(const std::vector<quint32> &rows)
{
    if (rows.empty())
        return;
    std::vector<TExplorerFile> sorted;
    sorted.reserve(m_files.size());
    for (quint32 row : rows)
        sorted.push_back(std::move(m_files[row]));
    m_files = std::move(sorted);
}

qint64 TExplorerFileModel::SortTime(const TExplorerFile &f, std::uint8_t order, TExplorerExifCache *cache)
{
    if (order == soCaptureDate && cache)
        if (TExplorerExifCacheItem *item = cache->GetItem(f.path.toString(), true); item && item->Date.isValid())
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
    // By name and by file date the keys are the files' own (times are read
    // once): rows in that order already stay. Capture dates come from the
    // cache, so the order is checked again.
    const bool same = m_inOrder && order == m_order && direction == m_direction;
    m_order = order;
    m_direction = direction;
    m_inOrder = true;
    if (same && order != soCaptureDate)
        return;
    // Each file's time is taken once (a capture date is read and converted once),
    // not again in every comparison.
    const std::vector<quint32> rows = Permutation(order, direction, cache);
    if (rows.empty())
        return;
    beginResetModel();
    m_rowOf.clear();
    Arrange(rows);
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
    // A thumbnail made, or refused with its reason: the cell shows it.
    const auto arrived = [this](const QString &path, const QSize &box) {
        if (box != m_box)
            return;
        const QString prefix = m_folder.endsWith(u'/') ? m_folder : m_folder + u'/';
        if (!path.startsWith(prefix) || path.indexOf(u'/', prefix.size()) >= 0)
            return;
        const int row = RowOf(QStringView(path).sliced(prefix.size()));
        if (row >= 0) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at, {Qt::DecorationRole, RefusalRole});
        }
    };
    connect(m_loader, &TThumbnailLoader::Loaded, this,
            [arrived](const QString &path, const QSize &box, const QImage &) { arrived(path, box); });
    connect(m_loader, &TThumbnailLoader::Failed, this, arrived);
}

int TExplorerFileModel::RowOf(QStringView name)
{
    // In name order the rows are searched by halves; in a date order through a
    // hash of the names built once per listing or order, never by a walk per
    // thumbnail.
    if (m_inOrder && m_order == soFileName) {
        const bool descending = m_direction == 1;
        const auto it = std::partition_point(m_files.begin(), m_files.end(), [&](const TExplorerFile &f) {
            const int c = QStringView(f.name).compare(name, Qt::CaseSensitive);
            return descending ? c > 0 : c < 0;
        });
        return it != m_files.end() && QStringView(it->name) == name ? int(it - m_files.begin()) : -1;
    }
    if (m_rowOf.isEmpty() && !m_files.empty()) {
        m_rowOf.reserve(qsizetype(m_files.size()));
        for (size_t i = 0; i < m_files.size(); ++i)
            m_rowOf.insert(m_files[i].name, int(i));
    }
    const auto it = m_rowOf.constFind(name.toString());
    return it != m_rowOf.constEnd() ? it.value() : -1;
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
    m_inOrder = false;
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
    const QString path = m_files[size_t(row)].path.toString();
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
    case PathRole: return f.path.toString();
    case ModifiedRole: return f.Modified();
    case Qt::DecorationRole:
        // Asked for by the view for the rows it paints: the visible ones load first.
        if (m_loader) {
            const QImage thumb = m_loader->Find(f.path.toString(), m_box);
            if (!thumb.isNull())
                return thumb;
        }
        return {};
    case RefusalRole:
        // why the file has no thumbnail, in the tile's short words
        if (m_loader)
            if (const QString text = TThumbnailLoader::RefusalText(m_loader->Refusal(f.path.toString(), m_box));
                !text.isEmpty())
                return text;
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
