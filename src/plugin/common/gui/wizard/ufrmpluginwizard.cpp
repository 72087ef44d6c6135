/*
 * Runs the modal wizard window, whose three steps (category choice, design, overview) fill the
 * same rectangle and take turns being visible. The first step is made with the window and
 * activated when it shows; the other two are built together after its first paint, or earlier when
 * DesignStep() is called. Commands arrive by name through the command controller and call the
 * wizard's methods, and the steps share the project data in m_data. The recovery and stop flags
 * decide whether the design may be autosaved and whether the temp folder may be cleared.
 */
#include "ufrmpluginwizard.h"

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "plugin/common/gui/ufrapluginuebersicht.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "business/settings/uversionsettings.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ubusylook.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexceptionhandler.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QFileInfo>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QScreen>

namespace pelvaro {

// ---------------------------------------------------------------- shortcut action

TShortCutAction::TShortCutAction(const QKeySequence &key, QObject *parent, std::function<void(TShortCutAction *)> execute)
    : QAction(parent), m_execute(std::move(execute))
{
    setShortcut(key);
    setShortcutContext(Qt::WidgetShortcut);
    setEnabled(true);
    // A trigger through Qt runs the same handler as the event filter's direct call, but its result
    // is dropped here.
    connect(this, &QAction::triggered, this, [this] { HandleShortCut(); });
}

TShortCutAction *TShortCutAction::CreateShortCutAction(const QKeySequence &key, QWidget *owner,
                                                       std::function<void(TShortCutAction *)> execute)
{
    // Not a window shortcut: the form offers the key itself, so that a key the
    // design step leaves goes on to the focused control.
    return new TShortCutAction(key, owner, std::move(execute));
}

// The first key of the sequence as one integer, modifiers included, or 0 for an empty sequence.
// The event filter compares it with a bare key code, which works because the wizard registers its
// keys without modifiers.
int TShortCutAction::ShortCut() const
{
    return shortcut().isEmpty() ? 0 : shortcut()[0].toCombined();
}

// Handled is cleared first, so the result is what this run's callback sets and stays false without
// a callback. The event filter returns it as its own result: true stops the key, false lets it go
// on to the focused control.
bool TShortCutAction::HandleShortCut()
{
    Handled = false;
    if (m_execute)
        m_execute(this);
    return Handled;
}

// ---------------------------------------------------------------- commands

void TFraPluginCommandController::ExecuteCommand(TSkinControlCommandRepository *, const QString &command,
                                                 const QStringList &parameters)
{
    // An EAbort, such as the one ConfirmAbandonRecovery throws when the user declines, ends the
    // command without a message. Other exceptions are wrapped so that the command's name travels
    // with them.
    try {
        DispatchCommand(command, QStringLiteral("newProject"), [this](TFraPluginCommandDispatcher *) { m_wizard.NewProject(); });
        DispatchCommand(command, QStringLiteral("saveProject"), [this](TFraPluginCommandDispatcher *) {
            // DesignStep() builds the step if need be and gives null before the window was
            // activated, hence the test.
            if (TFraPluginKonfiguration *design = m_wizard.DesignStep())
                design->SaveProjektClick();
        });
        DispatchCommandDeferred(command, QStringLiteral("loadProject"),
                                [this](TFraPluginCommandDispatcher *, const QStringList &) { m_wizard.OpenProject(false, false); },
                                parameters);
        DispatchCommand(command, QStringLiteral("autofillProject"), [this](TFraPluginCommandDispatcher *) {
            if (TFraPluginKonfiguration *design = m_wizard.DesignStep())
                design->ClickAutofill();
        });
        DispatchCommand(command, QStringLiteral("insertProject"),
                        [this](TFraPluginCommandDispatcher *) { m_wizard.OpenProject(false, true); });
        DispatchCommand(command, QStringLiteral("importExportProject"),
                        [this](TFraPluginCommandDispatcher *) { m_wizard.OpenProject(true, false); });
        DispatchCommand(command, QStringLiteral("showPreisliste"),
                        [this](TFraPluginCommandDispatcher *) { m_wizard.ShowPreisliste(); });
        DispatchCommandWithParams(command, QStringLiteral("help"),
                                  [this](TFraPluginCommandDispatcher *, const QStringList &p) { m_wizard.ShowHelp(p); },
                                  parameters);
        DispatchCommand(command, QStringLiteral("quit"), [this](TFraPluginCommandDispatcher *) { m_wizard.Quit(); });
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.CommandClick: %s", ClassName(), command), e);
    }
}

// ---------------------------------------------------------------- form

TFrmPluginWizard::TFrmPluginWizard(QWidget *owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint),
      m_controller(std::make_unique<TFraPluginCommandController>(*this))
{
    setObjectName(QStringLiteral("FrmPluginWizard"));
    resize(1022, 736);
    // The settings need not exist yet when the window is constructed: without an instance the
    // frame gets an empty skin file name, as it does when the plug-in's settings are not catalogue
    // settings.
    FraKategorieAuswahl = new TFraPluginProduktKategorieAuswahl(
        this, TPluginApplicationSettings::HasInstance()
                  ? [] {
                        auto *catalogue = dynamic_cast<TPluginKatalogSettings *>(
                            &TPluginApplicationSettings::Instance().PluginSettings());
                        return catalogue ? catalogue->ProductCategorySkinFile : QString();
                    }()
                  : QString());
    FraKategorieAuswahl->setObjectName(QStringLiteral("FraKategorieAuswahl"));
}

TFrmPluginWizard::~TFrmPluginWizard()
{
    // The filter sits on the application and would go on calling into this object, so it goes
    // before anything is torn down. If Initialize never installed it, the call does nothing.
    qApp->removeEventFilter(this);
    // The controller lets go of the steps before they go.
    m_controller.reset();
    FinalizeSteps();
}

// Needs the settings instance, unlike the constructor. A failure is logged here and still reaches
// the caller.
void TFrmPluginWizard::Initialize()
{
    try {
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        setWindowTitle(root.GetVersionSettings().ApplicationName + QStringLiteral(" - ") + root.PluginSettings().Name);
        m_data.Categories = m_definition.Categories;
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageDown,
                            Qt::Key_PageUp})
            m_shortcuts.push_back(TShortCutAction::CreateShortCutAction(
                QKeySequence(key), this, [this](TShortCutAction *a) { ShortCutExecute(a); }));
        // Installed on the application and not on the window, so that key presses and paints of
        // the child widgets are seen before the children get them.
        qApp->installEventFilter(this);
    } catch (const std::exception &e) {
        LogException(Format("%s.Initialize", ClassName()), e);
        throw;
    }
}

void TFrmPluginWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormActivate sets m_activated at its start, so a later show event does not run it again,
    // even after a failure.
    if (!m_activated) {
        try {
            FormActivate();
        } catch (const std::exception &) {
            // Reported over the wizard once it shows.
            QTimer::singleShot(0, this, [this, failure = std::current_exception()] {
                PaintBeforeAsking();
                try {
                    // Rethrown to get back the exception object that HandleException takes; the
                    // captured pointer has kept it alive since the catch block ended.
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    HandleException(Format("%s.FormActivate", ClassName()), e, 0, true);
                }
            });
        }
    }
}

bool TFrmPluginWizard::ShowModal()
{
    // Without a window manager the whole screen is the maximised window.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    // Comes before exec(), because the show event inside it already sets up the first step.
    AdoptScreenResolution();
    const int result = exec();
    // The browse folder is read back into the field from which BuildDesignStep seeds the design
    // step. When that step was never built, the field keeps its value.
    if (m_design)
        m_browseDir = m_design->GetBrowseDir();
    return result == QDialog::Accepted;
}

// Takes the size of the window's own screen, or of the primary one as a fallback, into the
// settings. False means no screen, no settings instance or a size that SetSize turned down;
// ShowModal and changeEvent ignore the result.
bool TFrmPluginWizard::AdoptScreenResolution()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || !TApplicationSettings::HasInstance())
        return false;
    TScreenResolution &resolution = TApplicationSettings::Instance().ScreenResolution;
    if (!resolution.SetSize(screen->size().width(), screen->size().height()))
        return false;
    LogDebug(Format("Change plugin resolution to %s", resolution.GetAsString()));
    return true;
}

