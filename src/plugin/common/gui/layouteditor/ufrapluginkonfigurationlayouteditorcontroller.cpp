/*
 * Runs the layout editor for a list of pages: it owns the page models, shows one of them on a
 * visible canvas for editing and uses a second, hidden canvas to render others. Edits made on the
 * visible canvas reach the model through SaveToLayout, so operations that read the model save
 * first and load the page again after changing it. Applying, copying, pasting and template work go
 * through the functions in Operations, and a result that exceeds the area budget is not kept.
 * Initialize creates the pages, both canvases and the menu wiring and has to run before pages are
 * shown or changed. m_currentPage is a plain pointer into m_pageLayouts, so it is cleared before
 * the pages are destroyed.
 */
#include "ufrapluginkonfigurationlayouteditorcontroller.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/backgrounds/upluginprojektpagelayoutimagepruefer.h"
#include "plugin/common/engine/ukeyboardtools.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ufralayouteditoruserpropertyapplicator.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorproperties.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardexportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardimportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QWidget>

namespace pelvaro {

namespace layouteditorcontroller_detail {

using ST = TPluginProjektPageLayoutSideType;

TLayoutEditorSideSet SidesOfMode(TPluginProjektPageLayoutSideMode mode)
{
    if (mode == TPluginProjektPageLayoutSideMode::smDouble)
        return {ST::stLeft, ST::stRight};
    return {ST::stSingle};
}

// Gives a member of the set SidesOfMode returns for the same mode; template insertion uses it as
// the target on the pages after the current one.
ST FirstSideOfMode(TPluginProjektPageLayoutSideMode mode)
{
    return mode == TPluginProjektPageLayoutSideMode::smDouble ? ST::stLeft : ST::stSingle;
}

// A folder as the file system names it (links resolved), with a trailing
// separator, so "/a/b" never matches "/a/bc".
QString CanonicalFolder(const QString &folder)
{
    // An empty name has to stay empty, because QDir would otherwise resolve it to the current
    // directory.
    if (folder.isEmpty())
        return QString();
    // canonicalFilePath returns an empty string for a folder that does not exist; the cleaned
    // absolute path then stands in for it.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// Both arguments have to come from CanonicalFolder, since the test relies on the trailing
// separator: "/data/app/" contains "/data/app/pics/" and itself, but not "/data/apple/". An empty
// outer folder contains nothing; without that test every string would start with it.
bool FolderContains(const QString &outer, const QString &inner)
{
    return !outer.isEmpty() && inner.startsWith(outer, Qt::CaseInsensitive);
}

} // namespace layouteditorcontroller_detail

namespace lecd = layouteditorcontroller_detail;

// ------------------------------------------------------------ operations table

namespace layouteditorcontroller_detail {

// Adapts the clipboard copy controller to the interface the operations table hands out. It is
// built on the clipboard page, so the editor controller releases this object before that page.
class TClipboardCopy : public ILayoutEditorClipboardCopy
{
public:
    explicit TClipboardCopy(TPluginProjektPageLayout &clipboardPage) : m_copy(clipboardPage) {}
    void Execute(const TPluginProjektPageLayout &source, bool keepContent) override
    {
        m_copy.Execute(source, keepContent);
    }
    void CheckImageFiles() override { m_copy.CheckImageFiles(); }

private:
    TPluginProjektPageLayoutClipboardCopyController m_copy;
};

} // namespace layouteditorcontroller_detail

int TLayoutEditorPageOperations::GetDisabledSide(int index, int count)
{
    return TPluginProjektPageLayoutApplyController::GetDisabledSide(index, count);
}

// Built on the first call and shared afterwards. The reference is not const, so a function
// replaced in this object is replaced for everyone who reads it later.
TLayoutEditorPageOperations &TLayoutEditorPageOperations::Default()
{
    static TLayoutEditorPageOperations operations = [] {
        TLayoutEditorPageOperations o;
        o.Apply = [](const TPluginProjektPageLayout &templateLayout, const TPluginProjektDefinition &definition,
                     int mode, TPluginProjektPageLayout &target, const TLayoutEditorSideSet &sides, int disabledSide) {
            TPluginProjektPageLayoutApplyController apply;
            // The mode arrives as a plain int, so amKeepContent and amReplace must have the same
            // numbers as the matching values of TPluginProjektApplyMode.
            apply.Execute(templateLayout, definition, static_cast<TPluginProjektApplyMode>(mode), target, sides,
                          disabledSide);
        };
        o.CreateClipboardCopy = [](TPluginProjektPageLayout &clipboardPage) -> std::unique_ptr<ILayoutEditorClipboardCopy> {
            return std::make_unique<layouteditorcontroller_detail::TClipboardCopy>(clipboardPage);
        };
        o.Paste = [](const TPluginProjektDefinition &definition, TPluginProjektPageLayoutSideType clipboardSide,
                     TPluginProjektPageLayout &clipboardPage, TPluginProjektPageLayout &target,
                     TPluginProjektPageLayoutSideType targetSide, int index, int count) {
            TPluginProjektPageLayoutClipboardPasteController paste(definition, clipboardSide, clipboardPage);
            paste.Execute(target, targetSide, index, count);
        };
        o.ExportUserTemplate = [](TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side,
                                  const TPluginProjektDefinition &definition, const QImage &preview) {
            TPluginProjektPageLayoutClipboardExportController save;
            save.Execute(page, side, definition, preview);
            // A member is not moved implicitly on return, so the move is spelled out to hand the
            // template over to the caller.
            return std::move(save.Template);
        };
        o.ImportUserTemplate = [](TPluginProjektPageLayout &clipboardPage, const TPluginProjektDefinition &definition,
                                  const TPluginProjektUserTemplate &userTemplate) {
            TPluginProjektPageLayoutClipboardImportController load(clipboardPage);
            load.Execute(definition, userTemplate);
        };
        return o;
    }();
    return operations;
}

// ------------------------------------------------------------ controller

TFraPluginKonfigurationLayoutEditorController::TFraPluginKonfigurationLayoutEditorController() = default;

// The step number goes into the log to show how far the teardown came. Standard exceptions are
// caught here because one leaving a destructor would end the program.
TFraPluginKonfigurationLayoutEditorController::~TFraPluginKonfigurationLayoutEditorController()
{
    int step = 0;
    try {
        // The canvases go first: they show the pages.
        m_menu.reset();
        step = 1;
        if (m_paintbox) {
            // The press-and-hold filter goes before the canvases, since its callback works on
            // m_active.
            delete m_pressAndHold.data();
            for (TFraLayoutEditor *canvas : {m_active, m_buffer})
                if (canvas)
                    m_paintbox->RemoveControl(canvas);
        }
        m_active = m_buffer = nullptr;
        m_currentPage = nullptr;
        step = 2;
        m_pageLayouts.clear();
        step = 3;
        // The copy object was built on the clipboard page and therefore goes first.
        m_clipboardCopy.reset();
        m_clipboardPage.reset();
    } catch (const std::exception &e) {
        LogError(Format("%s.Destroy(%d): %s", ClassName(), step, ExceptionMessage(e)));
    }
}

// Gives null for an index outside the list, so callers can pass an unchecked index and test the
// result.
TPluginProjektPageLayout *TFraPluginKonfigurationLayoutEditorController::Page(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return m_pageLayouts[static_cast<std::size_t>(index)].get();
}

void TFraPluginKonfigurationLayoutEditorController::Initialize(QWidget *konfiguration, TSkinGuiPaintbox *paintbox,
                                                               TPluginProjektDefinition *definition, int pageCount,
                                                               const QRect &bounds, const QColor &backgroundColor)
{
    m_konfiguration = konfiguration;
    m_paintbox = paintbox;
    m_definition = definition;
    // Index -1 makes CreatePages append.
    CreatePages(pageCount, -1);
    m_buffer = CreateEditor(BufferName, bounds, backgroundColor, false);
    m_active = CreateEditor(ActiveName, bounds, backgroundColor, true);
    // The menu handlers attach to m_active, so both canvases have to exist by now.
    WireMenu();
    // A finger held still on the visible canvas opens its context menu.
    m_pressAndHold = new TPressAndHoldFilter(m_paintbox, [this](QPoint point) {
        if (!m_active || !m_active->IsVisible() || !m_active->GetBoundsRect().contains(point))
            return;
        // A finger held on a handle sizes or turns the area; the menu is for the rest.
        if (m_active->PressTookHandle())
            return;
        // The point arrives in paintbox coordinates and the canvas counts from its own corner:
        // with the canvas at 20, 10 a finger at 120, 60 becomes 100, 50.
        m_active->MouseDown(Qt::RightButton, Qt::NoModifier, point.x() - m_active->Left, point.y() - m_active->Top);
    });
}

// The definition's page class serves as a prototype whose Create makes the new page; without one a
// plain page layout is made. A negative index or one at the end appends, while one inside the list
// inserts in order: index 2 and count 3 fill the places 2, 3 and 4.
void TFraPluginKonfigurationLayoutEditorController::CreatePages(int count, int index)
{
    const TPluginProjektPageLayout *prototype =
        m_definition && m_definition->PageLayoutClass ? m_definition->PageLayoutClass.get() : nullptr;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TPluginProjektPageLayout> page =
            prototype ? prototype->Create() : std::make_unique<TPluginProjektPageLayout>();
        if (index < 0 || index >= PageCount())
            m_pageLayouts.push_back(std::move(page));
        else
            m_pageLayouts.insert(m_pageLayouts.begin() + index + i, std::move(page));
    }
}

// Creates a canvas, adds it to the paintbox and connects its events. The forwarding lambdas test
// the controller's own handlers when the event happens, so those handlers can be set or cleared
// after the canvas was made.
TFraLayoutEditor *TFraPluginKonfigurationLayoutEditorController::CreateEditor(const QString &name,
                                                                              const QRect &bounds,
                                                                              const QColor &backgroundColor,
                                                                              bool visible)
{
    auto *canvas = new TFraLayoutEditor();
    canvas->Name = name;
    m_paintbox->AddControl(canvas, true);
    canvas->BackgroundColor = backgroundColor;
    canvas->OuterFrame = false;
    canvas->OnEditImage = [this](TFraLayoutEditor &) { Guarded("EditImage", [this] { EditImage(); }); };
    canvas->OnEditText = [this](TFraLayoutEditor &) { Guarded("EditText", [this] { EditText(); }); };
    // This event passes only the area, so the canvas is captured to tell the handler which of the
    // two canvases changed.
    canvas->OnImageAreaChange = [this, canvas](TPluginLayoutArea &) {
        if (OnAreaChange)
            OnAreaChange(*canvas);
    };
    canvas->OnAreaDeleted = [this](TFraLayoutEditor &editor) {
        if (OnAreaChange)
            OnAreaChange(editor);
    };
    canvas->OnDrop = [this](TFraLayoutEditor &editor, QObject *source, int x, int y) {
        if (OnDrop)
            OnDrop(editor, source, x, y);
    };
    canvas->OnExternalUndo = [this](TLayoutEditorActionAbstract &) {
        if (OnPagesChanged)
            OnPagesChanged();
    };
    canvas->SetBoundsRect(bounds);
    canvas->SetVisible(visible);
    return canvas;
}

// The boundary between event callbacks and the code that may throw. EAbort ends the action
// silently; another standard exception is logged and, if the application settings exist, shown to
// the customer. The EAbort clause has to stay first, because the clauses are tried in order and
// the general one would catch it if it derives from std::exception.
void TFraPluginKonfigurationLayoutEditorController::Guarded(const char *name, const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
        // the customer was told
    } catch (const std::exception &e) {
        LogException(Format("%s.%s", ClassName(), QString::fromLatin1(name)), e);
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::Instance().HandleException(QStringLiteral("Es ist ein Fehler aufgetreten."), e, 0,
                                                             true);
    }
}

