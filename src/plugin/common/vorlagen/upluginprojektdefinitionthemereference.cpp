/*
 * Finds out which layouts and borders of a template package are used by saved projects, and which
 * of these other packages provide as well. The analyzer first collects the package's elements,
 * then loads the saved projects and records a reference at each element they use; elements with
 * references form the used list. The redundancy checker divides such a list into provided and
 * missing elements by going through the other packages of a scan. These lists hold plain pointers
 * to elements the analyzer owns, so it has to outlive them, and running it again makes them
 * invalid.
 */
#include "upluginprojektdefinitionthemereference.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/ulogfile.h"
#include "upluginprojekttemplatecrawler.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {

// Project folders are appended to these paths by plain concatenation, so the closing slash has to
// be there.
QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// An empty argument takes the folder from the plug-in's settings.
TPluginProjektDefinitionThemeReferenceAnalyzer::TPluginProjektDefinitionThemeReferenceAnalyzer(
    const QString &templatesFolder, const QString &saveFolder)
    : m_templatesFolder(withSlash(templatesFolder.isEmpty()
                                      ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory()
                                      : templatesFolder)),
      m_saveFolder(withSlash(saveFolder.isEmpty() ? TPluginApplicationSettings::Instance().GetSaveDirectory()
                                                  : saveFolder))
{
}

TPluginProjektDefinitionThemeReferenceAnalyzer::~TPluginProjektDefinitionThemeReferenceAnalyzer() = default;

void TPluginProjektDefinitionThemeReferenceAnalyzer::progress(int kind, int percent) const
{
    if (OnProgress)
        OnProgress(kind, percent);
}

// An empty layoutId matches the first layout of the template. The pointer returned stays valid
// while m_elements grows, as the vector holds unique_ptrs.
TThemeLayoutDefined *TPluginProjektDefinitionThemeReferenceAnalyzer::FindLayout(const QString &templateId,
                                                                                const QString &layoutId) const
{
    for (const auto &e : m_elements) {
        // IsBorder tells the two element types apart, so it has to be asked before the
        // static_cast.
        if (e->IsBorder())
            continue;
        auto *layout = static_cast<TThemeLayoutDefined *>(e.get());
        if (layout->TemplateId == templateId && (layoutId.isEmpty() || layout->LayoutId == layoutId))
            return layout;
    }
    return nullptr;
}

TThemeBorderDefined *TPluginProjektDefinitionThemeReferenceAnalyzer::FindBorder(const QString &id) const
{
    for (const auto &e : m_elements) {
        if (e->IsBorder() && static_cast<TThemeBorderDefined *>(e.get())->BorderId == id)
            return static_cast<TThemeBorderDefined *>(e.get());
    }
    return nullptr;
}

