/*
 * Builds the canvas's context menu once and fits it to the selection each time it opens.
 * WireCanvas ties the menu's callbacks to one canvas and takes over its OnContextMenu; from there
 * Popup stores area, undo list and point through Prepare, UpdateItems shows, greys and moves
 * entries, and the menu appears. A chosen entry fires a callback or works on the stored area, so
 * area and undo list must still exist at that moment. The check marks in the menu are themselves
 * the store for raster, separation and format. Apart from this, TPressAndHoldFilter turns a still,
 * long press on a widget into one call with the point of the press.
 */
#include "ufralayouteditormenucontroller.h"

#include "gui/skin/ufingertime.h"

#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorarearotationdlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/uexception.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>

namespace pelvaro {

namespace {

// Object names of the four image submenus, in menu order. UpdateItems and
// MoveImageAdvancedMenuItems walk this list, and the latter counts to 4, so a change in length has
// to be made there too.
const char *const kImageEntries[] = {"miRotate", "miAlign", "miCenter", "miFit"};

// The plain name goes to the submenu's action, the entry seen in the parent, so Item(name) can
// show, grey or move the whole submenu. The QMenu itself gets the name with "Menu" added.
QMenu *subMenu(QMenu *parent, const QString &caption, const QString &name)
{
    QMenu *m = parent->addMenu(caption);
    m->menuAction()->setObjectName(name);
    m->setObjectName(name + QStringLiteral("Menu"));
    return m;
}

// Without a slot the entry is not connected here; build() does that later for the check entries.
// The action is also the context of the connection, which therefore ends with it.
QAction *item(QMenu *parent, const QString &caption, const QString &name, std::function<void()> slot = {})
{
    QAction *a = parent->addAction(caption);
    a->setObjectName(name);
    if (slot)
        QObject::connect(a, &QAction::triggered, a, [slot] { slot(); });
    return a;
}

} // namespace

TFraLayoutEditorMenuController::TFraLayoutEditorMenuController() : m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("LayoutEditorPopupMenu"));
    // Entries a finger can hit.
    m_menu->setStyleSheet(QStringLiteral("QMenu { font-size: 22px; } QMenu::item { min-height: 56px; padding: 0 32px; }"));
    // Needs m_menu, and has to run before any call of Item().
    build();
}

TFraLayoutEditorMenuController::~TFraLayoutEditorMenuController() = default;

// Searches the whole tree below m_menu by object name. Moving an entry to another menu does not
// change its QObject parent, so it is found wherever it is shown. An unknown name gives nullptr,
// which the callers here use unchecked: names must match those in build() exactly.
QAction *TFraLayoutEditorMenuController::Item(const QString &name) const
{
    return m_menu->findChild<QAction *>(name);
}