void TFraPluginKonfigurationLayoutEditorController::WireMenu()
{
    m_menu = std::make_unique<TFraLayoutEditorMenuController>();
    TFraLayoutEditorMenuController &menu = *m_menu;
    // Comes before the handlers below, so that what is assigned here afterwards stands, and before
    // the context menu handler is read further down.
    menu.WireCanvas(*m_active);
    menu.ToScreen = [this](int x, int y) {
        return m_paintbox ? m_paintbox->ControlToScreen(x, y, m_active) : QPoint(x, y);
    };
    menu.OnShowProperties = [this] { ShowProperties(); };
    menu.OnCopyLayout = [this] { CopyPage(); };
    menu.OnPasteLayout = [this] { PastePage(); };
    menu.OnSaveLayout = [this] { SavePageAsUserTemplate(); };
    menu.OnApplyRecentLayout = [this] {
        if (OnApplyRecentLayout)
            OnApplyRecentLayout();
    };
    // The menu has already changed its check mark when this runs; the canvas takes over the menu's
    // state, not the other way round.
    menu.OnRasterAlignChanged = [this] { m_active->RasterAlignChanged(m_menu->IsRasterAlign()); };
    menu.OnRasterDisplayChanged = [this] { m_active->RasterDisplayChanged(m_menu->IsRasterDisplay()); };
    menu.OnImageAreaSeparationChanged = [this] {
        m_active->ImageAreaSeparationChanged(m_menu->IsImageAreaSeparation());
    };
    menu.OnAspectRatioChanged = [this] {
        // The numbers follow TFraLayoutEditorAspectRatioSettings, 0 for off up to 3 for square, so
        // the narrowing loses nothing.
        m_active->AspectRatioChanged(static_cast<std::uint8_t>(m_menu->GetAspectRatio()), m_menu->IsPortrait());
    };
    // A menu entry runs inside Qt's event loop: nothing may leave it.
    for (TFraLayoutEditorMenuController::TEvent *event :
         {&menu.OnRotateImageRight, &menu.OnRotateImageLeft, &menu.OnResetArea, &menu.OnRemoveBorder,
          &menu.OnBringAreaToFront, &menu.OnSendAreaToBack, &menu.OnNewImageArea, &menu.OnNewTextArea,
          &menu.OnDuplicateArea, &menu.OnDeleteArea, &menu.OnShowProperties, &menu.OnUndo, &menu.OnCopyLayout,
          &menu.OnPasteLayout, &menu.OnSaveLayout, &menu.OnApplyRecentLayout, &menu.OnRasterAlignChanged,
          &menu.OnRasterDisplayChanged, &menu.OnImageAreaSeparationChanged, &menu.OnAspectRatioChanged}) {
        // The handler is copied before its slot is overwritten. Capturing the slot itself would
        // make the wrapper call itself without end. For the same reason of order, the handlers
        // have to be assigned before this loop: one set later would run unguarded.
        TFraLayoutEditorMenuController::TEvent inner = *event;
        *event = [this, inner] { Guarded("MenuClick", inner); };
    }
    // The check marks show the canvas's own options when the menu opens.
    auto popup = m_active->OnContextMenu;
    // Chains in front of the handler found on the canvas: the check marks are set from the
    // canvas's settings first, then the earlier handler is called with the same position.
    m_active->OnContextMenu = [this, popup](TFraLayoutEditor &editor, int x, int y) {
        m_menu->SetRasterAlign(editor.RasterSettings.AlignToRaster);
        m_menu->SetRasterDisplay(editor.RasterSettings.DisplayRaster);
        m_menu->SetImageAreaSeparation(editor.AdvancedModeSettings.ImageAreaSeparation);
        if (popup)
            popup(editor, x, y);
    };
}