void TFrmPluginWizard::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        AdoptScreenResolution();
}

// Builds the design step and the overview on first use. Before activation it returns null, so code
// that uses the result without a test has to run after FormActivate.
TFraPluginKonfiguration *TFrmPluginWizard::DesignStep()
{
    if (!m_design && m_activated)
        BuildDesignStep();
    return m_design;
}

// Makes the overview and the design step, wires their callbacks and leaves the first step showing.
// From then on a set m_design is the mark, for DesignStep() and eventFilter, that nothing is left
// to build.
void TFrmPluginWizard::BuildDesignStep()
{
    // The overview comes only after the design step: it is made with it.
    FraUebersicht = new TFraPluginUebersicht(this);
    FraUebersicht->setObjectName(QStringLiteral("FraUebersicht"));
    FraUebersicht->setGeometry(rect());
    FraUebersicht->WizardData = &m_data;
    FraUebersicht->ProduktList = m_definition.Products;
    // The step to come is activated before the current one is deactivated, here and in the other
    // step changes. ShowTask depends on this, as it throws when it finds no visible step.
    FraUebersicht->OnPrevious = [this] {
        DesignStep()->ActivateKonfiguration();
        FraUebersicht->Deactivate();
    };
    FraUebersicht->OnFinish = [this] { accept(); };
    FraUebersicht->Stopped = [this] { return m_stopped; };
    // accept() ends in done() without passing CloseQuery, so the save question for this way out
    // has to be asked here.
    FraUebersicht->OnBeforeFinish = [this] {
        DesignStep()->ConfirmSave(QStringLiteral("Wollen Sie die Änderungen vor dem Beenden speichern?"));
    };
    FraUebersicht->Initialize();
    m_controller->RegisterTask(FraUebersicht);

    m_design = m_definition.DesignFrameClass ? m_definition.DesignFrameClass(this) : new TFraPluginKonfiguration(this);
    m_design->setGeometry(rect());
    // Hidden and below its siblings, so that the category step stays in view while this one is set
    // up.
    m_design->hide();
    m_design->lower();
    m_design->WizardData = &m_data;
    m_design->ProduktList = m_definition.Products;
    m_design->SetBrowseDir(m_browseDir);
    m_design->SetBrowseDrive(m_browseDrive);
    m_design->OnPrevious = [this] {
        FraKategorieAuswahl->Activate();
        m_design->Deactivate();
    };
    m_design->OnNext = [this] {
        FraUebersicht->Show();
        m_design->Deactivate();
    };
    m_design->OnSwitchProduct = [this](const QString &categoryId) { SwitchProduct(categoryId); };
    // A "Ja" leads to reject(), where CloseQuery asks ConfirmSave and can still keep the window
    // open.
    m_design->OnCancelQuery = [this] {
        if (MessageDlg(QStringLiteral("Wollen Sie den Vorgang wirklich abbrechen?"), TMsgDlgType::Confirmation,
                       mbYes | mbNo)
            == mrYes)
            reject();
    };
    m_design->Initialize();
    m_controller->RegisterTask(m_design);
    m_design->Deactivate();
}

void TFrmPluginWizard::FormActivate()
{
    if (m_activated)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Set before any step is touched: while it is false, DesignStep() builds nothing, resizeEvent
    // leaves the steps alone and FinalizeSteps returns at once.
    m_activated = true;
    FraKategorieAuswahl->setGeometry(rect());
    FraKategorieAuswahl->ProduktKategorieList = m_definition.Categories;
    FraKategorieAuswahl->ProduktList = m_definition.Products;
    FraKategorieAuswahl->WizardData = &m_data;
    FraKategorieAuswahl->Initialize();
    m_controller->RegisterTask(FraKategorieAuswahl);
    // The first step's pictures decode in workers meanwhile; it is activated
    // last, before the window's first paint. The design step and the overview
    // follow once the first step is painted (or when something needs them
    // before that).
    FraKategorieAuswahl->PrefetchSkin();
    FraKategorieAuswahl->OnSelect = [this](TFraPluginProduktKategorieAuswahl *) { KategorieSelected(); };
    FraKategorieAuswahl->Activate();
    // With an autosave present the temp folder must stay as it is, since clearing it is how a
    // recovery is given up, as OfferRecovery does after a "Nein".
    if (!TFrmPluginWizardAutoRecoverController::HasAutosave()) {
        // Nothing to recover: the temp folder starts empty.
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        return;
    }
    // The question waits for the event loop, because this code still runs inside the show event
    // and a message box would open before the window is up. If the window has been closed by then,
    // the autosave stays for the next start.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        PaintBeforeAsking();
        try {
            OfferRecovery();
        } catch (const std::exception &e) {
            HandleException(Format("%s.FormActivate", ClassName()), e, 0, true);
        }
    });
}