// Creates all entries, visible or not; UpdateItems decides later what is shown. The lambdas read
// the On... members when an entry is chosen, so the menu can be built before WireCanvas fills
// them.
void TFraLayoutEditorMenuController::build()
{
    QMenu *m = m_menu.get();
    item(m, QStringLiteral("(kein Bereich ausgewählt)"), QStringLiteral("miNoArea"))->setEnabled(false);
    QMenu *rotate = subMenu(m, QStringLiteral("Drehen"), QStringLiteral("miRotate"));
    item(rotate, QStringLiteral("nach rechts"), QStringLiteral("miRotateRight"), [this] { fire(OnRotateImageRight); });
    item(rotate, QStringLiteral("nach links"), QStringLiteral("miRotateLeft"), [this] { fire(OnRotateImageLeft); });
    QMenu *align = subMenu(m, QStringLiteral("Ausrichten"), QStringLiteral("miAlign"));
    // The number is the mode handed to AlignImage: 0 left, 1 right, 2 top, 3 bottom.
    item(align, QStringLiteral("links"), QStringLiteral("miAlignLeft"), [this] { alignImage(0); });
    item(align, QStringLiteral("rechts"), QStringLiteral("miAlignRight"), [this] { alignImage(1); });
    item(align, QStringLiteral("oben"), QStringLiteral("miAlignTop"), [this] { alignImage(2); });
    item(align, QStringLiteral("unten"), QStringLiteral("miAlignBottom"), [this] { alignImage(3); });
    QMenu *center = subMenu(m, QStringLiteral("Zentrieren"), QStringLiteral("miCenter"));
    // Modes 4 and 5 go on from the alignments, but horizontal is 5 and vertical 4, against the
    // order of the entries.
    item(center, QStringLiteral("horizontal"), QStringLiteral("miCenterHorz"), [this] { alignImage(5); });
    item(center, QStringLiteral("vertikal"), QStringLiteral("miCenterVert"), [this] { alignImage(4); });
    QMenu *fit = subMenu(m, QStringLiteral("Einpassen"), QStringLiteral("miFit"));
    // The number becomes a TAutoSizeMode in fitImage: 1 fills the area, 0 shows the whole picture.
    item(fit, QStringLiteral("Bereichsfüllend"), QStringLiteral("miFitFill"), [this] { fitImage(1); });
    item(fit, QStringLiteral("Ganzes Bild"), QStringLiteral("miFitWhole"), [this] { fitImage(0); });
    // Removing a picture and deleting a text both reset the area; which entry is visible depends
    // on the kind of area. The redraw comes second so that it shows the emptied area.
    item(m, QStringLiteral("Bild entfernen"), QStringLiteral("miRemoveImage"), [this] { fire(OnResetArea); fire(OnRedraw); });
    item(m, QStringLiteral("Text löschen"), QStringLiteral("miDeleteText"), [this] { fire(OnResetArea); fire(OnRedraw); });
    // Separators get a name as well, so that UpdateItems can hide them.
    m->addSeparator()->setObjectName(QStringLiteral("miSeparator1"));
    // Starts empty. UpdateItems moves the four image submenus in here for the expert mode and
    // reads from the emptiness where they are now.
    m_imageMenu = subMenu(m, QStringLiteral("Bild"), QStringLiteral("miImage"));
    item(m, QStringLiteral("Bereich drehen"), QStringLiteral("miRotateArea"), [this] { rotateArea(); });
    item(m, QStringLiteral("Rahmen entfernen"), QStringLiteral("miRemoveBorder"), [this] { fire(OnRemoveBorder); });
    QMenu *order = subMenu(m, QStringLiteral("Reihenfolge"), QStringLiteral("miOrder"));
    item(order, QStringLiteral("in den Vordergrund"), QStringLiteral("miToFront"), [this] { fire(OnBringAreaToFront); });
    item(order, QStringLiteral("nach hinten"), QStringLiteral("miToBack"), [this] { fire(OnSendAreaToBack); });
    QMenu *insert = subMenu(m, QStringLiteral("Bereich einfügen"), QStringLiteral("miInsert"));
    item(insert, QStringLiteral("Bild"), QStringLiteral("miInsertImage"), [this] { fire(OnNewImageArea); });
    item(insert, QStringLiteral("Text"), QStringLiteral("miInsertText"), [this] { fire(OnNewTextArea); });
    item(insert, QStringLiteral("ausgewählten kopieren"), QStringLiteral("miInsertCopy"), [this] { fire(OnDuplicateArea); });
    item(m, QStringLiteral("Bereich entfernen"), QStringLiteral("miDeleteArea"), [this] { fire(OnDeleteArea); });
    // Same caption and callback as miPageProperties below. UpdateItems shows this one for an area
    // and the other when there is none to work on, so both never appear together.
    item(m, QStringLiteral("Eigenschaften"), QStringLiteral("miAreaProperties"), [this] { fire(OnShowProperties); });
    m->addSeparator()->setObjectName(QStringLiteral("miSeparator2"));
    item(m, QStringLiteral("Rückgängig"), QStringLiteral("miUndo"), [this] { fire(OnUndo); });
    item(m, QStringLiteral("Eigenschaften"), QStringLiteral("miPageProperties"), [this] { fire(OnShowProperties); });
    QMenu *layout = subMenu(m, QStringLiteral("Layout"), QStringLiteral("miLayout"));
    item(layout, QStringLiteral("kopieren"), QStringLiteral("miLayoutCopy"), [this] { fire(OnCopyLayout); });
    item(layout, QStringLiteral("einfügen"), QStringLiteral("miLayoutPaste"), [this] { fire(OnPasteLayout); });
    item(layout, QStringLiteral("speichern"), QStringLiteral("miLayoutSave"), [this] { fire(OnSaveLayout); });
    item(layout, QStringLiteral("zuletzt gewähltes Layout / Hintergrund übernehmen"), QStringLiteral("miLayoutRecent"),
         [this] { fire(OnApplyRecentLayout); });
    QMenu *expert = subMenu(m, QStringLiteral("Expertenmodus"), QStringLiteral("miExpert"));
    QAction *align2 = item(expert, QStringLiteral("Raster aktiv"), QStringLiteral("miRasterAlign"));
    QAction *display = item(expert, QStringLiteral("Raster anzeigen"), QStringLiteral("miRasterDisplay"));
    QAction *separation = item(expert, QStringLiteral("Bild-Bereich Trennung aktiv"), QStringLiteral("miSeparation"));
    for (QAction *a : {align2, display, separation})
        a->setCheckable(true);
    // Qt flips the check mark before triggered arrives.
    QObject::connect(align2, &QAction::triggered, align2, [this] { fire(OnRasterAlignChanged); });
    QObject::connect(display, &QAction::triggered, display, [this] { fire(OnRasterDisplayChanged); });
    QObject::connect(separation, &QAction::triggered, separation, [this] { fire(OnImageAreaSeparationChanged); });
    QMenu *format = subMenu(m, QStringLiteral("Format"), QStringLiteral("miFormat"));
    // The order gives the numbers GetAspectRatio returns: "Frei" 0, "2 : 3" 1, "4 : 3" 2,
    // "Quadrat" 3.
    const std::pair<const char *, const char *> formats[] = {{"Frei", "miFormatFree"}, {"2 : 3", "miFormat23"},
                                                             {"4 : 3", "miFormat43"}, {"Quadrat", "miFormatSquare"}};
    for (const auto &[caption, name] : formats)
        item(format, QString::fromUtf8(caption), QString::fromLatin1(name))->setCheckable(true);
    format->addSeparator();
    item(format, QStringLiteral("Quer"), QStringLiteral("miLandscape"))->setCheckable(true);
    item(format, QStringLiteral("Hoch"), QStringLiteral("miPortrait"))->setCheckable(true);
    // Each of the two groups starts with one mark set, and selectFormat keeps it at exactly one.
    Item(QStringLiteral("miFormatFree"))->setChecked(true);
    Item(QStringLiteral("miLandscape"))->setChecked(true);
    // Connected in one loop after all entries exist; the separator is not checkable and is passed
    // over.
    for (QAction *a : format->actions())
        if (a->isCheckable())
            QObject::connect(a, &QAction::triggered, a, [this, a] { selectFormat(a); });
}

