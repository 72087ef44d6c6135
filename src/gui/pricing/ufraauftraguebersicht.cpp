/*
 * Shows the totals of an order in a grid and collects surface, voucher and customer address before
 * the order goes on. ShowTask and AuftragChanged refresh a percent voucher and then call
 * UpdatePrices, which checks the prices, keeps the savings line in step and hands new statistics
 * to the grid's model. Next runs CheckBeforeNext, where a failed requirement leaves by an
 * exception, so OnNext is called after all checks have passed. In the surface box index 0 is matt
 * and 1 is gloss, an order several methods depend on.
 */
#include "ufraauftraguebersicht.h"

#include "gui/skin/ukiosklook.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistikmodel.h"
#include "business/order/uauftraguploadposition.h"
#include "business/order/ugutschein.h"
#include "business/pricing/uauftraggutscheinerroranalyzer.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uversionsettings.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftraguploadvorhersage.h"
#include "gui/imaging/ufrmimagecutter.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufracommanddispatcher.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "gui/utouchscrolling.h"
#include "gui/umessagedlg.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "gui/ukioskerrordlg.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIdentityProxyModel>
#include <QScopedValueRollback>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <cmath>

namespace pelvaro {

namespace {

using F = TAuftragStatistikTabelle;

// Guards the two hooks below, which are shared by all pages. Users copy a hook under the lock and
// call it after releasing it, so a hook may itself set a hook without blocking on this mutex.
QMutex g_hookMutex;
std::function<void(const QString &, int)> g_warningHook;
std::function<void(TAuftrag &)> g_cutterRunner;

// The grid's columns over the totals model: captions, amounts as ",0.00".
class TUebersichtProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case F::ARTIKEL: return QStringLiteral("Format");
            case F::PREIS: return QStringLiteral("Preis");
            case F::ANZAHL: return QStringLiteral("Anzahl");
            case F::PREISGESAMT: return QStringLiteral("Gesamt");
            default: break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The amount is read through the edit role as a raw number and formatted here. A cell
        // without a value stays blank instead of showing a zero.
        if (role == Qt::DisplayRole && (index.column() == F::PREIS || index.column() == F::PREISGESAMT)) {
            const QVariant raw = QIdentityProxyModel::data(index, Qt::EditRole);
            if (!raw.isValid())
                return {};
            return Numbers::FormatFloat(QStringLiteral(",0.00"), raw.toDouble());
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The overview's commands: "next", "previous" for layouts that bind them.
class TUebersichtCommands : public TFraCommandDispatcher
{
public:
    explicit TUebersichtCommands(TFraAuftragUebersicht *page) : m_page(page) {}
    QString ClassName() const override { return QStringLiteral("TUebersichtCommands"); }
    void CommandClick(QObject *, const QString &command, const QStringList &) override
    {
        HandleCommand(command, QStringLiteral("next"), [this](TFraCommandDispatcher *) { m_page->Next(); });
        HandleCommand(command, QStringLiteral("previous"), [this](TFraCommandDispatcher *) { m_page->Previous(); });
    }

private:
    TFraAuftragUebersicht *m_page;
};

// Being last is not enough: the row must also have category "9", so a model without a total row
// gets no bold last line.
bool IsTotalRow(const QModelIndex &index)
{
    return index.model() && index.row() == index.model()->rowCount() - 1
           && index.model()->index(index.row(), F::KATEGORIE).data(Qt::EditRole).toString() == QLatin1String("9");
}

} // namespace

// Draws the total row bold, voucher rows red while the voucher does not apply
// and the information symbol beside promotion prices.
class TUebersichtDelegate : public QStyledItemDelegate
{
public:
    TUebersichtDelegate(TFraAuftragUebersicht *page) : QStyledItemDelegate(page), m_page(page) {}

