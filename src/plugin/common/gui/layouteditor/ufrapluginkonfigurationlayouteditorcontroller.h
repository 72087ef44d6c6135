#pragma once

// The pages of the open project and the two editing canvases of the design
// step: "FraLayoutEditorActive" shows the current page, the hidden
// "FraLayoutEditorBuffer" renders other pages for the page strip's thumbnails
// and for template previews. The controller switches pages, applies template
// layouts and user templates to one page or a range of pages, copies and
// pastes pages, keeps the strip's thumbnails up to date, imports dropped
// images and opens the text editor, the property dialog and the station's
// image editor for the selected area. It owns the context menu of the visible
// canvas (with a finger held still as the right button).
//
// The design step creates one controller per workspace:
//   auto c = std::make_unique<TFraPluginKonfigurationLayoutEditorController>();
//   c->PageList = strip;  c->OnLayoutChanged = ...;  c->OnOpenImage = ...;
//   c->Initialize(step, paintBox, &definition, pageCount, bounds, colour);
//   c->ShowPage(0);

#include "upagesofinterest.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ulayouteditorpageoperations.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pelvaro {

class TFraLayoutEditor;
class TFraPluginKonfigurationPageLst;
class TPluginPageKinds;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektUserTemplate;
class TScreenResolution;
class TSkinGuiPaintbox;

class TFraPluginKonfigurationLayoutEditorController
{
public:
    // (position, total) of a long operation; the caller shows it.
    using TProgress = std::function<void(int position, int total)>;
    // The station's image editor: saved is set when the edited file was saved
    // in place, effectApplied when image corrections were applied.
    using TOpenImage = std::function<void(const QString &fileName, bool readOnly, bool &saved, bool &effectApplied)>;
    // Copies a picked file into the target folder (asking confirmAdobeRgb
    // before an Adobe RGB picture goes in unconverted); the working file.
    using TImageImporter = std::function<QString(const QString &fileName, const QString &targetDirectory,
                                                 const std::function<bool(const QString &)> &confirmAdobeRgb)>;

    static inline const QString ActiveName = QStringLiteral("FraLayoutEditorActive");
    static inline const QString BufferName = QStringLiteral("FraLayoutEditorBuffer");
    static constexpr int ThumbnailSize = 43;
    static constexpr int PreviewSize = 200;
    // Told when a layout, a pasted page or a text would leave a page more than its load takes.
    static inline const QString NoRoomForLayout =
        QStringLiteral("Auf dieser Seite ist kein Platz für alle Bereiche dieses Layouts.");
    static inline const QString NoRoomForText = QStringLiteral("Auf dieser Seite ist kein Platz für weiteren Text.");

    TFraPluginKonfigurationLayoutEditorController();
    // Takes both canvases off the paint box; errors are logged and raised again.
    ~TFraPluginKonfigurationLayoutEditorController();
    TFraPluginKonfigurationLayoutEditorController(const TFraPluginKonfigurationLayoutEditorController &) = delete;
    TFraPluginKonfigurationLayoutEditorController &operator=(const TFraPluginKonfigurationLayoutEditorController &) =
        delete;

    QString ClassName() const { return QStringLiteral("TFraPluginKonfigurationLayoutEditorController"); }

    // konfiguration: the design step (parent of the text editor); the paint box
    // takes the two canvases; pageCount empty pages of the definition's class.
    void Initialize(QWidget *konfiguration, TSkinGuiPaintbox *paintbox, TPluginProjektDefinition *definition,
                    int pageCount, const QRect &bounds, const QColor &backgroundColor);
    // count new pages, appended or inserted at index (-1 appends).
    void CreatePages(int count, int index = -1);
    // New bounds for both canvases; the shown page is written back and loaded again.
    void UpdateSize(const QRect &bounds);

    // --- pages ---
    // Beyond the last page: the first; negative: none. A picture on it the
    // station refuses shows why in its area, and is named once in a message.
    void ShowPage(int pageIndex);
    void LoadBufferPage(int pageIndex);
    int GetPageIndex() const;
    // Empties both canvases and clears every page.
    void Reset();
    // Through the page strip (its click shows the page); nothing past either end.
    void GoToRelativePage(int delta);
    void NextPage() { GoToRelativePage(1); }
    void PreviousPage() { GoToRelativePage(-1); }
    bool IsProjectEmpty() const;

