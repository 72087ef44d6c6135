#pragma once

// The capture dates of the images of the folder the file list shows, for sorting
// by capture date. Each file is read once per folder visit: an item is added
// before the file is read, so a file whose EXIF data is missing or broken is not
// read again. The cache is keyed on the exact path.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>

namespace pelvaro {

class TExplorerExifCacheItem
{
public:
    // The capture date; null when the file has none or it could not be read.
    QDateTime Date;
};

class TExplorerExifCache
{
public:
    TExplorerExifCache();
    ~TExplorerExifCache();

    void Clear();
    int Count() const { return int(m_items.size()); }
    // The cached item; on a miss a new one when asked, else nullptr.
    TExplorerExifCacheItem *GetItem(const QString &fullPath, bool createOnMiss);
    TExplorerExifCacheItem *AddItem(const QString &fullPath);

    // The EXIF form "yyyy:mm:dd hh:nn:ss". Fewer than three parts or a year that
    // is not four characters long is refused silently; other faults are logged as
    // a warning.
    static bool ParseExifDate(const QString &text, QDateTime &dateTime);

private:
    QHash<QString, std::shared_ptr<TExplorerExifCacheItem>> m_items;
};

} // namespace pelvaro