    // Used by painting and by sizeHint alike, so a bold total is also measured in bold. The
    // voucher is analysed for cells whose text begins with "Gutschein", as the text test comes
    // first.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (IsTotalRow(index)) {
            option->font.setBold(true);
            option->backgroundBrush = KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt);
            option->palette.setColor(QPalette::Text, KioskLook::Colour(KioskLook::TColourRole::Text));
        } else if (option->text.startsWith(QLatin1String("Gutschein")) && m_page->GutscheinHasErrors()) {
            // Red that reads on the dark list (pure red stays below 4.5:1 there).
            option->palette.setColor(QPalette::Text, KioskLook::Colour(KioskLook::TColourRole::Warning));
        }
    }

    // An article's name that does not fit its cell wraps: the row grows by the
    // lines it needs (the cell's padding of the page's style sheet taken off).
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The other columns do not wrap, and without a cell width there is nothing to wrap
        // against.
        if (index.column() != F::ARTIKEL || option.rect.width() <= 0)
            return size;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int width = std::max(1, option.rect.width() - 2 * KioskLook::SpaceS - 4);
        // The rectangle is practically unlimited in height, so the width alone decides where lines
        // break, and the resulting height covers all of them.
        const int lines = QFontMetrics(opt.font)
                              .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, opt.text)
                              .height();
        size.setHeight(std::max(size.height(), lines + KioskLook::SpaceS));
        return size;
    }

    // For a promotion price the style draws the cell without text, then the symbol goes to the
    // left and the amount to the right. Other cells, and every cell when the symbol could not be
    // loaded, are painted the normal way.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool aktion = index.column() == F::PREIS
                            && index.model()->index(index.row(), F::PREISAKTION).data(Qt::EditRole).toBool();
        const QImage &symbol = m_page->InfoSymbol();
        if (!aktion || symbol.isNull()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
        const QRect r = option.rect;
        painter->drawImage(QPoint(r.left() + 5, r.top() + (r.height() - symbol.height()) / 2), symbol);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        // The text area begins after the symbol: 5 pixels of margin, its width and 2 more, so a
        // symbol of 16 pixels gives an offset of 23.
        painter->drawText(r.adjusted(5 + symbol.width() + 2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }

private:
    TFraAuftragUebersicht *m_page;
};

// The totals grid: its last row, the order's total, stands below the other
// rows in a row of its own that never scrolls, so it is in view however many
// lines the order has; the rows above it scroll.
class TUebersichtGrid : public QTableView
{
public:
    explicit TUebersichtGrid(QWidget *parent) : QTableView(parent)
    {
        m_gesamt = new QTableView(this);
        m_gesamt->setObjectName(QStringLiteral("grdUebersichtGesamt"));
        m_gesamt->horizontalHeader()->hide();
        m_gesamt->verticalHeader()->hide();
        m_gesamt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_gesamt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_gesamt->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_gesamt->setSelectionMode(QAbstractItemView::NoSelection);
        m_gesamt->setFocusPolicy(Qt::NoFocus);
        m_gesamt->setFrameShape(QFrame::NoFrame);
        m_gesamt->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Whenever a column of the main grid changes its width, the total's row is laid out again
        // so that its figures stay below their captions.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Layout(); });
        connect(horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { Layout(); });
    }

    QTableView *Gesamt() const { return m_gesamt; }

    // Takes the grid's model, delegate, look and columns for the total's row.
    void Attach()
    {
        // Model, delegate, font, style sheet and hidden columns are taken as they are at this
        // moment, so Attach has to follow their setup. It is meant for one call: a second one
        // would add the connections below again.
        m_gesamt->setModel(model());
        m_gesamt->setItemDelegate(itemDelegate());
        m_gesamt->setFont(font());
        m_gesamt->setStyleSheet(styleSheet());
        m_gesamt->setWordWrap(wordWrap());
        m_gesamt->setTextElideMode(textElideMode());
        m_gesamt->viewport()->setMouseTracking(true);
        for (int c = 0; c < model()->columnCount(); ++c)
            m_gesamt->setColumnHidden(c, isColumnHidden(c));
        QAbstractItemModel *m = model();
        connect(m, &QAbstractItemModel::modelReset, this, [this] { Rows(); });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this] { Rows(); });
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { Rows(); });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { Rows(); });
        // Changed data leaves the number of rows alone, so the total stays the same row and a new
        // layout is enough. The other signals may move the last row and go through Rows.
        connect(m, &QAbstractItemModel::dataChanged, this, [this] { Layout(); });
        Rows();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTableView::resizeEvent(event);
        Layout();
    }
    void changeEvent(QEvent *event) override
    {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            Layout();
    }

private:
    // Splits the rows between the two views of one model. With five rows the grid shows 0 to 3 and
    // the lower view shows 4; after a change in the number of rows the former last row has to
    // appear in the grid again.
    void Rows()
    {
        const int rows = model() ? model()->rowCount() : 0;
        for (int r = 0; r < rows; ++r) {
            setRowHidden(r, r == rows - 1);
            m_gesamt->setRowHidden(r, r != rows - 1);
        }
        Layout();
    }

    void Layout()
    {
        // Setting the margins and the row's place resizes the view again.
        if (m_laying || !model() || m_gesamt->model() != model())
            return;
        // Restores the flag at the end of the method, whichever way it ends.
        const QScopedValueRollback<bool> laying(m_laying, true);
        // The skin sets the grid's font after it was made.
        if (m_gesamt->font() != font())
            m_gesamt->setFont(font());
        const int rows = model()->rowCount();
        QHeaderView *header = horizontalHeader();
        QHeaderView *own = m_gesamt->horizontalHeader();
        // The main header shows its columns in a moved order, so the visual position is copied as
        // well as the width. With widths alone the total's figures could stand under the wrong
        // caption.
        for (int c = 0; c < model()->columnCount(); ++c) {
            if (own->visualIndex(c) != header->visualIndex(c))
                own->moveSection(own->visualIndex(c), header->visualIndex(c));
            m_gesamt->setColumnWidth(c, columnWidth(c));
        }
        int height = 0;
        if (rows > 0) {
            // Measured after the column widths are set, because a wrapped text needs more height
            // in a narrower column. A row of 30 pixels in a view without a frame gives 30 + 1 + 0
            // = 31.
            m_gesamt->resizeRowToContents(rows - 1);
            // The row, its grid line and the view's frame.
            height = m_gesamt->rowHeight(rows - 1) + 1 + 2 * m_gesamt->frameWidth();
        }
        m_margin = height;
        // Applies the new margin; the override below reads m_margin.
        updateGeometries();
    }

    // The table sets the viewport's margins for its headers here: the total's
    // row takes its own below them.
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        // Setting the margins can resize the viewport and lead back into this method. The flag
        // ends the nested call before it places the row again.
        if (m_placing)
            return;
        const QScopedValueRollback<bool> placing(m_placing, true);
        const QMargins margins = viewportMargins();
        const int bottom = std::max(m_margin, 0);
        if (margins.bottom() != bottom)
            setViewportMargins(margins.left(), margins.top(), margins.right(), bottom);
        const QRect port = viewport()->geometry();
        // QRect::bottom() is the last pixel inside the rectangle: a viewport from 40 with height
        // 200 ends at 239, so the total's row starts at 240.
        m_gesamt->setGeometry(port.left(), port.bottom() + 1, port.width(), bottom);
        m_gesamt->setVisible(bottom > 0);
    }

    QTableView *m_gesamt;
    // Stays -1 until the first Layout with a model; updateGeometries then reserves no room and
    // keeps the total's view hidden.
    int m_margin = -1;
    bool m_laying = false;
    bool m_placing = false;
};