// Handles events in slices of up to 50 ms until the window is exposed, giving up after about 500
// ms, and then paints at once, so that a message box does not open over an empty window.
// Visibility is tested again at the end because the handled events can close the window.
void TFrmPluginWizard::PaintBeforeAsking()
{
    QElapsedTimer waited;
    waited.start();
    while (isVisible() && windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (isVisible())
        repaint();
}

// Has three outcomes: "Nein" clears the temp folder, no answer keeps everything and sets
// m_recoveryUndecided, and "Ja" loads the saved state into m_data and shows the design step.
void TFrmPluginWizard::OfferRecovery()
{
    // Looked up a second time because events have run since FormActivate found the autosave.
    if (!TFrmPluginWizardAutoRecoverController::HasAutosave()) {
        // Nothing to recover: the temp folder starts empty.
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        return;
    }
    // After a stop nobody is asked; mrNone then takes the same way as a box that closed without an
    // answer.
    const int answer = m_stopped
        ? int(mrNone)
        : MessageDlg(QStringLiteral("Wollen Sie das in Arbeit befindliche Projekt wiederherstellen?"),
                     TMsgDlgType::Confirmation, mbYes | mbNo);
    if (answer == mrNo) {
        // The customer gives the design up: the temp folder starts empty.
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        return;
    }
    if (answer != mrYes) {
        // No answer (the station stopping ended the box, or came before it):
        // the design stays where the next start keeps it for its customer.
        m_recoveryUndecided = true;
        LogWarning(QStringLiteral("The recovery question was not answered; the design in progress stays"));
        return;
    }
    auto status = std::make_unique<TFrmPluginStatus>();
    status->ShowStatus(QStringLiteral("Wiederherstellen"), QString());
    // Stays true when the restore throws. Stop() then leaves the autosave on disk alone, and
    // ConfirmAbandonRecovery asks before another project replaces it.
    m_recoveryPending = true;
    try {
        TFrmPluginWizardAutoRecoverController().Execute(m_data, DesignStep()->CurrentProject());
        FraKategorieAuswahl->SelectKategorie(m_data.ChosenKategorie);
        TPluginKonfigurationWizardProjectData *first = m_data.GetFirstProject();
        // Without page layouts there is nothing to rebuild, so the project is set up like a new
        // one, which gets its temp folder first.
        if (first->PageLayouts.empty()) {
            QDir().mkpath(first->GetTempDir());
            m_design->InitializeNewProjekt(*first);
        } else {
            m_design->InitializeProjekt(*first);
        }
        ShowTask(m_design);
        m_recoveryPending = false;
        // Closed before the autosave, which is given a factory for a status window of its own.
        status.reset();
        // The restored state is the autosave from now on.
        try {
            // A failure here is only logged, because the design is already restored and on screen.
            // Passed on, it would reach the outer handler, which reports a failed recovery and
            // resets m_data.
            TFraPluginKonfigurationAutoSaveController autoSave(0);
            autoSave.ProgressWindow = [] { return std::make_unique<TFrmPluginStatus>(); };
            autoSave.Execute(first->Definition(), first->PageLayouts, m_data, *first, true);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Autosave after recovery failed"), e);
        }
    } catch (const std::exception &e) {
        status.reset();
        TPluginApplicationSettings::Instance().HandleException(
            QStringLiteral("Es ist ein Fehler bei der Wiederherstellung aufgetreten.\r\n\r\nFalls das Problem nach "
                           "dem Öffnen des Assistenten bestehen bleibt, \r\nstarten Sie bitte die Orvanel-Anwendung neu."),
            e, 0, true);
        // Drops what was restored so far, so that no partly filled projects remain in memory.
        m_data.Reset();
    }
}

// Guards the actions that begin another project. Without an open recovery it asks nothing;
// otherwise anything but "Ja" throws EAbort, which the caller has to let through for its action to
// stop.
void TFrmPluginWizard::ConfirmAbandonRecovery()
{
    if ((m_recoveryPending || m_recoveryUndecided)
        && MessageDlg(QStringLiteral("Die Wiederherstellung des Projekts wurde abgebrochen. Wollen Sie wirklich "
                                     "fortfahren \r\nund ein neues Projekt beginnen? Damit werden die Informationen "
                                     "\r\nzur Wiederherstellung gelöscht."),
                      TMsgDlgType::Confirmation, mbYes | mbNo)
            != mrYes)
        throw EAbort(QStringLiteral("Next cancelled"));
    m_recoveryPending = false;
    if (std::exchange(m_recoveryUndecided, false))
        TPluginApplicationSettings::Instance().ClearTempDirectory();
}

// Ends the wizard without a question: it calls done() and not reject(), so CloseQuery is left out.
// A second call returns at once.
void TFrmPluginWizard::Stop()
{
    if (std::exchange(m_stopped, true))
        return;
    // The state at the stop is what comes back: the design as it is now.
    // While a recovery runs or waits for its answer the design on disk is
    // the one to keep.
    // An open that has closed the project before it finishes: the design is
    // the opened one once it is whole, and it is autosaved then (OpenProject).
    if (m_opening && m_opening->Committed) {
        // Only a mark is left here, because Execute is still at work further up the call chain;
        // OpenProject reads it once Execute returns.
        m_autoSaveAfterOpen = true;
        LogInfo(QStringLiteral("A project is being opened; the design is autosaved once it is open"));
    } else if (m_design && m_design->CurrentProject() && !m_recoveryPending && !m_recoveryUndecided) {
        try {
            if (m_design->AutoSaveNow())
                LogInfo(QStringLiteral("The design in progress was autosaved at the stop"));
        } catch (const std::exception &e) {
            LogException(QStringLiteral("The design in progress was not autosaved at the stop; its last autosave stays"),
                         e);
        }
    }
    done(QDialog::Rejected);
}

void TFrmPluginWizard::OpenProject(bool importExport, bool insert)
{
    ConfirmAbandonRecovery();
    // Called for its effect: it sets m_design, which is used below without a test.
    DesignStep();
    TFrmPluginWizardLoadController controller(m_definition);
    try {
        if (m_design->CurrentProject() && m_design->CurrentProject()->Category && !m_data.Projects.empty())
            controller.TemplateCategory = m_design->CurrentProject()->Category->Template;
        controller.ImportExport = importExport;
        controller.Insert = insert;
        controller.Stopped = [this] { return m_stopped; };
        if (OnLoadController)
            OnLoadController(controller);
        // Lets Stop() see how far the open has got when it comes while Execute is running. The
        // pointer leads to a local object, so the guard clears it when Execute throws as well.
        m_opening = &controller;
        const auto opened = qScopeGuard([this] { m_opening = nullptr; });
        const bool loaded = controller.Execute(*m_design, m_data);
        m_opening = nullptr;
        if (std::exchange(m_autoSaveAfterOpen, false)) {
            // The stop came while the open went on: what it opened is the design now.
            try {
                if (loaded && m_design->AutoSaveNow())
                    LogInfo(QStringLiteral("The design in progress was autosaved at the stop, once it was open"));
            } catch (const std::exception &e) {
                LogException(QStringLiteral("The opened design was not autosaved at the stop"), e);
            }
        }
        // A stop has already ended the dialog, so the steps are left as they are.
        if (loaded && !m_stopped) {
            FraKategorieAuswahl->SelectKategorie(m_data.ChosenKategorie);
            if (!m_design->isVisible())
                ShowTask(m_design);
        }
    } catch (const EAbort &) {
        // A cancelled open leaves the steps alone. The mark is dropped so that it cannot set off
        // an autosave after some later open.
        m_autoSaveAfterOpen = false;
    } catch (const std::exception &e) {
        m_autoSaveAfterOpen = false;
        // After a stop nobody is asked or told: the log has it.
        if (m_stopped) {
            LogException(QStringLiteral("Opening a project ended by the stop"), e);
            return;
        }
        TPluginApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Laden des Projekts."), e, 0,
                                                               true);
        // Where the open project is still there (a project refused before it
        // was closed, a failed insert), the design step stays.
        if (!controller.DesignStepKept || !m_design->isVisible())
            ShowTask(FraKategorieAuswahl);
    }
}

