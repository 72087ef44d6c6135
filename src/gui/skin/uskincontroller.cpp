/*
 * Dresses a page widget from a skin layout and undresses it again. Applying reads the layout tree,
 * notes the image maps, paints pictures and panels into one JPEG background where the layout has
 * one, then walks the elements to place the page's own widgets and to create skin controls in its
 * paint box. Controls get their pixels later: they are registered with a mapping repository, which
 * SwapIn fills and SwapOut empties. AdjustSize follows a changed container size once a skin is
 * applied. ClearSkin restores and releases in an order set by the pointers between the lists.
 */
#include "uskincontroller.h"

#include "uskincontrolutils.h"
#include "uskinexpression.h"
#include "uskinguicontrols.h"
#include "uskinguipaintbox.h"
#include "uskinimagemap.h"
#include "uskinlayout.h"
#include "uskinposition.h"
#include "uskintabcontrolfactory.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "system/platform/uscreenresolution.h"

#include <QAbstractSpinBox>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pelvaro {

namespace {

const QString kClass = QStringLiteral("TSkinController");

// One value for all controllers, made on first use, so a static initialiser elsewhere can set it
// before this unit's own globals exist. Empty means that no override is in force.
QString &SkinDirectoryOverride()
{
    static QString d;
    return d;
}

// Starts out with the built-in factory. It may be replaced by an empty function, which
// LoadTabControl tests for before it calls it.
TSkinTabControlFactory &TabFactory()
{
    static TSkinTabControlFactory f = CreateSkinTabControl;
    return f;
}

// Loaders for element kinds beyond the built-in ones, shared by all controllers. The keys are
// lower case, because LoadElement looks them up with the lower-cased element name.
QHash<QString, TSkinElementLoader> &ExtraKinds()
{
    static QHash<QString, TSkinElementLoader> k;
    return k;
}

// An empty directory would come out as "/", the root of the file system, so SetSkinDirectory tests
// for empty text before it calls this.
QString WithDelimiter(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

int ToInt(const QString &text)
{
    return SkinValues::StrToInt32(text);
}

int ToCoordinate(const QString &text)
{
    return SkinValues::StrToCoordinate(text);
}

// Text that is neither center nor right, such as a misspelt word, ends up as Left without an
// error.
TSkinAlignment ParseAlign(const QString &text)
{
    if (text.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return TSkinAlignment::Center;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return TSkinAlignment::Right;
    return TSkinAlignment::Left;
}

// A component of the page by name; names of components ignore case.
QObject *FindPageComponent(QObject *page, const QString &name)
{
    if (!page || name.isEmpty())
        return nullptr;
    // The exact name is tried first, so that of two components whose names differ just in case the
    // right one is taken. The loop below then accepts the first one that matches when case is
    // ignored.
    if (QObject *exact = page->findChild<QObject *>(name))
        return exact;
    for (QObject *o : page->findChildren<QObject *>())
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

// Forwards a press on a picture widget to a skin button's click handler.
class ClickForwarder : public QObject
{
public:
    // The widget is the Qt parent, so the forwarder goes when the widget goes. The handler is a
    // copy made at binding time: a later change of the button's OnClick does not reach it. The
    // sender is a plain pointer, so the forwarder has to be deleted before the button is released,
    // which UnbindFunctions sees to.
    ClickForwarder(QObject *parent, TSkinNotifyEvent handler, TSkinGuiControl *sender)
        : QObject(parent), m_handler(std::move(handler)), m_sender(sender)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_handler) {
            // The handler may clear the skin and with it this forwarder.
            const TSkinNotifyEvent handler = m_handler;
            handler(m_sender);
        }
        // The press is not used up: false lets the widget handle it as well.
        return false;
    }

private:
    TSkinNotifyEvent m_handler;
    TSkinGuiControl *m_sender;
};

// The order is shared with the arrays targets and progressOf in LoadStylePanel, which are read
// with the same index: entry 3, "left", fills ImgLeft and reports step 7. A change here has to be
// made there too.
const QStringList kPanelParts{QStringLiteral("topLeft"),    QStringLiteral("top"),    QStringLiteral("topRight"),
                              QStringLiteral("left"),       QStringLiteral("right"),  QStringLiteral("bottomLeft"),
                              QStringLiteral("bottom"),     QStringLiteral("bottomRight")};

} // namespace

// The four repositories live as long as the controller. ClearSkin empties them but does not
// replace them, so a command handler set once through SetOnCommand still holds for the next skin.
TSkinController::TSkinController()
    : m_backup(std::make_unique<TSkinControlOrigDataRepository>()),
      m_evaluator(std::make_unique<TSkinControlExpressionEvaluator>()),
      m_mappings(std::make_unique<TSkinControlImageMappingRepository>()),
      m_commands(std::make_unique<TSkinControlCommandRepository>())
{
}

// Gives back references and handlers but leaves the page as it is dressed; putting back the
// original places and fonts is the work of ClearSkin.
TSkinController::~TSkinController()
{
    // Pages clear first; a controller that goes away applied still lets go of
    // what it holds.
    m_linkExtenders.clear();
    // Has to come before the release loop, since the timer and picture handlers hold plain
    // pointers to buttons in m_createdControls.
    UnbindFunctions();
    for (TSkinGuiControl *c : m_createdControls)
        c->Release();
    m_createdControls.clear();
}

// Applies to all controllers from their next read of a layout. "/data/skins" is stored as
// "/data/skins/"; an empty text drops the override, and the folder beside the program counts
// again.
void TSkinController::SetSkinDirectory(const QString &directory)
{
    SkinDirectoryOverride() = directory.isEmpty() ? QString() : WithDelimiter(directory);
}

QString TSkinController::DefaultSkinDirectory()
{
    if (!SkinDirectoryOverride().isEmpty())
        return SkinDirectoryOverride();
    return Platform::ProgramDir() + QStringLiteral("/skin/");
}

// Built on the directory in force, not on the program folder: with the override "/data/skins" the
// result is "/data/skins/default/".
QString TSkinController::FallbackSkinDirectory()
{
    QString dir = DefaultSkinDirectory();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("default/");
}

// An empty factory switches tab controls off: LoadTabControl then logs a warning for each and goes
// on with the layout.
void TSkinController::SetTabControlFactory(TSkinTabControlFactory factory)
{
    TabFactory() = std::move(factory);
}

// A second loader for the same kind replaces the first. LoadElement asks the built-in kinds first,
// so a loader registered under a name such as "button" is not reached.
void TSkinController::RegisterElementKind(const QString &kind, TSkinElementLoader loader)
{
    ExtraKinds().insert(kind.toLower(), std::move(loader));
}

void TSkinController::SetOnCommand(TSkinCommandHandler handler)
{
    m_commands->OnCommand = std::move(handler);
}

void TSkinController::SetCommandDispatcher(ISkinCommandDispatcher *dispatcher)
{
    m_commands->SetDispatcher(dispatcher);
}

// Empty while there is no page, so log and error texts can be put together at any time.
QString TSkinController::PageName() const
{
    return m_page ? m_page->objectName() : QString();
}

// The counter moves on with each call and ClearSkin leaves it alone, so generated names do not
// repeat when one controller applies several skins.
QString TSkinController::MakeElementName()
{
    return QStringLiteral("ctlSkinElement%1").arg(m_elementCounter++);
}

// ---------------------------------------------------------------- applying

void TSkinController::OpenSkinFile(const QString &fileName)
{
    // A layout directory set on this controller wins over the shared default. The directory is
    // kept in a member because the pictures named in the layout are looked up in the same folder.
    m_skinDirectory = m_layoutDirectory.isEmpty() ? DefaultSkinDirectory() : m_layoutDirectory;
    // An empty path is the sign that the name points outside the skin folder. It is told apart
    // from a file that does not exist, so that the message names the real cause.
    const QString path = SkinFilePath(m_skinDirectory, fileName);
    if (path.isEmpty())
        throw Exception(Format("Skin file name %s leaves the skin folder %s", fileName, m_skinDirectory));
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Skin ") + path + QStringLiteral(" does not exist"));
    // When the reader throws, m_layout still holds the earlier tree and m_layoutPath the earlier
    // path, as both are assigned after the read has succeeded.
    m_layout = TSkinLayoutReader::ReadFile(path);
    m_layoutPath = path;
}

// An empty file name leaves the page as it is. The steps depend on each other: the maps must be
// known before the background is painted, the page must have its size before elements are placed
// in it, and the active button's frame must be read before buttons are loaded.
void TSkinController::ApplySkin(QWidget *page, const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // Stands outside the try block: until it succeeds, m_layoutPath names the previous layout, and
    // the error texts below would blame the wrong file.
    OpenSkinFile(fileName);
    // This pointer leads into the tree that OpenSkinFile has just replaced, so it must be reset
    // before an error handler can read a line number through it.
    m_currentElement = nullptr;
    try {
        m_page = page;
        const TSkinNode &root = *m_layout;
        // The conditions of the elements are evaluated against this copy, both while the
        // background is painted and while elements are loaded, so it has to be made before either.
        m_evaluator->Variables = Variables;
        const QString background = GetBackgroundFile(root);
        m_paintbox = page->findChild<TSkinGuiPaintbox *>(QStringLiteral("pbxSkinGui"));
        if (!m_paintbox)
            throw Exception(Format("Page %s has no skin paint box pbxSkinGui", PageName()));
        // Checked before the page is touched, since the colour is read further down without a null
        // test.
        if (!root.Child(QStringLiteral("fontcolor")))
            throw Exception(Format("Skin %s: the element fontcolor is missing", PageName()));
        // BuildBackgroundStream walks the children of elements without a null test, so a layout
        // with a picture must have that element.
        if (!background.isEmpty() && !root.Child(QStringLiteral("elements")))
            throw Exception(Format("Skin %s: the element elements is missing although a background is given", PageName()));
        LoadRessources(root);
        if (!background.isEmpty()) {
            RenderBackground(background, root);
        } else {
            ApplySize(root);
            // Tells LoadElement that no picture or panel has been painted into a background, so
            // each of them must become a control of its own.
            m_rendered = false;
        }
        ApplyBackgroundColor(root);
        m_fontColor = SkinValues::StrToColor(root.Child(QStringLiteral("fontcolor"))->Text.trimmed());
        ReadActiveButton(root);
        // Reaches the labels that are in the paint box already. Labels created from the layout
        // come later and take their colour from their own forecolor attribute.
        for (TSkinGuiControl *c : m_paintbox->ControlList())
            if (auto *label = dynamic_cast<TSkinGuiLabel *>(c))
                label->FontColor = m_fontColor;
        if (const TSkinNode *elements = root.Child(QStringLiteral("elements"))) {
            // A page that is on screen while it is skinned again redraws once.
            struct Bracket
            {
                TSkinGuiPaintbox *pbx;
                ~Bracket()
                {
                    // A destructor is noexcept unless declared otherwise, so an error leaving it
                    // would end the program. It is logged instead, and an error already on its way
                    // out of LoadElements is kept.
                    try {
                        pbx->EndUpdate();
                    } catch (const std::exception &e) {
                        LogError(ExceptionMessage(e));
                    }
                }
            } bracket{m_paintbox};
            m_paintbox->BeginUpdate();
            LoadElements(*elements);
        }
        // By now the whole element list has been loaded, so a tab control's place in the file
        // makes no difference to what exists when it is initialised.
        InitializeTabControls();
        // AdjustSize compares against these two values to decide whether there is anything to do,
        // and whether a new page size is enough or the elements must move as well.
        m_appliedResolution = SkinEnvironment::ScreenResolution().GetAsString();
        m_containerSize = GetContainerSize();
    } catch (const EAbort &) {
        // An abort goes out unchanged: wrapped into a new exception it would lose its type, and
        // callers could no longer tell it from an error.
        throw;
    } catch (const std::exception &e) {
        // A null element stands for work outside the element list; the message then names the
        // layout file without a line.
        const int line = m_currentElement ? m_currentElement->Line : 0;
        if (line > 0)
            throw CreateFmt("%s.ApplySkin(%s, line %d)", e, kClass, m_layoutPath, line);
        throw CreateFmt("%s.ApplySkin(%s)", e, kClass, m_layoutPath);
    }
}

// A backgrounds list, from which the screen resolution picks an entry, wins over a single
// background element. An empty result means a page without a picture, for which ApplySkin takes
// the path without rendering.
QString TSkinController::GetBackgroundFile(const TSkinNode &root) const
{
    if (const TSkinNode *backgrounds = root.Child(QStringLiteral("backgrounds"))) {
        const TSkinNode *b =
            TSkinResolutionDependentXmlNode::Choose(QStringLiteral("background"), false, backgrounds,
                                                    SkinEnvironment::ScreenResolution());
        return b->Text.trimmed();
    }
    if (const TSkinNode *b = root.Child(QStringLiteral("background")))
        return b->Text.trimmed();
    return {};
}

// Reads the size of each map, not its pixels; these are loaded when something is drawn from the
// map. A layout without the element returns before the list is cleared.
void TSkinController::LoadRessources(const TSkinNode &root)
{
    const TSkinNode *res = root.Child(QStringLiteral("ressources"));
    if (!res)
        return;
    m_imageMaps.clear();
    for (const auto &c : res->Children) {
        auto map = std::make_unique<TSkinImageMap>(c->Attribute(QStringLiteral("name")),
                                                   c->Attribute(QStringLiteral("file")));
        map->ReadSize(m_skinDirectory);
        // A map with an error is logged but still kept in the list. CheckMapPart can then give the
        // real cause for each element that uses it, rather than say that the map does not exist.
        if (map->HasError())
            LogWarning(Format("Skin %s: Error %s in declaration of ressource %s.", PageName(),
                              SkinImageMapErrorName(map->Error), map->Name));
        m_imageMaps.push_back(std::move(map));
    }
}

// The extent the page has to fit into: that of its parent, or its own when it is a top-level
// widget. Without a page the result is Qt's invalid size.
QSize TSkinController::GetContainerSize() const
{
    if (!m_page)
        return {};
    const QWidget *w = m_page->parentWidget() ? m_page->parentWidget() : m_page.data();
    return TSkinPosition::ParentExtent(w);
}

void TSkinController::SetPageBounds(QRect rect, const QString &logText)
{
    // Qt calls a rectangle null when width and height are both 0, so a position without any size
    // leaves the page's geometry alone.
    if (rect.isNull() || (rect.width() == 0 && rect.height() == 0 && rect.x() == 0 && rect.y() == 0))
        return;
    LogDebug(PageName() + QStringLiteral(": ") + logText);
    int w = rect.width();
    int h = rect.height();
    // A page aligned to its parent's top or bottom takes the parent's width
    // (and one aligned left or right its height).
    if (QWidget *parent = m_page->parentWidget()) {
        // With a parent 1024 wide, a rectangle at 0,0 of 0x90 becomes 1024x90. Without a parent
        // the 0 stays as it is.
        if (w == 0)
            w = parent->width();
        if (h == 0)
            h = TSkinPosition::ParentExtent(parent).height();
    }
    m_page->setGeometry(rect.left(), rect.top(), w, h);
}

// The position attribute of the root is a mode, the position child holds coordinates. A missing
// mode counts as "design", and the child is used in that mode alone; otherwise the page fills its
// parent. With neither a usable child nor a parent the rectangle stays null and SetPageBounds
// changes nothing.
void TSkinController::ApplySize(const TSkinNode &root)
{
    QString mode = root.Attribute(QStringLiteral("position"));
    if (mode.isEmpty())
        mode = QStringLiteral("design");
    const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), true, &root,
                                                                   SkinEnvironment::ScreenResolution());
    QRect r;
    QString text;
    QWidget *parent = m_page->parentWidget();
    if (pos && mode.compare(QLatin1String("design"), Qt::CaseInsensitive) == 0) {
        const TSkinPosition p(*pos);
        // With a parent the position is resolved against it; a page without one has nothing to
        // resolve against and takes the numbers as they stand.
        if (parent)
            r = p.GetRect(parent);
        else
            r = QRect(p.X, p.Y, p.Width, p.Height);
        // Right and bottom are added up by hand because QRect::right() is one less than left plus
        // width: left 10 and width 100 are logged as 110, where Qt would give 109.
        text = Format("ApplySize defined position left %d, top %d, right %d, bottom %d", r.left(), r.top(),
                      r.left() + r.width(), r.top() + r.height());
    } else if (parent) {
        r = QRect(0, 0, parent->width(), TSkinPosition::ParentExtent(parent).height());
        text = QStringLiteral("ApplySize inheriting parent size");
    }
    SetPageBounds(r, text);
}

