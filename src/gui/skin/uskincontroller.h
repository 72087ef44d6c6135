#pragma once

// Turns one skin layout file into a working page: sizes the page, renders the
// static parts into one background picture, creates the skin controls the
// layout asks for, positions and styles the page's own controls, binds command
// buttons to the page's command dispatcher, registers visibility conditions and
// hides the page's controls that the layout does not name. Afterwards it
// releases the page's bitmaps while the page is hidden and restores them when
// it is shown again. User-interface thread only.

#include "uskincommand.h"
#include "uskinvalues.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QPainter;
class QWidget;

namespace pelvaro {

class ISkinControlContainer;
class TSkinControlExpressionEvaluator;
class TSkinControlImageMappingRepository;
class TSkinControlOrigDataRepository;
class TSkinGuiButton;
class TSkinGuiControl;
class TSkinGuiControlLinkExtender;
class TSkinGuiImage;
class TSkinGuiLabel;
class TSkinGuiOverlayViewport;
class TSkinGuiPaintbox;
class TSkinGuiStylePanel;
class TSkinImageMap;
class TSkinImageMapStatePath;
class TSkinNode;
class TSkinController;

// A thumbnail list view of a page ("warenkorb" elements configure it).
class ISkinThumbnailView
{
public:
    virtual ~ISkinThumbnailView() = default;
    virtual void SetSkinColumns(int columns) = 0;
    virtual void SetSkinOffsetY(int offsetY) = 0;
    virtual void SetSkinBackground(const QImage &bitmap) = 0;
};

// A tab control built from a "tabControl" element. The tab-control classes
// implement it and register their factory with the controller.
class ISkinTabControl
{
public:
    virtual ~ISkinTabControl() = default;
    virtual QString Name() const = 0;
    virtual QString ToolbarGroup() const = 0;
    virtual bool IsToolbarSticky() const = 0;
    // Connects states, buttons and controls, activates the initial state and
    // opens or closes the toolbar.
    virtual void Initialize() = 0;
    virtual void CloseToolbar() = 0;
    // Makes the state of that name the active one; a missing state raises
    // "State %s does not exist in tabControl %s", wrapped as "%s.ActivateState".
    virtual void ActivateState(const QString &name);
    // The active state's name, empty when none is active.
    virtual QString GetActiveStateName() const { return {}; }
    // Whether one of the states lists a control of that name (ignoring case).
    virtual bool HasStateOfControl(const QString &controlName) const
    {
        Q_UNUSED(controlName);
        return false;
    }
    // Reads the resolution-dependent values again from the tab control's element.
    virtual void ReloadResolutionDependencies(const TSkinNode &element) { Q_UNUSED(element); }
    // A closed slide-in toolbar moves its controls out again, as when it closed
    // (after a re-layout put them back at their layout positions).
    virtual void ReapplyClosedToolbar() {}
    // Called by the tab control when its toolbar opens.
    std::function<void(ISkinTabControl *)> OnToolbarOpening;
};

using TSkinTabControlFactory = std::function<std::unique_ptr<ISkinTabControl>(
    TSkinController &controller, QWidget *page, ISkinControlContainer *container, const TSkinNode &element)>;

// Loads one element of a kind; extra kinds (plug-ins) register their own.
using TSkinElementLoader = std::function<void(TSkinController &controller, const TSkinNode &element)>;

class TSkinController
{
public:
    TSkinController();
    ~TSkinController();
    TSkinController(const TSkinController &) = delete;
    TSkinController &operator=(const TSkinController &) = delete;

    // The folder that layouts are opened from instead of <program>/skin/ (the
    // plug-in build sets its own); empty restores the default.
    static void SetSkinDirectory(const QString &directory);
    static QString DefaultSkinDirectory();
    // The pristine copy of the shipped skin (<skin folder>/default/), where a
    // page takes its layout from when its own cannot be loaded.
    static QString FallbackSkinDirectory();
    // Opens this controller's layouts from the folder instead of the default one
    // (empty: the default).
    void SetLayoutDirectory(const QString &directory) { m_layoutDirectory = directory; }
    static void SetTabControlFactory(TSkinTabControlFactory factory);
    static void RegisterElementKind(const QString &kind, TSkinElementLoader loader);

