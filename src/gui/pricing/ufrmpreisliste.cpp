/*
 * Shows the catalogue as a price list grouped by article group, under the dealer's address.
 * LoadArtikel turns articles, promotions and tier prices into flat rows, sorts and shades them and
 * stores them in m_zeilen; Fill then builds the tree from these rows. Each tree row below a
 * heading carries its index into m_zeilen, which is how btnDetailsClick finds the article for the
 * details page. The rows should be loaded before the dialog is shown, because the window is fitted
 * to the longest description in the show event.
 */
#include "ufrmpreisliste.h"

#include "business/catalogue/uartikel.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/ufrmhelp.h"
#include "gui/utouchscrolling.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace pelvaro {

namespace {
// The values are the tree's column numbers and must match the order of the header labels and the
// count of 4 set in the constructor.
enum Column { ColNr = 0, ColBezeichnung = 1, ColPreis = 2, ColInfo = 3 };
// Holds a row's index into m_zeilen, stored in column ColNr. Group headings have no such data,
// which marks them as not being articles.
constexpr int kZeileRole = Qt::UserRole + 1;
} // namespace

// Takes the colour apart with red in the lowest byte, the reverse of the order in QRgb. kGruppe,
// 2280703, is 0x22CCFF and so gives red 255, green 204, blue 34.
QColor TFrmPreisliste::WindowsColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TFrmPreisliste::TFrmPreisliste(QWidget *parent, const QString &detailsFolder)
    : TKioskDialog(parent, QStringLiteral("Preisliste"))
    , m_details(detailsFolder)
{
    setObjectName(QStringLiteral("FrmPreisliste"));
    // Loaded before any rows are built, since LoadArtikel asks m_details for the "i" mark of an
    // article.
    m_details.Load();
    const KioskLook::TScreenLook &look = Look();

    auto *address = new QGridLayout;
    address->setHorizontalSpacing(KioskLook::SpaceS);
    address->setVerticalSpacing(0);
    address->addWidget(new QLabel(QStringLiteral("Händler:"), this), 0, 0, Qt::AlignTop);
    lblName = new QLabel(this);
    lblZusatz = new QLabel(this);
    lblStrasse = new QLabel(this);
    lblLandPLZOrt = new QLabel(this);
    int row = 0;
    for (QLabel *l : {lblName, lblZusatz, lblStrasse, lblLandPLZOrt})
        address->addWidget(l, row++, 1);
    address->setColumnStretch(1, 1);
    Body()->addLayout(address);

    lblName->setObjectName(QStringLiteral("lblName"));
    lblZusatz->setObjectName(QStringLiteral("lblZusatz"));
    lblStrasse->setObjectName(QStringLiteral("lblStrasse"));
    lblLandPLZOrt->setObjectName(QStringLiteral("lblLandPLZOrt"));
    if (TApplicationSettings::HasInstance()) {
        const THaendler &h = TApplicationSettings::Instance().UserSettings().Haendler();
        lblName->setText(h.Name);
        lblZusatz->setText(h.Name2);
        lblStrasse->setText(h.Street);
        // With both parts empty the text is still one blank, which is why the visibility check
        // below trims before it tests.
        lblLandPLZOrt->setText(h.Zip + u' ' + h.City);
    }
    // Empty address lines take no room.
    for (QLabel *l : {lblName, lblZusatz, lblStrasse, lblLandPLZOrt})
        l->setVisible(!l->text().trimmed().isEmpty());

    grdArtikel = new QTreeWidget(this);
    grdArtikel->setObjectName(QStringLiteral("grdArtikel"));
    grdArtikel->setColumnCount(4);
    grdArtikel->setHeaderLabels({QStringLiteral("ArtikelNr"), QStringLiteral("Bezeichnung"), QStringLiteral("Preis"), QString()});
    grdArtikel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArtikel->setSortingEnabled(false);
    // Groups always stand open: no arrows to hit.
    grdArtikel->setRootIsDecorated(false);
    // This bars the user from folding a group; expandAll in Fill still works, as it is a call from
    // code.
    grdArtikel->setItemsExpandable(false);
    grdArtikel->setIndentation(0);
    grdArtikel->setTextElideMode(Qt::ElideNone);
    grdArtikel->setStyleSheet(KioskLook::ListStyleSheet(look)
                              + QStringLiteral("QHeaderView::section { font-size: %1px; }")
                                    .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Small)));
    grdArtikel->setItemDelegate(new TKioskRowDelegate(look.minTouch, grdArtikel));
    grdArtikel->header()->setSectionsMovable(false);
    // A tree's header stretches its last section by default, which would widen the narrow info
    // column instead of the description.
    grdArtikel->header()->setStretchLastSection(false);
    grdArtikel->header()->setSectionResizeMode(ColNr, QHeaderView::ResizeToContents);
    grdArtikel->header()->setSectionResizeMode(ColBezeichnung, QHeaderView::Stretch);
    grdArtikel->header()->setSectionResizeMode(ColPreis, QHeaderView::ResizeToContents);
    grdArtikel->header()->setSectionResizeMode(ColInfo, QHeaderView::Fixed);
    grdArtikel->setColumnWidth(ColInfo, look.minTouch);
    grdArtikel->header()->setMinimumSectionSize(look.minTouch);
    EnableTouchScrolling(grdArtikel);
    connect(grdArtikel, &QTreeWidget::itemDoubleClicked, this, [this] { btnDetailsClick(); });
    Body()->addWidget(grdArtikel, 1);

    btnDetails = AddButton(QStringLiteral("Info"), KioskLook::TColourRole::Action, QStringLiteral("btnDetails"));
    btnClose = AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Neutral, QStringLiteral("btnClose"));
    EvenButtonWidths();
    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    const QRect area = AreaFor(this);
    // The full height less the margins; the width is half the area but at least 760, so an area
    // 1280 wide gives 760 and one 1920 wide gives 960.
    resize(std::min(area.width() - 2 * look.pageMargin, std::max(760, area.width() / 2)),
           area.height() - 2 * look.pageMargin);
}