// The mode decides which sides come from the picture. For a picture of 800x120, "top" or "bottom"
// gives 0x120, which SetPageBounds widens to the parent; "left" or "right" gives 800x0; "design"
// without a position gives 800x120. Another mode leaves both at 0 and takes the parent's whole
// size.
void TSkinController::ApplySizeFromBackground(const TSkinNode &root, int width, int height)
{
    QString mode = root.Attribute(QStringLiteral("position"));
    if (mode.isEmpty())
        mode = QStringLiteral("design");
    const bool design = mode.compare(QLatin1String("design"), Qt::CaseInsensitive) == 0;
    // Coordinates given in the layout win over the size of the picture.
    if (design && TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), true, &root,
                                                          SkinEnvironment::ScreenResolution())) {
        ApplySize(root);
        return;
    }
    int right = 0;
    int bottom = 0;
    const QString m = mode.toLower();
    if (m == QLatin1String("top") || m == QLatin1String("bottom") || design)
        bottom = height;
    if (m == QLatin1String("left") || m == QLatin1String("right") || design)
        right = width;
    QString text = QStringLiteral("ApplySize of backgroundImage");
    QRect r(0, 0, right, bottom);
    if (right == 0 && bottom == 0 && m_page->parentWidget()) {
        r = QRect(0, 0, m_page->parentWidget()->width(), TSkinPosition::ParentExtent(m_page->parentWidget()).height());
        text = QStringLiteral("ApplySize inheriting parent size");
    }
    SetPageBounds(r, text);
}

