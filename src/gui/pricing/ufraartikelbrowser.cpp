/*
 * Fills a combo box with a two-column table of articles under group headings and translates
 * between the selected row and an article number. LoadArtikel filters the current catalogue into
 * m_zeilen and adds the model's rows in the same order; Value, SelectArtikel and IndexChanged
 * depend on both having equal row numbers. m_changing silences IndexChanged while code here
 * rebuilds or corrects the selection. Lookups use the catalogue kept by LoadArtikel, or the
 * current one before the first load.
 */
#include "ufraartikelbrowser.h"

#include "business/order/uauftrag.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "gui/uguivalidator.h"
#include "gui/utouchscrolling.h"
#include "system/platform/uscreenresolution.h"
#include "system/text/unumbers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>

namespace pelvaro {

namespace {
// The lowest byte is red, the reverse of the usual RGB order. kGruppeFarbe, 2280703 or 0x22CCFF,
// gives red 255, green 204 and blue 34.
QColor WindowsColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
} // namespace

TFraArtikelBrowser::TFraArtikelBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FraArtikelBrowser"));
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Preis")});
    cbxArtikel = new QComboBox(this);
    cbxArtikel->setObjectName(QStringLiteral("cbxArtikel"));
    auto *view = new QTableView(cbxArtikel);
    view->verticalHeader()->hide();
    view->horizontalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    cbxArtikel->setModel(m_model);
    cbxArtikel->setView(view);
    // Rows a finger hits, headings readable, the list follows a dragging finger.
    view->setItemDelegate(new TKioskRowDelegate(look.minTouch, view));
    view->verticalHeader()->setDefaultSectionSize(look.minTouch);
    view->setTextElideMode(Qt::ElideNone);
    EnableTouchScrolling(view);
    cbxArtikel->setModelColumn(0);
    cbxArtikel->setCurrentIndex(-1);
    // Connected after the model and the empty selection are set, so building the box calls no
    // handler.
    connect(cbxArtikel, &QComboBox::currentIndexChanged, this, [this](int index) { IndexChanged(index); });

    edtArtikel = new QLineEdit(this);
    edtArtikel->setObjectName(QStringLiteral("edtArtikel"));
    edtArtikel->setReadOnly(true);
    QPalette p = edtArtikel->palette();
    // The field takes the button colour as its background, so that it does not look like one to
    // type in.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    edtArtikel->setPalette(p);
    edtArtikel->hide();
}

TFraArtikelBrowser::~TFraArtikelBrowser() = default;

// Both controls fill the same rectangle; SetReadOnly shows one and hides the other.
void TFraArtikelBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    cbxArtikel->setGeometry(rect());
    edtArtikel->setGeometry(rect());
}

// An empty filter allows every group. Otherwise the id must equal an entry, ignoring case, so an
// article without a group is left out unless the filter holds an empty entry.
bool TFraArtikelBrowser::IsGroupAllowed(const QString &groupId) const
{
    if (m_filter.isEmpty())
        return true;
    return m_filter.contains(groupId, Qt::CaseInsensitive);
}

// Without an order the empty product line is used, which excludes no article by its line.
void TFraArtikelBrowser::LoadArtikel(const TAuftrag *order, const QStringList &gruppenFilter)
{
    m_order = order;
    m_filter = gruppenFilter;
    m_katalog = TArtikelKatalog::Aktuell();
    std::vector<TArtikelBrowserZeile> zeilen;
    QStringList headings;
    const TProduktLinie &linie = order ? order->ProduktLinie() : TProduktLinie::EmptyInstance();
    const TArtikelList &all = m_katalog->GetArtikelList();
    for (int i = 0; i < all.Count(); ++i) {
        const TArtikel &a = *all.GetItem(i);
        if (!a.Active || a.System)
            continue;
        // For an order of line P this keeps the articles of P and drops those of other lines.
        // Articles without a line stay, unless P is exclusive. An order without a line keeps all.
        if (a.ProduktLinie().Id != linie.Id && !linie.IsEmpty() && (!a.ProduktLinie().IsEmpty() || linie.Exklusiv))
            continue;
        const QString group = a.Gruppe().Id;
        if (!IsGroupAllowed(group))
            continue;
        // The first article kept from a group brings its heading along, so a group without
        // suitable articles gets none. Articles without a group stand without a heading.
        if (!group.isEmpty() && !headings.contains(group)) {
            headings << group;
            zeilen.push_back({group, 0, a.Gruppe().Name, 0, QStringLiteral("ARTGRP") + group});
        }
        zeilen.push_back({group, i + 1, a.Name, a.Price, a.Number});
    }
    // Sorts by group id, then by Idx. A heading has 0 and articles have their catalogue position
    // from 1, so the heading comes first and the articles keep the catalogue's order. Rows with an
    // empty group id come before the others.
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const TArtikelBrowserZeile &l, const TArtikelBrowserZeile &r) {
        if (l.Gruppe != r.Gruppe)
            return l.Gruppe < r.Gruppe;
        return l.Idx < r.Idx;
    });
    m_zeilen = std::move(zeilen);

    // Removing and adding rows moves the box's current index, which would report article changes
    // in the middle of the rebuild.
    m_changing = true;
    m_model->removeRows(0, m_model->rowCount());
    QFont bold = font();
    bold.setBold(true);
    for (const TArtikelBrowserZeile &z : m_zeilen) {
        auto *name = new QStandardItem(z.Bezeichnung);
        auto *price = new QStandardItem(z.IsHeading() ? QString()
                                                      : Numbers::FormatFloat(QStringLiteral(",0.00;-,0.00"), z.Preis));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setData(z.ArtikelNr, Qt::UserRole);
        if (z.IsHeading()) {
            for (QStandardItem *item : {name, price}) {
                item->setFont(bold);
                item->setBackground(WindowsColor(kGruppeFarbe));
                item->setForeground(KioskLook::Colour(KioskLook::TColourRole::TextOnLight));
            }
        }
        m_model->appendRow({name, price});
    }
    // Adding the first row to an empty box can select it, here often a heading. The reset happens
    // while m_changing is set, so OnArtikelChanged is not called for a load.
    cbxArtikel->setCurrentIndex(-1);
    m_changing = false;
    SizeListColumns();
}

