/*
 * Fills and reads two tables: one with a row and a tick for each holiday set, the other listing a
 * year's holidays that belong to the sets of a definition. Ticks live in the first table alone
 * until SaveHolidaySets compares them with the definition and writes the differences. A tick
 * starts a one-second timer whose end calls OnDataChange. The two widgets do not know each other:
 * the caller hands a definition to both, and both take sets and holidays from
 * TKalenderApplicationSettings::HolidaySettings().
 */
#include "ufrakalendercustomizeholidays.h"

#include "gui/skin/ukiosklook.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pelvaro {

namespace ufrakalendercustomizeholidays {

void TouchRows(QTableWidget *grid)
{
    grid->verticalHeader()->setDefaultSectionSize(KioskLook::ButtonHeight);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A default for both tables; the table of sets turns it off again, so that its name column
    // stretches and the tick column keeps its 120 pixels.
    grid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace ufrakalendercustomizeholidays

TFraKalenderCustomizeHolidays::TFraKalenderCustomizeHolidays(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Feiertagsets"), this));
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName(QStringLiteral("grdHolidaySets"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Aktiv")});
    ufrakalendercustomizeholidays::TouchRows(Grid);
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid->horizontalHeader()->setStretchLastSection(false);
    Grid->setColumnWidth(1, 120);
    column->addWidget(Grid);
    // Starting a running timer begins its second anew, so quick ticks are reported together: taps
    // at 0 and 600 ms give one call at about 1600 ms.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The callback is optional, and calling an empty std::function would throw.
        if (OnDataChange)
            OnDataChange();
    });
    // a tap anywhere on the row flips its tick
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        QTableWidgetItem *tick = Grid->item(row, 1);
        if (tick)
            SetTicked(row, tick->checkState() != Qt::Checked);
    });
}

void TFraKalenderCustomizeHolidays::SetTicked(int row, bool ticked)
{
    if (QTableWidgetItem *tick = Grid->item(row, 1))
        tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // Runs for ticks set by code as well as for taps, even when the state stays the same.
    m_timer->start();
}

void TFraKalenderCustomizeHolidays::LoadHolidaySets(const TKalenderProjektDefinition &definition)
{
    const TKalenderPluginSettings &settings = TKalenderApplicationSettings::HolidaySettings();
    Grid->setRowCount(settings.SetCount());
    for (int i = 0; i < settings.SetCount(); ++i) {
        const TKalenderFeiertagSet *set = settings.Set(i);
        auto *name = new QTableWidgetItem(set->Title);
        // Saving finds the set by this id, not by row number or title, so two sets with the same
        // title stay apart.
        name->setData(Qt::UserRole, set->Id); // the whole id
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *tick = new QTableWidgetItem();
        // Without Qt::ItemIsUserCheckable the view does not flip the tick itself. With it, a tap
        // right on the box would flip it twice, once in Qt and once in the cellClicked handler.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Set on the item rather than through SetTicked, so that loading does not start the timer
        // and report a change.
        tick->setCheckState(definition.ContainsHolidaySet(set) ? Qt::Checked : Qt::Unchecked);
        Grid->setItem(i, 0, name);
        Grid->setItem(i, 1, tick);
    }
}

// Works row by row and touches the definition only where tick and definition differ, so saving
// twice changes nothing more. A set of the definition that has no row here is left as it is.
void TFraKalenderCustomizeHolidays::SaveHolidaySets(TKalenderProjektDefinition &definition) const
{
    PELVARO_TRY
    {
        const TKalenderPluginSettings &settings = TKalenderApplicationSettings::HolidaySettings();
        for (int row = 0; row < Grid->rowCount(); ++row) {
            const TKalenderFeiertagSet *set =
                settings.GetFeiertagset(Grid->item(row, 0)->data(Qt::UserRole).toString(), false);
            const bool ticked = Grid->item(row, 1)->checkState() == Qt::Checked;
            if (ticked && !definition.ContainsHolidaySet(set))
                definition.AddHolidaySet(set);
            else if (!ticked && definition.ContainsHolidaySet(set))
                definition.RemoveHolidaySet(set);
        }
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

TFraKalenderCustomizeHolidaysPreview::TFraKalenderCustomizeHolidaysPreview(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName(QStringLiteral("grdHolidays"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Feiertagname"), QStringLiteral("Herkunft")});
    ufrakalendercustomizeholidays::TouchRows(Grid);
    Grid->setColumnWidth(0, 150);
    Grid->setColumnWidth(1, 260);
    column->addWidget(Grid);
}

void TFraKalenderCustomizeHolidaysPreview::ShowHolidays(const TKalenderProjektDefinition &definition,
                                                        const QDate &start)
{
    // Rows are appended as holidays are found, so those of an earlier call must go first.
    Grid->setRowCount(0);
    const TKalenderPluginSettings &settings = TKalenderApplicationSettings::HolidaySettings();
    const QDate end = start.addYears(1); // the last hour before it counts as the day before
    for (int i = 0; i < settings.HolidayCount(); ++i) {
        const TKalenderFeiertag *holiday = settings.Holiday(i);
        // With a start of 1 April 2009, 31 March 2010 is still listed and 1 April 2010 is not.
        if (holiday->Date < start || holiday->Date >= end)
            continue;
        // Stays -1 until the first matching set creates the row. Further sets only add their title
        // to the third column, so a holiday in two sets has one row with both titles, in the order
        // of definition.HolidaySets.
        int row = -1;
        for (const TKalenderFeiertagSet *set : definition.HolidaySets) {
            if (!holiday->IsInSet(set->Id))
                continue;
            if (row < 0) {
                row = Grid->rowCount();
                Grid->insertRow(row);
                Grid->setItem(row, 0, new QTableWidgetItem(Numbers::FormatDate(holiday->Date)));
                Grid->setItem(row, 1, new QTableWidgetItem(holiday->Name));
                Grid->setItem(row, 2, new QTableWidgetItem(set->Title));
            } else {
                Grid->item(row, 2)->setText(Grid->item(row, 2)->text() + QStringLiteral(", ") + set->Title);
            }
        }
    }
    if (Grid->rowCount() > 0)
        Grid->selectRow(0);
}

} // namespace pelvaro
