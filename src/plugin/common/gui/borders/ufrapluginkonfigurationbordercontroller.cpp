/*
 * Runs the border dialog for one image area and writes the chosen border into the page layouts.
 * ShowDialog enlarges the canvas, has PreparePreview render the page beneath the area and the
 * area's content as bitmaps, and copies the dialog's values into BorderId, Color, ParameterValue,
 * Remove and Target. Execute later reads these fields, walks the pages and leaves the changes to
 * ApplyToPage. It needs a border id or Remove and throws when it has neither.
 */
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"

#include "business/settings/uapplicationsettings.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/borders/ufrmpluginbordercustomizedlg.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QPainter>
#include <cmath>
#include <new>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Null when the settings cannot be had; the input block below then does nothing instead of
// failing.
TPluginApplicationSettings *BorderControllerRoot()
{
    try {
        return &TPluginApplicationSettings::Instance();
    } catch (const std::exception &) {
        return nullptr;
    }
}

QRect BorderControllerRect(const TAreaRect &r)
{
    // Right and Bottom lie just outside the area: Left 10 and Right 110 give a width of 100, and
    // QRect::right() is then 109.
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// Input of the whole application swallowed while it lives.
class BorderControllerInputBlock
{
public:
    // The root is fetched once and kept, so blocking and unblocking reach the same object or none
    // at all.
    BorderControllerInputBlock() : m_root(BorderControllerRoot())
    {
        if (m_root)
            m_root->BlockUserInput();
    }
    ~BorderControllerInputBlock()
    {
        // Runs during an exception too, so input does not stay blocked after a failure.
        if (m_root)
            m_root->UnblockUserInput();
    }

private:
    TPluginApplicationSettings *m_root;
};

constexpr int kBorderPreviewMaxSide = 16384;
// Works beside the limit per side: 8000 x 8000 is just allowed, while 10000 x 8000 is refused
// although both sides are short enough.
constexpr qint64 kBorderPreviewMaxPixels = 64000000;

const QString kBorderTooLarge = QStringLiteral("Dieser Bildbereich ist zu groß für die Vorschau in der Rahmenkonfiguration.");

} // namespace

TFraPluginKonfigurationBorderController::TFraPluginKonfigurationBorderController(
    const TPluginProduktKategorie *category, const TPluginProjektDefinition &definition,
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts, int pageIndex, ST side,
    TPluginProjektPageLayoutImageArea *imageArea, TFraLayoutEditor *editor)
    : Category(category), Definition(definition), PageLayouts(pageLayouts), PageIndex(pageIndex), Side(side),
      Editor(editor), ImageArea(imageArea)
{
    // The fallback for a run without application settings or with a screen size of zero.
    Resolution = TScreenResolution::CreateSize(1920, 1080);
    if (TApplicationSettings::HasInstance()) {
        const TScreenResolution &screen = TApplicationSettings::Instance().ScreenResolution;
        if (screen.Width() > 0 && screen.Height() > 0)
            Resolution = screen;
    }
}

TFraPluginKonfigurationBorderController::~TFraPluginKonfigurationBorderController() = default;