TScreenResolution TFraPluginKonfigurationLayoutEditorController::ScreenResolution() const
{
    if (TApplicationSettings::HasInstance()) {
        const TScreenResolution &resolution = TApplicationSettings::Instance().ScreenResolution;
        // A resolution with no width counts as not yet known, and the skin environment's value is
        // used instead.
        if (resolution.Width() > 0)
            return resolution;
    }
    return SkinEnvironment::ScreenResolution();
}

// The one place where a page goes onto a canvas, so visible and hidden canvas use the same
// resolution and flag. ShowProperties asks for the preview factor with the same two values and
// depends on them staying equal.
void TFraPluginKonfigurationLayoutEditorController::LoadPage(TFraLayoutEditor &canvas, TPluginProjektPageLayout &page)
{
    canvas.LoadLayout(&page, m_definition, ScreenResolution(), false);
}

void TFraPluginKonfigurationLayoutEditorController::UpdateSize(const QRect &bounds)
{
    // The edits are saved while the canvas still has its old size; the page is then loaded again
    // to fit the new one. The buffer gets the same bounds and is emptied, as it is filled afresh
    // whenever it is needed. Before Initialize there is no canvas and nothing happens.
    PELVARO_TRY
    {
        if (!m_active)
            return;
        if (m_currentPage && !m_currentPage->IsEmpty())
            m_active->SaveToLayout();
        m_active->SetBoundsRect(bounds);
        if (m_currentPage && !m_currentPage->IsEmpty()) {
            // Loading rather than stretching makes the canvas build its areas again from the model
            // that was just saved.
            LoadPage(*m_active, *m_currentPage);
            m_active->Redraw(dfEditing);
        }
        m_buffer->SetBoundsRect(bounds);
        m_buffer->Reset();
    }
    PELVARO_RETHROW("%s.UpdateSize", ClassName());
}

// Makes a page current and draws it. It does not save by itself, so edits that are to survive must
// have been written with SaveToLayout before. A negative index, or a list without pages, leaves no
// current page.
void TFraPluginKonfigurationLayoutEditorController::ShowPage(int pageIndex)
{
    m_active->Reset();
    m_currentPage = nullptr;
    if (pageIndex < 0 || m_pageLayouts.empty())
        return;
    // An index past the end falls back to the first page. An empty page still becomes the current
    // one, but is not loaded.
    m_currentPage = Page(pageIndex) ? Page(pageIndex) : Page(0);
    if (m_currentPage->IsEmpty())
        return;
    LoadPage(*m_active, *m_currentPage);
    m_active->Redraw(dfEditing);
    TellRefusedPictures();
}

void TFraPluginKonfigurationLayoutEditorController::TellRefusedPictures()
{
    // The page is on the screen with the words in each refused picture's area;
    // the message names each such picture once while the editor runs.
    QStringList texts;
    for (int i = 0; i < m_active->AreaCount(); ++i) {
        const auto *image = dynamic_cast<const TPluginImageArea *>(m_active->AreaAt(i));
        if (!image || image->Refusal.isEmpty() || !image->HasImage() || m_toldRefusals.contains(image->FileName))
            continue;
        // The file is remembered even when its text is already in the list: two pictures with the
        // same refusal text give one line in the message, and neither is reported again until
        // Reset.
        m_toldRefusals.insert(image->FileName);
        if (!texts.contains(image->Refusal))
            texts << image->Refusal;
    }
    if (!texts.isEmpty())
        MessageDlg(texts.join(QStringLiteral("\n")), TMsgDlgType::Warning, mbOK);
}

// Gives the hidden canvas the bounds of the visible one so that both render pages at the same
// size. Empty bounds are not taken over, and equal ones are not set again.
void TFraPluginKonfigurationLayoutEditorController::PlaceBuffer()
{
    const QRect place = m_active->GetBoundsRect();
    if (!place.isEmpty() && m_buffer->GetBoundsRect() != place)
        m_buffer->SetBoundsRect(place);
}

void TFraPluginKonfigurationLayoutEditorController::LoadBufferPage(int pageIndex)
{
    // Emptied first, so an unknown index or an empty page leaves a blank buffer instead of the
    // page rendered before.
    m_buffer->Reset();
    PlaceBuffer();
    if (TPluginProjektPageLayout *page = Page(pageIndex); page && !page->IsEmpty()) {
        LoadPage(*m_buffer, *page);
        m_buffer->RenderPage(0);
    }
}

