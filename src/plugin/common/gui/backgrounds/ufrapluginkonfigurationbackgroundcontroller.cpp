/*
 * Puts one template background on the current page side, or on that side and those after it,
 * working directly on the caller's page layouts. For each side the iterator hands out, Execute
 * looks up the template layout named by its LayoutId, tries the change on a copy, then changes the
 * real page, reloads it on the canvas and reports it through OnPageDone. Sides whose layout does
 * not offer the background are collected by page number in IncompatiblePages. A cancel ends the
 * run but does not undo pages already changed.
 */
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"

#include "business/settings/uapplicationsettings.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/backgrounds/upluginprojektpagelayoutbackgroundcustomizer.h"
#include "plugin/common/backgrounds/upluginprojektpagelayoutimagepruefer.h"
#include "plugin/common/gui/backgrounds/ufrmpluginkonfigurationbackgroundincompatibledlg.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "system/uexception.h"

#include <QCoreApplication>
#include <cmath>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

} // namespace

// Definition and PageLayouts are kept as references, so both must outlive the controller.
TFraPluginKonfigurationBackgroundController::TFraPluginKonfigurationBackgroundController(
    const TPluginProjektDefinition &definition, std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts,
    int pageIndex, ST side, TFraLayoutEditor *editor)
    : Definition(definition), PageLayouts(pageLayouts), PageIndex(pageIndex), Side(side), Editor(editor)
{
    // Full HD is the fallback when no application settings exist or they hold a width or height of
    // zero or less.
    Resolution = TScreenResolution::CreateSize(1920, 1080);
    if (TApplicationSettings::HasInstance()) {
        const TScreenResolution &screen = TApplicationSettings::Instance().ScreenResolution;
        if (screen.Width() > 0 && screen.Height() > 0)
            Resolution = screen;
    }
}

