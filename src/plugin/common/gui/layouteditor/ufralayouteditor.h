#pragma once

// The editing canvas of one page or spread: a windowless skin control on the
// design step's paint box. It shows the page reduced by an integer zoom
// divisor, keeps one editor area per model area, routes presses, moves, keys
// and drops to the selected area, keeps the page's undo list, and writes the
// edited state back into the page layout only when asked (SaveToLayout).

#include "gui/skin/uskinguicontrol.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorpainters.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/gui/layouteditor/ulayouteditorareaactions.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace pelvaro {

class ITimer;
class TFraLayoutEditor;
class TPictureRecycler;
class TPluginImageArea;
class TPluginLayoutArea;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
class TPluginTextArea;
class TScreenResolution;

// The small note the canvas paints over the page while an image is dragged.
class TFraLayoutEditorHintWindow
{
public:
    void Show(const QString &text, const TAreaRect &rect);
    void MoveTo(const TAreaRect &rect);
    void Hide();
    void Paint(QImage &canvas) const;

    QString Text;
    TAreaRect Rect;
    bool Visible = false;
};

// A redraw the canvas asks of its paint box: drawn over the canvas's present
// look with these draw flags (the box leaves its own background alone).
struct TFraLayoutEditorDrawAspect
{
    unsigned DrawFlags = 0;
};

// Routes input to the selected area and turns arrow keys into one keyboard
// move that ends 500 ms after the last key.
class TFraLayoutEditorMouseMode
{
public:
    explicit TFraLayoutEditorMouseMode(TFraLayoutEditor &canvas);
    ~TFraLayoutEditorMouseMode();

    void MouseDown(Qt::MouseButton button, unsigned shift, int x, int y);
    void MouseMove(unsigned shift, int x, int y);
    void MouseUp(Qt::MouseButton button, unsigned shift, int x, int y);
    void KeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    // Ends a running keyboard move at once (before the page changes).
    void FinishKeyboardMove();

    int Distance() const { return m_distance; }
    bool KeyboardMoveRunning() const;

private:
    void TimerFired();

    TFraLayoutEditor &m_canvas;
    std::unique_ptr<ITimer> m_timer;
    int m_distance = 0;
};

