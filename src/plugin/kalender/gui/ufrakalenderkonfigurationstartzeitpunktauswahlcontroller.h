#pragma once

// The start month of a calendar in two boxes: the years the holiday data
// covers (newest first) and the months of the chosen year (only January in
// the newest year). A new calendar starts in January of this year, from July
// on in January of next year ("today" from the station's clock). Every change
// is confirmed; refusing puts both boxes back. Without any holiday the year box
// offers the start year alone.

#include <QDate>
#include <QMetaObject>
#include <QObject>

#include <functional>

class QComboBox;

namespace pelvaro {

class TFraKalenderKonfigurationStartzeitpunktAuswahlController : public QObject
{
    Q_OBJECT
public:
    explicit TFraKalenderKonfigurationStartzeitpunktAuswahlController(QObject *parent = nullptr);
    ~TFraKalenderKonfigurationStartzeitpunktAuswahlController() override;

    // Fills both boxes, computes StartDate, attaches the change handlers.
    void Initialize(QComboBox *year, QComboBox *month);
    // The 1st of the selected month in the selected (or shown) year.
    QDate GetStartDate() const;
    // Shows the date in the boxes where they offer it; StartDate takes it anyway.
    void SetStartDate(const QDate &date);
    void AttachHandlers();
    void DetachHandlers();

    void FillYears();
    void FillMonths(bool onlyJanuary);
    bool MonthsNeedRefill() const;

    QDate StartDate;
    std::function<void(QObject *sender)> OnChange;

private:
    void EditValueChanged(QObject *sender);

    QComboBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    int m_shownYear = 0; // the year the box stands for when it selects no item
    QMetaObject::Connection m_yearConnection;
    QMetaObject::Connection m_monthConnection;
};

} // namespace pelvaro
