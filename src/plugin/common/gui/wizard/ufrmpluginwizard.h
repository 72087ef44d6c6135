#pragma once

// The window of a design plug-in's run: the category step, the product's
// design step and the overview, one at a time, filling the screen. It routes
// the skin commands of its steps (new, help, price list, quit), passes Delete,
// arrows and Page Up/Down to the design step first, and asks the plug-in's
// save question when it is closed without finishing. The engine creates it
// through the wizard factory (IPluginWizard) and reads its data afterwards.

#include "plugin/common/gui/ufraplugincommanddispatcher.h"
#include "plugin/common/engine/upluginwizardinterface.h"

#include <QAction>
#include <QDialog>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraPluginKonfiguration;
class TFraPluginProduktKategorieAuswahl;
class TFraPluginTask;
class TFraPluginUebersicht;
class TBusyLook;
class TFrmPluginWizard;
class TFrmPluginWizardLoadController;

// A key of the design step: runs the step's key handling and tells whether it took the key.
class TShortCutAction : public QAction
{
    Q_OBJECT
public:
    TShortCutAction(const QKeySequence &key, QObject *parent, std::function<void(TShortCutAction *)> execute);
    static TShortCutAction *CreateShortCutAction(const QKeySequence &key, QWidget *owner,
                                                 std::function<void(TShortCutAction *)> execute);
    bool HandleShortCut();
    bool Handled = false;
    int ShortCut() const;

private:
    std::function<void(TShortCutAction *)> m_execute;
};

class TFraPluginCommandController : public TFraPluginCommandDispatcher
{
public:
    explicit TFraPluginCommandController(TFrmPluginWizard &wizard) : m_wizard(wizard) {}
    QString ClassName() const override { return QStringLiteral("TFraPluginCommandController"); }
    // Errors other than an abort are raised as "<class>.CommandClick: <command>".
    void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                        const QStringList &parameters) override;

private:
    TFrmPluginWizard &m_wizard;
};

class TFrmPluginWizard : public QDialog, public IPluginWizard
{
    Q_OBJECT
public:
    explicit TFrmPluginWizard(QWidget *owner = nullptr);
    ~TFrmPluginWizard() override;

    QString ClassName() const { return QStringLiteral("TFrmPluginWizard"); }

    // IPluginWizard
    TPluginKonfigurationWizardDefinition &WizardDefinition() override { return m_definition; }
    TPluginKonfigurationWizardData &WizardData() override { return m_data; }
    void SetBrowseDrive(QChar drive) override { m_browseDrive = drive; }
    void SetBrowseDir(const QString &folder) override { m_browseDir = folder; }
    QString GetBrowseDir() const override { return m_browseDir; }
    void SetImageHook(TImageHook hook) override { m_imageHook = std::move(hook); }
    void SetPreislisteHook(TPreislisteHook hook) override { m_preislisteHook = std::move(hook); }
    void Initialize() override;
    bool ShowModal() override;
    QString Caption() const override { return windowTitle(); }
    void SetCaption(const QString &caption) override { setWindowTitle(caption); }
    QWidget *Window() const override { return const_cast<TFrmPluginWizard *>(this); }
    // A stop from outside: the design step's project is autosaved as it is
    // now (a failure is logged and the last autosave stays), unless a
    // recovery is under way or unanswered; then the window closes without its
    // questions, and a recovery question not asked yet is not asked.
    void Stop() override;
    bool KeepsAutosave() const override { return m_stopped || m_recoveryUndecided; }

    // Sets the steps up (done once, when the window is first shown). What it
    // asks or reports (the recovery question, its error) comes once the window
    // is on the screen and painted, from the window's event loop.
    void FormActivate();
    void ShowTask(TFraPluginTask *task);
    TFraPluginTask *VisibleTask() const;
    void KategorieSelected();
    // The design step opens another part of the chosen combination.
    void SwitchProduct(const QString &categoryId);
    void NewProject();
    void ShowHelp(const QStringList &parameters);
    void ShowPreisliste();
    void Quit();
    // Opens, inserts or imports a project through the project dialog.
    void OpenProject(bool importExport, bool insert);
    // When the temp folder holds autosave data, asks whether to restore the
    // project in progress; otherwise, or on the customer's No, empties the
    // temp folder. A question ended without an answer (the station stopping)
    // leaves the design where it is: RecoveryUndecided.
    void OfferRecovery();
    // Waits (briefly) until the window is on the screen, then paints it: a
    // question asked now appears over it, not over an empty screen.
    void PaintBeforeAsking();
    // After an interrupted or failed recovery, or a recovery question left
    // without an answer: asks before its data is given up (the unanswered
    // one's design is deleted on Yes).
    void ConfirmAbandonRecovery();
    bool RecoveryPending() const { return m_recoveryPending; }
    bool RecoveryUndecided() const { return m_recoveryUndecided; }
    // Called with each load controller before it runs (tests script its dialog).
    std::function<void(TFrmPluginWizardLoadController &)> OnLoadController;
    void ShortCutExecute(TShortCutAction *action);
    // The window fills the screen: the settings root's resolution takes the
    // screen's size unless the host fixed it. True when it took it.
    bool AdoptScreenResolution();

    TFraPluginProduktKategorieAuswahl *FraKategorieAuswahl = nullptr;
    // Made with the design step.
    TFraPluginUebersicht *FraUebersicht = nullptr;
    // The design step; built on the first call once the steps are set up (by
    // then it is usually built already: right after the first step's first
    // paint), the overview with it.
    TFraPluginKonfiguration *DesignStep();
    const std::vector<TShortCutAction *> &ShortCutActions() const { return m_shortcuts; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override;
    // The run goes on after the window closed (its clean-up, the station
    // taking its lines): the busy look comes up before the window goes and
    // stays until the window is freed.
    void done(int result) override;

private:
    bool CloseQuery();
    // The busy look from the moment the window is left until it is freed.
    void ShowClosing();
    void FinalizeSteps();
    void BuildDesignStep();

    TPluginKonfigurationWizardDefinition m_definition;
    TPluginKonfigurationWizardData m_data;
    std::unique_ptr<TFraPluginCommandController> m_controller;
    TFraPluginKonfiguration *m_design = nullptr;
    std::vector<TShortCutAction *> m_shortcuts;
    QChar m_browseDrive;
    QString m_browseDir;
    TImageHook m_imageHook;
    TPreislisteHook m_preislisteHook;
    bool m_activated = false;
    bool m_finalized = false;
    bool m_recoveryPending = false;
    bool m_recoveryUndecided = false;
    bool m_stopped = false;
    // The open command under way (OpenProject), and whether a stop waits for
    // it to finish before it autosaves the design.
    TFrmPluginWizardLoadController *m_opening = nullptr;
    bool m_autoSaveAfterOpen = false;
    bool m_designQueued = false;
    std::unique_ptr<TBusyLook> m_closing;
};

// Makes the wizard form what the engine shows, unless a test installed another.
inline void UseWizardForm()
{
    if (!HasPluginWizardFactory())
        SetPluginWizardFactory([] { return std::make_unique<TFrmPluginWizard>(); });
}

} // namespace pelvaro
