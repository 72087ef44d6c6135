#pragma once

// The print files of one project: one job number for all of them, a page
// processor per page layout (the renderer or the cutter, as the definition's
// "localrendering" asks) with the page count running through the project,
// progress per element, and empty pages up to the product's page count.

#include "plugin/common/render/upluginprojektrendererhook.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessor.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;

class TPluginProjektRenderer
{
public:
    explicit TPluginProjektRenderer(TPluginProjektRenderContext context) : Context(std::move(context)) {}
    QString ClassName() const { return QStringLiteral("TPluginProjektRenderer"); }

    // Renders every layout; appends every file name to resultFiles. Errors are
    // wrapped "%s.Execute" ("%s.Finish: Error in FillRemainingPages" while filling).
    void Execute(const TPluginProjektDefinition &definition,
                 const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, QStringList &resultFiles);
    // The same for a project of the wizard, with what the settings root knows:
    // the cut folder, resize method, qualities, job number and export prefix.
    void Execute(TPluginKonfigurationWizardData &wizardData, TPluginKonfigurationWizardProjectData &projectData);

    // A settings-root context: <work>/temp/cut, the chosen method, the system
    // settings' qualities.
    static TPluginProjektRenderContext ContextFromSettings();

    // Kind 0: (element over the whole project, AreaTotal, CurrentLayout); kind 1: filling.
    // Called on the caller's thread; what it raises (the station stops) ends
    // the render: the pages under way end at their next band of rows and
    // every file of the render goes, then Execute raises it.
    std::function<void(int kind, const QList<int> &values)> OnProgress;
    // Called on the caller's thread about every tenth of a second while no
    // progress is reported (a large picture being scaled or written), so the
    // caller may take a stop as it comes; what it raises ends the render as
    // OnProgress's does.
    std::function<void()> OnWait;
    int TargetPageCount = 0;
    QString ProjectTag;
    QString ExportPrefix;
    QString CategoryId; // for the log
    // The project's job number; empty: the settings root's next project number.
    std::function<int()> NextJobNumber;
    // The empty layout that fills up the pages, made from the project's last
    // layout; empty: the definition's layout of the same id with its areas emptied.
    std::function<std::unique_ptr<TPluginProjektPageLayout>(const TPluginProjektPageLayout &last)> CreateFillerLayout;

    // Pages (or spreads composed together) composed at once by the page
    // renderer; 0: the cores, as far as memory allows (about three pages'
    // pixels a page).
    int MaxPagesInFlight = 0;

    int JobNumber = 0;
    int CurrentLayout = 0;
    int AreaTotal = 0;
    int PagesDone = 0;

private:
    std::unique_ptr<TPluginProjektPageLayoutProcessor> CreateProcessor(const TPluginProjektDefinition &definition,
                                                                       TPluginProjektPageLayoutBackgroundComposer &composer) const;
    void RenderPages(const TPluginProjektDefinition &definition,
                     const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, QStringList &resultFiles);
    int PagesInFlight(const TPluginProjektDefinition &definition, int jobs, int pagesPerJob,
                      qint64 areaPixels = 0) const;
    // The picture memory budget. PictureBytes: what the pictures of a layout's
    // sides (all of them when sides is empty) take decoded while a page is
    // made, the largest of them (a page's cuts run one after another); a
    // picture the cut scales as it decodes takes no more than its piece,
    // which the page's own share holds. PicturesFit: whether a job whose
    // pictures take `bytes` may start beside `running` jobs whose pictures
    // take `inFlight`, their pages and pictures together within the render's
    // memory; a job alone always starts.
    qint64 PictureBytes(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout,
                        const QList<TPluginProjektPageLayoutSideType> &sides, QHash<QString, QSize> &sizes) const;
    static bool PicturesFit(const TPluginProjektDefinition &definition, int pagesPerJob, int running, qint64 inFlight,
                            qint64 bytes);
    // The empty layout the remaining pages are filled with (on the caller's
    // thread: CreateFillerLayout may be the plug-in's own); nullptr: no page is missing.
    std::unique_ptr<TPluginProjektPageLayout> FillerLayout(
        const TPluginProjektDefinition &definition,
        const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts);
    void FillRemainingPages(const TPluginProjektDefinition &definition, TPluginProjektPageLayout &empty,
                            TPluginProjektPageLayoutBackgroundComposer &composer, QStringList &resultFiles);
    void Report(int kind, const QList<int> &values) const
    {
        if (OnProgress)
            OnProgress(kind, values);
    }
    void Wait() const
    {
        if (OnWait)
            OnWait();
    }
    // Runs the work on a thread of its own, its picture work under a stop,
    // while this thread reports what the work posts (Post) and waits with
    // Wait: what those raise sets the stop, and is raised here once the work
    // has ended (its own failure otherwise).
    void RunBeside(const std::function<void()> &work);
    // The work's progress, reported on the caller's thread.
    void Post(int kind, const QList<int> &values);
    struct TPosted;
    TPosted *m_posted = nullptr;

    TPluginProjektRenderContext Context;
};

// The overview's renderer (the hook's default): one TPluginProjektRenderer per
// project with the settings root's cut folder, method, qualities, job number
// and prefixes.
class TPluginProjektRendererAdapter : public IPluginProjektRenderer
{
public:
    void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &project, int fillToPages,
                const TProgress &progress) override;
};


} // namespace pelvaro
