#pragma once

// Mouse handlers of the editor areas. Each area keeps an ordered list; the
// first handler that takes a press owns the gesture. TPluginLayoutAreaMouseHandler
// moves, resizes and turns an area in expert mode and, when the gesture ends,
// snaps it to the raster and the page lines, keeps it on the page, within the
// text margins and the aspect ratio, and records one undo step when it changed.

#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QPoint>
#include <QRect>
#include <vector>
#include <cstdint>

namespace pelvaro {

class TPluginLayoutAreaRotation;
class ILayoutEditorActionContainer;

// Mouse buttons and keys held during an event.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;

// Cursor numbers the handlers choose; the area maps them to Qt's cursors.
enum TAreaCursor : int {
    crNone = -1,
    crDefault = 0,
    crCross = -3,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crDrag = -12,
    crHandPoint = -21,
    crSizeAll = -22,
};

class IPluginLayoutAreaAbstractMouseHandlerParent
{
public:
    virtual ~IPluginLayoutAreaAbstractMouseHandlerParent() = default;
    virtual TAreaRect GetBounds() const = 0;
    virtual const TPluginLayoutAreaRotation &GetRotationObject() const = 0;
    virtual void Changed(bool geometry) = 0;
    virtual bool CanRotate() const = 0;
    virtual TAreaRect GetImageBounds() const = 0;
    virtual void SetImageBounds(const TAreaRect &rect) = 0;
    // Expert mode: the area's handles take a finger's touch around them.
    virtual bool HasAreaMouseHandler() const { return false; }
    // Where the turn handle may stand (canvas pixels); empty: anywhere.
    virtual QRect HandleRoom() const { return {}; }
    // What the turn handle had better not cover (canvas pixels).
    virtual std::vector<QRect> HandleAvoid() const { return {}; }
};

class IPluginLayoutAreaMouseHandlerParent : public virtual IPluginLayoutAreaAbstractMouseHandlerParent
{
public:
    virtual void SetBounds(const TAreaRect &rect, bool moveContent) = 0;
    virtual void BoundsChanged(const TAreaRect &oldBounds, const TAreaRect &newBounds) = 0;
    virtual void AdjustToContent() = 0;
    virtual void SetRotation(int degrees) = 0;
    virtual int GetRotation() const = 0;
    virtual TAreaRect GetPageRect() const = 0;
    virtual QPoint GetMargin() const = 0;
    virtual const TFraLayoutEditorRasterSettings &RasterSettings() const = 0;
    virtual const TFraLayoutEditorAspectRatioSettings &AspectRatioSettings() const = 0;
};

class TPluginLayoutAreaAbstractMouseHandler
{
public:
    TPluginLayoutAreaAbstractMouseHandler(IPluginLayoutAreaAbstractMouseHandlerParent *parent,
                                          ILayoutEditorActionContainer *container);
    virtual ~TPluginLayoutAreaAbstractMouseHandler();

    virtual QString ClassName() const = 0;
    virtual void MouseDown(int x, int y, TShiftState shift, bool &handled) = 0;
    virtual void MouseMove(int x, int y, TShiftState shift, int &cursor) = 0;
    virtual void MouseUp(int x, int y, TShiftState shift, int &cursor) = 0;
    virtual void Reset() { State = 0; }
    virtual void SetMoveDelta(QPoint point);
    virtual void BeginKeyboardMove() { State = 4; }
    // The first step of a keyboard move: what its undo step and the checks at
    // its end compare against is taken now.
    virtual void BeginMove() {}

    // 1 left, 3 right, 2 top, 4 bottom: bands of 5 pixels either side of an edge.
    static std::uint8_t EdgeAt(const TAreaRect &bounds, int x, int y);
    // On the turn handle as a finger takes it (expert mode, an area that turns).
    bool IsOnRotateHandle(int x, int y) const;
    // The handle a finger at the unturned point takes (see
    // TPluginLayoutAreaSelectionRectangle::TouchHandleAt); in normal mode, where
    // no handle acts, only the drawn squares count.
    std::uint8_t TouchHandleAt(QPoint unturned) const;
    // The size cursor for the line from a to b turned by the area's angle.
    int ResizeCursorFor(bool verticalEdge, QPoint a, QPoint b) const;
    static int ResizeCursorForAngle(bool verticalEdge, double lineDegrees);
    // The point turned back by the area's angle about the centre of its bounds.
    QPoint Unturned(int x, int y) const;

    std::uint8_t HandleKind = 0;
    std::uint8_t State = 0;
    QPoint LastPoint;

protected:
    IPluginLayoutAreaAbstractMouseHandlerParent *m_parent;
    ILayoutEditorActionContainer *m_container;
};

class TPluginLayoutAreaMouseHandler : public TPluginLayoutAreaAbstractMouseHandler
{
public:
    TPluginLayoutAreaMouseHandler(IPluginLayoutAreaAbstractMouseHandlerParent *parent,
                                  ILayoutEditorActionContainer *container);

    QString ClassName() const override { return QStringLiteral("TPluginLayoutAreaMouseHandler"); }
    void MouseDown(int x, int y, TShiftState shift, bool &handled) override;
    void MouseMove(int x, int y, TShiftState shift, int &cursor) override;
    void MouseUp(int x, int y, TShiftState shift, int &cursor) override;
    void SetMoveDelta(QPoint point) override;
    void BeginKeyboardMove() override;
    void BeginMove() override;

    // 5 top-left, 2 top, 6 top-right, 1 left, 3 right, 7 bottom-left, 4 bottom,
    // 8 bottom-right; 0 none.
    std::uint8_t HandleAt(int x, int y) const;
    bool OutsideMargin(const TAreaRect &rect) const;
    int AreaOutsideMargin(const TAreaRect &rect) const;

    bool OutsideAtPress = false;
    int OutsideAreaAtPress = 0;
    TAreaRect BoundsAtPress;
    TAreaRect ImageBoundsAtPress;
    int RotationAtPress = 0;
    QPoint PressPoint;
    QPoint LastScreenPoint;

private:
    void CaptureAtPress();
    void SnapToRaster();
    TAreaRect MarginRect() const;
    IPluginLayoutAreaMouseHandlerParent *m_area;
    // The pointer moved since the press: a press held still changes nothing.
    bool m_moved = false;
};

} // namespace pelvaro