TFraAuftragUebersicht::TFraAuftragUebersicht(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraAuftragUebersicht"));
    SkinFile = QStringLiteral("layout_uebersicht.xml");

    // The grid reads from the proxy, which reads from this model. UpdatePrices fills the model,
    // and the proxy changes captions and number formats without touching the values.
    m_model = new TAuftragStatistikModel(this);
    auto *proxy = new TUebersichtProxy(this);
    proxy->setSourceModel(m_model);
    auto *grid = new TUebersichtGrid(this);
    grdUebersicht = grid;
    grdUebersicht->setObjectName(QStringLiteral("grdUebersicht"));
    grdUebersicht->setModel(proxy);
    grdUebersicht->setItemDelegate(new TUebersichtDelegate(this));
    grdUebersicht->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUebersicht->setSelectionMode(QAbstractItemView::NoSelection);
    grdUebersicht->setFocusPolicy(Qt::NoFocus);
    grdUebersicht->setSortingEnabled(false);
    grdUebersicht->verticalHeader()->hide();
    grdUebersicht->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdUebersicht->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdUebersicht->setFont(QFont(QStringLiteral("Tahoma"), 13));
    // Hidden, but still in the model: the delegate, IsTotalRow and HintAt read these fields from
    // the row.
    for (int c : {int(F::KATEGORIE), int(F::ARTIKELNO), int(F::PREISAKTION)})
        grdUebersicht->setColumnHidden(c, true);
    // Format, Preis, Anzahl, Gesamt
    QHeaderView *header = grdUebersicht->horizontalHeader();
    // Only the visual order moves. Logical column numbers stay, so the F constants keep working in
    // the delegate, the proxy and HintAt.
    header->moveSection(header->visualIndex(F::ANZAHL), header->visualIndex(F::PREIS) + 1);
    header->setSectionResizeMode(F::ARTIKEL, QHeaderView::Stretch);
    for (int c : {int(F::PREIS), int(F::ANZAHL), int(F::PREISGESAMT)}) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // The totals as wide as their header or figures need, so the article's
    // column keeps room for its caption where the grid is narrow (1366x768).
    header->setMinimumSectionSize(64);
    grdUebersicht->setStyleSheet(QStringLiteral("QAbstractItemView::item { padding: 0px %1px; }"
                                                "QHeaderView::section { padding-left: %1px; padding-right: %1px; }")
                                     .arg(KioskLook::SpaceXs));
    // An article's name wraps in its row instead of ending in "…" where the
    // totals are narrow (the smaller screens).
    grdUebersicht->setWordWrap(true);
    grdUebersicht->setTextElideMode(Qt::ElideNone);
    // Row heights come from the delegate's sizeHint, which is what lets a wrapped article name
    // make its row taller.
    grdUebersicht->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Without tracking, mouse moves arrive while a button is held, and the hints in eventFilter
    // would not follow a free pointer.
    grdUebersicht->viewport()->setMouseTracking(true);
    grdUebersicht->viewport()->installEventFilter(this);
    // The lines below the fold (a fee, the savings) come into view by a swipe.
    EnableTouchScrolling(grdUebersicht);
    // Comes last in the grid's setup, since it copies the columns, font and style sheet set above.
    grid->Attach();

    cbxOberflaeche = new QComboBox(this);
    cbxOberflaeche->setObjectName(QStringLiteral("cbxOberflaeche"));
    chkCutImage = new QCheckBox(QStringLiteral("Bilder in 2:3 Format konvertieren"), this);
    chkCutImage->setObjectName(QStringLiteral("chkCutImage"));

    edtGutschein = new QLineEdit(this);
    edtGutschein->setObjectName(QStringLiteral("edtGutschein"));
    // 6 to 24 digits, letters or hyphens; an unfinished code may stand.
    edtGutschein->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z-]{0,24}")), edtGutschein));

    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtKundeName = edit("edtKundeName");
    edtKundeStrasse = edit("edtKundeStrasse");
    edtKundePlz = edit("edtKundePlz");
    edtKundeOrt = edit("edtKundeOrt");
    cbxKundeLand = new QComboBox(this);
    cbxKundeLand->setObjectName(QStringLiteral("cbxKundeLand"));
    // Without application settings the country list stays empty.
    if (TApplicationSettings::HasInstance())
        cbxKundeLand->addItems(TApplicationSettings::Instance().VersionSettings().Countries);

    m_commands = std::make_unique<TUebersichtCommands>(this);
    m_commands->AddTask(this);
}

TFraAuftragUebersicht::~TFraAuftragUebersicht() = default;

// Takes the place of the voucher warning's dialogs; an empty function brings them back.
void TFraAuftragUebersicht::SetGutscheinWarningHook(std::function<void(const QString &, int)> hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_warningHook = std::move(hook);
}

// Takes the place of the image cutter window in CheckBeforeNext; an empty function brings it back.
void TFraAuftragUebersicht::SetImageCutterRunner(std::function<void(TAuftrag &)> runner)
{
    QMutexLocker lock(&g_hookMutex);
    g_cutterRunner = std::move(runner);
}