void TFraArtikelBrowser::SizeListColumns()
{
    // Names and prices whole: the open list is as wide as its columns need.
    auto *view = qobject_cast<QTableView *>(cbxArtikel->view());
    if (!view)
        return;
    view->ensurePolished();
    view->resizeColumnsToContents();
    // Read before the columns are widened; the two SpaceS added here are the ones the next two
    // lines hand out. The scroll bar and frame come on top, so the bar does not cover the prices.
    const int columns = view->columnWidth(0) + view->columnWidth(1) + 2 * KioskLook::SpaceS;
    view->setColumnWidth(0, view->columnWidth(0) + KioskLook::SpaceS);
    view->setColumnWidth(1, view->columnWidth(1) + KioskLook::SpaceS);
    view->setMinimumWidth(columns + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
}

// Empty without a selection. A heading's "ARTGRP" number does not stay selected, since
// IndexChanged empties the box at once.
QString TFraArtikelBrowser::Value() const
{
    const int index = cbxArtikel->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_zeilen.size()))
        return {};
    return m_zeilen[static_cast<std::size_t>(index)].ArtikelNr;
}

// The article is returned together with its catalogue, so it remains valid for the caller after a
// later LoadArtikel has replaced m_katalog.
TArtikelPtr TFraArtikelBrowser::GetArtikel() const
{
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    return TArtikelKatalog::Halten(katalog, katalog->FindArtikel(Value()));
}

bool TFraArtikelBrowser::HasArtikel() const
{
    return !GetArtikel()->IsEmpty();
}

// Headings are skipped, so their numbers cannot be selected. The read-only field takes the name
// from the catalogue, not from the rows, so it can name an article that the filter keeps out of
// the box. A changed index calls OnArtikelChanged through IndexChanged.
bool TFraArtikelBrowser::SelectArtikel(const QString &number)
{
    int found = -1;
    for (std::size_t i = 0; i < m_zeilen.size(); ++i)
        if (!m_zeilen[i].IsHeading() && m_zeilen[i].ArtikelNr == number) {
            found = static_cast<int>(i);
            break;
        }
    cbxArtikel->setCurrentIndex(found);
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    edtArtikel->setText(katalog->FindArtikel(number).Name);
    if (found < 0)
        Clear();
    return found >= 0;
}

// Tries the default of the order's product line, then the catalogue's default. If the group of
// that article is not allowed, the first catalogue article of an allowed group takes its place.
void TFraArtikelBrowser::SelectDefault()
{
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    QString number = m_order ? m_order->ProduktLinie().DefaultArtikel : QString();
    if (number.isEmpty())
        number = katalog->GetDefaultArtikel().Number;
    if (!IsGroupAllowed(katalog->FindArtikel(number).Gruppe().Id)) {
        const TArtikelList &all = katalog->GetArtikelList();
        for (int i = 0; i < all.Count(); ++i)
            if (IsGroupAllowed(all.GetItem(i)->Gruppe().Id)) {
                number = all.GetItem(i)->Number;
                break;
            }
    }
    SelectArtikel(number);
}

// Needs both a selected row and an article found under its number.
void TFraArtikelBrowser::ValidateArtikel(const QString &message)
{
    TGuiValidator::Validate(!Value().isEmpty() && HasArtikel(), cbxArtikel, TMsgDlgType::Warning, message);
}

void TFraArtikelBrowser::Clear()
{
    cbxArtikel->setCurrentIndex(-1);
}

void TFraArtikelBrowser::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    cbxArtikel->setEnabled(enabled);
}

void TFraArtikelBrowser::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    edtArtikel->setVisible(readOnly);
    cbxArtikel->setVisible(!readOnly);
}

void TFraArtikelBrowser::IndexChanged(int index)
{
    if (m_changing)
        return;
    // A heading is no article: choosing one empties the box.
    if (index >= 0 && index < static_cast<int>(m_zeilen.size()) && m_zeilen[static_cast<std::size_t>(index)].IsHeading()) {
        // The flag makes the nested call return at once, so OnArtikelChanged is called one time,
        // after the box is already empty.
        m_changing = true;
        cbxArtikel->setCurrentIndex(-1);
        m_changing = false;
    }
    if (OnArtikelChanged)
        OnArtikelChanged(this);
}

} // namespace pelvaro
