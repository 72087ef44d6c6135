/*
 * Runs the picture browser of the design step: folder tree, file list, context menu, and the tap
 * or drag that takes a picture to the canvas. A folder chosen in the tree passes through
 * lstDirectoriesChange, ListFolder and SortList, with m_rootDir naming the folder listed. Menu
 * entries and skin commands change the same user settings, which TickMenu, UpdateCommandStates and
 * ApplySettings then carry to ticks, buttons and list. Used files are hidden by row number, so
 * that step follows sorting. The event filter, the hold timer and the scroller share m_holdView
 * and m_pressMoved to agree on what a press became.
 */
#include "ufrapluginkonfigurationexplorercontroller.h"

#include "ufrapluginkonfigurationexplorercommandcontroller.h"
#include "upluginimagefileimporter.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/explorer/uthumbnailloader.h"
#include "gui/explorer/ufraauftragcustomexplorercommandcontroller.h"
#include "gui/explorer/upluginexplorerimagequalitypainter.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"
#include "gui/skin/uskinvalues.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrivemap.h"
#include "system/platform/umediaevents.h"
#include "system/uplatform.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScrollBar>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace pelvaro {

namespace {

constexpr int kHoldMs = 500;      // a finger held this long on a picture drags it
constexpr int kHoldSlackPx = 12;  // a finger moving further than this drags or scrolls

// The list scrolls with a finger that swipes it (or runs on after the lift).
bool ListFollowsFinger(const QAbstractItemView *view)
{
    // Asking for the scroller of a widget creates one where none exists, so its presence is tested
    // first.
    if (!QScroller::hasScroller(view->viewport()))
        return false;
    const QScroller::State state = QScroller::scroller(view->viewport())->state();
    return state == QScroller::Dragging || state == QScroller::Scrolling;
}

QString WithoutTrailingSlash(QString path)
{
    // The length test keeps "/" itself, which would otherwise become an empty path.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString RealPath(const QString &path)
{
    // The canonical path resolves links and ".." and is empty for a path that does not exist, so
    // callers read an empty result as "not there".
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QString() : real;
}

bool IsSameOrBelow(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // The slash is added so that "/media/usb2" does not count as below "/media/usb". The root
    // folder has its slash already, and a second one would match nothing.
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + u'/');
}

// Integer value of "key=value" in the control's property lines; nothing when
// missing or not a number.
std::optional<int> PropertyInt(const QStringList &properties, const QString &key)
{
    // The first line with the key decides: if its value is no number the search ends with nothing,
    // even when a later line repeats the key. Blanks around key and value are dropped, so "width =
    // 12" gives 12.
    for (const QString &p : properties) {
        const int eq = p.indexOf(u'=');
        if (eq > 0 && p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int v = p.mid(eq + 1).trimmed().toInt(&ok);
            return ok ? std::optional<int>(v) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The tag is the settings value the entry stands for, read back through data(). Qt flips the tick
// of a checkable entry on a click by itself, which is why the handlers end in TickMenu to bring
// the ticks back in line with the settings.
QAction *AddEntry(QMenu *menu, const QString &name, const QString &caption, int tag)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    a->setCheckable(true);
    return a;
}

// The menu's entries of a sub-menu whose names start with the prefix (all for none).
QList<QAction *> Entries(QMenu *menu, const QString &prefix)
{
    // A missing menu gives an empty list, so callers can loop over the result without a test of
    // their own.
    QList<QAction *> found;
    if (!menu)
        return found;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && (prefix.isEmpty() || a->objectName().startsWith(prefix, Qt::CaseInsensitive)))
            found << a;
    return found;
}

const KioskLook::TScreenLook &ScreenLook()
{
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    return KioskLook::ForScreen(screen.Width(), screen.Height());
}

// Menu rows a finger hits, in the screen's body text.
QString TouchMenuStyle()
{
    const KioskLook::TScreenLook &look = ScreenLook();
    return QStringLiteral("QMenu { font-size: %1px; } QMenu::item { min-height: %2px; padding: 0 32px; }")
        .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body))
        .arg(look.minTouch);
}

// The position counts separators as well. The result is null for a missing menu, for a position
// past the end and for an entry that opens no sub-menu.
QMenu *SubMenu(QMenu *menu, int position)
{
    const QList<QAction *> actions = menu ? menu->actions() : QList<QAction *>();
    return position < actions.size() ? actions[position]->menu() : nullptr;
}

} // namespace

