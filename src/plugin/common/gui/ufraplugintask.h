#pragma once

// The base of every step of a design plug-in's wizard (category step, design
// step, overview): a frame whose surface is the step's skin layout, drawn by a
// paint box that covers the frame. A click on a command button of the skin is
// handed to every command dispatcher registered with the frame, in order of
// registration (TFraPluginCommandDispatcher, ufraplugincommanddispatcher.h).

#include "gui/skin/uskinguicontrols.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraPluginCommandDispatcher;
class TPluginKonfigurationWizardData;
class TSkinController;
class TSkinControlCommandRepository;
class TSkinGuiPaintbox;

class TFraPluginTask : public QWidget
{
    Q_OBJECT
public:
    explicit TFraPluginTask(QWidget *owner = nullptr);
    ~TFraPluginTask() override;

    virtual QString ClassName() const { return QStringLiteral("TFraPluginTask"); }

    // The step's life, in the order of the virtual slots.
    // Builds the paint box, the step's own skin controls and the skin controller,
    // sets the variables and applies SkinFile; raises "<class>.InitSkin: Error
    // loading skin" chained to the cause.
    virtual void InitSkin();
    virtual void CreateSkinControls() {}
    // Clears the controller's variables and sets "PLUGINID"; steps add theirs after.
    virtual void UpdateSkinVariables();
    virtual void Initialize() {}
    virtual void Finalize();
    virtual void Activate();
    virtual void Deactivate();
    // After InitSkin: starts decoding the pictures Activate shows in workers,
    // so that work done in between overlaps it.
    void PrefetchSkin() const;
    virtual void HandleShortCut(int shortCut, bool &handled);
    // The frame was resized or the screen resolution changed.
    virtual void UpdateSize();

    void ReloadSkin();
    void SetCommandState(const QString &command, int state, const QString &customState = QString());
    int GetCommandState(const QString &command, const QStringList &parameters = {}) const;
    bool EvaluateCommandExpression(const QString &command, int property, bool defaultValue) const;
    TSkinGuiButton *AddSkinButton(const QString &name, TSkinNotifyEvent onClick);
    void AddDispatcher(TFraPluginCommandDispatcher *dispatcher);
    void RemoveDispatcher(TFraPluginCommandDispatcher *dispatcher);
    const std::vector<TFraPluginCommandDispatcher *> &Dispatchers() const { return m_dispatchers; }
    // The skin controller's command handler: every dispatcher, in order.
    void DoSkinCommand(TSkinControlCommandRepository *sender, const QString &command, const QStringList &parameters);

    TSkinController *SkinController() const { return m_skinController.get(); }
    TSkinGuiPaintbox *PaintBox() const { return m_paintBox; }

    QString SkinFile;
    TPluginKonfigurationWizardData *WizardData = nullptr;

    // The id of the plug-in's description file, for the skin variable "PLUGINID"
    // (the plug-in's settings provide it; empty until they do).
    static void SetPluginIdProvider(std::function<QString()> provider);
    static QString PluginId();

protected:
    void paintEvent(QPaintEvent *event) override;
    // A step ignores presses in its first moments on screen.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<TFraPluginCommandDispatcher *> m_dispatchers;
    std::unique_ptr<TSkinController> m_skinController;
    TSkinGuiPaintbox *m_paintBox = nullptr;
};

} // namespace pelvaro
