/*
 * Shows one folder's image files in two stacked views, a thumbnail list and a details table, over
 * one model and one selection model, so a choice made in one view holds in the other. The
 * constructor builds both views, runs Configure on each and ends with SetView, which hands the
 * model its thumbnail loader. Two delegates paint the cells and call the page's callbacks for the
 * marks. An event filter on the views and their viewports turns typing into a search and tooltips
 * into a preview, and swallows the Delete key and drops.
 */
#include "uexplorerfilelist.h"

#include "gui/skin/ukiosklook.h"

#include "uthumbnailloader.h"

#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "gui/utouchscrolling.h"
#include "system/uplatform.h"
#include "system/platform/uscreenresolution.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace pelvaro {

namespace {

// Thumbnail, name and the marks of one cell of the thumbnail view.
class TThumbnailDelegate : public QStyledItemDelegate
{
public:
    explicit TThumbnailDelegate(TExplorerFileList *list) : QStyledItemDelegate(list), m_list(list) {}

    // Gives the same size for each index, which setUniformItemSizes(true) on the thumbnail view
    // relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_list->ItemSize(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(r, selected ? QColor(0x1e, 0x5f, 0x99) : option.palette.base().color());
        // Centres the thumbnail cell across the tile: with a tile 126 wide and a cell 110 wide,
        // the box starts (126 - 110) / 2 = 8 to the right.
        const QRect box(r.left() + (r.width() - m_list->CellSize().width()) / 2, r.top() + 2,
                        m_list->CellSize().width(), m_list->CellSize().height());
        const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumb.isNull()) {
            // Shrinks a large thumbnail but never enlarges a small one. In a 110 x 110 box, 220 x
            // 110 becomes 110 x 55; 60 x 40 would scale up to 110 x 73 and boundedTo brings it
            // back to 60 x 40.
            const QSize fitted = thumb.size().scaled(box.size(), Qt::KeepAspectRatio).boundedTo(thumb.size());
            const QRect at(box.left() + (box.width() - fitted.width()) / 2,
                           box.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            painter->drawImage(at, thumb);
        } else {
            // Without a thumbnail the box is a grey field; it gets words only when the model gives
            // a refusal text for the file.
            painter->fillRect(box.adjusted(8, 8, -8, -8), QColor(0xd0, 0xd6, 0xdc));
            // a picture the station refuses says why, across the tile above its name
            if (const QString refusal = index.data(TExplorerFileModel::RefusalRole).toString(); !refusal.isEmpty()) {
                painter->save();
                painter->setFont(m_list->RefusalFont());
                painter->setPen(selected ? Qt::white : QColor(0x9C, 0x00, 0x06));
                painter->drawText(RefusalRect(r, box), Qt::AlignCenter | Qt::TextWordWrap, refusal);
                painter->restore();
            }
        }
        painter->setPen(selected ? Qt::white : option.palette.text().color());
        const int textHeight = painter->fontMetrics().height();
        // The name takes one text line at the tile's lower edge. It is shortened in the middle, so
        // that its beginning and its extension stay readable.
        const QRect text(r.left() + 2, r.bottom() - textHeight, r.width() - 4, textHeight);
        painter->drawText(text, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
        if (selected) {
            // A chosen picture carries a wide rim in the highlight colour, plain
            // to see from a step away and over any picture.
            painter->setPen(QPen(KioskLook::Colour(KioskLook::TColourRole::Focus), 6));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(3, 3, -3, -3));
        }
        // Painted last, so the marks lie over both the picture and the rim of a selected tile.
        PaintMarks(m_list, *painter, r, index);
        painter->restore();
    }

    // Where a refused picture's words go: the tile's width, the thumbnail's height.
    static QRect RefusalRect(const QRect &tile, const QRect &box)
    {
        // Shared by paint() and RefusalTextRect, so that the place reported is the place painted.
        return QRect(tile.left() + 2, box.top(), tile.width() - 4, box.height());
    }

    // Static and given the list, so that the details view's delegate can paint the same marks.
    static void PaintMarks(TExplorerFileList *list, QPainter &painter, const QRect &cell, const QModelIndex &index)
    {
        // PaintQuality returns the height its icon took, and the order mark moves down by it:
        // after an icon 16 high the mark starts 17 below the cell's top, without one just 1 below.
        int iconHeight = 0;
        if (list->PaintQuality)
            iconHeight = list->PaintQuality(painter, cell, index.row());
        // The full path is made only where the mark is asked for.
        if (list->IsMarked && !list->MarkImage.isNull()
            && list->IsMarked(index.data(TExplorerFileModel::PathRole).toString()))
            painter.drawImage(cell.left() + 1, cell.top() + 1 + iconHeight, list->MarkImage);
    }

private:
    TExplorerFileList *m_list;
};

