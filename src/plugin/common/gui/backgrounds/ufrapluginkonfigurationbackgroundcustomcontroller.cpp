/*
 * Runs one custom background change from the choice to the finished pages. Execute repeats dialog
 * and rendering until a renderer succeeds or the customer cancels, so no page is touched before
 * the pictures exist. It then walks the target pages: the customizer sets up the background areas,
 * the editor loads the page, and ImportInto copies the rendered files into the working folder and
 * ties them to the areas. The rendered files and the sRGB copy are temporary and are deleted after
 * the last page. SetTarget, SetSided and the other presets must be given before Execute.
 */
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcustomcontroller.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufrapluginkonfigurationbackgroundrenderer.h"
#include "plugin/common/backgrounds/upluginprojektpagelayoutbackgroundcustomizer.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"
#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagelibrary.h"
#include "system/image/usrgbprofile.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Tied to a scope, so the cursor is restored on every way out of a render round, exceptions
// included. It is already back to normal when the handler runs and the dialog opens again.
class BackgroundCustomWaitCursor
{
public:
    BackgroundCustomWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BackgroundCustomWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFraPluginKonfigurationBackgroundCustomController::TFraPluginKonfigurationBackgroundCustomController(
    const TPluginProjektDefinition &definition, std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts,
    int pageIndex, ST side, TFraLayoutEditor *editor, TPluginExplorerSelectedFiles *selectedFiles)
    : Definition(definition), PageLayouts(pageLayouts), PageIndex(pageIndex), Side(side), Editor(editor),
      SelectedFiles(selectedFiles)
{
    // Used when there are no application settings or their screen size is not positive.
    Resolution = TScreenResolution::CreateSize(1920, 1080);
    if (TApplicationSettings::HasInstance()) {
        const TScreenResolution &screen = TApplicationSettings::Instance().ScreenResolution;
        if (screen.Width() > 0 && screen.Height() > 0)
            Resolution = screen;
    }
}

TFraPluginKonfigurationBackgroundCustomController::~TFraPluginKonfigurationBackgroundCustomController() = default;

// 0 means the current page only, 2 all pages from the first, and any other value the current page
// and those after it. Writing the Target field directly has no effect, because without TargetSet
// the dialog is not told and its own value overwrites the field.
void TFraPluginKonfigurationBackgroundCustomController::SetTarget(int target)
{
    Target = target;
    TargetSet = true;
}

// 1 stands for double-sided. As with the target, only the flag makes DialogStep pass the value on.
void TFraPluginKonfigurationBackgroundCustomController::SetSided(int sided)
{
    Sided = sided;
    SidedSet = true;
}

QString TFraPluginKonfigurationBackgroundCustomController::Temp() const
{
    return TempDir.isEmpty() ? TPluginApplicationSettings::Instance().GetTempDirectory() : TempDir;
}

// Hands the presets to the dialog, shows it if wanted and reads the result back into Target and
// Sided. With show false the dialog serves only as a holder of values, so both cases go through
// the same getters. False means cancelled, and Target and Sided then keep their old values.
bool TFraPluginKonfigurationBackgroundCustomController::DialogStep(bool show, TFrmPluginBackgroundCustomizeDlg &dialog)
{
    dialog.DoubleAllowed = Definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    dialog.OnImageEdit = OnImageEdit;
    dialog.LastFolder = LastFolder;
    dialog.ThumbnailSize = ThumbnailSize;
    dialog.TempFolder = TempDir;
    if (TargetSet)
        dialog.SetTarget(Target);
    if (SidedSet)
        dialog.SetSided(Sided);
    if (!ImageFile.isEmpty())
        dialog.SetImageFile(ImageFile);
    if (show) {
        const bool ok = ShowModal ? ShowModal(dialog) : dialog.exec() == QDialog::Accepted;
        // Kept even after a cancel, so the folder the customer last browsed is not lost.
        LastFolder = dialog.LastFolder;
        if (!ok)
            return false;
        // What the customer chose holds for the next round.
        ImageFile.clear();
        // Otherwise a further round would overwrite the customer's choice with the old presets. A
        // run that starts without the dialog does not get here in its first round, so if its
        // picture is refused the dialog opens with the presets still in place.
        TargetSet = SidedSet = false;
    }
    dialog.FormShow();
    Target = dialog.GetTarget();
    Sided = dialog.IsDoubleSided() ? 1 : 0;
    // A spread is built from its left side. Starting on the right would begin in the middle of it,
    // so Side itself is moved, and stays moved after the run.
    if (Sided == 1 && Side == ST::stRight)
        Side = ST::stLeft;
    return true;
}

// Returns the file to render from: the original, or a converted copy. The customer's own file is
// not written to.
QString TFraPluginKonfigurationBackgroundCustomController::PrepareSource(const QString &file)
{
    // The picture is recognised by the profile's name among the bytes of the file; a negative
    // result means it was not found.
    if (TFileTools::FindTextInFile(file, QByteArrayLiteral("Adobe RGB (1998)"), true) < 0)
        return file;
    AdobeRgbFiles << QFileInfo(file).fileName();
    bool active = AdobeRgbActive == 1;
    // Only -1 asks the settings, and without a settings instance the answer is no. Conversion also
    // needs a profile file; if either is lacking, the original is used and remembered for the
    // warning at the end.
    if (AdobeRgbActive < 0)
        active = TApplicationSettings::HasInstance() && TApplicationSettings::Instance().UserSettings().AdobeRgb.IsActive();
    const QString profile = ProfileFile.isEmpty() ? TAuftragSenderImageOptimizerThread::ProfilePath() : ProfileFile;
    if (!active || profile.isEmpty()) {
        LogInfo(QStringLiteral("Not converting adobe rgb due to settings / test results"));
        m_unconverted << QFileInfo(file).fileName();
        return file;
    }
    LogInfo(Format("Converting file %s to Colorprofile sRGB.", file));
    ImageLibrary::TDecodedImage image = ImageLibrary::TDecodedImage::Read(file);
    ImageLibrary::ApplyProfileFile(image, profile);
    // The name is fixed apart from the suffix, so "foto.jpg" becomes "bg_custom_srgb.jpg". The
    // path is remembered so that Execute can delete the copy.
    const QString converted = QDir(Temp()).filePath(QStringLiteral("bg_custom_srgb.") + QFileInfo(file).suffix());
    ImageLibrary::SaveImage(image, converted, 95);
    m_converted = converted;
    return converted;
}

// Runs once per area and page, so each page gets an imported file of its own even though the
// picture is the same. The area must belong to the page now loaded in the editor, or the editor
// part is skipped. The picture is placed at 0/0 in the area's full size, since it was rendered for
// the page.
QString TFraPluginKonfigurationBackgroundCustomController::ImportInto(const QString &rendered,
                                                                     TPluginProjektPageLayout &page,
                                                                     TPluginProjektPageLayoutImageArea *area,
                                                                     bool correction, const QString &previous)
{
    PELVARO_TRY
    {
        const QString targetDir = ImageTargetDir.isEmpty()
            ? TPluginApplicationSettings::Instance().GetTempSubDirectory(Definition.ProduktKategorie)
            : ImageTargetDir;
        const QString prefix =
            ImportPrefix.isEmpty() ? TPluginApplicationSettings::Instance().GetPluginImportPrefix() : ImportPrefix;
        QDir().mkpath(targetDir);
        const QString imported = ImportFile
            ? ImportFile(rendered, targetDir, prefix)
            : PluginWorkingImages::CopyToFreeName(rendered, targetDir, prefix, TPluginApplicationSettings::GetDefaultImageExtension());
        area->FileName = imported;
        area->FileNameOriginal = rendered;
        area->Location = TImageLocation::ilTemp;
        area->ImageLeft = 0;
        area->ImageTop = 0;
        area->ImageSize = TImageSize(area->Width, area->Height);
        area->Correction = correction;
        if (Editor) {
            // Without an editor, or if it has no matching image area, the values set above on the
            // layout's area are all that is stored.
            if (auto *editorArea = dynamic_cast<TPluginImageArea *>(Editor->FindArea(area))) {
                Editor->LoadAreaImage(imported, rendered, editorArea, previous);
                editorArea->Correction = correction;
                Editor->SaveToLayout();
                // Set again because SaveToLayout has just written the editor's state back; the
                // layout must end up with the requested value.
                area->Correction = correction;
            }
        }
        (void)page;
        if (SelectedFiles)
            SelectedFiles->Add(m_source, QFileInfo(imported).fileName());
        // The next page shows the same picture: it may take this one's preview.
        // Never the imported picture itself, which the preview would replace.
        return area->GetPreviewFilename();
    }
    PELVARO_RETHROW("%s.ImportImage", ClassName());
}

// False is returned only when the dialog is cancelled, and LastTarget then keeps its former value.
// Failures while pages are being changed leave as exceptions, and pages finished before stay
// changed.
bool TFraPluginKonfigurationBackgroundCustomController::Execute()
{
    TFrmPluginBackgroundCustomizeDlg &dialog = Dialog ? *Dialog : TFrmPluginBackgroundCustomizeDlg::Shared();
    std::unique_ptr<TFrmPluginStatus> ownStatus;
    TFrmPluginStatus *status = Status;
    if (!status) {
        ownStatus = std::make_unique<TFrmPluginStatus>();
        status = ownStatus.get();
    }
    std::unique_ptr<TFraPluginKonfigurationBackgroundAbstractRenderer> renderer;
    // The controller can be run again, so findings of an earlier run must not reach this one's
    // warning or clean-up.
    AdobeRgbFiles.clear();
    m_unconverted.clear();
    m_converted.clear();
    PELVARO_TRY
    {
        TPluginProjektPageLayoutBackgroundCustomizer customizer(Definition);
        int action = 0;
        TColor colour = clNone;
        // Until a renderer produced the background: a picture refused (too
        // small, or the question answered No) brings the dialog again.
        for (int round = 0;; ++round) {
            if (!DialogStep(ShowDialog || round > 0, dialog))
                return false;
            try {
                BackgroundCustomWaitCursor wait;
                action = dialog.GetAction();
                colour = dialog.GetColor();
                // A refused picture from an earlier round must not remain as the source if the
                // customer now picks a colour.
                m_source.clear();
                if (action == baColor) {
                    auto colourRenderer = std::make_unique<TFraPluginKonfigurationBackgroundColorRenderer>();
                    colourRenderer->Color = colour;
                    renderer = std::move(colourRenderer);
                } else if (action == baPicture) {
                    auto fileRenderer = std::make_unique<TFraPluginKonfigurationBackgroundFileRenderer>();
                    m_source = dialog.GetImageFile();
                    fileRenderer->SourceFile = PrepareSource(m_source);
                    renderer = std::move(fileRenderer);
                } else {
                    // Neither colour nor picture: the base renderer still gives the page loop an
                    // object whose Correction, File1 and File2 it can read.
                    renderer = std::make_unique<TFraPluginKonfigurationBackgroundAbstractRenderer>();
                }
                renderer->Correction = dialog.GetCorrection();
                renderer->TempFolder = Temp();
                renderer->OnProgress = [status](int percent) { status->SetProgress(percent); };
                status->ShowStatus(QStringLiteral("Hintergrund ändern"), QStringLiteral("Hintergrund erzeugen"));
                renderer->Execute(Sided == 1, Definition);
                break;
            } catch (const EAbort &) {
                // Hidden first so that the status window does not stand in front of the dialog
                // that the next round opens.
                status->hide();
                continue;
            } catch (const std::exception &e) {
                // Any other failure ends the run. The outer handler adds its own name, so the
                // message shows both Render and Execute.
                throw CreateFmt(QStringLiteral("%s.Render"), e, ClassName());
            }
        }

        status->SetStatus(QStringLiteral("Hintergrund ändern"));
        const bool doubleSided = Sided == 1;
        const int start = Target == 2 ? 0 : PageIndex;
        const int total = Target == 0 ? 1 : std::max(1, static_cast<int>(PageLayouts.size()) - start);
        int sideCounter = 0;
        if (Side != GetFirstSideType(Definition.Sided) && !doubleSided)
            sideCounter = 1;
        TPluginProjektPageLayoutIterator pages(Definition, PageLayouts, start, -1);
        ST side = Side;
        int done = 0;
        QString previous1;
        QString previous2;
        while (TPluginProjektPageLayout *page = pages.Next(sideCounter, side, false, false)) {
            const int index = pages.LayoutIndex();
            ++done;
            // With 12 layouts and PageIndex 4, target 2 starts at 0 and expects 12 elements,
            // target 1 starts at 4 and expects 8, and target 0 expects 1.
            status->SetStatus(Format("Element %d / %d", std::min(done, total), total));
            status->SetProgress(std::min(100, static_cast<int>(std::nearbyint(done * 100.0 / total))));
            QCoreApplication::processEvents();
            // Each call sets Area1 and Area2 anew for this page, and either may be null. They are
            // used up before the next page is fetched.
            customizer.Apply(*page, action, side, doubleSided);
            if (action == baColor) {
                for (auto *area : {customizer.Area1, customizer.Area2})
                    if (area)
                        area->Color = colour;
            }
            page->EqualizeBgColors();
            // Must come before the imports: ImportInto looks for the area in the editor, which
            // finds it only once this page is loaded.
            if (Editor)
                Editor->LoadLayout(page, &Definition, Resolution, false);
            // The first page passes an empty preview name; from the second on, each receives the
            // one returned for the page before. The two areas keep separate chains because they
            // show different files.
            if (customizer.Area1 && !renderer->File1.isEmpty())
                previous1 = ImportInto(renderer->File1, *page, customizer.Area1, renderer->Correction, previous1);
            if (customizer.Area2 && !renderer->File2.isEmpty())
                previous2 = ImportInto(renderer->File2, *page, customizer.Area2, renderer->Correction, previous2);
            // Called after the imports, so the receiver sees the page with its pictures.
            if (OnPageDone)
                OnPageDone(Editor, index);
            if (Target == 0)
                break;
            if (doubleSided && side == ST::stLeft)
                ++sideCounter; // the spread's right side is covered
        }
        renderer->DeleteRenderedFiles();
        if (!m_converted.isEmpty())
            QFile::remove(m_converted);
    }
    catch (const EAbort &)
    {
        // The renderer is null when the run stopped before one was created.
        if (renderer)
            renderer->DeleteRenderedFiles();
        // Passed on unchanged, so that callers can still tell a cancel from an error.
        throw;
    }
    catch (const std::exception &e)
    {
        if (renderer)
            renderer->DeleteRenderedFiles();
        throw CreateFmt(QStringLiteral("%s.Execute"), e, ClassName());
    }
    status->hide();
    // Set only after a complete run, since the caller decides by it whether to keep its undo step.
    LastTarget = Target;
    // Comes last, with the status window gone, and does not alter the result: the background has
    // been applied, only without the colour conversion.
    if (!m_unconverted.isEmpty())
        MessageDlg(TFraPluginKonfigurationAutofillController::AdobeRgbMessage(m_unconverted), TMsgDlgType::Warning, mbOK);
    return true;
}

} // namespace pelvaro
