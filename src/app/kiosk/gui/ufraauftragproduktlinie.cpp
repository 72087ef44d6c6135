/*
 * Lets the customer pick the product line of an order from price lists shown side by side, each
 * with a button of its own. Filling runs from the article catalogue through a list of article
 * pointers into the rows of a grid, and waits for the first showing of the page. A press on a
 * button looks the line up, puts it on the order and then calls OnNext; a refusal or a missing
 * line ends in EAbort, so OnNext is not reached. The derived kiosk page adds a third line,
 * switches that hide single lines, and spreads the remaining columns over the free width. It also
 * remembers the drive of a medium inserted while the page is visible.
 */
#include "ufraauftragproduktlinie.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/catalogue/uproduktlinie.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "system/platform/ucdevents.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMutex>
#include <QScroller>
#include <QTableWidget>

#include <algorithm>

namespace pelvaro {

namespace {
// Guards both sources below. Readers copy the function under the lock and call the copy after
// releasing it: QMutex is not recursive, so a source that called one of the setters while the lock
// was held would deadlock.
QMutex g_sourceMutex;
// While a source is empty, the kiosk user settings answer in its place.
std::function<TProduktLinieSwitches()> g_switchSource;
std::function<bool(QChar)> g_driveSource;
} // namespace

TFraAuftragProduktLinie::TFraAuftragProduktLinie(QWidget *owner) : TFraAuftragTask(owner)
{
    setObjectName(QStringLiteral("FraAuftragProduktLinie"));
    SkinFile = LayoutFile();
    grdTarrowin = CreateGrid(QStringLiteral("grdTarrowin"));
    grdTarrmek = CreateGrid(QStringLiteral("grdTarrmek"));
}

QTableWidget *TFraAuftragProduktLinie::CreateGrid(const QString &name)
{
    // The columns come with the first filling (SetUpColumns), once the skin gave
    // the list its font: columns made now would be measured with the default
    // font, which the first screen does not show.
    auto *grid = new QTableWidget(this);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    // Row n has to stay list[n]. With sorting on, QTableWidget could move a row between two
    // setItem calls and the remaining cells would land in the wrong row.
    grid->setSortingEnabled(false);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    // Room beside the figures, so a price does not touch the edge.
    grid->horizontalHeader()->setMinimumSectionSize(90);
    // The price list in the skin's style (the page's style sheet); a finger drags the list.
    grid->setShowGrid(false);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A drag on the viewport scrolls the list. Scrolling by pixel, set above, lets the rows follow
    // the finger instead of jumping a whole row at a time.
    QScroller::grabGesture(grid->viewport(), QScroller::LeftMouseButtonGesture);
    return grid;
}

void TFraAuftragProduktLinie::SetUpColumns(QTableWidget *grid)
{
    // The column count doubles as the mark that the set-up is done, so the call made at each
    // filling does its work once per grid.
    if (grid->columnCount() == 3)
        return;
    // The header's texts, alignments and font first, the sizing modes last: the
    // header is measured once, with the list's font.
    grid->setColumnCount(3);
    // The labels create the header items. Before this call horizontalHeaderItem returns null, so
    // the alignments have to come after it.
    grid->setHorizontalHeaderLabels({QStringLiteral("Artikel"), QStringLiteral("Bezeichnung"), QStringLiteral("Preis")});
    grid->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->horizontalHeader()->setFont(grid->font());
    // The article number is still written into column 0 at each filling but is not shown; the name
    // stretches over the width that the price leaves.
    grid->setColumnHidden(0, true);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

// Rebuilds one line's list and its grid from the current catalogue. The list holds plain pointers
// to the catalogue's articles, so m_katalogHold keeps the catalogue they were taken from. Without
// a catalogue the list stays empty and the grid ends up with no rows.
void TFraAuftragProduktLinie::FillArtikelList(std::vector<const TArtikel *> &list, const QString &lineId,
                                              QTableWidget *grid)
{
    list.clear();
    const TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
    m_katalogHold = katalog;
    if (katalog) {
        const TArtikelList &all = katalog->GetArtikelList();
        for (int i = 0; i < all.Count(); ++i) {
            const TArtikel *a = all.GetItem(i);
            // Articles marked System do not appear in the price list, even when they belong to the
            // line.
            if (a->ProduktLinie().Id == lineId && !a->System)
                list.push_back(a);
        }
    }
    SetUpColumns(grid);
    // The rows must exist before setItem is called. The grid owns its items: surplus rows delete
    // theirs here, and setItem deletes the item it replaces, so a refill leaks nothing.
    grid->setRowCount(int(list.size()));
    // Repeated here because SetUpColumns returns early on later fillings, while the list's font
    // may have changed since.
    grid->horizontalHeader()->setFont(grid->font());
    // Rows as high as the layout's font needs, with air above and below.
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 2 * KioskLook::SpaceXs);
    QFont priceFont = grid->font();
    priceFont.setBold(true);
    for (int row = 0; row < int(list.size()); ++row) {
        const TArtikel *a = list[size_t(row)];
        grid->setItem(row, 0, new QTableWidgetItem(a->Number));
        grid->setItem(row, 1, new QTableWidgetItem(a->Name));
        auto *price = new QTableWidgetItem(PriceText(a->Price));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        price->setForeground(KioskLook::Colour(KioskLook::TColourRole::Price));
        price->setFont(priceFont);
        grid->setItem(row, 2, price);
    }
}

QString TFraAuftragProduktLinie::PriceText(double price)
{
    return Numbers::FormatEuro(price);
}

void TFraAuftragProduktLinie::ArtikelRepositoryChanged(void *)
{
    FillArtikelList(m_tarrowin, TProduktLinie::IdTarrowin(), grdTarrowin);
    FillArtikelList(m_tarrmek, TProduktLinie::IdTarrmek(), grdTarrmek);
}

void TFraAuftragProduktLinie::ShowTask()
{
    TFraAuftragTask::ShowTask();
    // The first showing triggers the filling; later changes arrive through
    // ArtikelRepositoryChanged directly. The call is virtual, so the kiosk page runs its own
    // version, which fills just the lines switched on.
    if (!m_filled) {
        m_filled = true;
        ArtikelRepositoryChanged(this);
    }
}

void TFraAuftragProduktLinie::CreateSkinControls()
{
    AddSkinButton(QStringLiteral("btnTarrmek"), [this](TSkinGuiControl *) { btnTarrmekClick(); });
    AddSkinButton(QStringLiteral("btnTarrowin"), [this](TSkinGuiControl *) { btnTarrowinClick(); });
}

// Puts the line on the order. A question comes up only when the order has positions of a different
// line: with three positions of one line and another line chosen, Yes clears the three and goes
// on, No throws EAbort and leaves the order as it was. Choosing the same line again keeps the
// positions.
void TFraAuftragProduktLinie::SelectProduktLinie(const TProduktLinie &line)
{
    TAuftrag *order = Auftrag();
    if (!order)
        return;
    if (!order->ProduktLinie().IsEmpty() && order->ProduktLinie().Id != line.Id && order->PositionCount() > 0) {
        if (MessageDlg(QStringLiteral("Sie haben eine neue Produktlinie ausgewählt. Wenn Sie fortfahren werden alle "
                                      "bisher gewählten Positionen gelöscht. Wollen Sie fortfahren?"),
                       TMsgDlgType::Confirmation, mbYes | mbNo)
            != mrYes)
            throw EAbort(QStringLiteral("ProduktLinie Change stopped"));
        order->ClearPositionen();
    }
    order->SetProduktLinie(line);
    order->NotifyChanged();
}

void TFraAuftragProduktLinie::ChooseLine(const QString &id)
{
    // The shared pointer keeps the line alive for the whole call, including the time the
    // confirmation dialog in SelectProduktLinie stays open.
    const std::shared_ptr<const TProduktLinie> line = TArtikelRepository::Instance().FindProduktLinie(id);
    if (!line) {
        // A line that is switched on but missing from the article master cannot be produced.
        LogWarning(QStringLiteral("Product line %1 is not in the article master").arg(id));
        MessageDlg(QStringLiteral("Diese Produktlinie ist zurzeit nicht verfügbar."), TMsgDlgType::Information, mbOK);
        throw EAbort(QStringLiteral("ProduktLinie missing"));
    }
    SelectProduktLinie(*line);
    if (OnNext)
        OnNext(this);
}

void TFraAuftragProduktLinie::btnTarrowinClick() { ChooseLine(TProduktLinie::IdTarrowin()); }
void TFraAuftragProduktLinie::btnTarrmekClick() { ChooseLine(TProduktLinie::IdTarrmek()); }

// --- the edition ---------------------------------------------------------------

TFraAuftragProduktLinieKiosk::TFraAuftragProduktLinieKiosk(QWidget *owner) : TFraAuftragProduktLinie(owner)
{
    grdDirektDruck = CreateGrid(QStringLiteral("grdDirektDruck"));
    m_media = std::make_unique<TCDEvents>();
    // The callback captures this page; the page owns m_media through a unique_ptr, so the callback
    // is destroyed along with it.
    m_media->AfterArrival = [this](QObject *sender, QChar letter) { OnMediaInsert(sender, letter); };
}

// Defined here because deleting through the unique_ptr needs the complete type TCDEvents, which
// this source file includes.
TFraAuftragProduktLinieKiosk::~TFraAuftragProduktLinieKiosk() = default;

// Replaces the source of the switches; an empty function brings back the user settings. The page
// is not refreshed by this, the new source counts from the next call of Switches.
void TFraAuftragProduktLinieKiosk::SetSwitchSource(std::function<TProduktLinieSwitches()> source)
{
    QMutexLocker lock(&g_sourceMutex);
    g_switchSource = std::move(source);
}

void TFraAuftragProduktLinieKiosk::SetDriveConfigSource(std::function<bool(QChar)> hasDriveConfig)
{
    QMutexLocker lock(&g_sourceMutex);
    g_driveSource = std::move(hasDriveConfig);
}

TProduktLinieSwitches TFraAuftragProduktLinieKiosk::Switches()
{
    std::function<TProduktLinieSwitches()> source;
    {
        QMutexLocker lock(&g_sourceMutex);
        source = g_switchSource;
    }
    if (source)
        return source();
    const TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    return {user.TarrowinActive, user.TarrmekActive, user.DirektDruck.Active};
}

void TFraAuftragProduktLinieKiosk::CreateSkinControls()
{
    TFraAuftragProduktLinie::CreateSkinControls();
    AddSkinButton(QStringLiteral("btnDirektDruck"), [this](TSkinGuiControl *) { btnDirektDruckClick(); });
}

// Marks all three lists as outdated, then lets ApplyLineSwitches refill those on show.
void TFraAuftragProduktLinieKiosk::ArtikelRepositoryChanged(void *)
{
    // The lines shown are filled now, the others when they are switched on.
    m_unfilled = {true, true, true};
    ApplyLineSwitches();
}

void TFraAuftragProduktLinieKiosk::FillShownLines(const TProduktLinieSwitches &s)
{
    // Index 0 is Tarrowin, 1 Tarrmek and 2 DirektDruck in all these arrays, in m_unfilled and in
    // SpreadColumns. A new order has to be made in all of them together.
    const std::array<bool, 3> shown{s.tarrowin, s.tarrmek, s.direktDruck};
    const std::array<std::vector<const TArtikel *> *, 3> lists{&m_tarrowin, &m_tarrmek, &m_direktDruck};
    const std::array<QString, 3> ids{TProduktLinie::IdTarrowin(), TProduktLinie::IdTarrmek(),
                                     TProduktLinie::IdDirektDruck()};
    const std::array<QTableWidget *, 3> grids{grdTarrowin, grdTarrmek, grdDirektDruck};
    for (size_t i = 0; i < 3; ++i) {
        // With just Tarrmek on after a catalogue change, index 1 is filled and the flags become
        // true, false, true. Switching Tarrowin on later fills index 0 and leaves Tarrmek's rows
        // alone.
        if (shown[i] && m_unfilled[i]) {
            m_unfilled[i] = false;
            FillArtikelList(*lists[i], ids[i], grids[i]);
        }
    }
}

void TFraAuftragProduktLinieKiosk::ApplyLineSwitches()
{
    // Read once, so that filling, visibility and column widths all work from the same state.
    const TProduktLinieSwitches s = Switches();
    FillShownLines(s);
    // The buttons' changes reach the page in one rendering, not one each.
    TSkinUpdateBracket bracket(PaintBox());
    // The grid is switched even when there is no paint box yet, and a button that the layout does
    // not have is skipped.
    const auto apply = [this](const QString &button, QWidget *grid, bool on) {
        grid->setVisible(on);
        if (PaintBox())
            if (TSkinGuiControl *c = PaintBox()->FindControl(button))
                c->SetVisible(on);
    };
    apply(QStringLiteral("btnDirektDruck"), grdDirektDruck, s.direktDruck);
    apply(QStringLiteral("btnTarrowin"), grdTarrowin, s.tarrowin);
    apply(QStringLiteral("btnTarrmek"), grdTarrmek, s.tarrmek);
    SpreadColumns({s.tarrowin, s.tarrmek, s.direktDruck});
}

// Shares the width of the three layout columns among the lines shown, keeping the layout's gap.
// The places are computed from the saved slots, not from the current geometry, so repeated calls
// give the same result and switching a line back on restores the layout.
void TFraAuftragProduktLinieKiosk::SpreadColumns(const std::array<bool, 3> &shown)
{
    TSkinGuiPaintbox *box = PaintBox();
    if (!box || !SkinController())
        return; // the skin has not placed the columns yet
    const std::array<QString, 3> buttons{QStringLiteral("btnTarrowin"), QStringLiteral("btnTarrmek"),
                                         QStringLiteral("btnDirektDruck")};
    const std::array<QTableWidget *, 3> grids{grdTarrowin, grdTarrmek, grdDirektDruck};
    std::array<TSkinGuiControl *, 3> controls{};
    for (int i = 0; i < 3; ++i)
        if (!(controls[size_t(i)] = box->FindControl(buttons[size_t(i)])))
            return;
    // The layout's places, taken once after the skin placed the columns.
    if (m_columnSlots.empty()) {
        // Must happen before the first setGeometry below; read later, the geometry would already
        // be a spread one.
        for (int i = 0; i < 3; ++i)
            m_columnSlots.push_back(grids[size_t(i)]->geometry());
    }
    // Only a layout with the three columns side by side in one row is spread.
    if (m_columnSlots[1].top() != m_columnSlots[0].top() || m_columnSlots[2].top() != m_columnSlots[0].top() ||
        !(m_columnSlots[0].right() < m_columnSlots[1].left() && m_columnSlots[1].right() < m_columnSlots[2].left()))
        return;
    const int n = int(std::count(shown.begin(), shown.end(), true));
    // Also keeps the division by n below from dividing by zero.
    if (n == 0)
        return;
    // QRect::right() is left + width - 1, hence the corrections by one. Slots at 100, 450 and 800,
    // each 300 wide, give a gap of 450 - 399 - 1 = 50 and a span of 1099 + 1 - 100 = 1000. Two
    // lines shown are then (1000 - 50) / 2 = 475 wide.
    const int gap = m_columnSlots[1].left() - m_columnSlots[0].right() - 1;
    const int left = m_columnSlots[0].left();
    const int span = m_columnSlots[2].right() + 1 - left;
    const int width = (span - (n - 1) * gap) / n;
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        if (!shown[size_t(i)])
            continue;
        // k counts the columns placed so far, while i stays the line's fixed index. In the example
        // above, with the middle line off, the third line has k = 1 and starts at 100 + 475 + 50 =
        // 625.
        const int x = left + k * (width + gap);
        ++k;
        const QRect slot = m_columnSlots[size_t(i)];
        const QRect column(x, slot.top(), width, slot.height());
        if (grids[size_t(i)]->geometry() != column)
            grids[size_t(i)]->setGeometry(column);
        // A button already in its place is not drawn again.
        TSkinGuiControl *c = controls[size_t(i)];
        // Centres the button over its column and keeps its height and size: a button 275 wide in
        // the column at 625 goes to 625 + (475 - 275) / 2 = 725.
        const QRect place(x + (width - c->Width) / 2, c->Top, c->Width, c->Height);
        if (c->GetBoundsRect() != place)
            c->SetBoundsRect(place);
    }
}