// Makes the checkable entries behave as two independent radio groups, ratio and orientation. It
// runs after Qt has toggled the clicked entry. A click on "2 : 3" while "Frei" is marked arrives
// with both marked; "Frei" is then cleared and GetAspectRatio gives 1.
void TFraLayoutEditorMenuController::selectFormat(QAction *chosen)
{
    // The clicked entry's name decides the group, so a new ratio leaves "Quer" or "Hoch" as it
    // was.
    const bool orientation = chosen->objectName() == QLatin1String("miLandscape") ||
                             chosen->objectName() == QLatin1String("miPortrait");
    const QStringList group = orientation
                                  ? QStringList{QStringLiteral("miLandscape"), QStringLiteral("miPortrait")}
                                  : QStringList{QStringLiteral("miFormatFree"), QStringLiteral("miFormat23"),
                                                QStringLiteral("miFormat43"), QStringLiteral("miFormatSquare")};
    if (!chosen->isChecked()) {
        // The entry was already chosen: a click leaves it so and does nothing.
        chosen->setChecked(true);
        return;
    }
    for (const QString &name : group)
        if (name != chosen->objectName())
            Item(name)->setChecked(false);
    // Comes before the callback, because whether "Quer" and "Hoch" are enabled depends on the
    // ratio just chosen.
    UpdateItems();
    fire(OnAspectRatioChanged);
}

