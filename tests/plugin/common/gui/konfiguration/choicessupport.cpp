/*
 * Builds page layouts in memory from plain area counts, and two-coloured images. The template,
 * page and spread builders each set the side mode first, then fill in the sides, and last hand the
 * layout to one shared helper that appends the areas. The caller owns every layout returned.
 */
#include "choicessupport.h"

#include <QPainter>

namespace pelvaro::test {

namespace {

void addChoicesAreas(TPluginProjektPageLayout &layout, const ChoicesAreaCounts &counts, TPluginProjektPageLayoutSideType side)
{
    // Ownership goes to the layout first, so the common fields are set through the pointer AddArea
    // returns; the moved unique_ptr is empty by then.
    auto add = [&](std::unique_ptr<TPluginProjektPageLayoutArea> area) {
        TPluginProjektPageLayoutArea *a = layout.AddArea(std::move(area), false);
        a->OwnerSide = side;
        // A right-hand area starts one page width of 1000 further on: 100 to 300 on the left page
        // becomes 1100 to 1300. Areas of the same side lie exactly on top of each other.
        a->Left = side == TPluginProjektPageLayoutSideType::stRight ? 1100 : 100;
        a->Top = 100;
        a->Width = 200;
        a->Height = 200;
    };
    for (int i = 0; i < counts.backgrounds; ++i) {
        auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
        a->AreaType = TImageAreaType::iatBackground;
        a->FileName = QStringLiteral("bg.jpg");
        add(std::move(a));
    }
    for (int i = 0; i < counts.images; ++i) {
        auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
        // The filled areas come first: images 3 and filledImages 1 give img0.jpg and two areas
        // without a file name. A filledImages above images adds no further areas.
        if (i < counts.filledImages)
            a->FileName = QStringLiteral("img%1.jpg").arg(i);
        add(std::move(a));
    }
    for (int i = 0; i < counts.firstOnly; ++i) {
        auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
        a->PageOfInterest = TPageOfInterest::poiFirst;
        add(std::move(a));
    }
    for (int i = 0; i < counts.texts; ++i) {
        auto a = std::make_unique<TPluginProjektPageLayoutTextArea>();
        if (i < counts.filledTexts)
            a->Text = QStringLiteral("{\\rtf1 Text}");
        add(std::move(a));
    }
}

} // namespace

std::unique_ptr<TPluginProjektPageLayout> ChoicesTemplate(const QString &id, const ChoicesAreaCounts &areas,
                                                          bool isDouble, const QString &styleId)
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = id;
    layout->Name = id;
    layout->StyleId = styleId;
    layout->PageWidth = 1000;
    layout->SetSided(isDouble ? TPluginProjektPageLayoutSideMode::smDouble : TPluginProjektPageLayoutSideMode::smSingle);
    // Runs after SetSided, so the sides of the chosen mode are enabled and carry the template's
    // own id.
    for (const auto &side : layout->Sides) {
        side->Enabled = true;
        side->LayoutId = id;
    }
    addChoicesAreas(*layout, areas, TPluginProjektPageLayoutSideType::stSingle);
    return layout;
}

std::unique_ptr<TPluginProjektPageLayout> ChoicesPage(const QString &layoutId, const ChoicesAreaCounts &single)
{
    auto page = std::make_unique<TPluginProjektPageLayout>();
    page->Id = layoutId;
    page->PageWidth = 1000;
    page->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    // Relies on SetSided leaving at least one side; front() on an empty list would be undefined.
    page->Sides.front()->Enabled = true;
    page->Sides.front()->LayoutId = layoutId;
    addChoicesAreas(*page, single, TPluginProjektPageLayoutSideType::stSingle);
    return page;
}

std::unique_ptr<TPluginProjektPageLayout> ChoicesSpread(const QString &leftLayoutId, const ChoicesAreaCounts &left,
                                                        const ChoicesAreaCounts &right, bool leftEnabled,
                                                        bool rightEnabled)
{
    using ST = TPluginProjektPageLayoutSideType;
    auto page = std::make_unique<TPluginProjektPageLayout>();
    page->Id = leftLayoutId;
    page->PageWidth = 1000;
    page->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    page->GetSide(ST::stLeft)->Enabled = leftEnabled;
    page->GetSide(ST::stLeft)->LayoutId = leftLayoutId;
    page->GetSide(ST::stRight)->Enabled = rightEnabled;
    // The right side gets an id of its own, "right-A" for "A", so a test can tell which side's
    // layout was read or changed.
    page->GetSide(ST::stRight)->LayoutId = QStringLiteral("right-") + leftLayoutId;
    addChoicesAreas(*page, left, ST::stLeft);
    addChoicesAreas(*page, right, ST::stRight);
    return page;
}

QImage ChoicesPicture(int w, int h, const QColor &left, const QColor &right)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(left);
    QPainter p(&image);
    // Only the right part is painted over the filled image. The odd column goes to the right: w =
    // 5 leaves 2 columns on the left and paints 3.
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    return image;
}

} // namespace pelvaro::test