// Paints the picture and the fixed elements into one JPEG and hands that to the mapping repository
// under the paint box's address. The page gets its size first, because BuildBackgroundStream
// paints at exactly that size.
void TSkinController::RenderBackground(const QString &picture, const TSkinNode &root)
{
    // Remembers which maps held pixels beforehand. Painting may load more of them, and the loop
    // after it frees just those, so maps in use by controls on screen keep their bitmaps.
    std::vector<bool> loadedBefore;
    for (const auto &m : m_imageMaps)
        loadedBefore.push_back(m->HasBitmap());
    const QString path = SkinFilePath(m_skinDirectory, picture);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw Exception(Format("Skin %s: background picture %s does not exist", PageName(), picture));
    const QImage image = TGraphicTools::LoadBitmap32(path);
    ApplySizeFromBackground(root, image.width(), image.height());
    const QByteArray jpeg = BuildBackgroundStream(image, root);
    for (std::size_t i = 0; i < m_imageMaps.size() && i < loadedBefore.size(); ++i)
        if (!loadedBefore[i])
            m_imageMaps[i]->FreeBitmap();
    TSkinGuiPaintbox *pbx = m_paintbox;
    const void *key = pbx;
    // When AdjustSize renders again for the same paint box, the earlier stream has to go, or two
    // pictures would be registered for one target.
    m_mappings->RemoveTarget(key);
    // The repository keeps the callback for later loads, by which time the page may have deleted
    // its paint box; the guard then turns the call into nothing.
    QPointer<TSkinGuiPaintbox> guarded(pbx);
    m_mappings->AddStream(jpeg, TSkinBitmapTarget{key, [guarded](const QImage &img) {
                                                      if (guarded)
                                                          guarded->SetBackgroundBitmap(img);
                                                  }});
    // A paint box that holds a background is in use now, so the new picture is loaded at once.
    // Otherwise the stream waits for SwapIn and no bitmap is held yet.
    if (!pbx->BackgroundBitmap().isNull())
        m_mappings->LoadTarget(key, m_skinDirectory);
    m_rendered = true;
}

QByteArray TSkinController::BuildBackgroundStream(const QImage &picture, const TSkinNode &root)
{
    // A page that has no size yet is painted at the size of the picture itself.
    QSize size = m_page->size();
    if (size.width() <= 0 || size.height() <= 0)
        size = picture.size();
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    // JPEG has no transparency, so see-through parts of the picture need a defined colour beneath
    // them.
    target.fill(Qt::white);
    {
        // The inner block ends the painter before the image is converted and saved; an active
        // painter may not have finished its work on the image.
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(target.rect(), picture);
        const QRect targetRect = target.rect();
        PELVARO_TRY
        {
            const TSkinNode *elements = root.Child(QStringLiteral("elements"));
            const QStringList passes{QStringLiteral("background"), QStringLiteral("image"), QStringLiteral("panel")};
            for (const QString &pass : passes) {
                // The list is walked once per pass, so kind decides what lies on top, not the
                // order in the file: background elements first, images over them, panels last.
                for (const auto &e : elements->Children) {
                    if (e->Name.compare(pass, Qt::CaseInsensitive) != 0)
                        continue;
                    // A missing attribute counts as yes. LoadElement applies the same rule to skip
                    // what was painted here; if the two tests differ, an element is shown twice or
                    // not at all.
                    if (e->HasAttribute(QStringLiteral("renderInBackground"))
                        && !SkinValues::StrToBool(e->Attribute(QStringLiteral("renderInBackground"))))
                        continue;
                    // Lets ApplySkin name the line of the layout if painting this element fails.
                    m_currentElement = e.get();
                    // The condition is settled at painting time: a later change of the variables
                    // does not alter the finished picture.
                    if (e->HasAttribute(QStringLiteral("if")) && !EvaluateExpression(*e))
                        continue;
                    try {
                        if (pass == QLatin1String("panel"))
                            RenderPanel(*e, p, targetRect);
                        else
                            RenderImage(*e, p, targetRect);
                    } catch (const EAbort &) {
                        throw;
                    } catch (const std::exception &ex) {
                        throw CreateFmt("Error rendering element type %s, name %s", ex, e->Name,
                                        e->Attribute(QStringLiteral("name")));
                    }
                }
            }
        }
        PELVARO_RETHROW("%s.RenderElements2Background", kClass)
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB32 drops the alpha channel, which the JPEG could not hold; 90 is the quality out of 100.
    target.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 90);
    return bytes;
}

// Draws one picture into the background. A part of an image map is preferred; when that cannot be
// used, the file attribute is tried, and when that fails too, the reason is logged and the rest of
// the background is still painted.
void TSkinController::RenderImage(const TSkinNode &element, QPainter &target, const QRect &targetRect)
{
    const QRect rect = ElementRect(element);
    const QString file = element.Attribute(QStringLiteral("file"));
    const QString image = element.Attribute(QStringLiteral("image"));
    TSkinImageMap *map = nullptr;
    TSkinImageMapPath path;
    if (TSkinImageMapPath::IsImageMapPath(image) && path.Parse(image) && path.IsValid()) {
        map = FindImageMap(path.MapName);
        if (map) {
            // Has to come before the load, since it tells the map how far down it is needed: a
            // part at y 200 with height 50 asks for rows up to 250.
            map->NeedRows(path.Y + rect.height());
            map->LoadImage(m_skinDirectory);
        }
    }
    if (!rect.intersects(targetRect))
        return;
    QImage picture;
    QRect source;
    // The part must lie wholly inside the map. In a map 300 wide, x 250 with width 50 still fits,
    // while width 51 sends the element to the file attribute instead.
    const bool usable = map && !map->HasError() && map->HasBitmap()
                        && path.X + rect.width() <= map->Size.width() && path.Y + rect.height() <= map->Size.height();
    if (!usable) {
        const QString full = file.isEmpty() ? QString() : SkinFilePath(m_skinDirectory, file);
        if (!full.isEmpty() && QFileInfo(full).isFile()) {
            try {
                picture = TGraphicTools::LoadBitmap32(full);
            } catch (const std::exception &e) {
                // A damaged file costs this one element its picture, not the page its skin: the
                // error is logged and not passed on.
                LogImageFailure(element.Attribute(QStringLiteral("name")), element.Name, file, ExceptionMessage(e));
                return;
            }
            // Takes no more than the element's size from the top left corner and no more than the
            // file has: a picture of 100x40 for an element of 80x60 gives a source of 80x40.
            source = QRect(0, 0, std::min(rect.width(), picture.width()), std::min(rect.height(), picture.height()));
        } else {
            const QString id = element.HasAttribute(QStringLiteral("pos")) ? element.Attribute(QStringLiteral("pos"))
                                                                           : element.Attribute(QStringLiteral("name"));
            QString reason;
            TSkinImageMap *m = nullptr;
            QRect s;
            // Called here for its reason text alone; the map and the rectangle it returns are not
            // used.
            if (!CheckMapPart(image.isEmpty() ? file : image, rect.width(), rect.height(), m, s, reason))
                LogImageFailure(id, element.Name, image.isEmpty() ? file : image, reason);
            return;
        }
    } else {
        picture = map->Bitmap;
        source = QRect(path.X, path.Y, rect.width(), rect.height());
    }
    TGraphicTools::DrawBlended(target, rect, picture, source);
}

// Builds a panel that never enters the paint box, draws it once and drops it when the function
// ends, as the reference returned by LoadStylePanel belongs to the local holder. The bitmap comes
// from the map named by the topLeft part. A panel without that part, such as one with a line
// border, is drawn without a bitmap.
void TSkinController::RenderPanel(const TSkinNode &element, QPainter &target, const QRect &targetRect)
{
    // The panel's parts first: they tell how far down the map is needed.
    TSkinRef<TSkinGuiStylePanel> panel(LoadStylePanel(element, false));
    TSkinImageMap *map = nullptr;
    if (const TSkinNode *style = element.Child(QStringLiteral("style")))
        if (const TSkinNode *tl = style->Child(QStringLiteral("topLeft"))) {
            TSkinImageMapPath path;
            const QString image = tl->Attribute(QStringLiteral("image"));
            if (TSkinImageMapPath::IsImageMapPath(image) && path.Parse(image) && path.IsValid())
                if ((map = FindImageMap(path.MapName)))
                    map->LoadImage(m_skinDirectory);
        }
    if (map && map->HasBitmap())
        panel->SetBitmap(map->Bitmap);
    if (panel->GetBoundsRect().intersects(targetRect))
        panel->Draw(target, nullptr);
}

// The element backgroundcolor is required and is kept in m_backgroundColor; an optional color
// element replaces it for the page and the paint box. The palette alone would not show on a child
// widget, because Qt leaves its background unpainted until autoFillBackground is switched on.
void TSkinController::ApplyBackgroundColor(const TSkinNode &root)
{
    PELVARO_TRY
    {
        const TSkinNode *bg = root.Child(QStringLiteral("backgroundcolor"));
        if (!bg)
            throw Exception(Format("Skin %s: the element backgroundcolor is missing", PageName()));
        m_backgroundColor = SkinValues::StrToColor(bg->Text.trimmed());
        TColor pageColor = m_backgroundColor;
        if (const TSkinNode *c = root.Child(QStringLiteral("color")))
            pageColor = SkinValues::StrToColor(c->Text.trimmed());
        QPalette pal = m_page->palette();
        pal.setColor(QPalette::Window, SkinValues::ToQColor(pageColor));
        m_page->setPalette(pal);
        m_page->setAutoFillBackground(true);
        m_paintbox->SetBackgroundColor(pageColor);
    }
    PELVARO_RETHROW("%s.ApplyBackgroundColor", kClass)
}

// Reads the frame that LoadSkinControl copies to each button. There are two sets of defaults: an
// activebutton element that lacks a value gives black and width 2, while a layout without the
// element gives yellow and width 4. Roundings that are not given keep their former values.
void TSkinController::ReadActiveButton(const TSkinNode &root)
{
    if (const TSkinNode *ab = root.Child(QStringLiteral("activebutton"))) {
        const TSkinNode *color = ab->Child(QStringLiteral("color"));
        m_frameColor = color ? SkinValues::StrToColor(color->Text.trimmed()) : clBlack;
        const TSkinNode *width = ab->Child(QStringLiteral("width"));
        m_frameWidth = width ? ToCoordinate(width->Text) : 2;
        if (const TSkinNode *round = ab->Child(QStringLiteral("roundedge"))) {
            if (round->HasAttribute(QStringLiteral("x")))
                m_roundX = ToCoordinate(round->Attribute(QStringLiteral("x")));
            if (round->HasAttribute(QStringLiteral("y")))
                m_roundY = ToCoordinate(round->Attribute(QStringLiteral("y")));
        }
    } else {
        m_frameColor = clYellow;
        m_frameWidth = 4;
    }
}

