/*
 * Edits the settings for direct printing: a code, three numbers, and a table that maps print
 * formats to printer names. LoadSettings fills the controls and SaveSettings writes them back,
 * while ValidateSettings is a separate step that rejects empty numbers. Each edit in the table
 * arrives through itemChanged, is normalised or refused, and leads to a new sort when a format was
 * accepted. Because the code itself also changes cells and so raises that signal, m_busy marks
 * such changes and the handler ignores them. The stored code is not shown; m_codeEdited decides
 * whether saving touches it.
 */
#include "ufraconfigdirektdruck.h"

#include "business/settings/ukioskusersettings.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableWidget>

namespace pelvaro {

namespace {

// Used for both refusals in NormaliseFormat; the table's handler shows it to the user through
// e.Message().
const QString kFormatMessage = QStringLiteral("Ungültiges Format. Bitte geben Sie das Format mit [Breite]x[Höhe] an.");

// An edit for a non-negative whole number. Nine digits at most keep the value, up to 999999999,
// within the range of int, so toInt in SaveSettings cannot overflow on typed text. The pattern
// also accepts an empty field, which is why ValidateSettings has to look for that case.
QLineEdit *NumberEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
    return e;
}

} // namespace

TFraConfigDirektDruck::TFraConfigDirektDruck(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraConfigDirektDruck"));
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Code")), 0, 0);
    edtCode = new QLineEdit;
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setEchoMode(QLineEdit::Password);
    edtCode->setToolTip(QStringLiteral("Dieser Code wird vor dem Starten des DirektDruck abgefragt."));
    g->addWidget(edtCode, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Max. Druckjobs")), 1, 0);
    edtMaxJobs = NumberEdit("edtMaxJobs");
    g->addWidget(edtMaxJobs, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Wiederholungen")), 2, 0);
    edtRetries = NumberEdit("edtRetries");
    g->addWidget(edtRetries, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Intervall")), 3, 0);
    edtIntervall = NumberEdit("edtIntervall");
    g->addWidget(edtIntervall, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("sek.")), 3, 2);

    grdDirektDruckDrucker = new QTableWidget(0, 2);
    grdDirektDruckDrucker->setObjectName(QStringLiteral("grdDirektDruckDrucker"));
    grdDirektDruckDrucker->setHorizontalHeaderLabels({QStringLiteral("Format"), QStringLiteral("Druckername")});
    grdDirektDruckDrucker->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grdDirektDruckDrucker->verticalHeader()->hide();
    grdDirektDruckDrucker->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Both actions belong to the table, and ActionsContextMenu builds its context menu from the
    // actions added to it.
    actNeu = new QAction(QStringLiteral("&Neu"), grdDirektDruckDrucker);
    actNeu->setObjectName(QStringLiteral("actNeu"));
    actLoeschen = new QAction(QStringLiteral("&Löschen"), grdDirektDruckDrucker);
    actLoeschen->setObjectName(QStringLiteral("actLoeschen"));
    grdDirektDruckDrucker->addAction(actNeu);
    grdDirektDruckDrucker->addAction(actLoeschen);
    g->addWidget(grdDirektDruckDrucker, 0, 4, 6, 1);
    g->setColumnStretch(4, 1);
    // The table's actions as buttons too: a touch screen has no context menu.
    btnNeu = new QPushButton(actNeu->text());
    btnNeu->setObjectName(QStringLiteral("btnNeu"));
    btnLoeschen = new QPushButton(actLoeschen->text());
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnNeu);
    rowButtons->addWidget(btnLoeschen);
    rowButtons->addStretch(1);
    g->addLayout(rowButtons, 5, 0, 1, 4, Qt::AlignBottom);
    g->setRowStretch(4, 1);
    // The buttons trigger the actions instead of doing the work themselves, so menu and button
    // share the handlers connected to triggered below.
    connect(btnNeu, &QPushButton::clicked, actNeu, &QAction::trigger);
    connect(btnLoeschen, &QPushButton::clicked, actLoeschen, &QAction::trigger);

    // textEdited reports typing only, not clear() or setText(), so loading the page does not count
    // as a change of the code.
    connect(edtCode, &QLineEdit::textEdited, this, [this] { m_codeEdited = true; });
    // The new row stays last and is not sorted yet, so rowCount() - 1 is the row to select. It
    // moves to its place once a valid format has been entered.
    connect(actNeu, &QAction::triggered, this, [this] {
        AppendPrinterRow(QString(), QString());
        grdDirektDruckDrucker->setCurrentCell(grdDirektDruckDrucker->rowCount() - 1, 0);
    });
    connect(actLoeschen, &QAction::triggered, this, [this] { DeleteFocusedRow(); });
    // itemChanged fires for changes made by code as well as by the user; the handler tells them
    // apart by m_busy.
    connect(grdDirektDruckDrucker, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        RunGuarded([this, item] { grdDirektDruckDruckerTableViewFormatPropertiesValidate(item); });
    });
}

