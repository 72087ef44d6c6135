/*
 * Keeps the records in a vector, newest at the back, and drives their life: Add wires a record's
 * area callbacks, stores it and then calls Registered; Undo takes the newest out, runs it and
 * reports an external one to the owner. When a record detaches or attaches an area, the controller
 * passes this on to all stored records. Changes to the list are announced through OnChange.
 */
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"

#include "system/uexception.h"

#include <QDir>

namespace pelvaro {

TLayoutEditorUndoController::~TLayoutEditorUndoController()
{
    // The records are freed without a notice, and while the controller still stands, because their
    // callbacks capture this.
    OnChange = nullptr;
    m_actions.clear();
}

void TLayoutEditorUndoController::Add(std::unique_ptr<TLayoutEditorActionAbstract> action)
{
    // With ten records stored, an eleventh pushes out the oldest.
    if (static_cast<int>(m_actions.size()) >= kMaxActions)
        m_actions.erase(m_actions.begin());
    action->OnAreaDetached = [this](TLayoutEditorActionAbstract &, TPluginLayoutArea *area, const QString &name) {
        AreaDetached(area, name);
    };
    action->OnAreaAttached = [this](TLayoutEditorActionAbstract &, TPluginLayoutArea *area, const QString &name) {
        AreaAttached(name, area);
    };
    m_actions.push_back(std::move(action));
    m_actions.back()->Registered();
    NotifyChange();
}

void TLayoutEditorUndoController::Undo()
{
    try {
        if (m_actions.empty())
            throw ApplicationException(QStringLiteral("No action to undo"));
        // The record leaves the list before it runs: area messages it sends reach only the older
        // records, and a failed undo is not offered a second time.
        std::unique_ptr<TLayoutEditorActionAbstract> action = std::move(m_actions.back());
        m_actions.pop_back();
        const bool external = action->NeedsExternalUndo();
        action->Undo();
        if (external && OnExternalUndo)
            OnExternalUndo(*action);
    } catch (const std::exception &e) {
        NotifyChange();
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
    NotifyChange();
}

void TLayoutEditorUndoController::DropLast(const TLayoutEditorActionAbstract *action)
{
    if (!action || m_actions.empty() || m_actions.back().get() != action)
        return;
    m_actions.pop_back();
    NotifyChange();
}

QString TLayoutEditorUndoController::GetLastDescription() const
{
    return m_actions.empty() ? QString() : m_actions.back()->GetDescription();
}

void TLayoutEditorUndoController::Clear()
{
    const bool dropped = !m_actions.empty();
    m_actions.clear();
    const QString folder = TLayoutEditorUndoEnvironment::UndoDirectory();
    if (!folder.isEmpty())
        QDir().rmdir(folder); // only an empty folder goes
    if (dropped)
        NotifyChange();
}

void TLayoutEditorUndoController::AreaDetached(TPluginLayoutArea *area, const QString &name)
{
    for (auto &a : m_actions)
        a->AreaDetached(area, name);
}

void TLayoutEditorUndoController::AreaAttached(const QString &name, TPluginLayoutArea *area)
{
    for (auto &a : m_actions)
        a->AreaAttached(name, area);
}

void TLayoutEditorUndoController::NotifyChange()
{
    if (!OnChange)
        return;
    try {
        OnChange(*this);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.NotifyChange", ClassName()), e);
    }
}

} // namespace pelvaro
