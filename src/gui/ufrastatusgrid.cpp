#include "ufrastatusgrid.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"
#include "system/uplatform.h"

#include <QHeaderView>
#include <algorithm>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pelvaro {

TFraStatusGrid::TFraStatusGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraStatusGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdStatus = new QTableWidget(0, 4, this);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    grdStatus->setHorizontalHeaderLabels({QStringLiteral("Zeitpunkt"), QString(), QString(), QStringLiteral("Fortschritt")});
    grdStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStatus->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A long status line (an error the customer must read) wraps onto more
    // lines of its row instead of ending in "…".
    grdStatus->setWordWrap(true);
    grdStatus->setTextElideMode(Qt::ElideNone);
    grdStatus->verticalHeader()->hide();
    // A row's height follows its text when the row is filled and when the
    // description's column changes width, never by measuring every row at each
    // layout (that grew with the rows an upload adds). The time and progress
    // columns are as wide as the rows in view need: their cells all have one size.
    grdStatus->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdStatus->horizontalHeader()->setResizeContentsPrecision(0);
    grdStatus->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grdStatus->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    grdStatus->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    grdStatus->setColumnWidth(1, 24);
    connect(grdStatus->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column == 2)
            grdStatus->resizeRowsToContents();
    });
    layout->addWidget(grdStatus);
    // The progress cells in the kiosk palette, with their percentage.
    setStyleSheet(KioskLook::ProgressStyleSheet(KioskLook::ForScreen(TKioskDialog::AreaFor(this).size())));
}

void TFraStatusGrid::Clear()
{
    m_rows.clear();
    m_current = -1;
    m_dirtyFrom = -1;
    RefreshAll();
}

void TFraStatusGrid::AddStatus(const QString &text, TLogLevel level, int progress, bool newRow)
{
    if (newRow || m_rows.isEmpty()) {
        m_rows.append(Row{});
        m_current = m_rows.size() - 1;
    } else {
        m_current = m_rows.size() - 1;
    }
    Row &row = m_rows[m_current];
    if (level == TLogLevel::Error)
        row.status = 1;
    row.datum = Services::Now();
    row.beschreibung = text.left(255);
    if (progress >= 0)
        row.fortschritt = progress;
    if (m_paintTimer) {
        Changed(m_current);
        return;
    }
    if (grdStatus->rowCount() != m_rows.size())
        grdStatus->setRowCount(m_rows.size());
    Refresh(m_current);
    grdStatus->scrollToBottom();
    repaint();
}

void TFraStatusGrid::SetProgress(int progress)
{
    if (m_rows.isEmpty())
        return;
    m_rows.last().fortschritt = progress;
    if (m_paintTimer) {
        Changed(int(m_rows.size()) - 1);
        return;
    }
    Refresh(m_rows.size() - 1);
    grdStatus->repaint();
}

void TFraStatusGrid::SetPaintInterval(int ms)
{
    if (ms <= 0) {
        ShowPending();
        delete m_paintTimer;
        m_paintTimer = nullptr;
        return;
    }
    if (!m_paintTimer) {
        m_paintTimer = new QTimer(this);
        m_paintTimer->setSingleShot(true);
        connect(m_paintTimer, &QTimer::timeout, this, &TFraStatusGrid::ShowPending);
    }
    m_paintTimer->setInterval(ms);
}

void TFraStatusGrid::Changed(int row)
{
    m_dirtyFrom = m_dirtyFrom < 0 ? row : std::min(m_dirtyFrom, row);
    if (!m_paintTimer->isActive())
        m_paintTimer->start();
}

void TFraStatusGrid::ShowPending()
{
    if (m_dirtyFrom < 0)
        return;
    const int from = std::min<int>(m_dirtyFrom, int(m_rows.size()));
    m_dirtyFrom = -1;
    if (grdStatus->rowCount() != m_rows.size())
        grdStatus->setRowCount(m_rows.size());
    for (int i = from; i < m_rows.size(); ++i)
        Refresh(i);
    grdStatus->scrollToBottom();
    update();
}

void TFraStatusGrid::LimitRows(int maximum)
{
    if (m_rows.size() < maximum)
        return;
    const int drop = m_rows.size() - qMax(0, maximum);
    m_rows.remove(0, drop);
    m_current = m_rows.size() - 1;
    m_dirtyFrom = -1;
    RefreshAll();
}

void TFraStatusGrid::Refresh(int index)
{
    const Row &row = m_rows.at(index);
    auto *time = new QTableWidgetItem(row.datum.time().toString(QStringLiteral("HH:mm:ss")));
    grdStatus->setItem(index, 0, time);
    auto *pic = new QTableWidgetItem;
    if (row.status == 1)
        pic->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
    grdStatus->setItem(index, 1, pic);
    grdStatus->setItem(index, 2, new QTableWidgetItem(row.beschreibung));
    // A progress bar paints itself at once when its value changes: its
    // value is set before it shows, and a shown bar's change is painted with
    // the rest of the grid, so an upload of many small pictures does not
    // paint a bar for each.
    const int value = qBound(0, row.fortschritt, 100);
    auto *bar = qobject_cast<QProgressBar *>(grdStatus->cellWidget(index, 3));
    if (!bar) {
        bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setFormat(QStringLiteral("%p %"));
        bar->setValue(value);
        grdStatus->setCellWidget(index, 3, bar);
    } else if (bar->value() != value) {
        bar->setUpdatesEnabled(false);
        bar->setValue(value);
        bar->setUpdatesEnabled(true);  // asks for the paint
    }
    grdStatus->resizeRowToContents(index);
}

void TFraStatusGrid::RefreshAll()
{
    grdStatus->clearContents();
    grdStatus->setRowCount(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        Refresh(i);
    if (m_current >= 0)
        grdStatus->setCurrentCell(m_current, 2);
    repaint();
}

} // namespace pelvaro