// The fit needs the real width of the description column, so it waits until the window is being
// shown. Rows loaded while the dialog is open are not measured until the next show event.
void TFrmPreisliste::showEvent(QShowEvent *event)
{
    TKioskDialog::showEvent(event);
    FitDescriptions();
}

void TFrmPreisliste::FitDescriptions()
{
    // A promotion's text is the longest; it is never cut, so the window grows
    // by what the widest description lacks, up to the screen's margins.
    const QFontMetrics fm(grdArtikel->font());
    // The column's width less a gap of SpaceS on either side is what the text can use.
    const int room = grdArtikel->header()->sectionSize(ColBezeichnung) - 2 * KioskLook::SpaceS;
    int lack = 0;
    // Headings are skipped, as their text spans the row and does not depend on the description
    // column. With a room of 384 and texts of 300 and 450 pixels, lack becomes 66.
    for (QTreeWidgetItemIterator it(grdArtikel); *it; ++it) {
        const QModelIndex index = grdArtikel->indexFromItem(*it);
        if (!grdArtikel->isFirstColumnSpanned(index.row(), index.parent()))
            lack = std::max(lack, fm.horizontalAdvance((*it)->text(ColBezeichnung)) - room);
    }
    if (lack <= 0)
        return;
    const QRect area = AreaFor(this);
    const int margin = Look().pageMargin;
    // The description column is the one that stretches, so added window width goes to it. The
    // window only grows here; at the limit it keeps its size.
    const int wide = std::min(area.width() - 2 * margin, width() + lack);
    if (wide > width()) {
        resize(wide, height());
        Centre(this);
    }
}

// Rows keep the number kHell or kDunkel as a marker, and the drawn colour comes from the palette.
// A value other than kDunkel gets the lighter role.
QColor TFrmPreisliste::ShadeColour(int schattierung)
{
    // The two surface shades of the palette, alternating by article, so that the
    // rows of one article stand together.
    return KioskLook::Colour(schattierung == kDunkel ? KioskLook::TColourRole::SurfaceAlt
                                                     : KioskLook::TColourRole::Surface);
}

QColor TFrmPreisliste::GroupColour()
{
    return WindowsColor(kGruppe);
}

TFrmPreisliste::~TFrmPreisliste() = default;