void TFraPluginKonfigurationBorderController::PreparePreview(TFrmPluginBorderCustomizeDlg &dialog)
{
    // at throws on a page index outside the layouts instead of reading past the end.
    TPluginProjektPageLayout &page = *PageLayouts.at(static_cast<size_t>(PageIndex));
    Editor->LoadLayout(&page, &Definition, Resolution, true);
    Editor->SetActiveSide(Side);

    // The area to work on: the given one, else the side's first image area.
    if (!ImageArea) {
        // The area found is kept in ImageArea, because ApplyToPage later compares against this
        // very pointer when the target is the selected area.
        for (const auto &area : page.Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (image && !image->IsBackground() && area->OwnerSide == Side) {
                ImageArea = image;
                break;
            }
        }
    }
    if (ImageArea)
        Editor->SelectModelArea(ImageArea);
    auto *editorArea = Editor->GetSelectedImageArea();
    const bool hasImageArea = editorArea && ImageArea && !ImageArea->IsBackground()
        && !dynamic_cast<TPluginImageBackgroundArea *>(editorArea);
    // The code below dereferences both pointers and counts on Validate leaving by exception when
    // the condition is false.
    TGuiValidator::Validate(hasImageArea, nullptr, TMsgDlgType::Warning, QStringLiteral("Diese Seite hat keinen Bildbereich."));

    // The page beneath the area; an area too large for a bitmap ends here.
    const QRect bounds = BorderControllerRect(editorArea->Bounds);
    QImage background;
    try {
        // Bitmaps of the area are drawn several times over: beyond the limit
        // of a picture the station draws they are not even tried.
        if (bounds.width() > kBorderPreviewMaxSide || bounds.height() > kBorderPreviewMaxSide
            || static_cast<qint64>(bounds.width()) * bounds.height() > kBorderPreviewMaxPixels)
            throw std::bad_alloc();
        background = Editor->GetBackgroundBehindSelection();
    } catch (const EAbort &) {
        // Passed on unchanged, so an abort is not reported as an area that is too large.
        throw;
    } catch (const std::exception &e) {
        // The bad_alloc thrown above lands here as well. It is only logged; the null image then
        // leads to the customer's message below.
        LogError(Format("ImageArea out of bounds: %s", ExceptionMessage(e)));
        background = QImage();
    }
    // The size must be equal too, since this bitmap has to line up with the area's own bitmap,
    // which is cut to the same bounds.
    if (background.isNull() || background.size() != bounds.size()) {
        LogError(Format("ImageArea out of bounds (%d x %d)", bounds.width(), bounds.height()));
        TGuiValidator::Validate(false, nullptr, TMsgDlgType::Warning, kBorderTooLarge);
    }
    dialog.BackgroundAreaBitmap = background;

    // The area alone, without border, on the side's text background colour.
    PELVARO_TRY
    {
        TColor fill = 0;
        if (const TPluginProjektPageLayoutSide *side = page.GetSide(ImageArea->OwnerSide))
            fill = side->Background.TextBgColor;
        QImage canvas(bounds.right() + 1, bounds.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull())
            throw std::bad_alloc();
        canvas.fill(SkinValues::ToQColor(fill));
        const TPluginProjektPageLayoutAreaBorder border = editorArea->Border;
        const QRect clip = editorArea->ClipRect;
        editorArea->SetBorder(TPluginProjektPageLayoutAreaBorder());
        editorArea->ClipRect = QRect();
        try {
            // Draws in page coordinates, so the canvas reaches from the page's origin to the
            // area's far corner and the bounds are cut out later. An area at left 100 with a width
            // of 200 needs a canvas 300 wide. Border and clip are cleared for this moment to get
            // the bare content.
            editorArea->Draw(canvas, false, dfContentOnly);
        } catch (...) {
            // The editor goes on using this area, so its border and clip are put back on failure
            // as well as on success.
            editorArea->SetBorder(border);
            editorArea->ClipRect = clip;
            throw;
        }
        editorArea->SetBorder(border);
        editorArea->ClipRect = clip;
        dialog.ImageAreaBitmap = canvas.copy(bounds).convertToFormat(QImage::Format_RGB32);
        dialog.ImageRect = BorderControllerRect(editorArea->GetImageRectInArea()).intersected(QRect(QPoint(), bounds.size()));
    }
    catch (const std::bad_alloc &)
    {
        // Reached also when QImage could not allocate: it reports that by a null image, which is
        // turned into bad_alloc above.
        LogError(QStringLiteral("ImageArea out of bounds"));
        TGuiValidator::Validate(false, nullptr, TMsgDlgType::Warning, kBorderTooLarge);
    }
    PELVARO_RETHROW("%s.GeneratePreviewImage", ClassName());

    dialog.SetId = Category ? Category->BorderSet : QString();
    dialog.ZoomDivisor = Definition.GetPreviewFactor(Resolution, true);
    dialog.Borders = Borders;
    dialog.Initialize();
    // An area that already has a border opens the dialog with its id, colour and parameter;
    // otherwise the dialog keeps its own starting values.
    if (ImageArea->Border.HasBorder()) {
        dialog.SelectBorder(ImageArea->Border.Id);
        dialog.SetColor(ImageArea->Border.Color);
        dialog.SetParameterValue(ImageArea->Border.Parameter);
    }
}

