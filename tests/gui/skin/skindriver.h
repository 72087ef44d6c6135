#pragma once

// Drives skin pages in tests the way a person would: moves the pointer onto a
// control and presses it by name, reads label captions and button states,
// dumps a page as sorted text and renders it to an image. Presses fail when the
// control is missing, hidden, disabled, covered by another control or has no
// size, so a screen test cannot press what a customer could not.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace pelvaro {
class TSkinGuiControl;
class TSkinGuiPaintbox;
} // namespace pelvaro

namespace pelvaro::test {

class TSkinDriver
{
public:
    // The paint box of a page ("pbxSkinGui"), or the paint box itself.
    explicit TSkinDriver(QWidget *pageOrPaintbox);
    ~TSkinDriver();

    TSkinGuiPaintbox *PaintBox() const { return m_paintbox; }
    TSkinGuiControl *Find(const QString &name) const;

    // Empty when the control can be pressed, else why not.
    QString WhyNotPressable(const QString &name) const;
    // Moves the pointer onto the control and presses the left button there
    // (the press filter is reset first: the driver never bounces).
    ::testing::AssertionResult Press(const QString &name);
    // Pointer moves and raw presses at paint-box points.
    void MoveTo(QPoint point);
    void MoveAway();
    void PressAt(QPoint point, bool resetFilter = false);
    void ReleaseAt(QPoint point);

    // The caption of a skin label; raises a test failure when there is none.
    QString LabelCaption(const QString &name) const;
    // "normal", "checked", "disabled", "hidden" or "custom:<state>"; "highlighted"
    // is added with a "+" when the pointer is over the button.
    QString ButtonState(const QString &name) const;
    // One line per skin control, sorted: name, class, rectangle, state, caption.
    QStringList DumpPage() const;
    // A fresh full rendering of the page (background and every drawable control).
    QImage RenderPage() const;

private:
    TSkinGuiPaintbox *m_paintbox = nullptr;
    QPoint m_pointer{-10000, -10000};
};

} // namespace pelvaro::test
