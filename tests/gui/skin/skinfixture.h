#pragma once

// A small skin folder made in code (an image map with known colours) and a page
// with its paint box, for the skin engine's tests.

#include "support/testsupport.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

namespace pelvaro {
class TSkinController;
class TSkinGuiPaintbox;
} // namespace pelvaro

namespace pelvaro::test {

// Colours of the test map "test.png".
inline const QColor kBackground(0x99, 0x66, 0x33); // the layout's $00336699
inline const QColor kFace(0, 0, 255);               // button face, x 4..39 of (0,0,40,20)
inline const QColor kChecked(0, 200, 0);            // (120,0)
inline const QColor kCustom(255, 255, 0);           // (160,0)
inline const QColor kIcon(0, 255, 255);             // (0,60) 20x20
inline const QColor kCorner(255, 0, 0);             // panel corners, row 40
inline const QColor kTopEdge(255, 0, 255);          // panel top edge
inline const QColor kEdge(255, 255, 255);           // the other panel edges
inline const QColor kPanelFill(0xFF, 0xFF, 0xFF);   // $00FFFFFF

QColor Pixel(const QImage &image, int x, int y);
// Colour distance per channel is at most tolerance.
bool Near(const QColor &a, const QColor &b, int tolerance = 2);
::testing::AssertionResult PixelIs(const QImage &image, int x, int y, const QColor &expected, int tolerance = 2);

class SkinFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the test map and a layout file; returns the layout's file name.
    QString WriteLayout(const QString &fileName, const QString &xml);
    // A page named "fraDemo" (400x300) with its paint box "pbxSkinGui".
    void MakePage(int width = 400, int height = 300);
    // ApplySkin and SwapIn, so the buffer holds the page.
    void Apply(const QString &fileName);
    void AdvanceClock(int ms) { m_clockMs += ms; }
    QString DemoLayout() const;

    std::unique_ptr<ScratchDir> m_dir;
    std::unique_ptr<QWidget> m_parent;
    QWidget *m_page = nullptr;
    TSkinGuiPaintbox *m_paintbox = nullptr;
    std::unique_ptr<TSkinController> m_controller;
    qint64 m_clockMs = 1000000;
};

} // namespace pelvaro::test
