/*
 * Lets the user pick one article and a quantity for an order. LoadArtikel copies the suitable
 * articles out of the catalogue into m_artikel and lists pointers to them in m_list, which the
 * grid shows through the adapter, so a row number in the grid is an index into m_list. The
 * quantity lives in the text of edtAnzahl alone: typing, SetAnzahl and the step buttons change it
 * there, and GetAnzahl reads it back. A caller fills the list first, may then preselect a number,
 * and reads GetAnzahl and GetArtikelNr after the dialog was accepted.
 */
#include "ufrmartikelbrowser.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/uguivalidator.h"
#include "gui/utouchscrolling.h"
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

#include <algorithm>

namespace pelvaro {

TFrmArtikelBrowser::TFrmArtikelBrowser(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Artikel auswählen"))
{
    setObjectName(QStringLiteral("FrmArtikelBrowser"));
    const KioskLook::TScreenLook &look = Look();
    // The larger of the two limits, so that neither is undercut; it is the side of the square
    // steps and the height of the quantity box.
    const int touch = std::max(MinButtonHeight, look.minTouch);

    auto *anzahl = new QHBoxLayout;
    anzahl->setSpacing(KioskLook::SpaceS);
    auto *caption = new QLabel(QStringLiteral("Anzahl"), this);
    anzahl->addWidget(caption);
    edtAnzahl = new QLineEdit(QStringLiteral("1"), this);
    edtAnzahl->setObjectName(QStringLiteral("edtAnzahl"));
    edtAnzahl->setAlignment(Qt::AlignRight);
    QFont bold = LookFont(KioskLook::TTextRole::Body);
    bold.setBold(true);
    edtAnzahl->setFont(bold);
    // A finger's height like the steps beside it (the dialog's own line edits
    // are only key high): the height less the 2 px border on each side.
    edtAnzahl->setStyleSheet(QStringLiteral("font-weight: bold; min-height: %1px;").arg(touch - 4));
    // Up to three digits; an emptied box may stand while typing.
    edtAnzahl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), edtAnzahl));
    btnAnzahlAdd = new QPushButton(QStringLiteral("+"), this);
    btnAnzahlAdd->setObjectName(QStringLiteral("btnAnzahlAdd"));
    btnAnzahlDec = new QPushButton(QStringLiteral("-"), this);
    btnAnzahlDec->setObjectName(QStringLiteral("btnAnzahlDec"));
    // Square steps a finger hits; the quantity wide enough for three digits.
    for (QPushButton *b : {btnAnzahlAdd, btnAnzahlDec}) {
        b->setProperty("kioskRole", QStringLiteral("action"));
        // Push buttons in a dialog are auto-default otherwise, and Enter in the quantity box could
        // then press a step instead of OK.
        b->setAutoDefault(false);
        // No side padding, and the sizes less the dialog's 3 px button border
        // on each side: otherwise "+" wants more room than the square gives it.
        b->setStyleSheet(QStringLiteral("min-width: %1px; max-width: %1px; min-height: %1px; padding: 0;").arg(touch - 6));
    }
    edtAnzahl->setMinimumSize(2 * touch, touch);
    anzahl->addWidget(edtAnzahl);
    anzahl->addWidget(btnAnzahlAdd);
    anzahl->addWidget(btnAnzahlDec);
    anzahl->addStretch();
    Body()->addLayout(anzahl);

    // The adapter gets the address of m_list, so the vector may be refilled but DataChanged has to
    // follow. setModel takes no ownership; m_adapter keeps it.
    m_adapter = std::make_unique<TArtikelGridAdapter>(&m_list);
    grdArtikel = new QTableView(this);
    grdArtikel->setObjectName(QStringLiteral("grdArtikel"));
    grdArtikel->setModel(m_adapter.get());
    grdArtikel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArtikel->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArtikel->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows must stay in the order of m_list, because SelectArtikel and GetArtikelNr use the row
    // number as an index into it.
    grdArtikel->setSortingEnabled(false);
    grdArtikel->setAlternatingRowColors(true);
    grdArtikel->setShowGrid(false);
    grdArtikel->setTextElideMode(Qt::ElideNone);
    grdArtikel->setWordWrap(false);
    grdArtikel->setStyleSheet(KioskLook::ListStyleSheet(look)
                              + QStringLiteral("QHeaderView::section { font-size: %1px; }")
                                    .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Small)));
    grdArtikel->setItemDelegate(new TKioskRowDelegate(look.minTouch, grdArtikel));
    grdArtikel->verticalHeader()->hide();
    // A table view takes its row height from the vertical header, even a hidden one, and does not
    // ask the delegate's size hint by itself.
    grdArtikel->verticalHeader()->setDefaultSectionSize(look.minTouch);
    for (int c = TArtikelGridAdapter::ColStaffel; c < TArtikelGridAdapter::ColCount; ++c)
        grdArtikel->setColumnHidden(c, true);
    // Number and price as wide as their longest text and their captions, the
    // name taking the rest.
    QHeaderView *header = grdArtikel->horizontalHeader();
    header->setSectionResizeMode(TArtikelGridAdapter::ColNummer, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TArtikelGridAdapter::ColName, QHeaderView::Stretch);
    header->setSectionResizeMode(TArtikelGridAdapter::ColPreis, QHeaderView::ResizeToContents);
    EnableTouchScrolling(grdArtikel);
    connect(grdArtikel, &QTableView::doubleClicked, this, [this] { btnOKClick(); });
    Body()->addWidget(grdArtikel, 1);

    // Touch buttons: captions without keyboard shortcuts.
    btnOK = AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    // A fixed size replaces minimum and maximum sizes set on the buttons before, so this call
    // comes after EvenButtonWidths.
    for (QPushButton *b : {btnAnzahlAdd, btnAnzahlDec})
        b->setFixedSize(touch, touch);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    const QRect area = AreaFor(this);
    // Half the area's width but at least 720, and three quarters of its height but at least 560,
    // both capped by the page margins. An area 1280 wide gives 720 (half would be 640), one 1920
    // wide gives 960.
    resize(std::min(area.width() - 2 * look.pageMargin, std::max(720, area.width() / 2)),
           std::min(area.height() - 2 * look.pageMargin, std::max(560, area.height() * 3 / 4)));

    m_tmMouseDown = Services::CreateTimer();
    m_tmMouseDown->SetInterval(300);
    m_tmMouseDown->SetOnTimer([this] { Step(); });
    // The steps hang on pressed and released, not on clicked, so that holding a button can repeat;
    // a short tap still counts one step.
    connect(btnAnzahlAdd, &QPushButton::pressed, this, [this] { ButtonDown(StepUp); });
    connect(btnAnzahlDec, &QPushButton::pressed, this, [this] { ButtonDown(StepDown); });
    for (QPushButton *b : {btnAnzahlAdd, btnAnzahlDec})
        connect(b, &QPushButton::released, this, [this] { ButtonUp(); });
}