// Points the editing callbacks at this canvas, replacing earlier ones. They hold a bare pointer,
// so the canvas must exist as long as they can fire, and the controller as long as the canvas can
// ask for the menu. The callbacks for properties, layout, raster, separation and format are not
// set here and keep what they had.
void TFraLayoutEditorMenuController::WireCanvas(TFraLayoutEditor &canvas)
{
    TFraLayoutEditor *c = &canvas;
    OnRotateImageRight = [c] { c->RotateImageRight(); };
    OnRotateImageLeft = [c] { c->RotateImageLeft(); };
    OnResetArea = [c] { c->ResetArea(); };
    OnRemoveBorder = [c] { c->RemoveBorder(); };
    OnBringAreaToFront = [c] { c->BringAreaToFront(); };
    OnSendAreaToBack = [c] { c->SendAreaToBack(); };
    // The point is read when the entry is chosen, so the new area goes to the place where the menu
    // was last opened.
    OnNewImageArea = [this, c] { c->NewImageArea(m_canvasPoint); };
    OnNewTextArea = [this, c] { c->NewTextArea(m_canvasPoint); };
    OnDuplicateArea = [c] { c->DuplicateArea(); };
    OnDeleteArea = [c] { c->DeleteArea(); };
    OnUndo = [c] { c->Undo(); };
    OnRedraw = [c] { c->Redraw(dfEditing); };
    // AdvancedMode is refreshed before Popup, since UpdateItems reads it to choose the entries.
    canvas.OnContextMenu = [this](TFraLayoutEditor &editor, int x, int y) {
        AdvancedMode = editor.AdvancedMode();
        Popup(x, y, true, editor.SelectedArea(), &editor.UndoController());
    };
}

// Stores what the entries will work on and brings the menu up to date without showing it. A null
// area means nothing is selected; a null undo list greys "Rückgängig".
void TFraLayoutEditorMenuController::Prepare(TPluginLayoutArea *area, TLayoutEditorUndoController *undo)
{
    m_area = area;
    m_undo = undo;
    UpdateItems();
}

void TFraLayoutEditorMenuController::Popup(int x, int y, bool convertToScreen, TPluginLayoutArea *area,
                                           TLayoutEditorUndoController *undo)
{
    Prepare(area, undo);
    // Kept in canvas coordinates for the insert entries, apart from the popup point, which may be
    // converted to the screen.
    m_canvasPoint = QPoint(x, y);
    // Without a ToScreen function the point is used as given, even when a conversion was asked
    // for.
    m_popupPoint = convertToScreen && ToScreen ? ToScreen(x, y) : QPoint(x, y);
    // popup() returns at once, so the choice arrives later from the event loop, not within this
    // call.
    m_menu->popup(m_popupPoint);
}

