/*
 * Loads a saved user template into the clipboard page, the counterpart of the export controller.
 * The template is read and its picture names are resolved on a separate page first; the clipboard
 * page is assigned last, so an error before that leaves its former content in place.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardimportcontroller.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

// Keeps only a reference, so the clipboard page must outlive the controller.
TPluginProjektPageLayoutClipboardImportController::TPluginProjektPageLayoutClipboardImportController(
    TPluginProjektPageLayout &clipboardPage)
    : m_clipboardPage(clipboardPage)
{
}

void TPluginProjektPageLayoutClipboardImportController::Execute(const TPluginProjektDefinition &definition,
                                                                const TPluginProjektUserTemplate &userTemplate)
{
    PELVARO_TRY
    {
        const QString work = WorkingDirectory.isEmpty()
            ? QFileInfo(QDir::cleanPath(TPluginApplicationSettings::Instance().GetUserTemplateDirectory())).path()
            : WorkingDirectory;
        TPluginProjektPageLayoutLoadController load;
        load.WorkingRootDir = work;
        load.CopyImages = false;
        load.Execute(userTemplate.GetTemplateDirectory(), QStringLiteral("00.xml"), QString(), definition, 0);
        std::unique_ptr<TPluginProjektPageLayout> page = load.PageLayout->Create();
        page->Assign(*load.PageLayout);
        for (const auto &area : page->Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            // Text areas and image areas without a picture have no file name to resolve.
            if (!image || image->FileName.isEmpty())
                continue;
            // The export stores names relative to the working directory, such as
            // "vorlagen.usr\<name>\a.jpg". The same directory must be used here, or the pictures
            // will not be found.
            image->FileName = PluginProjektPaths::Resolve(work, image->FileName);
            // Marks the picture as belonging to a user template, as SaveImages does; it stays in
            // the template's folder, since the load ran with CopyImages off.
            image->Location = TImageLocation::ilUserTemplate;
        }
        m_clipboardPage.Assign(*page);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
