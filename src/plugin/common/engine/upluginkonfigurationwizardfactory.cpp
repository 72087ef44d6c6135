/*
 * Turns a chosen category into the wizard data's project list. Execute leaves the data alone when
 * the category is unchanged and ChangesPages finds no other page count; otherwise it clears the
 * old projects and environment and adds new ones. It also keeps a pointer to the data, so
 * GetFirstProject works only after Execute and only while that data lives.
 */
#include "upluginkonfigurationwizarddata.h"

#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/uexception.h"

namespace pelvaro {

void TPluginKonfigurationWizardFactory::Execute(const TPluginProduktKategorie *category,
                                                const TPluginProdukt *product, TPluginKonfigurationWizardData &data)
{
    // The choice is stored before the projects are built. After an error, Undo has to come before
    // another try with the same category, or Execute may take it as already chosen and return
    // early.
    PELVARO_TRY
    {
        m_data = &data;
        Changed = false;
        if (!category)
            throw Exception(Format("%s.Execute: no category", ClassName()));
        if (data.ChosenKategorie && data.ChosenKategorie->Id == category->Id && !ChangesPages(category, product, data))
            return;
        data.ChosenKategorie = category;
        data.ClearProjects();
        data.ClearEnvironment();
        if (category->IsCombination()) {
            // Projects follow the order of Contains, so GetFirstProject returns the first
            // contained category's project.
            for (const QString &id : category->Contains) {
                const TPluginProduktKategorie *part = nullptr;
                for (const TPluginProduktKategorie *c : m_categories)
                    if (c->Id == id) {
                        part = c;
                        break;
                    }
                if (!part)
                    throw Exception(
                        Format("%s.GetProduktKategorie: Kategorie Id with id %s not found", ClassName(), id));
                TPluginKonfigurationWizardProjectData *project = data.AddProject(part);
                if (product && product->HasPageCount())
                    project->PageCount = product->GetPagesForCategory(id);
            }
        } else {
            TPluginKonfigurationWizardProjectData *project = data.AddProject(category);
            // For a product that is not page-filling PageCount stays 0.
            if (product && product->HasPageCount() && product->PageFilling)
                project->PageCount = product->Pages;
        }
        Changed = true;
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

bool TPluginKonfigurationWizardFactory::ChangesPages(const TPluginProduktKategorie *category,
                                                     const TPluginProdukt *product,
                                                     const TPluginKonfigurationWizardData &data)
{
    // A different category gives false as well, since Execute rebuilds the projects in that case
    // anyway.
    if (!category || !product || !product->HasPageCount() || !data.ChosenKategorie
        || data.ChosenKategorie->Id != category->Id)
        return false;
    for (const auto &project : data.Projects) {
        if (!project || !project->Category)
            continue;
        // A plain product that is not page-filling is compared with the project's own count, so it
        // never causes a rebuild. A page-filling one with 36 pages does when the project was made
        // with 24.
        const int asked = category->IsCombination() ? product->GetPagesForCategory(project->Category->Id)
                          : product->PageFilling    ? product->Pages
                                                    : project->PageCount;
        if (asked != project->PageCount)
            return true;
    }
    return false;
}

TPluginKonfigurationWizardProjectData *TPluginKonfigurationWizardFactory::GetFirstProject() const
{
    if (!m_data)
        throw Exception(Format("%s.GetFirstProject: no wizard data", ClassName()));
    return m_data->GetFirstProject();
}

// The pointer kept by Execute stays set, so GetFirstProject on the same data then raises the
// data's own index error.
void TPluginKonfigurationWizardFactory::Undo(TPluginKonfigurationWizardData &data)
{
    PELVARO_TRY
    {
        data.ChosenKategorie = nullptr;
        data.ClearProjects();
        data.ClearEnvironment();
    }
    PELVARO_RETHROW("%s.Undo", ClassName())
}

} // namespace pelvaro