// Sets each entry from a few flags: e is an image area with editable content, i also has a
// picture, t is a text area, tx has text, n is neither e nor t, a is the expert mode, s the
// image-area separation. An empty image area in the simple mode has e true and i false: the image
// submenus and "Bild entfernen" show but are grey, and the order and delete entries are hidden.
void TFraLayoutEditorMenuController::UpdateItems()
{
    const auto *image = dynamic_cast<const TPluginImageArea *>(m_area);
    const bool e = image && image->CanEditContent();
    const bool i = e && image->HasImage();
    const auto *text = dynamic_cast<const TPluginTextArea *>(m_area);
    const bool t = text != nullptr;
    const bool tx = t && text->HasText();
    // Not the same as "nothing selected": an image area whose content cannot be edited also counts
    // as n, and gets the page's properties entry in expert mode.
    const bool n = !e && !t;
    const bool a = AdvancedMode;
    const bool s = IsImageAreaSeparation();
    const bool selected = m_area != nullptr;

    auto set = [this](const char *name, bool visible, bool enabled = true) {
        QAction *act = Item(QString::fromLatin1(name));
        act->setVisible(visible);
        act->setEnabled(enabled);
    };
    set("miNoArea", !selected, false);
    // In the simple mode these show for every editable image area, in expert mode only while the
    // separation is on.
    for (const char *name : kImageEntries)
        set(name, e && (!a || s), i);
    set("miRemoveImage", e && !a, i);
    set("miDeleteText", t, tx);
    set("miSeparator1", a);
    set("miImage", a && e && s);
    set("miRotateArea", a && !n);
    set("miRemoveBorder", a && e);
    set("miOrder", a && !n, selected);
    set("miInsert", a);
    set("miInsertCopy", true, !n);
    set("miDeleteArea", a && !n, selected);
    set("miAreaProperties", a && !n, selected);
    set("miSeparator2", a);
    const bool canUndo = m_undo && m_undo->HasActions();
    set("miUndo", true, canUndo);
    // Names the step that would be undone, and goes back to the bare word when the list is empty
    // or absent.
    Item(QStringLiteral("miUndo"))
        ->setText(canUndo ? QStringLiteral("Rückgängig '") + m_undo->GetLastDescription() + u'\'' : QStringLiteral("Rückgängig"));
    set("miPageProperties", a && n, a);
    set("miLayout", a);
    set("miExpert", a);
    set("miFormat", a);
    // Portrait and landscape differ only for 2 : 3 and 4 : 3, so both are grey for a free format
    // (0) and a square (3). Their marks stay as they are.
    const int ratio = GetAspectRatio();
    set("miLandscape", true, ratio == 1 || ratio == 2);
    set("miPortrait", true, ratio == 1 || ratio == 2);

    // The submenus move into "Bild" once expert mode and separation are both on, and back only
    // when expert mode ends. If just the separation is switched off they stay there, hidden by the
    // rules above, and need no move when it comes on again.
    const bool inImageMenu = !m_imageMenu->actions().isEmpty();
    if (!inImageMenu && a && s)
        MoveImageAdvancedMenuItems(m_menu.get(), m_imageMenu, -1);
    else if (inImageMenu && !a)
        MoveImageAdvancedMenuItems(m_imageMenu, m_menu.get(), 0);
}

// Moves the four submenus from one menu to the other in their order: index -1 appends them, 0 puts
// them at the top. Any other index throws before an entry has been moved.
void TFraLayoutEditorMenuController::MoveImageAdvancedMenuItems(QMenu *from, QMenu *to, int index)
{
    if (index != -1 && index != 0)
        throw Exception(Format("%s.MoveImageAdvancedMenuItems: unsupported index %d", ClassName(), index));
    for (int k = 0; k < 4; ++k) {
        QAction *entry = Item(QString::fromLatin1(kImageEntries[k]));
        // Only takes the entry out of this menu's list; action and submenu live on.
        from->removeAction(entry);
        if (index == -1) {
            to->addAction(entry);
        } else {
            // Read afresh on each turn, because the list has grown by the entry just inserted.
            // With index 0 the first goes before the old first entry, the second before position
            // 1, which is now that same old entry, and so on, so the order is kept. A null
            // "before" appends.
            const QList<QAction *> present = to->actions();
            QAction *before = index + k < present.size() ? present.at(index + k) : nullptr;
            to->insertAction(before, entry);
        }
    }
}