bool TFraPluginKonfigurationBorderController::ShowDialog(QWidget *parent)
{
    if (!Editor)
        throw Exception(Format("%s.ShowDialog: no canvas", ClassName()));
    TFrmPluginBorderCustomizeDlg dialog(parent);
    // The preview is drawn on the canvas at three times its size, full-screen scale.
    const QRect bounds = Editor->GetBoundsRect();
    // Left and top stay, only the size grows: 400 x 300 becomes 1200 x 900. The old bounds are
    // kept for both ways out.
    Editor->SetBounds(bounds.left(), bounds.top(), bounds.width() * 3, bounds.height() * 3);
    bool ok = false;
    try {
        PreparePreview(dialog);
        // A set ShowModal replaces the real modal loop and decides the result.
        ok = ShowModal ? ShowModal(dialog) : dialog.exec() == QDialog::Accepted;
        // Read after a cancel too, so the caller has to look at the returned value before running
        // Execute.
        BorderId = dialog.GetBorderId();
        Color = dialog.GetColor();
        ParameterValue = dialog.GetParameterValue();
        Remove = dialog.IsRemove();
        Target = dialog.GetTarget();
    } catch (...) {
        // The canvas must not stay enlarged when the preparation or the dialog throws.
        Editor->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
        throw;
    }
    Editor->SetBounds(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    return ok;
}

bool TFraPluginKonfigurationBorderController::ApplyToPage(TPluginProjektPageLayout &page, ST side)
{
    // On a double page the selected area may belong to the other side than the one being visited.
    // The side test is dropped then, and the pointer comparison below picks the one area.
    const bool bothSides = Target == btSelectedArea && Definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    bool changed = false;
    for (const auto &area : page.Areas) {
        auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->IsBackground())
            continue;
        if (!bothSides && area->OwnerSide != side)
            continue;
        if (Target == btSelectedArea && image != ImageArea)
            continue;
        if (Remove) {
            // Removing resets id, parameter and colour together, so no remains of the old border
            // are left.
            image->Border.Id.clear();
            image->Border.Parameter.clear();
            image->Border.Color = 0;
        } else {
            image->Border.Id = BorderId;
            image->Border.Parameter = ParameterValue;
            image->Border.Color = Color;
        }
        changed = true;
    }
    return changed;
}

void TFraPluginKonfigurationBorderController::Execute()
{
    if (BorderId.isEmpty() && !Remove)
        throw Exception(QStringLiteral("Input parameters for border processing not set"));
    // Reset before the work, so Done stays false when a page throws.
    Done = false;
    BorderControllerInputBlock block;
    PELVARO_TRY
    {
        std::unique_ptr<TFrmPluginStatus> ownStatus;
        TFrmPluginStatus *status = nullptr;
        const bool wide = Target == btRemaining || Target == btAll;
        if (wide) {
            // A window passed in by the caller is reused; one made here ends with the block, also
            // on an exception.
            if (!Status)
                ownStatus = std::make_unique<TFrmPluginStatus>();
            status = Status ? Status : ownStatus.get();
            status->ShowStatus(QStringLiteral("Rahmen einfügen"), QString());
        }
        const int start = Target == btAll ? 0 : PageIndex;
        const int total = wide ? std::max(1, static_cast<int>(PageLayouts.size()) - start) : 1;
        TPluginProjektPageLayoutIterator pages(Definition, PageLayouts, start, -1);
        int sideCounter = Side != GetFirstSideType(Definition.Sided) ? 1 : 0;
        ST side = Side;
        int done = 0;
        int lastIndex = -1;
        while (TPluginProjektPageLayout *page = pages.Next(sideCounter, side, false, false)) {
            const int index = pages.LayoutIndex();
            // The iterator can return the same layout for each of its sides. It is counted once,
            // because total counts layouts and not sides.
            if (index != lastIndex) {
                ++done;
                lastIndex = index;
            }
            if (status) {
                status->SetStatus(Format("Element %d / %d", done, total));
                // Starting at page index 2 of 10 layouts, total is 8, so the third layout shows
                // 37.5 rounded to 38. The cap keeps the value at 100 or below.
                status->SetProgress(std::min(100, static_cast<int>(std::nearbyint(done * 100.0 / total))));
                // Lets the status window repaint within the loop, while the input block above
                // holds back the user's presses.
                QCoreApplication::processEvents();
            }
            ApplyToPage(*page, side);
            // Reloaded after the change, so OnPageDone receives an editor that holds the page with
            // its new border.
            if (Editor)
                Editor->LoadLayout(page, &Definition, Resolution, false);
            if (OnPageDone)
                OnPageDone(Editor, index);
            // The iterator began at PageIndex and Side, so one step covers a target that is not
            // wide.
            if (!wide)
                break;
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName());
    // Reached only after a full run; a failed one leaves the previous LastTarget.
    LastTarget = Target;
    Done = true;
}

} // namespace pelvaro