TFraPluginKonfigurationExplorerController::TFraPluginKonfigurationExplorerController(TExplorerFolderTree *tree,
                                                                                     TExplorerFileList *list,
                                                                                     QObject *parent)
    : QObject(parent), lstDirectories(tree), lstFiles(list), m_sorting(std::make_unique<TExplorerSorting>()),
      m_exif(std::make_unique<TExplorerExifCache>()), m_quality(std::make_unique<TPluginExplorerImageQualityPainter>()),
      m_holdTimer(Services::CreateTimer()), m_holdFinger(kHoldMs)
{
    connect(lstDirectories, &TExplorerFolderTree::SelectedPathChanged, this, [this] { lstDirectoriesChange(); });
    connect(lstDirectories, &QTreeWidget::itemDoubleClicked, this, [this] { lstDirectoriesDblClick(); });
    connect(lstFiles, &TExplorerFileList::ItemDblClick, this, [this] { lstFilesItemDblClick(); });
    // UsedFiles is looked up at each call, so it may be set after construction; until then no file
    // is marked.
    lstFiles->IsMarked = [this](const QString &path) { return UsedFiles && UsedFiles->ContainsSourceFile(path); };
    lstFiles->PaintQuality = [this](QPainter &p, const QRect &cell, int row) { return PaintQuality(p, cell, row); };
    lstFiles->CanShowPreview = [this](int) {
        return TApplicationSettings::HasInstance() && Settings().PreviewOnHover && m_previewSize.width() > 0
            && m_previewSize.height() > 0;
    };
    if (TApplicationSettings::HasInstance()) {
        const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        // The filter holds the system settings by reference, so they have to live as long as the
        // model uses it.
        lstFiles->Model()->Filter = [&system](const QString &name) { return system.IsSupportedFile(name); };
    }
    // The file names under the thumbnails in the small text; the pictures grow
    // until their columns fill the list's width (FittedCell).
    lstFiles->ThumbnailView()->setStyleSheet(
        QStringLiteral("QListView { font-size: %1px; }").arg(KioskLook::TextPx(ScreenLook(), KioskLook::TTextRole::Small)));
    lstFiles->installEventFilter(this);
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(lstFiles->ThumbnailView()), static_cast<QAbstractItemView *>(lstFiles->DetailsView())}) {
        // The canvas takes drops from these views.
        view->setProperty("pelvaroImageFileDrag", true);
        view->viewport()->installEventFilter(this);
        // A finger the list follows holds no picture: the list's scrolling
        // takes its further moves and its lift, which this step never sees.
        if (QScroller::hasScroller(view->viewport()))
            connect(QScroller::scroller(view->viewport()), &QScroller::stateChanged, this,
                    [this, view](QScroller::State state) {
                        // The press is given up completely: without a held view the timer starts
                        // no drag and the lift picks no file, and m_pressMoved makes the event
                        // filter swallow moves that still arrive, so they draw no selection band.
                        if ((state == QScroller::Dragging || state == QScroller::Scrolling) && m_holdView == view) {
                            m_holdTimer->Stop();
                            m_holdFinger.Cancel();
                            m_holdView = nullptr;
                            m_pressMoved = true;
                        }
                    });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            if (!mnuFiles)
                return;
            // The file under the finger becomes the selection first.
            const QModelIndex index = view->indexAt(pos);
            // A file that is already selected leaves the selection alone, so the menu can be
            // opened on several chosen files without losing them.
            if (index.isValid() && !view->selectionModel()->isSelected(index))
                lstFiles->SelectRows({index.row()});
            const bool any = !lstFiles->SelectedNames().isEmpty();
            const QList<QAction *> actions = mnuFiles->actions();
            // The first two entries are the background commands. Without a selected file both are
            // hidden, and the second one also needs a double-sided product, while the sub-menus
            // below stay reachable in either case.
            if (actions.size() > 1) {
                actions[0]->setVisible(any);
                actions[1]->setVisible(any && DoubleSided);
            }
            mnuFiles->popup(view->viewport()->mapToGlobal(pos));
        });
    }
    m_holdTimer->SetInterval(kHoldMs);
    m_holdTimer->SetOnTimer([this] {
        // Stopped first, so that one press gives one hold and not a repeated one.
        m_holdTimer->Stop();
        // Only a finger still down once the station has taken in what the
        // display sent drags: a busy station's timer may run out before it
        // handles a quick tap's lift.
        m_holdFinger.Due(this, [this] {
            // The held view is cleared before StartDrag, because the drag runs its own event loop
            // and events handled in there must not find the old hold.
            QAbstractItemView *held = std::exchange(m_holdView, nullptr);
            // The list's scrolling takes the lift of a swipe, and a drag
            // started after it would wait for a lift that never comes.
            if (held && (QGuiApplication::mouseButtons() & Qt::LeftButton) && !ListFollowsFinger(held))
                StartDrag(held);
        });
    });
    connect(&TMediaEvents::Instance(), &TMediaEvents::MediaRemoved, this, [this](QChar l) { MediumRemoved(l); });
    connect(&TMediaEvents::Instance(), &TMediaEvents::MediaArrived, this, [this](QChar l) { MediumArrived(l); });
    ShowRoots();
}

TFraPluginKonfigurationExplorerController::~TFraPluginKonfigurationExplorerController()
{
    // The timer's callback uses members of this object, so it must not run out while they are
    // being destroyed.
    m_holdTimer->Stop();
}

TPluginsUserSettingsExplorer &TFraPluginKonfigurationExplorerController::Settings() const
{
    // This is the live settings object and no copy: a display written through it is what
    // ApplySettings reads next.
    return TApplicationSettings::Instance().UserSettings().Plugins.Explorer;
}

// ---- Roots -----------------------------------------------------------------

bool TFraPluginKonfigurationExplorerController::IsBrowsableRoot(const QString &folder)
{
    // A mount point without its medium may be missing: then its name counts.
    QString real = RealPath(folder);
    // A cleaned absolute path is only text, with no links resolved, but it still lets a drive
    // without its medium be compared with the station's folders.
    if (real.isEmpty() && !folder.isEmpty())
        real = QDir::cleanPath(QDir(folder).absolutePath());
    // The file system's root holds every station folder, so it is refused before any comparison.
    if (real.isEmpty() || real == QLatin1String("/"))
        return false;
    // These are the station's own folders, which a customer must not browse: the program, the home
    // directory and the parents of the temporary directories.
    QStringList station{Platform::ProgramDir(), TApplicationSettings::GetHomeDir()};
    if (TApplicationSettings::HasInstance()) {
        const TApplicationSettings &stationRoot = TApplicationSettings::Instance();
        station << QDir::cleanPath(stationRoot.GetTempDirectory() + QStringLiteral(".."));
        // The plug-in's own working directory.
        if (const auto *plugin = dynamic_cast<const TPluginApplicationSettings *>(&stationRoot))
            station << QDir::cleanPath(plugin->GetTempDirectory() + QStringLiteral(".."));
    }
    for (const QString &s : station) {
        // Both directions count. With a station folder "/srv/station", the root
        // "/srv/station/media" is refused because it lies inside, and "/srv" because the station
        // folder could be reached from it. A station folder that does not exist has an empty real
        // path and refuses nothing.
        const QString st = RealPath(s);
        if (IsSameOrBelow(real, st) || IsSameOrBelow(st, real))
            return false;
    }
    return true;
}

void TFraPluginKonfigurationExplorerController::ShowRoots()
{
    // All drives are listed first and the station's own are taken out again. Deleting a tree item
    // also removes it from its tree, and the parent test limits this to top-level entries.
    lstDirectories->ShowDriveRoots();
    for (const TDriveMapping &m : TDriveMap::Load())
        if (!IsBrowsableRoot(m.mountPoint))
            if (QTreeWidgetItem *item = lstDirectories->FindItem(m.mountPoint); item && !item->parent())
                delete item;
}

void TFraPluginKonfigurationExplorerController::SetBrowseDrive(QChar drive)
{
    if (drive.isNull())
        return;
    // Remembered before the checks, so that a drive refused now can be tried again by
    // MediumArrived when its medium is put in.
    m_browseDrive = drive.toUpper();
    const std::optional<TDriveMapping> mapping = TDriveMap::Find(m_browseDrive);
    if (!mapping || !IsBrowsableRoot(mapping->mountPoint)) {
        LogWarning(Format("%s.SetBrowseDrive: drive %s is not a customer's medium", ClassName(), QString(m_browseDrive)));
        // The empty tree is also a signal: MediumArrived takes up the browse drive again when
        // there is no top-level item.
        lstDirectories->clear();
        lstFiles->SetFolder(QString());
        return;
    }
    lstDirectories->SetCustomRoot(WithoutTrailingSlash(mapping->mountPoint), QString(m_browseDrive) + u':');
    // The list shows the drive's top folder until a folder is chosen.
    m_exif->Clear();
    ListFolder();
}

