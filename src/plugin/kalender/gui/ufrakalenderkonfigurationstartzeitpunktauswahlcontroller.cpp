/*
 * Turns the selection of a year box and a month box into the first day of a month and keeps the
 * two lists in step. Initialize fills both boxes before it attaches the handlers, because filling
 * moves the selection and would otherwise raise the question. A change then runs through
 * EditValueChanged, which either stores the new StartDate and calls OnChange or writes the old
 * StartDate back into the boxes.
 */
#include "ufrakalenderkonfigurationstartzeitpunktauswahlcontroller.h"

#include "gui/umessagedlg.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "system/uplatform.h"

#include <QComboBox>

namespace pelvaro {

TFraKalenderKonfigurationStartzeitpunktAuswahlController::TFraKalenderKonfigurationStartzeitpunktAuswahlController(
    QObject *parent)
    : QObject(parent)
{
}

TFraKalenderKonfigurationStartzeitpunktAuswahlController::~TFraKalenderKonfigurationStartzeitpunktAuswahlController()
{
    DetachHandlers();
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::Initialize(QComboBox *year, QComboBox *month)
{
    m_year = year;
    m_month = month;
    FillYears();
    StartDate = GetStartDate();
    AttachHandlers();
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::FillYears()
{
    m_year->clear();
    const TKalenderPluginSettings &settings = TKalenderApplicationSettings::HolidaySettings();
    const QDate first = settings.GetFirstHolidayDate();
    const QDate last = settings.GetLastHolidayDate();
    const QDate today = Services::Now().date();
    // On 30 June 2024 this gives 2024, on 1 July 2024 it gives 2025.
    m_shownYear = today.month() >= 7 ? today.year() + 1 : today.year();
    if (first.isValid() && last.isValid())
        for (int y = last.year(); y >= first.year(); --y)
            m_year->addItem(QString::number(y), y);
    else // no holidays at all: the year the calendar starts in
        m_year->addItem(QString::number(m_shownYear), m_shownYear);
    // When the holiday data does not reach the shown year, findData gives -1 and the box selects
    // nothing. GetStartDate then falls back to m_shownYear, and twelve months are offered.
    m_year->setCurrentIndex(m_year->findData(m_shownYear));
    FillMonths(m_year->count() > 0 && m_year->currentIndex() == 0);
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::FillMonths(bool onlyJanuary)
{
    m_month->clear();
    for (int m = 1; m <= (onlyJanuary ? 1 : 12); ++m)
        m_month->addItem(KalenderTexts::LongMonthName(m), m);
    m_month->setCurrentIndex(0);
}

bool TFraKalenderKonfigurationStartzeitpunktAuswahlController::MonthsNeedRefill() const
{
    const bool first = m_year->count() > 0 && m_year->currentIndex() == 0;
    // A list of one entry is the January list. Comparing lengths avoids a needless refill, which
    // would set the month back to January.
    return first ? m_month->count() != 1 : m_month->count() == 1;
}

QDate TFraKalenderKonfigurationStartzeitpunktAuswahlController::GetStartDate() const
{
    const int year = m_year->currentIndex() >= 0 ? m_year->currentData().toInt() : m_shownYear;
    const int month = m_month->currentIndex() >= 0 ? m_month->currentData().toInt() : 1;
    return QDate(year, month, 1);
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::SetStartDate(const QDate &date)
{
    if (date.isValid()) {
        const int index = m_year->findData(date.year());
        if (index >= 0) {
            m_year->setCurrentIndex(index);
            m_shownYear = date.year();
        }
        if (MonthsNeedRefill())
            FillMonths(m_year->currentIndex() == 0);
        // May is not found in a January list; the month box then stays as it is.
        const int month = m_month->findText(KalenderTexts::LongMonthName(date.month()));
        if (month >= 0)
            m_month->setCurrentIndex(month);
    }
    StartDate = date;
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::AttachHandlers()
{
    // Detaching first keeps a repeated call from connecting a box twice and asking twice for one
    // change.
    DetachHandlers();
    m_yearConnection = connect(m_year, &QComboBox::currentIndexChanged, this, [this] { EditValueChanged(m_year); });
    m_monthConnection = connect(m_month, &QComboBox::currentIndexChanged, this, [this] { EditValueChanged(m_month); });
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::DetachHandlers()
{
    disconnect(m_yearConnection);
    disconnect(m_monthConnection);
}

void TFraKalenderKonfigurationStartzeitpunktAuswahlController::EditValueChanged(QObject *sender)
{
    if (MessageDlg(QStringLiteral("Wollen Sie das Startdatum für den Kalender ändern?"), TMsgDlgType::Confirmation,
                   mbYes | mbNo)
        != mrYes) {
        // SetStartDate moves the selections, so with the handlers attached, putting the boxes back
        // would ask again.
        DetachHandlers();
        SetStartDate(StartDate);
        AttachHandlers();
        return;
    }
    // Going from the newest year to an older one brings back twelve months with January selected;
    // between two older years a chosen May stays.
    if (sender == m_year && MonthsNeedRefill()) {
        DetachHandlers();
        FillMonths(m_year->currentIndex() == 0);
        AttachHandlers();
    }
    if (sender == m_year && m_year->currentIndex() >= 0)
        m_shownYear = m_year->currentData().toInt();
    StartDate = GetStartDate();
    if (OnChange)
        OnChange(sender);
}

} // namespace pelvaro