// ---------------------------------------------------------------- elements

QRect TSkinController::ElementRect(const TSkinNode &element) const
{
    // The result is used without a null test, here and at the other calls that pass false. Calls
    // that pass true allow for a missing position and test for it.
    const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, &element,
                                                                   SkinEnvironment::ScreenResolution());
    return TSkinPosition(*pos).GetRect(m_page.data());
}

// The first map of that name counts, ignoring case. The pointer stays good while further maps are
// added, because the list holds them through unique_ptr; it ends when the list is cleared.
TSkinImageMap *TSkinController::FindImageMap(const QString &name) const
{
    for (const auto &m : m_imageMaps)
        if (m->Name.compare(name, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

// Compiles and evaluates the condition on each call, against the evaluator's copy of the
// variables. An error names the element by its pos attribute, or by its name where pos is not
// given.
bool TSkinController::EvaluateExpression(const TSkinNode &element)
{
    const QString condition = element.Attribute(QStringLiteral("if"));
    PELVARO_TRY
    {
        return TSkinExpression::Compile(condition).Evaluate(&m_evaluator->Variables);
    }
    PELVARO_RETHROW("%s.EvaluateExpression: error evaluating %s %s", kClass,
                    element.HasAttribute(QStringLiteral("pos")) ? element.Attribute(QStringLiteral("pos"))
                                                                : element.Attribute(QStringLiteral("name")),
                    condition)
}

void TSkinController::LoadElements(const TSkinNode &elements)
{
    // Collects the page's direct child widgets before anything is loaded. Names met in the layout
    // are struck off, and what remains goes to HideUnreferenced. Deeper widgets are left out,
    // since they move with their parent.
    QStringList names;
    for (QObject *o : m_page->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !qobject_cast<TSkinGuiOverlayViewport *>(w))
            names.append(w->objectName());
    for (const auto &e : elements.Children) {
        m_currentElement = e.get();
        try {
            // Skipping the element also skips the striking off below: a page control whose
            // condition is false counts as not referenced and is moved out of sight.
            if (e->HasAttribute(QStringLiteral("if")) && !EvaluateExpression(*e))
                continue;
            LoadElement(*e);
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &ex) {
            throw CreateFmt("%s.LoadElements(Element type %s, name %s)", ex, kClass, e->Name,
                            e->Attribute(QStringLiteral("name")));
        }
        if (e->HasAttribute(QStringLiteral("name"))) {
            const QString name = e->Attribute(QStringLiteral("name"));
            // Strikes off all entries of that name, ignoring case as the control lookup does.
            names.removeIf([&name](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        }
    }
    // The element list is done, so later errors should not carry the line of its last element.
    m_currentElement = nullptr;
    HideUnreferenced(names);
}

// Picks the loader by the lower-cased element name. Built-in kinds come first, then registered
// ones; an unknown kind is passed over without a message. The kind "background" has no branch, as
// it exists for the painted background alone.
void TSkinController::LoadElement(const TSkinNode &e)
{
    const QString kind = e.Name.toLower();
    const bool inBackground = m_rendered
                              && (!e.HasAttribute(QStringLiteral("renderInBackground"))
                                  || SkinValues::StrToBool(e.Attribute(QStringLiteral("renderInBackground"))));
    if (kind == QLatin1String("control")) {
        // A skin control in the paint box wins over a page widget of the same name.
        if (m_paintbox->FindControl(e.Attribute(QStringLiteral("name"))))
            LoadSkinControl(e);
        else
            LoadVclControl(e);
    } else if (kind == QLatin1String("button") || kind == QLatin1String("commandbutton")) {
        LoadButton(e);
    } else if (kind == QLatin1String("image") || kind == QLatin1String("linkimage")) {
        if (!inBackground)
            LoadImageElement(e);
    } else if (kind == QLatin1String("label") || kind == QLatin1String("linklabel")) {
        LoadLabel(e);
    } else if (kind == QLatin1String("timer")) {
        LoadTimer(e);
    } else if (kind == QLatin1String("warenkorb")) {
        LoadWarenkorb(e);
    } else if (kind == QLatin1String("tabcontrol")) {
        LoadTabControl(e);
    } else if (kind == QLatin1String("panel")) {
        if (!inBackground)
            LoadStylePanel(e, true);
    } else if (auto it = ExtraKinds().constFind(kind); it != ExtraKinds().constEnd()) {
        it.value()(*this, e);
    }
}

void TSkinController::HideUnreferenced(const QStringList &names)
{
    // Compiled once and matched with case. Since the pattern covers the whole name,
    // btnProduktKategorieTab3 is exempt but btnProduktKategorieTab10 is not.
    static const QRegularExpression exempt(
        QStringLiteral("^(pbxSkinGui|_1|btnProduktKategorieTab[1-9]|btnProduktKategorieTabActive[1-9]|"
                       "FraLayoutEditorActive|FraLayoutEditorBuffer)$"));
    for (const QString &name : names) {
        if (name.isEmpty() || exempt.match(name).hasMatch())
            continue;
        LogDebug(Format("Skin %s: Control %s is not referenced", PageName(), name));
        // The widget is moved out of sight rather than hidden, so its visible flag stays as the
        // page set it and page code that reads the flag sees no change.
        for (QObject *o : m_page->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
                w->move(-1000, -1000);
    }
}

// Stores each property as "name=value" beside the control's address. The address is a key that is
// compared and never followed, so GetControlProperties has to be asked with the same pointer.
void TSkinController::LoadControlProperties(const TSkinNode &element, const void *control)
{
    if (const TSkinNode *props = element.Child(QStringLiteral("properties")))
        for (const auto &p : props->Children)
            m_controlProperties.emplace_back(
                p->Attribute(QStringLiteral("name")) + u'=' + p->Attribute(QStringLiteral("value")), control);
}

// Callers pass either a skin control or a widget and nullptr for the other. A plain yes or no
// takes effect at once; an expression is handed to the evaluator, where UpdateExpressions works it
// out again whenever the variables change and it is called. Without the attribute the visibility
// stays as it is.
void TSkinController::ApplyVisible(const TSkinNode &element, TSkinGuiControl *skinControl, QWidget *control)
{
    if (!element.HasAttribute(QStringLiteral("visible")))
        return;
    const QString visible = element.Attribute(QStringLiteral("visible"));
    if (TSkinControlExpressionEvaluator::IsExpression(visible)) {
        if (skinControl)
            m_evaluator->AddSkinControlExpression(skinControl, visible, TSkinControlExpressionProperty::epVisible);
        else
            m_evaluator->AddControlExpression(control, visible, TSkinControlExpressionProperty::epVisible);
    } else if (skinControl) {
        skinControl->SetVisible(SkinValues::StrToBool(visible));
    } else {
        control->setVisible(SkinValues::StrToBool(visible));
    }
}

// Gives nullptr for an empty name, an unknown name and a control that is not a button. It sees
// what is in the paint box now, so a button created by the layout must stand before the element
// that names it as its function.
TSkinGuiControl *TSkinController::FindSkinButtonFunction(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    return dynamic_cast<TSkinGuiButton *>(m_paintbox->FindControl(name));
}

void TSkinController::LoadVclControl(const TSkinNode &element)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    QObject *object = FindPageComponent(m_page.data(), name);
    auto *control = qobject_cast<QWidget *>(object);
    if (!control) {
        // A layout may name controls this page does not have; that is a debug note and no error.
        LogDebug(Format("Skin %s: Referenced control %s not found", PageName(), name));
        return;
    }
    // Saved once: applying a skin again must not overwrite the original values with those of the
    // skin, or ClearSkin would restore the wrong ones.
    if (!m_backup->IsControlBackedUp(control))
        m_backup->BackupControl(control);
    const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, &element,
                                                                   SkinEnvironment::ScreenResolution());
    TSkinPosition(*pos).ApplyToControl(control, m_page.data());
    ApplyVisible(element, nullptr, control);
    if (element.HasAttribute(QStringLiteral("font")) || element.HasAttribute(QStringLiteral("size"))) {
        QFont f = control->font();
        if (element.HasAttribute(QStringLiteral("font")))
            f.setFamily(element.Attribute(QStringLiteral("font")));
        // The layout gives points and Qt is told pixels at 96 dots per inch, so size 12 becomes 16
        // and size 9 becomes 12 on any screen. The lower bound of 1 is there because Qt refuses a
        // pixel size of 0 or less.
        if (element.HasAttribute(QStringLiteral("size")))
            f.setPixelSize(std::max(1, qRound(ToCoordinate(element.Attribute(QStringLiteral("size"))) * 96.0 / 72.0)));
        control->setFont(f);
    }
    const bool editor = qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control)
                        || qobject_cast<QAbstractSpinBox *>(control);
    if (editor) {
        // A border switched off wins over a border colour given beside it.
        if (element.HasAttribute(QStringLiteral("borderVisible"))
            && !SkinValues::StrToBool(element.Attribute(QStringLiteral("borderVisible")))) {
            control->setStyleSheet(QStringLiteral("border: none;"));
        } else if (element.HasAttribute(QStringLiteral("borderColor"))) {
            const QColor c = SkinValues::ToQColor(SkinValues::StrToColor(element.Attribute(QStringLiteral("borderColor"))));
            control->setStyleSheet(QStringLiteral("border: 1px solid %1;").arg(c.name()));
        }
    }
    if (const TSkinNode *spacing = element.Child(QStringLiteral("lstImages.spacing"))) {
        // The thumbnail interface is no QObject, so dynamic_cast has to find it from the child's
        // actual class. A missing child and a child without the interface both give nullptr and
        // are skipped.
        if (auto *view = dynamic_cast<ISkinThumbnailView *>(control->findChild<QObject *>(QStringLiteral("lstImages"))))
            if (const TSkinNode *offset = spacing->Child(QStringLiteral("offsetY")))
                view->SetSkinOffsetY(ToCoordinate(offset->Text));
    }
    if (TSkinGuiControl *button = FindSkinButtonFunction(element.Attribute(QStringLiteral("function")))) {
        // The picture takes over the button's handler: one handler, however
        // often a layout is applied.
        for (QPointer<QObject> &f : m_clickForwarders)
            if (f && f->parent() == control)
                delete f.data();
        // The button's handler is copied here, so the button must have been given its handler
        // before this element is loaded.
        auto *forwarder = new ClickForwarder(control, button->OnClick, button);
        control->installEventFilter(forwarder);
        m_clickForwarders.emplace_back(forwarder);
    }
    if (element.HasAttribute(QStringLiteral("backcolor"))) {
        const QColor c = SkinValues::ToQColor(SkinValues::StrToColor(element.Attribute(QStringLiteral("backcolor"))));
        // Window colours plain widgets, Base the text area of editors and lists; setting both
        // covers either kind.
        QPalette pal = control->palette();
        pal.setColor(QPalette::Window, c);
        pal.setColor(QPalette::Base, c);
        control->setPalette(pal);
        control->setAutoFillBackground(true);
    }
    LoadControlProperties(element, control);
}

// Changes a control that is already in the paint box, whether the page put it there or LoadButton
// has just created it.
void TSkinController::LoadSkinControl(const TSkinNode &element)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    TSkinGuiControl *control = m_paintbox->FindControl(name);
    if (!control) {
        LogDebug(Format("Skin %s: Referenced control %s not found", PageName(), name));
        return;
    }
    if (!m_backup->IsSkinControlBackedUp(control))
        m_backup->BackupSkinControl(control);
    const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, &element,
                                                                   SkinEnvironment::ScreenResolution());
    // Comes before the images, because LoadButtonImages cuts the source rectangles to the button's
    // width and height.
    TSkinPosition(*pos).ApplyToSkinControl(control, m_page.data());
    ApplyVisible(element, control, nullptr);
    if (const TSkinNode *hint = element.Child(QStringLiteral("hint")))
        control->Hint = hint->Text;
    if (auto *button = dynamic_cast<TSkinGuiButton *>(control)) {
        button->FrameColor = m_frameColor;
        button->FrameWidth = m_frameWidth;
        const QString round = element.Attribute(QStringLiteral("roundedge"));
        // A missing roundedge attribute counts as yes; a no leaves the button's own rounding.
        if (round.isEmpty() || SkinValues::StrToBool(round)) {
            button->RoundX = m_roundX;
            button->RoundY = m_roundY;
        }
        if (element.HasAttribute(QStringLiteral("image"))) {
            const QString image = element.Attribute(QStringLiteral("image"));
            using S = TSkinGuiButtonStateTyp;
            // Overlays and custom states are read for a picture out of an image map only. A plain
            // file is registered as a map of its own and gives the button a single picture.
            if (TSkinImageMapPath::IsImageMapPath(image)) {
                std::vector<TSkinImageMapStatePath> states;
                if (element.HasAttribute(QStringLiteral("overlayChecked")))
                    states.emplace_back(S::bsChecked, element.Attribute(QStringLiteral("overlayChecked")));
                if (element.HasAttribute(QStringLiteral("overlayHighlighted")))
                    states.emplace_back(S::bsHighlighted, element.Attribute(QStringLiteral("overlayHighlighted")));
                if (element.HasAttribute(QStringLiteral("overlayDisabled")))
                    states.emplace_back(S::bsDisabled, element.Attribute(QStringLiteral("overlayDisabled")));
                // Each child adds a custom state under its id and, where an overlay is given, a
                // second entry with the same id for the highlighted look.
                if (const TSkinNode *st = element.Child(QStringLiteral("states"))) {
                    for (const auto &s : st->Children) {
                        const QString id = s->Attribute(QStringLiteral("id"));
                        states.push_back(
                            TSkinImageMapStatePath::CreateCustom(id, false, s->Attribute(QStringLiteral("image"))));
                        if (s->HasAttribute(QStringLiteral("overlayHighlighted")))
                            states.push_back(TSkinImageMapStatePath::CreateCustom(
                                id, true, s->Attribute(QStringLiteral("overlayHighlighted"))));
                    }
                }
                LoadButtonImages(image, states, button);
            } else if (const QString full = SkinFilePath(m_skinDirectory, image);
                       !full.isEmpty() && QFileInfo(full).isFile()) {
                LoadButtonImages(RegisterImageFile(image), {}, button);
            } else {
                LogWarning(Format("Skin %s: Image %s for Control %s not found", PageName(), image, name));
            }
        }
    }
    // Changes just what the element states; other settings of the page's own label stay.
    if (auto *label = dynamic_cast<TSkinGuiLabel *>(control)) {
        if (element.HasAttribute(QStringLiteral("font")))
            label->SetFontName(element.Attribute(QStringLiteral("font")));
        if (element.HasAttribute(QStringLiteral("size")))
            label->SetFontSize(ToCoordinate(element.Attribute(QStringLiteral("size"))));
        if (element.HasAttribute(QStringLiteral("bold")))
            label->SetFontBold(SkinValues::StrToBool(element.Attribute(QStringLiteral("bold"))));
        if (element.HasAttribute(QStringLiteral("backcolor")))
            label->SetColor(SkinValues::StrToColor(element.Attribute(QStringLiteral("backcolor"))));
        if (element.HasAttribute(QStringLiteral("align")))
            label->Alignment = ParseAlign(element.Attribute(QStringLiteral("align")));
    }
    LoadControlProperties(element, control);
}

// The reference a new control is born with passes to m_createdControls, and ClearSkin or the
// destructor gives it back. Callers must not release the control themselves.
void TSkinController::AddCreatedControl(TSkinGuiControl *control)
{
    m_paintbox->AddControl(control, false);
    m_createdControls.push_back(control);
}

// The button enters the paint box under its name first, because LoadSkinControl finds it there by
// that name. Registering a command comes last and makes the command repository its click handler.
// Both parameters are passed on each time; empty ones are dropped by TSkinCommand.
void TSkinController::LoadButton(const TSkinNode &element)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    PELVARO_TRY
    {
        auto *button = new TSkinGuiButton();
        button->Name = name;
        AddCreatedControl(button);
        LoadSkinControl(element);
        if (element.Name.compare(QLatin1String("commandButton"), Qt::CaseInsensitive) == 0)
            m_commands->Register(button, element.Attribute(QStringLiteral("command")),
                                 {element.Attribute(QStringLiteral("parameter")),
                                  element.Attribute(QStringLiteral("parameter2"))});
    }
    PELVARO_RETHROW("%s.LoadButton(%s)", kClass, name)
}

