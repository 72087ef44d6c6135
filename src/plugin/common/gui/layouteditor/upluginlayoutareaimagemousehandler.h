#pragma once

// Moves the image inside an image area and sizes it by dragging an edge of its
// frame. In normal mode it is the area's only handler; in expert mode with
// image-area separation it comes first, before the area handler.

#include "plugin/common/gui/layouteditor/upluginlayoutareamousehandler.h"

namespace pelvaro {

class IPluginLayoutAreaImageMouseHandlerParent : public virtual IPluginLayoutAreaAbstractMouseHandlerParent
{
public:
    virtual bool HasImage() const = 0;
    virtual TAreaRect GetImageRect() const = 0;
    virtual TAreaRect GetFrameRect() const = 0;
    virtual void SetFrameRect(const TAreaRect &rect) = 0;
    virtual void SetImageRect(const TAreaRect &rect) = 0;
    virtual void ResizeImageAtEdge(std::uint8_t edge) = 0;
    virtual void CenterImage() = 0;
    virtual void SyncFrame() = 0;
};

class TPluginLayoutAreaImageMouseHandler : public TPluginLayoutAreaAbstractMouseHandler
{
public:
    TPluginLayoutAreaImageMouseHandler(IPluginLayoutAreaAbstractMouseHandlerParent *parent,
                                       ILayoutEditorActionContainer *container);

    QString ClassName() const override { return QStringLiteral("TPluginLayoutAreaImageMouseHandler"); }
    void MouseDown(int x, int y, TShiftState shift, bool &handled) override;
    void MouseMove(int x, int y, TShiftState shift, int &cursor) override;
    void MouseUp(int x, int y, TShiftState shift, int &cursor) override;
    void Reset() override;
    void BeginMove() override;
    // A keyboard move: the step is turned back like a drag inside the area.
    void SetMoveDelta(QPoint point) override;

    TAreaRect ImageRectAtPress;
    int GestureCursor = 0;

private:
    bool OnAreaHandle(QPoint unturned) const;
    IPluginLayoutAreaImageMouseHandlerParent *m_image;
};

} // namespace pelvaro