void TFraPluginKonfigurationExplorerController::SetInitialDir(const QString &folder)
{
    // A folder the tree cannot reach changes nothing, neither the selection nor the tab shown.
    if (folder.isEmpty() || !lstDirectories->BrowseTo(folder))
        return;
    if (FolderHasImages(folder))
        SwitchToFiles();
}

void TFraPluginKonfigurationExplorerController::OpenStartFolder(const QString &lastFolder)
{
    // An empty tree means there is no medium to open a folder on.
    if (lstDirectories->topLevelItemCount() == 0)
        return;
    // A folder chosen already stays; its pictures show again (the next
    // project of a set comes up with the folders).
    if (const QString chosen = WithoutTrailingSlash(lstDirectories->SelectedPath()); !chosen.isEmpty()) {
        if (FolderHasImages(chosen))
            SwitchToFiles();
        return;
    }
    // With nothing chosen, the folder of the last visit comes first and the search for pictures
    // second. If the last folder exists but holds no pictures, it is still opened, with the
    // folders left in view.
    const QString root = WithoutTrailingSlash(lstDirectories->CustomRootPath());
    const QString last = WithoutTrailingSlash(lastFolder);
    if (!last.isEmpty() && lstDirectories->BrowseTo(last)) {
        if (FolderHasImages(last))
            SwitchToFiles();
        return;
    }
    const QString found = FirstImageFolder(root);
    if (found.isEmpty())
        return;
    // The root needs no selection, since GetCurrentPath falls back to it when none is made. A
    // folder below it has to be selected to be listed.
    if (found != root)
        lstDirectories->BrowseTo(found);
    SwitchToFiles();
}

QString TFraPluginKonfigurationExplorerController::FirstImageFolder(const QString &folder)
{
    // Bounded: a medium with a deep or huge tree answers within a few thousand folders.
    constexpr int kMaxDepth = 12;
    // One budget for the whole search, shared by all levels through the reference capture, so a
    // wide tree uses it up just as a deep one does.
    int budget = 4000;
    const std::function<QString(const QString &, int)> search = [&](const QString &at, int depth) -> QString {
        // The starting folder has depth 0, so the search goes down to twelve levels below it. An
        // exhausted budget makes each call still open return at once, and the result is then empty
        // as if no picture existed.
        if (--budget < 0 || depth > kMaxDepth)
            return {};
        // A folder is tested before its sub-folders, and a sub-folder is searched to its end
        // before its neighbour. With pictures in "A/B" and in "C", the answer is "A/B" although
        // "C" lies higher.
        if (FolderHasImages(at))
            return at;
        const QStringList subs = TExplorerFolderTree::SubFolders(at); // in name order
        const QString prefix = at.endsWith(u'/') ? at : at + u'/';
        for (const QString &sub : subs)
            if (QString found = search(prefix + sub, depth + 1); !found.isEmpty())
                return found;
        return {};
    };
    return folder.isEmpty() ? QString() : search(folder, 0);
}

void TFraPluginKonfigurationExplorerController::SwitchToFiles()
{
    // Without a skin there are no tabs to switch, and the browser works on as it is.
    if (!m_skin)
        return;
    if (ISkinTabControl *tab = m_skin->GetTabControl(QStringLiteral("tabFiles"), true)) {
        try {
            tab->ActivateState(QStringLiteral("file"));
        } catch (const std::exception &e) {
            // A failed switch is logged and goes no further, so the folder just opened stays
            // listed.
            TApplicationSettings::LogException(ClassName() + QStringLiteral(".SwitchToFiles"), e);
        }
    }
}

QString TFraPluginKonfigurationExplorerController::GetCurrentPath() const
{
    // Tested before the paths, so that a tree emptied after a medium's removal gives no folder,
    // whatever root it was given earlier.
    if (lstDirectories->topLevelItemCount() == 0)
        return {};
    const QString selected = lstDirectories->SelectedPath();
    // No selection means the custom root. Both forms lose their trailing slash, because the result
    // is compared as text with m_rootDir and joined with "/" and a file name.
    return WithoutTrailingSlash(selected.isEmpty() ? lstDirectories->CustomRootPath() : selected);
}

bool TFraPluginKonfigurationExplorerController::FolderHasImages(const QString &folder)
{
    if (folder.isEmpty() || !TApplicationSettings::HasInstance())
        return false;
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    // Only the names in this one folder are tested, no file is opened and no sub-folder entered,
    // and the first match ends the loop. That keeps the call cheap enough for FirstImageFolder to
    // repeat it for thousands of folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (system.IsSupportedFile(it.fileName()))
            return true;
    }
    return false;
}

void TFraPluginKonfigurationExplorerController::MediumRemoved(QChar letter)
{
    const std::optional<TDriveMapping> mapping = TDriveMap::Find(letter.toUpper());
    if (!mapping)
        return;
    // The current path is read before anything is cleared below, as an emptied tree would give
    // none.
    const QString mount = WithoutTrailingSlash(mapping->mountPoint);
    const QString current = GetCurrentPath();
    const bool rooted = !lstDirectories->CustomRootPath().isEmpty()
        && IsSameOrBelow(WithoutTrailingSlash(lstDirectories->CustomRootPath()), mount);
    // The medium matters if it holds the tree's root, the chosen folder or the folder the list
    // still shows. If it holds none of them, the removal of another medium leaves the browser
    // undisturbed.
    if (!rooted && !IsSameOrBelow(current, mount) && !IsSameOrBelow(lstFiles->Folder(), mount))
        return;
    LogInfo(Format("%s: medium %s removed while browsing", ClassName(), QString(letter)));
    // Preview and waiting thumbnails are dropped before the list is emptied, so that no further
    // work is queued for files that have gone.
    lstFiles->HidePreview();
    lstFiles->Loader()->DropPending();
    lstFiles->SetFolder(QString());
    // Forgetting the listed folder lets the same path be listed anew later; otherwise
    // lstDirectoriesChange would take it for already shown.
    m_rootDir.clear();
    m_exif->Clear();
    if (rooted) {
        // The remembered drive is kept, and the tree without items is what MediumArrived waits for
        // to show that drive again.
        lstDirectories->clear();
    } else {
        // The drives stay listed, closed, and are read again when opened.
        ShowRoots();
    }
}

void TFraPluginKonfigurationExplorerController::MediumArrived(QChar letter)
{
    // A medium arriving in another drive, or while the tree still shows something, changes
    // nothing. With browse drive E and an empty tree, the arrival of "e" opens the drive again.
    if (!m_browseDrive.isNull() && letter.toUpper() == m_browseDrive && lstDirectories->topLevelItemCount() == 0)
        SetBrowseDrive(m_browseDrive);
}