// The details view's name column with the same marks.
class TDetailsDelegate : public QStyledItemDelegate
{
public:
    explicit TDetailsDelegate(TExplorerFileList *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        // The name moves right by the mark's width and 4 more, 26 with the default mark. The gap
        // is kept for unmarked files too, so the names stay aligned.
        if (index.column() == TExplorerFileModel::colName)
            shifted.rect.adjust(m_list->MarkImage.width() + 4, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
        if (index.column() == TExplorerFileModel::colName) {
            // PaintQuality is the page's code and may leave another pen or font behind; the next
            // cell is painted with the same painter.
            painter->save();
            TThumbnailDelegate::PaintMarks(m_list, *painter, option.rect, index);
            painter->restore();
        }
    }

private:
    TExplorerFileList *m_list;
};

QImage defaultMark()
{
    QImage mark(22, 22, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2f, 0x7d, 0x32));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(QRectF(1, 1, 20, 20));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(9.5, 15), QPointF(16, 7)}));
    return mark;
}

} // namespace

TExplorerFileList::TExplorerFileList(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("lstFiles"));
    m_model = new TExplorerFileModel(this);
    m_loader = std::make_unique<TThumbnailLoader>();
    // The one selection of both views. Configure hands it to each of them.
    m_selection = new QItemSelectionModel(m_model, this);
    MarkImage = defaultMark();

    m_icons = new QListView(this);
    m_icons->setObjectName(QStringLiteral("lstFilesThumbnails"));
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setUniformItemSizes(true);
    m_icons->setItemDelegate(new TThumbnailDelegate(this));
    m_details = new QTreeView(this);
    m_details->setObjectName(QStringLiteral("lstFilesDetails"));
    m_details->setRootIsDecorated(false);
    m_details->setUniformRowHeights(true);
    m_details->setItemDelegate(new TDetailsDelegate(this));
    m_details->header()->setSectionsClickable(true);
    // The visible arrow doubles as the record that the customer has sorted: HasSortedColumn reads
    // it, so it starts hidden.
    m_details->header()->setSortIndicatorShown(false);
    m_details->header()->setSortIndicator(-1, Qt::AscendingOrder);
    {
        // Rows a finger hits; the date and size columns as wide as their longest
        // text, the name taking the rest (never less than a camera's file name).
        const TScreenResolution screen = SkinEnvironment::ScreenResolution();
        const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
        m_details->setStyleSheet(QStringLiteral("QTreeView { font-size: %1px; } QTreeView::item { min-height: %2px; }")
                                     .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
                                     .arg(look.minTouch));
    }
    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A header click sorts by that column; a second click turns the direction.
        QHeaderView *h = m_details->header();
        const Qt::SortOrder order = h->isSortIndicatorShown() && h->sortIndicatorSection() == column
                                            && h->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        h->setSortIndicatorShown(true);
        h->setSortIndicator(column, order);
        m_model->sort(column, order);
    });
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_details)})
        Configure(view);
    QHeaderView *header = m_details->header();
    // A tree view's header stretches its last section by default, which would override the fixed
    // width of a column standing there.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TExplorerFileModel::colName, QHeaderView::Stretch);
    header->setSectionResizeMode(TExplorerFileModel::colDate, QHeaderView::Fixed);
    header->setSectionResizeMode(TExplorerFileModel::colSize, QHeaderView::Fixed);
    SizeDetailsColumns();
    // Both views follow a dragging finger; a tap still lands on its file.
    EnableTouchScrolling(m_icons);
    EnableTouchScrolling(m_details);
    addWidget(m_icons);
    addWidget(m_details);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });

    m_preview = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_preview->setObjectName(QStringLiteral("lstFilesPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_previewTimer = Services::CreateTimer();
    m_previewTimer->SetInterval(5000);
    m_previewTimer->SetOnTimer([this] { HidePreview(); });
    // m_view starts at -1, so this call counts as a change and really sets the page and the
    // loader. It has to follow the addWidget calls, as setCurrentWidget accepts only a widget
    // already in the stack.
    SetView(1);
}

TExplorerFileList::~TExplorerFileList()
{
    // The timer's callback hides the preview, so the timer stops before the label is deleted.
    m_previewTimer->Stop();
    // The label was made without a parent, so no QObject deletes it for us.
    delete m_preview;
    m_loader->DropPending();
    m_loader->WaitForDone();
}

void TExplorerFileList::Configure(QAbstractItemView *view)
{
    view->setModel(m_model);
    // Must follow setModel, which gives the view a fresh selection model of its own. The shared
    // one is accepted because it was built on the same model.
    view->setSelectionModel(m_selection);
    view->setSelectionMode(m_tapToggles ? QAbstractItemView::MultiSelection : QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    view->setAcceptDrops(false);
    // In a scroll area the drop events arrive at the viewport, so it has to refuse them as well.
    view->viewport()->setAcceptDrops(false);
    view->setMouseTracking(true);
    // Both objects are needed: keys and changes of font or style reach the view itself, while
    // tooltips, the leaving pointer and drags reach the viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit ItemDblClick(index.row());
    });
}