// Build comes before the file list is read. Each layout file is loaded because its id is inside
// the file, while the template id comes from its path.
void TPluginProjektDefinitionThemeReferenceAnalyzer::RetrieveExistingThemeLayouts(TPluginProjektTemplateEntry &package)
{
    try {
        package.Build();
        for (const QString &rel : package.GetThemeLayoutFileList()) {
            const QString path = package.PackageFolder() + u'/' + rel;
            TPluginProjektPageLayout layout;
            try {
                layout.Load(path);
            } catch (const std::exception &e) {
                // A layout that does not load was never added to a project: it cannot be in use.
                LogWarning(Format("Error processing %s, skipped: %s", path, ExceptionChainText(e)));
                continue;
            }
            // The path without its file name: "a/b/x.xml" gives "a/b".
            const QString templateId = rel.section(u'/', 0, -2);
            // One element per pair of ids, so that all references to it gather in one place.
            if (!FindLayout(templateId, layout.Id))
                m_elements.push_back(std::make_unique<TThemeLayoutDefined>(templateId, layout.Id));
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.RetrieveExistingThemeLayouts", e, ClassName());
    }
}

void TPluginProjektDefinitionThemeReferenceAnalyzer::RetrieveExistingThemeBorders(
    const TPluginProjektTemplateEntry &package)
{
    for (const QString &id : package.BorderIds) {
        if (!FindBorder(id))
            m_elements.push_back(std::make_unique<TThemeBorderDefined>(id));
    }
}

// Needs m_elements filled, since it only records hits on elements found there. An exception from
// loading a project ends the whole analysis; if that project were skipped, elements it uses could
// appear unused.
void TPluginProjektDefinitionThemeReferenceAnalyzer::FindElementUsage()
{
    try {
        const QStringList projects = QDir(m_saveFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList saved;
        for (const QString &p : projects) {
            // A folder without config.zip does not count as a saved project.
            if (QFileInfo::exists(m_saveFolder + p + QStringLiteral("/config.zip")))
                saved << p;
        }
        const int n = static_cast<int>(saved.size());
        for (int i = 0; i < n; ++i) {
            // Continues from the 10 percent Execute has reported: with 10 projects the sixth gives
            // 45 + 10 = 55. Without projects the loop is not entered, so n is not 0 here.
            progress(2, static_cast<int>(std::lround(double(i) / n * 100 * 0.9)) + 10);
            const QString folder = saved[i];
            std::unique_ptr<TPluginProjektDefinition> definition =
                NewDefinition ? NewDefinition() : std::make_unique<TPluginProjektDefinition>();
            definition->Load(m_saveFolder + folder, false);
            // The first name that is not empty wins: the saved name, the description, then the
            // folder.
            const QString description = !definition->Saved.SavedName.isEmpty() ? definition->Saved.SavedName
                                        : !definition->Description.isEmpty()   ? definition->Description
                                                                               : folder;
            const bool doubleSided = definition->Sided == TPluginProjektPageLayoutSideMode::smDouble;
            const int sides = definition->GetSidesPerPage();
            auto record = [&](TThemeElementDefined *element, int page) {
                element->References.push_back({description, folder, page});
            };
            for (int p = 0; p < static_cast<int>(definition->PageLayouts.size()); ++p) {
                const TPluginProjektPageLayout &layout = *definition->PageLayouts[static_cast<std::size_t>(p)];
                // A double-sided layout has its first page on the left side, a single-sided one on
                // its only side.
                const auto first = doubleSided ? TPluginProjektPageLayoutSideType::stLeft
                                               : TPluginProjektPageLayoutSideType::stSingle;
                if (const TPluginProjektPageLayoutSide *side = layout.GetSide(first)) {
                    // Pages count from 0: with two sides per layout, the layout at index 3 covers
                    // pages 6 (left) and 7 (right).
                    if (TThemeLayoutDefined *hit = FindLayout(definition->Id, side->LayoutId))
                        record(hit, p * sides);
                }
                if (doubleSided) {
                    if (const TPluginProjektPageLayoutSide *side = layout.GetSide(TPluginProjektPageLayoutSideType::stRight)) {
                        if (TThemeLayoutDefined *hit = FindLayout(definition->Id, side->LayoutId)) {
                            LogDebug(Format("Detected reference for project %s to Template %s and Layout %s", folder,
                                            definition->Id, side->LayoutId));
                            record(hit, p * 2 + 1);
                        }
                    }
                }
                // Borders belong to image areas, not to sides, so the area's owner side decides
                // between the left and the right page.
                for (const auto &area : layout.Areas) {
                    const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                    if (!image || !image->Border.HasBorder())
                        continue;
                    if (TThemeBorderDefined *hit = FindBorder(image->Border.Id))
                        record(hit, p * sides + (image->OwnerSide == TPluginProjektPageLayoutSideType::stRight ? 1 : 0));
                }
            }
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.FindElementUsage", e, ClassName());
    }
}

// The order matters: layouts and borders must be collected before usage is recorded, and usage
// before the used list is drawn up.
void TPluginProjektDefinitionThemeReferenceAnalyzer::Execute(TPluginProjektTemplateEntry &package)
{
    // Goes into the exception's text to tell where it failed: 1 layouts, 2 borders, 3 saved
    // projects, 4 the used list.
    int step = 0;
    try {
        // Destroys the elements that the used list of an earlier run points to, so m_used is
        // emptied with it.
        m_elements.clear();
        m_used.clear();
        step = 1;
        progress(0, 0);
        RetrieveExistingThemeLayouts(package);
        step = 2;
        progress(0, 5);
        RetrieveExistingThemeBorders(package);
        step = 3;
        progress(0, 10);
        FindElementUsage();
        step = 4;
        for (const auto &e : m_elements) {
            if (!e->References.empty())
                m_used.push_back(e.get());
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute@DebugFortschritt %d", e, ClassName(), step);
    }
}

// An element counts as provided when at least one other package has the same border id, or the
// same template id and layout id.
void TPluginProjektDefinitionThemeReferenceRedundancyChecker::Execute(const std::vector<TThemeElementDefined *> &used,
                                                                      const TPluginProjektTemplateEntry &package,
                                                                      const TPluginProjektTemplateCrawler &scan)
{
    try {
        m_provided.clear();
        m_missing.clear();
        // Several packages can provide the same element; it is listed once, which the size
        // comparison at the end relies on.
        auto provide = [this](TThemeElementDefined *e) {
            if (std::find(m_provided.begin(), m_provided.end(), e) == m_provided.end())
                m_provided.push_back(e);
        };
        for (const auto &other : scan.Entries()) {
            // The package itself must not count as a provider of its own elements, so it is left
            // out by name or by folder.
            if (other->Name == package.Name || other->PackageFolder() == package.PackageFolder())
                continue;
            other->Build();
            for (const QString &rel : other->GetThemeLayoutFileList()) {
                const QString templateId = rel.section(u'/', 0, -2);
                // Spares loading layout files of templates that none of the used elements belongs
                // to.
                const bool wanted = std::any_of(used.begin(), used.end(), [&](TThemeElementDefined *e) {
                    return !e->IsBorder() && static_cast<TThemeLayoutDefined *>(e)->TemplateId == templateId;
                });
                if (!wanted)
                    continue;
                TPluginProjektPageLayout layout;
                try {
                    layout.Load(other->PackageFolder() + u'/' + rel);
                } catch (const std::exception &e) {
                    LogWarning(Format("%s: %s of package %s skipped: %s", ClassName(), rel, other->Name,
                                      ExceptionChainText(e)));
                    // A layout that does not load provides nothing; unless another file matches,
                    // the element ends up in m_missing.
                    continue;
                }
                // The dynamic_cast gives null for borders, which are compared separately below.
                for (TThemeElementDefined *e : used) {
                    auto *l = dynamic_cast<TThemeLayoutDefined *>(e);
                    if (l && l->TemplateId == templateId && l->LayoutId == layout.Id)
                        provide(e);
                }
            }
            for (const QString &borderId : other->BorderIds) {
                for (TThemeElementDefined *e : used) {
                    auto *b = dynamic_cast<TThemeBorderDefined *>(e);
                    if (b && b->BorderId == borderId)
                        provide(e);
                }
            }
        }
        // m_provided holds elements of used without repeats, so equal sizes mean that all are
        // provided. An empty used list gives true (0 == 0).
        m_allProvided = m_provided.size() == used.size();
        for (TThemeElementDefined *e : used) {
            if (std::find(m_provided.begin(), m_provided.end(), e) == m_provided.end())
                m_missing.push_back(e);
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

} // namespace pelvaro