// SetGutscheinVisible looks up the three voucher controls by the same names, so a renamed one has
// to change in both places.
void TFraAuftragUebersicht::CreateSkinControls()
{
    AddSkinButton(QStringLiteral("btnNext"), [this](TSkinGuiControl *) { Next(); });
    AddSkinButton(QStringLiteral("btnPrevious"), [this](TSkinGuiControl *) { Previous(); });
    AddSkinButton(QStringLiteral("btnBildZuschnittInfo"), [this](TSkinGuiControl *) { btnBildZuschnittInfoClick(); });
    AddSkinButton(QStringLiteral("btnBonAdd"), [this](TSkinGuiControl *) { btnBonAddClick(); });
    AddSkinButton(QStringLiteral("btnBonDelete"), [this](TSkinGuiControl *) { btnBonDeleteClick(); });
    AddSkinButtonWithoutFrame(QStringLiteral("lblGutschein"));
}

void TFraAuftragUebersicht::Initialize()
{
    TFraAuftragTask::Initialize();
    // Loaded before SetGutscheinVisible below, which searches the paint box for the skin's
    // controls.
    LoadSkin();
    cbxOberflaeche->clear();
    // The sequence matters: PresetOberflaeche and CheckBeforeNext read index 0 as matt and 1 as
    // gloss. Gloss is preselected.
    cbxOberflaeche->addItem(TOberflaeche::Matt()->GetBezeichnung());
    cbxOberflaeche->addItem(TOberflaeche::Glanz()->GetBezeichnung());
    cbxOberflaeche->setCurrentIndex(1);
    const bool bon = TApplicationSettings::HasInstance() && TApplicationSettings::Instance().VersionSettings().Bon;
    SetGutscheinVisible(bon);
    edtGutschein->clear();
}

// Returns the inputs to their starting state, so that the next order does not begin with the
// surface, voucher code or address of this one.
void TFraAuftragUebersicht::AuftragReleasing(TAuftrag *order)
{
    TFraAuftragTask::AuftragReleasing(order);
    // The box has its two entries once Initialize has run; before that there is no index 1 to
    // select.
    if (cbxOberflaeche->count() > 1)
        cbxOberflaeche->setCurrentIndex(1);
    edtGutschein->clear();
    for (QLineEdit *e : {edtKundeName, edtKundeStrasse, edtKundePlz, edtKundeOrt})
        e->clear();
    cbxKundeLand->setCurrentIndex(-1);
}

// The input field is a widget of the page, while the buttons and the label belong to the skin. A
// skin without one of them, or a page without a paint box, is passed over.
void TFraAuftragUebersicht::SetGutscheinVisible(bool visible)
{
    edtGutschein->setVisible(visible);
    if (TSkinGuiPaintbox *box = PaintBox()) {
        for (const char *name : {"btnBonAdd", "btnBonDelete", "lblGutschein"})
            if (TSkinGuiControl *c = box->FindControl(QLatin1String(name)))
                c->SetVisible(visible);
    }
}

// Concerns percent vouchers alone, as their amount follows the order's lines. SetGutscheinCode is
// told to go on only when the amount has really moved.
void TFraAuftragUebersicht::RefreshPercentVoucher()
{
    TAuftrag *order = Auftrag();
    if (order && order->HasGutschein() && order->Gutschein().Percent)
        SetGutscheinCode(order->Gutschein().Code, true, true);
}

// Fills the inputs from the order before it calculates. The percent voucher is refreshed ahead of
// UpdatePrices, so the grid gets the figures as they stand after that refresh. An order is
// required; without one the method throws.
void TFraAuftragUebersicht::ShowTask()
{
    TAuftrag *order = Auftrag();
    if (!order)
        throw Exception(QStringLiteral("Required property Auftrag missing"));
    FillKunde();
    PresetOberflaeche();
    order->CountVolumes();
    // Set from the settings whenever the page is shown, so a tick changed on an earlier visit does
    // not carry over.
    if (TApplicationSettings::HasInstance())
        chkCutImage->setChecked(TApplicationSettings::Instance().VersionSettings().ImageCutter);
    RefreshPercentVoucher();
    UpdatePrices();
    TFraAuftragTask::ShowTask();
}

void TFraAuftragUebersicht::PresetOberflaeche()
{
    // The choice shown fits the order: when the chosen surface is one that a
    // line of the order cannot have, and every line that needs one surface
    // needs the same, that surface is preset. A fitting choice stays.
    const TOberflaeche *chosen = cbxOberflaeche->currentIndex() == 0 ? TOberflaeche::Matt()
                                 : cbxOberflaeche->currentIndex() == 1 ? TOberflaeche::Glanz()
                                                                       : nullptr;
    const TOberflaeche *needed = nullptr;
    for (const TAuftragPositionBild *line : Auftrag()->GetBildPositionen()) {
        const TOberflaeche *supported = line->OberflaecheSupported;
        // A line without a surface of its own, null or Keine, makes no demand and does not count
        // as disagreeing.
        if (!supported || supported == TOberflaeche::Keine())
            continue;
        if (needed && needed != supported)
            return; // the lines disagree: the check at "Weiter" names the article
        needed = supported;
    }
    // No line makes a demand, or the choice already meets it. With lines that need matt, nothing
    // and matt while gloss is chosen, needed is matt and the box moves to index 0.
    if (!needed || needed == chosen)
        return;
    if (needed == TOberflaeche::Matt())
        cbxOberflaeche->setCurrentIndex(0);
    else if (needed == TOberflaeche::Glanz())
        cbxOberflaeche->setCurrentIndex(1);
}