// The getters read the check marks directly, so a callback that fires on a click already sees the
// new value.
bool TFraLayoutEditorMenuController::IsRasterAlign() const { return Item(QStringLiteral("miRasterAlign"))->isChecked(); }
bool TFraLayoutEditorMenuController::IsRasterDisplay() const { return Item(QStringLiteral("miRasterDisplay"))->isChecked(); }
bool TFraLayoutEditorMenuController::IsImageAreaSeparation() const { return Item(QStringLiteral("miSeparation"))->isChecked(); }
// setChecked does not emit triggered, so setting a mark from code does not fire the change
// callbacks.
void TFraLayoutEditorMenuController::SetRasterAlign(bool value) { Item(QStringLiteral("miRasterAlign"))->setChecked(value); }
void TFraLayoutEditorMenuController::SetRasterDisplay(bool value) { Item(QStringLiteral("miRasterDisplay"))->setChecked(value); }
void TFraLayoutEditorMenuController::SetImageAreaSeparation(bool value) { Item(QStringLiteral("miSeparation"))->setChecked(value); }

// Gives the number of the marked ratio, in the numbering AspectRatioChanged of the canvas uses. 0
// stands for the free format and is also the result if none of the other three is marked.
int TFraLayoutEditorMenuController::GetAspectRatio() const
{
    if (Item(QStringLiteral("miFormat23"))->isChecked())
        return 1;
    if (Item(QStringLiteral("miFormat43"))->isChecked())
        return 2;
    if (Item(QStringLiteral("miFormatSquare"))->isChecked())
        return 3;
    return 0;
}

// Tells the mark even while the entry is grey, so it has a meaning only together with ratio 1 or
// 2.
bool TFraLayoutEditorMenuController::IsPortrait() const { return Item(QStringLiteral("miPortrait"))->isChecked(); }

// Works on the area stored by Prepare. If that is null or no image area nothing is aligned, but
// the redraw is still asked for.
void TFraLayoutEditorMenuController::alignImage(int mode)
{
    if (auto *image = dynamic_cast<TPluginImageArea *>(m_area))
        image->AlignImage(mode);
    fire(OnRedraw);
}

void TFraLayoutEditorMenuController::fitImage(int mode)
{
    // The menu's 0 and 1 are cast straight to TAutoSizeMode, so they depend on the numeric values
    // of that enum.
    if (auto *image = dynamic_cast<TPluginImageArea *>(m_area))
        image->FitImage(static_cast<TAutoSizeMode>(mode));
    fire(OnRedraw);
}

// The dialog gets the undo list together with the area. The redraw follows without asking how the
// dialog ended.
void TFraLayoutEditorMenuController::rotateArea()
{
    TFrmLayoutEditorAreaRotationDlg::RotateArea(m_area, m_undo, nullptr);
    fire(OnRedraw);
}

// ------------------------------------------------------------ press and hold

TPressAndHoldFilter::TPressAndHoldFilter(QWidget *target, std::function<void(QPoint)> onHold)
    : QObject(target), m_onHold(std::move(onHold)), m_target(target)
{
    // The timer runs from construction on; only differences between two readings are used.
    m_elapsed.start();
    // Clock is a replaceable member, so hold times can be measured against another time source.
    Clock = [this] { return m_elapsed.elapsed(); };
    // Without this attribute Qt does not deliver touch events to the widget, and a finger would
    // arrive just as mouse events.
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    target->installEventFilter(this);
}

// Adds a child whose left mouse presses count as holds too. Null and children already listed are
// ignored. The child must lie inside the target, since its points are mapped to the target.
void TPressAndHoldFilter::WatchPointer(QWidget *child)
{
    m_pointerChildren.removeAll(nullptr); // tiles of an earlier fill
    if (!child || m_pointerChildren.contains(child))
        return;
    m_pointerChildren << child;
    child->installEventFilter(this);
}