// The design step and the overview are null until they are built. During a change two steps can be
// visible, and the first in this order is returned.
TFraPluginTask *TFrmPluginWizard::VisibleTask() const
{
    for (TFraPluginTask *t : std::initializer_list<TFraPluginTask *>{FraKategorieAuswahl, m_design, FraUebersicht})
        if (t && t->isVisible())
            return t;
    return nullptr;
}

void TFrmPluginWizard::ShowTask(TFraPluginTask *task)
{
    if (task->isVisible())
        return;
    // Looked up before Activate(). Afterwards both steps can be visible: going from the design
    // step back to the category choice, the lookup would return the category choice, and the step
    // just shown would be deactivated.
    TFraPluginTask *visible = VisibleTask();
    if (!visible)
        throw Exception(QStringLiteral("No visible task"));
    task->Activate();
    visible->Deactivate();
}

// Turns the selection into an open project: the factory updates m_data, and the design step is
// reset and set up anew only if the factory reports a change. An unchanged choice just returns to
// the design as it was.
void TFrmPluginWizard::KategorieSelected()
{
    LogDebug(Format("Auswahl begin - visible %s",
                    FraKategorieAuswahl->isVisible() ? QStringLiteral("True") : QStringLiteral("False")));
    // The second click of a double click can arrive when the first has already moved on to the
    // design step; it must not run the selection again.
    if (!FraKategorieAuswahl->isVisible()) {
        LogWarning(QStringLiteral("DblClick from ProduktKategorieAuswahl caught."));
        return;
    }
    ConfirmAbandonRecovery();
    DesignStep();
    const TPluginProduktKategorie *chosen = FraKategorieAuswahl->ChosenKategorie();
    // Asked before the factory changes m_data, so that a cancel, which ConfirmSave signals by
    // throwing EAbort, leaves the current project as it is. The first selection has no earlier
    // category and asks nothing.
    if (m_data.ChosenKategorie && chosen
        && (m_data.ChosenKategorie->Id != chosen->Id
            || TPluginKonfigurationWizardFactory::ChangesPages(chosen, FraKategorieAuswahl->ChosenProdukt(), m_data)))
        m_design->ConfirmSave(QStringLiteral("Sie haben eine andere Produktart ausgewählt.\r\nDadurch wird das "
                                             "aktuelle Projekt geschlossen.\r\n\r\nWollen Sie die Änderungen speichern?"));
    TPluginKonfigurationWizardFactory factory(m_definition.Categories);
    factory.Execute(chosen, FraKategorieAuswahl->ChosenProdukt(), m_data);
    if (factory.Changed) {
        LogDebug(QStringLiteral("Auswahl next before reset"));
        m_design->Reset(1);
        LogDebug(QStringLiteral("Auswahl next after reset"));
        try {
            TPluginKonfigurationWizardProjectData *first = m_data.GetFirstProject();
            QDir().mkpath(first->GetTempDir());
            LogDebug(QStringLiteral("Auswahl before initnewProject"));
            m_design->InitializeNewProjekt(*first);
        } catch (const std::exception &) {
            LogError(QStringLiteral("Cleaning after error in InitializeProjekt"));
            // The design step was handed a project that lives in m_data, so it is reset before
            // Undo changes that data. The error then goes on to the caller, and the category step
            // stays visible.
            m_design->Reset(1);
            factory.Undo(m_data);
            throw;
        }
    }
    ShowTask(m_design);
    LogDebug(Format("Auswahl change frame %s",
                    FraKategorieAuswahl->isVisible() ? QStringLiteral("True") : QStringLiteral("False")));
    LogDebug(QStringLiteral("Auswahl done"));
}

