#pragma once

// Commands of the skin buttons: a "commandButton" names a command and up to two
// parameters; a click sends them to the page's command dispatcher, and the page
// switches the buttons of a command between normal, checked, disabled, hidden
// and named custom states.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TSkinGuiButton;
class TSkinGuiControl;
class TSkinControlCommandRepository;

// What a page offers to the skin: a table from command name to handler lives
// behind it (the wizard-page framework implements it).
class ISkinCommandDispatcher
{
public:
    virtual ~ISkinCommandDispatcher() = default;
    virtual void DispatchSkinCommand(const QString &command, const QStringList &parameters) = 0;
};

using TSkinCommandParameters = QStringList;
using TSkinCommandHandler =
    std::function<void(TSkinControlCommandRepository *sender, const QString &command, const QStringList &parameters)>;

// Command states: 0 normal, 1 checked, 2 disabled, 3 hidden, 4 custom state.
enum TSkinCommandState { csNormal = 0, csChecked = 1, csDisabled = 2, csHidden = 3, csCustom = 4 };

class TSkinCommand
{
public:
    // Empty parameters are left out, the others kept in order.
    TSkinCommand(const QString &command, TSkinGuiButton *button, const QStringList &parameters);
    TSkinCommandParameters GetParameters() const { return Parameters; }
    // Same count and each entry equal (case-sensitive).
    bool MatchesParameters(const QStringList &parameters) const { return Parameters == parameters; }

    QStringList Parameters;
    QString Command;
    TSkinGuiButton *Button;
};

class TSkinControlCommandRepository
{
public:
    // Makes the repository the button's click handler and adds the command.
    void Register(TSkinGuiButton *button, const QString &command, const QStringList &parameters);
    TSkinCommandHandler OnCommand;
    void SetDispatcher(ISkinCommandDispatcher *dispatcher);

    // An empty parameter list reaches every button of the command.
    void SetCommandState(const QString &command, const QStringList &parameters, const QString &customState,
                         int state);
    // The state of the first matching button (-1 when none matches).
    int GetCommandState(const QString &command, const QStringList &parameters) const;
    // Commands whose name begins with the prefix, ignoring case (empty: all).
    std::vector<TSkinCommand *> FindCommands(const QString &prefix) const;
    // The click of a command button: the first command bound to it is sent.
    void ButtonClick(TSkinGuiControl *sender);
    void RemoveButton(const TSkinGuiButton *button);
    void Clear() { m_commands.clear(); }
    const std::vector<std::unique_ptr<TSkinCommand>> &Commands() const { return m_commands; }

private:
    std::vector<std::unique_ptr<TSkinCommand>> m_commands;
};

} // namespace pelvaro
