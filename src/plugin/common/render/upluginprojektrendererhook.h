#pragma once

// How the overview renders a project into print files: by default the print
// unit's adapter over TPluginProjektRenderer (upluginprojektrenderer.h); tests
// install their own factory. Finish makes one renderer per project. Progress:
// state 0 with (element, elements, page), state 1 while empty pages are
// inserted, state 2 (no values) about every tenth of a second while nothing
// progressed. What the progress raises (the station stops) ends the render
// within a band of rows of each page under way, its files gone.

#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;

class IPluginProjektRenderer
{
public:
    using TProgress = std::function<void(int state, const std::vector<int> &values)>;
    virtual ~IPluginProjektRenderer() = default;
    // Renders the project's pages into print files listed in the data's
    // PrintFiles; with fillToPages > 0 the project is filled up to that many pages.
    virtual void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &project,
                        int fillToPages, const TProgress &progress) = 0;
};

using TPluginProjektRendererFactory = std::function<std::unique_ptr<IPluginProjektRenderer>()>;

namespace PluginProjektRenderer {
// nullptr restores the page renderer.
void SetFactory(TPluginProjektRendererFactory factory);
std::unique_ptr<IPluginProjektRenderer> Create();
} // namespace PluginProjektRenderer

} // namespace pelvaro
