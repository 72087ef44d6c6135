#include "ufrapluginkonfigurationpagelst.h"

#include "ufraimagepreview.h"
#include "gui/skin/ufingertime.h"
#include "gui/skin/uinputdevicetools.h"
#include "gui/skin/ukiosklook.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScroller>
#include <QResizeEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pelvaro {

// ---------------------------------------------------------------- hover window

TFrmImagePreview::TFrmImagePreview(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("FrmImagePreview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Presses on the preview neither activate it nor reach it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imgPreview);
}

void TFrmImagePreview::SetImage(const QImage &bitmap)
{
    QImage picture(bitmap.width() + 6, bitmap.height() + 6, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawImage(3, 3, bitmap);
        QPen pen(QColor(0, 0, 128));
        pen.setWidth(3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, picture.width() - 3, picture.height() - 3));
    }
    imgPreview->setPixmap(QPixmap::fromImage(picture));
    setFixedSize(picture.size());
}

// ---------------------------------------------------------------- strip

TFraPluginKonfigurationPageLst::TFraPluginKonfigurationPageLst(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraPageLst"));
    resize(522, 60);
    lstImages = new TImageListView(this);
    lstImages->setObjectName(QStringLiteral("lstImages"));
    lstImages->setFrameShape(QFrame::NoFrame);
    lstImages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip follows a finger; the page shown is scrolled into view.
    lstImages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstImages->SetKineticScrolling(true);
    connect(QScroller::scroller(lstImages->viewport()), &QScroller::stateChanged, this,
            [this](QScroller::State state) { ScrollerStateChanged(static_cast<int>(state)); });
    lstImages->SetWrapLines(false);
    lstImages->SetHorizCenter(false);
    lstImages->SetAllowMultiSelect(false);
    lstImages->SetEnablePreviewPane(true);
    lstImages->SetPreviewPaneOptions(TImageListViewPreviewPaneOption::poDelayed
                                     | TImageListViewPreviewPaneOption::poCloseOnClick);
    lstImages->OnPositionClick = [this](QWidget *) { lstImagesPositionClick(); };
    lstImages->OnPreviewPaneChange = [this](TImageListViewPreviewAction action, QWidget *tile) {
        lstImagesPreviewPaneChange(static_cast<int>(action), tile);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstImages);

    mnuPage = new QMenu(this);
    mnuPage->setObjectName(QStringLiteral("mnuPage"));
    QMenu *move = mnuPage->addMenu(QStringLiteral("Seite verschieben"));
    mnuPageMove = move->menuAction();
    mnuPageMoveLeft = move->addAction(QStringLiteral("nach links"));
    mnuPageMoveRight = move->addAction(QStringLiteral("nach rechts"));
    QMenu *add = mnuPage->addMenu(QStringLiteral("Seite einfügen"));
    mnuPageAdd = add->menuAction();
    mnuPageAddLeft = add->addAction(QStringLiteral("links"));
    mnuPageAddRight = add->addAction(QStringLiteral("rechts"));
    mnuPageAddSide = add->addAction(QStringLiteral("Einzelseite"));
    mnuPageDelete = mnuPage->addAction(QStringLiteral("Seite entfernen"));
    connect(mnuPage, &QMenu::aboutToShow, this, [this] { mnuPagePopup(); });
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(HoldMs);
    // Only a finger still down once the station has taken in what the display
    // sent holds: a busy station's timer may run out before a quick tap's lift.
    connect(m_holdTimer, &QTimer::timeout, this, [this] { m_holdFinger.Due(this, [this] { HoldElapsed(); }); });
    m_arrangeTimer = new QTimer(this);
    m_arrangeTimer->setSingleShot(true);
    m_arrangeTimer->setInterval(0);
    connect(m_arrangeTimer, &QTimer::timeout, this, [this] { lstImages->ArrangePositions(); });
    // Any popup menu of the program hides the hover preview while it is open.
    qApp->installEventFilter(this);
}