void TFraAuftragUebersicht::AuftragChanged(void *sender)
{
    TFraAuftragTask::AuftragChanged(sender);
    // A hidden page does not recalculate; ShowTask does it when the page appears.
    if (!Auftrag() || !isVisible())
        return;
    RefreshPercentVoucher();
    UpdatePrices();
}

// Works in a fixed order: check the prices, adjust the savings line, credit the voucher again if
// that line changed, then build the statistics from the finished lines. It changes the order
// itself and not just the display.
void TFraAuftragUebersicht::UpdatePrices()
{
    TAuftrag *order = Auftrag();
    if (!order)
        return;
    // Price check and statistics share this one catalogue, so a catalogue replaced in between
    // cannot mix two sets of articles in one calculation.
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    TAuftragPreisPruefer pruefer(katalog);
    pruefer.Check(*order);
    // The voucher base counts the savings line: when this update changed it,
    // the voucher is credited again on the lines as they now stand, so a
    // voucher worth more than the order never takes the total below 0.
    if (UpdateSavingsLine(pruefer.AktionSumme()))
        pruefer.UpdateGutscheinBasis(*order);
    // A copy is kept because HintAt needs the promotions' text later, when the price checker no
    // longer exists.
    m_aktionSumme.Assign(pruefer.AktionSumme());
    m_statistik = std::make_unique<TAuftragStatistik>(*order, false, true, nullptr, katalog);
    // Added before the model receives the statistics, and as the last row: the grid takes the
    // model's last row for its fixed line at the bottom.
    m_statistik->AddGesamtZeile();
    m_model->SetStatistik(*m_statistik);
}

// Keeps one order line with the savings as a negative price and tells whether the order was
// changed. A discount of 3.50 creates a line of -3.50 and returns true; the next call with the
// same discount finds it unchanged and returns false.
bool TFraAuftragUebersicht::UpdateSavingsLine(const TAuftragAktionSumme &summe)
{
    TAuftrag &order = *Auftrag();
    TAuftragPosition *line = order.FindPositionByArtikelNr(TArtikelRepository::GetErsparnisArtikelNr());
    // A discount this close to zero counts as none, so rounding remains do not leave a savings
    // line of 0.00.
    if (std::fabs(summe.Rabatt) < 1e-12) {
        if (!line)
            return false;
        order.RemovePosition(line);
        return true;
    }
    if (!line) {
        auto fresh = std::make_unique<TAuftragPosition>();
        fresh->Anzahl = 1;
        fresh->ArtikelNr = TArtikelRepository::GetErsparnisArtikelNr();
        // The order takes ownership of the new line; the returned pointer is used below to fill in
        // text and price.
        line = order.AddPosition(std::move(fresh));
    } else if (line->Preis == -summe.Rabatt && line->Bezeichnung == QLatin1String("Sie haben gespart")) {
        return false;
    }
    line->Bezeichnung = QStringLiteral("Sie haben gespart");
    line->Preis = -summe.Rabatt;
    return true;
}

// Checks a voucher against the order's present total and keeps it if it is accepted. False means
// refused, or, with onlyWhenChanged, that the amount did not move and nothing was checked. The
// order must exist.
bool TFraAuftragUebersicht::SetGutscheinCode(const QString &code, bool onlyWhenChanged, bool withStatus)
{
    TAuftrag &order = *Auftrag();
    TGutschein &gutschein = order.Gutschein();
    std::unique_ptr<TFrmStatus> status(new TFrmStatus(window()));
    const ICursorSetterPtr cursor = TCursorSetter::Create();
    // Remembered before UpdatePrices, which can change the amount. A move from 5.00 to 5.0004
    // stays below the threshold and ends the method.
    const double before = gutschein.Gesamtbetrag;
    UpdatePrices();
    if (onlyWhenChanged && std::fabs(gutschein.Gesamtbetrag - before) < 0.001)
        return false;
    if (withStatus) {
        status->SetTitle(QStringLiteral("Gutschein aktualisieren"));
        status->SetStatusText(QString());
        status->show();
    }
    gutschein.Clear();
    gutschein.Code = code;
    // The whole order's total serves as the base for the first check. What the voucher is limited
    // to is known after the answer.
    gutschein.SetGesamtbetrag(order.GetGesamtbetrag());
    bool accepted = CheckVoucher(status.get());
    // A percent voucher bound to an article or group, or one without the System mark, does not
    // count on the whole total. It is therefore checked a second time after the prices are
    // recalculated.
    if (accepted && gutschein.Percent
        && (!gutschein.Article.isEmpty() || !gutschein.ArticleGroup.isEmpty() || !gutschein.System)) {
        // Now the price check computes the restricted base; the second answer counts.
        UpdatePrices();
        accepted = CheckVoucher(status.get());
    }
    // A refused voucher is removed, so that it does not influence later price checks.
    if (!accepted)
        gutschein.Clear();
    return accepted;
}