// Puts the interval before the reduction: interval 3 with a value of 10 as aprProzent reads "jedes
// 3. Stück: 10% Nachlass ", with the blank at its end. A kind outside the three cases leaves just
// the interval part.
QString TFrmPreisliste::AktionText(const TArtikelAktionsPreis &aktion)
{
    QString text;
    if (aktion.Interval == 1)
        text = QStringLiteral("für jedes Stück: ");
    else if (aktion.Interval >= 2)
        text = QStringLiteral("jedes %1. Stück: ").arg(aktion.Interval);
    else
        throw Exception(Format("Unsupported value %d for AAktion.Intervall", aktion.Interval));
    switch (aktion.Kind) {
    case TArtikelAktionsPreisReduzierung::aprProzent:
        text += Numbers::FormatN(aktion.Value, 0) + QStringLiteral("% Nachlass ");
        break;
    case TArtikelAktionsPreisReduzierung::aprWert:
        text += QStringLiteral("EUR %1 Abzug vom Stückpreis").arg(Numbers::FormatN(aktion.Value));
        break;
    case TArtikelAktionsPreisReduzierung::aprBetrag:
        text += QStringLiteral("EUR %1 statt Stückpreis").arg(Numbers::FormatN(aktion.Value));
        break;
    default: break;
    }
    return text;
}

// Walks the text once with two flags: quoted while inside quotes, where commas and blanks are
// ordinary characters, and inItem once an item has begun. The text 1,"a b",,2 gives the three
// items 1, a b and 2, because separators in a row add no empty item.
QStringList TFrmPreisliste::SplitCommaText(const QString &text)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool inItem = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote character; the second is
                // skipped so that it does not close the item.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            // Marks the item as begun even if nothing follows, so a pair of quotes with nothing
            // between them yields one empty item.
            inItem = true;
        } else if (c == u',' || c.isSpace()) {
            if (inItem)
                out << current;
            current.clear();
            inItem = false;
        } else {
            current += c;
            inItem = true;
        }
    }
    // The last item has no separator after it. One whose closing quote is missing is added here
    // too.
    if (inItem)
        out << current;
    return out;
}

// Passes a list in every case, so an empty text shows no articles, unlike a call of LoadArtikel
// without an argument.
void TFrmPreisliste::LoadArtikelCommaText(const QString &commaText)
{
    LoadArtikel(SplitCommaText(commaText));
}

void TFrmPreisliste::LoadArtikel(const std::optional<QStringList> &numbers)
{
    m_katalog = TArtikelKatalog::Aktuell();
    // The rows are collected in a local vector; if AktionText throws, m_zeilen and the grid keep
    // their former content.
    std::vector<TPreislisteZeile> zeilen;
    QSet<QString> wanted;
    if (numbers)
        for (const QString &n : *numbers)
            wanted.insert(n.toLower());

    const TArtikelList &list = m_katalog->GetArtikelList();
    for (int i = 0; i < list.Count(); ++i) {
        const TArtikel &a = *list.GetItem(i);
        if (numbers && !wanted.contains(a.Number.toLower()))
            continue;
        // Group and master position are copied into the article's promotion and tier rows as well,
        // so that sorting and shading treat them as one block.
        TPreislisteZeile base;
        base.Gruppe = a.Gruppe().Id;
        base.GruppeBez = a.Gruppe().Name;
        base.ArtikelIdx = i + 1;

        TPreislisteZeile line = base;
        line.ArtikelNr = a.Number;
        line.Bezeichnung = a.Name;
        // A negative price leaves the price cell blank, while a price of 0 is shown.
        if (a.Price >= 0)
            line.Preis = a.Price;
        if (m_details.HasDetails(a.Number))
            line.ArtikelInfo = QStringLiteral("i");
        zeilen.push_back(line);
        for (const TArtikelAktionsPreis &p : a.AktionsPreise()) {
            TPreislisteZeile z = base;
            z.Bezeichnung = QStringLiteral("AKTION - ") + AktionText(p);
            zeilen.push_back(z);
        }
        for (const TArtikelStaffelPreis &t : a.StaffelPreise()) {
            TPreislisteZeile z = base;
            z.Bezeichnung = QStringLiteral("ab %1 Stk.").arg(t.Minimum);
            z.Preis = t.Price;
            zeilen.push_back(z);
        }
    }
    // The table's index: group id as text, then master order (rows of one
    // article keep the order they were added in).
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const TPreislisteZeile &l, const TPreislisteZeile &r) {
        // Ids compare as text, so group "10" comes before group "2".
        if (l.Gruppe != r.Gruppe)
            return l.Gruppe < r.Gruppe;
        return l.ArtikelIdx < r.ArtikelIdx;
    });
    // Shades alternate per article within a group, the lighter one first.
    QString gruppe;
    int lastIdx = -1;
    int count = 0;
    for (TPreislisteZeile &z : zeilen) {
        // The test for count 0 lets the first row in even if its group id is empty and thus equal
        // to the initial gruppe.
        if (z.Gruppe != gruppe || count == 0) {
            gruppe = z.Gruppe;
            count = 0;
            lastIdx = -1;
        }
        // Counts articles, not rows. If a group holds an article with two promotions and then a
        // plain one, the first three rows have count 1 and get kHell, the fourth has count 2 and
        // gets kDunkel.
        if (z.ArtikelIdx != lastIdx) {
            ++count;
            lastIdx = z.ArtikelIdx;
        }
        z.Schattierung = (count % 2 == 1) ? kHell : kDunkel;
    }
    m_zeilen = std::move(zeilen);
    Fill();
}