void TExplorerFileList::SetFolder(const QString &folder)
{
    HidePreview();
    m_loader->DropPending();
    // Cleared while the model still lists the old folder, so a listener to SelectionChanged that
    // asks for SelectedNames meets rows that still fit the files.
    m_selection->clear();
    if (folder.isEmpty()) {
        m_model->SetFolder(QString());
        return;
    }
    m_model->SetFolder(folder);
}

bool TExplorerFileList::SetView(int view)
{
    if (view == m_view)
        return false;
    m_view = view;
    // Views 0, 1 and 2 share the thumbnail widget. Going from 0 to 2 does not resize anything
    // here; the size comes from SetCellSize.
    setCurrentWidget(view == 3 ? static_cast<QWidget *>(m_details) : m_icons);
    // The details view shows no thumbnails, so the model is left without a loader while that view
    // is up.
    m_model->SetThumbnailLoader(view == 3 ? nullptr : m_loader.get(), m_cell);
    return true;
}

bool TExplorerFileList::SetCellSize(const QSize &cell)
{
    if (!cell.isValid() || cell == m_cell)
        return false;
    m_cell = cell;
    m_icons->setIconSize(cell);
    UpdateGrid();
    // In the details view the model has no loader; the new cell then waits in m_cell until SetView
    // passes it on.
    if (m_view != 3)
        m_model->SetThumbnailLoader(m_loader.get(), m_cell);
    // Lays out at once instead of on the next event, so that a rectangle asked for right
    // afterwards, as in RefusalTextRect, fits the new cell.
    m_icons->doItemsLayout();
    return true;
}

QFont TExplorerFileList::RefusalFont()
{
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    return KioskLook::Font(KioskLook::ForScreen(screen.Width(), screen.Height()), KioskLook::TTextRole::Small);
}

QRect TExplorerFileList::RefusalTextRect(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QString text = m_model->index(row).data(TExplorerFileModel::RefusalRole).toString();
    if (text.isEmpty())
        return {};
    // These sums repeat those in the delegate's paint(). Change both together, or the rectangle no
    // longer lies where the words are drawn.
    const QRect r = m_icons->visualRect(m_model->index(row)).adjusted(2, 2, -2, -2);
    const QRect box(r.left() + (r.width() - m_cell.width()) / 2, r.top() + 2, m_cell.width(), m_cell.height());
    const QRect room = TThumbnailDelegate::RefusalRect(r, box);
    // Narrows the room to the space the wrapped words really take, measured with the font and
    // flags used for painting.
    return QFontMetrics(RefusalFont()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text);
}

QSize TExplorerFileList::ItemSize() const
{
    // A camera's file name ("IMG_0000.JPG") fits under the thumbnail unshortened.
    const QFontMetrics metrics = m_icons->fontMetrics();
    const int name = metrics.horizontalAdvance(QStringLiteral("IMG_0000.JPG")) + 8;
    // and the words of a picture the station refuses, each on a line of its own at most
    const QFontMetrics refusal(RefusalFont());
    int words = 0;
    // Word wrap breaks between words, so the longest single word decides how wide a tile must be.
    for (const TThumbnailRefusal r : {TThumbnailRefusal::TooLarge, TThumbnailRefusal::Damaged})
        for (const QString &word : TThumbnailLoader::RefusalText(r).split(u' '))
            words = std::max(words, refusal.horizontalAdvance(word) + 12);
    // With a 110 x 110 cell, a text height of 16, a name of 100 and words of 90, this gives
    // max(118, 104, 90) = 118 by 110 + 16 + 12 = 138. UpdateGrid then adds 4 each way for a grid
    // of 122 x 142.
    return QSize(std::max({m_cell.width() + 8, name + 4, words}), m_cell.height() + metrics.height() + 12);
}