void TSkinController::LoadImageElement(const TSkinNode &element)
{
    auto *image = new TSkinGuiImage();
    image->Name = element.HasAttribute(QStringLiteral("name")) ? element.Attribute(QStringLiteral("name"))
                                                               : MakeElementName();
    AddCreatedControl(image);
    // Copies the handler the button has at this moment, so the button must come before the image
    // in the layout.
    if (TSkinGuiControl *button = FindSkinButtonFunction(element.Attribute(QStringLiteral("function"))))
        image->OnClick = button->OnClick;
    if (element.Name.compare(QLatin1String("linkimage"), Qt::CaseInsensitive) == 0) {
        // The extender is built on the image, which is why ClearSkin and the destructor drop the
        // extenders before they release the controls.
        auto ext = std::make_unique<TSkinGuiControlLinkExtender>(image);
        ext->Target = element.Attribute(QStringLiteral("target"));
        m_linkExtenders.push_back(std::move(ext));
    }
    // Must precede the image calls below, which take the part to cut out from the image's width
    // and height.
    image->SetBoundsRect(ElementRect(element));
    const QString path = element.Attribute(QStringLiteral("image"));
    const QString file = element.Attribute(QStringLiteral("file"));
    // A part of an image map wins over a file. A file takes the same road: it is registered as a
    // map, and the path to its top left corner is loaded.
    if (!path.isEmpty()) {
        LoadImageFromPath(path, image);
    } else if (const QString full = SkinFilePath(m_skinDirectory, file);
               !file.isEmpty() && !full.isEmpty() && QFileInfo(full).isFile()) {
        LoadImageFromPath(RegisterImageFile(file), image);
    } else {
        LogWarning(Format("Skin %s: Image %s for element %s not found", PageName(), file,
                          element.Attribute(QStringLiteral("name"))));
    }
}

