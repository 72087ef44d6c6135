#pragma once

// The canvas's object for one area of the page layout: where it lies on the
// canvas (canvas pixels, unturned bounds plus an angle), which mouse handlers
// act on it, how it draws itself with its handles, and how it reads and writes
// its model area. Image, background image and text areas derive from it.

#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/geometry/upluginlayoutarearotation.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareamousehandler.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaselectionrectangle.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class ILayoutEditorActionContainer;

// Draw flags areas read: 1 editing view, 2 content only. dfHandlesApart: the
// canvas draws the chosen area's handles itself, over everything else.
enum TLayoutDrawFlag : unsigned { dfEditing = 1, dfContentOnly = 2, dfInteraction = 4, dfGeometry = 8,
                                  dfMargins = 16, dfUpToSelection = 32, dfHandlesApart = 64 };

// The placeholder fill of an empty area.
class TPluginLayoutAreaBackgroundPainter
{
public:
    void Paint(QImage &bitmap, const TAreaRect &rect, bool highlighted, bool translucent) const;
    QColor NormalColor = QColor(0, 0, 0);
    QColor HighlightColor = QColor(0, 0, 0);
    int Alpha = 210;
};

class TPluginLayoutArea : public IPluginLayoutAreaMouseHandlerParent
{
public:
    TPluginLayoutArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds, const TAreaRect &pageRect,
                      QPoint margin, int rotationDegrees, int zoomDivisor);
    ~TPluginLayoutArea() override;
    TPluginLayoutArea(const TPluginLayoutArea &) = delete;
    TPluginLayoutArea &operator=(const TPluginLayoutArea &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TPluginLayoutArea"); }

    // Operations the kinds override.
    TAreaRect GetImageBounds() const override { return {}; }
    void SetImageBounds(const TAreaRect &rect) override {}
    void SetBounds(const TAreaRect &rect, bool moveContent) override;
    void BoundsChanged(const TAreaRect &oldBounds, const TAreaRect &newBounds) override {}
    void AdjustToContent() override {}
    virtual bool CanEditContent() const { return true; }
    bool CanRotate() const override { return true; }
    virtual TPluginLayoutAreaAbstractMouseHandler *GetMainMouseHandler() const;
    virtual void SetAdvancedMode(bool active);
    virtual void LoadFromModel(TPluginProjektPageLayoutArea &modelArea) {}
    virtual void Clear() {}
    virtual void MouseDown(int x, int y, TShiftState shift);
    virtual void MouseMove(int x, int y, TShiftState shift);
    virtual void MouseUp(int x, int y, TShiftState shift);
    virtual void MoveBy(int dx, int dy);
    virtual void EndMove();
    virtual void Draw(QImage &bitmap, bool selected, unsigned drawFlags);
    virtual bool CanSelect() const { return true; }
    virtual void SaveToModel() {}

    // Handler list: the order is the priority of a press.
    template <typename T>
    void AddMouseHandler(bool atEnd)
    {
        if (FindMouseHandler<T>())
            return;
        auto handler = std::make_unique<T>(this, UndoContainer);
        InsertHandler(std::move(handler), atEnd);
    }
    template <typename T>
    void RemoveMouseHandler()
    {
        for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it)
            if (typeid(**it) == typeid(T)) {
                ActiveHandler = nullptr;
                m_handlers.erase(it);
                return;
            }
    }
    template <typename T>
    T *FindMouseHandler() const
    {
        T *found = nullptr;
        for (const auto &h : m_handlers)
            if (typeid(*h) == typeid(T))
                found = static_cast<T *>(h.get());
        return found;
    }
    bool HasAreaMouseHandler() const override;
    // The point (canvas) lies on one of the handles drawn for the chosen area:
    // in expert mode where a finger takes it, in the customer's mode (where
    // the handles size nothing) on its drawn square.
    bool PtOnHandle(int x, int y) const;
    // The handles as they stand on the canvas (canvas pixels, unturned), with
    // the room for the turn handle and the colour.
    TPluginLayoutAreaSelectionRectangle Handles() const;
    QRect HandleRoom() const override { return Room; }
    std::vector<QRect> HandleAvoid() const override { return Avoid; }
    // Whether the turn handle shows (expert mode, an area that turns).
    bool ShowsRotateHandle() const { return HasAreaMouseHandler() && CanRotate(); }
    // Draws the handles on the canvas, turned with the area, over whatever lies
    // there; they are not cut at the page's edge.
    void DrawHandles(QImage &canvas) const;
    // The canvas pixels the area and its handles may cover when chosen.
    QRect ChosenBox() const;
    void ResetMouseHandlers();
    const std::vector<std::unique_ptr<TPluginLayoutAreaAbstractMouseHandler>> &MouseHandlers() const
    {
        return m_handlers;
    }

    // Position and size typed in: one undoable step.
    void ApplyBounds(const TAreaRect &rect);

    bool PtInArea(int x, int y) const;
    void SetRotation(int degrees) override;
    int GetRotation() const override { return RotationDegrees; }
    void Changed(bool geometry) override;
    void SetHandleColor(const QColor &color);
    bool BoundsDiffer(const TAreaRect &rect) const { return !(rect == Bounds); }
    TAreaRect ToAreaRect(const TAreaRect &rect) const;
    TAreaRect GetBounds() const override { return Bounds; }
    TAreaRect GetPageRect() const override { return PageRect; }
    QPoint GetMargin() const override { return Margin; }
    const TPluginLayoutAreaRotation &GetRotationObject() const override { return RotationObject; }
    const TFraLayoutEditorRasterSettings &RasterSettings() const override { return m_rasterSettings; }
    const TFraLayoutEditorAspectRatioSettings &AspectRatioSettings() const override { return m_aspectSettings; }
    const TFraLayoutEditorAdvancedModeSettings &AdvancedModeSettings() const { return m_advancedSettings; }
    void AssignRasterSettings(const TFraLayoutEditorRasterSettings &s) { m_rasterSettings.Assign(s); }
    void AssignAdvancedModeSettings(const TFraLayoutEditorAdvancedModeSettings &s) { m_advancedSettings.Assign(s); }
    void AssignAspectRatioSettings(const TFraLayoutEditorAspectRatioSettings &s) { m_aspectSettings.Assign(s); }
    bool IsTextArea() const;

    // Qt's cursor for a handler's cursor number.
    static Qt::CursorShape CursorShapeFor(int cursor);

    TAreaRect Bounds;
    TAreaRect PageRect;
    QPoint Margin;
    int RotationDegrees = 0;
    int ZoomDivisor = 10;
    std::function<void(unsigned)> OnChange;
    std::function<void(TPluginLayoutArea &)> OnImageChange;
    // The screen cursor the handlers chose (a cursor number).
    std::function<void(int)> OnCursor;
    TPluginLayoutAreaAbstractMouseHandler *ActiveHandler = nullptr;
    QColor AreaColor;
    ILayoutEditorActionContainer *UndoContainer = nullptr;
    bool Loading = false;
    TPluginProjektPageLayoutArea *ModelArea;
    TPluginLayoutAreaRotation RotationObject{QRect(), 0};
    TPluginLayoutAreaSelectionRectangle Selection;
    TPluginLayoutAreaBackgroundPainter Placeholder;
    // Where Draw may paint on the canvas (the page); empty: anywhere.
    QRect ClipRect;
    // The canvas: where the turn handle may stand; empty: anywhere.
    QRect Room;
    // The other areas of the page (canvas pixels, turned bounds): the turn
    // handle stands clear of them where the canvas leaves it a side that is.
    std::vector<QRect> Avoid;

protected:
    // The area's content, unturned, in a transparent work bitmap of its size.
    virtual void DrawContent(QImage &work, bool selected, unsigned drawFlags) {}
    // The handles over the area just drawn, unless the canvas draws them apart.
    void DrawSelection(QImage &canvas, bool selected, unsigned drawFlags) const;
    static void DrawPlaceholderCaption(QImage &work, const TAreaRect &rect, const QString &caption,
                                       std::initializer_list<int> breakPositions);
    void RebuildRotation();

private:
    void InsertHandler(std::unique_ptr<TPluginLayoutAreaAbstractMouseHandler> handler, bool atEnd);

    std::vector<std::unique_ptr<TPluginLayoutAreaAbstractMouseHandler>> m_handlers;
    TFraLayoutEditorRasterSettings m_rasterSettings;
    TFraLayoutEditorAspectRatioSettings m_aspectSettings;
    TFraLayoutEditorAdvancedModeSettings m_advancedSettings;
};

} // namespace pelvaro
