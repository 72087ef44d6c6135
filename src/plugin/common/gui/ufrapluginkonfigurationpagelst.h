#pragma once

// The design step's page strip: one row of page thumbnails under the editor,
// the page shown marked, a click reporting the page, a large preview over the
// thumbnail under the pointer, and (when a handler is set) pages dragged to
// another position. The page menu is attached by the products that use it;
// a finger cannot right-click, so a thumbnail held still opens it as a right
// click would.
// Also the hover preview window: a framed picture that never takes the focus.

#include "gui/skin/ufingerhold.h"
#include "gui/skin/uimagelistview.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace pelvaro {

class TFraImagePreview;
class TPluginProjektPageLayout;

class TFrmImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmImagePreview(QWidget *owner = nullptr);
    // The bitmap framed by a 3-pixel navy line; the window takes the picture's size.
    void SetImage(const QImage &bitmap);
    QLabel *imgPreview = nullptr;
};

class TFraPluginKonfigurationPageLst : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PreviewSize = 200;
    static constexpr int TileMargin = 2;
    // A press held this long without moving further than the tolerance
    // (pixels, either way) is a right click on the thumbnail.
    static constexpr int HoldMs = 600;
    static constexpr int HoldTolerance = 8;

    explicit TFraPluginKonfigurationPageLst(QWidget *parent = nullptr);
    ~TFraPluginKonfigurationPageLst() override;

    // The caption under each thumbnail, in pixels (the station's smallest text).
    static constexpr int CaptionPx = 18;

    void SetPagePreview(int index, const TPluginProjektPageLayout &layout, const QImage &preview, const QImage &thumbnail);
    // The side of a page's thumbnail: as large as the strip's height leaves
    // beside the caption (never under the 43 px of a small strip).
    int ThumbnailSize() const;
    // Raises "Preview with Index %d not found".
    void DeletePage(int index);
    // Raises "Caption could not be assigned for non existing preview".
    void SetPageCaption(int index, const QString &text);
    void SelectPage(int index);
    void SelectFirstPage() { SelectPage(0); }
    int GetSelectedIndex() const;
    void Clear();
    void ClickSelectedPage();
    void GetPageCaptions(QStringList &captions) const;
    int PageCount() const;
    TFraImagePreview *Tile(int index) const;

    // The view's events.
    void lstImagesPositionClick();
    // action 0 show, 1 update, 2 hide.
    void lstImagesPreviewPaneChange(int action, QWidget *tile);
    // Dragging a page; points in the tile's coordinates.
    void TileMouseMove(TFraImagePreview *tile, Qt::MouseButtons buttons, QPoint point);
    void TileMouseUp(TFraImagePreview *tile, QPoint point);
    // A press on a thumbnail starts the hold; moving or lifting ends it.
    // pressedAt: when the finger pressed, by the display's stamp (TFingerTime).
    void TileMouseDown(TFraImagePreview *tile, Qt::MouseButton button, QPoint globalPos,
                       std::optional<qint64> pressedAt = std::nullopt);
    // The page menu's entries for the selected page.
    void mnuPagePopup();
    // Opens the page menu at that point of the screen over the tile there
    // (a finger held on it or a right click), that tile selected first.
    void PopupPageMenu(QPoint globalPos);
    bool MenuLoop() const { return m_menuLoop; }

    TImageListView *lstImages = nullptr;
    QMenu *mnuPage = nullptr;
    QAction *mnuPageMove = nullptr;
    QAction *mnuPageMoveLeft = nullptr;
    QAction *mnuPageMoveRight = nullptr;
    QAction *mnuPageAdd = nullptr;
    QAction *mnuPageAddLeft = nullptr;
    QAction *mnuPageAddRight = nullptr;
    QAction *mnuPageAddSide = nullptr;
    QAction *mnuPageDelete = nullptr;

    std::function<void()> OnPageClick;
    std::function<void(int from, int to)> OnPageMove;
    bool DoublePage = false;
    TFrmImagePreview *PreviewWindow() const { return m_preview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddTile(const TPluginProjektPageLayout &layout, const QImage &thumbnail);
    void HidePreview();
    // Notes presses that end and fingers that lift (see m_liftedAt).
    void TrackLift(QEvent *event);
    void CancelHold();
    void HoldElapsed();
    // The page menu of a thumbnail a finger held, as a right click on it.
    void OpenHoldMenu(TFraImagePreview *tile);
    // Only the page shown stays marked: a press marks its tile at once, and a
    // press that becomes a swipe of the strip (or ends off the tile) chooses
    // nothing. Marks again without scrolling the strip.
    void KeepShownMark();
    // The strip follows a finger: from then on the press is a swipe.
    void ScrollerStateChanged(int state);
    // Finger-sized entries in the text size of the strip's screen.
    void ApplyTouchLook();

    bool m_menuLoop = false;
    std::optional<QPoint> m_popupAt;
    std::vector<QImage> m_previews;
    QPointer<TFrmImagePreview> m_preview;
    QTimer *m_holdTimer = nullptr;
    TFingerHold m_holdFinger{HoldMs}; // the hold judged by when the finger pressed and lifted
    QTimer *m_arrangeTimer = nullptr; // one arrangement after tiles changed their width
    QPointer<TFraImagePreview> m_holdTile;
    QPoint m_holdAt; // on the screen
    int m_shownIndex = -1; // the page chosen last (by the step or a tap)
    bool m_swiped = false; // the press on a tile became a swipe
    // A press began on the strip and has not ended yet.
    bool m_pressedOnStrip = false;
    int m_scrollerState = 0; // QScroller::State, Inactive at first
    // Where the last press on the strip (or any finger) ended, on the screen:
    // no preview shows until a pointer without a pressed button moves away from
    // it (a finger that lifted leaves a pointer behind, but nothing hovers).
    std::optional<QPoint> m_liftedAt;
};

} // namespace pelvaro
