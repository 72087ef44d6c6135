#pragma once

// The calendar's design step: the framework's design step with the month the
// calendar starts with. Page 0 is the cover, page i shows the i-th month from
// the start; changing the start re-dates every page. The step gives the pages
// their captions ("Deckblatt", "Apr 09", ...), every calendar area its month,
// every page its month number (month-specific background files), the project
// its tag ("yyyymm", part of the print file names), a new project the default
// holiday set of the station's country, and opens "Kalender Einstellungen".

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"

#include <QDate>
#include <functional>

class QComboBox;

namespace pelvaro {

class TFraKalenderKonfigurationStartzeitpunktAuswahlController;
class TFrmKalenderAreaCustomizeDlg;
class TKalenderProjektDefinition;
class TPluginProjektPageLayout;

class TFraKalenderKonfiguration : public TFraPluginKonfiguration
{
    Q_OBJECT
public:
    explicit TFraKalenderKonfiguration(QWidget *owner = nullptr);
    ~TFraKalenderKonfiguration() override;

    QString ClassName() const override { return QStringLiteral("TFraKalenderKonfiguration"); }
    void Initialize() override;
    void InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project) override;
    void InitializeProjekt(TPluginKonfigurationWizardProjectData &project) override;
    // "Deckblatt", then the short month names with two-digit years.
    void UpdatePageCaptions() override;
    // A workspace page a layout went to gets its month (by its place).
    void UpdatePageLayout(TPluginProjektPageLayout &layout) override;
    // The cover takes cover layouts, the months month layouts (TKalenderPageKinds).
    const TPluginPageKinds &PageKinds() const override;
    void UpdateDefinition() override;
    void UpdateProjektData() override;

    void StartDateChanged();
    // Every workspace page dated again (the canvas's state written back
    // first), its thumbnail drawn again; captions, tag and definition follow
    // the start month. Shows "Anzeige aktualisieren".
    void RefreshAllPages();
    void btnKalenderCustomClick();
    TKalenderProjektDefinition *GetKalenderDefinition() const;
    QDate StartDate() const;

    // The month number of the page at that index: 0 for the cover, else the
    // month of the start plus index - 1 months.
    static int GetMonthOfPage(int index, const QDate &start);
    // The page's number becomes its month (its side files follow it), every
    // calendar area gets its month; the cover tries "_<yy>a"/"a" (a calendar
    // not starting in January) or "_<yy>"/"" first.
    static void DatePageLayout(TPluginProjektPageLayout &layout, int index, const QDate &start);
    // "Deckblatt", then the month's short name and two-digit year ("Apr 09").
    static QString PageCaption(int index, const QDate &start);
    // "yyyymm" of the start.
    static QString ProjectTag(const QDate &start);
    // The station's country's default set, when there is one (none is no error).
    static void AddDefaultHolidaySet(TKalenderProjektDefinition &definition);

    // Shows "Kalender Einstellungen" modally, true for OK (tests answer it;
    // empty: the dialog's own).
    static std::function<bool(TFrmKalenderAreaCustomizeDlg &)> ShowCustomizeDialog;

    QComboBox *cbxJahr = nullptr;
    QComboBox *cbxMonat = nullptr;
    QPushButton *btnKalenderCustom = nullptr;
    TFraKalenderKonfigurationStartzeitpunktAuswahlController *StartzeitpunktController = nullptr;

protected:
    // The start month into the working definition, the project's copy and tag.
    void StoreStartDate();
    void resizeEvent(QResizeEvent *event) override;
    // Start year and month above the page, "Kalender Einstellungen" at the right.
    void PlaceCalendarControls();
};

} // namespace pelvaro
