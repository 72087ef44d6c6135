/*
 * Lists one category's products with prices, promotions and quantity tiers, and shows the picture
 * of a product. Fill looks up the articles, prices them through the external calculator or its
 * own, and builds rows whose ProduktId is the product's position in three parallel vectors. The
 * table model holds the rows, the delegate draws and measures them, and the getters go back from
 * the current row through that id to product, article and page article. OnChange runs once at the
 * end of a Fill and then whenever the current row changes. Product pointers are not owned and must
 * live until the next Fill.
 */
#include "ufrapluginpreislisteproduktlist.h"

#include "plugin/common/engine/upluginproduktpreisberechnung.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "gui/utouchscrolling.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "system/platform/uscreenresolution.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTableView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

namespace {

// Rows in their product's shade with light text, the chosen row in the
// highlight colour with window-coloured text, whatever the page's style sheet
// gives other lists. A text longer than its column (a promotion's) wraps onto
// further lines of a taller row instead of being cut.
class ShadeDelegate : public QStyledItemDelegate
{
public:
    ShadeDelegate(int minRow, QObject *parent) : QStyledItemDelegate(parent), m_minRow(minRow) {}
    static constexpr int TextFlags = Qt::TextWordWrap;
    // Row heights come from here: the text is laid out at the column's width less the padding, and
    // the result never falls below the touch height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An empty or very narrow rectangle would give a negative width, so at least 1 is used.
        const int width = std::max(1, option.rect.width() - 2 * KioskLook::SpaceXs);
        const QRect need = option.fontMetrics.boundingRect(QRect(0, 0, width, 100000), TextFlags,
                                                           index.data().toString());
        return {need.width() + 2 * KioskLook::SpaceXs, std::max(m_minRow, need.height() + 2 * KioskLook::SpaceXs)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The active group is used even when the list has no focus, so the chosen row keeps its
        // colour while the customer works elsewhere on the page.
        const QColor background = selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                           : index.data(Qt::BackgroundRole).value<QColor>();
        const QColor text = selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                                     : index.data(Qt::ForegroundRole).value<QColor>();
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->setFont(option.font);
        // The side padding must match the one in sizeHint. A narrower text area here would wrap
        // onto more lines than the row was measured for.
        const QRect r = option.rect.adjusted(KioskLook::SpaceXs, 0, -KioskLook::SpaceXs, 0);
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        painter->drawText(r, align | TextFlags, index.data().toString());
        painter->restore();
    }

private:
    int m_minRow;
};

} // namespace

// ---------------------------------------------------------------- model

int TPluginPreislisteModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TPluginPreislisteModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TPluginPreislisteModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColumnId)
            return row.ProduktId;
        if (index.column() == ColumnBezeichnung)
            return row.Bezeichnung;
        // A missing price shows as an empty cell, while a price of zero is still printed.
        return row.Preis ? Numbers::FormatFloat(QStringLiteral(",0.00;-,0.00"), *row.Preis) : QString();
    case Qt::TextAlignmentRole:
        return index.column() == ColumnPreis ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                             : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // The rows of one product share a shade, the two shades of the
        // station's lists taking turns from product to product.
        return KioskLook::Colour(row.ProduktId % 2 != 0 ? KioskLook::TColourRole::SurfaceAlt
                                                        : KioskLook::TColourRole::Surface);
    case Qt::ForegroundRole:
        return KioskLook::Colour(KioskLook::TColourRole::Text);
    default:
        return {};
    }
}

// Header texts for the columns; the price heading is aligned right to stand over the right-aligned
// prices.
QVariant TPluginPreislisteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColumnId: return QStringLiteral("PRODUKTID");
        case ColumnBezeichnung: return QStringLiteral("Produkt");
        default: return QStringLiteral("Preis / Stk.");
        }
    }
    if (role == Qt::TextAlignmentRole)
        return section == ColumnPreis ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// The reset makes the view drop its current index and row sizes, so a caller has to choose a row
// again afterwards.
void TPluginPreislisteModel::SetRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---------------------------------------------------------------- list

