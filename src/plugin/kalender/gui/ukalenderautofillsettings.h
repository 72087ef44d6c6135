#pragma once

// What "Kalender Einstellungen" gave the pages survives an autofill. Autofill
// lays pages out anew from the template, whose calendar areas know nothing of
// the customer's fonts, sizes, cells and borders: remembered before the run,
// each page's calendar areas take them back kind by kind (year title, month
// title, grid), keeping the month the page now shows. A page with the same
// layout as before takes all of its areas' settings (as "Alle Seiten ändern"
// gives them); a page with another layout keeps that layout's places and cells
// and takes the fonts. A page the run added takes the settings of the last
// page before it that had such an area.

#include <QString>

#include <memory>
#include <vector>

namespace pelvaro {

class TKalenderProjektPageLayoutKalenderArea;
class TPluginProjektPageLayout;

class TKalenderAutofillSettingsKeeper
{
public:
    TKalenderAutofillSettingsKeeper();
    ~TKalenderAutofillSettingsKeeper();

    void Remember(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages);
    void Restore(std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages) const;

private:
    struct TRemembered;
    const TKalenderProjektPageLayoutKalenderArea *Find(int page, int kind, QString *layoutId) const;

    std::vector<TRemembered> m_pages;
};

} // namespace pelvaro
