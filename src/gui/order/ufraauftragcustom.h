#pragma once

// The order screen: the customer's folders on the left, the images of the chosen
// folder in the middle, article, quantity and options below, and the strip of
// the order's picture lines at the bottom. Each image added becomes a picture
// line after a fixed series of checks (free space, name length, Adobe RGB,
// resolution) and is copied into the working directory at once. The page also
// opens the index prints, the price list and the article details.
//
// The edition's subclass roots the tree at the chosen drive and opens the first
// folder that holds an image.

#include "gui/cart/uauftragcustomexplorer.h"
#include "gui/explorer/uauftragcustomexplorerselectedfiles.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/ufraauftragcustomexplorercommandcontroller.h"
#include "gui/explorer/upluginexplorerimagequalitypainter.h"
#include "gui/imaging/uauftragcustomindexcontroller.h"
#include "gui/ufraauftragtask.h"

#include "business/catalogue/uartikelkatalog.h"

#include "system/files/ucheckedfilecopy.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QLineEdit;
class QMenu;

namespace pelvaro {

class TArtikelDetailsExplorer;
class TExplorerFileList;
class TExplorerFolderTree;
class TFraArtikelAuspraegungAuswahl;
class TFraArtikelBrowser;
class TFraAuftragWarenkorbController;
class TFraAuftragWarenkorbGlobalImageCache;
class TFraAuftragWarenkorbPositionEditingController;
class TImageListView;
class TSkinGuiControl;
struct TPluginsUserSettingsExplorer;

class TFraAuftragCustom : public TFraAuftragTask, public IIndexPrintScreen, public IAuftragCustomExplorer
{
    Q_OBJECT
public:
    using TTaskEvent = std::function<void(TFraAuftragTask *sender)>;

    explicit TFraAuftragCustom(QWidget *owner = nullptr);
    ~TFraAuftragCustom() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragCustom"); }

    void AuftragChanged(void *sender) override;
    void ArtikelRepositoryChanged(void *sender) override;
    void CreateSkinControls() override;
    void Initialize() override;
    void ShowTask() override;
    void HideTask() override;
    void GoNext() override;
    bool CanGoNext() override { return true; }
    // Called after files were added or lines deleted or edited.
    virtual void AfterFilesAdded();
    virtual void UpdateCommandStates();

    // Handlers.
    virtual void btnAddClick();
    void btnAddAllClick();
    void btnNextClick();
    void btnPreviousClick();
    void btnIndexPrintClick();
    void btnPreislisteClick();
    void btnArtikelDetailsClick();
    // Files dropped onto the preview strip (the main window's drop target).
    virtual void DropFileTarget1Drop(const QStringList &files, const QPoint &pos, Qt::KeyboardModifiers shift);
    // Where drops are taken, in page coordinates: the preview strip.
    QRect ThumbnailArea() const;

    // Adding images.
    void AddFiles(const QStringList &paths);
    void AddFile(const QString &folder, const QString &name) override;
    void ValidateInput();
    void ImportFiles(int progressStart);
    void UpdateTotals();
    void ResetArticleChoice(bool selectDefault);
    // The tree's selected folder; without one the tree's root.
    QString GetCurrentFolder() const;
    void RefreshExplorerItems(const QStringList &paths);
    void FilesDeleted(const QStringList &paths);
    void PositionEdited();
    void ArtikelChanged();

    // The file list.
    void ApplyExplorerSettings();
    bool ApplyViewSettings();
    void SetSortOrder(std::uint8_t order, bool toggle);
    void SetSortDirection(std::uint8_t direction);
    void SetView(std::uint8_t view);
    void lstDirectoriesChange();
    void lstFilesItemDblClick(int row);
    void mnuFilesOptionPreviewOnHoverClick();
    QSize PreviewSize() const { return m_previewSize; }
    QColor PreviewBackgroundColor() const { return m_previewColor; }

    // The option picker follows the chosen article: shown and loaded when it has
    // options, else hidden and cleared. True when the article is not empty.
    static bool ShowArtikelOptions(const TArtikelPtr &artikel, TFraArtikelAuspraegungAuswahl *picker);
    // The article's details page in the help window.
    static void ShowArtikelDetails(QWidget *parent, const TArtikelDetailsExplorer &details, const TArtikelPtr &artikel);

    // IIndexPrintScreen
    QString CurrentFolder() const override { return GetCurrentFolder(); }
    QList<TFolderEntry> FolderEntries() const override;
    bool FileListHasFocus() const override;
    QList<TStripLine> StripLines() const override;
    bool StripHasFocus() const override;
    const TArtikel &SelectedArticle() const override;
    QWidget *Window() const override { return window(); }

