#pragma once

// Puts a template layout on one or both sides of a project page. Replace mode
// leaves the page only the template's areas; keep-backgrounds mode puts the
// page's background pictures back; keep-content mode also keeps its
// background choice (where the template offers it) and carries its pictures and
// texts over in order into the new areas. The first spread's left side and the
// last spread's right side cannot be edited: such a side stays disabled, and the
// template's areas meant for the first or last page go there.

#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <memory>
#include <set>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;

using TPluginProjektSideSet = std::set<TPluginProjektPageLayoutSideType>;

enum class TPluginProjektApplyMode { amReplace = 0, amKeepBackgroundImages = 1, amKeepContent = 2 };

class TPluginProjektPageLayoutApplyController
{
public:
    TPluginProjektPageLayoutApplyController();
    ~TPluginProjektPageLayoutApplyController();

    static QString ClassName() { return QStringLiteral("TPluginProjektPageLayoutApplyController"); }

    void Execute(const TPluginProjektPageLayout &templateLayout, const TPluginProjektDefinition &definition,
                 TPluginProjektApplyMode mode, TPluginProjektPageLayout &target, TPluginProjektSideSet sides,
                 int disabledSide);

    // 1 for the first page (its left side cannot be edited), 2 for the last
    // (its right side), else 0; a single page counts as the first.
    static int GetDisabledSide(int index, int count);

    // Off: the target takes the product's side mode and page width.
    bool KeepSideMode = false;

private:
    void AddTemplateAreas(const TPluginProjektPageLayout &templateLayout, const TPluginProjektDefinition &definition,
                          TPluginProjektPageLayout &target, const TPluginProjektSideSet &sides, int disabledSide);
    void RestoreSide(const TPluginProjektPageLayout &templateLayout, TPluginProjektApplyMode mode,
                     TPluginProjektPageLayout &target, TPluginProjektPageLayoutSideType side,
                     const QString &backgroundId,
                     const std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> &removed);

    QString m_firstBackgroundId;
    QString m_rightBackgroundId;
    // The areas taken off the target: single or left side; right side.
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> m_removedFirst;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> m_removedRight;
};

} // namespace pelvaro
