#pragma once

// The calendar area in the layout editor: its own copy of the model's
// calendar, drawn over the page at the editor's scale on every repaint (an
// area without month shows white). The editor moves and sizes it like every
// area; the calendar itself changes only through the design step and the
// settings dialog. Calendar areas cannot be turned.

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorareafactory.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"

namespace pelvaro {

class TKalenderProjektDefinition;

class TPluginKalenderArea : public TPluginLayoutArea
{
public:
    TPluginKalenderArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds, const TAreaRect &pageRect,
                        QPoint margin, int rotationDegrees, int zoomDivisor);
    QString ClassName() const override { return QStringLiteral("TPluginKalenderArea"); }
    bool CanRotate() const override { return false; }
    void LoadFromModel(TPluginProjektPageLayoutArea &modelArea) override;
    void Draw(QImage &bitmap, bool selected, unsigned drawFlags) override;

    TKalenderProjektPageLayoutKalenderArea Kalender;
    const TKalenderProjektDefinition *Definition = nullptr;
};

class TKalenderLayoutEditorAreaFactory : public TLayoutEditorAreaFactory
{
public:
    QString ClassName() const override { return QStringLiteral("TKalenderLayoutEditorAreaFactory"); }
    TAreaCreator GetAreaClass(const TPluginProjektPageLayoutArea &modelArea) const override;
    // A new calendar area gets the factory's definition.
    void AfterCreate(TPluginLayoutArea &area) override;
};

} // namespace pelvaro