// Compares addresses, not contents, and gives -1 when no page is current. Callers that count on
// from the result have to allow for that -1.
int TFraPluginKonfigurationLayoutEditorController::GetPageIndex() const
{
    for (int i = 0; i < PageCount(); ++i)
        if (m_pageLayouts[static_cast<std::size_t>(i)].get() == m_currentPage)
            return i;
    return -1;
}

void TFraPluginKonfigurationLayoutEditorController::Reset()
{
    int step = 0;
    // Forgetting the names here lets a picture refused before be reported once more when it turns
    // up in newly loaded pages.
    m_toldRefusals.clear(); // the pages go: what they held may be named again
    try {
        m_active->Reset();
        m_currentPage = nullptr;
        step = 1;
        m_buffer->Reset();
        step = 2;
        // The page objects stay in the list and only their content is cleared. The step tells
        // where it failed: it starts at 2 and grows by one for each cleared page, so step 5 in the
        // message means the fourth page.
        for (auto &page : m_pageLayouts) {
            page->Clear();
            ++step;
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Reset (DebugFortschritt %d)", e, ClassName(), step);
    }
}

void TFraPluginKonfigurationLayoutEditorController::GoToRelativePage(int delta)
{
    // With no current page the index is -1, so a delta of 1 leads to the first page. The change
    // goes through the page list, not through ShowPage, and without a page list nothing happens.
    const int target = GetPageIndex() + delta;
    if (!PageList || target < 0 || target >= PageCount())
        return;
    PageList->SelectPage(target);
    PageList->ClickSelectedPage();
}

namespace {

// Whether the customer put something on the page: a picture, or a text or a
// frame other than the template layout of its side brings. What the template
// itself shows (a cover's title text) is no content of the customer's; an
// area whose template layout is not known counts as the customer's.
bool HasCustomersContent(const TPluginProjektPageLayout &page, const TPluginProjektDefinition *definition)
{
    for (const auto &area : page.Areas) {
        if (!area->HasContent())
            continue;
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        const auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get());
        // Background pictures say nothing about the customer's work, and neither do areas that are
        // neither picture nor text.
        if ((image && image->IsBackground()) || (!image && !text))
            continue;
        // A picture file decides at once; from here on only texts and pictures without a file,
        // such as frames, are compared with the template.
        if (image && !image->FileName.isEmpty())
            return true;
        const TPluginProjektPageLayoutSide *side = nullptr;
        for (const auto &s : page.Sides)
            if (s->SideType == area->OwnerSide)
                side = s.get();
        // Stays null when the area's side is not found, when the side came from a user template or
        // when its layout id is unknown. In these cases there is nothing to compare with and the
        // area counts as content.
        const TPluginProjektPageLayout *own =
            side && definition && side->UserTemplateId.isEmpty() ? definition->FindPageLayout(side->LayoutId) : nullptr;
        if (!own)
            return true;
        // One equal area anywhere in the template is enough; the position is not compared. A text
        // that matches a template text exactly is no content, while one changed letter makes it
        // the customer's.
        bool fromTemplate = false;
        for (const auto &mine : own->Areas) {
            if (text)
                if (const auto *t = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(mine.get()))
                    fromTemplate = fromTemplate || t->Text == text->Text;
            if (image)
                if (const auto *i = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(mine.get()))
                    fromTemplate = fromTemplate || i->Border.IsEqual(image->Border);
        }
        if (!fromTemplate)
            return true;
    }
    return false;
}

} // namespace

// Looks at the page models alone. Edits that are still on the canvas count only after SaveToLayout
// has written them.
bool TFraPluginKonfigurationLayoutEditorController::IsProjectEmpty() const
{
    for (const auto &page : m_pageLayouts)
        if (HasCustomersContent(*page, m_definition))
            return false;
    return true;
}

void TFraPluginKonfigurationLayoutEditorController::ToggleAdvancedMode(bool imageAreaSeparation)
{
    // Switching the mode and applying it to the areas are separate calls on the canvas; the redraw
    // comes last to show the result of both.
    m_active->ToggleAdvancedMode(imageAreaSeparation);
    m_active->ApplyAdvancedMode();
    m_active->Redraw(dfEditing);
}

void TFraPluginKonfigurationLayoutEditorController::SetPreviewMode(bool value) { m_active->SetPreviewMode(value); }

void TFraPluginKonfigurationLayoutEditorController::SetRasterOptions(bool display, bool align)
{
    m_active->SetRasterOptions(display, align);
}

// ------------------------------------------------------------ thumbnails

void TFraPluginKonfigurationLayoutEditorController::UpdateEditorThumbnail(int pageIndex)
{
    // Renders a page once and makes both the thumbnail and the larger preview from that picture.
    // Index -1 stands for the current page, and an index without a page is ignored.
    PELVARO_TRY
    {
        const int index = pageIndex == -1 ? GetPageIndex() : pageIndex;
        TPluginProjektPageLayout *page = Page(index);
        if (!page)
            return;
        QImage picture;
        if (page == m_currentPage && !page->IsEmpty()) {
            // The visible canvas already holds this page along with edits not yet saved, so it is
            // rendered directly, without a detour through the model.
            picture = m_active->RenderToBitmap(0);
        } else if (!page->IsEmpty()) {
            // Other pages go through the buffer, which leaves the visible canvas and its selection
            // alone. It is emptied again afterwards so that it does not hold on to the page.
            m_buffer->Reset();
            PlaceBuffer();
            LoadPage(*m_buffer, *page);
            picture = m_buffer->RenderToBitmap(0);
            m_buffer->Reset();
        }
        QImage thumbnail, preview;
        if (picture.isNull()) {
            // An empty page: a white tile.
            thumbnail = QImage(ThumbnailSize, ThumbnailSize, QImage::Format_RGB32);
            thumbnail.fill(Qt::white);
            preview = QImage(PreviewSize, PreviewSize, QImage::Format_RGB32);
            preview.fill(Qt::white);
        } else {
            TImageThumbnailer::MakeThumbFromBitmap(picture, &thumbnail, ThumbnailSize, ThumbnailSize, true, Qt::white,
                                                   false, true);
            TImageThumbnailer::MakeThumbFromBitmap(picture, &preview, PreviewSize, PreviewSize, true, Qt::white,
                                                   false, true);
        }
        if (PageList)
            PageList->SetPagePreview(index, *page, preview, thumbnail);
    }
    PELVARO_RETHROW("%s.UpdateEditorThumbnail(%d)", ClassName(), pageIndex);
}

void TFraPluginKonfigurationLayoutEditorController::UpdateEditorThumbnails(bool fromCurrentPage)
{
    const int current = GetPageIndex();
    // Without a current page the loop starts at the first page even if only the pages from the
    // current one were asked for.
    for (int i = fromCurrentPage && current >= 0 ? current : 0; i < PageCount(); ++i)
        UpdateEditorThumbnail(i);
}