// Moves the design step to another part of the same product combination. A part that was set up
// before is loaded again, any other is initialised as new. On an error the whole project data is
// dropped and the category choice comes back.
void TFrmPluginWizard::SwitchProduct(const QString &categoryId)
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    DesignStep();
    try {
        LogInfo(Format("Switching to ProduktKategorie %s in ProduktKombination %s", categoryId,
                       m_data.ChosenKategorie ? m_data.ChosenKategorie->Id : QString()));
        TPluginKonfigurationWizardProjectData *project = m_data.GetProject(categoryId, false);
        auto status = std::make_unique<TFrmPluginStatus>();
        status->ShowStatus(project->IsInitialized() ? QStringLiteral("Umschalten") : QStringLiteral("Initialisieren"),
                           QString());
        m_design->StatusWindow = status.get();
        m_design->Reset(0);
        m_design->setUpdatesEnabled(false);
        // The design step only borrows the status window. The guard is declared after the window's
        // owner and so runs before it, which clears the pointer before the window is destroyed, on
        // exceptions too.
        const auto unlock = qScopeGuard([this] {
            m_design->StatusWindow = nullptr;
            m_design->setUpdatesEnabled(true);
        });
        const QString temp = project->GetTempDir();
        // Has to be read before mkpath, which creates the folder. A missing folder means that
        // nothing was stored for this part yet, so it is autosaved below as soon as it is set up.
        const bool existed = QFileInfo(temp).isDir();
        QDir().mkpath(temp);
        if (project->IsInitialized())
            m_design->InitializeProjekt(*project);
        else
            m_design->InitializeNewProjekt(*project);
        if (!existed)
            m_design->AutoSave(true);
    } catch (const EAbort &) {
        // A cancel is passed on to the caller; handled as an error below, it would cost the user
        // the whole project data.
        throw;
    } catch (const std::exception &e) {
        if (m_stopped) {
            // After a stop the failure is only logged, and the project data and the steps are left
            // alone.
            LogException(QStringLiteral("Switching the part ended by the stop"), e);
            return;
        }
        HandleException(QStringLiteral("Fehler beim Wechseln des aktiven Produkts."), e, 0, true);
        m_design->Reset(2);
        m_data.Reset();
        ShowTask(FraKategorieAuswahl);
    }
}