// Asks for the voucher's check, shows the message that belongs to the result and returns whether
// it counts as accepted. An exception is shown as an error and counts as refused.
bool TFraAuftragUebersicht::CheckVoucher(TFrmStatus *status)
{
    TGutschein &gutschein = Auftrag()->Gutschein();
    std::uint8_t result = TGutschein::grAbgelehnt;
    try {
        result = gutschein.Check();
    } catch (const std::exception &e) {
        if (status)
            status->hide();
        MessageDlg(TGutschein::GetFehlerMeldung(e), TMsgDlgType::Error, mbOK);
        return false;
    }
    // The status window goes before the message appears, on this path as on the one after an
    // exception.
    if (status)
        status->hide();
    const TGutscheinMeldung meldung = TGutschein::GetMeldung(result);
    switch (meldung.art) {
    case TGutscheinMeldung::Information: MessageDlg(meldung.text, TMsgDlgType::Information, mbOK); break;
    case TGutscheinMeldung::Warnung: MessageDlg(meldung.text, TMsgDlgType::Warning, mbOK); break;
    case TGutscheinMeldung::Fehler: MessageDlg(meldung.text, TMsgDlgType::Error, mbOK); break;
    case TGutscheinMeldung::Keine: break;
    }
    // These two results alone mean acceptance. It does not depend on the message, so an accepted
    // voucher may still come with an information or a warning.
    return result == TGutschein::grOk || result == TGutschein::grOkOhneGewaehr;
}

void TFraAuftragUebersicht::AddGutschein()
{
    const QString code = edtGutschein->text();
    if (code.isEmpty()) {
        MessageDlg(QStringLiteral("Bitte geben Sie die Nummer Ihres Gutschein ein."), TMsgDlgType::Information, mbOK);
        return;
    }
    const ICursorSetterPtr cursor = TCursorSetter::Create();
    SetGutscheinCode(code, false, false);
    // Needed after either outcome: an accepted voucher has to enter the totals, and a refused one
    // has been cleared since the last calculation.
    UpdatePrices();
    TAuftragGutscheinErrorAnalyzer analyzer;
    analyzer.Analyze(*Auftrag());
    // A voucher that is merely not used yet may stay here, so the customer can still add fitting
    // articles. CheckBeforeNext makes no such exception.
    if (analyzer.HasErrors() && analyzer.Kind != TAuftragGutscheinErrorAnalyzer::NichtGenutzt) {
        // The voucher is removed and the grid updated before the warning opens, so the totals
        // behind the dialog no longer contain it. The text comes from the analysis made before.
        Auftrag()->Gutschein().Clear();
        UpdatePrices();
        ShowGutscheinWarning(analyzer.Lines.join(u'\n'), analyzer.Kind);
    }
}

void TFraAuftragUebersicht::btnBonAddClick()
{
    AddGutschein();
    // Emptied whether or not the code was accepted; a code left in the field would stop
    // CheckBeforeNext.
    edtGutschein->clear();
}

void TFraAuftragUebersicht::btnBonDeleteClick()
{
    Auftrag()->Gutschein().Clear();
    UpdatePrices();
}

void TFraAuftragUebersicht::btnBildZuschnittInfoClick()
{
    TFrmHelp help(window());
    help.ShowHelp(THelpContext::hcBildZuschnitt);
}

// Three ways, in this order: an installed hook, a plain message box when the environment variable
// is set, otherwise the kiosk dialog. Kind 0 is shown as a warning and other kinds as errors in
// the message box.
void TFraAuftragUebersicht::ShowGutscheinWarning(const QString &text, int kind)
{
    std::function<void(const QString &, int)> hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_warningHook;
    }
    if (hook) {
        hook(text, kind);
        return;
    }
    // The variable's presence decides, not its value; set to "0" it still counts.
    if (qEnvironmentVariableIsSet("PELVARO_UNATTENDED")) {
        MessageDlg(text, kind == 0 ? TMsgDlgType::Warning : TMsgDlgType::Error, mbOK);
        return;
    }
    TKioskErrorDlg dlg(window(), nullptr, text, kind == 0 ? 1 : 0);
    dlg.SetTitle(QStringLiteral("Warnung Gutschein"));
    dlg.SetDetails(false);
    dlg.exec();
}

// Analyses the order afresh on each call and keeps no result. The delegate calls it while
// painting, so the analysis should stay quick and must not open dialogs.
bool TFraAuftragUebersicht::GutscheinHasErrors() const
{
    if (!Auftrag())
        return false;
    TAuftragGutscheinErrorAnalyzer analyzer;
    analyzer.Analyze(*Auftrag());
    return analyzer.HasErrors();
}

// Runs the checks one after the other and leaves by an exception at the first failure: surface,
// voucher, address, upload size. Cutting the images comes last, so it works on an order that has
// passed them.
void TFraAuftragUebersicht::CheckBeforeNext()
{
    TAuftrag &order = *Auftrag();
    TGuiValidator::Validate(cbxOberflaeche->currentIndex() >= 0, cbxOberflaeche, TMsgDlgType::Warning,
                            QStringLiteral("Bitte wählen Sie eine Oberfläche aus."));
    // Index -1 was stopped by the validation above, so what is not 0 is gloss.
    const TOberflaeche *chosen = cbxOberflaeche->currentIndex() == 0 ? TOberflaeche::Matt() : TOberflaeche::Glanz();
    const QString refusal = SurfaceRefusal(order, chosen);
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, TMsgDlgType::Information, mbOK);
        throw EAbort(QStringLiteral("Inkompatible Artikel in Auftrag"));
    }
    // Written before the remaining checks. If one of those aborts, the lines keep this surface,
    // and the next attempt writes the then chosen one over it.
    for (TAuftragPositionBild *line : order.GetBildPositionen())
        line->Oberflaeche = chosen;
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::Instance().DisableScreenSaver();
    // A code that was typed but not added would be lost without notice, so the customer has to add
    // or delete it first.
    if (!edtGutschein->text().isEmpty()) {
        MessageDlg(QStringLiteral("Der Gutschein wurde noch nicht hinzugefügt."), TMsgDlgType::Warning, mbOK);
        throw EAbort(QStringLiteral("Unchecked bon code"));
    }
    TAuftragGutscheinErrorAnalyzer analyzer;
    analyzer.Analyze(order);
    // Includes a voucher that is not used, which AddGutschein still tolerated; the order does not
    // go on with it.
    if (analyzer.HasErrors()) {
        ShowGutscheinWarning(analyzer.Lines.join(u'\n'), analyzer.Kind);
        throw EAbort(QStringLiteral("Gutschein violated check"));
    }
    ValidateKunde();
    // Follows the validation, so an incomplete address is not written into the order.
    StoreKunde();
    if (UploadsOrder())
        CheckUploadSize();
    if (chkCutImage->isChecked()) {
        std::function<void(TAuftrag &)> runner;
        {
            QMutexLocker lock(&g_hookMutex);
            runner = g_cutterRunner;
        }
        if (runner) {
            runner(order);
        } else {
            TFrmImageCutter cutter(window());
            cutter.setWindowTitle(QStringLiteral("Bilder in 2:3 Format konvertieren"));
            cutter.show();
            cutter.Run(order);
        }
    }
}

