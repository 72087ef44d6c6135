#pragma once

// "Projekt öffnen": the customer's saved projects and combinations as a list
// of finger-sized rows (the grid model), filtered by category, with open,
// delete, rename, export to the customer's media and import from it; beside
// them, on the tab "Projektvorlagen", the lab's project templates (when the
// station has a template address and the dialog is not inserting). In insert
// mode ("Projekt einfügen") a project is chosen to replace one part of the
// open combination.

#include "gui/ukioskdialog.h"
#include "plugin/common/gui/projekt/ufrapluginprojektgrid.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QTabWidget;
class QLabel;
class QAction;
class QListView;
class QMenu;
class QPushButton;

namespace pelvaro {

class TFraPluginProjektTemplate;
class TPluginProduktKategorie;
class TPressAndHoldFilter;

class TFrmPluginProjektLoadDlg : public TKioskDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginProjektLoadDlg(QWidget *parent = nullptr);
    ~TFrmPluginProjektLoadDlg() override;

    // Settings before Initialize.
    QString SaveDir;
    // The plug-in's skin folder ("preview_na.jpg" for projects without a preview).
    QString SkinDir;
    QStringList OpenProjectIds;
    QString OpenEnvironmentFile;
    std::vector<const TPluginProduktKategorie *> Categories;
    bool SingleProjectsAtStart = false;
    bool ShowAllCategories = false;
    // Asks the new name for a rename (default: the "Projekt speichern" dialog).
    std::function<bool(QString &name)> AskName;
    // The plug-in's import prefix ("FBU"): exported projects end in ".fbu".
    QString ImportPrefix;
    // Asks the archive to write (save) or read (default: the station's file chooser on the customer's drives).
    std::function<bool(bool save, QString &path)> AskFile;
    // "Projekt einfügen": the open button and caption say insert; no template tab.
    bool InsertMode = false;
    // Category ids the lists are limited to (none: the combo's choice).
    QStringList FixedKategorien;
    // The project templates' folder (empty: the plug-in's) and whether the tab
    // shows (default: the station names a template address, not in insert mode).
    QString TemplateDir;
    bool ShowTemplates = false;

    void Initialize();
    // Migrates old combination files first (asking), then shows the dialog; true on OK.
    bool Execute();
    void ReloadGrid(bool fromDisk);
    void UpdateControlState();

    QString GetSelectedProjektId() const;
    QString GetSelectedEnvironmentFile() const;
    // The template opened on the template tab (empty when a project was chosen).
    QString GetSelectedTemplateId() const { return m_templateId; }
    // Templates were installed or deleted while the dialog was open.
    bool TemplatesChanged() const;
    // The project is to be opened with every picture decoded in full
    // ("Öffnen mit Bildüberprüfung").
    bool GetVerifyImages() const { return m_verifyImages; }
    bool OnTemplatesTab() const;

    void btnOpenClick();
    void btnProjektDeleteClick();
    void btnProjectRenameClick();
    void btnProjectExportClick();
    void btnProjectImportClick();
    void btnHelpClick();

    // The list's menu: held down by a finger (or right-clicked) on a tile,
    // that tile is selected first.
    void mnuGridPopup(const QPoint &viewportPos);
    void mnuSortOrderClick(QAction *entry);
    void mnuColumnsSourceClick();
    void mnuDisplayNonStandalonesClick();
    TPressAndHoldFilter *PressAndHold() const { return m_hold; }

    TPluginProjektGridModel *Grid() const { return m_grid; }
    QLabel *lblLoadError = nullptr;
    QComboBox *cbxProduktKategorie = nullptr;
    QCheckBox *chkEinzelProjekteAnzeige = nullptr;
    QListView *lvwProjekte = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnProjektDelete = nullptr;
    QPushButton *btnProjectRename = nullptr;
    QPushButton *btnProjectExport = nullptr;
    QPushButton *btnProjectImport = nullptr;
    QPushButton *btnHelp = nullptr;
    QTabWidget *pcGrids = nullptr;
    QMenu *mnuGrid = nullptr;
    QAction *mnuProjectOpen = nullptr;
    QAction *mnuProjectOpenVerify = nullptr;
    QAction *N2 = nullptr;
    QAction *mnuProjectRename = nullptr;
    QAction *mnuProjectDelete = nullptr;
    QAction *N1 = nullptr;
    QAction *mnuProjectExport = nullptr;
    QAction *mnuProjectImport = nullptr;
    QAction *mnuSortOrderName = nullptr;
    QAction *mnuSortOrderCreated = nullptr;
    QAction *mnuSortOrderModified = nullptr;
    QAction *mnuColumnsSource = nullptr;
    QAction *mnuDisplayNonStandalones = nullptr;
    TFraPluginProjektTemplate *FraTemplate = nullptr; // only while the template tab exists

private:
    const TPluginProjektGridTile *Selected() const;
    // Runs an action; a silent abort ends it, other errors are shown with the text.
    void Guarded(const QString &errorText, const std::function<void()> &action);
    void FillKategorien();
    void BuildMenu();

    TPluginProjektGridModel *m_grid = nullptr;
    TPressAndHoldFilter *m_hold = nullptr;
    bool m_initialized = false;
    bool m_verifyImages = false;
    QString m_templateId;
};

} // namespace pelvaro

namespace pelvaro {

// "Projekte Importieren / Exportieren": the load dialog for exporting and
// importing only (no open, no delete).
class TFrmPluginProjektImportExportDlg : public TFrmPluginProjektLoadDlg
{
    Q_OBJECT
public:
    explicit TFrmPluginProjektImportExportDlg(QWidget *parent = nullptr);
};

} // namespace pelvaro