TFraPluginKonfigurationPageLst::~TFraPluginKonfigurationPageLst()
{
    qApp->removeEventFilter(this);
    delete m_preview.data();
}

bool TFraPluginKonfigurationPageLst::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QMenu *>(watched)) {
        m_menuLoop = event->type() == QEvent::Show;
        if (m_menuLoop)
            HidePreview();
    }
    // A press on a thumbnail's picture starts the hold; a quick second press
    // (which arrives as a double click) too, so a finger that taps and then
    // stays still opens the menu all the same.
    // A caption wider than its picture widens the tile, and every place of the
    // strip with it (the places are as wide as the widest tile): captions never
    // run into each other.
    if (event->type() == QEvent::Resize && static_cast<QResizeEvent *>(event)->oldSize().width()
                                               != static_cast<QResizeEvent *>(event)->size().width()) {
        auto *tile = qobject_cast<TFraImagePreview *>(watched);
        if (tile && tile->parentWidget() == lstImages->Content())
            m_arrangeTimer->start();
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // a new press on the strip: a tap until it moves the strip
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == lstImages || lstImages->isAncestorOf(widget))) {
            m_swiped = false;
            m_pressedOnStrip = true;
            m_liftedAt.reset();
        }
    }
    // A finger that rested on a thumbnail for the hold's time by the display's
    // stamps, its press and lift handled one after the other by a busy
    // station: the menu opens at the lift, as the timer would have opened it.
    if (event->type() == QEvent::MouseButtonRelease && m_holdTile
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_holdFinger.Lifted(*static_cast<QMouseEvent *>(event))) {
        QPointer<TFraImagePreview> tile = m_holdTile;
        QMetaObject::invokeMethod(
            this,
            [this, tile] {
                if (tile && tile->isVisible())
                    OpenHoldMenu(tile);
            },
            Qt::QueuedConnection);
    }
    TrackLift(event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *picture = qobject_cast<QWidget *>(watched);
        auto *tile = picture ? qobject_cast<TFraImagePreview *>(picture->parentWidget()) : nullptr;
        if (tile && tile->imgPreview == picture && tile->parentWidget() == lstImages->Content()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            TileMouseDown(tile, mouse->button(), mouse->globalPosition().toPoint(), TFingerTime::Of(*mouse));
        }
    }
    return QWidget::eventFilter(watched, event);
}

int TFraPluginKonfigurationPageLst::PageCount() const
{
    return lstImages->PositionCount();
}

TFraImagePreview *TFraPluginKonfigurationPageLst::Tile(int index) const
{
    if (index < 0 || index >= lstImages->PositionCount())
        return nullptr;
    return static_cast<TFraImagePreview *>(lstImages->Position(index));
}

void TFraPluginKonfigurationPageLst::AddTile(const TPluginProjektPageLayout &layout, const QImage &thumbnail)
{
    TFraImagePreview *tile =
        TFraImagePreview::Create<TImagePreviewPageLayoutHandler>(lstImages->Content(), layout, TileMargin, thumbnail);
    tile->OnMouseMove = [this](TFraImagePreview *t, Qt::MouseButtons buttons, QPoint p) {
        // A finger that slides (a drag of the page, a swipe of the strip) is no hold.
        if (m_holdTimer->isActive()
            && (t->imgPreview->mapToGlobal(p) - m_holdAt).manhattanLength() > HoldTolerance)
            CancelHold();
        TileMouseMove(t, buttons, t->imgPreview->mapToParent(p));
    };
    tile->OnMouseUp = [this](TFraImagePreview *t, Qt::MouseButton, QPoint p) {
        CancelHold();
        TileMouseUp(t, t->imgPreview->mapToParent(p));
    };
    lstImages->AddPosition(tile);
    tile->show();
}

