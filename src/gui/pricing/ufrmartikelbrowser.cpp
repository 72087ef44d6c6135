#include "ufrmartikelbrowser.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/uguivalidator.h"
#include "system/utimerservice.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace pelvaro {

TFrmArtikelBrowser::TFrmArtikelBrowser(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmArtikelBrowser"));
    setWindowTitle(QStringLiteral("Artikel auswählen"));
    resize(640, 560);

    auto *layout = new QVBoxLayout(this);
    auto *anzahl = new QHBoxLayout;
    anzahl->addWidget(new QLabel(QStringLiteral("Anzahl"), this));
    edtAnzahl = new QLineEdit(QStringLiteral("1"), this);
    edtAnzahl->setObjectName(QStringLiteral("edtAnzahl"));
    edtAnzahl->setAlignment(Qt::AlignRight);
    QFont bold = edtAnzahl->font();
    bold.setBold(true);
    edtAnzahl->setFont(bold);
    // Up to three digits; an emptied box may stand while typing.
    edtAnzahl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), edtAnzahl));
    btnAnzahlAdd = new QPushButton(QStringLiteral("+"), this);
    btnAnzahlAdd->setObjectName(QStringLiteral("btnAnzahlAdd"));
    btnAnzahlDec = new QPushButton(QStringLiteral("-"), this);
    btnAnzahlDec->setObjectName(QStringLiteral("btnAnzahlDec"));
    for (QWidget *w : {static_cast<QWidget *>(edtAnzahl), static_cast<QWidget *>(btnAnzahlAdd),
                       static_cast<QWidget *>(btnAnzahlDec)})
        w->setMinimumSize(64, 64);
    anzahl->addWidget(edtAnzahl);
    anzahl->addWidget(btnAnzahlAdd);
    anzahl->addWidget(btnAnzahlDec);
    anzahl->addStretch();
    layout->addLayout(anzahl);

    m_adapter = std::make_unique<TArtikelGridAdapter>(&m_list);
    grdArtikel = new QTableView(this);
    grdArtikel->setObjectName(QStringLiteral("grdArtikel"));
    grdArtikel->setModel(m_adapter.get());
    grdArtikel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArtikel->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArtikel->setSelectionMode(QAbstractItemView::SingleSelection);
    grdArtikel->setSortingEnabled(false);
    grdArtikel->verticalHeader()->hide();
    grdArtikel->verticalHeader()->setDefaultSectionSize(48);
    for (int c = TArtikelGridAdapter::ColStaffel; c < TArtikelGridAdapter::ColCount; ++c)
        grdArtikel->setColumnHidden(c, true);
    grdArtikel->horizontalHeader()->setSectionResizeMode(TArtikelGridAdapter::ColName, QHeaderView::Stretch);
    connect(grdArtikel, &QTableView::doubleClicked, this, [this] { btnOKClick(); });
    layout->addWidget(grdArtikel, 1);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel})
        b->setMinimumHeight(64);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_tmMouseDown = Services::CreateTimer();
    m_tmMouseDown->SetInterval(300);
    m_tmMouseDown->SetOnTimer([this] { Step(); });
    connect(btnAnzahlAdd, &QPushButton::pressed, this, [this] { ButtonDown(StepUp); });
    connect(btnAnzahlDec, &QPushButton::pressed, this, [this] { ButtonDown(StepDown); });
    for (QPushButton *b : {btnAnzahlAdd, btnAnzahlDec})
        connect(b, &QPushButton::released, this, [this] { ButtonUp(); });
}

TFrmArtikelBrowser::~TFrmArtikelBrowser() = default;

void TFrmArtikelBrowser::LoadArtikel(const TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    m_list.clear();
    m_artikel.Clear();
    const TProduktLinie &linie = order.ProduktLinie();
    const TArtikelList &all = katalog->GetArtikelList();
    for (int i = 0; i < all.Count(); ++i) {
        const TArtikel &a = *all.GetItem(i);
        if (!a.Active || a.System)
            continue;
        const bool fits = a.ProduktLinie().Id == linie.Id || (a.ProduktLinie().IsEmpty() && !linie.Exklusiv);
        if (!fits)
            continue;
        m_list.push_back(m_artikel.Add(std::make_unique<TArtikel>(a)));
    }
    m_adapter->DataChanged();
}

void TFrmArtikelBrowser::SelectArtikel(const QString &number)
{
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i]->Number == number) {
            grdArtikel->selectRow(static_cast<int>(i));
            grdArtikel->setCurrentIndex(m_adapter->index(static_cast<int>(i), 0));
            return;
        }
    }
}

void TFrmArtikelBrowser::SetAnzahl(int anzahl)
{
    edtAnzahl->setText(QString::number(anzahl));
}

int TFrmArtikelBrowser::GetAnzahl() const
{
    bool ok = false;
    const int n = edtAnzahl->text().toInt(&ok);
    return ok ? n : 0;
}

QString TFrmArtikelBrowser::GetArtikelNr() const
{
    const QModelIndexList rows = grdArtikel->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return {};
    return m_list.at(static_cast<std::size_t>(rows.first().row()))->Number;
}

void TFrmArtikelBrowser::btnOKClick()
{
    TGuiValidator::Validate(GetAnzahl() > 0, edtAnzahl, TMsgDlgType::Warning,
                            QStringLiteral("Bitte geben Sie eine Bestellmenge ein."));
    TGuiValidator::Validate(grdArtikel->selectionModel()->selectedRows().size() == 1, grdArtikel, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie einen Artikel aus."));
    accept();
}

void TFrmArtikelBrowser::Step()
{
    int n = GetAnzahl();
    if (m_step == StepUp)
        ++n;
    else if (m_step == StepDown && n > 1)
        --n;
    else
        return;
    SetAnzahl(n);
}

void TFrmArtikelBrowser::ButtonDown(TStep step)
{
    m_step = step;
    Step();
    m_tmMouseDown->Start();
}

void TFrmArtikelBrowser::ButtonUp()
{
    m_tmMouseDown->Stop();
    m_step = StepNone;
}

} // namespace pelvaro