// ---- Menu and settings ------------------------------------------------------

void TFraPluginKonfigurationExplorerController::BuildMenu()
{
    // The list owns the menu; its entries are sized for a finger.
    mnuFiles = new QMenu(lstFiles);
    // The order of the entries matters, because the menu is read by position: the two background
    // commands are 0 and 1, the separator counts as 2, and the sub-menus for display, sorting and
    // options are 3, 4 and 5. A new entry in between would shift what Initialize, TickMenu and
    // ShowSortMenu find.
    mnuFiles->setObjectName(QStringLiteral("mnuFiles"));
    mnuFiles->addAction(QStringLiteral("Bild als Hintergrund verwenden"))->setObjectName(QStringLiteral("mnuFilesBackground"));
    mnuFiles->addAction(QStringLiteral("Bild als Doppelseiten-Hintergrund verwenden"))
        ->setObjectName(QStringLiteral("mnuFilesBackgroundDouble"));
    mnuFiles->addSeparator();
    QMenu *display = mnuFiles->addMenu(QStringLiteral("Anzeige"));
    // The tags are the display numbers of the settings, which run from 0 for small to 2 for large
    // and 3 for details, while the menu lists the largest first.
    AddEntry(display, QStringLiteral("mnuFilesDisplayLarge"), QStringLiteral("Große Symbole"), 2);
    AddEntry(display, QStringLiteral("mnuFilesDisplayMedium"), QStringLiteral("Mittelgroße Symbole"), 1);
    AddEntry(display, QStringLiteral("mnuFilesDisplaySmall"), QStringLiteral("Kleine Symbole"), 0);
    display->addSeparator();
    AddEntry(display, QStringLiteral("mnuFilesDisplayDetails"), QStringLiteral("Details"), 3);
    QMenu *sort = mnuFiles->addMenu(QStringLiteral("Sortierung"));
    // Order and direction share this sub-menu and their tags overlap, so the handlers tell the two
    // groups apart by the start of the object name.
    AddEntry(sort, QStringLiteral("mnuFilesSortOrderFilename"), QStringLiteral("Dateiname"), 0);
    AddEntry(sort, QStringLiteral("mnuFilesSortOrderFiledate"), QStringLiteral("Datum"), 1);
    AddEntry(sort, QStringLiteral("mnuFilesSortOrderExifCaptureDate"), QStringLiteral("Aufnahmedatum"), 2);
    sort->addSeparator();
    AddEntry(sort, QStringLiteral("mnuFilesSortDirectionAscending"), QStringLiteral("Aufsteigend"), 0);
    AddEntry(sort, QStringLiteral("mnuFilesSortDirectionDescending"), QStringLiteral("Absteigend"), 1);
    QMenu *options = mnuFiles->addMenu(QStringLiteral("Einstellungen"));
    // Both options carry the tag 0, as they are switches without a value. Their object names
    // decide which setting a click turns.
    AddEntry(options, QStringLiteral("mnuFilesOptionPreviewOnHover"), QStringLiteral("automatische Bildvorschau"), 0);
    AddEntry(options, QStringLiteral("mnuFilesOptionImageSelectedSynch"), QStringLiteral("Bildauswahl an Bereich anpassen"), 0);
}

void TFraPluginKonfigurationExplorerController::Initialize()
{
    // A menu set before this call is kept, provided it has the same order of entries as the one
    // built here.
    if (!mnuFiles)
        BuildMenu();
    // The design step's own menu too: its rows are tapped.
    if (mnuFiles->styleSheet().isEmpty())
        mnuFiles->setStyleSheet(TouchMenuStyle());
    const QList<QAction *> top = mnuFiles->actions();
    // Qt does not support exceptions thrown out of a slot, so each menu handler is wrapped and its
    // error reported here. The wrapper keeps its own copy of the function, which must outlive this
    // call.
    const auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception &e) {
                TApplicationSettings::Instance().HandleException(QString(), e, 0, true);
            }
        };
    };
    if (top.size() > 1) {
        connect(top[0], &QAction::triggered, this, guarded([this] {
                    if (OnBackgroundImage)
                        OnBackgroundImage(false);
                }));
        connect(top[1], &QAction::triggered, this, guarded([this] {
                    if (OnBackgroundImage)
                        OnBackgroundImage(true);
                }));
    }
    for (QAction *a : Entries(SubMenu(mnuFiles, 3), QString()))
        connect(a, &QAction::triggered, this, guarded([this, a] { SetDisplay(std::uint8_t(a->data().toInt())); }));
    // The menu picks an order without turning its direction, as it has separate entries for that.
    // The skin buttons pass their own toggle flag instead.
    for (QAction *a : Entries(SubMenu(mnuFiles, 4), QStringLiteral("mnuFilesSortOrder")))
        connect(a, &QAction::triggered, this, guarded([this, a] { SetSortOrder(std::uint8_t(a->data().toInt()), false); }));
    for (QAction *a : Entries(SubMenu(mnuFiles, 4), QStringLiteral("mnuFilesSortDirection")))
        connect(a, &QAction::triggered, this, guarded([this, a] { SetSortDirection(std::uint8_t(a->data().toInt())); }));
    for (QAction *a : Entries(SubMenu(mnuFiles, 5), QString()))
        connect(a, &QAction::triggered, this, guarded([this, a] {
                    TPluginsUserSettingsExplorer &s = Settings();
                    // Here the setting is flipped and not the tick read, so TickMenu afterwards
                    // sets both entries from the settings.
                    if (a->objectName().startsWith(QStringLiteral("mnuFilesOptionPreviewOnHover"), Qt::CaseInsensitive))
                        s.PreviewOnHover = !s.PreviewOnHover;
                    else
                        s.ImageSelectionSynchronization = !s.ImageSelectionSynchronization;
                    TickMenu();
                }));
    if (!LstFilesImages.isEmpty() && !LstFilesImages.first().isNull())
        lstFiles->MarkImage = LstFilesImages.first();
    // The handlers capture this object, so the command controller must not call them after it has
    // been destroyed.
    if (CommandController) {
        CommandController->OnSortOrder = [this](std::uint8_t order, bool toggle) { SetSortOrder(order, toggle); };
        CommandController->OnDisplay = [this](std::uint8_t display) { SetDisplay(display); };
        CommandController->OnSortMenu = [this] { ShowSortMenu(); };
    }
    // Only ticks and button looks are brought up to date here; the list takes over the settings in
    // ApplySettings.
    TickMenu();
    UpdateCommandStates();
}