// Follows one press from down to lift and calls m_onHold at the lift, not when the time runs out.
// Three sources feed the same state: touch events, mouse events on the watched children, and mouse
// events made from a finger.
bool TPressAndHoldFilter::eventFilter(QObject *watched, QEvent *event)
{
    // How long the finger rested: by the display's stamps of the press and the
    // lift when both carry them (a busy station may hand both over at once),
    // else by when they are handled.
    const auto *input = static_cast<const QInputEvent *>(event);
    // Takes both the clock and the event's own stamp, as it is not known yet whether the lift will
    // carry one.
    auto begin = [this, input](QPoint p) {
        m_down = true;
        m_moved = false;
        m_start = p;
        m_startMs = Clock();
        m_pressedAt = TFingerTime::Of(*input);
    };
    // Once set, m_moved stays until the next press, so a finger that wanders off and comes back is
    // no hold. The distance is the sum of both axes: 3 across and 4 down count as 7.
    auto move = [this](QPoint p) {
        if (m_down && (p - m_start).manhattanLength() > MoveTolerance)
            m_moved = true;
    };
    auto end = [this, &move, input](QPoint p) {
        if (!m_down)
            return;
        m_down = false;
        move(p);
        const std::optional<qint64> liftedAt = TFingerTime::Of(*input);
        // A press stamped 1000 and a lift stamped 1700 give 700 ms, even if both are handled in
        // the same instant and the clock would say 0. One missing stamp is enough to fall back to
        // the clock.
        const qint64 held = m_pressedAt && liftedAt ? *liftedAt - *m_pressedAt : Clock() - m_startMs;
        // A hold of exactly HoldMs counts. The callback gets the point of the press, not that of
        // the lift.
        if (!m_moved && held >= HoldMs && m_onHold)
            m_onHold(m_start);
    };
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // Ends the hold for the rest of this touch: when one finger is left, updates do not start
        // it anew, only the next TouchBegin does.
        if (touch->points().size() != 1) {
            m_down = false; // two fingers: no hold
            break;
        }
        const QPoint p = touch->points().first().position().toPoint();
        if (event->type() == QEvent::TouchBegin)
            begin(p);
        else if (event->type() == QEvent::TouchUpdate)
            move(p);
        else
            end(p);
        break;
    }
    // The system took the touch away, so there will be no lift to judge.
    case QEvent::TouchCancel:
        m_down = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // A widget that leaves touches alone gets them as mouse events.
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *child = qobject_cast<QWidget *>(watched);
        // Qt reports the touch screen as the device of mouse events it made from a finger; this
        // tells them from a real mouse.
        const bool fromFinger = mouse->device() && mouse->device()->type() == QInputDevice::DeviceType::TouchScreen;
        // The target may itself be on the list. Its finger-made mouse events are left to the
        // branch at the end, which handles them without mapping.
        if (child && m_pointerChildren.contains(child) && !(child == m_target && fromFinger)) {
            // A pointer on a child that takes its presses: a left press held
            // still there is a hold as a finger's is.
            if (event->type() == QEvent::MouseButtonPress && mouse->button() != Qt::LeftButton) {
                // Another button pressed meanwhile ends the hold, while the release of another
                // button, below, leaves a left press running.
                m_down = false;
                break;
            }
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() != Qt::LeftButton)
                break;
            // In the target's coordinates the same press gives the same point whether the child or
            // its parent sees it. The check below relies on that to keep the first start time, and
            // the callback gets a point the target understands.
            const QPoint p = child->mapTo(m_target, mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress) {
                // The press reaches the child and, ignored, its parent: one hold.
                if (!m_down || p != m_start)
                    begin(p);
            } else if (event->type() == QEvent::MouseMove) {
                move(p);
            } else {
                // If the lift also reaches the parent, the second call finds no press and does
                // nothing, so a hold is reported once.
                end(p);
            }
            break;
        }
        // A real mouse on a widget that is not watched starts no hold; its events matter here only
        // for the right press.
        if (!mouse->device() || mouse->device()->type() != QInputDevice::DeviceType::TouchScreen) {
            // A right press while the finger rests has opened the menu for
            // this hold already (the host's own timer): the lift opens no other.
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton)
                m_down = false;
            break;
        }
        // No mapping here: the point is in the coordinates of the widget that got the event.
        const QPoint p = mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonPress)
            begin(p);
        else if (event->type() == QEvent::MouseMove)
            move(p);
        else
            end(p);
        break;
    }
    default:
        break;
    }
    // The filter only looks on: the event goes to the base class and is not swallowed, so the
    // widgets still get their presses.
    return QObject::eventFilter(watched, event);
}

} // namespace pelvaro
