// The design step's pages shown: leafing through them, their pictures in the page
// strip, and the canvas's changes followed (TFraPluginKonfiguration,
// ufrapluginkonfiguration.h).

#include "ufrapluginkonfiguration.h"

#include "gui/skin/ufingertime.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/ubusylook.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorcommandcontroller.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/konfiguration/upluginimagefileimporter.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahlcanvaseditor.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/gui/upluginproduktkombinationnavigator.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "business/settings/uusersettings.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/utimerservice.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDropEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace pelvaro {

// Saves the page being left, then loads the new one into the canvas. An index out of range shows
// nothing; m_editorLoaded is true only after a load that succeeded.
void TFraPluginKonfiguration::ShowPage(int index)
{
    if (!m_editor)
        return;
    // Has to come before m_shownPage and the canvas change, or the edits still held by the canvas
    // would not reach the page they belong to.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    m_editorLoaded = false;
    if (index < 0 || index >= LayoutCount() || m_pages[std::size_t(index)]->IsEmpty()) {
        m_editorController->ShowPage(-1);
        m_editor->SetVisible(false);
        // An empty page still counts as the one shown, though the canvas is hidden; an index out
        // of range does not. With 10 pages, an empty page 3 gives 3, while 12 gives -1.
        m_shownPage = index >= 0 && index < LayoutCount() ? index : -1;
        return;
    }
    // Set before loading, so a page that fails to load is still the current one and leafing goes
    // on from it.
    m_shownPage = index;
    // The page is laid out inside the canvas's rectangle, so the rectangle must be right before
    // the controller loads the page.
    m_editor->SetBoundsRect(pnlLayoutEditor->geometry());
    try {
        m_editorController->ShowPage(index);
        m_editor->SetVisible(true);
        m_editorLoaded = true;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // A page whose pictures cannot be read (a template's background gone)
        // stays in the project untouched; the canvas shows nothing of it.
        LogException(Format("%s.ShowPage(%d)", ClassName(), index), e);
        m_editorController->ShowPage(-1);
        m_editor->SetVisible(false);
    }
}

// The thumbnail is refreshed first because -1 stands for m_shownPage, which is still the page
// being left; after ShowPage it would be the new one. The strip's selection follows last and is
// left alone for a negative index.
void TFraPluginKonfiguration::ShowPageAndSelect(int index)
{
    UpdateEditorThumbnail(-1);
    ShowPage(index);
    if (index >= 0)
        FraPageLst->SelectPage(index);
}

void TFraPluginKonfiguration::GoToRelativePage(int delta)
{
    // Leafing stops at both ends without wrapping: from page 0 a delta of -1 gives -1 and nothing
    // happens. With no page shown (-1), a delta of 1 leads to page 0.
    const int target = m_shownPage + delta;
    if (target < 0 || target >= LayoutCount())
        return;
    ShowPageAndSelect(target);
    // the choice lists offer and mark what the page now shown carries
    if (Services.SyncLayoutChoice)
        Services.SyncLayoutChoice(*this);
    UpdateControlState();
}

