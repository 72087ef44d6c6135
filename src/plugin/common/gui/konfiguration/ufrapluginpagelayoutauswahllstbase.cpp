#include "ufrapluginpagelayoutauswahllstbase.h"

#include "gui/explorer/uimagethumbnailer.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/ukiosklook.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QMenu>
#include <memory>
#include <QTimer>
#include <QMoveEvent>
#include <QScrollBar>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pelvaro {

namespace {
const QColor kAuswahlLstGrey(128, 128, 128); // the lists' clGray

// Taps and menu entries end here: a refused choice ends silently, anything
// else is reported, and nothing crosses the event loop.
template <class F>
void auswahlLstGuarded(F &&f)
{
    try {
        f();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        HandleApplicationException(e);
    }
}
// The lists' view: a finger that moves along the list (mostly up or down)
// scrolls it while it has more to show; one that moves any other way drags the
// tile it pressed out onto the page. A swipe chooses nothing: the tile keeps
// the mark it had, the release is no tap.
class TAuswahlLstView : public TImageListView
{
public:
    using TImageListView::TImageListView;

    void PositionMouseMove(QWidget *tile, Qt::MouseButtons buttons, QPoint pos) override
    {
        if (!buttons.testFlag(Qt::LeftButton) || m_pressed != tile) {
            TImageListView::PositionMouseMove(tile, buttons, pos);
            return;
        }
        const QPoint at = tile->mapToGlobal(pos);
        const QPoint delta = at - m_pressAt;
        if (m_gesture == TGesture::None) {
            if (delta.manhattanLength() <= kSlackPx)
                return; // not yet a swipe nor a drag
            const bool alongList = std::abs(delta.y()) > 2 * std::abs(delta.x());
            m_gesture = alongList && verticalScrollBar()->maximum() > 0 ? TGesture::Swipe : TGesture::Drag;
            if (m_gesture == TGesture::Swipe)
                if (auto *t = dynamic_cast<IImageListViewTile *>(tile))
                    t->SetSelected(m_wasSelected);
        }
        if (m_gesture == TGesture::Swipe) {
            verticalScrollBar()->setValue(m_scrollAtPress - delta.y());
            return;
        }
        TImageListView::PositionMouseMove(tile, buttons, pos);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An arrow of the scroll bar moves the list by a row of tiles.
        if (watched == Content() && event->type() == QEvent::Resize && Positioning().TileHeight > 0)
            verticalScrollBar()->setSingleStep(Positioning().TileHeight + VerticalGap);
        auto *tile = qobject_cast<QWidget *>(watched);
        const bool onTile = tile && tile->parentWidget() == Content();
        if (onTile && event->type() == QEvent::MouseButtonPress) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                // before the tile marks itself on the press
                m_pressed = tile;
                m_pressAt = me->globalPosition().toPoint();
                m_scrollAtPress = verticalScrollBar()->value();
                m_gesture = TGesture::None;
                auto *t = dynamic_cast<IImageListViewTile *>(tile);
                m_wasSelected = t && t->GetSelected();
            }
        }
        if (onTile && event->type() == QEvent::MouseButtonRelease && m_pressed == tile) {
            m_pressed = nullptr;
            if (std::exchange(m_gesture, TGesture::None) == TGesture::Swipe)
                return true; // a swipe is no tap
        }
        return TImageListView::eventFilter(watched, event);
    }

private:
    enum class TGesture { None, Swipe, Drag };
    static constexpr int kSlackPx = 12;
    QPointer<QWidget> m_pressed;
    QPoint m_pressAt;
    int m_scrollAtPress = 0;
    bool m_wasSelected = false;
    TGesture m_gesture = TGesture::None;
};

} // namespace

