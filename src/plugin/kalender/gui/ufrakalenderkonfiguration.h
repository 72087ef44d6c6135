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

class QComboBox;

namespace pelvaro {

class TFraKalenderKonfigurationStartzeitpunktAuswahlController;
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

    void StartDateChanged();
    // Every page dated again, captions, tag and definition from the start month.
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
    static void UpdatePageLayout(TPluginProjektPageLayout &layout, int index, const QDate &start);
    // "Deckblatt", then the month's short name and two-digit year ("Apr 09").
    static QString PageCaption(int index, const QDate &start);
    // "yyyymm" of the start.
    static QString ProjectTag(const QDate &start);
    // The station's country's default set, when there is one (none is no error).
    static void AddDefaultHolidaySet(TKalenderProjektDefinition &definition);

    QComboBox *cbxJahr = nullptr;
    QComboBox *cbxMonat = nullptr;
    QPushButton *btnKalenderCustom = nullptr;
    TFraKalenderKonfigurationStartzeitpunktAuswahlController *StartzeitpunktController = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Start year and month above the page, "Kalender Einstellungen" at the right.
    void PlaceCalendarControls();
};

} // namespace pelvaro