// True does not mean that a page changed: it is also returned when the background was already
// there or no layout offers it. LastMode tells the difference, staying 0 until a page has really
// been changed. After a cancel in mode 2 it can be 2 although the result is false.
bool TFraPluginKonfigurationBackgroundController::Execute(const TPluginProjektPageLayout &templateLayout,
                                                          const TPluginProjektPageLayoutBackground &background, int mode)
{
    LastMode = 0;
    IncompatiblePages.clear();
    std::unique_ptr<TFrmPluginStatus> ownStatus;
    TFrmPluginStatus *status = Status;
    const bool templateDouble = templateLayout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
    const bool productDouble = Definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    try {
        if (mode == 2) {
            // Only mode 2 creates its own status window. In mode 1 without a Status from the
            // caller the pointer stays null, hence the checks further down.
            if (!status) {
                ownStatus = std::make_unique<TFrmPluginStatus>();
                status = ownStatus.get();
            }
            status->ShowStatus(QStringLiteral("Hintergrund ändern"), QString());
        }
        int sideCounter = 0;
        // A run that begins on the second side must not start counting at the first one. A
        // double-sided template covers the whole spread and so starts at 0.
        if (Side != GetFirstSideType(Definition.Sided) && !templateDouble)
            sideCounter = 1;
        TPluginProjektPageLayoutIterator pages(Definition, PageLayouts, PageIndex, -1);
        // With 10 layouts and PageIndex 3, mode 2 expects 7 elements. The lower bound of 1 keeps
        // the percentage below from dividing by zero.
        const int total = mode == 1 ? 1 : std::max(1, static_cast<int>(PageLayouts.size()) - PageIndex);
        ST side = Side;
        int done = 0;
        while (TPluginProjektPageLayout *page = pages.Next(sideCounter, side, false, false)) {
            const int index = pages.LayoutIndex();
            ++done;
            if (status) {
                status->SetStatus(Format("Element %d / %d", std::min(done, total), total));
                // Halves round to the even number: 1 of 8 is 12.5 and shows 12. The cap holds the
                // bar at 100 when the loop runs more often than total.
                status->SetProgress(std::min(100, static_cast<int>(std::nearbyint(done * 100.0 / total))));
                QCoreApplication::processEvents();
            }
            TPluginProjektPageLayoutSide *pageSide = page->GetSide(side);
            const TPluginProjektPageLayout *own = Definition.FindPageLayout(pageSide->LayoutId);
            bool bothChanged = false;
            // The same Id alone is not enough: a side with a custom background area goes on to the
            // next branch, where that area is taken away.
            if (pageSide->Background.Id == background.Id && !pageSide->HasBackgroundArea()) {
                // already shown: nothing to do
            } else if (own && own->FindBackground(background.Id)) {
                std::vector<ST> sides{side};
                // In mode 1 a double-sided template changes both halves at once, but only if the
                // opposite side uses the same template layout. In mode 2 each side is handled on
                // its own visit.
                if (mode == 1 && templateDouble && productDouble) {
                    const ST opposite = page->GetOppositeSideType(side);
                    if (page->GetSide(opposite)->LayoutId == templateLayout.Id)
                        sides = {ST::stLeft, ST::stRight};
                }
                // The template's files first, on a copy: nothing changes when they are missing.
                std::unique_ptr<TPluginProjektPageLayout> copy = page->Create();
                copy->Assign(*page);
                for (ST s : sides)
                    copy->GetSide(s)->SetBackground(&background);
                TPluginProjektpageLayoutImagePruefer pruefer;
                pruefer.Execute(*copy, Definition, true, 1);
                TGuiValidator::Validate(pruefer.MissingFiles.isEmpty(), nullptr, TMsgDlgType::Warning,
                                        QStringLiteral("Der Hintergrund kann nicht ausgewählt werden. \r\nDie Dateien der "
                                                       "Vorlage sind nicht vollständig.\r\n\r\n")
                                            + pruefer.MissingFiles.join(QStringLiteral("\r\n")));
                bool custom = false;
                for (ST s : sides)
                    custom = custom || page->GetSide(s)->HasBackgroundArea();
                if (custom) {
                    // One question covers all sides of the page. Mode 2 replaces custom
                    // backgrounds without asking.
                    if (mode == 1
                        && MessageDlg(QStringLiteral("Wollen Sie fortfahren und den benutzerdefinierten Hintergrund ersetzen?"),
                                      TMsgDlgType::Confirmation, mbYes | mbNo)
                               != mrYes)
                        throw EAbort(QStringLiteral("cancelled due to existing background"));
                    TPluginProjektPageLayoutBackgroundCustomizer customizer(Definition);
                    for (ST s : sides)
                        customizer.Apply(*page, baNone, s, false);
                }
                for (ST s : sides)
                    page->GetSide(s)->SetBackground(&background);
                page->EqualizeBgColors();
                // Loaded only after the page is final, so that the canvas and then OnPageDone see
                // the new background.
                if (Editor)
                    Editor->LoadLayout(page, &Definition, Resolution, false);
                if (OnPageDone)
                    OnPageDone(Editor, index);
                LastMode = mode;
                bothChanged = sides.size() == 2;
            } else {
                // In a double-sided product each layout holds two pages: index 3 gives 6 for the
                // left side and 7 for the right. Otherwise the index is the page number.
                const int number = !productDouble ? index : side == ST::stRight ? index * 2 + 1 : index * 2;
                IncompatiblePages << QStringLiteral("Seite ") + QString::number(number);
            }
            if (mode == 1)
                break;
            if (bothChanged && side == ST::stLeft)
                ++sideCounter;
        }
        if (status)
            status->hide();
        // Mode 1 shows no list; its caller can read IncompatiblePages instead.
        if (mode == 2 && !IncompatiblePages.isEmpty()) {
            TFrmPluginKonfigurationBackgroundIncompatibleDlg dialog;
            dialog.SetPages(IncompatiblePages);
            if (ShowModal)
                ShowModal(dialog);
            else
                dialog.exec();
        }
    } catch (const EAbort &) {
        // The customer kept his own background, or the template's files are
        // incomplete (said in the message): pages changed before stay so.
        if (status)
            status->hide();
        return false;
    } catch (const std::exception &e) {
        if (status)
            status->hide();
        throw CreateFmt(QStringLiteral("%s.Execute"), e, ClassName());
    }
    return true;
}

} // namespace pelvaro
