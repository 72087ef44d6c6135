#pragma once

// The design step's image browser: the folder tree "lstDirectories" and the file
// list "lstFiles" over the customer's media.
//
// The tree holds only mapped drive letters (never "/" nor a folder of the
// station itself), or one drive when the host names it. The list shows the
// supported image files of the chosen folder, sorted by name, file date or
// capture date in either direction, as small, medium or large thumbnails or as
// details (sizes from the skin's keys of "lstFiles"), with the quality icon, a
// mark on images already used in the project (which may also be hidden), a
// hover preview and the popup menu "mnuFiles". A medium pulled while the
// customer browses empties tree and list without a message; put back, the drive
// is shown again. A finger held still on a picture for a moment drags it; a drop
// on the editing canvas imports the file into the project's temp folder and
// puts it into the image area there (DropFiles).
//
// Use (the design step, which places both controls into its "tabFiles" panel):
//   auto *tree = new TExplorerFolderTree(frame); auto *list = new TExplorerFileList(frame);
//   TFraPluginKonfigurationExplorerController browser(tree, list);
//   browser.UsedFiles = &usedFiles; browser.SetSkinController(frame->SkinController());
//   browser.CommandController = &commands;  // registered with the frame
//   browser.Initialize(); browser.SetBrowseDrive(drive); browser.SetInitialDir(folder);
//   browser.ApplySettings();
// The explorer settings live in the user settings (changed in memory; the run
// saves them at its end when they changed).

#include "gui/skin/ufingerhold.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QAbstractItemView;

namespace pelvaro {

class ITimer;
class TExplorerExifCache;
class TExplorerFileList;
class TExplorerFolderTree;
class TExplorerSorting;
class TFraLayoutEditor;
class TFraPluginKonfigurationExplorerCommandController;
class TPluginExplorerImageQualityPainter;
class TPluginExplorerSelectedFiles;
class TPluginProjektPageLayout;
class TSkinController;
struct TPluginsUserSettingsExplorer;

class TFraPluginKonfigurationExplorerController : public QObject
{
    Q_OBJECT
public:
    // Rows of pictures the file list shows at least, at every screen.
    static constexpr int MinPictureRows = 2;

    using TPageLayouts = std::vector<const TPluginProjektPageLayout *>;

    TFraPluginKonfigurationExplorerController(TExplorerFolderTree *tree, TExplorerFileList *list,
                                              QObject *parent = nullptr);
    ~TFraPluginKonfigurationExplorerController() override;

    QString ClassName() const { return QStringLiteral("TFraPluginKonfigurationExplorerController"); }

    // Assigned by the design step before Initialize (none owned).
    TPluginExplorerSelectedFiles *UsedFiles = nullptr;
    QList<QImage> LstFilesImages; // image 0: the "used" mark (the list's own when empty)
    QMenu *mnuFiles = nullptr;    // built by Initialize when not assigned (owned by the list then)
    TFraPluginKonfigurationExplorerCommandController *CommandController = nullptr;
    void SetSkinController(TSkinController *controller) { m_skin = controller; }

    // Opens an image with the host's viewer (read only).
    std::function<void(const QString &fileName, bool readOnly)> OnOpenImage;
    // The menu's "Bild als Hintergrund verwenden" (false) and "Bild als
    // Doppelseiten-Hintergrund verwenden" (true); the second is offered only
    // while DoubleSided is set.
    std::function<void(bool doublePage)> OnBackgroundImage;
    bool DoubleSided = false;

    void Initialize();
    // The host's drive (QChar() leaves the tree as it is) and start folder.
    void SetBrowseDrive(QChar drive);
    void SetInitialDir(const QString &folder);
    // The selected folder, else the tree's root; empty when nothing is browsed.
    QString GetCurrentPath() const;

    void ApplySettings();
    void UpdateCommandStates();
    void SetSortOrder(std::uint8_t order, bool toggle);
    void SetSortDirection(std::uint8_t direction);
    void SetDisplay(std::uint8_t display);
    // Opens the "Sortierung" entries of "mnuFiles" under the "lstFiles.sortMenu" button.
    void ShowSortMenu();