    void SetOnCommand(TSkinCommandHandler handler);
    void SetCommandDispatcher(ISkinCommandDispatcher *dispatcher);
    // Reads and applies the layout; an empty file name does nothing.
    void ApplySkin(QWidget *page, const QString &fileName);
    // Lays the applied page out again after its container's size or the screen
    // resolution changed: sizes the page (a new background rendering only when
    // the resolution changed), and on a resolution change places the elements
    // anew and closes the closed toolbars again. The same container size twice
    // does nothing. Errors are raised as "TSkinController.AdjustSize".
    void AdjustSize(const QString &fileName);
    // Places every element of an "elements" node at its position for the
    // present resolution; tab controls re-read their toolbar measures.
    void AdjustElementsSize(const TSkinNode &elements);
    // Slides the controls of every closed toolbar out again.
    void ReapplyClosedToolbars();
    void SwapIn();
    // Starts decoding the pictures SwapIn will take in workers, so that work
    // done before it overlaps their decoding.
    void Prefetch() const;
    void SwapOut();
    void ClearSkin();
    void GetControlProperties(const void *control, QStringList &list, bool clear) const;
    void SetCommandState(const QString &command, const QStringList &parameters, const QString &customState,
                         int state);
    int GetCommandState(const QString &command, const QStringList &parameters) const;
    std::vector<TSkinCommand *> FindCommands(const QString &prefix) const;
    // The condition of the property of every button bound to the command (name
    // ignoring case), and-ed starting from the default; the first false ends
    // it. The default when no button is bound.
    bool EvaluateCommandExpression(const QString &command, int property, bool defaultValue) const;
    // Copies Variables to the conditions and applies every visibility condition again.
    void UpdateExpressions();

    TColor BackgroundColor() const { return m_backgroundColor; }
    QStringList Variables;
    QString AppliedResolution() const { return m_appliedResolution; }
    QSize ContainerSize() const { return m_containerSize; }
    bool RenderedIntoBackground() const { return m_rendered; }

