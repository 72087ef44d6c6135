#pragma once

// What the engine needs of the wizard form of a run: it creates the form, fills
// its definition and hooks, shows it modally and reads its data afterwards. The
// product installs the factory of its real form; tests install a scripted one.

#include "plugin/common/engine/upluginkonfigurationwizarddata.h"

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace pelvaro {

class IPluginWizard
{
public:
    virtual ~IPluginWizard() = default;

    // The wizard's image hook: opens the file in the station's editor, or in
    // its viewer when readOnly. saved and effectApplied are written only when
    // the customer confirms the editor; the caller presets both to false.
    using TImageHook = std::function<void(const QString &fileName, bool readOnly, bool &saved, bool &effectApplied)>;
    // The wizard's price list hook, given the products to list.
    using TPreislisteHook = std::function<void(const TPluginProduktList &products)>;

    // The fixed input of the run; the engine assigns its own into it before Initialize.
    virtual TPluginKonfigurationWizardDefinition &WizardDefinition() = 0;
    // The state of the run, read by the engine after ShowModal.
    virtual TPluginKonfigurationWizardData &WizardData() = 0;

    // The drive letter (a null QChar: none) and folder the image browser starts in.
    virtual void SetBrowseDrive(QChar drive) = 0;
    virtual void SetBrowseDir(const QString &folder) = 0;
    // The folder the image browser showed last (valid after ShowModal).
    virtual QString GetBrowseDir() const = 0;
    virtual void SetImageHook(TImageHook hook) = 0;
    virtual void SetPreislisteHook(TPreislisteHook hook) = 0;

    // Called once, after the definition and hooks are set and before ShowModal;
    // an error is logged by the form and raised again.
    virtual void Initialize() = 0;
    // Shows the wizard modally; true when the customer finished it (OK), false
    // when it was closed otherwise.
    virtual bool ShowModal() = 0;

    // The window caption (the engine shows a long operation's progress in it).
    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString &caption) = 0;
    // The wizard's window, parent of every dialog of the run; nullptr when it has none.
    virtual QWidget *Window() const = 0;

    // The station is stopped from outside (before or inside ShowModal): the
    // window closes without its questions, and a box over it ends with the
    // station's loops. The real form autosaves the design in progress first.
    // By default the window, when it is a dialog, is closed.
    virtual void Stop();
    // The autosave below the temp folder must outlive a run that ended
    // normally: the customer never answered whether to bring it back.
    virtual bool KeepsAutosave() const { return false; }
};

using TPluginWizardFactory = std::function<std::unique_ptr<IPluginWizard>()>;

// The form every run creates. nullptr removes it.
void SetPluginWizardFactory(TPluginWizardFactory factory);
bool HasPluginWizardFactory();
// A new form from the installed factory; raises "No wizard form registered" without one.
std::unique_ptr<IPluginWizard> CreatePluginWizard();

} // namespace pelvaro