class TFraLayoutEditor : public TSkinGuiControl,
                         public ISkinGuiMouseControl,
                         public ISkinGuiDragDropControl,
                         public ISkinGuiKeyboardControl,
                         public ILayoutEditorAreaContainer
{
public:
    TFraLayoutEditor();

    QString ClassName() const override { return QStringLiteral("TFraLayoutEditor"); }

    // --- loading and saving ---
    void Reset();
    void LoadLayout(TPluginProjektPageLayout *pageLayout, const TPluginProjektDefinition *definition,
                    const TScreenResolution &screenResolution, bool fullScreen);
    void SaveToLayout();

    // --- ILayoutEditorAreaContainer ---
    void RemoveArea(TPluginLayoutArea *area) override;
    TPluginLayoutArea *CreateEditorArea(std::unique_ptr<TPluginProjektPageLayoutArea> modelArea,
                                        const TAreaRect &rect, bool rectIsAbsolute, int index) override;
    int AreaCount() const override { return static_cast<int>(m_areas.size()); }
    TPluginLayoutArea *AreaAt(int index) const override;
    int IndexOfArea(const TPluginLayoutArea *area) const override;
    void MoveAreaTo(TPluginLayoutArea *area, int index) override;

    // --- selection and sides ---
    void SelectArea(TPluginLayoutArea *area, bool userAction);
    void SelectAreaAt(int x, int y, bool userAction);
    void SelectModelArea(const TPluginProjektPageLayoutArea *modelArea);
    TPluginLayoutArea *FindArea(const TPluginProjektPageLayoutArea *modelArea) const;
    TPluginLayoutArea *AreaAtPos(int x, int y) const;
    TPluginLayoutArea *SelectedArea() const { return m_selected; }
    TPluginImageArea *GetSelectedImageArea() const;
    TPluginTextArea *GetSelectedTextArea() const;
    TPluginLayoutArea *FirstSelectableArea(TPluginProjektPageLayoutSideType side) const;
    void SetActiveSide(TPluginProjektPageLayoutSideType side);
    TPluginProjektPageLayoutSideType DetermineActiveSide(int x);
    TPluginProjektPageLayoutSideType ActiveSide() const { return m_activeSide; }

    // --- rendering ---
    void Draw(QPainter &target, void *aspect) override;
    void RenderPage(unsigned flags);
    QImage RenderToBitmap(unsigned flags);
    // Baseline JPEG of quality 90, written to a temporary name and renamed.
    void SaveToJpegFile(const QString &fileName, unsigned flags);
    void SaveToJpegStream(QIODevice &stream, unsigned flags);
    QImage GetBackgroundBehindSelection();
    void Redraw(unsigned flags);
    const QImage &Buffer() const { return m_buffer; }

    // --- modes and settings ---
    void SetPreviewMode(bool value);
    void ToggleAdvancedMode(bool imageAreaSeparation);
    void SetImageAreaSeparation(bool value);
    void ApplyAdvancedMode();
    void SetRasterOptions(bool display, bool align);
    void ApplyAutoSizeModes(const TPluginProjektDefinition &definition);
    bool HasUndoActions() const;
    void AddUndoAction(std::unique_ptr<TLayoutEditorActionAbstract> action);
    void UpdateExternalButtonState();
    TLayoutEditorUndoController &UndoController() { return m_undo; }
    bool AdvancedMode() const { return m_advancedMode; }
    // The screen resolution of the last load (a page-wide undo loads with it again).
    const TScreenResolution &ScreenResolution() const;

    // --- the page's budget ---
    // What the finish could not draw on the page as the canvas holds it now
    // (the limits its load applies), with extra (not yet on the canvas) added;
    // none when it keeps to them or no page is loaded.
    std::optional<TAreaBudgetFault> BudgetFault(const TPluginProjektPageLayoutArea *extra = nullptr) const;
    // False, after telling the customer the message, when the page passes them.
    bool KeepsBudget(const QString &message, const TPluginProjektPageLayoutArea *extra = nullptr) const;
    // Tells the customer a change was refused (and the log why).
    void TellRefused(const QString &message, const TAreaBudgetFault &fault) const;
    static inline const QString NoRoomForArea =
        QStringLiteral("Auf dieser Seite ist kein Platz für einen weiteren Bereich.");
    static inline const QString NoRoomToGrow = QStringLiteral("Dieser Bereich kann nicht weiter vergrößert werden.");

    // --- editing operations ---
    // Refused (nullptr) when the page has no room for the area.
    TPluginLayoutArea *AddNewArea(std::unique_ptr<TPluginProjektPageLayoutArea> modelArea, bool initGeometry, int x,
                                  int y);
    // At the default place, or centred at the canvas point where the context
    // menu was opened (kept inside the margins).
    void NewImageArea(QPoint menuPoint = QPoint());
    void NewTextArea(QPoint menuPoint = QPoint());
    TPluginProjektPageLayoutArea *NewImageAreaAt(QPoint point);
    void DuplicateArea();
    void DeleteArea();
    void ResetArea();
    void BringAreaToFront();
    void SendAreaToBack();
    void RotateImageLeft();
    void RotateImageRight();
    void EditSelectedImage();
    void RemoveBorder();
    // An imported image put into the image area at a canvas point (a new one
    // in expert mode); false when no image area takes it.
    bool AddImageAt(const QString &fileName, const QString &sourceFileName, int x, int y);
    // Raises "image not owned by layouteditor" for an area of another canvas.
    void LoadAreaImage(const QString &fileName, const QString &sourceFileName, TPluginImageArea *imageArea,
                       const QString &previewFileName);
    void ReapplyImageSizes();
    void SetSelectedAreaRotation(int degrees);
    void SetSelectedAreaBounds(const TAreaRect &rect);
    void Undo();
    int CountBackgroundAreas() const;
    // The context menu's check marks: "Raster aktiv", "Raster anzeigen",
    // "Bild-Bereich Trennung aktiv", the aspect ratio (0 free, 1 "2 : 3",
    // 2 "4 : 3", 3 "Quadrat") with "Hoch".
    void RasterAlignChanged(bool checked);
    void RasterDisplayChanged(bool checked);
    void ImageAreaSeparationChanged(bool checked);
    void AspectRatioChanged(std::uint8_t ratio, bool portrait);

    // --- input (control-relative points) ---
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void DblClick(int x, int y) override;
    // The last left press lay on a handle of the chosen area (a resize or a
    // turn in expert mode, a drawn square that sizes nothing in the customer's
    // mode): a finger held there is no call for the menu.
    bool PressTookHandle() const { return m_pressTookHandle; }
    void DragOver(QObject *source, int x, int y, int dragState, bool &accept) override;
    void DragDrop(QObject *source, int x, int y) override;
    void HandleShortCut(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    // The paint box's keys: a Qt key combined with its modifiers.
    void HandleShortCut(int shortCut, bool &handled) override;
    // The image of the selected area dragged over another image area.
    void ImageDragOver(int x, int y, bool moving, unsigned shift, bool &handled);

    static QStringList &GetSkinVariables();

    // Public state the controller and the design step read and set.
    int ZoomDivisor = 10;
    QPoint Margin;
    TAreaRect PageRect;
    bool PreviewMode = false;
    QColor BackgroundColor = Qt::white;
    bool OuterFrame = true;
    TAutoSizeMode AutoSizeMode = TAutoSizeMode::asmFillWindow;
    bool UsePreviewImages = true;
    bool RenderOnDemand = false;
    TPluginProjektPageLayout *PageLayout = nullptr;
    const TPluginProjektDefinition *Definition = nullptr;
    TFraLayoutEditorRasterSettings RasterSettings;
    TFraLayoutEditorAdvancedModeSettings AdvancedModeSettings;
    TFraLayoutEditorAspectRatioSettings AspectRatioSettings;
    TFraLayoutEditorHintWindow HintWindow;

    std::function<void(TFraLayoutEditor &)> OnEditText;
    std::function<void(TFraLayoutEditor &)> OnEditImage;
    std::function<void(TFraLayoutEditor &)> OnPreviewEnd;
    std::function<void(TPluginLayoutArea &)> OnImageAreaChange;
    std::function<void(TFraLayoutEditor &)> OnAreaDeleted;
    std::function<void(TFraLayoutEditor &)> OnActiveSideChange;
    std::function<void(TFraLayoutEditor &, QObject *, int, int)> OnDrop;
    std::function<void(TFraLayoutEditor &, bool)> OnActiveAreaChange;
    std::function<void(TFraLayoutEditor &)> OnUpdateExternalButtonState;
    std::function<void(TLayoutEditorActionAbstract &)> OnExternalUndo;
    // Right press: the context menu opens at the point (the menu is the controller's).
    std::function<void(TFraLayoutEditor &, int, int)> OnContextMenu;
    // The pointer shape the areas ask for (a cursor number); tests read it.
    int AreaCursor = 0;

protected:
    ~TFraLayoutEditor() override;

private:
    friend class TFraLayoutEditorMouseMode;
    TPluginLayoutArea *CreateEditorAreaFor(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &rect,
                                           bool rectIsAbsolute, int index);
    void PaintBackgroundBitmap(const QImage &pageBitmap);
    void LoadAreaPictures(const std::vector<TPluginImageArea *> &areas);
    TAreaRect ModelToScreen(const TPluginProjektPageLayoutArea &area) const;
    // The area's turn and, where they differ from the model's (exact print
    // pixels kept), its bounds into the model.
    void PutGeometry(const TPluginLayoutArea &area, TPluginProjektPageLayoutArea &model) const;
    void Repaint();
    void DropBelow();
    QRect SelectedBox() const;
    bool RenderGestureFrame(unsigned flags);
    // A move, resize or turn of the area that left the page past its budget
    // is taken back through the step it recorded (newer than lastBefore).
    void TakeBackPastBudget(TPluginLayoutArea *area, const TLayoutEditorActionAbstract *lastBefore);
    // The image editor on a picture, with a step only when it changed the picture.
    void EditImageWithUndo(TPluginImageArea *image);

    TFraLayoutEditorMouseMode m_mouseMode;
    TLayoutEditorUndoController m_undo;
    bool m_advancedMode = false;
    QImage m_buffer;
    QImage m_background;
    // Kept to be drawn into for the next page: the last buffers and the page's own picture.
    QImage m_spareBuffer;
    QImage m_spareBackground;
    QImage m_pageBitmap;
    std::unique_ptr<TPictureRecycler> m_recycler;
    bool m_bufferWithAlpha = false;
    std::vector<std::unique_ptr<TPluginLayoutArea>> m_areas;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> m_newModelAreas;
    std::vector<TPluginProjektPageLayoutArea *> m_deletedModelAreas;
    TPluginLayoutArea *m_selected = nullptr;
    TPluginProjektPageLayoutSideType m_activeSide = TPluginProjektPageLayoutSideType::stSingle;
    std::unique_ptr<TFralayoutEditorRasterPainter> m_rasterPainter;
    std::unique_ptr<TFraLayoutEditorOverlayPainter> m_overlayPainter;
    std::unique_ptr<TFraLayoutEditorOverlayElementPainter> m_overlayElementPainter;
    std::unique_ptr<TFraLayoutEditorDoubleSidedPainter> m_doubleSidedPainter;
    unsigned m_pendingFlags = 0;
    TFraLayoutEditorDrawAspect m_aspect;
    std::unique_ptr<TScreenResolution> m_screenResolution;
    bool m_mouseIsDown = false;
    // While a layout loads, the image areas' pictures wait here to be read side by side.
    std::vector<TPluginImageArea *> *m_pendingPictures = nullptr;
    // While a finger or the mouse drags the selected area only it (and what lies
    // above it) changes: the page with everything beneath it is kept.
    QImage m_below;
    const TPluginLayoutArea *m_belowFor = nullptr;
    unsigned m_belowFlags = 0;
    bool m_gestureActive = false;
    bool m_pressTookHandle = false;
    // The area a press took and the newest undo record then: a gesture that
    // leaves the page past its budget is taken back at the release.
    TPluginLayoutArea *m_gestureArea = nullptr;
    const TLayoutEditorActionAbstract *m_undoAtPress = nullptr;
    // The last frame of the gesture: only what the dragged area (and the hint)
    // covered then or covers now is drawn again.
    bool m_haveFrame = false;
    unsigned m_frameFlags = 0;
    QRect m_frameSelectedBox;
    QRect m_frameHint;
};

} // namespace pelvaro