// Discards the project without an offer to save it; this question is the only one asked. The
// design step is reset before the data it works on.
void TFrmPluginWizard::NewProject()
{
    if (MessageDlg(QStringLiteral("Wollen Sie das aktuelle Projekt wirklich verwerfen?"), TMsgDlgType::Confirmation,
                   mbYes | mbNo)
        != mrYes)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    DesignStep()->Reset(1);
    m_data.Reset();
    ShowTask(FraKategorieAuswahl);
}

void TFrmPluginWizard::ShowHelp(const QStringList &parameters)
{
    if (parameters.isEmpty())
        return;
    const QString p = parameters.first();
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    QString file;
    // Letter case does not matter, and the prefix alone decides: an unknown name such as "hcabc"
    // is logged and dropped, and is not tried as a page of the help folder.
    if (p.startsWith(QLatin1String("hc"), Qt::CaseInsensitive)) {
        THelpContextPlugin context;
        if (!HelpContextFromName(p, context)) {
            LogWarning(Format("Error parsing helpcontext %s", p));
            return;
        }
        file = root.GetHelpFileName(context);
    } else {
        // A page of the help folder, nothing outside it.
        if (!TPluginProjektDefinition::IsPlainFolderName(p))
            return;
        file = root.GetHelpDirectory() + p;
    }
    TFrmHelp help(this);
    help.ShowHelpFile(file);
}

void TFrmPluginWizard::ShowPreisliste()
{
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Without a hook the command does nothing.
    if (m_preislisteHook)
        m_preislisteHook(m_definition.Products);
}

// Takes the way through reject(), so the save question still comes and can keep the window open.
void TFrmPluginWizard::Quit()
{
    reject();
}

