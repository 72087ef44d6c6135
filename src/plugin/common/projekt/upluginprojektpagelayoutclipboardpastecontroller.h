#pragma once

// Pastes the page clipboard onto a page side: the side takes the copied side's
// template layout and background, then the copied areas, moved to the target
// side (from a left side to a right one by the page width and the difference
// of the side offsets). Every picture gets a working copy of its own, so two
// pastes never share a file; a picture whose file is gone leaves its area empty.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginProjektPageLayoutClipboardPasteController
{
public:
    TPluginProjektPageLayoutClipboardPasteController(const TPluginProjektDefinition &definition,
                                                     TPluginProjektPageLayoutSideType clipboardSide,
                                                     const TPluginProjektPageLayout &clipboardPage);

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutClipboardPasteController"); }

    // Errors: "%s.Execute".
    void Execute(TPluginProjektPageLayout &target, TPluginProjektPageLayoutSideType targetSide, int layoutIndex,
                 int layoutCount);

    // The horizontal move of the copied areas onto the target side.
    int GetShift(const TPluginProjektPageLayout &templateLayout, const TPluginProjektPageLayout &target,
                 TPluginProjektPageLayoutSideType targetSide) const;

    bool KeepSideMode = false;
    // Off: pictures keep naming the copied page's files (a layout made only to
    // be pasted again, as autofill's preparation does).
    bool CopyImages = true;
    // Where the pasted pictures' copies go and how they are named; empty: the
    // product category's temp folder and the plug-in's import prefix.
    QString ImageTargetDir;
    QString ImportPrefix;

private:
    const TPluginProjektDefinition &m_definition;
    TPluginProjektPageLayoutSideType m_clipboardSide;
    const TPluginProjektPageLayout &m_clipboardPage;
};

} // namespace pelvaro