// Defaulted here because the header only forward-declares the adapter and the timer, and
// unique_ptr needs the complete types to delete them.
TFrmArtikelBrowser::~TFrmArtikelBrowser() = default;

// Rebuilds the list from the current catalogue. The order is read for its product line and not
// kept, so a change of line needs another call.
void TFrmArtikelBrowser::LoadArtikel(const TAuftrag &order)
{
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    // m_list points into m_artikel, so the two are emptied together; pointers left over would
    // dangle.
    m_list.clear();
    m_artikel.Clear();
    const TProduktLinie &linie = order.ProduktLinie();
    const TArtikelList &all = katalog->GetArtikelList();
    for (int i = 0; i < all.Count(); ++i) {
        const TArtikel &a = *all.GetItem(i);
        if (!a.Active || a.System)
            continue;
        // For an order of line A, an article of line A fits, one of line B does not, and one
        // without a line fits unless A is marked Exklusiv.
        const bool fits = a.ProduktLinie().Id == linie.Id || (a.ProduktLinie().IsEmpty() && !linie.Exklusiv);
        if (!fits)
            continue;
        m_list.push_back(m_artikel.Add(std::make_unique<TArtikel>(a)));
    }
    m_adapter->DataChanged();
}

// Selects the first row whose number matches exactly, case included. An unknown number leaves the
// selection as it was, so call this after LoadArtikel.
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

// An emptied box does not convert to a number and counts as 0, which btnOKClick refuses and from
// which a step up leads to 1.
int TFrmArtikelBrowser::GetAnzahl() const
{
    bool ok = false;
    const int n = edtAnzahl->text().toInt(&ok);
    return ok ? n : 0;
}

// Empty when no row is selected, so a caller can tell that apart from an article.
QString TFrmArtikelBrowser::GetArtikelNr() const
{
    const QModelIndexList rows = grdArtikel->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return {};
    return m_list.at(static_cast<std::size_t>(rows.first().row()))->Number;
}

// Reached from the OK button and from a double click on a row, so both pass the same checks: first
// a quantity above 0, then exactly one selected row.
void TFrmArtikelBrowser::btnOKClick()
{
    TGuiValidator::Validate(GetAnzahl() > 0, edtAnzahl, TMsgDlgType::Warning,
                            QStringLiteral("Bitte geben Sie eine Bestellmenge ein."));
    TGuiValidator::Validate(grdArtikel->selectionModel()->selectedRows().size() == 1, grdArtikel, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie einen Artikel aus."));
    accept();
}

// Counts from the text in the box, so typed digits are taken up: 12 goes to 13 or 11. Downwards it
// stops at 1, and with StepNone nothing changes.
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

// Steps once at once, then leaves the repeats to the timer. m_step has to be set first, since Step
// reads its direction from there.
void TFrmArtikelBrowser::ButtonDown(TStep step)
{
    m_step = step;
    Step();
    m_tmMouseDown->Start();
}

// Resetting the direction as well makes a later call of Step without effect until a button is
// pressed again.
void TFrmArtikelBrowser::ButtonUp()
{
    m_tmMouseDown->Stop();
    m_step = StepNone;
}

} // namespace pelvaro