void TFraAuftragProduktLinieKiosk::ShowTask()
{
    TFraAuftragProduktLinie::ShowTask();
    // Applied at each showing, since the switches may have changed while the page was hidden. On
    // the first showing the base call has already filled the lists, so the flags prevent a second
    // filling.
    ApplyLineSwitches();
    // A drive remembered during an earlier showing must not carry over to this one.
    m_preselectedDrive = QChar();
}

// Returns true when exactly one line is switched on, and sets it on the order without asking or
// calling OnNext. With none, two or three on it returns false and leaves the order untouched.
bool TFraAuftragProduktLinieKiosk::SelectSingleLine()
{
    const TProduktLinieSwitches s = Switches();
    if (int(s.direktDruck) + int(s.tarrmek) + int(s.tarrowin) != 1)
        return false;
    // Exactly one switch is on at this point, so the last branch can only mean DirektDruck.
    const QString id = s.tarrmek ? TProduktLinie::IdTarrmek()
        : s.tarrowin                ? TProduktLinie::IdTarrowin()
                                    : TProduktLinie::IdDirektDruck();
    if (Auftrag()) {
        if (const auto line = TArtikelRepository::Instance().FindProduktLinie(id)) {
            Auftrag()->SetProduktLinie(*line);
        } else {
            // A line missing from the article master does not stop this path, unlike ChooseLine:
            // the order gets a line with just its Id set.
            TProduktLinie bare;
            bare.Id = id;
            Auftrag()->SetProduktLinie(bare);
        }
    }
    return true;
}

// Remembers the drive of a new medium without leaving the page. Media arriving while the page is
// hidden are ignored.
void TFraAuftragProduktLinieKiosk::OnMediaInsert(QObject *, QChar driveLetter)
{
    if (!isVisible())
        return;
    LogDebug(Format("%s.OnMediaInsert: Received for %s", ClassName(), QString(driveLetter)));
    std::function<bool(QChar)> source;
    {
        QMutexLocker lock(&g_sourceMutex);
        source = g_driveSource;
    }
    const bool configured = source ? source(driveLetter)
                                   : TKioskApplicationSettings::Instance().GetUserSettings().HasDriveConfig(driveLetter);
    // A letter without a drive configuration leaves an earlier choice in place: after a configured
    // D, an unconfigured X keeps D.
    if (configured)
        m_preselectedDrive = driveLetter;
    else
        LogInfo(Format("OnMediaInsert: Not changing to %s, not in list", QString(driveLetter)));
}

void TFraAuftragProduktLinieKiosk::btnDirektDruckClick() { ChooseLine(TProduktLinie::IdDirektDruck()); }

} // namespace pelvaro
