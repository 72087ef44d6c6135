/*
 * Shows property descriptions as table rows, lets a column delegate edit the values and writes
 * changed ones back only when btnApply is clicked. SetProperties comes first: it fills the rows
 * and keeps the pointer that apply later writes through, so the descriptions must stay alive until
 * then. Until apply runs, edits exist only in the table, where each value item also carries its
 * original text. An edit returns through the table's cellChanged signal, which sets the font and
 * swaps the buttons; m_filling keeps the dialog's own writes out of that path.
 */
#include "ufrmlayouteditorproperties.h"

#include "gui/umessagedlg.h"
#include "gui/utouchscrolling.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

// Set on the name item in column 0 only; the delegate and apply look there for a row's property
// type.
constexpr int kTypeRole = Qt::UserRole;
// Set on the value item: the text it was filled with, which cellChanged and apply compare against.
constexpr int kOrigRole = Qt::UserRole + 1;
constexpr int kMinimumTableWidth = 460;

// The range test depends on the enum order: a type inserted between ptAreaLeft and ptAreaRotation
// becomes editable as well.
bool editable(int type)
{
    return (type >= ptAreaLeft && type <= ptAreaRotation) || type == ptImageAutoCorrection;
}

// The value column's editors: up to four digits for position and size, a spin
// box for the angle, "Ein"/"Aus" for the correction.
class TPropertyDelegate : public QStyledItemDelegate
{
public:
    TPropertyDelegate(TKioskDialog *dialog, QObject *parent) : QStyledItemDelegate(parent), m_dialog(dialog) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The edited cell is in column 1 and does not know its type, so the type is read from its
        // neighbour in column 0.
        const int type = index.siblingAtColumn(0).data(kTypeRole).toInt();
        QWidget *editor = nullptr;
        if (type == ptAreaRotation) {
            auto *spin = new QSpinBox(parent);
            spin->setRange(-360, 360);
            editor = spin;
        } else if (type == ptImageAutoCorrection) {
            auto *list = new QComboBox(parent);
            list->addItems({QStringLiteral("Ein"), QStringLiteral("Aus")});
            editor = list;
        } else {
            auto *edit = new QLineEdit(parent);
            // Digits only, so a minus sign cannot be typed. An empty field counts as unfinished
            // input rather than wrong input, so it can still reach setModelData, which handles it.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,4}")), edit));
            editor = edit;
        }
        editor->setObjectName(QStringLiteral("grdPropertyEditor"));
        // Numbers are typed on the station's keyboard.
        if (type != ptImageAutoCorrection)
            m_dialog->TypeOnScreen({editor});
        return editor;
    }

    // Any text but "Aus" selects "Ein", and text that is not a number sets the spin box to 0. A
    // line edit shows the stored text unchecked, since setText bypasses the validator.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            spin->setValue(value.toInt());
        else if (auto *list = qobject_cast<QComboBox *>(editor))
            list->setCurrentIndex(value == QLatin1String("Aus") ? 1 : 0);
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setText(value);
    }

    // Returning before setData leaves the cell as it was, so no cellChanged follows and the dialog
    // does not count as modified.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QString value;
        if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
            // value() still returns a number when the field has been emptied, so the text itself
            // is tested.
            if (spin->cleanText().trimmed().isEmpty()) {
                MessageDlg(QStringLiteral("Bitte geben Sie einen Wert ein."), TMsgDlgType::Warning, mbOK);
                return;
            }
            value = QString::number(spin->value());
        } else if (auto *list = qobject_cast<QComboBox *>(editor)) {
            value = list->currentText();
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            value = edit->text();
            if (value.isEmpty())
                return; // an empty position or size keeps the value
        }
        model->setData(index, value, Qt::EditRole);
    }

protected:
    // The on-screen keyboard's window coming up may take the activation from
    // the dialog: the value stays open for its keys (Enter, a tap elsewhere
    // in the dialog or the dialog's end close it).
    bool eventFilter(QObject *editor, QEvent *event) override
    {
        // Returning false here skips the base class, which would commit and close the editor when
        // the focus is lost; the event still goes on to the editor.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    TKioskDialog *m_dialog;
};

} // namespace