void TSkinController::LoadLabel(const TSkinNode &element)
{
    auto *label = new TSkinGuiLabel();
    // Labels go by a generated name; a name attribute in the layout is not read here.
    label->Name = MakeElementName();
    AddCreatedControl(label);
    label->SetBoundsRect(ElementRect(element));
    if (element.HasAttribute(QStringLiteral("font")))
        label->SetFontName(element.Attribute(QStringLiteral("font")));
    if (element.HasAttribute(QStringLiteral("size")))
        label->SetFontSize(ToCoordinate(element.Attribute(QStringLiteral("size"))));
    label->SetCaption(element.Attribute(QStringLiteral("text")));
    label->FontColor = SkinValues::StrToColor(element.Attribute(QStringLiteral("forecolor")));
    if (element.HasAttribute(QStringLiteral("bold")) && SkinValues::StrToBool(element.Attribute(QStringLiteral("bold"))))
        label->SetFontBold(true);
    // Without a colour of its own the label takes over that of its parent.
    if (element.HasAttribute(QStringLiteral("backcolor")))
        label->SetColor(SkinValues::StrToColor(element.Attribute(QStringLiteral("backcolor"))));
    else
        label->SetParentColor(true);
    if (element.HasAttribute(QStringLiteral("align")))
        label->Alignment = ParseAlign(element.Attribute(QStringLiteral("align")));
}

void TSkinController::LoadTimer(const TSkinNode &element)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    QObject *object = FindPageComponent(m_page.data(), name);
    if (!object) {
        LogDebug(Format("Skin %s: Referenced control %s not found", PageName(), name));
        return;
    }
    auto *timer = qobject_cast<QTimer *>(object);
    // A missing component is merely noted, but one of the wrong type is a mistake in the layout
    // and stops the loading.
    if (!timer)
        throw Exception(Format("Skin %s: component %s is not a timer", PageName(), name));
    if (element.HasAttribute(QStringLiteral("interval")))
        timer->setInterval(ToInt(element.Attribute(QStringLiteral("interval"))));
    if (TSkinGuiControl *button = FindSkinButtonFunction(element.Attribute(QStringLiteral("function")))) {
        // The button's handler becomes the timer's handler, replacing one that
        // an earlier element or application bound.
        for (auto &b : m_timerBindings)
            if (b.first == timer)
                QObject::disconnect(b.second);
        TSkinNotifyEvent handler = button->OnClick;
        // The timer is the context of the connection, so Qt drops it along with the timer. The
        // lambda holds a plain pointer to the button, so the connection is stored for
        // UnbindFunctions to cut before the button is released.
        m_timerBindings.emplace_back(timer, QObject::connect(timer, &QTimer::timeout, timer, [handler, button]() {
                                         if (handler)
                                             handler(button);
                                     }));
    }
    LoadControlProperties(element, timer);
}

void TSkinController::LoadWarenkorb(const TSkinNode &element)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    QObject *object = FindPageComponent(m_page.data(), name);
    auto *view = dynamic_cast<ISkinThumbnailView *>(object);
    auto *widget = qobject_cast<QWidget *>(object);
    // A component that is missing or offers no thumbnail interface is passed over without a
    // message.
    if (!view || !widget)
        return;
    const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), false, &element,
                                                                   SkinEnvironment::ScreenResolution());
    TSkinPosition(*pos).ApplyToControl(widget, m_page.data());
    // Picture and columns are read from the chosen position, so they can differ from one screen
    // resolution to the next.
    const QString image = pos->Attribute(QStringLiteral("image"));
    if (const QString full = SkinFilePath(m_skinDirectory, image);
        !image.isEmpty() && !full.isEmpty() && QFileInfo(full).isFile()) {
        // The guard watches the widget while the callback uses the interface of that same object:
        // once the widget is deleted, the interface pointer must not be touched.
        QPointer<QWidget> guarded(widget);
        m_mappings->AddFile(full, TSkinBitmapTarget{object, [guarded, view](const QImage &img) {
                                                        if (guarded)
                                                            view->SetSkinBackground(img);
                                                    }});
    }
    QString columns = pos->Attribute(QStringLiteral("columns"));
    // The element's own columns apply when the position has no such attribute. One that is present
    // but empty is not replaced and leads to the error below.
    if (!pos->HasAttribute(QStringLiteral("columns")))
        columns = element.Attribute(QStringLiteral("columns"));
    if (columns.isEmpty())
        throw Exception(Format("Skin %s: warenkorb %s has no columns", PageName(), name));
    view->SetSkinColumns(ToCoordinate(columns));
    if (const TSkinNode *spacing = element.Child(QStringLiteral("spacing")))
        if (const TSkinNode *offset = spacing->Child(QStringLiteral("offsetY")))
            view->SetSkinOffsetY(ToCoordinate(offset->Text));
    LoadControlProperties(element, object);
}

void TSkinController::LoadTabControl(const TSkinNode &element)
{
    if (!TabFactory()) {
        LogWarning(Format("Skin %s: tab control %s skipped, no tab controls available", PageName(),
                          element.Attribute(QStringLiteral("name"))));
        return;
    }
    std::unique_ptr<ISkinTabControl> tab = TabFactory()(*this, m_page.data(), m_paintbox.data(), element);
    // The callback may hold this controller by plain pointer, since the controller owns the tab
    // control through m_tabControls.
    tab->OnToolbarOpening = [this](ISkinTabControl *t) { ToolbarGroupChanged(t); };
    m_tabControls.push_back(std::move(tab));
}

// Keeps at most one toolbar open in a group: when one opens, the others of its group are closed
// and the caller is left out. Groups are compared without regard to case.
void TSkinController::ToolbarGroupChanged(ISkinTabControl *tab)
{
    for (const auto &t : m_tabControls)
        if (t.get() != tab && t->ToolbarGroup().compare(tab->ToolbarGroup(), Qt::CaseInsensitive) == 0)
            t->CloseToolbar();
}

// The base version knows no states, so it raises for each name it is given. The throw stands
// inside the try block so that the message gets the method's name in front like other errors.
void ISkinTabControl::ActivateState(const QString &name)
{
    PELVARO_TRY
    {
        throw Exception(Format("State %s does not exist in tabControl %s", name, Name()));
    }
    PELVARO_RETHROW("%s.ActivateState", QStringLiteral("TSkinTabControl"))
}

bool TSkinController::FindTabControlOfControl(const QString &controlName, ISkinTabControl *&tabControl) const
{
    // Reset before the first return, so a caller that ignores the result does not go on with a
    // pointer from an earlier search.
    tabControl = nullptr;
    if (controlName.isEmpty())
        return false;
    for (const auto &t : m_tabControls) {
        if (t->HasStateOfControl(controlName)) {
            tabControl = t.get();
            return true;
        }
    }
    return false;
}

// A null control is answered with false, as is a control without a name; the same holds for the
// widget version below.
bool TSkinController::FindTabControlOfControl(const TSkinGuiControl *control, ISkinTabControl *&tabControl) const
{
    tabControl = nullptr;
    return control && FindTabControlOfControl(control->Name, tabControl);
}

bool TSkinController::FindTabControlOfControl(const QWidget *control, ISkinTabControl *&tabControl) const
{
    tabControl = nullptr;
    return control && FindTabControlOfControl(control->objectName(), tabControl);
}

// The loop runs to the end, so of several tab controls with one name the last one loaded is
// returned. When none is found, mayBeMissing decides between nullptr and an error.
ISkinTabControl *TSkinController::GetTabControl(const QString &name, bool mayBeMissing) const
{
    ISkinTabControl *found = nullptr;
    for (const auto &t : m_tabControls)
        if (t->Name().compare(name, Qt::CaseInsensitive) == 0)
            found = t.get();
    if (!found && !mayBeMissing)
        throw Exception(Format("TabControl %s not defined in skin %s", name, PageName()));
    return found;
}

