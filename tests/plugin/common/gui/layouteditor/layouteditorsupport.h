#pragma once

// A demo spread on a canvas on a paint box: two 3000 x 2000 JPEGs in image
// areas (left and right page), an empty image area, a turned text area, the
// page 3000 x 2000 print pixels a side at zoom divisor 10 with margins of 100.

#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "support/testsupport.h"

#include <QWidget>
#include <memory>

namespace pelvaro::test {

// A 3000 x 2000 JPEG in two colours (left half, right half).
QString MakeDemoJpeg(const ScratchDir &dir, const QString &name, QColor left, QColor right,
                     QSize size = QSize(3000, 2000));
// The layout file as the model writes it, to compare pages before and after.
QByteArray LayoutText(const TPluginProjektPageLayout &layout, const ScratchDir &dir);

class DemoSpread
{
public:
    DemoSpread();
    ~DemoSpread();

    void Load();
    // Presses, moves and releases on the paint box as a finger or mouse does.
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton);
    void MoveTo(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Hover(QPoint p); // no button held
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

    ScratchDir dir;
    QString imageA, imageB;
    TPluginProjektDefinition definition;
    TPluginProjektPageLayout layout;
    TPluginProjektPageLayoutImageArea *modelA = nullptr;
    TPluginProjektPageLayoutImageArea *modelB = nullptr;
    TPluginProjektPageLayoutImageArea *modelEmpty = nullptr;
    TPluginProjektPageLayoutTextArea *modelText = nullptr;
    QWidget page;
    TSkinGuiPaintbox *box = nullptr;
    TFraLayoutEditor *canvas = nullptr;
    QStringList messages; // message boxes shown
};

} // namespace pelvaro::test