// ------------------------------------------------------------ layouts

void TFraPluginKonfigurationLayoutEditorController::CheckTemplateFiles(const TPluginProjektPageLayout &templateLayout,
                                                                       const TPluginProjektDefinition &definition,
                                                                       int pageCount)
{
    // Called before a layout is applied to the first page, so a template with missing files fails
    // as a whole rather than after some pages were changed. The message lists the missing files.
    TPluginProjektpageLayoutImagePruefer checker;
    checker.Execute(templateLayout, definition, false, pageCount);
    if (!checker.MissingFiles.isEmpty())
        throw Exception(QStringLiteral("Der Hintergrund kann nicht ausgewählt werden. \r\nDie Dateien der Vorlage sind "
                                       "nicht vollständig.\r\n\r\n") +
                        checker.MissingFiles.join(QStringLiteral("\r\n")));
}

void TFraPluginKonfigurationLayoutEditorController::ChangeLayout(const TPluginProjektPageLayout &templateLayout,
                                                                 const TLayoutEditorSideSet &sides,
                                                                 TPluginProjektPageLayoutSideType activeSide,
                                                                 TPagesOfInterest pagesOfInterest, bool keepContent,
                                                                 const TProgress &progress)
{
    using POI = TPagesOfInterest;
    // The automatic choice has to be resolved by the caller; the page filter below knows only the
    // three concrete values.
    if (pagesOfInterest == POI::poiAutomatic)
        throw Exception(Format("Invalid PagesOfInterest poiAutomatic in method %s.ChangeLayout", ClassName()));
    CheckTemplateFiles(templateLayout, *m_definition, PageCount());
    if (!Operations.Apply)
        throw Exception(Format("%s.ChangeLayout: no apply operation", ClassName()));
    const int current = GetPageIndex();
    const int count = PageCount();
    // What the customer placed on the shown page reaches the model first.
    if (m_currentPage && !m_currentPage->IsEmpty())
        m_active->SaveToLayout();
    const bool templateDouble = templateLayout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
    // Picks the pages by index and then asks PageKinds, if set, whether the page takes this
    // layout. With no current page, current is -1: the current-page choice then matches nothing,
    // and current-and-following matches all indexes.
    const auto wanted = [&](int i) {
        return (pagesOfInterest == POI::poiAll || (pagesOfInterest == POI::poiCurrentPage && i == current) ||
                (pagesOfInterest == POI::poiCurrentAndFollowing && i >= current)) &&
            (!PageKinds || !m_definition || PageKinds->PageTakesLayout(*m_definition, templateLayout, i));
    };
    // Counted ahead because the progress callback needs the total from its first call on.
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += wanted(i) ? 1 : 0;
    int position = 0;
    // A page the layout would leave past the budget its load applies keeps its own.
    std::optional<TAreaBudgetFault> refused;
    for (int i = 0; i < count; ++i) {
        if (!wanted(i))
            continue;
        TPluginProjektPageLayout &page = *m_pageLayouts[static_cast<std::size_t>(i)];
        // A double template never goes onto a spread that has a side locked.
        if (templateDouble && page.GetSided() == TPluginProjektPageLayoutSideMode::smDouble && page.HasDisabledSide())
            continue;
        if (progress)
            progress(std::min(++position, std::max(total, 1)), total);
        TLayoutEditorSideSet changed = sides;
        // Sides named by the caller apply to each page; an empty set lets the page choice decide.
        // With the right side active and current-and-following chosen, the current spread changes
        // on its right side only and the later ones on both sides.
        if (changed.empty()) {
            if (pagesOfInterest == POI::poiCurrentPage ||
                (pagesOfInterest == POI::poiCurrentAndFollowing && i == current &&
                 activeSide == TPluginProjektPageLayoutSideType::stRight))
                changed = {activeSide};
            else
                changed = lecd::SidesOfMode(m_definition->Sided);
        }
        const int disabled = TLayoutEditorPageOperations::GetDisabledSide(i, count);
        // The layout is applied to a copy, so the page stays as it was if the operation throws or
        // the result exceeds the budget.
        std::unique_ptr<TPluginProjektPageLayout> copy = page.Create();
        copy->Assign(page);
        Operations.Apply(templateLayout, *m_definition,
                         keepContent ? TLayoutEditorPageOperations::amKeepContent
                                     : TLayoutEditorPageOperations::amReplace,
                         *copy, changed, disabled);
        // Measured in the definition's page size. A refused page does not stop the others; the
        // last fault is kept for the message after the loop.
        if (const auto fault = AreaBudgetFault(*copy, m_definition->Width, m_definition->Height)) {
            refused = fault;
            continue;
        }
        // Copies the content into the existing page object instead of swapping the object, so
        // m_currentPage and other pointers to the page stay valid.
        page.Assign(*copy);
        if (OnLayoutChanged)
            OnLayoutChanged(page);
        // Only the current page is on the visible canvas, so only it is loaded and redrawn. The
        // image sizes are reapplied after loading, when the canvas has the new areas.
        if (&page == m_currentPage) {
            LoadPage(*m_active, page);
            m_active->ReapplyImageSizes();
            m_active->Redraw(dfEditing);
        }
        UpdateEditorThumbnail(i);
    }
    // Told once after the loop, so several refused pages give a single message.
    if (refused)
        m_active->TellRefused(NoRoomForLayout, *refused);
}

// Demands a current, non-empty page whose active side exists and is enabled. Callers use
// m_currentPage without a further test afterwards and so depend on Validate not returning when
// this fails.
void TFraPluginKonfigurationLayoutEditorController::RequireActiveSideEnabled(const QString &message) const
{
    const TPluginProjektPageLayoutSide *side =
        m_currentPage && !m_currentPage->IsEmpty() ? m_currentPage->GetSide(m_active->ActiveSide()) : nullptr;
    TGuiValidator::Validate(side && side->Enabled, nullptr, TMsgDlgType::Information, message);
}

// Checks whichever sides the page has, so for a single page it is the state of its one side.
bool TFraPluginKonfigurationLayoutEditorController::BothSidesEnabled(const TPluginProjektPageLayout &page) const
{
    for (const auto &side : page.Sides)
        if (!side->Enabled)
            return false;
    return true;
}

void TFraPluginKonfigurationLayoutEditorController::ReloadCurrentPage(bool fireSideChange)
{
    LoadPage(*m_active, *m_currentPage);
    m_active->Redraw(dfEditing);
    // The handler is called by hand, because the active side's number may be the same as before
    // while its content is new.
    if (fireSideChange && m_active->OnActiveSideChange)
        m_active->OnActiveSideChange(*m_active);
}

