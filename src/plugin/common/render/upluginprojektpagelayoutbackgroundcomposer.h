#pragma once

// Joining the two halves of a background that runs across a spread into one
// picture of double width, so the page cutter delivers it once: the left
// side's copy of the area shows the joined picture, the right side's area is
// consumed. Joined pictures are kept as copies (keyed by the two files' sizes
// and MD5 digests) so later spreads with the same pair reuse them.

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"

#include <vector>

namespace pelvaro {

class TBackgroundCache
{
public:
    qint64 SizeFirst = 0;
    qint64 SizeSecond = 0;
    QString HashFirst;
    QString HashSecond;
    QString CacheFilename;
};

class TPluginProjektPageLayoutBackgroundComposer
{
public:
    explicit TPluginProjektPageLayoutBackgroundComposer(TPluginProjektRenderContext context)
        : Context(std::move(context))
    {
    }
    QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutBackgroundComposer"); }

    bool IsConsumed(const TPluginProjektPageLayoutArea *area) const;
    // For a double-page background area's working copy: joins it with its
    // partner on the opposite side when they match (and their pictures have
    // the same pixel size; halves of different sizes stay apart). page: the
    // page of sideType as the customer counts it (from 1; 0: not known), so
    // a half that is gone, cut short or damaged is refused with the
    // customer's message naming it and its own page.
    void Compose(TPluginProjektPageLayoutArea &areaCopy, TPluginProjektPageLayoutSideType sideType,
                 const TPluginProjektPageLayout &pageLayout, int page = 0);

    // The MD5 digest of a file as lower-case hexadecimal text.
    static QString FileHash(const QString &fileName);

    std::vector<const TPluginProjektPageLayoutArea *> Consumed;
    std::vector<TBackgroundCache> Cache;
    int Joins = 0; // pictures joined (not taken from the cache)
    int Dpi = 0;   // the density joined pictures say (the print resolution)

private:
    QString ImportFromCache(const QString &first, const QString &second, const QString &hashFirst,
                            const QString &hashSecond) const;
    QString MergeAreaImages(const QString &first, const QString &second);

    TPluginProjektRenderContext Context;
};

} // namespace pelvaro