// Shows the settings and forgets earlier edits. That a code exists is shown only by the
// placeholder text, since the field itself is left empty.
void TFraConfigDirektDruck::LoadSettings(const TKioskUserSettings &settings)
{
    const TKioskDirektDruckUserSettings &d = settings.DirektDruck;
    m_codeEdited = false;
    edtCode->clear();
    edtCode->setPlaceholderText(d.Code.isEmpty() ? QString()
                                                 : QStringLiteral("Code gesetzt – leer lassen, um ihn zu behalten"));
    edtMaxJobs->setText(QString::number(d.Count));
    edtRetries->setText(QString::number(d.Retries));
    edtIntervall->setText(QString::number(d.Interval));
    m_busy = true;
    grdDirektDruckDrucker->setRowCount(0);
    m_busy = false;
    // AppendPrinterRow sets m_busy and always leaves it false, so holding the flag around this
    // loop would have no effect after the first row.
    for (const TKioskDirektDruckPrinter &p : d.Printers)
        AppendPrinterRow(p.Format, p.PrinterName);
    // Sorted once after all rows are in, and before the selection, so that the cell selected is
    // the first one in sorted order.
    SortRows();
    if (grdDirektDruckDrucker->rowCount() > 0)
        grdDirektDruckDrucker->setCurrentCell(0, 0);
}

// Writes the controls into the settings without checking them. An empty number would become 0
// here, which for the job count means no limit, so ValidateSettings has to run first.
void TFraConfigDirektDruck::SaveSettings(TKioskUserSettings &settings) const
{
    TKioskDirektDruckUserSettings &d = settings.DirektDruck;
    // Untouched, the stored hash stays; typed text becomes the new code; an
    // edited field left empty clears it.
    if (m_codeEdited)
        d.SetCode(edtCode->text());
    d.Count = edtMaxJobs->text().toInt();
    d.Retries = edtRetries->text().toInt();
    d.Interval = edtIntervall->text().toInt();
    // The list is rebuilt from the table in its present row order. Rows that were added but never
    // filled in are written too, with empty texts.
    d.Printers.clear();
    for (int row = 0; row < grdDirektDruckDrucker->rowCount(); ++row) {
        const QTableWidgetItem *f = grdDirektDruckDrucker->item(row, 0);
        const QTableWidgetItem *n = grdDirektDruckDrucker->item(row, 1);
        d.Printers.emplace_back(f ? f->text() : QString(), n ? n->text() : QString());
    }
}

// The checks run in the order of the fields, and the first empty one ends the method by its
// exception.
void TFraConfigDirektDruck::ValidateSettings()
{
    TGuiValidator::ValidateNotEmpty(edtMaxJobs,
                                    QStringLiteral("Es wurde keine max. Jobanzahl eingetragen (0=keine Einschränkung)"));
    TGuiValidator::ValidateNotEmpty(edtRetries, QStringLiteral("Es wurde keine Wiederholungsanzahl eingegeben"));
    TGuiValidator::ValidateNotEmpty(edtIntervall, QStringLiteral("Es wurde kein Wiederholungsintervall eingegeben"));
}