    void SetHideUsedFiles(bool hide);
    bool HideUsedFiles() const { return m_hideUsedFiles; }
    // Records every image of the pages as used (by its file name in the project).
    void AddUsedFiles(const TPageLayouts &layouts);
    // Deletes the project copies no page uses any more (with their screen
    // pictures) from <work>/temp/<category>/ and forgets them.
    void RemoveUnusedFiles(const TPageLayouts &layouts, const QString &categoryId, bool usedFilesShown);
    void ApplyUsedFilesFilter();
    // Selects the file in the list when it lies in the folder shown.
    void SelectFile(const QString &path);

    // Opens the browser where the customer's pictures are, unless a folder is
    // chosen already (its pictures show again): the last folder used when it is
    // on the medium, else the first folder holding pictures (folders in name
    // order, depth first), with the pictures shown.
    void OpenStartFolder(const QString &lastFolder);
    // The first folder at or below folder that holds a supported image file
    // (empty: none within the search's bounds).
    static QString FirstImageFolder(const QString &folder);

    // True when a folder holds at least one supported image file.
    static bool FolderHasImages(const QString &folder);
    // A folder the tree may show as a drive: not "/", not a folder of the
    // station nor one holding such a folder.
    static bool IsBrowsableRoot(const QString &folder);

    // The files a drag from the list carries when source is one of its views;
    // empty for any other source.
    QStringList DraggedFiles(const QObject *source) const;
    // Starts dragging the list's selected files (what a finger moving off a
    // picture, or held on it, does).
    void StartDrag(QAbstractItemView *view);
    // The picture a tap chose for the next tap on an image area (empty: none);
    // TakePickedFile hands it over once.
    QString PickedFile() const { return m_pickedFile; }
    QString TakePickedFile() { return std::exchange(m_pickedFile, QString()); }
    // A drop of files on the canvas at a canvas point: the first file is
    // imported into tempFolder and put into the image area there. Returns the
    // project copy's path, empty when nothing took it. A declined question ends
    // silently, other failures are reported ("Fehler beim Importieren des
    // Bildes.") and leave the page and the folder as they were.
    QString DropFiles(TFraLayoutEditor &canvas, const QStringList &files, int x, int y, const QString &tempFolder);

    // What the browser shows the hover preview with (from the skin).
    QSize PreviewSize() const { return m_previewSize; }
    QColor PreviewColor() const { return m_previewColor; }
    TExplorerExifCache &ExifCache() const { return *m_exif; }

    // A medium was taken out or put in (the media events call these).
    void MediumRemoved(QChar letter);
    void MediumArrived(QChar letter);

private:
    TPluginsUserSettingsExplorer &Settings() const;
    void BuildMenu();
    void TickMenu();
    void ShowRoots();
    bool ApplyDisplay();
    // The skin's thumbnail cell widened (and made higher in its proportions) so
    // that the columns fill the list's width, no higher than MinPictureRows rows
    // fit the list: then more columns, or where a file name leaves no room for
    // them, a cell lower than its proportions.
    QSize FittedCell(const QSize &skinCell) const;
    void FitCells();
    void ListFolder();
    void SortList();
    void SwitchToFiles();
    void lstDirectoriesChange();
    void lstDirectoriesDblClick();
    void lstFilesItemDblClick();
    int PaintQuality(QPainter &painter, const QRect &cell, int row);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TExplorerFolderTree *lstDirectories;
    TExplorerFileList *lstFiles;
    TSkinController *m_skin = nullptr;
    bool m_hideUsedFiles = false;
    QSize m_previewSize;
    QColor m_previewColor;
    QSize m_skinCell; // the thumbnails' cell the skin gives (none in the details view)
    bool m_columnSorted = false;
    QString m_rootDir;
    QChar m_browseDrive;
    std::unique_ptr<TExplorerSorting> m_sorting;
    std::unique_ptr<TExplorerExifCache> m_exif;
    std::unique_ptr<TPluginExplorerImageQualityPainter> m_quality;
    std::unique_ptr<ITimer> m_holdTimer;
    TFingerHold m_holdFinger; // the hold judged by when the finger pressed and lifted
    QAbstractItemView *m_holdView = nullptr;
    QPoint m_holdPos;
    bool m_pressMoved = false;
    QString m_pickedFile;
    QStringList m_dragFiles;
};

} // namespace pelvaro
