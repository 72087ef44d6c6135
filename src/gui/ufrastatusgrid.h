#pragma once

// A grid of time-stamped progress rows: time, an error picture, the description
// and a progress bar. The finishing screens and the whole-disc screen show one.

#include "system/ulogfile.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class QTableWidget;

namespace pelvaro {

class TFraStatusGrid : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QDateTime datum;
        int status = 0;          // 1 shows the error picture
        QString beschreibung;    // at most 255 characters
        int fortschritt = 0;
    };

    explicit TFraStatusGrid(QWidget *parent = nullptr);

    void Clear();
    void AddStatus(const QString &text, TLogLevel level, int progress, bool newRow);
    void SetProgress(int progress);
    void LimitRows(int maximum);

    int RowCount() const { return m_rows.size(); }
    const Row &RowAt(int index) const { return m_rows.at(index); }
    int CurrentRow() const { return m_current; }
    QTableWidget *grdStatus = nullptr;

private:
    void Refresh(int row);
    void RefreshAll();

    QVector<Row> m_rows;
    int m_current = -1;
};

} // namespace pelvaro
