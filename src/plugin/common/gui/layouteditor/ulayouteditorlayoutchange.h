#pragma once

// The undo record of a page-wide change (another layout, a background, a user
// template, a border): a copy of the whole page with copies of its images,
// kept in the staging folder until the change succeeded, then in the undo
// folder. Undo puts the page back and loads it on the canvas again.

#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace pelvaro {

class TFraLayoutEditor;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TLayoutEditorActionLayoutChange : public TLayoutEditorActionExternal
{
public:
    // Kinds: 0 "Layout wechseln", 1 "Hintergrund einfügen", 2 "Hintergrund ändern",
    // 3 "Eigene Vorlage einfügen", 4 "Rahmen ändern".
    TLayoutEditorActionLayoutChange(int kind, std::function<void(TLayoutEditorActionLayoutChange &)> onUndone,
                                    TPluginProjektPageLayout *pageLayout, const TPluginProjektDefinition *definition,
                                    TFraLayoutEditor *canvas);
    ~TLayoutEditorActionLayoutChange() override;

    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionLayoutChange"); }
    QString GetDescription() const override;
    void Registered() override;
    void Discard() override;
    void Undo() override;
    int Kind() const { return m_kind; }
    const TPluginProjektPageLayout &Snapshot() const { return *m_snapshot; }

private:
    int m_kind;
    std::function<void(TLayoutEditorActionLayoutChange &)> m_onUndone;
    TPluginProjektPageLayout *m_pageLayout;
    const TPluginProjektDefinition *m_definition;
    TFraLayoutEditor *m_canvas;
    std::unique_ptr<TPluginProjektPageLayout> m_snapshot;
    QStringList m_copies; // the image copies the snapshot names
};

} // namespace pelvaro
