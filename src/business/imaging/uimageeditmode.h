#pragma once

// What the mouse does to the editor's crop frame while a button is held: draw
// a new frame, resize it by a handle, or move it, always inside the image and at
// the chosen aspect ratio. Coordinates are the paint box's pixels.

#include "uimagecutter.h"

#include <cstdint>

namespace pelvaro {

// The pointer while a mode is active: kept inside the image and moved to the
// corner the frame could follow. The editor maps paint-box pixels to the screen.
class IPointerService
{
public:
    virtual ~IPointerService() = default;
    virtual void Confine(const TImageRect &bounds) = 0;
    virtual void Release() = 0;
    virtual void MoveTo(int x, int y) = 0;
};

class TImageEditMode
{
public:
    // Handles found by HitTest.
    enum THandle : std::uint8_t {
        None = 0, LeftEdge = 1, TopEdge = 2, RightEdge = 3, BottomEdge = 4,
        TopLeft = 5, TopRight = 6, BottomLeft = 7, BottomRight = 8
    };

    // The frame is the editor's, changed in place; the bounds are the image's place.
    TImageEditMode(IPointerService *pointer, TImageRect &frame, const TImageRect &bounds);
    virtual ~TImageEditMode() = default;

    virtual void MouseDown(int button, int shift, int x, int y);
    virtual void MouseMove(int shift, int x, int y);
    virtual void MouseUp(int button, int shift, int x, int y);
    // True for the mode that moves the frame.
    virtual bool IsMove() const { return false; }

    // The handle under the point (5 pixels either side, inclusive).
    static std::uint8_t HitTest(const TImageRect &frame, int x, int y);
    // The same with handles reaching that many pixels either side (a finger's
    // target); corners first, and never more than a quarter of the frame's
    // side, so the middle of a small frame still moves it.
    static std::uint8_t HitTest(const TImageRect &frame, int x, int y, int reach);
    static void Normalize(TImageRect &frame);
    void ClampToBounds(int &x, int &y) const;

protected:
    enum TKind { Either, WidthDrives, HeightDrives };
    // Sets the moving corner to the pointer and, with a ratio, makes the frame
    // keep it (orientation mode 2 computes across).
    void Constrain(int x, int y, std::uint8_t mode, TKind kind, double ratio, int fixedX, int fixedY, int &movingX,
                   int &movingY) const;
    bool Inside(int x, int y) const;

    int m_lastX = 0;
    int m_lastY = 0;
    IPointerService *m_pointer;
    TImageRect &m_frame;
    TImageRect m_bounds;
};

class TImageEditModeDrawRectangle : public TImageEditMode
{
public:
    TImageEditModeDrawRectangle(IPointerService *pointer, TImageRect &frame, const TImageRect &bounds,
                                std::uint8_t orientationMode, double ratio);
    void MouseDown(int button, int shift, int x, int y) override;
    void MouseMove(int shift, int x, int y) override;
    void MouseUp(int button, int shift, int x, int y) override;

private:
    std::uint8_t m_mode;
    double m_ratio;
};

class TImageEditModeResizeRectangle : public TImageEditMode
{
public:
    TImageEditModeResizeRectangle(IPointerService *pointer, TImageRect &frame, const TImageRect &bounds,
                                  std::uint8_t handle, std::uint8_t orientationMode, double ratio);
    void MouseMove(int shift, int x, int y) override;
    void MouseUp(int button, int shift, int x, int y) override;

private:
    std::uint8_t m_handle;
    std::uint8_t m_mode;
    double m_ratio;
};

class TImageEditModePanningRectangle : public TImageEditMode
{
public:
    using TImageEditMode::TImageEditMode;
    void MouseMove(int shift, int x, int y) override;
    bool IsMove() const override { return true; }
};

} // namespace pelvaro
