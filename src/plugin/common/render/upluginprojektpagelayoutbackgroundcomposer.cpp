/*
 * Turns a matching pair of background areas on opposite sides into one double-width JPEG. Compose
 * finds the partner, then looks in Cache for the same two files by size and digest; only on a miss
 * are the pixels merged, and a second copy is stored under a cache name for the next hit. The
 * result goes into the caller's working copy, while the partner's address goes into Consumed,
 * which the caller has to ask through IsConsumed before it delivers an area. A pair that does not
 * match leaves the copy untouched; unreadable files and failed writes surface as exceptions.
 */
#include "plugin/common/render/upluginprojektpagelayoutbackgroundcomposer.h"

#include "system/image/uimagelibrary.h"
#include "system/ulogfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelvaro {

namespace {

// Copies a file over another through a temporary name in the target's folder.
void CopyOver(const QString &from, const QString &to)
{
    // An unreadable source stops here, before anything beside the target is touched.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw EInOutError(Format("%s cannot be read: %s", from, source.errorString()));
    const QString temp = to + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a .part file left by an interrupted run would make the
    // next copy fail.
    QFile::remove(temp);
    if (!source.copy(temp))
        throw EInOutError(Format("%s cannot be copied to %s: %s", from, temp, source.errorString()));
    // The target's name is touched only by this rename, so a copy that breaks off halfway leaves
    // no cut-short file under it.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        // The reason is taken before QFile::remove, whose own system calls could change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        throw EInOutError(Format("%s cannot be renamed to %s: %s", temp, to, reason));
    }
}

// Drops only the last suffix: "a.b.jpg" gives "a.b".
QString BaseName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

bool TPluginProjektPageLayoutBackgroundComposer::IsConsumed(const TPluginProjektPageLayoutArea *area) const
{
    // Areas are compared by address, so the caller must pass the layout's own area and not a
    // working copy of it.
    return std::find(Consumed.begin(), Consumed.end(), area) != Consumed.end();
}