TFraPluginPreislisteProduktList::TFraPluginPreislisteProduktList(QWidget *parent)
    : QWidget(parent), m_own(std::make_unique<TPluginProduktPreisBerechnung>())
{
    setObjectName(QStringLiteral("FraProduktList"));
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    cdsProdukte = new TPluginPreislisteModel(this);
    cdsProdukte->setObjectName(QStringLiteral("cdsProdukte"));
    grdProdukte = new QTableView(this);
    grdProdukte->setObjectName(QStringLiteral("grdProdukte"));
    grdProdukte->setModel(cdsProdukte);
    grdProdukte->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdProdukte->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdProdukte->setSelectionMode(QAbstractItemView::SingleSelection);
    grdProdukte->setShowGrid(false);
    grdProdukte->setSortingEnabled(false);
    grdProdukte->verticalHeader()->hide();
    grdProdukte->verticalHeader()->setDefaultSectionSize(look.minTouch);
    grdProdukte->verticalHeader()->setMinimumSectionSize(look.minTouch);
    // Heights follow the delegate's sizeHint, with the minimum section size above as the lower
    // limit.
    grdProdukte->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With wrapping on, the view passes the column's width along when it asks for a row's height;
    // sizeHint needs that width to count the lines.
    grdProdukte->setWordWrap(true);
    // The columns share the list's width: the price column as wide as its
    // prices, the product column the rest, so nothing needs a sideways scroll.
    grdProdukte->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdProdukte->horizontalHeader()->setSectionsMovable(false);
    grdProdukte->horizontalHeader()->setSectionResizeMode(TPluginPreislisteModel::ColumnBezeichnung,
                                                          QHeaderView::Stretch);
    grdProdukte->horizontalHeader()->setSectionResizeMode(TPluginPreislisteModel::ColumnPreis,
                                                          QHeaderView::ResizeToContents);
    // The id column stays in the model and is merely not shown, which is why current indexes are
    // set in the product column.
    grdProdukte->setColumnHidden(TPluginPreislisteModel::ColumnId, true);
    grdProdukte->setFont(KioskLook::Font(look, KioskLook::TTextRole::Body));
    EnableTouchScrolling(grdProdukte);
    grdProdukte->setItemDelegate(new ShadeDelegate(look.minTouch, grdProdukte));
    // The selected row in the highlight colour with window-coloured text.
    QPalette pal = grdProdukte->palette();
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // The inactive group gets the active colours, so losing the focus does not fade the selection.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    grdProdukte->setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdProdukte);
    // A narrower product column wraps a promotion onto more lines.
    connect(grdProdukte->horizontalHeader(), &QHeaderView::sectionResized, grdProdukte,
            [this] { grdProdukte->resizeRowsToContents(); });
    // This selection model was created by setModel above. Giving the view another model would
    // replace it and leave this connection on the old one.
    connect(grdProdukte->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FocusChanged(); });
    connect(grdProdukte, &QTableView::doubleClicked, this, [this] {
        if (HasSelection() && OnDblClick)
            OnDblClick();
    });
}

TFraPluginPreislisteProduktList::~TFraPluginPreislisteProduktList() = default;

void TFraPluginPreislisteProduktList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void TFraPluginPreislisteProduktList::SetBezeichnungWidth(int width)
{
    // A width that could not be read as a number arrives as 0 and leaves the column as it is.
    if (width <= 0)
        return;
    // The product column stretches over what the price column leaves; the
    // width is where it starts. A header-wide minimum would hold the price
    // column as wide and push it out of sight.
    grdProdukte->setColumnWidth(TPluginPreislisteModel::ColumnBezeichnung, width);
}

void TFraPluginPreislisteProduktList::FocusChanged()
{
    // Choosing the first row during Fill would report a change here, and Fill reports one itself
    // at its end; without this test OnChange would run twice.
    if (m_filling)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    if (OnChange)
        OnChange();
}