void TExplorerFileList::SizeDetailsColumns()
{
    const QFontMetrics metrics = m_details->fontMetrics();
    const int padding = 2 * KioskLook::SpaceS + 8;
    QHeaderView *header = m_details->header();
    const QFontMetrics headerMetrics = header->fontMetrics();
    // Takes the wider of the sample text and the caption with 24 added, then the padding: a sample
    // of 120 and a caption of 45 give max(120, 69) = 120 plus padding. The samples are only
    // measured, never shown.
    const auto width = [&](const QString &sample, const QString &caption) {
        return std::max(metrics.horizontalAdvance(sample), headerMetrics.horizontalAdvance(caption) + 24) + padding;
    };
    header->resizeSection(TExplorerFileModel::colDate, width(QStringLiteral("88.88.8888 88:88"), QStringLiteral("Datum")));
    header->resizeSection(TExplorerFileModel::colSize, width(QStringLiteral("8888888 KB"), QStringLiteral("Größe")));
    // A header has a single minimum for all its sections. Taking the smaller of the two widths
    // keeps the narrower column from being forced wider, while the stretching name column still
    // cannot shrink to nothing.
    header->setMinimumSectionSize(std::min(header->sectionSize(TExplorerFileModel::colDate),
                                           header->sectionSize(TExplorerFileModel::colSize)));
}

void TExplorerFileList::UpdateGrid()
{
    const QSize grid = ItemSize() + QSize(4, 4);
    // A new grid size makes the view lay out again, so an unchanged one is not set. This matters
    // because font and style events call here too.
    if (m_icons->gridSize() != grid)
        m_icons->setGridSize(grid);
}

QStringList TExplorerFileList::SelectedNames() const
{
    // The thumbnails select a file's first column only, the details view its
    // whole row: a file is chosen when any of its cells is selected.
    QList<int> rows;
    for (const QModelIndex &i : m_selection->selectedIndexes())
        rows << i.row();
    // The selection lists cells in the order they were chosen, and std::unique removes only
    // neighbours, so sorting must come first: 4, 4, 1 becomes 1, 4, 4 and then 1, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList names;
    for (int row : rows)
        names << m_model->Files()[size_t(row)].name;
    return names;
}

void TExplorerFileList::SelectAll()
{
    if (m_model->rowCount() == 0)
        return;
    // One range from first to last row, so listeners get a single SelectionChanged. The Rows flag
    // widens it to all columns for the details view.
    m_selection->select(QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0)),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TExplorerFileList::SetTapToggles(bool on)
{
    m_tapToggles = on;
    const auto mode = on ? QAbstractItemView::MultiSelection : QAbstractItemView::ExtendedSelection;
    m_icons->setSelectionMode(mode);
    m_details->setSelectionMode(mode);
}