    // IAuftragCustomExplorer
    QString GetSourceFileName(const TAuftragPositionBild *line) const override;
    void RemoveMark(const TAuftragPositionBild *line) override;
    QImage ExplorerThumbnail(const QString &fileName) const override;

    void SetImageCache(TFraAuftragWarenkorbGlobalImageCache *cache) { m_cache = cache; }
    TFraAuftragWarenkorbController *StripController() const { return m_strip.get(); }
    TFraAuftragWarenkorbPositionEditingController *EditingController() const { return m_editing.get(); }
    TAuftragCustomExplorerSelectedFiles &SelectedFiles() { return m_selected; }
    TExplorerExifCache &ExifCache() { return m_exif; }
    TFraAuftragCustomExplorerCommandController &ExplorerCommands() { return *m_commands; }

    TExplorerFolderTree *lstDirectories = nullptr;
    TExplorerFileList *lstFiles = nullptr;
    QMenu *mnuFiles = nullptr;
    QLineEdit *edtAnzahl = nullptr;
    TFraArtikelBrowser *FraArtikelBrowser1 = nullptr;
    TFraArtikelAuspraegungAuswahl *FraArtikelAuspraegung1 = nullptr;
    QLineEdit *edtPositionAktuellAnzahl = nullptr;
    TFraArtikelBrowser *FraPositionAktuellArtikelBrowser = nullptr;
    TFraArtikelAuspraegungAuswahl *FraPositionAktuellArtikelAuspraegung = nullptr;
    TImageListView *sbPreview = nullptr;

    // Article groups offered (empty: all); the main window fills it.
    QStringList ArtikelGruppenFilter;
    // Where copies of the customer's files go; empty: the working directory's temp folder.
    QString TempDirectory;
    // Runs the price list (tests replace it); default: exec().
    std::function<void(QDialog &)> DialogRunner;

    TTaskEvent OnNext;
    TTaskEvent OnPrevious;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QString TempDir() const;
    TPluginsUserSettingsExplorer &ExplorerSettings() const;
    void SaveExplorerSettings();
    void SetSkinVisible(const QString &name, bool visible);
    // Where the layout puts the editing panel on the next line's fields (the
    // screens of 768 lines), those fields step aside while a line is edited and
    // come back when the edit ends. Called after every change of the panel.
    void ClearEditingPlace();

    std::unique_ptr<TArtikelDetailsExplorer> m_details;

private:
    void BuildMenu();
    void TickMenu();
    void ApplyFolderToList();
    int QualityIcon(QPainter &painter, const QRect &cell, int row);
    static QString JoinPath(const QString &folder, const QString &name);

    std::unique_ptr<TFraAuftragWarenkorbPositionEditingController> m_editing;
    std::unique_ptr<TFraAuftragWarenkorbController> m_strip;
    std::unique_ptr<TFraAuftragCustomExplorerCommandController> m_commands;
    TAuftragCustomExplorerSelectedFiles m_selected;
    TExplorerExifCache m_exif;
    TPluginExplorerImageQualityPainter m_quality;
    TExplorerSorting m_sorting;
    TFraAuftragWarenkorbGlobalImageCache *m_cache = nullptr;
    TArtikelPtr m_chosen;
    QSize m_previewSize;
    QColor m_previewColor;
    QString m_rootPath;
    bool m_connected = false;
    bool m_columnSorted = false;
    // While AddFiles runs: the order's lines still to be copied; -1 otherwise.
    int m_pendingImports = -1;
    QMenu *m_mnuAnsicht = nullptr;
    QMenu *m_mnuSortierung = nullptr;
    QMenu *m_mnuEinstellungen = nullptr;
    // What adding read of each file still waiting for its copy (by path).
    QHash<QString, TFileDigest> m_addedDigests;
    // While AddFiles runs: the batch's files read for their digests ahead of the
    // one being added.
    std::unique_ptr<TFileDigestAhead> m_digestAhead;
    // The tiles' thumbnails made by the same threads, by the batch's index;
    // each is dropped once its tile took it.
    std::vector<QImage> m_thumbnailsAhead;
    // What ClearEditingPlace hid, to show again when the edit ends.
    std::vector<TSkinGuiControl *> m_asideControls;
    QList<QPointer<QWidget>> m_asideWidgets;
};

} // namespace pelvaro