// Rebuilds the whole list in one pass. A product is skipped when it is null, belongs to another
// category, has no usable article or is refused by OnFilter; the others get a main row, then their
// promotions, then their tiers.
void TFraPluginPreislisteProduktList::Fill(const std::vector<const TPluginProdukt *> &products,
                                           const QString &categoryId)
{
    m_filling = true;
    struct Reset
    {
        bool &flag;
        // Clears the flag even when the calculator or a callback throws; otherwise later row
        // changes would stay silent.
        ~Reset() { flag = false; }
    } reset{m_filling};
    m_products.clear();
    m_articles.clear();
    m_pageArticles.clear();
    std::vector<TPluginPreislisteModel::Row> rows;
    int first = -1;
    bool added = false;
    TPluginProduktPreisBerechnung *calc = m_external ? m_external : m_own.get();
    for (const TPluginProdukt *product : products) {
        if (!product || product->Category != categoryId)
            continue;
        const TArtikelPtr article = TArtikelRepository::Instance().FindArtikel(product->ArtikelNr);
        if (!article || article->IsEmpty())
            continue;
        TArtikelPtr pageArticle;
        if (!product->ArtikelNrPage.isEmpty()) {
            pageArticle = TArtikelRepository::Instance().FindArtikel(product->ArtikelNrPage);
            // An empty page article counts as none, so the product is priced and tiered like one
            // without pages.
            if (pageArticle && pageArticle->IsEmpty())
                pageArticle.reset();
        }
        bool accept = true;
        // The filter is told whether an earlier product has already been listed, and may set
        // accept to false; without a filter the product is taken.
        if (OnFilter)
            OnFilter(*product, added, accept);
        if (!accept)
            continue;
        // Taken before the push, so the id equals the index in all three vectors. Refused products
        // have left the loop by now, which keeps the ids without gaps and lets the shades
        // alternate by odd and even id.
        const int id = static_cast<int>(m_products.size());
        m_products.push_back(product);
        m_articles.push_back(article);
        // Pushed even when null, since the three vectors must stay the same length.
        m_pageArticles.push_back(pageArticle);
        // The calculator keeps its result in Preis, so it has to be read before the next Execute.
        calc->Execute(*product, *article, 1, pageArticle.get());
        // Products of one article (a book in several sizes) tell themselves
        // apart by their own names.
        const QString name = product->Name.isEmpty() ? article->Name : product->Name;
        TPluginPreislisteModel::Row row{id, name.left(100), std::nullopt};
        // A negative result means there is no price: -1 leaves the cell empty, 0 is kept as a
        // price.
        if (calc->Preis >= 0)
            row.Preis = calc->Preis;
        // Stays -1 when no product was taken, and then no row is made current.
        if (first < 0)
            first = static_cast<int>(rows.size());
        rows.push_back(row);
        // Promotion rows carry no price of their own; the description holds the terms.
        for (const TArtikelAktionsPreis &aktion : article->AktionsPreise())
            rows.push_back({id,
                            (QStringLiteral("Aktion - ") + TPluginProduktPreisBerechnung::GetDescription(aktion)).left(100),
                            std::nullopt});
        if (!pageArticle) {
            // Without a page article the tier prices come straight from the article and the
            // calculator is not asked, not even an external one.
            for (const TArtikelStaffelPreis &tier : article->StaffelPreise()) {
                TPluginPreislisteModel::Row tierRow{id, QStringLiteral("ab %1 Stk.").arg(tier.Minimum), std::nullopt};
                if (tier.Price >= 0)
                    tierRow.Preis = tier.Price;
                rows.push_back(tierRow);
            }
        } else {
            // A product with pages costs, from each quantity at which the
            // article's or the page article's price steps, the book as chosen:
            // its pages at that quantity's page price included.
            std::vector<std::int32_t> steps;
            // Gathers the quantities from both articles. Steps at 1 are left out because the main
            // row already shows the price for one piece.
            for (const TArtikel *priced : {article.get(), pageArticle.get()})
                for (const TArtikelStaffelPreis &tier : priced->StaffelPreise())
                    if (tier.Minimum > 1)
                        steps.push_back(tier.Minimum);
            // Sorted first because unique drops neighbouring duplicates only. Article steps 10 and
            // 50 with page steps 10 and 25 give 10, 50, 10, 25, then 10, 10, 25, 50, and finally
            // the rows for 10, 25 and 50.
            std::sort(steps.begin(), steps.end());
            steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
            for (const std::int32_t minimum : steps) {
                calc->Execute(*product, *article, minimum, pageArticle.get());
                TPluginPreislisteModel::Row tierRow{id, QStringLiteral("ab %1 Stk.").arg(minimum), std::nullopt};
                if (calc->Preis >= 0)
                    tierRow.Preis = calc->Preis;
                rows.push_back(tierRow);
            }
            // Brings the calculator back to the result for one piece, so an external one is not
            // left at the largest step.
            calc->Execute(*product, *article, 1, pageArticle.get());
        }
        added = true;
    }
    cdsProdukte->SetRows(std::move(rows));
    // The rows must be in the model before an index into them can be made. With no rows the reset
    // has already left the list without a selection.
    if (first >= 0)
        grdProdukte->setCurrentIndex(cdsProdukte->index(first, TPluginPreislisteModel::ColumnBezeichnung));
    // Cleared before OnChange, so that a handler which selects another row is heard. OnChange also
    // runs for an empty list, which lets the listener take back what it showed.
    m_filling = false;
    if (OnChange)
        OnChange();
}