// Returns an empty text when the chosen surface suits every line, otherwise the message for the
// customer. With gloss chosen and one article for matt only, it names that article and suggests
// matt. If another article exists for gloss only, it asks to remove the images of one side.
QString TFraAuftragUebersicht::SurfaceRefusal(const TAuftrag &order, const TOberflaeche *chosen)
{
    // The articles that take one surface only, by that surface, in the
    // order's sequence.
    QStringList matt, glanz;
    const TAuftragPositionBild *against = nullptr;
    for (const TAuftragPositionBild *line : order.GetBildPositionen()) {
        const TOberflaeche *only = line->OberflaecheSupported;
        if (!only || only == TOberflaeche::Keine())
            continue;
        QStringList &names = only == TOberflaeche::Matt() ? matt : glanz;
        // An article on several lines is named once.
        if (!names.contains(line->Bezeichnung))
            names << line->Bezeichnung;
        // Keeps the first line that conflicts with the choice; its article opens the message.
        if (only != chosen && !against)
            against = line;
    }
    if (!against)
        return {};
    QString text = Format("Artikel %s kann nur in %s bestellt werden.", against->Bezeichnung,
                          against->OberflaecheSupported->GetBezeichnung());
    // Since a conflict exists, one empty list means that the articles with a fixed surface agree
    // on the other one.
    if (matt.isEmpty() || glanz.isEmpty()) {
        // One surface fits every line: the customer picks it.
        text += Format("\nBitte wählen Sie die Oberfläche %s.", against->OberflaecheSupported->GetBezeichnung());
        return text;
    }
    // None fits every line: the lines of one side have to go.
    const auto names = [](const QStringList &list) { return list.join(QStringLiteral(", ")); };
    text += Format("\nKeine Oberfläche passt zu allen Bildern dieses Auftrags: %s gibt es nur in Matt, %s nur in Glanz."
                   "\nBitte entfernen Sie die Bilder mit %s oder die Bilder mit %s aus Ihrem Auftrag.",
                   names(matt), names(glanz), names(matt), names(glanz));
    return text;
}

// The limit alone picks the unit for both numbers, so they can be compared. A limit of 2048 with a
// size of 3072 reads as 2 and 3 GB; a limit of 500 with a size of 3000 stays at 500 and 3000 MB.
QString TFraAuftragUebersicht::UploadSizeMessage(std::int64_t limitMB, std::int64_t sizeMB)
{
    const bool gb = limitMB >= 1024;
    const double divisor = gb ? 1024.0 : 1.0;
    const QString unit = gb ? QStringLiteral("GB") : QStringLiteral("MB");
    return Format("Es können nur Aufträge bis zu einer Größe von %s %s upgeloadet werden.\r\nDer aktuelle Auftrag hat %s %s.",
                  Numbers::FormatFloat(QStringLiteral("#,##0.00"), double(limitMB) / divisor), unit,
                  Numbers::FormatFloat(QStringLiteral("0.00"), double(sizeMB) / divisor), unit);
}

void TFraAuftragUebersicht::CheckUploadSize()
{
    if (!TApplicationSettings::HasInstance() || !Auftrag())
        return;
    const std::int64_t limit = TApplicationSettings::Instance().SystemSettings().UploadSizeLimit;
    // Zero or a negative limit switches the check off.
    if (limit <= 0)
        return;
    TAuftragUploadVorhersage forecast;
    forecast.Calculate(TAuftragSender::BuildUploadPositions(*Auftrag()), -1);
    // Divided by 1024 and rounded to the nearest whole number, halves upwards: an estimate of 1536
    // gives 1.5 and so 2. A size equal to the limit still passes.
    const std::int64_t sizeMB = std::llround(double(forecast.Estimated) / 1024.0);
    if (sizeMB <= limit)
        return;
    LogInfo(Format("Order of %d MB refused: the upload size limit is %d MB", sizeMB, limit));
    MessageDlg(UploadSizeMessage(limit, sizeMB), TMsgDlgType::Information, mbOK);
    throw EAbort(QStringLiteral("Upload size limit exceeded"));
}