void TFraPluginKonfigurationExplorerController::TickMenu()
{
    // Reads the settings and sets the ticks to match. Setting a tick from code does not emit
    // triggered, so the handlers connected in Initialize do not run again from here.
    if (!mnuFiles || !TApplicationSettings::HasInstance())
        return;
    const TPluginsUserSettingsExplorer &s = Settings();
    for (QAction *a : Entries(SubMenu(mnuFiles, 3), QString()))
        a->setChecked(a->data().toInt() == s.Display);
    for (QAction *a : Entries(SubMenu(mnuFiles, 4), QStringLiteral("mnuFilesSortOrder")))
        a->setChecked(a->data().toInt() == s.Sorting);
    for (QAction *a : Entries(SubMenu(mnuFiles, 4), QStringLiteral("mnuFilesSortDirection")))
        a->setChecked(a->data().toInt() == s.SortDirection);
    for (QAction *a : Entries(SubMenu(mnuFiles, 5), QString()))
        a->setChecked(a->objectName().startsWith(QStringLiteral("mnuFilesOptionPreviewOnHover"), Qt::CaseInsensitive)
                          ? s.PreviewOnHover
                          : s.ImageSelectionSynchronization);
}

void TFraPluginKonfigurationExplorerController::UpdateCommandStates()
{
    if (CommandController && TApplicationSettings::HasInstance())
        CommandController->UpdateCommandStates(Settings());
}

void TFraPluginKonfigurationExplorerController::SetSortOrder(std::uint8_t order, bool toggle)
{
    // Orders are 0 for file name, 1 for file date and 2 for capture date. Anything higher is
    // dropped before it can reach the stored settings.
    if (order > 2)
        return;
    m_sorting->SetSortOrder(Settings(), order, toggle);
    TickMenu();
    UpdateCommandStates();
    // A column sorted in the details view goes before the settings, and SortList would skip its
    // sorting while one is set. It is therefore cleared before ApplySettings runs.
    lstFiles->ClearSortDirection();
    ApplySettings();
}

void TFraPluginKonfigurationExplorerController::ShowSortMenu()
{
    QMenu *sort = SubMenu(mnuFiles, 4);
    if (!sort)
        return;
    // Under the button that asked for it, else where the finger is.
    QPoint at = QCursor::pos();
    // The first visible button with this command wins, as a skin may use it on several. Without
    // one the cursor position taken above stands.
    if (m_skin && m_skin->PaintBox())
        for (const TSkinCommand *c :
             m_skin->Commands().FindCommands(QLatin1String(TFraPluginKonfigurationExplorerCommandController::kSortMenuCommand)))
            if (c->Button && c->Button->IsVisible() && c->Button->Width > 0) {
                // The bottom of a QRect is its last row inside, so one pixel is added: a button at
                // y 10 with height 40 ends at 49, and the menu opens at 50.
                at = m_skin->PaintBox()->mapToGlobal(c->Button->GetBoundsRect().bottomLeft() + QPoint(0, 1));
                break;
            }
    sort->popup(at);
}

void TFraPluginKonfigurationExplorerController::SetSortDirection(std::uint8_t direction)
{
    m_sorting->SetSortDirection(Settings(), direction);
    TickMenu();
    UpdateCommandStates();
    // As in SetSortOrder, a sorted column would keep the new direction from being applied.
    lstFiles->ClearSortDirection();
    ApplySettings();
}

void TFraPluginKonfigurationExplorerController::SetDisplay(std::uint8_t display)
{
    // Displays run from 0 to 3, with 3 for the details. A higher value would be stored and then
    // match no menu entry and no button.
    if (display > 3)
        return;
    Settings().Display = display;
    TickMenu();
    UpdateCommandStates();
    ApplySettings();
}

void TFraPluginKonfigurationExplorerController::ApplySettings()
{
    if (!TApplicationSettings::HasInstance())
        return;
    // Kept apart from the display step on purpose: joined with "||", a change in sorting would
    // skip ApplyDisplay, and a new view or cell size would not be taken over.
    bool changed = m_sorting->Apply(Settings());
    if (ApplyDisplay())
        changed = true;
    // Turning a column sort on or off also changes the order of the rows, though neither step
    // above reports it. The flag holds the state at the last check.
    if (lstFiles->HasSortedColumn() != m_columnSorted) {
        m_columnSorted = lstFiles->HasSortedColumn();
        changed = true;
    }
    if (changed)
        SortList();
}

bool TFraPluginKonfigurationExplorerController::ApplyDisplay()
{
    const int display = Settings().Display;
    bool changed = lstFiles->SetView(display);
    QStringList properties;
    if (m_skin)
        m_skin->GetControlProperties(lstFiles, properties, true);
    // The skin's keys depend on the view: an empty size word stands for the details and gives the
    // prefix "details.", while a word such as "x" gives "thumb.x.".
    const QString word = TExplorerViewSizes::SizeWord(display);
    const QString prefix = word.isEmpty() ? QStringLiteral("details.") : QStringLiteral("thumb.") + word + u'.';
    // The skin's own cell is kept beside the fitted one, so that each refit starts from it and
    // rounding does not add up. The details have no cell, and the invalid size makes FitCells do
    // nothing.
    m_skinCell = display != 3 ? TExplorerViewSizes::CellSize(properties, display) : QSize();
    if (m_skinCell.isValid() && lstFiles->SetCellSize(FittedCell(m_skinCell)))
        changed = true;
    // The value named height is used across, the one named width down.
    if (const auto across = PropertyInt(properties, prefix + QStringLiteral("previewHeight")))
        m_previewSize.setWidth(*across);
    // A skin that leaves out one of the two values keeps the one set for the display before.
    if (const auto down = PropertyInt(properties, prefix + QStringLiteral("previewWidth")))
        m_previewSize.setHeight(*down);
    // Reset first, so that a skin without the property, or with text that is no colour, leaves an
    // invalid colour and not the one of an earlier display.
    m_previewColor = QColor();
    for (const QString &p : properties)
        if (p.startsWith(QStringLiteral("preview.backgroundColor="), Qt::CaseInsensitive)) {
            TColor colour = 0;
            if (SkinValues::TryStrToColor(p.mid(p.indexOf(u'=') + 1).trimmed(), colour))
                m_previewColor = SkinValues::ToQColor(colour);
        }
    lstFiles->PreviewSize = m_previewSize;
    lstFiles->PreviewColor = m_previewColor;
    return changed;
}

