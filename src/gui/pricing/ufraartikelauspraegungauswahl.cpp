#include "ufraartikelauspraegungauswahl.h"

#include "business/catalogue/uartikel.h"
#include "gui/uguivalidator.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pelvaro {

namespace {
enum { ColTitle = 0, ColValue = 1 };
constexpr int kTypeRole = Qt::UserRole + 1;
} // namespace

TFraArtikelAuspraegungAuswahl::TFraArtikelAuspraegungAuswahl(QWidget *parent)
    : QWidget(parent)
    , m_artikel(TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel()))
{
    setObjectName(QStringLiteral("FraArtikelAuspraegungAuswahl"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdOptionen = new QTableWidget(0, 2, this);
    grdOptionen->setObjectName(QStringLiteral("grdOptionen"));
    grdOptionen->horizontalHeader()->hide();
    grdOptionen->verticalHeader()->hide();
    grdOptionen->verticalHeader()->setDefaultSectionSize(48);
    // Option names are shown whole ("Bildoptimierung"); the values take the rest.
    grdOptionen->horizontalHeader()->setSectionResizeMode(ColTitle, QHeaderView::ResizeToContents);
    grdOptionen->horizontalHeader()->setSectionResizeMode(ColValue, QHeaderView::Stretch);
    grdOptionen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grdOptionen);
}

void TFraArtikelAuspraegungAuswahl::Load(TArtikelPtr artikel, const QString &codes)
{
    m_artikel = artikel ? std::move(artikel) : TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel());
    QString c = codes;
    if (c.isEmpty()) {
        QStringList defaults;
        for (const TArtikelAuspraegung &o : m_artikel->Auspraegungen())
            if (!o.Default.isEmpty())
                defaults << o.Default;
        c = defaults.join(u' ');
    }
    m_codes = c.split(u' ', Qt::SkipEmptyParts);

    grdOptionen->setRowCount(0);
    for (const TArtikelAuspraegung &o : m_artikel->Auspraegungen()) {
        const int row = grdOptionen->rowCount();
        grdOptionen->insertRow(row);
        auto *title = new QTableWidgetItem(o.Title);
        title->setData(kTypeRole, o.Type);
        grdOptionen->setItem(row, ColTitle, title);
        auto *box = new QComboBox(grdOptionen);
        for (const TArtikelAuspraegungValue &v : o.Values())
            box->addItem(v.Text);
        // The value whose key one of the codes names; the last match wins.
        int chosen = -1;
        for (const QString &code : m_codes)
            for (int i = 0; i < static_cast<int>(o.Values().size()); ++i)
                if (o.Values()[static_cast<std::size_t>(i)].Key.compare(code, Qt::CaseInsensitive) == 0)
                    chosen = i;
        box->setCurrentIndex(chosen);
        grdOptionen->setCellWidget(row, ColValue, box);
    }
}

void TFraArtikelAuspraegungAuswahl::Clear()
{
    m_artikel = TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel());
    m_codes.clear();
}

int TFraArtikelAuspraegungAuswahl::RowCount() const
{
    return grdOptionen->rowCount();
}

QString TFraArtikelAuspraegungAuswahl::RowValue(int row) const
{
    const auto *box = qobject_cast<QComboBox *>(grdOptionen->cellWidget(row, ColValue));
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

void TFraArtikelAuspraegungAuswahl::SetRowValue(int row, const QString &text)
{
    if (auto *box = qobject_cast<QComboBox *>(grdOptionen->cellWidget(row, ColValue)))
        box->setCurrentIndex(box->findText(text));
}

void TFraArtikelAuspraegungAuswahl::ValidateSelection()
{
    for (int row = 0; row < grdOptionen->rowCount(); ++row) {
        if (!RowValue(row).isEmpty())
            continue;
        const QString type = grdOptionen->item(row, ColTitle)->data(kTypeRole).toString();
        QString message = QStringLiteral("Bitte wählen Sie eine Option.");
        const QString key = QStringLiteral("alert") + type + u'=';
        for (const QString &line : AlertTexts)
            if (line.startsWith(key)) {
                message = line.mid(key.size());
                break;
            }
        grdOptionen->setCurrentCell(row, ColValue);
        TGuiValidator::Validate(false, grdOptionen->cellWidget(row, ColValue), TMsgDlgType::Warning, message);
    }
}

QString TFraArtikelAuspraegungAuswahl::GetCodes()
{
    ValidateSelection();
    QStringList keys;
    for (int row = 0; row < grdOptionen->rowCount(); ++row) {
        const QString type = grdOptionen->item(row, ColTitle)->data(kTypeRole).toString();
        const TArtikelAuspraegung *option = m_artikel->FindAuspraegung(type, true);
        const TArtikelAuspraegungValue *value = option->FindValueByText(RowValue(row), true);
        keys << value->Key;
    }
    return keys.join(u' ');
}

} // namespace pelvaro