// Builds a panel with an image border, a line border or none. With add true it joins the paint box
// and m_createdControls, and the result is a borrowed pointer; with add false the caller receives
// a reference to release. The step number in progress appears in the error text and shows how far
// the work came. Children without a bordertype count as an image border.
TSkinGuiStylePanel *TSkinController::LoadStylePanel(const TSkinNode &element, bool add)
{
    const QString name = element.Attribute(QStringLiteral("name"));
    int progress = 0;
    TSkinGuiStylePanel *panel = nullptr;
    PELVARO_TRY
    {
        panel = new TSkinGuiStylePanel();
        TSkinRef<TSkinGuiStylePanel> guard(panel); // released unless handed on
        panel->Name = name.isEmpty() ? MakeElementName() : name;
        if (add) {
            m_paintbox->AddControl(panel, false);
            // The panel is a backdrop, so it goes behind the controls already in the paint box.
            panel->SendToBack();
            if (element.HasAttribute(QStringLiteral("overlay"))
                && SkinValues::StrToBool(element.Attribute(QStringLiteral("overlay"))))
                m_viewports.emplace_back(m_paintbox->CreateOverlayViewport(panel));
            m_createdControls.push_back(panel);
            panel->AddReference(); // the list's reference; the guard drops the creator's
        }
        progress = 1;
        panel->SetBoundsRect(ElementRect(element));
        progress = 3;
        const TSkinNode *style = element.Child(QStringLiteral("style"));
        if (!style)
            throw Exception(Format("Panel %s has no style", panel->Name));
        if (style->HasAttribute(QStringLiteral("backgroundColor")))
            panel->Color = SkinValues::StrToColor(style->Attribute(QStringLiteral("backgroundColor")));
        progress = 4;
        const bool hasType = style->HasAttribute(QStringLiteral("bordertype"));
        const QString type = style->Attribute(QStringLiteral("bordertype"));
        const bool imageBorder = type.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0
                                 || (!hasType && !style->Children.empty());
        if (imageBorder) {
            // Pointers in the order of kPanelParts, so that one loop can fill all eight rectangles
            // of the panel.
            QRect *targets[] = {&panel->ImgTopLeft, &panel->ImgTop,        &panel->ImgTopRight, &panel->ImgLeft,
                                &panel->ImgRight,   &panel->ImgBottomLeft, &panel->ImgBottom,   &panel->ImgBottomRight};
            const int progressOf[] = {5, 5, 6, 7, 8, 9, 10, 11};
            for (int i = 0; i < 8; ++i) {
                progress = progressOf[i];
                const TSkinNode *part = style->Child(kPanelParts[i]);
                if (!part)
                    throw Exception(Format("Panel %s: border part %s is missing", panel->Name, kPanelParts[i]));
                const int w = ToCoordinate(part->Attribute(QStringLiteral("width")));
                const int h = ToCoordinate(part->Attribute(QStringLiteral("height")));
                // Edges are tiled by their width (top, bottom) or height (left,
                // right); a part of size 0 could never be drawn.
                if (w <= 0 || h <= 0)
                    throw Exception(Format("Panel %s: border part %s must have a width and a height above 0 (%dx%d)",
                                           panel->Name, kPanelParts[i], w, h));
                // A part that cannot be loaded is logged, its rectangle stays as it was, and the
                // loop goes on; a part missing from the layout raises above.
                LoadImagePart(part->Attribute(QStringLiteral("image")), w, h, add, *targets[i], panel);
            }
        } else if (type.compare(QLatin1String("line"), Qt::CaseInsensitive) == 0) {
            progress = 12;
            const TSkinNode *color = style->Child(QStringLiteral("color"));
            if (!color)
                throw Exception(Format("Panel %s: line border without color", panel->Name));
            panel->BorderLine.Color = SkinValues::StrToColor(color->Text.trimmed());
            // The width is optional and falls back to the panel's own default, unlike the colour,
            // which is required.
            if (const TSkinNode *width = style->Child(QStringLiteral("width")))
                panel->BorderLine.Width = ToCoordinate(width->Text);
        }
        progress = 12;
        if (const TSkinNode *elements = element.Child(QStringLiteral("elements"))) {
            for (const auto &img : elements->Children) {
                if (img->Name != QLatin1String("image"))
                    continue;
                const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(
                    QStringLiteral("position"), false, img.get(), SkinEnvironment::ScreenResolution());
                const TSkinPosition p(*pos);
                // The corner is worked out against the page's extent, while width and height are
                // taken from the layout as they stand.
                const QPoint corner = p.GetFirstCorner(TSkinPosition::ParentExtent(m_page.data()));
                TSkinGuiStylePanelImage *pi = panel->AddImage(corner.x(), corner.y(), p.Width, p.Height);
                LoadImagePart(img->Attribute(QStringLiteral("image")), p.Width, p.Height, add, pi->SourceRect, panel);
            }
        }
        if (!add)
            panel->AddReference(); // handed to the caller
        return panel;
    }
    PELVARO_RETHROW("%s.LoadStylePanel(%s)@Debugfortschritt %d", kClass, name, progress)
}

// ---------------------------------------------------------------- image maps

bool TSkinController::CheckMapPart(const QString &path, int width, int height, TSkinImageMap *&map, QRect &source,
                                   QString &reason) const
{
    // The checks run from the form of the path to the extents of the map and stop at the first
    // failure with its reason. The map stays null up to the lookup; after that it is set even when
    // the result is false, so callers must go by the return value.
    map = nullptr;
    if (!TSkinImageMapPath::IsImageMapPath(path)) {
        reason = QStringLiteral("File does not exist");
        return false;
    }
    TSkinImageMapPath p;
    if (!p.Parse(path) || !p.IsValid()) {
        reason = Format("ImagePath %s could not be parsed", path);
        return false;
    }
    map = FindImageMap(p.MapName);
    if (!map) {
        reason = Format("ImageMap %s does not exist", p.MapName);
        return false;
    }
    if (map->HasError()) {
        reason = Format("Error loading image from map (%s)", SkinImageMapErrorName(map->Error));
        return false;
    }
    const QPoint far = p.GetFarCorner(width, height);
    // The far corner is exclusive: a part that ends at 300 in a map 300 wide passes, one that ends
    // at 301 does not.
    if (far.x() > map->Size.width() || far.y() > map->Size.height()) {
        reason = Format("Image rect right %d, bottom %d violating imagemap extents width %d, height %d", far.x(),
                        far.y(), map->Size.width(), map->Size.height());
        return false;
    }
    source = p.GetRect(width, height);
    // Stands after the checks, so a refused part does not raise the number of rows the map has to
    // load.
    map->NeedRows(far.y());
    return true;
}

void TSkinController::LogImageFailure(const QString &element, const QString &kind, const QString &path,
                                      const QString &reason)
{
    LogWarning(Format("Skin %s: Image %s for element %s of type %s not loaded: %s", PageName(), path, element, kind,
                      reason));
}

// Uses the file name as the name of a map, so a second element with the same file shares the first
// one's map. "a.png" gives the path "@a.png[0,0]". A faulty map is not stored, yet the path is
// returned all the same; CheckMapPart then finds no such map, and the element is logged.
QString TSkinController::RegisterImageFile(const QString &file)
{
    if (!FindImageMap(file)) {
        auto map = std::make_unique<TSkinImageMap>(file, file);
        map->ReadSize(m_skinDirectory);
        if (map->HasError())
            LogWarning(Format("Skin %s: Error %s in declaration of ressource %s.", PageName(),
                              SkinImageMapErrorName(map->Error), map->Name));
        else
            m_imageMaps.push_back(std::move(map));
    }
    return QStringLiteral("@") + file + QStringLiteral("[0,0]");
}

void TSkinController::LoadButtonImages(const QString &path, const std::vector<TSkinImageMapStatePath> &states,
                                       TSkinGuiButton *button)
{
    TSkinImageMap *map = nullptr;
    QRect source;
    QString reason;
    // Without its base picture a button gets no state pictures either, since these are checked
    // against the base picture's map.
    if (!CheckMapPart(path, button->Width, button->Height, map, source, reason)) {
        LogImageFailure(button->Name, QStringLiteral("control"), path, reason);
        return;
    }
    button->SourceRect = source;
    for (const TSkinImageMapStatePath &state : states) {
        TSkinImageMap *stateMap = nullptr;
        QRect stateSource;
        QString stateReason;
        // A state image must come from the button's own map: that is checked
        // before whether the named map is usable at all.
        TSkinImageMapPath statePath;
        bool ok = true;
        // The button is registered once, with a single map, so a state picture from another map
        // would be cut out of the wrong bitmap.
        if (TSkinImageMapPath::IsImageMapPath(state.Path) && statePath.Parse(state.Path) && statePath.IsValid()
            && statePath.MapName.compare(map->Name, Qt::CaseInsensitive) != 0) {
            ok = false;
            stateReason = Format("ImageMap has to be %s but was %s", map->Name, statePath.MapName);
        }
        if (ok)
            ok = CheckMapPart(state.Path, button->Width, button->Height, stateMap, stateSource, stateReason);
        if (!ok) {
            LogImageFailure(button->Name + u'.' + state.GetStateName(), QStringLiteral("control"), state.Path,
                            stateReason);
            // A state that fails is left out; the button keeps its base picture and its other
            // states.
            continue;
        }
        using S = TSkinGuiButtonStateTyp;
        if (state.State == S::bsCustom || state.State == S::bsCustomHighlighted)
            button->AddStateImage(TSkinGuiButtonStateImage::CreateCustom(state.CustomStateName, state.State, stateSource));
        else
            button->AddStateImage(TSkinGuiButtonStateImage::Create(state.State, stateSource));
    }
    // One mapping serves the base picture and all states, as they are rectangles in the same
    // bitmap.
    m_mappings->RegisterMapping(map, button);
}

bool TSkinController::LoadImageFromPath(const QString &path, TSkinGuiImage *image)
{
    TSkinImageMap *map = nullptr;
    QRect source;
    QString reason;
    if (!CheckMapPart(path, image->Width, image->Height, map, source, reason)) {
        LogImageFailure(image->Name, QStringLiteral("image"), path, reason);
        return false;
    }
    // Set after the check has passed, so a refused path leaves the image's earlier rectangle in
    // place.
    image->SourceRect = source;
    m_mappings->RegisterMapping(map, image);
    return true;
}

bool TSkinController::LoadImagePart(const QString &path, int width, int height, bool add, QRect &rect,
                                    TSkinGuiStylePanel *panel)
{
    TSkinImageMap *map = nullptr;
    QRect source;
    QString reason;
    if (!CheckMapPart(path, width, height, map, source, reason)) {
        LogImageFailure(panel->Name, QStringLiteral("control"), path, reason);
        return false;
    }
    rect = source;
    // The first part that loads gives the panel its map; later parts store just their rectangle. A
    // panel that is merely painted into the background is not registered, because RenderPanel
    // hands it the bitmap directly.
    if (add && !m_mappings->IsRegistered(panel))
        m_mappings->RegisterMapping(map, panel);
    return true;
}

// ---------------------------------------------------------------- life of the page

void TSkinController::InitializeTabControls()
{
    PELVARO_TRY
    {
        for (const auto &t : m_tabControls)
            t->Initialize();
    }
    PELVARO_RETHROW("%s.InitializeTabControls", kClass)
}

