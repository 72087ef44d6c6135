/*
 * Shows the borders of one set as a grid of picture tiles and reports a press through
 * PositionClick. SetBorders puts a copy of each matching border into m_borders; the tile keeps the
 * id for lookups and the copy's address as a number, which GetSelected and ShowHover turn back
 * into a pointer. Tiles and copies must therefore be filled and emptied together. A pointer from
 * GetSelected stays valid only until the next SetBorders or the end of the widget.
 */
#include "plugin/common/gui/borders/ufrapluginbordercustomizeauswahllst.h"

#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

constexpr int kBorderListHoverSize = 200;

QString BorderPreviewFile(const TImageBorder &border)
{
    return PathIgnoringCase(border.GetPath(), QStringLiteral("rahmen.png"));
}

// The picture scaled into size x size on grey, centred.
QImage BorderTile(const QString &file, int size)
{
    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(192, 192, 192));
    QImageReader reader(file);
    // Goes by the file's content, so a picture with the wrong extension still loads.
    reader.setDecideFormatFromContent(true);
    QSize source = reader.size();
    // Lets the reader shrink while decoding, which spares memory with big files. Small pictures
    // are not enlarged. In a tile of 50, a picture of 400 x 200 is read as 50 x 25.
    if (source.isValid() && (source.width() > size || source.height() > size)) {
        source.scale(size, size, Qt::KeepAspectRatio);
        reader.setScaledSize(source);
    }
    const QImage picture = reader.read();
    // An unreadable or missing picture leaves the plain grey tile.
    if (!picture.isNull()) {
        QPainter p(&tile);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Catches pictures whose size the reader could not tell beforehand and which therefore
        // arrive in full size.
        const QImage fitted = picture.width() > size || picture.height() > size
            ? picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
        // A picture of 50 x 25 in a tile of 50 is drawn at (0, 12).
        p.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
    }
    return tile;
}

} // namespace

TFraPluginBorderCustomizeAuswahlLst::TFraPluginBorderCustomizeAuswahlLst(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FraBorderList"));
    lstBorders = new QListWidget(this);
    lstBorders->setObjectName(QStringLiteral("lstBorders"));
    lstBorders->setViewMode(QListView::IconMode);
    lstBorders->setMovement(QListView::Static);
    lstBorders->setResizeMode(QListView::Adjust);
    lstBorders->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBorders->setUniformItemSizes(true);
    // Without mouse tracking itemEntered would come only while a button is held down.
    lstBorders->setMouseTracking(true);
    // Mouse events of an item view go to its viewport, so that is the widget to watch for leaving.
    lstBorders->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstBorders);
    SetTileSize(64);
    m_hover = new TFrmImagePreview(this);
    m_hover->hide();
    connect(lstBorders, &QListWidget::itemEntered, this, &TFraPluginBorderCustomizeAuswahlLst::ShowHover);
    connect(lstBorders, &QListWidget::itemPressed, this, [this](QListWidgetItem *) {
        m_hover->hide();
        emit PositionClick();
    });
}

TFraPluginBorderCustomizeAuswahlLst::~TFraPluginBorderCustomizeAuswahlLst() = default;

void TFraPluginBorderCustomizeAuswahlLst::SetTileSize(int size)
{
    // The thumbnail keeps its 50 x 50; the tile around it is what a finger hits.
    const int tile = std::max(size, ThumbnailSize + 8);
    lstBorders->setIconSize(QSize(ThumbnailSize, ThumbnailSize));
    // The grid adds 4 to the tile, and SetBorders takes the same 4 off again to find the tile
    // size; the two must change together.
    lstBorders->setGridSize(QSize(tile + 4, tile + 4));
    lstBorders->setSpacing(2);
    for (int i = 0; i < lstBorders->count(); ++i)
        lstBorders->item(i)->setSizeHint(QSize(tile, tile));
    // Room for two columns plus 24: a size of 64 gives 2 * 68 + 24 = 160.
    lstBorders->setMinimumWidth(2 * (tile + 4) + 24);
}