// Goes through the fields in turn and stops at the first empty one, which explains why one message
// serves for all of them.
void TFraAuftragUebersicht::ValidateKunde()
{
    const QString message = QStringLiteral("Die Zustelladresse ist nicht vollständig.");
    TGuiValidator::ValidateNotEmpty(edtKundeName, message);
    TGuiValidator::ValidateNotEmpty(edtKundeStrasse, message);
    TGuiValidator::Validate(!cbxKundeLand->currentText().isEmpty(), cbxKundeLand, TMsgDlgType::Warning, message);
    TGuiValidator::ValidateNotEmpty(edtKundePlz, message);
    TGuiValidator::ValidateNotEmpty(edtKundeOrt, message);
}

// Overwrites the inputs with the order's customer. StoreKunde is reached through CheckBeforeNext,
// so changes typed before leaving with Previous are gone when ShowTask runs again.
void TFraAuftragUebersicht::FillKunde()
{
    const TKunde &kunde = Auftrag()->Kunde();
    edtKundeName->setText(kunde.Name);
    edtKundeStrasse->setText(kunde.Street);
    // A customer without a country keeps none: the box would otherwise show
    // its first country, StoreKunde would write it into the order, and the
    // country surcharges of the next visit would differ from this one's.
    const int land = kunde.Country.isEmpty() ? -1 : cbxKundeLand->findText(kunde.Country);
    if (land >= 0 || kunde.Country.isEmpty())
        cbxKundeLand->setCurrentIndex(land);
    else
        cbxKundeLand->setEditText(kunde.Country);
    edtKundePlz->setText(kunde.Zip);
    edtKundeOrt->setText(kunde.City);
}

// The counterpart of FillKunde; a field added to one has to be added to the other, or it is lost
// between two visits.
void TFraAuftragUebersicht::StoreKunde()
{
    TKunde &kunde = Auftrag()->Kunde();
    kunde.Name = edtKundeName->text();
    kunde.Street = edtKundeStrasse->text();
    kunde.Country = cbxKundeLand->currentText();
    kunde.Zip = edtKundePlz->text();
    kunde.City = edtKundeOrt->text();
}

// An exception from the checks passes through here and keeps OnNext from being called, so the page
// stays.
void TFraAuftragUebersicht::Next()
{
    CheckBeforeNext();
    if (OnNext)
        OnNext(this);
}

// Goes back without checks and without storing the address.
void TFraAuftragUebersicht::Previous()
{
    if (OnPrevious)
        OnPrevious(this);
}

// Loads the picture on first use and remembers the attempt as well. A missing file is therefore
// not looked for at each painted cell; the image stays null and the delegate paints without it.
const QImage &TFraAuftragUebersicht::InfoSymbol() const
{
    if (!m_infoSymbolLoaded) {
        m_infoSymbolLoaded = true;
        const QString file = Platform::ProgramDir() + QStringLiteral("/skin/symbol_info.png");
        if (QFileInfo::exists(file))
            m_infoSymbol.load(file);
    }
    return m_infoSymbol;
}

// Finds the hint for a position in the grid's viewport. kind tells which one: 1 for a promotion
// price, 2 for the savings line, 3 for a voucher with errors, 0 for none; it must not be null.
QString TFraAuftragUebersicht::HintAt(const QPoint &pos, int *kind) const
{
    *kind = 0;
    const QModelIndex index = grdUebersicht->indexAt(pos);
    if (!index.isValid())
        return {};
    const QAbstractItemModel *model = index.model();
    // Reads raw values of the same row, hidden columns included, so the tests do not depend on
    // formatted text.
    const auto field = [&](int column) { return model->index(index.row(), column).data(Qt::EditRole); };
    if (index.column() == F::PREIS && field(F::PREISAKTION).toBool()) {
        *kind = 1;
        return QStringLiteral("Für diesen Artikel gilt ein Aktionspreis. Dieser wird in der Position \"Sie haben "
                              "gespart\" berücksichtigt.");
    }
    if (index.column() == F::ARTIKEL && field(F::KATEGORIE).toString() == QLatin1String("4") && m_aktionSumme.HasRabatt()) {
        *kind = 2;
        return QStringLiteral("Für Ihre Bestellung wurden Ihnen folgende Aktionen angerechnet\n\n") + m_aktionSumme.GetText();
    }
    if (index.column() == F::ARTIKEL && field(F::KATEGORIE).toString() == QLatin1String("3")
        && field(F::ARTIKEL).toString().startsWith(QLatin1String("Gutschein")) && Auftrag()) {
        TAuftragGutscheinErrorAnalyzer analyzer;
        analyzer.Analyze(*Auftrag());
        if (analyzer.HasErrors()) {
            *kind = 3;
            return analyzer.Lines.join(u'\n');
        }
    }
    return {};
}

bool TFraAuftragUebersicht::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdUebersicht->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            int kind = 0;
            const QString text = HintAt(pos, &kind);
            // The tooltip is touched when the kind changes, so moving the mouse within a cell does
            // not show it anew with each pixel.
            if (kind != m_hintKind) {
                m_hintKind = kind;
                if (kind == 0)
                    QToolTip::hideText();
                else
                    QToolTip::showText(grdUebersicht->viewport()->mapToGlobal(pos + QPoint(10, 10)), text,
                                       grdUebersicht->viewport());
            }
        } else if (event->type() == QEvent::Leave) {
            // Reset along with the tooltip; otherwise returning to the same kind of cell would
            // look like no change and show nothing.
            m_hintKind = 0;
            QToolTip::hideText();
        } else if (event->type() == QEvent::ToolTip) {
            return true; // hints come from the mouse moves only
        }
    }
    return TFraAuftragTask::eventFilter(watched, event);
}

} // namespace pelvaro
