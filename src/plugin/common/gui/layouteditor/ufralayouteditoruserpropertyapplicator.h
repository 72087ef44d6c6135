#pragma once

// Applies the changed properties of the property dialog to the selected area
// of a canvas: position and size as one undoable step, the angle, the
// automatic correction. The model area keeps the print pixels exactly as typed;
// the canvas shows them reduced by the zoom divisor.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

namespace pelvaro {

class TFraLayoutEditor;
class TPluginProjektPageLayoutPropertyDeskriptor;

class TFraLayoutEditorUserPropertyApplicator
{
public:
    void Apply(TFraLayoutEditor &editor, int zoomDivisor, TPluginProjektPageLayoutPropertyDeskriptor &descriptions);
    TAreaRect WorkRect() const { return m_rect; }

private:
    TAreaRect m_rect;
};

} // namespace pelvaro