// Takes a copy of the page, runs the change on the page itself and assigns the copy back if the
// result exceeds the budget. An empty result means the change was kept. Only this page is
// restored, so the change should not alter other state. After a fault the caller has to load the
// page again if a canvas shows it.
std::optional<TAreaBudgetFault> TFraPluginKonfigurationLayoutEditorController::ChangeWithinBudget(
    TPluginProjektPageLayout &page, const std::function<void()> &change) const
{
    std::unique_ptr<TPluginProjektPageLayout> before = page.Create();
    before->Assign(page);
    change();
    std::optional<TAreaBudgetFault> fault = AreaBudgetFault(page, m_definition->Width, m_definition->Height);
    if (fault)
        page.Assign(*before);
    return fault;
}

void TFraPluginKonfigurationLayoutEditorController::CopyPage()
{
    RequireActiveSideEnabled(QStringLiteral("Eine gesperrte Seite kann nicht als Vorlage benutzt werden werden."));
    if (!Operations.CreateClipboardCopy)
        throw Exception(Format("%s.CopyPage: no clipboard", ClassName()));
    // The copy is taken from the model, so the latest edits have to be there first.
    m_active->SaveToLayout();
    // The old copy object goes before the clipboard page it was built on is replaced in the next
    // line.
    m_clipboardCopy.reset();
    m_clipboardPage = m_currentPage->Create();
    // Remembered because the active side may be another one when the page is pasted; PastePage
    // takes the layout from this side.
    m_clipboardSide = m_active->ActiveSide();
    m_clipboardCopy = Operations.CreateClipboardCopy(*m_clipboardPage);
    m_clipboardCopy->Execute(*m_currentPage, false);
}

void TFraPluginKonfigurationLayoutEditorController::PastePage()
{
    const QString locked = QStringLiteral("Auf eine gesperrte Seite kann kein Layout eingefügt werden.");
    // All checks come before the first change, so a refused paste leaves page and clipboard as
    // they were.
    TGuiValidator::Validate(m_clipboardPage != nullptr, nullptr, TMsgDlgType::Information,
                            QStringLiteral("Es befindet sich keine Seite in der Ablage."));
    RequireActiveSideEnabled(locked);
    const TPluginProjektPageLayoutSide *copied = m_clipboardPage->GetSide(m_clipboardSide);
    const TPluginProjektPageLayout *layout = m_definition->FindPageLayout(copied->LayoutId);
    // A layout that spans both sides needs both enabled, even if the active one is. When the
    // definition does not know the layout id, this check is passed and only the active side's
    // state counts.
    TGuiValidator::Validate(!(layout && layout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble) ||
                                BothSidesEnabled(*m_currentPage),
                            nullptr, TMsgDlgType::Information, locked);
    if (!Operations.Paste)
        throw Exception(Format("%s.PastePage: no paste operation", ClassName()));
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Saved before ChangeWithinBudget takes its copy; otherwise a refused paste would put the page
    // back without the latest edits.
    m_active->SaveToLayout();
    if (m_clipboardCopy)
        m_clipboardCopy->CheckImageFiles();
    // The index is read once and serves both the paste operation and the thumbnail afterwards.
    const int current = GetPageIndex();
    const std::optional<TAreaBudgetFault> fault = ChangeWithinBudget(*m_currentPage, [&] {
        Operations.Paste(*m_definition, m_clipboardSide, *m_clipboardPage, *m_currentPage, m_active->ActiveSide(),
                         current, PageCount());
    });
    if (fault) {
        ReloadCurrentPage(true); // the page's areas were put back as they were
        m_active->TellRefused(NoRoomForLayout, *fault);
        return;
    }
    if (OnLayoutChanged)
        OnLayoutChanged(*m_currentPage);
    ReloadCurrentPage(true);
    UpdateEditorThumbnail(current);
    if (OnPagePasted)
        OnPagePasted();
}

void TFraPluginKonfigurationLayoutEditorController::SavePageAsUserTemplate()
{
    RequireActiveSideEnabled(QStringLiteral("Eine gesperrte Seite kann nicht als Vorlage gespeichert werden."));
    if (!Operations.CreateClipboardCopy || !Operations.ExportUserTemplate)
        throw Exception(Format("%s.SavePageAsUserTemplate: no user templates", ClassName()));
    // Both the template and its preview come from the model, which therefore needs the canvas's
    // edits first.
    m_active->SaveToLayout();
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    std::unique_ptr<TPluginProjektPageLayout> copy = m_currentPage->Create();
    // The clipboard copy is used on a local page here, so what the customer copied with CopyPage
    // stays in the clipboard. The temporary copy object lives until the end of this statement.
    Operations.CreateClipboardCopy(*copy)->Execute(*m_currentPage, false);
    m_buffer->Reset();
    // The preview is rendered from the copy on the hidden canvas, so it shows what the template
    // will hold and leaves the visible page alone.
    LoadPage(*m_buffer, *copy);
    const QImage preview = m_buffer->RenderToBitmap(0);
    // The copy is a local object that is destroyed when the method ends, so the buffer must let go
    // of it here.
    m_buffer->Reset();
    std::unique_ptr<TPluginProjektUserTemplate> made =
        Operations.ExportUserTemplate(*copy, m_active->ActiveSide(), *m_definition, preview);
    if (made && OnUserTemplateSaved)
        OnUserTemplateSaved(*made);
}