void TExplorerFileList::SelectRows(const QList<int> &rows)
{
    m_selection->clear();
    // Rows outside the list are skipped. Each select adds to the ones before and sends its own
    // SelectionChanged, so for the whole list SelectAll is cheaper.
    for (int row : rows)
        if (row >= 0 && row < m_model->rowCount())
            m_selection->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool TExplorerFileList::HasFocusedView() const
{
    return m_icons->hasFocus() || m_details->hasFocus();
}

bool TExplorerFileList::HasSortedColumn() const
{
    return m_details->header()->isSortIndicatorShown();
}

void TExplorerFileList::ClearSortDirection()
{
    // Only the arrow goes; the model is not asked to sort, so the files stay in their present
    // order.
    m_details->header()->setSortIndicatorShown(false);
    m_details->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

QImage TExplorerFileList::Thumbnail(const QString &fileName) const
{
    for (const TExplorerFile &f : m_model->Files())
        if (f.name.compare(fileName, Qt::CaseInsensitive) == 0)
            return m_loader->Find(f.path, m_cell, TThumbnailLoader::Visible);
    return {};
}

void TExplorerFileList::RefreshPaths(const QStringList &paths)
{
    const std::vector<TExplorerFile> &files = m_model->Files();
    // Accepts a full path or a bare file name. The comparison is case-sensitive here, unlike in
    // Thumbnail.
    const auto named = [&paths](const TExplorerFile &f) {
        for (const QString &p : paths)
            if (f.path == p || f.name == p)
                return true;
        return false;
    };
    for (size_t i = 0; i < files.size(); ++i)
        if (named(files[i])) {
            // The marks come from callbacks, not from the model, so no data change would repaint
            // them; the cells have to be asked directly.
            m_icons->update(m_model->index(int(i), 0));
            m_details->update(m_model->index(int(i), 0));
        }
}

bool TExplorerFileList::ShowPreview(int row, const QPoint &globalPos)
{
    // False tells the event filter to hide a preview still standing for another file.
    if (row < 0 || row >= m_model->rowCount() || (CanShowPreview && !CanShowPreview(row)))
        return false;
    const QSize size = PreviewSize;
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(PreviewColor.isValid() ? PreviewColor : palette().toolTipBase().color());
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&picture);
        try {
            // Loaded right here instead of through the queue, so the call lasts as long as the
            // reading does. The picture gets 5 pixels less than the preview's height, but at least
            // 1.
            const QImage thumb = TThumbnailLoader::LoadThumbnail(m_model->Files()[size_t(row)].path,
                                                                 QSize(size.width(), std::max(1, size.height() - 5)));
            // Centred in the space above the lowest 5 pixels: in a 300 x 205 preview a 300 x 150
            // picture lands at x = 0, y = (205 - 5 - 150) / 2 = 25.
            p.drawImage((size.width() - thumb.width()) / 2, (size.height() - 5 - thumb.height()) / 2, thumb);
        } catch (const std::exception &) {
            // A file that cannot be loaded shows a message in its preview; the exception must not
            // travel on through Qt's event handling.
            p.setPen(Qt::black);
            p.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Fehler beim Anzeigen des Bildes."));
        }
    }
    m_preview->setPixmap(QPixmap::fromImage(picture));
    m_preview->resize(size);
    m_preview->move(globalPos + QPoint(16, 16));
    m_preview->show();
    // Restarted for each preview, so a new one does not inherit the time already used up by the
    // last.
    m_previewTimer->Stop();
    m_previewTimer->Start();
    return true;
}

void TExplorerFileList::HidePreview()
{
    // The event filter is active from Configure on, before the timer and the label are made, so
    // both can still be null here.
    if (m_previewTimer)
        m_previewTimer->Stop();
    if (m_preview)
        m_preview->hide();
}

void TExplorerFileList::TypeSearch(const QString &text)
{
    const QDateTime now = Services::Now();
    // Keys at most 1000 ms apart build one word: "I" and 300 ms later "M" search for "IM", while
    // after 1500 ms the "M" starts a new search. The time counts from the last key, not from the
    // first.
    if (!m_lastKey.isValid() || m_lastKey.msecsTo(now) > 1000)
        m_search.clear();
    m_lastKey = now;
    m_search += text;
    const std::vector<TExplorerFile> &files = m_model->Files();
    // The search begins at the top each time and takes the first match in the list's order, so
    // typing a letter twice looks for a doubled letter, not for the next file. Without a match the
    // selection stays and the text is kept.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].name.startsWith(m_search, Qt::CaseInsensitive)) {
            const QModelIndex index = m_model->index(int(i), 0);
            // Replaces the whole selection, even when taps toggle single files.
            m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The hidden view scrolls too, so the file is in sight after a change of view.
            m_icons->scrollTo(index);
            m_details->scrollTo(index);
            return;
        }
}

int TExplorerFileList::RowAt(QAbstractItemView *view, const QPoint &pos) const
{
    const QModelIndex index = view->indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

bool TExplorerFileList::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The page's style sheet sets the list's font after it was made.
        if (watched == m_icons)
            UpdateGrid();
        if (watched == m_details)
            SizeDetailsColumns();
        // Not swallowed: the view still has to handle the change itself.
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Nothing on the customer's medium is deleted or opened from here.
        if (key->key() == Qt::Key_Delete)
            return true;
        const QString text = key->text();
        // Ctrl and Alt are left out so that shortcuts such as Ctrl+A reach the view; Shift is
        // allowed for capitals. Arrow keys have no text and Enter's is not printable, so they pass
        // on as well. A space counts as printable and joins the search.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            TypeSearch(text);
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        // The event's position is relative to the viewport it was sent to, so the row must be
        // looked up in the view that owns it.
        QAbstractItemView *view = watched == m_details->viewport() ? static_cast<QAbstractItemView *>(m_details) : m_icons;
        const int row = RowAt(view, help->pos());
        // Resting on an empty place, or on a file without a preview, also removes the preview
        // shown before.
        if (row < 0 || !ShowPreview(row, help->globalPos()))
            HidePreview();
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        HidePreview();
        break;
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Ignoring refuses the drag, and returning true keeps the view's own drop handling from
        // seeing it.
        event->ignore();
        return true;
    default: break;
    }
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace pelvaro