// Relies on m_zeilen being sorted by group: a heading is made whenever the id changes, so
// scattered rows of one group would get several headings.
void TFrmPreisliste::Fill()
{
    grdArtikel->clear();
    QTreeWidgetItem *group = nullptr;
    QString groupId;
    QFont bold = grdArtikel->font();
    bold.setBold(true);
    QFont info = bold;
    info.setItalic(true);
    for (std::size_t i = 0; i < m_zeilen.size(); ++i) {
        const TPreislisteZeile &z = m_zeilen[i];
        if (!group || z.Gruppe != groupId) {
            groupId = z.Gruppe;
            group = new QTreeWidgetItem(grdArtikel);
            // The group's name where the master holds the group, else its id.
            const TArtikelGruppe *g = m_katalog ? m_katalog->FindGruppe(z.Gruppe) : nullptr;
            group->setText(ColNr, g ? g->Name : z.Gruppe.trimmed());
            // Spanning is a setting of the view, so the item must already belong to the tree, as
            // it does through its constructor.
            group->setFirstColumnSpanned(true);
            group->setFont(ColNr, bold);
            // Enabled but not selectable: a heading cannot be picked like an article row.
            group->setFlags(Qt::ItemIsEnabled);
            for (int c = 0; c < 4; ++c) {
                group->setBackground(c, GroupColour());
                group->setForeground(c, KioskLook::Colour(KioskLook::TColourRole::TextOnLight));
            }
        }
        auto *item = new QTreeWidgetItem(group);
        item->setData(ColNr, kZeileRole, int(i));
        item->setText(ColNr, z.ArtikelNr);
        item->setText(ColBezeichnung, z.Bezeichnung);
        if (z.Preis)
            item->setText(ColPreis, Numbers::FormatFloat(QStringLiteral(",0.00"), *z.Preis));
        item->setTextAlignment(ColPreis, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColInfo, z.ArtikelInfo);
        item->setTextAlignment(ColInfo, Qt::AlignCenter);
        for (int c = 0; c < 4; ++c) {
            item->setBackground(c, ShadeColour(z.Schattierung));
            item->setForeground(c, KioskLook::Colour(KioskLook::TColourRole::Text));
        }
        // Prices as everywhere on the station: bold, in the price colour.
        item->setForeground(ColPreis, KioskLook::Colour(KioskLook::TColourRole::Price));
        item->setFont(ColPreis, bold);
        if (!z.ArtikelInfo.isEmpty()) {
            item->setBackground(ColInfo, KioskLook::Colour(KioskLook::TColourRole::Action));
            item->setForeground(ColInfo, KioskLook::Colour(KioskLook::TColourRole::Text));
            item->setFont(ColInfo, info);
        }
    }
    // New items start folded, and the user has no way to open them, so this must follow the
    // filling.
    grdArtikel->expandAll();
    if (grdArtikel->topLevelItemCount() > 0)
        grdArtikel->setCurrentItem(grdArtikel->topLevelItem(0));
}

// Serves the button and the double click. Headings, promotion and tier rows, and articles without
// a details file end in a silent return.
void TFrmPreisliste::btnDetailsClick()
{
    const QTreeWidgetItem *item = grdArtikel->currentItem();
    if (!item)
        return;
    const QVariant index = item->data(ColNr, kZeileRole);
    if (!index.isValid())
        return;
    // The stored index fits because LoadArtikel refills the tree whenever it replaces m_zeilen.
    const TPreislisteZeile &z = m_zeilen.at(static_cast<std::size_t>(index.toInt()));
    if (z.ArtikelNr.isEmpty())
        return;
    const QString file = m_details.GetDetailsFile(z.ArtikelNr);
    if (file.isEmpty())
        return;
    TFrmHelp help(this);
    help.ShowHelp(THelpContext::hcArtikelnummer, file);
}

} // namespace pelvaro