void TFraPluginKonfigurationLayoutEditorController::InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate,
                                                                       bool forFollowingPages,
                                                                       const TProgress &progress)
{
    // Works like a paste whose source is a template: the template is loaded into the page
    // clipboard, and the paste operation then brings it to the current page and, if asked, to the
    // ones after it. Each page is held to the budget by itself, so one refusal does not undo the
    // others.
    const QString locked = QStringLiteral("Auf eine gesperrte Seite kann kein Layout eingefügt werden.");
    RequireActiveSideEnabled(locked);
    if (!Operations.ImportUserTemplate || !Operations.Paste)
        throw Exception(Format("%s.InsertUserTemplate: no user templates", ClassName()));
    m_active->SaveToLayout();
    // The page clipboard serves as the workspace, so a page copied before is given up here.
    m_clipboardCopy.reset();
    m_clipboardPage = m_currentPage->Create();
    m_clipboardSide = userTemplate.Side;
    // The page clipboard is empty afterwards, whatever happens.
    struct ClearClipboard
    {
        TFraPluginKonfigurationLayoutEditorController &c;
        // Runs on each way out, also when a check or operation below throws. The copy object again
        // goes before its page.
        ~ClearClipboard()
        {
            c.m_clipboardCopy.reset();
            c.m_clipboardPage.reset();
        }
    } clear{*this};
    Operations.ImportUserTemplate(*m_clipboardPage, *m_definition, userTemplate);
    // The side's layout id can only be read now, because the import has just filled the clipboard
    // page.
    const TPluginProjektPageLayoutSide *copied = m_clipboardPage->GetSide(m_clipboardSide);
    const TPluginProjektPageLayout *layout = m_definition->FindPageLayout(copied->LayoutId);
    const bool templateDouble = layout && layout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
    TGuiValidator::Validate(!templateDouble || BothSidesEnabled(*m_currentPage), nullptr, TMsgDlgType::Information,
                            locked);
    const QString name = userTemplate.GetName();
    const int current = GetPageIndex();
    const int count = PageCount();
    const auto firstSide = lecd::FirstSideOfMode(m_definition->Sided);
    std::optional<TAreaBudgetFault> refused;
    for (int i = current; i < count; ++i) {
        TPluginProjektPageLayout &page = *m_pageLayouts[static_cast<std::size_t>(i)];
        // Without forFollowingPages only the current page passes. A double-sided template also
        // skips spreads with a disabled side, since it would need both.
        if (!(forFollowingPages || i == current) || (page.HasDisabledSide() && templateDouble))
            continue;
        if (progress)
            progress(i - current + 1, count - current);
        // The current page takes the template on the side the customer is working on; later pages
        // start with their first side.
        const auto target = i == current ? m_active->ActiveSide() : firstSide;
        const std::optional<TAreaBudgetFault> fault = ChangeWithinBudget(page, [&] {
            Operations.Paste(*m_definition, m_clipboardSide, *m_clipboardPage, page, target, i, count);
            // The name marks the side as coming from a user template. HasCustomersContent reads
            // this and no longer compares such a side with the definition's layouts.
            page.GetSide(target)->UserTemplateId = name;
            // A one-sided template fills both sides of a spread when it goes to the following
            // pages. The second paste needs a double-sided project and page, an enabled right side
            // and the left side as the first target. If the current spread has its right side
            // active, its left side is thus left alone.
            if (forFollowingPages && m_definition->Sided == TPluginProjektPageLayoutSideMode::smDouble &&
                target == firstSide && !templateDouble &&
                page.GetSided() == TPluginProjektPageLayoutSideMode::smDouble &&
                page.GetSide(lecd::ST::stRight)->Enabled) {
                Operations.Paste(*m_definition, m_clipboardSide, *m_clipboardPage, page, lecd::ST::stRight, i, count);
                page.GetSide(lecd::ST::stRight)->UserTemplateId = name;
            }
        });
        // The thumbnail and OnLayoutChanged are passed over for a refused page, because its
        // content is the same as before.
        if (fault) {
            refused = fault;
            if (&page == m_currentPage)
                ReloadCurrentPage(true); // the page's areas were put back as they were
            continue;
        }
        if (OnLayoutChanged)
            OnLayoutChanged(page);
        if (&page == m_currentPage)
            ReloadCurrentPage(true);
        UpdateEditorThumbnail(i);
    }
    // Fired once for the whole run, after the single pages were reported through OnLayoutChanged.
    if (OnPagesChanged)
        OnPagesChanged();
    if (refused)
        m_active->TellRefused(NoRoomForLayout, *refused);
}

// ------------------------------------------------------------ the selected area

QString TFraPluginKonfigurationLayoutEditorController::ProgramFolder() const
{
    // A directory set on the controller wins over the application's. Without either the result is
    // empty, and the folder check in AddImage then finds nothing to refuse.
    if (!ProgramDirectory.isEmpty() || !TApplicationSettings::HasInstance())
        return ProgramDirectory;
    return TApplicationSettings::GetApplicationDirectory();
}

QString TFraPluginKonfigurationLayoutEditorController::WorkingFolder() const
{
    // Same order as in ProgramFolder, but the fallback comes from the settings of the user.
    if (!WorkingDirectory.isEmpty() || !TApplicationSettings::HasInstance())
        return WorkingDirectory;
    return TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory();
}

bool TFraPluginKonfigurationLayoutEditorController::ConfirmAdobeRgb(const QString &fileName)
{
    const QString text = QStringLiteral("Das Bild ") + fileName +
                         QStringLiteral(" wurde im AdobeRGB Farbraum gespeichert.\r\n"
                                        "Beim Import kann es zu Farbverfälschungen kommen.\r\n\r\n"
                                        "Drücken Sie OK um fortzufahren oder Abbrechen um das Bild \r\n"
                                        "vorher mit einer Bildbearbeitung in den sRGB Farbraum zu konvertieren.");
    // Closing the message in a way other than OK counts as no.
    return MessageDlg(text, TMsgDlgType::Warning, mbOK | mbCancel) == mrOk;
}

bool TFraPluginKonfigurationLayoutEditorController::AddImage(const QString &fileName, QPoint dropPoint,
                                                             const QString &targetDirectory, QString &workingFileName)
{
    // Folders compared as the file system names them: a link or "..", or
    // another letter case, never slips a file past these checks.
    const QString folder = lecd::CanonicalFolder(QFileInfo(fileName).absolutePath());
    TGuiValidator::Validate(!lecd::FolderContains(lecd::CanonicalFolder(ProgramFolder()), folder), nullptr,
                            TMsgDlgType::Warning,
                            QStringLiteral("Das Programmverzeichnis kann nicht als Datenquelle verwendet werden."));
    TGuiValidator::Validate(!lecd::FolderContains(lecd::CanonicalFolder(WorkingFolder()), folder), nullptr,
                            TMsgDlgType::Warning,
                            QStringLiteral("Das Arbeitsverzeichnis kann nicht als Datenquelle benutzt werden."));
    // Without application settings there is no list of supported formats to ask, so the file name
    // is not checked here.
    const bool supported = TApplicationSettings::HasInstance()
                               ? TApplicationSettings::Instance().SystemSettings().IsSupportedFile(fileName)
                               : true;
    TGuiValidator::Validate(supported, nullptr, TMsgDlgType::Warning, QStringLiteral("Ungültiges Bildformat."));

    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // The point 0, 0 is Qt's null point and stands for "no drop position"; the area selected
    // before then stays the target.
    if (!dropPoint.isNull())
        m_active->SelectAreaAt(dropPoint.x(), dropPoint.y(), false);
    TPluginImageArea *image = m_active->GetSelectedImageArea();
    // With no image area selected the cast gives null and the check passes; only a selected
    // background picture is refused.
    TGuiValidator::Validate(!dynamic_cast<TPluginImageBackgroundArea *>(image), nullptr, TMsgDlgType::Information,
                            QStringLiteral("Sie können Ihren individuellen Hintergrund mit der Schaltfläche "
                                           "\"Hintergrund\" verändern."));
    // Outside the advanced mode a picture needs a selected image area. The false result tells the
    // caller that nothing was imported, and it comes before the import so that no working file is
    // left over.
    if (!image && !m_active->AdvancedMode())
        return false;
    if (!ImportImage)
        throw Exception(Format("%s.AddImage: no image importer", ClassName()));
    const QString working = ImportImage(fileName, targetDirectory, [](const QString &name) {
        return ConfirmAdobeRgb(name);
    });
    if (!m_active->AddImageAt(working, fileName, dropPoint.x(), dropPoint.y())) {
        // The import has already produced the working file, so it is removed when the canvas does
        // not take the picture. EAbort then ends the action without an error message where it is
        // caught as in Guarded.
        QFile::remove(working);
        throw EAbort(QStringLiteral("Adding image cancelled by editor"));
    }
    // Set only on success; on the other ways out the caller's string is unchanged.
    workingFileName = working;
    UpdateEditorThumbnail(-1);
    m_active->Redraw(dfEditing);
    return true;
}