// Brings a size into the one form that is stored, smaller side first, so that both orientations
// give the same text. For "20 x 15" the parts "20 " and " 15" are trimmed to 20 and 15, swapped,
// and returned as "15x20". Fractions such as "10.5x15" are refused because both parts must be
// whole numbers.
QString TFraConfigDirektDruck::NormaliseFormat(const QString &text)
{
    // Empty parts are kept so that a stray separator is noticed: "x10x15" gives three parts and is
    // refused, where skipping the empty one would let it pass as "10x15".
    const QStringList parts = text.split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    bool ok1 = false;
    bool ok2 = false;
    if (parts.size() != 2)
        throw Exception(kFormatMessage);
    qint64 a = parts[0].trimmed().toLongLong(&ok1);
    qint64 b = parts[1].trimmed().toLongLong(&ok2);
    if (!ok1 || !ok2 || parts[0].trimmed().isEmpty() || parts[1].trimmed().isEmpty())
        throw Exception(kFormatMessage);
    if (a > b)
        std::swap(a, b);
    // Building the text from the numbers also drops leading zeros and spaces, so "010x15" becomes
    // "10x15".
    return QString::number(a) + QLatin1Char('x') + QString::number(b);
}

// Handles a changed cell in either column. A printer name is only cut to MaxName; a format goes
// through NormaliseFormat. Clearing a format cell is refused like other invalid text, because an
// empty string yields one part instead of two.
void TFraConfigDirektDruck::grdDirektDruckDruckerTableViewFormatPropertiesValidate(QTableWidgetItem *item)
{
    if (m_busy || !item)
        return;
    // Each setText and setData below raises itemChanged again and would re-enter this method
    // without the flag. Reset clears it on every way out, including the early returns and an
    // exception.
    m_busy = true;
    struct Reset {
        bool &b;
        ~Reset() { b = false; }
    } reset{m_busy};
    if (item->column() == 1) {
        if (item->text().size() > MaxName)
            item->setText(item->text().left(MaxName));
        return;
    }
    // Qt::UserRole holds the last accepted format, since the cell's own text has already been
    // overwritten when this method runs. AppendPrinterRow sets the first value.
    const QString previous = item->data(Qt::UserRole).toString();
    QString normal;
    try {
        normal = NormaliseFormat(item->text());
    } catch (const Exception &e) {
        // The old text goes back before the warning appears, so the table no longer shows the
        // refused input behind the dialog.
        item->setText(previous);
        MessageDlg(e.Message(), TMsgDlgType::Warning, mbOK);
        return;
    }
    normal = normal.left(MaxFormat);
    item->setText(normal);
    // From here on the new text is what a later refused edit returns to.
    item->setData(Qt::UserRole, normal);
    // Sorting may move the row, so a row number taken before this call may no longer belong to the
    // item.
    SortRows();
}

// Adds a row at the end without sorting; callers that need the order call SortRows. Without m_busy
// the handler would take the filling of the cells for user input and refuse the empty format of a
// new row. The flag is false afterwards, whatever it was before.
void TFraConfigDirektDruck::AppendPrinterRow(const QString &format, const QString &name)
{
    m_busy = true;
    const int row = grdDirektDruckDrucker->rowCount();
    grdDirektDruckDrucker->insertRow(row);
    auto *f = new QTableWidgetItem(format.left(MaxFormat));
    f->setData(Qt::UserRole, format.left(MaxFormat));
    grdDirektDruckDrucker->setItem(row, 0, f);
    grdDirektDruckDrucker->setItem(row, 1, new QTableWidgetItem(name.left(MaxName)));
    m_busy = false;
}

void TFraConfigDirektDruck::DeleteFocusedRow()
{
    // currentRow() is -1 when no cell is current, and then nothing is removed.
    const int row = grdDirektDruckDrucker->currentRow();
    if (row >= 0)
        grdDirektDruckDrucker->removeRow(row);
}

void TFraConfigDirektDruck::SortRows()
{
    // Rows stay in the order of their format text; equal formats keep their order.
    const bool was = m_busy;
    // The comparison is by text, not by number: "10x15" comes before "9x13" because '1' sorts
    // before '9'. The earlier value of m_busy is put back instead of false, since the cell handler
    // calls this while it still holds the flag.
    m_busy = true;
    grdDirektDruckDrucker->sortItems(0, Qt::AscendingOrder);
    m_busy = was;
}

} // namespace pelvaro
