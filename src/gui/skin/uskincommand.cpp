/*
 * Links skin buttons to command names in both directions: a click finds the button's entry and
 * passes its command and parameters to the single OnCommand handler, while state calls go from a
 * command name to the buttons. Both walk the same list in registration order. State calls use the
 * button unchecked, so an entry must be removed before its button is destroyed.
 */
#include "uskincommand.h"

#include "uskinguicontrols.h"

#include <algorithm>

namespace pelvaro {

TSkinCommand::TSkinCommand(const QString &command, TSkinGuiButton *button, const QStringList &parameters)
    : Command(command), Button(button)
{
    // Dropping empty strings shifts positions: "a", "", "b" is stored as "a", "b".
    for (const QString &p : parameters)
        if (!p.isEmpty())
            Parameters.append(p);
}

void TSkinControlCommandRepository::Register(TSkinGuiButton *button, const QString &command,
                                             const QStringList &parameters)
{
    // Replaces the button's earlier click handler and captures this, so the repository must
    // outlive further clicks.
    button->OnClick = [this](TSkinGuiControl *sender) { ButtonClick(sender); };
    m_commands.push_back(std::make_unique<TSkinCommand>(command, button, parameters));
}

void TSkinControlCommandRepository::SetDispatcher(ISkinCommandDispatcher *dispatcher)
{
    if (!dispatcher) {
        OnCommand = nullptr;
        return;
    }
    // Only the pointer is captured: the dispatcher must live until another one or nullptr is set.
    OnCommand = [dispatcher](TSkinControlCommandRepository *, const QString &command, const QStringList &parameters) {
        dispatcher->DispatchSkinCommand(command, parameters);
    };
}

void TSkinControlCommandRepository::ButtonClick(TSkinGuiControl *sender)
{
    if (!OnCommand)
        return;
    for (const auto &c : m_commands) {
        if (c->Button == sender) {
            // Copies: the handler may clear the repository.
            const QString command = c->Command;
            const QStringList parameters = c->Parameters;
            // Copied so that a handler replacing OnCommand does not destroy the function it runs
            // in.
            auto handler = OnCommand;
            handler(this, command, parameters);
            return;
        }
    }
}

void TSkinControlCommandRepository::SetCommandState(const QString &command, const QStringList &parameters,
                                                    const QString &customState, int state)
{
    for (const auto &c : m_commands) {
        if (c->Command.compare(command, Qt::CaseInsensitive) != 0)
            continue;
        // Empty parameters select every entry of the command.
        if (!parameters.isEmpty() && !c->MatchesParameters(parameters))
            continue;
        TSkinGuiButton *b = c->Button;
        if (state == csCustom) {
            b->SetCustomState(customState);
        } else {
            // All three flags are set each time, so csDisabled also shows and unchecks the button.
            b->SetEnabled(state != csDisabled);
            b->SetVisible(state != csHidden);
            b->SetChecked(state == csChecked);
        }
    }
}

int TSkinControlCommandRepository::GetCommandState(const QString &command, const QStringList &parameters) const
{
    for (const auto &c : m_commands) {
        if (c->Command.compare(command, Qt::CaseInsensitive) != 0)
            continue;
        if (!parameters.isEmpty() && !c->MatchesParameters(parameters))
            continue;
        // The first match answers, and the test order ranks states: a hidden, disabled button
        // reports csHidden.
        const TSkinGuiButton *b = c->Button;
        if (!b->IsVisible())
            return csHidden;
        if (!b->IsEnabled())
            return csDisabled;
        if (b->IsChecked())
            return csChecked;
        if (!b->GetCustomState().isEmpty())
            return csCustom;
        return csNormal;
    }
    return -1;
}

std::vector<TSkinCommand *> TSkinControlCommandRepository::FindCommands(const QString &prefix) const
{
    std::vector<TSkinCommand *> out;
    for (const auto &c : m_commands)
        if (c->Command.startsWith(prefix, Qt::CaseInsensitive))
            out.push_back(c.get());
    return out;
}

void TSkinControlCommandRepository::RemoveButton(const TSkinGuiButton *button)
{
    // OnClick stays set, but a later click finds no entry and does nothing.
    m_commands.erase(std::remove_if(m_commands.begin(), m_commands.end(),
                                    [button](const auto &c) { return c->Button == button; }),
                     m_commands.end());
}

} // namespace pelvaro