// The callback behind the wizard's shortcut actions. While the design step is not visible, handled
// stays false and the key is left to the focused control.
void TFrmPluginWizard::ShortCutExecute(TShortCutAction *action)
{
    bool handled = false;
    if (m_design && m_design->isVisible())
        m_design->HandleShortCut(action->ShortCut(), handled);
    action->Handled = handled;
}

bool TFrmPluginWizard::eventFilter(QObject *watched, QEvent *event)
{
    // The first paint of the window's first step: the design step is built
    // right after it, from the event loop.
    if (event->type() == QEvent::Paint && m_activated && !m_design && !m_designQueued && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        // Set at once, because more paint events can come before the timer fires and each would
        // queue another build. The queued call tests again, since DesignStep() may have built the
        // step by then or the steps may be finalised.
        m_designQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (m_design || m_finalized)
                return;
            try {
                BuildDesignStep();
            } catch (const std::exception &e) {
                HandleException(Format("%s.FormActivate", ClassName()), e, 0, true);
            }
        });
    }
    // The design step's keys reach it before the focused control of the window.
    if (event->type() == QEvent::KeyPress && m_design && m_design->isVisible()) {
        auto *w = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // The window test keeps keys typed in message boxes and other top-level windows away from
        // the design step. A key with a modifier, such as Shift+Left, goes to the focused control.
        if (w && w->window() == this && key->modifiers() == Qt::NoModifier)
            for (TShortCutAction *a : m_shortcuts)
                if (a->ShortCut() == key->key())
                    return a->HandleShortCut();
    }
    return QDialog::eventFilter(watched, event);
}

// False means that the window stays open: ConfirmSave reports a cancel by throwing EAbort. An
// accepted dialog is not asked again, and without a design step there is nothing to save.
bool TFrmPluginWizard::CloseQuery()
{
    if (result() == QDialog::Accepted)
        return true;
    if (m_design) {
        try {
            m_design->ConfirmSave(m_definition.SaveQuestion);
        } catch (const EAbort &) {
            return false;
        }
    }
    return true;
}

void TFrmPluginWizard::reject()
{
    if (!CloseQuery())
        return;
    // Shown before the steps are finalised, so that the user sees the window is closing while that
    // work runs.
    ShowClosing();
    FinalizeSteps();
    QDialog::reject();
}

void TFrmPluginWizard::ShowClosing()
{
    // reject() gets here twice, directly and again through done(), so an existing closing look is
    // kept.
    if (isVisible() && !m_closing)
        m_closing = std::make_unique<TBusyLook>(this);
}

// accept(), reject() and Stop() all pass through here, which gives each of them the closing look.
// The steps are not finalised here; after accept() or Stop() that is left to the destructor.
void TFrmPluginWizard::done(int result)
{
    ShowClosing();
    QDialog::done(result);
}

void TFrmPluginWizard::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    ShowClosing();
    FinalizeSteps();
    QDialog::closeEvent(event);
}

// Called from reject(), closeEvent() and the destructor, yet finalises the steps once at most. The
// mark also keeps a design step still queued by eventFilter from being built afterwards. Without
// activation no step was initialised, so nothing is done.
void TFrmPluginWizard::FinalizeSteps()
{
    if (m_finalized || !m_activated)
        return;
    m_finalized = true;
    for (TFraPluginTask *t : std::initializer_list<TFraPluginTask *>{FraKategorieAuswahl, FraUebersicht, m_design})
        if (t)
            t->Finalize();
}

// Hidden steps are resized along with the visible one, so that they fit when their turn comes.
// Before activation nothing is needed, because FormActivate and BuildDesignStep set the geometry
// themselves.
void TFrmPluginWizard::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!m_activated)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Painting is held back until all steps have their new size, so that no half-adjusted layout
    // shows.
    setUpdatesEnabled(false);
    for (TFraPluginTask *t : std::initializer_list<TFraPluginTask *>{FraKategorieAuswahl, FraUebersicht, m_design})
        if (t) {
            t->setGeometry(rect());
            t->UpdateSize();
        }
    setUpdatesEnabled(true);
}

} // namespace pelvaro