QString TPluginProjektPageLayoutBackgroundComposer::FileHash(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("%s cannot be read: %s", fileName, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the device to its end in blocks, so a large picture is not held in memory; false means
    // that reading broke off.
    if (!hash.addData(&file))
        throw EInOutError(Format("%s cannot be read: %s", fileName, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

void TPluginProjektPageLayoutBackgroundComposer::Compose(TPluginProjektPageLayoutArea &areaCopy,
                                                         TPluginProjektPageLayoutSideType sideType,
                                                         const TPluginProjektPageLayout &pageLayout, int page)
{
    using ST = TPluginProjektPageLayoutSideType;
    auto *copy = dynamic_cast<TPluginProjektPageLayoutImageArea *>(&areaCopy);
    // Both the layout and the area must be double-sided; any other area keeps its own picture and
    // width.
    if (pageLayout.GetSided() != TPluginProjektPageLayoutSideMode::smDouble || !copy || !copy->IsBackground()
        || copy->BackgroundSideMode != TPluginProjektPageLayoutSideMode::smDouble || copy->FileName.isEmpty())
        return;
    const ST opposite = pageLayout.GetOppositeSideType(sideType);
    const TPluginProjektPageLayoutSide *oppositeSide = pageLayout.GetSide(opposite);
    if (!oppositeSide || !oppositeSide->Enabled)
        return;
    for (TPluginProjektPageLayoutArea *candidate : pageLayout.GetAreasOfSides({opposite})) {
        const auto *other = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(candidate);
        if (!other || !other->IsBackground() || other->FileName.isEmpty())
            continue;
        // Halves belong together only when they sit at the same height with equal area width and
        // picture size, and at least one of them has Correction set.
        if (other->BackgroundSideMode != TPluginProjektPageLayoutSideMode::smDouble
            || !(copy->Correction || other->Correction) || copy->Top != other->Top || copy->Width != other->Width
            || copy->ImageTop != other->ImageTop || copy->ImageSize.Width() != other->ImageSize.Width()
            || copy->ImageSize.Height() != other->ImageSize.Height())
            continue;
        // Both halves are read whole before they are joined (each named with
        // its own page); halves of different pixel sizes would join with a
        // gap or an overlap.
        const int otherPage = page > 0 ? page + (opposite == ST::stRight ? 1 : -1) : 0;
        const QSize firstSize = CheckPrintPicture(copy->FileName, page);
        const QSize secondSize = CheckPrintPicture(other->FileName, otherPage);
        if (firstSize != secondSize) {
            LogWarning(Format("%s.Compose: halves %s (%dx%d) and %s (%dx%d) differ in size; delivered apart",
                              ClassName(), copy->FileName, firstSize.width(), firstSize.height(), other->FileName,
                              secondSize.width(), secondSize.height()));
            continue;
        }
        const QString hashFirst = FileHash(copy->FileName);
        const QString hashSecond = FileHash(other->FileName);
        // The order of the two files is part of the key: the same pair swapped is a miss and is
        // joined anew.
        QString joined = ImportFromCache(copy->FileName, other->FileName, hashFirst, hashSecond);
        if (joined.isEmpty()) {
            joined = MergeAreaImages(copy->FileName, other->FileName);
            TBackgroundCache entry;
            entry.SizeFirst = QFileInfo(copy->FileName).size();
            entry.SizeSecond = QFileInfo(other->FileName).size();
            entry.HashFirst = hashFirst;
            entry.HashSecond = hashSecond;
            QString cacheName = joined;
            // "a_b_combined.jpg" becomes "a_b_cache.jpg"; 13 is the length of the old ending.
            // Searching from the end spares a base name that happens to hold the same text.
            cacheName.replace(cacheName.lastIndexOf(QLatin1String("_combined.jpg")), 13, QStringLiteral("_cache.jpg"));
            CopyOver(joined, cacheName);
            entry.CacheFilename = cacheName;
            Cache.push_back(entry);
        }
        // Only the working copy grows, for instance from 1000 to 2000; the area and its picture
        // must double together or the picture would no longer fill the area. The layout's own area
        // keeps its width.
        copy->Width *= 2;
        copy->FileName = joined;
        copy->ImageSize.SetWidth(copy->ImageSize.Width() * 2);
        Consumed.push_back(candidate);
        return;
    }
}

QString TPluginProjektPageLayoutBackgroundComposer::ImportFromCache(const QString &first, const QString &second,
                                                                    const QString &hashFirst,
                                                                    const QString &hashSecond) const
{
    try {
        const qint64 sizeFirst = QFileInfo(first).size();
        const qint64 sizeSecond = QFileInfo(second).size();
        for (const TBackgroundCache &entry : Cache) {
            if (entry.SizeFirst != sizeFirst || entry.SizeSecond != sizeSecond || entry.HashFirst != hashFirst
                || entry.HashSecond != hashSecond)
                continue;
            // The joined name is derived back from the cached one, so a hit returns the base names
            // of the pair first joined, even if the present files are named differently. An empty
            // result means a miss.
            QString joined = entry.CacheFilename;
            joined.replace(joined.lastIndexOf(QLatin1String("_cache.jpg")), 10, QStringLiteral("_combined.jpg"));
            CopyOver(entry.CacheFilename, joined);
            return joined;
        }
        return QString();
    } catch (const std::exception &e) {
        throw CreateFmt("%s.ImportFromCache", e, ClassName());
    }
}

QString TPluginProjektPageLayoutBackgroundComposer::MergeAreaImages(const QString &first, const QString &second)
{
    try {
        // (both found whole by Compose)
        const QImage a = ReadPicture(first);
        const QImage b = ReadPicture(second);
        // Relies on Compose having found equal pixel sizes: two halves of 1200x1800 give a canvas
        // of 2400x1800, with the second drawn from x = 1200.
        QImage joined(a.width() * 2, a.height(), QImage::Format_RGB32);
        if (joined.isNull())
            throw Exception(Format("No memory for a joined picture of %dx%d", a.width() * 2, a.height()));
        joined.fill(Qt::white);
        {
            // The inner block ends the painter before the picture is saved.
            QPainter painter(&joined);
            painter.drawImage(0, 0, a);
            painter.drawImage(QRect(b.width(), 0, b.width(), b.height()), b);
        }
        // The ending is what Compose and ImportFromCache replace to get from one name to the
        // other, so all three must change together.
        const QString name = Context.CutFile(BaseName(first) + u'_' + BaseName(second) + QStringLiteral("_combined.jpg"));
        SavePixels(joined, name, Context.QualityFor(name), Dpi);
        ++Joins;
        return name;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.MergeAreaImages", e, ClassName());
    }
}

} // namespace pelvaro