namespace {
// A file's content in brief (empty when it cannot be read).
QByteArray FileDigest(const QString &fileName)
{
    // The hash reads from the open file itself, so a large picture is not loaded into memory as a
    // whole. Callers have to treat an empty result as "unknown", not as equal to another empty
    // one.
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}
} // namespace

void TFraPluginKonfigurationLayoutEditorController::EditImage()
{
    TPluginImageArea *image = m_active->GetSelectedImageArea();
    LogDebug(QStringLiteral("Image edit ") + (image ? image->GetFileName() : QString()));
    // Background pictures are left out, as is an area without a picture; without a handler there
    // is no editor to open.
    if (!OnOpenImage || !image || !image->HasImage() || dynamic_cast<TPluginImageBackgroundArea *>(image))
        return;
    const QString fileName = image->GetFileName();
    // Digest, turn, crop and size are noted before the editor opens, because it overwrites the
    // file in place and loading the result sets the area up anew.
    const QByteArray digestBefore = FileDigest(fileName);
    const int rotation = image->ImageRotation;
    const TAreaRect imageRect = image->ImageRect;
    // Read through QImageReader because the size is usually available from the header without
    // decoding the picture. It is invalid for a file that cannot be read.
    const QSize sizeBefore = QImageReader(fileName).size();
    bool saved = false;
    bool effectApplied = false;
    OnOpenImage(fileName, false, saved, effectApplied);
    if (!saved)
        return;
    // Saved as it was: the picture keeps its place, turn and crop.
    if (!effectApplied && !digestBefore.isEmpty() && FileDigest(fileName) == digestBefore)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // The editor wrote the file in place: its old preview no longer shows it.
    m_active->LoadAreaImage(fileName, image->OriginalFileName, image, QString());
    // A picture edited at its own size keeps the turn and crop it was given.
    if (sizeBefore.isValid() && QImageReader(fileName).size() == sizeBefore) {
        // The crop rectangle was taken from the turned picture, so the turn comes before the
        // bounds. Full turns such as 360 or -360 leave remainder 0 and are skipped.
        if (rotation % 360 != 0)
            image->RotateImage(rotation);
        image->SetImageBounds(imageRect);
        // Kept equal to the restored rectangle, so width and height follow its edges, before the
        // frame is synchronised with it.
        image->DisplayedSize = QSize(imageRect.Right - imageRect.Left, imageRect.Bottom - imageRect.Top);
        image->SyncFrame();
    }
    // Switches off the area's automatic correction, the same flag the property dialog sets, once
    // an effect has been written into the file itself.
    if (effectApplied)
        image->Correction = false;
    m_active->Redraw(dfEditing);
}

void TFraPluginKonfigurationLayoutEditorController::EditText()
{
    TPluginTextArea *text = m_active->GetSelectedTextArea();
    // Nothing is opened without a selected text area, or when the toolbox's own checks of the rich
    // edit version or the text length fail.
    if (!text || !TFrmLayoutEditorFontToolbox::CheckRichEditVersion()
        || !TFrmLayoutEditorFontToolbox::CheckTextLength(text->RtfText))
        return;
    m_active->SaveToLayout();
    TFrmLayoutEditorFontToolbox toolbox(m_konfiguration ? m_konfiguration->window() : nullptr);
    // Print pixels per screen pixel: text is laid out at 96 dpi.
    toolbox.SetScaleFactor(m_definition->Dpi / 96.0);
    toolbox.SetTextArea(text);
    // The toolbox is connected to the live area, so text, alignment and attributes are copied out
    // before it runs; after it they could no longer be recovered for the budget check.
    const QString textBefore = text->RtfText;
    const TVerticalAlignment alignmentBefore = text->VerticalAlignment;
    TPluginProjektPageLayoutAreaTextAttributes attributesBefore;
    attributesBefore.Assign(text->TextAttributes);
    if (toolbox.exec() != QDialog::Accepted)
        return;
    // A text the page's texts together could not be laid out with stays as it was.
    if (const std::optional<TAreaBudgetFault> fault = m_active->BudgetFault()) {
        // All three values are put back together before the redraw, so the canvas shows the old
        // text again by the time the message appears.
        text->VerticalAlignment = alignmentBefore;
        text->SetText(textBefore);
        text->TextAttributes.Assign(attributesBefore);
        m_active->Redraw(dfEditing);
        m_active->TellRefused(NoRoomForText, *fault);
        return;
    }
    m_active->Redraw(dfEditing);
}

void TFraPluginKonfigurationLayoutEditorController::ShowProperties()
{
    // The dialog describes the model area, so the positions from the canvas have to be written
    // there first.
    m_active->SaveToLayout();
    TPluginLayoutArea *selected = m_active->SelectedArea();
    TPluginProjektPageLayoutPropertyDeskriptor descriptions;
    if (selected)
        descriptions.DescribeArea(*selected->ModelArea);
    else if (m_currentPage && !m_currentPage->IsEmpty())
        descriptions.DescribePage(*m_currentPage, m_active->ActiveSide(), m_definition);
    else
        return;
    TFrmLayoutEditorProperties dialog(m_konfiguration ? m_konfiguration->window() : nullptr);
    dialog.SetProperties(&descriptions);
    // Page properties are for display only: without a selected area nothing is applied, even when
    // the dialog was confirmed.
    if (dialog.exec() != QDialog::Accepted || !selected)
        return;
    TFraLayoutEditorUserPropertyApplicator applicator;
    // The divisor has to be the one the page was loaded with, hence the same resolution and flag
    // as in LoadPage. With a factor of 4, a typed width of 400 print pixels becomes 100 on the
    // canvas.
    applicator.Apply(*m_active, m_definition->GetPreviewFactor(ScreenResolution(), false), descriptions);
    m_active->Redraw(dfEditing);
}

} // namespace pelvaro