void TFraPluginKonfigurationPageLst::SetPagePreview(int index, const TPluginProjektPageLayout &layout,
                                                    const QImage &preview, const QImage &thumbnail)
{
    if (TFraImagePreview *tile = Tile(index)) {
        tile->SetBitmap(thumbnail);
        if (index < static_cast<int>(m_previews.size()))
            m_previews[static_cast<std::size_t>(index)] = preview.copy();
        return;
    }
    m_previews.push_back(preview.copy());
    AddTile(layout, thumbnail);
}

void TFraPluginKonfigurationPageLst::DeletePage(int index)
{
    TFraImagePreview *tile = Tile(index);
    if (!tile)
        throw Exception(Format("Preview with Index %d not found", index));
    HidePreview();
    lstImages->DeletePosition(tile);
    lstImages->ArrangePositions();
    if (index < static_cast<int>(m_previews.size()))
        m_previews.erase(m_previews.begin() + index);
}

void TFraPluginKonfigurationPageLst::SetPageCaption(int index, const QString &text)
{
    TFraImagePreview *tile = Tile(index);
    if (!tile)
        throw Exception(QStringLiteral("Caption could not be assigned for non existing preview"));
    tile->SetCaption(text, CaptionPx);
}

int TFraPluginKonfigurationPageLst::ThumbnailSize() const
{
    QFont font = this->font();
    font.setPixelSize(CaptionPx);
    const int caption = std::max(TFraImagePreview::CaptionHeight, QFontMetrics(font).height() + 2);
    return std::clamp(height() - caption - 2 * TileMargin - TImageListView::VerticalGap, 43, PreviewSize);
}

void TFraPluginKonfigurationPageLst::SelectPage(int index)
{
    m_shownIndex = index;
    for (int i = 0; i < PageCount(); ++i)
        Tile(i)->SetSelected(i == index);
    // Without a scroll bar the strip brings the chosen page into sight itself.
    if (TFraImagePreview *chosen = Tile(index))
        lstImages->ensureWidgetVisible(chosen, 0, 0);
}

int TFraPluginKonfigurationPageLst::GetSelectedIndex() const
{
    for (int i = 0; i < PageCount(); ++i)
        if (Tile(i)->GetSelected())
            return i;
    return -1;
}

void TFraPluginKonfigurationPageLst::Clear()
{
    HidePreview();
    lstImages->Clear();
    m_previews.clear();
}

void TFraPluginKonfigurationPageLst::ClickSelectedPage()
{
    lstImagesPositionClick();
}

void TFraPluginKonfigurationPageLst::GetPageCaptions(QStringList &captions) const
{
    for (int i = 0; i < PageCount(); ++i)
        captions << Tile(i)->Caption();
}

void TFraPluginKonfigurationPageLst::lstImagesPositionClick()
{
    if (m_swiped) {
        // the release of a swipe that ended over the tile it began on
        KeepShownMark();
        return;
    }
    const int chosen = GetSelectedIndex();
    if (chosen >= 0)
        m_shownIndex = chosen;
    if (chosen >= 0 && OnPageClick)
        OnPageClick();
}

void TFraPluginKonfigurationPageLst::KeepShownMark()
{
    if (m_shownIndex < 0 || m_shownIndex >= PageCount())
        return;
    for (int i = 0; i < PageCount(); ++i)
        if (Tile(i)->GetSelected() != (i == m_shownIndex))
            Tile(i)->SetSelected(i == m_shownIndex);
}

void TFraPluginKonfigurationPageLst::ScrollerStateChanged(int state)
{
    // The finger that dragged the strip lifted (the scroller may keep the
    // release to itself): the press has ended where the pointer is.
    if (m_scrollerState == QScroller::Dragging && state != QScroller::Dragging && m_pressedOnStrip) {
        m_pressedOnStrip = false;
        m_liftedAt = TInputDeviceTools::GetCursorPos();
        HidePreview();
    }
    m_scrollerState = state;
    if (state == QScroller::Dragging || state == QScroller::Scrolling) {
        m_swiped = true;
        CancelHold();
        while (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::DragMoveCursor)
            QApplication::restoreOverrideCursor();
        KeepShownMark();
    } else if (state == QScroller::Inactive) {
        // after the release has been handled: a tap shows its page first
        QTimer::singleShot(0, this, [this] { KeepShownMark(); });
    }
}

