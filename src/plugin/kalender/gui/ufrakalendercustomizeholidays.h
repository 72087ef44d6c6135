#pragma once

// The holiday sets of "Kalender Einstellungen" with a tick each, and the list
// of the holidays the ticked sets give the calendar's year. A set is known by
// its whole id, however long.

#include <QDate>
#include <QWidget>

#include <functional>

class QTableWidget;
class QTimer;

namespace pelvaro {

class TKalenderProjektDefinition;

class TFraKalenderCustomizeHolidays : public QWidget
{
    Q_OBJECT
public:
    explicit TFraKalenderCustomizeHolidays(QWidget *parent = nullptr);
    // One row per set of the description file, ticked when the definition has it.
    void LoadHolidaySets(const TKalenderProjektDefinition &definition);
    // Ticked sets the definition lacks are added, unticked ones it has removed;
    // a set the description no longer has fails as "%s.Save".
    void SaveHolidaySets(TKalenderProjektDefinition &definition) const;
    void SetTicked(int row, bool ticked);
    QString ClassName() const { return QStringLiteral("TFraKalenderCustomizeHolidays"); }

    QTableWidget *Grid = nullptr;
    // A second after the last tick.
    std::function<void()> OnDataChange;

private:
    QTimer *m_timer = nullptr;
};

class TFraKalenderCustomizeHolidaysPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TFraKalenderCustomizeHolidaysPreview(QWidget *parent = nullptr);
    // The holidays of the active sets from the start date to one year later
    // (that day not included): date, name and the titles of their sets.
    void ShowHolidays(const TKalenderProjektDefinition &definition, const QDate &start);

    QTableWidget *Grid = nullptr;
};

} // namespace pelvaro