// Toolbars marked sticky stay open. SwapOut calls this first, so a page that comes back does not
// show a toolbar left open by chance.
void TSkinController::CloseToolbars()
{
    PELVARO_TRY
    {
        for (const auto &t : m_tabControls)
            if (!t->IsToolbarSticky())
                t->CloseToolbar();
    }
    PELVARO_RETHROW("%s.CloseToolbars", kClass)
}

void TSkinController::AdjustSize(const QString &fileName)
{
    // Nothing can be adjusted before a skin is applied or after the page is gone.
    if (!m_page || !m_paintbox)
        return;
    // Returns at once when the container has kept its size. A new size alone resizes the page; a
    // new screen resolution also paints the background anew and moves the elements. The tree, its
    // path and the new size are stored at the very end, so after an error the next call tries
    // again.
    PELVARO_TRY
    {
        const QSize size = GetContainerSize();
        if (size == m_containerSize)
            return;
        m_skinDirectory = m_layoutDirectory.isEmpty() ? DefaultSkinDirectory() : m_layoutDirectory;
        const QString path = SkinFilePath(m_skinDirectory, fileName);
        if (path.isEmpty())
            throw Exception(Format("Skin file name %s leaves the skin folder %s", fileName, m_skinDirectory));
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("Skin ") + path + QStringLiteral(" does not exist"));
        // The applied tree stays as it is until the new one is read whole.
        std::unique_ptr<TSkinNode> layout = TSkinLayoutReader::ReadFile(path);
        const TSkinNode &root = *layout;
        const QString resolution = SkinEnvironment::ScreenResolution().GetAsString();
        const bool resolutionChanged = resolution != m_appliedResolution;
        const QString background = GetBackgroundFile(root);
        if (!background.isEmpty() && resolutionChanged) {
            RenderBackground(background, root);
        } else if (!background.isEmpty()) {
            const QString picture = SkinFilePath(m_skinDirectory, background);
            QSize pictureSize;
            if (!picture.isEmpty()) {
                // The reader takes the size from the picture's header, so the pixels need not be
                // decoded when nothing is painted.
                QImageReader reader;
                TGraphicTools::OpenPicture(reader, picture);
                pictureSize = reader.size();
            }
            // An unreadable size is -1x-1 in Qt; raised to 0x0 it makes the modes fall back to the
            // parent's size.
            ApplySizeFromBackground(root, std::max(0, pictureSize.width()), std::max(0, pictureSize.height()));
        } else {
            ApplySize(root);
        }
        m_paintbox->ResizeBuffer();
        if (resolutionChanged) {
            if (const TSkinNode *elements = root.Child(QStringLiteral("elements"))) {
                // Collects the redraws of all moved controls into one. Its inner block ends before
                // the toolbars are dealt with.
                TSkinUpdateBracket bracket(m_paintbox.data());
                AdjustElementsSize(*elements);
            }
            ReapplyClosedToolbars();
            m_appliedResolution = resolution;
        }
        m_layout = std::move(layout);
        m_layoutPath = path;
        m_containerSize = size;
    }
    PELVARO_RETHROW("%s.AdjustSize", kClass)
}

void TSkinController::AdjustElementsSize(const TSkinNode &elements)
{
    PELVARO_TRY
    {
        for (const auto &e : elements.Children) {
            // A position may be missing here: elements without one, or without a name to find them
            // by, stay where they are.
            const TSkinNode *pos = TSkinResolutionDependentXmlNode::Choose(QStringLiteral("position"), true, e.get(),
                                                                           SkinEnvironment::ScreenResolution());
            const QString name = e->Attribute(QStringLiteral("name"));
            if (pos && !name.isEmpty()) {
                TSkinGuiControlFacade facade;
                facade.ForName(name, m_page.data(), m_paintbox.data());
                // The same precedence as while loading: the skin control first, then the page's
                // widget.
                if (facade.SkinControl)
                    TSkinPosition(*pos).ApplyToSkinControl(facade.SkinControl, m_page.data());
                else if (facade.Control)
                    TSkinPosition(*pos).ApplyToControl(facade.Control, m_page.data());
            }
            // A tab control has dependencies on the resolution beyond its position and reads them
            // from its element again. One that the applied skin does not know is an error.
            if (e->Name.compare(QLatin1String("tabControl"), Qt::CaseInsensitive) == 0)
                GetTabControl(name, false)->ReloadResolutionDependencies(*e);
        }
    }
    PELVARO_RETHROW("%s.AdjustElementsSize", kClass)
}

void TSkinController::ReapplyClosedToolbars()
{
    PELVARO_TRY
    {
        for (const auto &t : m_tabControls)
            t->ReapplyClosedToolbar();
    }
    PELVARO_RETHROW("%s.ReapplyClosedToolbars", kClass)
}

void TSkinController::SwapIn()
{
    if (!m_paintbox)
        return;
    m_paintbox->ResizeBuffer();
    // A control the page took out of its paint box may be gone: it gets no bitmap.
    std::vector<const TSkinGuiControl *> gone;
    // The stored pointers are compared with the paint box's list and not followed, as the control
    // may no longer exist. The finds are gathered first because removing them changes the list
    // being walked.
    for (const auto &t : m_mappings->Translations())
        if (t->SkinControl && std::find(m_paintbox->ControlList().begin(), m_paintbox->ControlList().end(),
                                        t->SkinControl) == m_paintbox->ControlList().end())
            gone.push_back(t->SkinControl);
    for (const TSkinGuiControl *c : gone)
        m_mappings->RemoveControl(c);
    // Loads the bitmaps after the buffer has its new size and the vanished controls are out; the
    // draw that follows then has all it needs.
    m_mappings->SwapIn(PageName(), m_skinDirectory);
    m_paintbox->Draw();
}

void TSkinController::Prefetch() const
{
    m_mappings->Prefetch(m_skinDirectory);
}

// Toolbars are closed while the page is still complete. The mappings drop their bitmaps even when
// the page or paint box is gone, since that memory belongs to the controller's side.
void TSkinController::SwapOut()
{
    CloseToolbars();
    if (m_page && m_paintbox)
        m_paintbox->SwapOut();
    m_mappings->SwapOut();
}

void TSkinController::ClearSkin()
{
    SwapOut();
    // Has to run while the created controls still exist, because LoadSkinControl saves the buttons
    // made by LoadButton along with those of the page.
    m_backup->RestoreAll();
    m_backup->Clear();
    m_controlProperties.clear();
    m_evaluator->Clear();
    m_linkExtenders.clear();
    UnbindFunctions();
    for (const QPointer<TSkinGuiOverlayViewport> &v : m_viewports) {
        // Null when the paint box has already deleted the viewport together with its other
        // children.
        if (!v)
            continue;
        if (m_paintbox)
            m_paintbox->RemoveOverlayViewport(v);
        v->setParent(nullptr);
        delete v.data();
    }
    m_viewports.clear();
    // Tab controls first: they let go of the buttons they are bound to.
    m_tabControls.clear();
    for (TSkinGuiControl *c : m_createdControls) {
        // The paint box may be gone before the controller; the reference is given back either way.
        if (m_paintbox)
            m_paintbox->RemoveControl(c);
        c->Release();
    }
    m_createdControls.clear();
    // Goes before the image maps, since controls were registered with pointers to these maps.
    m_mappings->Clear();
    m_commands->Clear();
    m_imageMaps.clear();
}

void TSkinController::UnbindFunctions()
{
    // The handlers bound to the page's timers and pictures name skin buttons
    // that go with the skin.
    for (auto &b : m_timerBindings)
        QObject::disconnect(b.second);
    m_timerBindings.clear();
    // A forwarder that went with its widget has left a null pointer here, and deleting null does
    // nothing. The same holds for one that LoadVclControl replaced.
    for (QPointer<QObject> &f : m_clickForwarders)
        delete f.data();
    m_clickForwarders.clear();
}

// Lists the entries in layout order. With clear false they are appended, so a caller can gather
// the properties of several controls in one list.
void TSkinController::GetControlProperties(const void *control, QStringList &list, bool clear) const
{
    if (clear)
        list.clear();
    for (const auto &p : m_controlProperties)
        if (p.second == control)
            list.append(p.first);
}

void TSkinController::SetCommandState(const QString &command, const QStringList &parameters,
                                      const QString &customState, int state)
{
    m_commands->SetCommandState(command, parameters, customState, state);
}

int TSkinController::GetCommandState(const QString &command, const QStringList &parameters) const
{
    return m_commands->GetCommandState(command, parameters);
}

std::vector<TSkinCommand *> TSkinController::FindCommands(const QString &prefix) const
{
    return m_commands->FindCommands(prefix);
}

// Combines the expressions of all buttons bound to the command: one false settles the result and
// ends the loop. When no button has the command, defaultValue is the answer.
bool TSkinController::EvaluateCommandExpression(const QString &command, int property, bool defaultValue) const
{
    bool result = defaultValue;
    for (TSkinCommand *c : m_commands->FindCommands(command)) {
        // FindCommands goes by prefix, so "print" would also bring "printAll"; just the full name
        // counts here, ignoring case.
        if (c->Command.compare(command, Qt::CaseInsensitive) != 0 || !c->Button)
            continue;
        result = result
                 && m_evaluator->Evaluate(static_cast<const TSkinGuiControl *>(c->Button),
                                          static_cast<TSkinControlExpressionProperty>(property), defaultValue);
        if (!result)
            break;
    }
    return result;
}

void TSkinController::UpdateExpressions()
{
    // Copies the variables again, so values the page has changed since the skin was applied take
    // effect in this update.
    m_evaluator->Variables = Variables;
    m_evaluator->Update();
}

} // namespace pelvaro
