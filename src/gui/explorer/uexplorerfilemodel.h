#pragma once

// The order screen's file list as a model: the image files of one folder (links
// and other kinds of entries left out), sorted by file name, file date or capture
// date, with thumbnails from the shared loader. Thousands of files are one model
// under one view, never a widget each.

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace pelvaro {

class TExplorerExifCache;
class TThumbnailLoader;

// A listed file's full path. A listing keeps its folder's text once, shared by
// every file, beside each name and joins the two only where a path is asked
// for (a few dozen painted rows, not thousands listed). A whole path can be
// given as well.
class TExplorerFilePath
{
public:
    TExplorerFilePath() = default;
    TExplorerFilePath(const QString &path) : m_head(path) {}
    // The folder with its trailing slash, and the name.
    TExplorerFilePath(const QString &folder, const QString &name) : m_head(folder), m_tail(name) {}
    QString toString() const { return m_tail.isEmpty() ? m_head : m_head + m_tail; }
    operator QString() const { return toString(); }
    bool isEmpty() const { return m_head.isEmpty() && m_tail.isEmpty(); }
    friend bool operator==(const TExplorerFilePath &a, const QString &b)
    {
        return b.size() == a.m_head.size() + a.m_tail.size() && QStringView(b).first(a.m_head.size()) == a.m_head
               && QStringView(b).sliced(a.m_head.size()) == a.m_tail;
    }
    friend bool operator==(const TExplorerFilePath &a, const TExplorerFilePath &b) { return a == b.toString(); }

private:
    QString m_head;
    QString m_tail;
};

struct TExplorerFile
{
    QString name; // the file-system name
    TExplorerFilePath path; // full path
    // The last-write time as the file system gives it (ms since the epoch, UTC)
    // and the size, read when first needed (-1 until then: listing a folder
    // needs only the names and kinds): a local date is made only where one is
    // shown or compared with a capture date.
    mutable qint64 modifiedMs = -1;
    mutable qint64 size = -1;
    // Reads time and size once (0 when the file is gone).
    void Stat() const;
    qint64 ModifiedMs() const;
    qint64 Size() const;
    QDateTime Modified() const { return QDateTime::fromMSecsSinceEpoch(ModifiedMs()); }
};

class TExplorerFileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TRole { PathRole = Qt::UserRole + 1, ModifiedRole, RefusalRole };
    // Columns of the details view.
    enum TColumn { colName = 0, colDate = 1, colSize = 2 };
    enum TSortOrder : std::uint8_t { soFileName = 0, soFileDate = 1, soCaptureDate = 2 };

    explicit TExplorerFileModel(QObject *parent = nullptr);
    ~TExplorerFileModel() override;

    // Which files are listed (the system settings' supported files); all when unset.
    // It decides by the name's extension (the text after its last dot, empty
    // without one), so a listing asks it once per extension, with the first name
    // that carries it, and keeps the answer for the others.
    std::function<bool(const QString &fileName)> Filter;

    // Lists the folder's files in the order and direction last sorted by (file
    // names ascending at first; a capture-date order lists by name until it is
    // sorted again with a cache); an unreadable folder lists nothing.
    void SetFolder(const QString &folder);
    QString Folder() const { return m_folder; }
    const std::vector<TExplorerFile> &Files() const { return m_files; }

    // Sorts by the order and direction (0 ascending, 1 descending); capture dates
    // come from the cache (read on a miss), the file date standing in for none.
    // Rows already in that order stay, and the views are not reset.
    void Sort(std::uint8_t order, std::uint8_t direction, TExplorerExifCache *cache);
    // Negative, 0 or positive: a before b, equal, after. Ties of dates are broken
    // by the names' character codes.
    static int Compare(const TExplorerFile &a, const TExplorerFile &b, std::uint8_t order, TExplorerExifCache *cache);
    // The time a file sorts by: its last-write time, or for the capture-date order
    // its capture date (local time, as the camera wrote it) when it has one.
    static qint64 SortTime(const TExplorerFile &f, std::uint8_t order, TExplorerExifCache *cache);

    // Thumbnails of the box's size from the loader; rows are updated as they arrive.
    void SetThumbnailLoader(TThumbnailLoader *loader, const QSize &box);

    // The pixel size of a file's image, read from its header once (the quality
    // marks need it); an invalid size when it cannot be read.
    QSize ImageSize(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The details view's own column sort (a header clicked).
    void sort(int column, Qt::SortOrder order) override;

private:
    // The rows in the order (old row numbers); empty when they already are in it.
    std::vector<quint32> Permutation(std::uint8_t order, std::uint8_t direction, TExplorerExifCache *cache) const;
    void Arrange(const std::vector<quint32> &rows);
    // The row of a listed name; -1 when none.
    int RowOf(QStringView name);

    QString m_folder;
    std::vector<TExplorerFile> m_files;
    TThumbnailLoader *m_loader = nullptr;
    QSize m_box;
    mutable QHash<QString, QSize> m_imageSizes;
    QHash<QString, int> m_rowOf; // name -> row, built when a thumbnail first arrives
    // The order the files were last sorted by; new listings follow it.
    std::uint8_t m_order = soFileName;
    std::uint8_t m_direction = 0;
    // True while the rows are in that order (a column sort of the details view
    // leaves it).
    bool m_inOrder = true;
};

// Cell and preview sizes of the file list's views from the skin's properties of
// "lstFiles" ("key=value" lines).
struct TExplorerViewSizes
{
    // "small", "medium", "large" for views 0 to 2; empty for the details view (3).
    static QString SizeWord(int view);
    // The cell: width from "thumb.<word>.height", height from "thumb.<word>.width";
    // 70 x 70 when either is missing or 0.
    static QSize CellSize(const QStringList &properties, int view);
    // The hover preview: width from "...previewHeight", height from "...previewWidth"
    // ("details." in the details view); a missing value is 0.
    static QSize PreviewSize(const QStringList &properties, int view);
};

} // namespace pelvaro