    // --- layouts ---
    void ChangeLayout(const TPluginProjektPageLayout &templateLayout, const TLayoutEditorSideSet &sides,
                      TPluginProjektPageLayoutSideType activeSide, TPagesOfInterest pagesOfInterest, bool keepContent,
                      const TProgress &progress = {});
    // Raises the message for the customer when the template's files are incomplete.
    static void CheckTemplateFiles(const TPluginProjektPageLayout &templateLayout,
                                   const TPluginProjektDefinition &definition, int pageCount);
    void CopyPage();
    void PastePage();
    void SavePageAsUserTemplate();
    void InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool forFollowingPages,
                            const TProgress &progress = {});
    bool HasClipboardPage() const { return m_clipboardPage != nullptr; }

    // --- canvas modes ---
    void ToggleAdvancedMode(bool imageAreaSeparation);
    void SetPreviewMode(bool value);
    void SetRasterOptions(bool display, bool align);

    // --- page strip ---
    // -1: the current page.
    void UpdateEditorThumbnail(int pageIndex);
    void UpdateEditorThumbnails(bool fromCurrentPage);

    // --- the selected area ---
    // A picked or dropped file into the area at the canvas point ((0, 0): the
    // selected area); its working copy in targetDirectory. False when no
    // image area takes it; refusals tell the customer and abort.
    bool AddImage(const QString &fileName, QPoint dropPoint, const QString &targetDirectory,
                  QString &workingFileName);
    void EditImage();
    void EditText();
    void ShowProperties();
    // The question before an Adobe RGB picture is taken unconverted; true: go on.
    static bool ConfirmAdobeRgb(const QString &fileName);

    // --- state ---
    TFraLayoutEditor *Active() const { return m_active; }
    TFraLayoutEditor *Buffer() const { return m_buffer; }
    TPluginProjektPageLayout *CurrentPage() const { return m_currentPage; }
    const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &PageLayouts() const { return m_pageLayouts; }
    // The workspace for a host that adds, removes and replaces pages itself:
    // it does so only while no page is shown (ShowPage(-1) first).
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> &Pages() { return m_pageLayouts; }
    TPluginProjektPageLayout *Page(int index) const;
    int PageCount() const { return static_cast<int>(m_pageLayouts.size()); }
    TPluginProjektDefinition *Definition() const { return m_definition; }
    TFraLayoutEditorMenuController *Menu() const { return m_menu.get(); }
    TPressAndHoldFilter *PressAndHold() const { return m_pressAndHold.data(); }
    TPluginProjektPageLayout *ClipboardPage() const { return m_clipboardPage.get(); }

    // Set before Initialize or at any time after.
    TFraPluginKonfigurationPageLst *PageList = nullptr; // not owned
    TLayoutEditorPageOperations Operations = TLayoutEditorPageOperations::Default();
    TImageImporter ImportImage;
    // The folders a picture may not come from; empty: the station's own.
    QString ProgramDirectory;
    QString WorkingDirectory;

    std::function<void(TFraLayoutEditor &)> OnAreaChange;
    std::function<void(TPluginProjektPageLayout &)> OnLayoutChanged;
    // The product's page kinds: a layout chosen for a range of pages goes onto
    // those of them that take it (unset: every page takes it).
    const TPluginPageKinds *PageKinds = nullptr;
    TOpenImage OnOpenImage;
    std::function<void(TFraLayoutEditor &, QObject *source, int x, int y)> OnDrop;
    std::function<void()> OnPagesChanged;
    std::function<void(TPluginProjektUserTemplate &)> OnUserTemplateSaved;
    std::function<void()> OnApplyRecentLayout;
    std::function<void()> OnPagePasted;

private:
    void TellRefusedPictures();
    TFraLayoutEditor *CreateEditor(const QString &name, const QRect &bounds, const QColor &backgroundColor,
                                   bool visible);
    void WireMenu();
    void LoadPage(TFraLayoutEditor &canvas, TPluginProjektPageLayout &page);
    // The hidden canvas takes the visible one's rectangle (its page is laid
    // out inside it; the host moves only the visible canvas).
    void PlaceBuffer();
    TScreenResolution ScreenResolution() const;
    void RequireActiveSideEnabled(const QString &message) const;
    bool BothSidesEnabled(const TPluginProjektPageLayout &page) const;
    void ReloadCurrentPage(bool fireSideChange);
    // Runs the change of the page; a page it leaves past the budget its load
    // applies is put back as it was (its areas are new objects then) and the
    // fault answered.
    std::optional<TAreaBudgetFault> ChangeWithinBudget(TPluginProjektPageLayout &page,
                                                       const std::function<void()> &change) const;
    QString ProgramFolder() const;
    QString WorkingFolder() const;
    // Runs a menu entry: a refusal ends it quietly, other errors are reported.
    void Guarded(const char *name, const std::function<void()> &action);

    QWidget *m_konfiguration = nullptr;
    QPointer<TSkinGuiPaintbox> m_paintbox;
    TPluginProjektDefinition *m_definition = nullptr;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> m_pageLayouts;
    TFraLayoutEditor *m_active = nullptr;
    TPluginProjektPageLayout *m_currentPage = nullptr;
    TFraLayoutEditor *m_buffer = nullptr;
    QSet<QString> m_toldRefusals; // pictures whose refusal a message named
    std::unique_ptr<TPluginProjektPageLayout> m_clipboardPage;
    TPluginProjektPageLayoutSideType m_clipboardSide = TPluginProjektPageLayoutSideType::stSingle;
    std::unique_ptr<ILayoutEditorClipboardCopy> m_clipboardCopy;
    std::unique_ptr<TFraLayoutEditorMenuController> m_menu;
    QPointer<TPressAndHoldFilter> m_pressAndHold; // a child of the paint box
};

} // namespace pelvaro
