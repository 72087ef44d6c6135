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

struct TExplorerFile
{
    QString name; // the file-system name
    QString path; // full path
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
    enum TRole { PathRole = Qt::UserRole + 1, ModifiedRole };
    // Columns of the details view.
    enum TColumn { colName = 0, colDate = 1, colSize = 2 };
    enum TSortOrder : std::uint8_t { soFileName = 0, soFileDate = 1, soCaptureDate = 2 };

    explicit TExplorerFileModel(QObject *parent = nullptr);
    ~TExplorerFileModel() override;

    // Which files are listed (the system settings' supported files); all when unset.
    std::function<bool(const QString &fileName)> Filter;

    // Lists the folder's files; an unreadable folder lists nothing.
    void SetFolder(const QString &folder);
    QString Folder() const { return m_folder; }
    const std::vector<TExplorerFile> &Files() const { return m_files; }

    // Sorts by the order and direction (0 ascending, 1 descending); capture dates
    // come from the cache (read on a miss), the file date standing in for none.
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
    QString m_folder;
    std::vector<TExplorerFile> m_files;
    TThumbnailLoader *m_loader = nullptr;
    QSize m_box;
    mutable QHash<QString, QSize> m_imageSizes;
    QHash<QString, int> m_rowOf; // path -> row, built when a thumbnail first arrives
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