    // For element loaders of other units (tab controls, plug-ins).
    QWidget *Page() const { return m_page; }
    TSkinGuiPaintbox *PaintBox() const { return m_paintbox; }
    QString SkinDirectory() const { return m_skinDirectory; }
    QString PageName() const;
    QString MakeElementName();
    // The rectangle of the element's resolution-dependent "position" in the page.
    QRect ElementRect(const TSkinNode &element) const;
    TSkinImageMap *FindImageMap(const QString &name) const;
    TSkinControlExpressionEvaluator &Evaluator() { return *m_evaluator; }
    TSkinControlCommandRepository &Commands() { return *m_commands; }
    TSkinControlImageMappingRepository &Mappings() { return *m_mappings; }
    const std::vector<std::unique_ptr<TSkinImageMap>> &ImageMaps() const { return m_imageMaps; }
    const std::vector<TSkinGuiControl *> &CreatedControls() const { return m_createdControls; }
    const std::vector<std::unique_ptr<ISkinTabControl>> &TabControls() const { return m_tabControls; }
    ISkinTabControl *GetTabControl(const QString &name, bool mayBeMissing) const;
    // The first tab control one of whose states holds the control (by name).
    bool FindTabControlOfControl(const TSkinGuiControl *control, ISkinTabControl *&tabControl) const;
    bool FindTabControlOfControl(const QWidget *control, ISkinTabControl *&tabControl) const;
    bool FindTabControlOfControl(const QString &controlName, ISkinTabControl *&tabControl) const;
    // Adds a control made by an element loader to the paint box and to the
    // controller's own list (each keeps one reference).
    void AddCreatedControl(TSkinGuiControl *control);
    void LoadControlProperties(const TSkinNode &element, const void *control);
    void ApplyVisible(const TSkinNode &element, TSkinGuiControl *skinControl, QWidget *control);

private:
    void OpenSkinFile(const QString &fileName);
    QString GetBackgroundFile(const TSkinNode &root) const;
    void LoadRessources(const TSkinNode &root);
    void RenderBackground(const QString &picture, const TSkinNode &root);
    void ApplySizeFromBackground(const TSkinNode &root, int width, int height);
    void ApplySize(const TSkinNode &root);
    void SetPageBounds(QRect rect, const QString &logText);
    QByteArray BuildBackgroundStream(const QImage &picture, const TSkinNode &root);
    void RenderImage(const TSkinNode &element, QPainter &target, const QRect &targetRect);
    void RenderPanel(const TSkinNode &element, QPainter &target, const QRect &targetRect);
    void ApplyBackgroundColor(const TSkinNode &root);
    void ReadActiveButton(const TSkinNode &root);
    void LoadElements(const TSkinNode &elements);
    void LoadElement(const TSkinNode &element);
    void HideUnreferenced(const QStringList &names);
    void LoadVclControl(const TSkinNode &element);
    void LoadSkinControl(const TSkinNode &element);
    void LoadButton(const TSkinNode &element);
    void LoadImageElement(const TSkinNode &element);
    void LoadLabel(const TSkinNode &element);
    void LoadTimer(const TSkinNode &element);
    void LoadWarenkorb(const TSkinNode &element);
    void LoadTabControl(const TSkinNode &element);
    TSkinGuiStylePanel *LoadStylePanel(const TSkinNode &element, bool add);
    void LoadButtonImages(const QString &path, const std::vector<TSkinImageMapStatePath> &states,
                          TSkinGuiButton *button);
    bool LoadImageFromPath(const QString &path, TSkinGuiImage *image);
    bool LoadImagePart(const QString &path, int width, int height, bool add, QRect &rect, TSkinGuiStylePanel *panel);
    QString RegisterImageFile(const QString &file);
    // Checks a part of a map; on failure fills the reason for the log.
    bool CheckMapPart(const QString &path, int width, int height, TSkinImageMap *&map, QRect &source,
                      QString &reason) const;
    void LogImageFailure(const QString &element, const QString &kind, const QString &path, const QString &reason);
    bool EvaluateExpression(const TSkinNode &element);
    void InitializeTabControls();
    void CloseToolbars();
    void ToolbarGroupChanged(ISkinTabControl *tab);
    TSkinGuiControl *FindSkinButtonFunction(const QString &name) const;
    QSize GetContainerSize() const;
    void UnbindFunctions();

    int m_elementCounter = 0;
    QString m_skinDirectory;
    QString m_layoutDirectory;
    QPointer<QWidget> m_page;
    QPointer<TSkinGuiPaintbox> m_paintbox;
    std::unique_ptr<TSkinControlOrigDataRepository> m_backup;
    std::unique_ptr<TSkinControlExpressionEvaluator> m_evaluator;
    std::unique_ptr<TSkinControlImageMappingRepository> m_mappings;
    std::unique_ptr<TSkinControlCommandRepository> m_commands;
    std::vector<std::pair<QString, const void *>> m_controlProperties;
    std::vector<std::unique_ptr<TSkinImageMap>> m_imageMaps;
    std::vector<TSkinGuiControl *> m_createdControls;
    std::vector<QPointer<TSkinGuiOverlayViewport>> m_viewports;
    std::vector<std::unique_ptr<ISkinTabControl>> m_tabControls;
    std::vector<std::unique_ptr<TSkinGuiControlLinkExtender>> m_linkExtenders;
    // What "function" attributes bound to the page's timers and pictures; a
    // second binding replaces the first, ClearSkin undoes them.
    std::vector<std::pair<QPointer<QObject>, QMetaObject::Connection>> m_timerBindings;
    std::vector<QPointer<QObject>> m_clickForwarders;
    TColor m_frameColor = 0;
    int m_frameWidth = 0;
    int m_roundX = 0;
    int m_roundY = 0;
    TColor m_backgroundColor = 0;
    TColor m_fontColor = 0;
    bool m_rendered = false;
    QString m_appliedResolution;
    QSize m_containerSize;
    std::unique_ptr<TSkinNode> m_layout;
    QString m_layoutPath;
    const TSkinNode *m_currentElement = nullptr;
};

} // namespace pelvaro