TFraPluginPageLayoutAuswahlLstBase::TFraPluginPageLayoutAuswahlLstBase(QWidget *parent) : QWidget(parent)
{
    lstImages = new TAuswahlLstView(this);
    lstImages->setObjectName(QStringLiteral("lstImages"));
    lstImages->setFrameShape(QFrame::NoFrame);
    lstImages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstImages->SetAllowPositionDragDrop(true);
    QPalette pal = lstImages->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    lstImages->setPalette(pal);
    lstImages->OnPositionClick = [this](QWidget *tile) {
        auswahlLstGuarded([&] { TileClick(static_cast<TFraImagePreview *>(tile)); });
    };
    lstImages->OnPositionDblClick = [this](QWidget *tile) { DoubleTapped(static_cast<TFraImagePreview *>(tile)); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstImages);

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    // Entries a finger hits, in the station's text size.
    mnuPopup->setStyleSheet(QStringLiteral("QMenu { font-size: %1px; } QMenu::item { min-height: %2px; padding: 0 32px; }")
                                .arg(KioskLook::MinTextPx + 4)
                                .arg(KioskLook::ButtonHeight));
    // An entry chosen is triggered after the menu hides: the dismissal is
    // told once both have happened.
    auto chosen = std::make_shared<bool>(false);
    connect(mnuPopup, &QMenu::aboutToShow, this, [chosen] { *chosen = false; });
    connect(mnuPopup, &QMenu::triggered, this, [chosen] { *chosen = true; });
    connect(mnuPopup, &QMenu::aboutToHide, this, [this, chosen] {
        QTimer::singleShot(0, this, [this, chosen] {
            if (!*chosen && !mnuPopup->isVisible() && OnPopupDismissed)
                auswahlLstGuarded([&] { OnPopupDismissed(this); });
        });
    });
    // A finger cannot right-click: held still on the list, it opens the menu.
    m_hold = new TPressAndHoldFilter(this, [this](QPoint at) { OpenPopup(mapToGlobal(at)); });
}

TFraPluginPageLayoutAuswahlLstBase::~TFraPluginPageLayoutAuswahlLstBase() = default;

QAction *TFraPluginPageLayoutAuswahlLstBase::AddEntry(const QString &objectName, const QString &caption,
                                                      std::function<void()> handler)
{
    QAction *entry = mnuPopup->addAction(caption);
    entry->setObjectName(objectName);
    connect(entry, &QAction::triggered, this, [handler = std::move(handler)] { auswahlLstGuarded(handler); });
    return entry;
}

int TFraPluginPageLayoutAuswahlLstBase::TileCount() const
{
    return lstImages->PositionCount();
}

TFraImagePreview *TFraPluginPageLayoutAuswahlLstBase::Tile(int index) const
{
    return static_cast<TFraImagePreview *>(lstImages->Position(index));
}

TFraImagePreview *TFraPluginPageLayoutAuswahlLstBase::SelectedTile() const
{
    for (int i = 0; i < TileCount(); ++i)
        if (Tile(i)->GetSelected())
            return Tile(i);
    return nullptr;
}

void TFraPluginPageLayoutAuswahlLstBase::SelectTile(TFraImagePreview *tile)
{
    for (int i = 0; i < TileCount(); ++i)
        Tile(i)->SetSelected(Tile(i) == tile);
    lstImages->GetSelectedPositions();
}

void TFraPluginPageLayoutAuswahlLstBase::AddTile(TFraImagePreview *tile)
{
    QPalette pal = tile->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    tile->setPalette(pal);
    // A tile double-tapped on its picture reports it itself; on its margin the view does.
    tile->OnDblClick = [this](TFraImagePreview *t) { DoubleTapped(t); };
    // A pointer held still on a tile opens the list's menu too, as a finger does.
    m_hold->WatchPointer(tile);
    m_hold->WatchPointer(tile->imgPreview);
    lstImages->AddPosition(tile);
}

void TFraPluginPageLayoutAuswahlLstBase::ClearTiles()
{
    lstImages->Clear();
}

void TFraPluginPageLayoutAuswahlLstBase::BeginFill()
{
    m_clientWidth = lstImages->viewport()->width();
}

void TFraPluginPageLayoutAuswahlLstBase::EndFill()
{
    if (lstImages->viewport()->width() != m_clientWidth)
        lstImages->ArrangePositions();
}