namespace {

// A mouse event a finger made: a touch screen's, or one the system made of a touch.
bool FromFinger(const QMouseEvent &mouse)
{
    return mouse.source() != Qt::MouseEventNotSynthesized
        || (mouse.pointingDevice() && mouse.pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
}

} // namespace

void TFraPluginKonfigurationPageLst::TrackLift(QEvent *event)
{
    // The preview belongs to a pointer that hovers: a press on the strip that
    // ends (a tap, a swipe either way, wherever the finger lifts) or any finger
    // that lifts takes it away, and it stays away until a pointer hovers again.
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || (!m_pressedOnStrip && !FromFinger(*mouse)))
            break;
        m_pressedOnStrip = false;
        m_liftedAt = mouse->globalPosition().toPoint();
        HidePreview();
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const auto *touch = static_cast<QTouchEvent *>(event);
        m_pressedOnStrip = false;
        m_liftedAt = touch->points().isEmpty() ? QCursor::pos() : touch->points().first().globalPosition().toPoint();
        HidePreview();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The system may move the pointer to where a finger lifted: a mouse
        // hovers when it moves on from there.
        if (m_liftedAt && mouse->buttons() == Qt::NoButton && !FromFinger(*mouse)
            && (mouse->globalPosition().toPoint() - *m_liftedAt).manhattanLength() > HoldTolerance)
            m_liftedAt.reset();
        break;
    }
    default:
        break;
    }
}

void TFraPluginKonfigurationPageLst::HidePreview()
{
    if (m_preview) {
        m_preview->hide();
        m_preview->deleteLater();
        m_preview = nullptr;
    }
}

void TFraPluginKonfigurationPageLst::lstImagesPreviewPaneChange(int action, QWidget *tile)
{
    PELVARO_TRY
    {
        if (action == 2 || m_menuLoop || !tile || m_liftedAt) {
            HidePreview();
            return;
        }
        const int index = lstImages->IndexOfPosition(tile);
        if (index < 0 || index >= static_cast<int>(m_previews.size()))
            return;
        if (!m_preview)
            m_preview = new TFrmImagePreview(window());
        m_preview->SetImage(m_previews[static_cast<std::size_t>(index)]);
        const QPoint tileOnScreen = tile->mapToGlobal(QPoint(0, 0));
        const QPoint stripOnScreen = mapToGlobal(QPoint(0, 0));
        const int left = tileOnScreen.x()
                         + static_cast<int>(std::nearbyint(tile->width() / 2.0 - m_preview->width() / 2.0));
        const int top = stripOnScreen.y() - m_preview->height() - 10;
        m_preview->move(left, top);
        if (!m_preview->isVisible() && parentWidget() && parentWidget()->isVisible()) {
            m_preview->show();
            setFocus();
        }
    }
    PELVARO_RETHROW("%s.lstImagesPreviewPaneChange", QStringLiteral("TFraPluginKonfigurationPageLst"))
}

void TFraPluginKonfigurationPageLst::TileMouseMove(TFraImagePreview *tile, Qt::MouseButtons buttons, QPoint point)
{
    if (!(buttons & Qt::LeftButton) || !OnPageMove || m_swiped)
        return;
    if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::DragMoveCursor)
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
    if (!tile->GetSelected()) {
        SelectPage(lstImages->IndexOfPosition(tile));
        lstImagesPositionClick();
    }
    Q_UNUSED(point);
}