QSize TFraPluginKonfigurationExplorerController::FittedCell(const QSize &skinCell) const
{
    // Measured as the list measures its items: the cell and 8 pixels, at
    // least a camera's file name and 4; the grid 4 more; the name's line and
    // 12 pixels below the picture.
    QListView *icons = lstFiles->ThumbnailView();
    // A hidden list has no dependable width yet. The skin's size serves until the Show event
    // reaches the event filter, which calls FitCells.
    if (!skinCell.isValid() || !lstFiles->isVisible() || skinCell.width() <= 0)
        return skinCell;
    const QFontMetrics metrics = icons->fontMetrics();
    const int name = metrics.horizontalAdvance(QStringLiteral("IMG_0000.JPG")) + 8 + 4;
    // A column is as wide as the larger of the picture with its margin and the file name. With a
    // name width of 100, a cell of 160 needs 172 pixels and one of 60 needs 104.
    const auto gridWidth = [name](int cell) { return std::max(cell + 8, name) + 4; };
    // the scroll bar's room is kept: a list that comes to scroll keeps its columns
    const int across = icons->contentsRect().width() - icons->verticalScrollBar()->sizeHint().width() - 2;
    const int down = icons->contentsRect().height() - 2;
    // Two rows in view at least: a finger sees what the next swipe brings.
    const int tallest = down / MinPictureRows - metrics.height() - 12 - 4;
    const auto proportional = [&skinCell](int width) { return width * skinCell.height() / skinCell.width(); };
    // As many columns as fit at the skin's size, then the spare width is shared among them. With
    // 560 pixels across, a 160 by 120 cell and short names, a column needs 172, so three fit; each
    // cell grows to 560 / 3 - 12 = 174 wide and 174 * 120 / 160 = 130 high. A list narrower than
    // one column still gets one.
    int columns = std::max(1, across / gridWidth(skinCell.width()));
    int width = std::max(skinCell.width(), across / columns - 4 - 8);
    int height = std::max(skinCell.height(), proportional(width));
    while (height > tallest) {
        // too high for the rows: one column more while they still fit across,
        // else the cell as high as the rows allow and still as wide as its
        // column (the picture keeps its proportions inside)
        const int narrower = across / (columns + 1) - 4 - 8;
        if (narrower < skinCell.width() || (columns + 1) * gridWidth(narrower) > across) {
            // Carrying on the example above with 125 as the tallest height: a fourth column would
            // leave 560 / 4 - 12 = 128 pixels, less than the skin's 160, so the cell stays 174
            // wide and is cut to 125 high. The skin's height is the lower limit, even if fewer
            // rows are then in view.
            height = std::max(skinCell.height(), tallest);
            break;
        }
        ++columns;
        width = narrower;
        height = std::max(skinCell.height(), proportional(width));
    }
    return QSize(width, height);
}

void TFraPluginKonfigurationExplorerController::FitCells()
{
    // Called on each resize and show of the list. It changes the cell size alone, as the order of
    // the files does not depend on it.
    if (m_skinCell.isValid() && lstFiles->View() != 3)
        lstFiles->SetCellSize(FittedCell(m_skinCell));
}

// ---- Listing ---------------------------------------------------------------

void TFraPluginKonfigurationExplorerController::ListFolder()
{
    const QString folder = GetCurrentPath();
    // Noted before the list is filled, so that a tree signal for the same folder finds it already
    // shown and does not list it twice.
    m_rootDir = folder;
    lstFiles->SetFolder(folder);
    // A newly listed folder starts from the settings' order, so the note of a sorted column is
    // taken back before sorting.
    m_columnSorted = false;
    SortList();
}

void TFraPluginKonfigurationExplorerController::SortList()
{
    // A column the user sorted by in the details view takes precedence over the stored order. The
    // cache is handed along for the capture dates, which would otherwise have to be read from the
    // files again.
    if (TApplicationSettings::HasInstance() && !lstFiles->HasSortedColumn())
        lstFiles->Model()->Sort(Settings().Sorting, Settings().SortDirection, m_exif.get());
    // Hidden rows are known by number, and sorting puts other files on those numbers, so the
    // filter is set again after each sort.
    if (m_hideUsedFiles)
        ApplyUsedFilesFilter();
}

void TFraPluginKonfigurationExplorerController::lstDirectoriesChange()
{
    m_exif->Clear();
    if (lstDirectories->SelectedPath().isEmpty()) {
        // With no selection the noted folder is dropped. If a custom root exists, the comparison
        // below then differs and the root's own files are listed; without a root the list is
        // emptied.
        m_rootDir.clear();
        if (lstDirectories->CustomRootPath().isEmpty()) {
            lstFiles->SetFolder(QString());
            return;
        }
    }
    // Several signals can come for one folder, and SetBrowseDrive lists the root by itself, so a
    // folder already shown is not read again.
    if (m_rootDir != GetCurrentPath()) {
        LogDebug(Format("lstDirectories.SelectedPath %s not synched with lstFiles.RootDir.", GetCurrentPath()));
        ListFolder();
    }
}

void TFraPluginKonfigurationExplorerController::lstDirectoriesDblClick()
{
    const QString path = GetCurrentPath();
    // The tab changes only for a folder on a customer's medium that has pictures itself. Any other
    // folder leaves the tree in view, so the user can go further down.
    const std::optional<TDriveMapping> drive = TDriveMap::FindHolding(path);
    if (drive && IsBrowsableRoot(drive->mountPoint) && FolderHasImages(path))
        SwitchToFiles();
}

void TFraPluginKonfigurationExplorerController::lstFilesItemDblClick()
{
    const QStringList names = lstFiles->SelectedNames();
    if (names.isEmpty() || !OnOpenImage)
        return;
    // The cursor object lives until the end of the method, so the changed cursor covers the whole
    // opening, also when the handler throws.
    ICursorSetterPtr cursor = TCursorSetter::Create();
    OnOpenImage(GetCurrentPath() + u'/' + names.first(), true);
}

int TFraPluginKonfigurationExplorerController::PaintQuality(QPainter &painter, const QRect &cell, int row)
{
    if (!TApplicationSettings::HasInstance())
        return 0;
    const TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    // Without configured qualities no icon is painted and no height is taken up.
    if (system.ImageQualities.empty())
        return 0;
    const QSize size = lstFiles->Model()->ImageSize(row);
    if (size.isValid())
        m_quality->Paint(system.FindImageQuality(size.width(), size.height()), painter, cell);
    // The height is given even while the picture's size is unknown, so the value stays the same
    // when the icon is painted later.
    return m_quality->GetIconHeight();
}

// ---- Used images -----------------------------------------------------------

void TFraPluginKonfigurationExplorerController::SetHideUsedFiles(bool hide)
{
    m_hideUsedFiles = hide;
    // Needed for switching off as well, since the same pass shows the hidden rows again.
    ApplyUsedFilesFilter();
}