TFrmLayoutEditorProperties::TFrmLayoutEditorProperties(QWidget *owner)
    : TKioskDialog(owner, QStringLiteral("Eigenschaften Bereich"))
{
    setObjectName(QStringLiteral("FrmLayoutEditorProperties"));
    m_shortcuts = new TFormShortcutHelper(this);
    grdProps = new QTableWidget(0, 2, this);
    grdProps->setObjectName(QStringLiteral("grdProps"));
    grdProps->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Wert")});
    grdProps->verticalHeader()->hide();
    grdProps->verticalHeader()->setDefaultSectionSize(KioskLook::ButtonHeight);
    grdProps->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grdProps->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // A view does not take ownership of its delegate, so the table is passed as parent and deletes
    // it.
    grdProps->setItemDelegateForColumn(1, new TPropertyDelegate(this, grdProps));
    // Every trigger starts editing, so a single tap is enough; the item flags set in SetProperties
    // decide which cells respond.
    grdProps->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grdProps->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdProps->setSelectionMode(QAbstractItemView::SingleSelection);
    grdProps->setFont(LookFont(KioskLook::TTextRole::Body));
    grdProps->setMinimumSize(kMinimumTableWidth, 6 * KioskLook::ButtonHeight);
    EnableTouchScrolling(grdProps);
    Body()->addWidget(grdProps);
    btnClose = AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Neutral, QStringLiteral("btnClose"));
    btnApply = AddButton(QStringLiteral("Übernehmen"), KioskLook::TColourRole::Primary, QStringLiteral("btnApply"));
    btnCancel = AddButton(QStringLiteral("Verwerfen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    // Both stay hidden until cellChanged sees the first edit and shows them in place of btnClose.
    btnApply->hide();
    btnCancel->hide();
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Rejecting is enough to discard: the descriptions are not touched before apply.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &TFrmLayoutEditorProperties::apply);
    // The signal also fires while rows are filled and when an item's font changes, hence the check
    // of m_filling.
    connect(grdProps, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_filling && column == 1)
            cellChanged(row);
    });
}

void TFrmLayoutEditorProperties::SetProperties(TPluginProjektPageLayoutPropertyDeskriptor *descriptions)
{
    m_descriptions = descriptions;
    m_filling = true;
    // Dropping the rows deletes their items, so a second call starts with an empty table.
    grdProps->setRowCount(0);
    for (const auto &d : descriptions->Items()) {
        const int row = grdProps->rowCount();
        grdProps->insertRow(row);
        auto *name = new QTableWidgetItem(TPluginProjektPageLayoutPropertyDescription::TypeName(d->PropertyType));
        name->setData(kTypeRole, int(d->PropertyType));
        // Without the selectable and editable flags a name can be neither chosen nor overwritten.
        name->setFlags(Qt::ItemIsEnabled);
        const QString text = d->Value.toString();
        auto *value = new QTableWidgetItem(text);
        value->setData(kOrigRole, text);
        // ReadOnly overrides the type: a position marked read-only is shown but opens no editor.
        value->setFlags(editable(d->PropertyType) && !d->ReadOnly ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                                   : Qt::ItemIsEnabled);
        grdProps->setItem(row, 0, name);
        grdProps->setItem(row, 1, value);
    }
    if (grdProps->rowCount() > 0)
        grdProps->setCurrentCell(0, 1);
    m_filling = false;
    // The value column holds the angle's number box whole (its number between
    // two arrows a finger wide), beside the longest name and a finger-wide
    // scroll bar.
    QSpinBox angle;
    angle.setRange(-360, 360);
    angle.setFont(grdProps->font());
    grdProps->ensurePolished();
    // QTableView makes this method protected while the base class has it public; the call is
    // virtual, so the table's own measurement still runs.
    const int names = static_cast<QAbstractItemView *>(grdProps)->sizeHintForColumn(0);
    // The fixed minimum is a lower bound. With names 200 wide, a spin box of 180, a touch width of
    // 48 and a frame of 1, the sum is 430 and 460 applies.
    grdProps->setMinimumWidth(std::max(kMinimumTableWidth, names + TTouchControls::SpinBoxMinimumWidth(&angle, Look())
                                                               + Look().minTouch + 2 * grdProps->frameWidth()));
}

// The row must exist, as item() returns null outside the table.
QString TFrmLayoutEditorProperties::ValueAt(int row) const { return grdProps->item(row, 1)->text(); }

// Goes through the same cellChanged path as typed input, but past the editor, its validator and
// the editable flag.
void TFrmLayoutEditorProperties::SetValueAt(int row, const QString &value) { grdProps->item(row, 1)->setText(value); }

void TFrmLayoutEditorProperties::cellChanged(int row)
{
    QTableWidgetItem *item = grdProps->item(row, 1);
    QFont f = grdProps->font();
    // Bold follows the comparison with the original: 120 changed to 125 turns bold, and back to
    // 120 turns normal again.
    f.setBold(item->text() != item->data(kOrigRole).toString());
    // setFont makes the table emit cellChanged again; without the flag this method would call
    // itself.
    m_filling = true;
    item->setFont(f);
    m_filling = false;
    // One way only: typing the original value back does not bring btnClose back.
    if (!m_modified) {
        m_modified = true;
        btnClose->hide();
        btnApply->show();
        btnCancel->show();
    }
}

void TFrmLayoutEditorProperties::apply()
{
    for (int row = 0; row < grdProps->rowCount(); ++row) {
        QTableWidgetItem *item = grdProps->item(row, 1);
        // Values that ended up at their original text are skipped, so the dialog can be accepted
        // without one description marked as changed.
        if (item->text() == item->data(kOrigRole).toString())
            continue;
        auto &d = m_descriptions->FindProperty(static_cast<std::uint8_t>(grdProps->item(row, 0)->data(kTypeRole).toInt()));
        // Stored as text, for numbers too; code that reads Value has to convert it.
        d.Value = item->text();
        d.Changed = true;
    }
    accept();
}

} // namespace pelvaro
