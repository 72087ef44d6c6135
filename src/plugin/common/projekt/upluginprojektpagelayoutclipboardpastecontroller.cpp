/*
 * Puts one side of a clipboard page, or both, onto a target page. Execute applies the template
 * layout named by the copied side, takes over the background, removes the areas standing there and
 * adds shifted copies of the clipboard's. The clipboard page is only read, so it can be pasted
 * again. Both sides are replaced only when template, clipboard page and target are all
 * double-sided.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "system/uexception.h"

#include <QFileInfo>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

bool PasteIsDoublePage(const TPluginProjektPageLayout &layout)
{
    return layout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
}

} // namespace

// Definition and clipboard page are held by reference, so both must outlive the controller.
TPluginProjektPageLayoutClipboardPasteController::TPluginProjektPageLayoutClipboardPasteController(
    const TPluginProjektDefinition &definition, ST clipboardSide, const TPluginProjektPageLayout &clipboardPage)
    : m_definition(definition), m_clipboardSide(clipboardSide), m_clipboardPage(clipboardPage)
{
}

int TPluginProjektPageLayoutClipboardPasteController::GetShift(const TPluginProjektPageLayout &templateLayout,
                                                               const TPluginProjektPageLayout &target,
                                                               ST targetSide) const
{
    // Areas move when the side changes and the template or the clipboard page is not double-sided,
    // or when a left or right side goes onto a single one. Otherwise the shift is 0.
    const bool moves = ((!PasteIsDoublePage(templateLayout) || !PasteIsDoublePage(m_clipboardPage)) && targetSide != m_clipboardSide)
        || (targetSide == ST::stSingle && m_clipboardSide != ST::stSingle);
    if (!moves)
        return 0;
    // A template with offsets of its own makes both pages use theirs; without them both use the
    // definition's, so the difference never mixes the two sources.
    const bool own = templateLayout.SideOffset.Override;
    const auto offset = [&](const TPluginProjektPageLayout &layout, ST side) {
        const TPluginProjektDefinitionSideOffset &o = own ? layout.SideOffset : m_definition.SideOffset;
        return side == ST::stRight ? o.OddX : o.EvenX;
    };
    // Left to right with a page width of 210, EvenX 5 and OddX 8 gives 210 + 8 - 0 - 5 = 213;
    // right to left gives -213. The target's width stands for both pages, and a single side counts
    // like a left one.
    return (targetSide == ST::stRight ? target.PageWidth : 0) + offset(target, targetSide)
        - (m_clipboardSide == ST::stRight ? target.PageWidth : 0) - offset(m_clipboardPage, m_clipboardSide);
}

// The template is looked up before the target is touched, so an unknown layout id leaves the page
// as it was. layoutIndex and layoutCount serve only to find the disabled side.
void TPluginProjektPageLayoutClipboardPasteController::Execute(TPluginProjektPageLayout &target, ST targetSide,
                                                               int layoutIndex, int layoutCount)
{
    PELVARO_TRY
    {
        // 1. The copied side's template layout.
        const QString layoutId = m_clipboardPage.GetSide(m_clipboardSide)->LayoutId;
        const TPluginProjektPageLayout *templateLayout = m_definition.FindPageLayout(layoutId);
        if (!templateLayout)
            throw Exception(Format("PageLayout %s not found in template %s", layoutId, m_definition.Id));

        // 2. The target side takes it.
        const bool spread = PasteIsDoublePage(*templateLayout) && PasteIsDoublePage(target);
        TPluginProjektPageLayoutApplyController apply;
        apply.KeepSideMode = KeepSideMode;
        apply.Execute(*templateLayout, m_definition, TPluginProjektApplyMode::amKeepContent, target,
                      spread ? TPluginProjektSideSet{ST::stLeft, ST::stRight} : TPluginProjektSideSet{targetSide},
                      TPluginProjektPageLayoutApplyController::GetDisabledSide(layoutIndex, layoutCount));

        // 3. Backgrounds.
        const bool allDouble = PasteIsDoublePage(*templateLayout) && PasteIsDoublePage(m_clipboardPage) && PasteIsDoublePage(target);
        if (allDouble) {
            target.GetSide(ST::stLeft)->SetBackground(&m_clipboardPage.GetSide(ST::stLeft)->Background);
            target.GetSide(ST::stRight)->SetBackground(&m_clipboardPage.GetSide(ST::stRight)->Background);
        } else {
            // With a clipboard page that is not double-sided the template may have gone onto both
            // sides, yet background and areas change on the target side alone.
            target.GetSide(targetSide)->SetBackground(&m_clipboardPage.GetSide(m_clipboardSide)->Background);
        }

        // 4. The side's areas go.
        const TPluginProjektSideSet targetSides =
            allDouble ? TPluginProjektSideSet{ST::stLeft, ST::stRight} : TPluginProjektSideSet{targetSide};
        for (TPluginProjektPageLayoutArea *area : target.GetAreasOfSides(targetSides))
            target.RemoveArea(area);
        for (std::size_t i = 0; i < target.Areas.size(); ++i)
            target.Areas[i]->ListIndex = static_cast<int>(i);

        // 5. and 6. The copied areas, moved onto the side, each picture copied.
        const int shift = GetShift(*templateLayout, target, targetSide);
        const TPluginProjektSideSet copiedSides =
            allDouble ? TPluginProjektSideSet{ST::stLeft, ST::stRight} : TPluginProjektSideSet{m_clipboardSide};
        QString folder = ImageTargetDir;
        QString prefix = ImportPrefix;
        for (TPluginProjektPageLayoutArea *area : m_clipboardPage.GetAreasOfSides(copiedSides)) {
            std::unique_ptr<TPluginProjektPageLayoutArea> copy = area->Create();
            copy->Assign(*area);
            copy->Left += shift;
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(copy.get());
                image && !image->FileName.isEmpty()) {
                // Both branches ask for the file, so a picture without one is cleared even when
                // nothing is to be copied.
                if (!CopyImages && QFileInfo(image->FileName).isFile()) {
                    // Keeps its file.
                } else if (QFileInfo(image->FileName).isFile()) {
                    // Looked up at the first picture that is copied, then kept in the locals for
                    // the rest.
                    if (folder.isEmpty())
                        folder = TPluginApplicationSettings::Instance().GetTempSubDirectory(m_definition.ProduktKategorie);
                    if (prefix.isEmpty())
                        prefix = TPluginApplicationSettings::Instance().GetPluginImportPrefix();
                    image->FileName = PluginWorkingImages::CopyToFreeName(
                        image->FileName, folder, prefix, TPluginApplicationSettings::GetDefaultImageExtension());
                    // The save controller passes its working root on only for pictures marked
                    // ilTemp, so a working copy must carry this mark.
                    image->Location = TImageLocation::ilTemp;
                } else {
                    image->ClearContent();
                }
            }
            target.AddArea(std::move(copy), true);
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
