/*
 * Carries the look of calendar areas from one set of pages over to another. Remember copies the
 * areas by page position and kind; Restore looks up a match for each calendar area of the new
 * pages through Find. Where both pages show the same template layout nearly the whole area comes
 * back, otherwise just its fonts. Remember has to run first, as Restore changes nothing while no
 * pages are stored.
 */
#include "ukalenderautofillsettings.h"

#include "ukalendercustomizepagelayoutapplier.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"

namespace pelvaro {

namespace {

using TKind = TKalenderCustomizePageLayoutApplier::TAreaKind;
// The area kind is cast to an index into arrays of this size, so a new kind needs a larger number
// here.
constexpr int kKinds = 3;

// The template layout a page shows (its first enabled side's).
QString KalenderPageLayoutId(const TPluginProjektPageLayout &page)
{
    for (const auto &side : page.Sides)
        if (side->Enabled)
            return side->LayoutId;
    return page.Id;
}

void TakeFonts(TKalenderProjektPageLayoutKalenderCellText &to, const TKalenderProjektPageLayoutKalenderCellText &from)
{
    // A font that is not defined is skipped, and the target keeps its own.
    if (from.Font.IsDefined())
        to.Font = from.Font;
    if (from.HolidayFont.IsDefined())
        to.HolidayFont = from.HolidayFont;
    if (from.InactiveFont.IsDefined())
        to.InactiveFont = from.InactiveFont;
}

void TakeFonts(TKalenderProjektPageLayoutKalenderCell &to, const TKalenderProjektPageLayoutKalenderCell &from)
{
    TakeFonts(to.Day, from.Day);
    TakeFonts(to.Weekday, from.Weekday);
    TakeFonts(to.HolidayName, from.HolidayName);
    TakeFonts(to.CalWeek, from.CalWeek);
}

} // namespace

struct TKalenderAutofillSettingsKeeper::TRemembered
{
    QString LayoutId;
    // An empty slot means the page had no area of that kind.
    std::unique_ptr<TKalenderProjektPageLayoutKalenderArea> Areas[kKinds];
};

TKalenderAutofillSettingsKeeper::TKalenderAutofillSettingsKeeper() = default;
TKalenderAutofillSettingsKeeper::~TKalenderAutofillSettingsKeeper() = default;

void TKalenderAutofillSettingsKeeper::Remember(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
{
    // Drops what an earlier call stored, and with it the areas Find has handed out.
    m_pages.clear();
    m_pages.resize(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        m_pages[i].LayoutId = KalenderPageLayoutId(*pages[i]);
        for (const auto &area : pages[i]->Areas)
            if (const auto *kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get())) {
                auto copy = std::make_unique<TKalenderProjektPageLayoutKalenderArea>();
                copy->Assign(*kalender);
                // If a page has two areas of one kind, the later one replaces the earlier.
                m_pages[i].Areas[static_cast<int>(TKalenderCustomizePageLayoutApplier::GetAreaKind(*kalender))] =
                    std::move(copy);
            }
    }
}

const TKalenderProjektPageLayoutKalenderArea *TKalenderAutofillSettingsKeeper::Find(int page, int kind,
                                                                                  QString *layoutId) const
{
    // Falls back to earlier pages: with 3 pages stored, page 5 starts at index 2 and goes on to 1
    // and 0. With none stored it starts at -1 and finds nothing.
    for (int i = std::min(page, static_cast<int>(m_pages.size()) - 1); i >= 0; --i)
        if (const auto &area = m_pages[static_cast<std::size_t>(i)].Areas[kind]) {
            *layoutId = m_pages[static_cast<std::size_t>(i)].LayoutId;
            return area.get();
        }
    return nullptr;
}

void TKalenderAutofillSettingsKeeper::Restore(std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages) const
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        TPluginProjektPageLayout &page = *pages[i];
        const QString layoutId = KalenderPageLayoutId(page);
        for (const auto &area : page.Areas) {
            auto *to = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get());
            if (!to)
                continue;
            QString rememberedLayout;
            const TKalenderProjektPageLayoutKalenderArea *from =
                Find(static_cast<int>(i), static_cast<int>(TKalenderCustomizePageLayoutApplier::GetAreaKind(*to)),
                     &rememberedLayout);
            if (!from)
                continue;
            if (rememberedLayout == layoutId) {
                // The page's own layout again: its areas as they were.
                const TColor color = to->Color;
                const int index = to->ListIndex;
                const QDate month = to->JahrMonat;
                to->Assign(*from);
                to->Color = color;
                to->ListIndex = index;
                to->JahrMonat = month;
                continue;
            }
            // Under another layout only the defined fonts are taken; the rest of the area stays as
            // the new layout set it.
            if (from->Title.Font.IsDefined())
                to->Title.Font = from->Title.Font;
            TakeFonts(to->Cell, from->Cell);
            TakeFonts(to->WeekDayHeader, from->WeekDayHeader);
        }
    }
}

} // namespace pelvaro