bool TFraPluginPreislisteProduktList::HasSelection() const
{
    return grdProdukte->currentIndex().isValid();
}

int TFraPluginPreislisteProduktList::SelectedProduktId() const
{
    const QModelIndex current = grdProdukte->currentIndex();
    if (!current.isValid())
        return -1;
    // The view shows the model directly and unsorted, so the view's row number is also the
    // position in Rows.
    const int id = cdsProdukte->Rows().at(static_cast<std::size_t>(current.row())).ProduktId;
    // During Fill the vectors are emptied before the old rows are replaced, so a row's id can lie
    // beyond their end; that counts as no selection.
    return id >= 0 && id < static_cast<int>(m_products.size()) ? id : -1;
}

const TPluginProdukt *TFraPluginPreislisteProduktList::GetSelectedProdukt() const
{
    const int id = SelectedProduktId();
    return id < 0 ? nullptr : m_products[static_cast<std::size_t>(id)];
}

const TArtikel *TFraPluginPreislisteProduktList::GetSelectedArtikel() const
{
    const int id = SelectedProduktId();
    return id < 0 ? nullptr : m_articles[static_cast<std::size_t>(id)].get();
}

const TArtikel *TFraPluginPreislisteProduktList::GetSelectedPageArtikel() const
{
    const int id = SelectedProduktId();
    // Null has two meanings here: nothing is selected, or the selected product has no page
    // article.
    return id < 0 ? nullptr : m_pageArticles[static_cast<std::size_t>(id)].get();
}

// The id is the position from the last Fill, not a catalogue number, and is void after the next
// one. The main row is found first because it is added before its promotions and tiers; an unknown
// id leaves the selection alone.
void TFraPluginPreislisteProduktList::SelectProdukt(int produktId)
{
    const auto &rows = cdsProdukte->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ProduktId == produktId) {
            grdProdukte->setCurrentIndex(cdsProdukte->index(static_cast<int>(i), TPluginPreislisteModel::ColumnBezeichnung));
            return;
        }
    }
}

QString TFraPluginPreislisteProduktList::GetAktionHint() const
{
    const TArtikel *article = GetSelectedArtikel();
    if (!article || !article->HasAktionsPreise())
        return {};
    // Each description brings its own leading line break, so together with the one ending this
    // heading an empty line separates the two.
    QString hint = QStringLiteral("Für diesen Artikel gilt ein Aktionspreis:\r\n");
    for (const TArtikelAktionsPreis &aktion : article->AktionsPreise())
        hint += QStringLiteral("\r\n") + TPluginProduktPreisBerechnung::GetDescription(aktion);
    return hint;
}

// ---------------------------------------------------------------- preview

void TFraPluginPreislistePreviewController::Show(const TPluginProdukt *product)
{
    // A hidden image is left untouched and m_lastFile with it, so the control has to be visible
    // before Show is called.
    if (!m_image || !m_image->isVisible())
        return;
    QString file;
    if (product) {
        // Products without a preview id of their own use the picture named after their article
        // number.
        const QString id = product->PreviewId.isEmpty() ? product->ArtikelNr : product->PreviewId;
        // The id names a picture in the help folder, nothing outside it.
        const bool plain = !id.isEmpty() && !id.contains(u'/') && !id.contains(u'\\') && id != QLatin1String("..")
                           && id != QLatin1String(".");
        if (plain)
            file = TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcArtikelImage).replace(
                QStringLiteral("%s"), id);
    }
    // Covers no product, an id that was refused and a picture that does not exist.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        m_image->clear();
    } else if (file != m_lastFile) {
        // Reached only for a file other than the last one, which spares decoding when the customer
        // moves between rows of one product. The picture is fitted into the control without
        // distortion: 800 by 600 in a control of 200 by 200 becomes 200 by 150.
        QImageReader reader(file);
        // Applies the orientation stored in the picture, so photos taken upright do not lie on
        // their side.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull())
            m_image->clear();
        else
            m_image->setPixmap(QPixmap::fromImage(picture.scaled(m_image->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation)));
    }
    // Remembered after clearing too. Going from one product to none and back stores an empty name
    // in between, so the picture is loaded again.
    m_lastFile = file;
}

} // namespace pelvaro
