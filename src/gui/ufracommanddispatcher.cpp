/*
 * Ties command handling to a set of pages: clicks come in through CommandClick, and button states
 * go out to every listed page. AddTask and RemoveTask keep this list and the page's dispatcher
 * list in step. The setters for enabled, visible, checked and custom states all end in the page's
 * SetCommandState.
 */
#include "ufracommanddispatcher.h"

#include "ufraauftragtask.h"
#include "system/uexception.h"

#include <algorithm>

namespace pelvaro {

TFraCommandDispatcher::TFraCommandDispatcher() = default;

TFraCommandDispatcher::~TFraCommandDispatcher()
{
    const std::vector<TFraAuftragTask *> tasks = m_tasks;
    // Pages that live on must forget this dispatcher, or their next click would call a destroyed
    // object.
    for (TFraAuftragTask *page : tasks)
        page->UnregisterDispatcher(this);
    m_tasks.clear();
}

void TFraCommandDispatcher::AddTask(TFraAuftragTask *page)
{
    // Duplicates are not filtered: a page added twice is listed twice, and RemoveTask takes out
    // both entries.
    m_tasks.push_back(page);
    page->RegisterDispatcher(this);
}

void TFraCommandDispatcher::RemoveTask(TFraAuftragTask *page)
{
    page->UnregisterDispatcher(this);
    m_tasks.erase(std::remove(m_tasks.begin(), m_tasks.end(), page), m_tasks.end());
}

void TFraCommandDispatcher::CommandClick(QObject *, const QString &, const QStringList &) {}

void TFraCommandDispatcher::DispatchSkinCommand(const QString &command, const QStringList &parameters)
{
    // The sender is null here, whereas a page's click passes the page, so overrides must accept
    // both.
    CommandClick(nullptr, command, parameters);
}

void TFraCommandDispatcher::SetCommandState(const QString &command, const QStringList &parameters, int state)
{
    PELVARO_TRY
    {
        for (TFraAuftragTask *page : m_tasks)
            page->SetCommandState(command, parameters, QString(), state);
    }
    PELVARO_RETHROW("%s.SetCommandState", ClassName())
}

void TFraCommandDispatcher::SetCommandStateCustomNew(const QString &command, const QString &customState)
{
    PELVARO_TRY
    {
        for (TFraAuftragTask *page : m_tasks)
            page->SetCommandState(command, QStringList(), customState, csCustom);
    }
    PELVARO_RETHROW("%s.SetCommandState(AStateCustomNew)", ClassName())
}

void TFraCommandDispatcher::HandleCommand(const QString &clicked, const QString &command, const THandler &handler)
{
    // Case does not matter: "Next" matches "NEXT". An empty handler is skipped, and the caller is
    // not told whether anything matched.
    if (clicked.compare(command, Qt::CaseInsensitive) == 0 && handler)
        handler(this);
}

void TFraCommandDispatcher::HandleCommandWithParams(const QString &clicked, const QString &command,
                                                    const THandlerWithParams &handler, const QStringList &parameters)
{
    if (clicked.compare(command, Qt::CaseInsensitive) == 0 && handler)
        handler(this, parameters);
}

void TFraCommandDispatcher::SetCommandEnabled(const QString &command, const QStringList &parameters, bool enabled)
{
    // A button gets one state value, so the last setter wins: SetCommandVisible with true sends
    // csNormal even after SetCommandEnabled with false sent csDisabled.
    SetCommandState(command, parameters, enabled ? csNormal : csDisabled);
}

void TFraCommandDispatcher::SetCommandVisible(const QString &command, const QStringList &parameters, bool visible)
{
    SetCommandState(command, parameters, visible ? csNormal : csHidden);
}

void TFraCommandDispatcher::SetCommandChecked(const QString &command, bool checked)
{
    SetCommandState(command, QStringList(), checked ? csChecked : csNormal);
}

void TFraCommandDispatcher::SetCommandCustomState(const QString &command, const QString &customState)
{
    SetCommandStateCustomNew(command, customState);
}

} // namespace pelvaro
