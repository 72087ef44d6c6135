#pragma once

// The counterpart of the wizard's step frames: knows a set of frames, receives
// their skin commands and calls the handler whose name matches the command
// (at once, with the parameters, or about 30 ms later from a timer, after the
// click's own processing, for commands that open modal dialogs), and sets the
// look of command buttons (normal, checked, disabled, hidden, custom) on all
// its frames. Command controllers derive from it and implement ExecuteCommand.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class ITimer;
class TFraPluginTask;
class TSkinControlCommandRepository;

class TFraPluginCommandDispatcher
{
public:
    using TNotify = std::function<void(TFraPluginCommandDispatcher *sender)>;
    using TNotifyWithParams = std::function<void(TFraPluginCommandDispatcher *sender, const QStringList &parameters)>;

    static constexpr int DeferredDelayMs = 30;

    TFraPluginCommandDispatcher();
    virtual ~TFraPluginCommandDispatcher();
    TFraPluginCommandDispatcher(const TFraPluginCommandDispatcher &) = delete;
    TFraPluginCommandDispatcher &operator=(const TFraPluginCommandDispatcher &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TFraPluginCommandDispatcher"); }
    virtual void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                                const QStringList &parameters);

    void RegisterTask(TFraPluginTask *frame);
    void UnregisterTask(TFraPluginTask *frame);
    const std::vector<TFraPluginTask *> &Frames() const { return m_frames; }

    // Each calls (or defers) the handler when the command is the name, ignoring
    // case, and the handler is set; true when the name matched.
    bool DispatchCommand(const QString &command, const QString &name, const TNotify &handler);
    bool DispatchCommandWithParams(const QString &command, const QString &name, const TNotifyWithParams &handler,
                                   const QStringList &parameters);
    bool DispatchCommandDeferred(const QString &command, const QString &name, const TNotifyWithParams &handler,
                                 const QStringList &parameters);
    void DeferredCommandTimer();
    bool HasDeferredCommand() const { return static_cast<bool>(m_deferredHandler); }

    void SetCommandState(const QString &name, int state);
    void SetCommandStateCustom(const QString &name, const QString &customState);
    void SetCommandEnabled(const QString &name, bool enabled);
    void SetCommandVisible(const QString &name, bool visible);
    void SetCommandChecked(const QString &name, bool checked);
    void SetCommandCustomState(const QString &name, const QString &customState);
    // The first state of a frame that is not 0, else 0.
    int GetCommandState(const QString &name) const;
    // True without frames; else the last frame's visibility condition of the command.
    bool IsCommandVisible(const QString &name) const;

private:
    friend class TFraPluginTask;
    std::vector<TFraPluginTask *> m_frames;
    TNotifyWithParams m_deferredHandler;
    QStringList m_deferredParameters;
    std::unique_ptr<ITimer> m_timer;
};

} // namespace pelvaro