int TFraPluginPageLayoutAuswahlLstBase::ShownThumbSize(int wanted) const
{
    // The view lays tiles out in cells of the tile and one and a half gaps; its
    // scroll bar (a finger's width) takes its share when the list is long.
    // A list not placed yet has no width to go by.
    if (!testAttribute(Qt::WA_Resized))
        return wanted;
    const int across = width() - 2 * lstImages->frameWidth() - lstImages->verticalScrollBar()->sizeHint().width();
    if (across <= 0)
        return wanted;
    const int twoAcross = static_cast<int>(across / 2.0 - TImageListView::HorizontalGap * 1.5) - 2 * TileMargin;
    return std::clamp(twoAcross, std::min(wanted, MinTileSize - 2 * TileMargin), wanted);
}

QImage TFraPluginPageLayoutAuswahlLstBase::MakeThumb(const QString &fileName, int size, bool turn)
{
    QImage bitmap(size, size, QImage::Format_RGB32);
    bitmap.fill(kAuswahlLstGrey);
    try {
        int w = 0;
        int h = 0;
        TImageThumbnailer::MakeThumbFromFile(fileName, &bitmap, size, size, true, kAuswahlLstGrey, false, true, false,
                                             w, h);
    } catch (const std::exception &e) {
        // A missing or unreadable preview leaves the tile grey.
        LogException(QStringLiteral("TFraPluginPageLayoutAuswahlLst.MakeThumb"), e);
    }
    if (turn)
        bitmap = bitmap.transformed(QTransform().rotate(90));
    return bitmap;
}

QList<QImage> TFraPluginPageLayoutAuswahlLstBase::MakeThumbs(const QList<QPair<QString, bool>> &files, int size)
{
    // Each thumbnail is its own file and picture: nothing is shared but the reader.
    return QtConcurrent::blockingMapped<QList<QImage>>(
        files, [size](const QPair<QString, bool> &file) { return MakeThumb(file.first, size, file.second); });
}

QImage TFraPluginPageLayoutAuswahlLstBase::MakeThumb(const QImage &source, int size, const QColor &background)
{
    QImage bitmap(size, size, QImage::Format_RGB32);
    bitmap.fill(background);
    if (!source.isNull())
        TImageThumbnailer::MakeThumbFromBitmap(source, &bitmap, size, size, true, background, false, true);
    return bitmap;
}

void TFraPluginPageLayoutAuswahlLstBase::DoubleTapped(TFraImagePreview *tile)
{
    auswahlLstGuarded([&] {
        // The tile double-tapped is the one applied, whatever was selected before.
        if (!tile->GetSelected() || SelectedTile() != tile) {
            tile->SetSelected(true);
            lstImages->PositionClick(tile, Qt::NoModifier);
        }
        TileDblClick(tile);
    });
}

void TFraPluginPageLayoutAuswahlLstBase::TileClick(TFraImagePreview *)
{
    if (OnClick)
        OnClick(this);
}

void TFraPluginPageLayoutAuswahlLstBase::PreparePopup(const QPoint &globalPos)
{
    QWidget *content = lstImages->Content();
    const QPoint at = content->mapFromGlobal(globalPos);
    for (int i = 0; i < TileCount(); ++i)
        if (Tile(i)->geometry().contains(at)) {
            Tile(i)->SetSelected(true);
            lstImages->PositionClick(Tile(i), Qt::NoModifier);
            break;
        }
    UpdatePopupEntries();
}

void TFraPluginPageLayoutAuswahlLstBase::OpenPopup(const QPoint &globalPos)
{
    PreparePopup(globalPos);
    mnuPopup->popup(globalPos);
}

void TFraPluginPageLayoutAuswahlLstBase::contextMenuEvent(QContextMenuEvent *event)
{
    OpenPopup(event->globalPos());
    event->accept();
}

void TFraPluginPageLayoutAuswahlLstBase::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    const QRect r = geometry();
    if (r.right() < 0 || r.bottom() < 0) {
        // Moved out of sight: whatever a finger started on it ends.
        if (m_placed)
            MovedOutOfSight();
    } else {
        m_placed = true;
    }
}

} // namespace pelvaro