void TFraPluginBorderCustomizeAuswahlLst::SetBorders(TImageBorderRepository &borders, const QString &setId)
{
    m_hover->hide();
    // The tiles go before the copies, since they hold bare addresses into m_borders.
    lstBorders->clear();
    m_borders.clear();
    const QSize tile = lstBorders->gridSize() - QSize(4, 4);
    for (const auto &border : borders.GetBorders(false)) {
        if (!border->BelongsToSet(setId) || !QFileInfo(border->GetPath()).isDir())
            continue;
        const QString preview = BorderPreviewFile(*border);
        if (!QFileInfo::exists(preview))
            continue;
        auto copy = std::make_unique<TImageBorder>();
        copy->Assign(*border);
        auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(BorderTile(preview, ThumbnailSize))), QString());
        item->setToolTip(copy->Title);
        item->setData(Qt::UserRole, copy->Id);
        // The address stays right when the unique_ptr is moved and when the vector grows, because
        // only the pointer moves and not the border.
        item->setData(Qt::UserRole + 1, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(copy.get())));
        item->setSizeHint(tile);
        lstBorders->addItem(item);
        m_borders.push_back(std::move(copy));
    }
}

const TImageBorder *TFraPluginBorderCustomizeAuswahlLst::GetSelected() const
{
    for (int i = 0; i < lstBorders->count(); ++i)
        if (QListWidgetItem *item = lstBorders->item(i); item->isSelected())
            return reinterpret_cast<const TImageBorder *>(item->data(Qt::UserRole + 1).value<quintptr>());
    return nullptr;
}

// Emits no PositionClick, as that signal comes from a press alone. Scrolling goes to the first
// match; an unknown id deselects everything and leaves the scroll position.
void TFraPluginBorderCustomizeAuswahlLst::Select(const TImageBorder *border)
{
    QListWidgetItem *current = nullptr;
    for (int i = 0; i < lstBorders->count(); ++i) {
        QListWidgetItem *item = lstBorders->item(i);
        const bool match = border && item->data(Qt::UserRole).toString() == border->Id;
        item->setSelected(match);
        if (match && !current)
            current = item;
    }
    if (current)
        lstBorders->scrollToItem(current);
}

bool TFraPluginBorderCustomizeAuswahlLst::Contains(const QString &id) const
{
    return Item(id) != nullptr;
}

int TFraPluginBorderCustomizeAuswahlLst::Count() const
{
    return lstBorders->count();
}

QListWidgetItem *TFraPluginBorderCustomizeAuswahlLst::Item(const QString &id) const
{
    // With duplicate ids the first tile is the answer.
    for (int i = 0; i < lstBorders->count(); ++i)
        if (lstBorders->item(i)->data(Qt::UserRole).toString() == id)
            return lstBorders->item(i);
    return nullptr;
}

void TFraPluginBorderCustomizeAuswahlLst::ShowHover(QListWidgetItem *item)
{
    if (!item) {
        m_hover->hide();
        return;
    }
    const auto *border = reinterpret_cast<const TImageBorder *>(item->data(Qt::UserRole + 1).value<quintptr>());
    if (!border)
        return;
    // The preview file is read again at the larger size, as the tile's icon holds only 50 x 50.
    m_hover->SetImage(BorderTile(BorderPreviewFile(*border), kBorderListHoverSize));
    const QRect tile = lstBorders->visualItemRect(item);
    // Beside the list, level with the tile, so the finger never covers it.
    const QPoint at = lstBorders->viewport()->mapToGlobal(QPoint(lstBorders->viewport()->width() + 10, tile.top()));
    m_hover->move(at);
    m_hover->show();
}

bool TFraPluginBorderCustomizeAuswahlLst::eventFilter(QObject *watched, QEvent *event)
{
    // The preview is not part of the viewport, so it has to be taken away when the pointer leaves
    // or the list is hidden. The event itself is passed on.
    if (watched == lstBorders->viewport() && (event->type() == QEvent::Leave || event->type() == QEvent::Hide))
        m_hover->hide();
    return QWidget::eventFilter(watched, event);
}

} // namespace pelvaro