void TFraPluginKonfigurationPageLst::TileMouseUp(TFraImagePreview *tile, QPoint point)
{
    while (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::DragMoveCursor)
        QApplication::restoreOverrideCursor();
    // Once the release has done its work (a tap shows its page), only the page
    // shown is marked.
    QTimer::singleShot(0, this, [this] { KeepShownMark(); });
    if (!OnPageMove || m_swiped)
        return;
    const int count = PageCount();
    const int from = lstImages->IndexOfPosition(tile);
    if (from <= 0 || from >= count - 1)
        return;
    const int x = tile->mapTo(lstImages->Content(), point).x();
    int target = 0;
    for (int i = 0; i < count; ++i)
        if (Tile(i)->x() < x)
            target = i;
    target = std::min(target, count - 2);
    if (target != from) {
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        OnPageMove(from, target);
    }
}

void TFraPluginKonfigurationPageLst::TileMouseDown(TFraImagePreview *tile, Qt::MouseButton button, QPoint globalPos,
                                                   std::optional<qint64> pressedAt)
{
    CancelHold();
    if (button != Qt::LeftButton)
        return;
    m_holdTile = tile;
    m_holdAt = globalPos;
    m_holdTimer->start(m_holdFinger.Pressed(pressedAt));
}

void TFraPluginKonfigurationPageLst::CancelHold()
{
    m_holdTimer->stop();
    m_holdTile = nullptr;
    m_holdFinger.Cancel();
}

void TFraPluginKonfigurationPageLst::HoldElapsed()
{
    QPointer<TFraImagePreview> tile = m_holdTile;
    m_holdTile = nullptr;
    if (!tile || !tile->isVisible() || !(QApplication::mouseButtons() & Qt::LeftButton))
        return;
    OpenHoldMenu(tile);
}

void TFraPluginKonfigurationPageLst::OpenHoldMenu(TFraImagePreview *tile)
{
    // The press does not end on the tile (the menu takes the release): the
    // drag it may have begun ends here.
    while (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::DragMoveCursor)
        QApplication::restoreOverrideCursor();
    // Handed on as a right click on the thumbnail: the menu opens where the
    // product attached it, and nowhere when it attached none.
    QWidget *target = tile->imgPreview ? static_cast<QWidget *>(tile->imgPreview) : tile;
    QContextMenuEvent click(QContextMenuEvent::Mouse, target->mapFromGlobal(m_holdAt), m_holdAt);
    QApplication::sendEvent(target, &click);
}

void TFraPluginKonfigurationPageLst::ApplyTouchLook()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const KioskLook::TScreenLook &look =
        KioskLook::ForScreen(screen ? screen->geometry().size() : QSize(1920, 1080));
    const QString touch = QStringLiteral("QMenu { font-size: %1px; } QMenu::item { min-height: %2px; padding: 0 32px; }")
                              .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
                              .arg(std::max(look.minTouch, KioskLook::ButtonHeight));
    if (mnuPage->styleSheet() == touch)
        return;
    QList<QMenu *> menus = mnuPage->findChildren<QMenu *>();
    menus << mnuPage;
    for (QMenu *menu : menus)
        menu->setStyleSheet(touch);
}

void TFraPluginKonfigurationPageLst::PopupPageMenu(QPoint globalPos)
{
    CancelHold();
    ApplyTouchLook();
    m_popupAt = globalPos;
    mnuPage->popup(globalPos);
    m_popupAt.reset();
}

void TFraPluginKonfigurationPageLst::mnuPagePopup()
{
    if (const QPoint cursor = lstImages->Content()->mapFromGlobal(m_popupAt.value_or(QCursor::pos()));
        lstImages->Content()->rect().contains(cursor))
        for (int i = 0; i < PageCount(); ++i)
            if (Tile(i)->geometry().contains(cursor)) {
                SelectPage(i);
                lstImagesPositionClick();
            }
    // Every entry is offered on every page: an operation the page does not
    // allow tells the customer why when it is chosen. A single page goes only
    // into a book of spreads.
    for (QAction *entry : {mnuPageMove, mnuPageMoveLeft, mnuPageMoveRight, mnuPageAdd, mnuPageAddLeft,
                           mnuPageAddRight, mnuPageAddSide, mnuPageDelete})
        entry->setEnabled(true);
    mnuPageAddSide->setVisible(DoublePage);
}

} // namespace pelvaro
