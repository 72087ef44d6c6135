#pragma once

// The undo list of one canvas: the last ten records, newest last; undoing
// takes back the newest. Page-wide and image records also reach the canvas's
// owner (OnExternalUndo).

#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"

#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TLayoutEditorUndoController : public ILayoutEditorActionContainer
{
public:
    static constexpr int kMaxActions = 10;

    TLayoutEditorUndoController() = default;
    ~TLayoutEditorUndoController() override;
    TLayoutEditorUndoController(const TLayoutEditorUndoController &) = delete;
    TLayoutEditorUndoController &operator=(const TLayoutEditorUndoController &) = delete;

    QString ClassName() const { return QStringLiteral("TLayoutEditorUndoController"); }
    void Add(std::unique_ptr<TLayoutEditorActionAbstract> action) override;
    void Undo();
    bool HasActions() const { return !m_actions.empty(); }
    int Count() const { return static_cast<int>(m_actions.size()); }
    // The newest record (nullptr: none); a gesture compares it to tell whether it left one.
    const TLayoutEditorActionAbstract *Last() const { return m_actions.empty() ? nullptr : m_actions.back().get(); }
    QString GetLastDescription() const;
    // Takes that record back unapplied when it is the newest (an edit that
    // ended without a change leaves no step).
    void DropLast(const TLayoutEditorActionAbstract *action);
    // Frees this list's records (each deletes its own image copies); the undo
    // folder goes only when nothing else is left in it, since the other
    // canvases of the project keep theirs there too.
    void Clear();
    void AreaDetached(TPluginLayoutArea *area, const QString &name);
    void AreaAttached(const QString &name, TPluginLayoutArea *area);
    void NotifyChange();

    std::function<void(TLayoutEditorActionAbstract &)> OnExternalUndo;
    std::function<void(TLayoutEditorUndoController &)> OnChange;

private:
    std::vector<std::unique_ptr<TLayoutEditorActionAbstract>> m_actions;
};

} // namespace pelvaro