// Draws the page from the live canvas if it is the one shown, otherwise from the preview files of
// its sides. An index out of range gives a plain white square, never a null image.
QImage TFraPluginKonfiguration::PagePicture(int index, int size)
{
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (index < 0 || index >= LayoutCount())
        return picture;
    // Only the canvas knows edits not yet saved to the page. Its picture keeps its proportions and
    // so may be smaller than the square; if it is null, the preview files are used instead.
    if (index == m_shownPage && m_editor && GetActiveLayoutEditor()) {
        const QImage shown = m_editor->RenderToBitmap(2);
        if (!shown.isNull())
            return shown.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const TPluginProjektPageLayout &layout = *m_pages[std::size_t(index)];
    QPainter p(&picture);
    int x = 0;
    const int sides = static_cast<int>(layout.Sides.size());
    for (const auto &side : layout.Sides) {
        // The sides share the width equally: at size 200 two sides get 100 x 200 each, the second
        // starting at x = 100. The division drops the remainder, so three sides get 66 each and
        // leave 2 pixels white on the right.
        const QRect cell(x, 0, size / std::max(1, sides), size);
        // Moved on before the file is looked at, so a side without a preview leaves its own place
        // white and the next side does not slide into it.
        x += cell.width();
        const QString file = side->GetPreviewFilename();
        if (file.isEmpty())
            continue;
        QImageReader reader(file);
        // Asks the reader for the cell's size straight away, so a large preview file is not kept
        // in memory at full size. The picture is stretched to the cell without regard to its
        // proportions.
        reader.setScaledSize(cell.size());
        const QImage image = reader.read();
        if (!image.isNull())
            p.drawImage(cell, image);
        if (!side->Enabled)
            p.fillRect(cell, QColor(200, 200, 200));
    }
    return picture;
}

// Draws a page that is not on the visible canvas by loading it into the hidden one. A null image
// means there was nothing to draw or no hidden canvas to draw with.
QImage TFraPluginKonfiguration::RenderPageContent(int index)
{
    if (!m_editor || index < 0 || index >= LayoutCount() || m_pages[std::size_t(index)]->IsEmpty())
        return QImage();
    // The hidden canvas takes the visible one's place first: its page is laid
    // out inside the canvas's rectangle, which may be stale or still empty.
    TFraLayoutEditor *buffer = BufferEditor();
    if (!buffer)
        return QImage();
    // Empties the hidden canvas on every way out, exceptions included. RenderNextContentThumbnail
    // takes areas left in it as a sign that it is in use and would go on waiting.
    const auto release = qScopeGuard([buffer] { buffer->Reset(); });
    m_editorController->LoadBufferPage(index);
    return buffer->RenderToBitmap(dfContentOnly);
}

// Any negative index means the page shown; with no page shown either, nothing happens.
void TFraPluginKonfiguration::UpdateEditorThumbnail(int index)
{
    if (index < 0)
        index = m_shownPage;
    if (index < 0 || index >= LayoutCount())
        return;
    // The strip takes two pictures, one of 200 pixels and one of its own thumbnail size, so the
    // page is drawn twice.
    FraPageLst->SetPagePreview(index, *m_pages[std::size_t(index)], PagePicture(index, 200),
                              PagePicture(index, FraPageLst->ThumbnailSize()));
    // A page with the customer's pictures or texts is drawn with them a
    // moment later; the template's pictures stand in until then.
    if (index != m_shownPage && m_pages[std::size_t(index)]->HasContent())
        QueueContentThumbnail(index);
}

// Each page waits in the queue once at most, however often it is updated before its turn. A timer
// already running is left alone, so a wait for the hidden canvas is not cut short.
void TFraPluginKonfiguration::QueueContentThumbnail(int index)
{
    if (!m_editor)
        return;
    if (std::find(m_thumbnailQueue.begin(), m_thumbnailQueue.end(), index) == m_thumbnailQueue.end())
        m_thumbnailQueue.push_back(index);
    // An interval of 0 lets the event loop deal with what is pending before the drawing starts.
    if (!m_thumbnailTimer->isActive())
        m_thumbnailTimer->start(0);
}

// Draws one queued page per call and starts the timer again for the rest, so a long strip fills up
// while the window still answers the user.
void TFraPluginKonfiguration::RenderNextContentThumbnail()
{
    if (m_thumbnailQueue.empty())
        return;
    // An operation that waits on the event loop with a page in the hidden
    // canvas keeps it until it is done (every user empties it again): the
    // strip looks again a moment later and never takes the page from it.
    TFraLayoutEditor *buffer = m_editorController->Buffer();
    // The page is still in the queue at this point, so nothing is lost by coming back after 20 ms.
    if (buffer && buffer->AreaCount() > 0) {
        m_thumbnailTimer->start(20);
        return;
    }
    const int index = m_thumbnailQueue.front();
    // Taken out before drawing, so a page that fails is not tried again endlessly, and a change
    // made to it from now on can queue it anew.
    m_thumbnailQueue.erase(m_thumbnailQueue.begin());
    try {
        // The page may have gone, or its tile not be there yet (its own
        // update queues it again); the page shown now is drawn by the canvas.
        if (index < 0 || index >= LayoutCount() || index >= FraPageLst->PageCount()) {
            // nothing to draw
        } else if (index == m_shownPage) {
            // This does not put the page back in the queue, as UpdateEditorThumbnail queues only
            // pages other than the one shown.
            if (GetActiveLayoutEditor())
                UpdateEditorThumbnail(index);
        } else if (m_pages[std::size_t(index)]->HasContent()) {
            const QImage page = RenderPageContent(index);
            // With a null image the tile keeps the picture it has.
            if (!page.isNull()) {
                const int thumb = FraPageLst->ThumbnailSize();
                FraPageLst->SetPagePreview(
                    index, *m_pages[std::size_t(index)],
                    page.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                    page.scaled(thumb, thumb, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }
    } catch (const std::exception &e) {
        // The tile keeps the template's picture.
        LogException(Format("%s.RenderNextContentThumbnail(%d)", ClassName(), index), e);
    }
    if (!m_thumbnailQueue.empty())
        m_thumbnailTimer->start(0);
}

// Follows the selection in the page strip to the canvas. A selection must exist; without one it
// raises an exception.
void TFraPluginKonfiguration::ShowSelectedPage()
{
    const int index = FraPageLst->GetSelectedIndex();
    if (index < 0)
        throw Exception(QStringLiteral("WorkLayout not found in list"));
    // Nothing to do if the page is already on the canvas, or is empty and so has no canvas to
    // show. A page whose loading failed is neither, as its canvas is hidden, so selecting it again
    // tries once more.
    if (index == m_shownPage && ((m_editor && m_editor->IsVisible()) || m_pages[std::size_t(index)]->IsEmpty()))
        return;
    // Held until the method ends, so the wait cursor also covers the automatic save.
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Must run before ShowPage, while m_shownPage and the canvas still belong to the page being
    // left.
    UpdateEditorThumbnail(-1);
    ShowPage(index);
    if (Services.SyncLayoutChoice)
        Services.SyncLayoutChoice(*this);
    // Comes after the choice lists are in step, since their selection can decide which commands
    // are available.
    UpdateControlState();
    AutoSave(false);
}

void TFraPluginKonfiguration::LayoutEditorActiveSideChange()
{
    PELVARO_TRY
    {
        if (Services.SyncLayoutChoice)
            Services.SyncLayoutChoice(*this);
        UpdateControlState();
    }
    PELVARO_RETHROW("%s.LayoutEditorActiveSideChange", ClassName())
}

// UpdateUsedFiles goes first because it writes the canvas back to the page, so the control state
// is worked out from the page as it now is.
void TFraPluginKonfiguration::EditorContentChanged()
{
    UpdateUsedFiles();
    UpdateControlState();
}

// The editing commands follow every change of the active area, but the file browser follows only
// when the user picked an area that holds an image and the user setting for it is on. A selection
// made by the program therefore does not move the browser.
void TFraPluginKonfiguration::LayoutEditorActiveAreaChange(bool byUser)
{
    PELVARO_TRY
    {
        if (!m_editor)
            return;
        if (PaintBox())
            m_editorCommands->UpdateCommandStates(m_editor->SelectedArea(), GetAdvancedModeSettings());
        const auto *image = dynamic_cast<const TPluginImageArea *>(m_editor->SelectedArea());
        if (!byUser || !image || !image->HasImage() || !m_browser || !TApplicationSettings::HasInstance()
            || !TApplicationSettings::Instance().UserSettings().Plugins.Explorer.ImageSelectionSynchronization)
            return;
        m_browser->SelectFile(image->OriginalFileName);
    }
    PELVARO_RETHROW("%s.LayoutEditorActiveAreaChange", ClassName())
}

// The canvas is saved to its page first; otherwise a picture just placed would not yet be on the
// page when RemoveUnusedFiles looks for files no longer needed.
void TFraPluginKonfiguration::UpdateUsedFiles()
{
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    if (Services.RemoveUnusedFiles)
        Services.RemoveUnusedFiles(*this);
}

void TFraPluginKonfiguration::DoLayoutEditorActiveChange()
{
    PELVARO_TRY
    {
        if (OnLayoutEditorActiveChange)
            OnLayoutEditorActiveChange();
    }
    PELVARO_RETHROW("%s.DoLayoutEditorActiveChange", ClassName())
}

// Copies the grid and spacing values from the canvas into the settings. Without an active canvas,
// or with the advanced mode off, the stored values stay as they were, so switching the mode off
// does not overwrite them.
void TFraPluginKonfiguration::SaveAdvancedModeSettings()
{
    PELVARO_TRY
    {
        TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
        TFraLayoutEditor *editor = GetActiveLayoutEditor();
        if (!mode.Active || !editor)
            return;
        mode.GridActive = editor->RasterSettings.AlignToRaster;
        mode.GridVisible = editor->RasterSettings.DisplayRaster;
        mode.ImageAreaSeparation = editor->AdvancedModeSettings.ImageAreaSeparation;
    }
    PELVARO_RETHROW("%s.SaveAdvancedModeSettings", ClassName())
}

} // namespace pelvaro
