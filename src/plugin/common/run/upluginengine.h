#pragma once

// One run of a design plug-in between its exports and its wizard form: it points
// the skin at the plug-in's skin folder, creates the modal wizard and hands it
// what the station passed in, waits for the customer to finish or cancel, turns
// the wizard's result into order lines, and cleans the plug-in's working folders
// up before the library is unloaded. It is also the object behind the wizard's
// image and price list hooks and behind the progress shown in its caption.

#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/position/upluginpositionexport.h"

#include <QChar>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelvaro {

class IPluginWizard;
class TArtikel;
class TPluginAuftragPosition;

// The station's callbacks a run may call; each may be empty (not registered).
struct TPluginHostCallbacks
{
    // The image editor: file, article text (always empty), out saved, out effect applied.
    std::function<void(const QString &fileName, const QString &articleText, bool &saved, bool &effectApplied)>
        EditImage;
    // The read-only viewer.
    std::function<void(const QString &fileName)> ViewImage;
    // The price list of these article numbers, separated by commas.
    std::function<void(const QString &articleNumbers)> Preisliste;
};

class TPluginEngine
{
public:
    TPluginEngine();
    ~TPluginEngine();

    QString ClassName() const { return QStringLiteral("TPluginEngine"); }

    // One run: appends the order lines to lines.
    void Execute(TPluginAuftragPositionList &lines);

    // A new line: the article's number padded to three characters, a blank and
    // the designation; quantity, print file and thumbnail as given.
    std::unique_ptr<TPluginAuftragPosition> CreateAuftragPosition(const TArtikel &artikel,
                                                                 const QString &bezeichnung,
                                                                 const QString &thumbnail, const QString &fileName,
                                                                 int anzahl) const;
    // The wizard's image hook: the editor, or the viewer when readOnly.
    void OpenImageViewer(const QString &fileName, bool readOnly, bool &saved, bool &effectApplied);
    // The wizard's price list hook: the products' article numbers, each once, in order.
    void OpenPreisliste(const TPluginProduktList &products);
    // The product's picture in the cart: the preview of the first project whose
    // preview file exists (a combination's first part, a book's cover, as the
    // customer designed it); raises "%s.GetPreviewThumbnail: no preview
    // thumbnail found" without one.
    QString GetPreviewThumbnail(
        const std::vector<std::unique_ptr<TPluginKonfigurationWizardProjectData>> &projects) const;
    // The settings root's progress event: 0 begin, 1 progress, 2 end. The wizard's
    // caption shows "<percent> % - <caption>" once an operation runs longer than 3 s.
    void DoProgress(int state, int percent);

    // The pages priced with the page article: a plain category's project its
    // pages, a combination those of its largest part (a book's inner pages; its
    // cover is no page of the book). A project's pages are its page layouts, or
    // twice that minus 2 when its definition is double-sided.
    static int CountPages(const std::vector<std::unique_ptr<TPluginKonfigurationWizardProjectData>> &projects);

    void RemoveUnusedProjects(const TPluginProduktKategorieList &categories);
    void RemoveEmptyProjects();
    void CleanAutosave();
    void InitializeOsDependencies();

    TPluginKonfigurationWizardDefinition &WizardDefinition() { return m_definition; }
    // The running wizard, inside Execute only.
    IPluginWizard *Wizard() const { return m_wizard.get(); }
    // The station is stopped from outside (the StopRun export, on the
    // user-interface thread inside the run): the wizard autosaves the design
    // in progress and closes without its questions (a wizard not shown yet is
    // not shown), the autosave stays for the next start, and Execute hands
    // over no lines and raises EAbort once the wizard has returned.
    void Stop();
    bool Stopped() const { return m_stopped; }

    QChar BrowseDrive;
    QString BrowseDir;
    TPluginHostCallbacks Callbacks;
    // The wizard window's icon (none: the window's default).
    QIcon WizardIcon;
    // The run ended within three minutes of a recorded error: its autosave stays.
    bool AutosaveKept = false;

    // The millisecond tick count of the system (steady); tests script it.
    static std::int64_t TickCount();
    static void SetTickSource(std::function<std::int64_t()> source); // nullptr: the real one

private:
    void ReleaseWizard();

    TPluginKonfigurationWizardDefinition m_definition;
    std::unique_ptr<IPluginWizard> m_wizard;
    std::int64_t m_progressStart = 0;
    QString m_progressCaption;
    bool m_stopped = false;
};

} // namespace pelvaro
