/*
 * Remembers capture dates by path: GetItem looks an item up and, on request, AddItem reads the
 * EXIF text and has ParseExifDate convert it. The map owns the items, so a returned pointer holds
 * only until Clear or until AddItem replaces the same path.
 */
#include "uexplorerexifcache.h"

#include "system/image/uexiflibrary.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QRegularExpression>

namespace pelvaro {

TExplorerExifCache::TExplorerExifCache() = default;
TExplorerExifCache::~TExplorerExifCache() = default;

void TExplorerExifCache::Clear()
{
    m_items.clear();
}

TExplorerExifCacheItem *TExplorerExifCache::GetItem(const QString &fullPath, bool createOnMiss)
{
    const auto it = m_items.constFind(fullPath);
    if (it != m_items.constEnd())
        return it->get();
    return createOnMiss ? AddItem(fullPath) : nullptr;
}

TExplorerExifCacheItem *TExplorerExifCache::AddItem(const QString &fullPath)
{
    auto item = std::make_shared<TExplorerExifCacheItem>();
    // The map and the local pointer share one item, so a date set below reaches the cached entry.
    m_items.insert(fullPath, item);
    try {
        const QString text = ExifLibrary::ReadDateTimeOriginal(fullPath);
        QDateTime date;
        if (!text.isEmpty() && ParseExifDate(text, date))
            item->Date = date;
    } catch (const std::exception &e) {
        LogError(ExceptionMessage(e));
    }
    return item.get();
}

bool TExplorerExifCache::ParseExifDate(const QString &text, QDateTime &dateTime)
{
    static const QRegularExpression separators(QStringLiteral("[: ]"));
    // "2021:05:03 14:07:09" gives six parts; doubled separators leave no empty ones.
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.first().size() != 4)
        return false;
    try {
        int values[6] = {};
        for (int i = 0; i < 6; ++i) {
            // A date without a time, such as "2021:05:03", passes the check above and fails here
            // at part 4.
            if (i >= parts.size())
                throw EConvertError(QStringLiteral("Part %1 is missing").arg(i + 1));
            bool ok = false;
            values[i] = parts.at(i).toInt(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(parts.at(i)));
        }
        const QDate date(values[0], values[1], values[2]);
        const QTime time(values[3], values[4], values[5]);
        // Catches numbers that form no date, such as "0000:00:00 00:00:00". The output is assigned
        // only after this check, so a refused text leaves it untouched.
        if (!date.isValid() || !time.isValid())
            throw EConvertError(QStringLiteral("Invalid argument to date encode"));
        dateTime = QDateTime(date, time);
        return true;
    } catch (const std::exception &e) {
        LogWarning(Format("Troubles parsing exif date field %s: %s", text, ExceptionMessage(e)));
        return false;
    }
}

} // namespace pelvaro
