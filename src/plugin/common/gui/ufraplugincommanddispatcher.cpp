/*
 * Keeps a two-way link between a command controller and its frames: RegisterTask and
 * UnregisterTask change m_frames and tell the frame about the dispatcher in the same call. An
 * incoming command goes through one of the Dispatch methods, whose result says whether a handler
 * was taken. The deferred form parks handler and parameters in a single slot, which
 * DeferredCommandTimer empties. In the other direction the state setters all end in a loop over
 * m_frames, and the getters ask the same frames.
 */
#include "ufraplugincommanddispatcher.h"

#include "ufraplugintask.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskinexpression.h"
#include "system/uexception.h"
#include "system/utimerservice.h"

#include <algorithm>

namespace pelvaro {

TFraPluginCommandDispatcher::TFraPluginCommandDispatcher() = default;

TFraPluginCommandDispatcher::~TFraPluginCommandDispatcher()
{
    // UnregisterTask erases from m_frames, so the loop walks a copy; iterating over the member
    // itself would use invalid iterators after the first erase.
    const std::vector<TFraPluginTask *> frames = m_frames;
    for (TFraPluginTask *f : frames)
        UnregisterTask(f);
    // The timer's callback captures this, so the timer is stopped before the object goes. It
    // exists only if a command was deferred at least once.
    if (m_timer)
        m_timer->Stop();
}

void TFraPluginCommandDispatcher::ExecuteCommand(TSkinControlCommandRepository *, const QString &, const QStringList &)
{
}

void TFraPluginCommandDispatcher::RegisterTask(TFraPluginTask *frame)
{
    if (!frame || std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end())
        return;
    // Listed before AddDispatcher is called, so a call back into RegisterTask for the same frame
    // would end at the duplicate check above.
    m_frames.push_back(frame);
    frame->AddDispatcher(this);
}

void TFraPluginCommandDispatcher::UnregisterTask(TFraPluginTask *frame)
{
    if (!frame)
        return;
    // The frame is dereferenced here, so it must still be alive when it is unregistered.
    frame->RemoveDispatcher(this);
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
}

bool TFraPluginCommandDispatcher::DispatchCommand(const QString &command, const QString &name, const TNotify &handler)
{
    // An empty handler counts as no match: true means that the handler was called, not just that
    // the name fitted.
    if (command.compare(name, Qt::CaseInsensitive) != 0 || !handler)
        return false;
    handler(this);
    return true;
}

bool TFraPluginCommandDispatcher::DispatchCommandWithParams(const QString &command, const QString &name,
                                                            const TNotifyWithParams &handler,
                                                            const QStringList &parameters)
{
    if (command.compare(name, Qt::CaseInsensitive) != 0 || !handler)
        return false;
    handler(this, parameters);
    return true;
}

bool TFraPluginCommandDispatcher::DispatchCommandDeferred(const QString &command, const QString &name,
                                                          const TNotifyWithParams &handler,
                                                          const QStringList &parameters)
{
    if (command.compare(name, Qt::CaseInsensitive) != 0 || !handler)
        return false;
    if (!m_timer)
        m_timer = Services::CreateTimer();
    // There is one slot. If B is deferred while A still waits, B replaces A's handler and
    // parameters and A is never called; true therefore means accepted, not executed.
    m_deferredHandler = handler;
    m_deferredParameters = parameters;
    m_timer->SetOnTimer([this] { DeferredCommandTimer(); });
    m_timer->Start(DeferredDelayMs);
    return true;
}

void TFraPluginCommandDispatcher::DeferredCommandTimer()
{
    if (m_timer) {
        // Stopped before the handler runs, so that a handler which defers again starts the timer
        // afresh and nothing stops it afterwards.
        m_timer->Stop();
        m_timer->SetOnTimer(nullptr);
    }
    if (!m_deferredHandler)
        return;
    // Taken before the call: the handler may defer the next command.
    const TNotifyWithParams handler = std::move(m_deferredHandler);
    const QStringList parameters = std::move(m_deferredParameters);
    // A moved-from std::function has no specified content, so it is emptied explicitly;
    // HasDeferredCommand relies on that.
    m_deferredHandler = nullptr;
    m_deferredParameters.clear();
    handler(this, parameters);
}

void TFraPluginCommandDispatcher::SetCommandState(const QString &name, int state)
{
    // A frame that throws ends the loop, so the frames registered after it do not get the new
    // state.
    PELVARO_TRY
    {
        for (TFraPluginTask *f : m_frames)
            f->SetCommandState(name, state);
    }
    PELVARO_RETHROW("%s.SetCommandState", ClassName())
}

void TFraPluginCommandDispatcher::SetCommandStateCustom(const QString &name, const QString &customState)
{
    PELVARO_TRY
    {
        for (TFraPluginTask *f : m_frames)
            f->SetCommandState(name, csCustom, customState);
    }
    PELVARO_RETHROW("%s.SetCommandState(AStateCustomNew)", ClassName())
}

void TFraPluginCommandDispatcher::SetCommandEnabled(const QString &name, bool enabled)
{
    // Enabled, visible and checked are not separate flags; each setter sends one whole state.
    // Checked true followed by enabled true sends csNormal last, not csChecked.
    SetCommandState(name, enabled ? csNormal : csDisabled);
}

void TFraPluginCommandDispatcher::SetCommandVisible(const QString &name, bool visible)
{
    SetCommandState(name, visible ? csNormal : csHidden);
}

void TFraPluginCommandDispatcher::SetCommandChecked(const QString &name, bool checked)
{
    SetCommandState(name, checked ? csChecked : csNormal);
}

void TFraPluginCommandDispatcher::SetCommandCustomState(const QString &name, const QString &customState)
{
    SetCommandStateCustom(name, customState);
}

int TFraPluginCommandDispatcher::GetCommandState(const QString &name) const
{
    // Frames are asked in the order of registration: answers of 0, 2 and 1 give 2, and the third
    // frame is not asked.
    PELVARO_TRY
    {
        for (TFraPluginTask *f : m_frames)
            if (const int state = f->GetCommandState(name); state != 0)
                return state;
        return 0;
    }
    PELVARO_RETHROW("%s.GetCommandState", ClassName())
}

bool TFraPluginCommandDispatcher::IsCommandVisible(const QString &name) const
{
    PELVARO_TRY
    {
        bool visible = true;
        for (TFraPluginTask *f : m_frames)
            visible = f->EvaluateCommandExpression(
                name, static_cast<int>(TSkinControlExpressionProperty::epVisible), true);
        return visible;
    }
    PELVARO_RETHROW("%s.IsCommandVisible", ClassName())
}

} // namespace pelvaro
