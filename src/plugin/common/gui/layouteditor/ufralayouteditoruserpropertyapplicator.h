#pragma once

// Applies the changed properties of the property dialog to the selected area
// of a canvas: position and size as one undoable step, the angle, the
// automatic correction. The model area keeps the print pixels exactly as typed;
// the canvas shows them reduced by the zoom divisor. Sizes or an angle that
// leave the page more than its load takes are refused and the area stays as
// it was.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

namespace pelvaro {

class TFraLayoutEditor;
class TPluginLayoutArea;
class TPluginProjektPageLayoutPropertyDeskriptor;

class TFraLayoutEditorUserPropertyApplicator
{
public:
    void Apply(TFraLayoutEditor &editor, int zoomDivisor, TPluginProjektPageLayoutPropertyDeskriptor &descriptions);
    TAreaRect WorkRect() const { return m_rect; }

private:
    void ApplyValues(TFraLayoutEditor &editor, TPluginLayoutArea *area, int zoomDivisor,
                     TPluginProjektPageLayoutPropertyDeskriptor &descriptions);

    TAreaRect m_rect;
};

} // namespace pelvaro
