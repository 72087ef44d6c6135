#pragma once

// Drives skin pages in tests the way a person would: moves the pointer onto a
// control and presses it by name, reads label captions and button states,
// dumps a page as sorted text and renders it to an image. Presses fail when the
// control is missing, hidden, disabled, covered by another control or has no
// size, so a screen test cannot press what a customer could not.
//
// A plug-in's page is drawn by the plug-in's own copy of the skin engine, whose
// classes are other types than the station's: the driver then reaches the paint
// box (a widget whose class name is the paint box's) through its invokable
// members, and presses stay real mouse events at the control's centre.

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
    // throughInvokables: reach even the station's own paint box only as a
    // plug-in's would be reached (the tests of that path).
    explicit TSkinDriver(QWidget *pageOrPaintbox, bool throughInvokables = false);
    ~TSkinDriver();

    // The station's own paint box; null for a plug-in's.
    TSkinGuiPaintbox *PaintBox() const { return m_paintbox; }
    // The paint box widget, the station's or a plug-in's.
    QWidget *PaintBoxWidget() const;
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
    // One answer of a paint box reached through its invokable members.
    template <typename R, typename A>
    R Ask(const char *member, const A &argument) const;

    TSkinGuiPaintbox *m_paintbox = nullptr;
    QWidget *m_foreign = nullptr; // a paint box reached through its invokable members
    QPoint m_pointer{-10000, -10000};
};

} // namespace pelvaro::test