void TFraPluginKonfigurationExplorerController::AddUsedFiles(const TPageLayouts &layouts)
{
    if (!UsedFiles)
        return;
    for (const TPluginProjektPageLayout *layout : layouts) {
        if (!layout)
            continue;
        for (const auto &area : layout->Areas) {
            // Other kinds of area give null here and are passed over, as are image areas still
            // without a picture.
            auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || image->FileName.isEmpty())
                continue;
            const QString name = PluginProjektPaths::FileNameOf(image->FileName);
            // Files are told apart by their name in the working folder, so an image used on three
            // pages is entered once, and a repeated call adds nothing.
            if (!UsedFiles->ContainsFileName(name))
                UsedFiles->Add(image->FileNameOriginal, name);
        }
    }
    ApplyUsedFilesFilter();
}

void TFraPluginKonfigurationExplorerController::RemoveUnusedFiles(const TPageLayouts &layouts, const QString &categoryId,
                                                                  bool usedFilesShown)
{
    if (!UsedFiles)
        return;
    const QString folder = TPluginApplicationSettings::Instance().GetTempSubDirectory(categoryId);
    QStringList unused;
    // The names are collected first and removed in a second loop, because removing entries here
    // would change the list while it is being walked.
    for (int i = UsedFiles->Count() - 1; i >= 0; --i) {
        const QString name = UsedFiles->Item(i)->FileName;
        // One page showing the image is enough to keep it, on whichever layout it lies. Null
        // layouts are skipped as in AddUsedFiles.
        const bool used = std::any_of(layouts.begin(), layouts.end(), [&](const TPluginProjektPageLayout *l) {
            return l && l->ContainsImageFile(name);
        });
        if (!used)
            unused << name;
    }
    for (const QString &name : unused) {
        // The screen picture goes with its image: a later import may take the name.
        const QString file = PluginProjektPaths::Join(folder, name);
        // A file that cannot be deleted gives a warning and does not stop the clean-up of the
        // others.
        if (!PluginWorkingImages::RemoveImage(file))
            LogWarning(Format("%s.RemoveUnusedFiles: cannot delete %s", ClassName(), file));
        UsedFiles->Remove(name);
    }
    // The mark on a picture is asked for while painting, through IsMarked, so both views have to
    // be repainted to lose the marks of the removed files.
    lstFiles->ThumbnailView()->viewport()->update();
    lstFiles->DetailsView()->viewport()->update();
    if (!usedFilesShown)
        ApplyUsedFilesFilter();
}

void TFraPluginKonfigurationExplorerController::ApplyUsedFilesFilter()
{
    QListView *icons = lstFiles->ThumbnailView();
    QTreeView *details = lstFiles->DetailsView();
    // Each hidden row can make the icon view lay itself out and repaint, so its updates wait until
    // all rows are set.
    icons->setUpdatesEnabled(false);
    const auto &files = lstFiles->Model()->Files();
    for (int row = 0; row < int(files.size()); ++row) {
        // The flag is set for every row, true or false, so files no longer used come back into
        // view. Without UsedFiles nothing is hidden.
        const bool hide = m_hideUsedFiles && UsedFiles && UsedFiles->ContainsSourceFile(files[size_t(row)].path);
        icons->setRowHidden(row, hide);
        details->setRowHidden(row, QModelIndex(), hide);
    }
    icons->setUpdatesEnabled(true);
}

// Selects a file if its folder is the one shown. The exact path is looked for first, then the bare
// name; a row that is hidden or already selected is left as it is. The current index is set
// without touching the selection, and both views scroll, so the file is in sight whichever of them
// is shown.
void TFraPluginKonfigurationExplorerController::SelectFile(const QString &path)
{
    PELVARO_TRY
    {
        const QFileInfo info(path);
        if (WithoutTrailingSlash(info.path()).compare(GetCurrentPath(), Qt::CaseInsensitive) != 0)
            return;
        const auto &files = lstFiles->Model()->Files();
        int found = -1;
        for (int row = 0; row < int(files.size()) && found < 0; ++row)
            if (files[size_t(row)].path == path)
                found = row;
        if (found < 0) {
            // The second pass ignores case, so "IMG_1.JPG" still finds "img_1.jpg" where the
            // written path differs from the one on the medium.
            LogDebug(Format("%s.SelectFile - alternative finditem due to pidl lookup did not match", ClassName()));
            for (int row = 0; row < int(files.size()) && found < 0; ++row)
                if (files[size_t(row)].name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                    found = row;
        }
        if (found < 0) {
            LogDebug(QStringLiteral("Did not find ") + path + QStringLiteral(" for selection."));
            return;
        }
        QListView *icons = lstFiles->ThumbnailView();
        const QModelIndex index = lstFiles->Model()->index(found, 0);
        if (icons->isRowHidden(found) || icons->selectionModel()->isSelected(index))
            return;
        lstFiles->SelectRows({found});
        icons->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        icons->scrollTo(index);
        lstFiles->DetailsView()->scrollTo(index);
    }
    PELVARO_RETHROW("%s.SelectFile", ClassName());
}

// ---- Drag and drop ---------------------------------------------------------

bool TFraPluginKonfigurationExplorerController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstFiles) {
        // The cells depend on the list's width and height, so they are fitted again here. The
        // event itself still goes on to the list.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            FitCells();
        return false;
    }
    QAbstractItemView *view = nullptr;
    for (QAbstractItemView *v :
         {static_cast<QAbstractItemView *>(lstFiles->ThumbnailView()), static_cast<QAbstractItemView *>(lstFiles->DetailsView())})
        if (watched == v->viewport())
            view = v;
    if (!view)
        return false;
    // A finger on a picture that moves off it drags the picture (also when it
    // is held still for a moment); one that moves along the list instead scrolls
    // it while the list has more to show. A tap chooses the picture for the next
    // tap on an image area. Only a mouse draws a selection band from a gap.
    const auto reset = [this] {
        // Forgets all about a press. It runs both at the start of a new one and at the end, so a
        // lift that went elsewhere leaves nothing behind for the next press.
        m_holdTimer->Stop();
        m_holdFinger.Cancel();
        m_holdView = nullptr;
        m_pressMoved = false;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        reset();
        if (me->button() != Qt::LeftButton)
            break;
        m_holdPos = me->position().toPoint();
        // On a picture the press may become a tap, a drag or a scroll, so the view is noted and
        // the hold timer started. In a gap no view is held: a finger gets m_pressMoved and its
        // moves are swallowed, a real mouse does not and may draw its band.
        if (view->indexAt(m_holdPos).isValid()) {
            m_holdView = view;
            m_holdTimer->Start(m_holdFinger.Pressed(*me));
        } else if (me->source() != Qt::MouseEventNotSynthesized) {
            // A finger in a gap only scrolls.
            m_pressMoved = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!(me->buttons() & Qt::LeftButton))
            break;
        if (!m_holdView)
            return m_pressMoved; // a finger scrolling from a gap draws no band
        const QPoint delta = me->position().toPoint() - m_holdPos;
        // The distance is the sum of both axes: 7 across and 5 down make 12 and still count as
        // resting, 8 and 5 make 13 and start a movement. Once m_pressMoved is set, further moves
        // of this press are swallowed too.
        if (m_pressMoved || delta.manhattanLength() <= kHoldSlackPx)
            return true; // no selection by sweeping over pictures
        m_holdTimer->Stop();
        m_holdFinger.Cancel();
        m_pressMoved = true;
        // The finger has to go more than twice as far down as across to count as scrolling: 10
        // across and 25 down scrolls, 10 and 20 drags. A list with nothing more to show cannot
        // scroll, so there any direction drags.
        const bool alongList = std::abs(delta.y()) > 2 * std::abs(delta.x());
        if (alongList && view->verticalScrollBar()->maximum() > 0)
            return true; // the list follows the finger
        // Stopped before the drag starts, so that the list does not go on scrolling under the
        // finger that now carries the picture.
        if (QScroller::hasScroller(view->viewport()))
            QScroller::scroller(view->viewport())->stop();
        StartDrag(std::exchange(m_holdView, nullptr));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // A finger that rested for the hold's time by the display's stamps
        // chose no picture, though a busy station handled its lift before its
        // hold: its drag would have ended where it began.
        const bool held = me->button() == Qt::LeftButton && m_holdFinger.Lifted(*me);
        // A tap is a left press and lift in the same view that neither moved away nor rested for
        // the hold's time. Any other lift leaves the picked file as it was.
        if (m_holdView == view && !m_pressMoved && !held && me->button() == Qt::LeftButton) {
            // The place of the press counts, not that of the lift, so a small slip onto the
            // neighbouring picture still picks the one first touched.
            const QModelIndex index = view->indexAt(m_holdPos);
            const auto &files = lstFiles->Model()->Files();
            if (index.isValid() && index.row() < int(files.size()))
                m_pickedFile = files[size_t(index.row())].path;
        }
        // Comes after the test above, which still needs the held view and the moved flag.
        reset();
        break;
    }
    case QEvent::Hide:
        // A hidden view may not get the lift of its press, so the hold ends here.
        reset();
        break;
    default:
        break;
    }
    return false;
}

