/*
 * Rewrites the border ids of a page's image areas from a fixed table, then decides the owner side
 * again for areas that cross the page width. Execute runs both steps in that order and changes the
 * layout in place; the second one borrows the layout's PageWidth for its loop. ClassName is
 * virtual, so error texts carry the name of a derived controller.
 */
#include "upluginprojektpagelayoutupgradecontroller.h"

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

// A row applies when oldId and parameter both match. Where oldId and newId are equal, as for
// "zackenoval", it still matters because it empties the parameter.
struct BorderRow
{
    const char *oldId;
    const char *parameter;
    const char *newId;
};

// Applied in this order; a rewritten border has no parameter left for later rows.
constexpr BorderRow kBorderRows[] = {
    {"300dpiM200", "zackenoval", "300dpiM200"},     {"300dpiM200", "herz", "300dpiM206"},
    {"300dpiM200", "oval", "300dpiM207"},           {"300dpiM200", "punkte", "300dpiM208"},
    {"300dpiM200", "puzzle", "300dpiM209"},         {"300dpiM200", "puzzleteilefehlen", "300dpiM210"},
    {"300dpiM200", "puzzlevierteile", "300dpiM211"}, {"300dpiM200", "stern", "300dpiM213"},
    {"300dpiO100", "steine", "300dpiO100"},         {"300dpiO100", "blumen", "300dpiO103"},
    {"300dpiO200", "kaffee", "300dpiO200"},         {"300dpiO300", "briefmarke", "300dpiO302"},
    {"300dpiO300", "negativ", "300dpiO305"},        {"300dpiO300", "ohneecke", "300dpiO306"},
    {"300dpiO300", "polaroid", "300dpiO307"},       {"300dpiO300", "rahmen", "300dpiO308"},
    {"300dpiO400", "zweipinsel", "300dpiO400"},     {"300dpiO400", "brushrahmen", "300dpiO401"},
    {"300dpiO400", "leinwandrahmen", "300dpiO402"}, {"300dpiO400", "pinselgrob", "300dpiO403"},
    {"300dpiO400", "verschwommen", "300dpiO405"},   {"300dpiO400", "zerfranst", "300dpiO406"},
};

} // namespace

void TPluginProjektPageLayoutUpgradeController::Execute(TPluginProjektPageLayout &layout,
                                                        const TPluginProjektDefinition &definition)
{
    PELVARO_TRY
    {
        UpgradeBorderIds(layout);
        RecalculateOwnerSides(layout, definition.Width);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TPluginProjektPageLayoutUpgradeController::UpgradeBorderId(TPluginProjektPageLayoutAreaBorder &border,
                                                                const QString &oldId, const QString &parameter,
                                                                const QString &newId)
{
    // Whole texts are compared, so "puzzle" does not catch "puzzleteilefehlen". Id "300dpiM200"
    // with parameter "Herz" becomes "300dpiM206" with none, and as no row has an empty parameter,
    // a second run leaves that border alone.
    if (border.Id.compare(oldId, Qt::CaseInsensitive) == 0 && border.Parameter.compare(parameter, Qt::CaseInsensitive) == 0) {
        border.Id = newId;
        border.Parameter.clear();
    }
}

void TPluginProjektPageLayoutUpgradeController::UpgradeBorderIds(TPluginProjektPageLayout &layout)
{
    PELVARO_TRY
    {
        for (const auto &area : layout.Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || !image->Border.HasBorder())
                continue;
            for (const BorderRow &row : kBorderRows)
                UpgradeBorderId(image->Border, QString::fromLatin1(row.oldId), QString::fromLatin1(row.parameter),
                                QString::fromLatin1(row.newId));
        }
    }
    PELVARO_RETHROW("%s.UpgradeBorderIds", ClassName())
}

void TPluginProjektPageLayoutUpgradeController::RecalculateOwnerSides(TPluginProjektPageLayout &layout, int pageWidth)
{
    const int remembered = layout.PageWidth;
    try {
        layout.PageWidth = pageWidth;
        for (const auto &area : layout.Areas) {
            // Added in 64 bits so that a large Left plus Width cannot overflow int. With a width
            // of 2100, Left 2000 and Width 300 end at 2300 and qualify; an area starting or ending
            // exactly at 2100 does not.
            const qint64 right = static_cast<qint64>(area->Left) + area->Width;
            if (area->Left < layout.PageWidth && layout.PageWidth < right)
                layout.UpdateAreaOwnerSide(*area);
        }
        layout.PageWidth = remembered;
    } catch (const EAbort &) {
        // The layout gets its own width back before the exception goes on; an abort passes
        // unchanged.
        layout.PageWidth = remembered;
        throw;
    } catch (const std::exception &e) {
        layout.PageWidth = remembered;
        throw CreateFmt("%s.RecalculateOwnerSides", e, ClassName());
    }
}

} // namespace pelvaro
