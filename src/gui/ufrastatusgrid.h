#pragma once

// A grid of time-stamped progress rows: time, an error picture, the description
// and a progress bar. The finishing screens and the whole-disc screen show one.

#include "system/ulogfile.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class QTableWidget;
class QTimer;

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
    // For a screen whose rows come from a worker while the event loop turns:
    // rows are kept at once, but shown at most every interval (ms), the newest
    // last; 0 (the default) paints each change at once, for screens that work
    // on the user-interface thread between changes.
    void SetPaintInterval(int ms);
    // Shows what is waiting to be shown now.
    void ShowPending();

    int RowCount() const { return m_rows.size(); }
    const Row &RowAt(int index) const { return m_rows.at(index); }
    int CurrentRow() const { return m_current; }
    QTableWidget *grdStatus = nullptr;

private:
    void Refresh(int row);
    void RefreshAll();

    void Changed(int row);

    QVector<Row> m_rows;
    int m_current = -1;
    QTimer *m_paintTimer = nullptr; // while painting is coalesced
    int m_dirtyFrom = -1;           // first row not shown as it is now

};

} // namespace pelvaro