// Gives the drop target the full paths of a drag that came from one of the two views. The list is
// filled only while StartDrag runs its drag, so at other times the answer is empty.
QStringList TFraPluginKonfigurationExplorerController::DraggedFiles(const QObject *source) const
{
    if (source != lstFiles->ThumbnailView() && source != lstFiles->DetailsView())
        return {};
    return m_dragFiles;
}

void TFraPluginKonfigurationExplorerController::StartDrag(QAbstractItemView *view)
{
    const QModelIndex pressed = view->indexAt(m_holdPos);
    // A picture outside the selection replaces it and is dragged alone; one inside it takes all
    // selected files along.
    if (pressed.isValid() && !view->selectionModel()->isSelected(pressed))
        lstFiles->SelectRows({pressed.row()});
    const QString folder = GetCurrentPath();
    m_dragFiles.clear();
    QList<QUrl> urls;
    for (const QString &name : lstFiles->SelectedNames()) {
        m_dragFiles << folder + u'/' + name;
        urls << QUrl::fromLocalFile(m_dragFiles.last());
    }
    // Left before the Qt objects are created, so there is nothing to clean up.
    if (m_dragFiles.isEmpty())
        return;
    // The drag takes ownership of the data, and Qt deletes the drag object after it has ended, so
    // neither is deleted here.
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    auto *drag = new QDrag(view);
    drag->setMimeData(mime);
    const QImage thumb = lstFiles->Thumbnail(QFileInfo(m_dragFiles.first()).fileName());
    // The picture under the finger fits into 96 by 96 pixels and keeps its proportions, so a
    // thumbnail of 400 by 300 becomes 96 by 72.
    if (!thumb.isNull())
        drag->setPixmap(QPixmap::fromImage(thumb.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // This call returns when the drag has ended. The drop is handled inside it, which is why the
    // file list is cleared only afterwards.
    drag->exec(Qt::CopyAction);
    m_dragFiles.clear();
}

QString TFraPluginKonfigurationExplorerController::DropFiles(TFraLayoutEditor &canvas, const QStringList &files, int x,
                                                              int y, const QString &tempFolder)
{
    if (files.isEmpty())
        return {};
    // Of several dragged files the first is placed, since one drop point stands for one image
    // area.
    const QString source = files.first();
    // Declared outside the try block, so that the error branch can still tell whether a copy was
    // made and remove it.
    QString imported;
    try {
        TPluginImageFileImporter importer(tempFolder);
        // The importer asks here before it takes a picture in the AdobeRGB colour space, and only
        // OK lets it go on.
        importer.OnConfirm = [](const QString &name, int, bool &allow) {
            allow = MessageDlg(QStringLiteral("Das Bild ") + name + QStringLiteral(" wurde im AdobeRGB Farbraum gespeichert.\r\n")
                                   + QStringLiteral("Beim Import kann es zu Farbverfälschungen kommen.\r\n\r\n")
                                   + QStringLiteral("Drücken Sie OK um fortzufahren oder Abbrechen um das Bild \r\n")
                                   + QStringLiteral("vorher mit einer Bildbearbeitung in den sRGB Farbraum zu konvertieren."),
                               TMsgDlgType::Warning, mbOK | mbCancel)
                == mrOk;
        };
        importer.Execute(source);
        imported = importer.ImportedFileName;
        // The canvas gets both the imported copy and the source's path. If it refuses, the copy is
        // removed and the empty result tells the caller that nothing was placed.
        if (!canvas.AddImageAt(imported, source, x, y)) {
            // No image area takes it: nothing of it stays.
            QFile::remove(imported);
            return {};
        }
    } catch (const EAbort &) {
        // An abort ends quietly with an empty result. It has a branch of its own so that no error
        // message follows.
        return {};
    } catch (const std::exception &e) {
        // The name is still empty if the import itself failed; once it is set, the copy must not
        // stay behind without an area that shows it.
        if (!imported.isEmpty())
            QFile::remove(imported);
        TApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Importieren des Bildes."), e, 0, true);
        return {};
    }
    // Entered only after the canvas has accepted the picture. The source path serves the marks and
    // the hiding in the list, the imported name the later clean-up in RemoveUnusedFiles.
    if (UsedFiles)
        UsedFiles->Add(source, QFileInfo(imported).fileName());
    if (m_hideUsedFiles)
        ApplyUsedFilesFilter();
    lstFiles->ThumbnailView()->viewport()->update();
    return imported;
}

} // namespace pelvaro
