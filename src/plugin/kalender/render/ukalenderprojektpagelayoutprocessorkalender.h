#pragma once

// The print step of a calendar area: the calendar drawn at print size on the
// key colour into "plugin_kalender<n>.png" of the cut folder (a PNG without
// alpha, so the key colour stays exact and shows the page through), placed
// like a text area's piece.

#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"

namespace pelvaro {

class TKalenderProjektPageLayoutProcessorKalender : public TPluginProjektPageLayoutProcessorArea
{
public:
    using TPluginProjektPageLayoutProcessorArea::TPluginProjektPageLayoutProcessorArea;
    QString ClassName() const override { return QStringLiteral("TKalenderProjektPageLayoutProcessorKalender"); }
    // Failures become "%s.Execute".
    void Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                 const TPluginProjektPageLayoutBackground &sideBackground, TLayoutCutter &cutter) override;

    // The first "plugin_kalender<n>.png" (n from 1) not yet in the cut folder.
    QString NextFileName() const;

    // Adds the processor for calendar areas to the page processors' registry.
    static void Register();
};

} // namespace pelvaro
