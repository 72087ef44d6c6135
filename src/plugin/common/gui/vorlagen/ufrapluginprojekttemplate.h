#pragma once

// The tab "Projektvorlagen" of the load dialog: the lab's project templates for
// this plug-in as tiles. The catalogue is fetched once a day by itself or by
// "Vorlagen aktualisieren"; a tile installs, updates, opens or deletes a
// theme package. Every transfer runs in a worker while the status window
// repaints and offers "Abbrechen"; any failure keeps what is installed.

#include "upluginprojekttemplatetilerules.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTimer;

namespace pelvaro {

class TFraPluginProjektTemplateDetail;
class TFrmPluginStatus;
class TPluginProjektTemplateAbstractDownloader;
class TPluginProjektTemplateCrawler;
class TPluginProjektTemplateDefinitionRepository;

class TFraPluginProjektTemplate : public QWidget
{
    Q_OBJECT
public:
    // folder: the project-templates folder; empty: the plug-in's.
    explicit TFraPluginProjektTemplate(QWidget *parent = nullptr, const QString &folder = QString());
    ~TFraPluginProjektTemplate() override;

    QString ClassName() const { return QStringLiteral("TFraPluginProjektTemplate"); }

    void Clear();
    // Fills the tiles; with reload the catalogue and package scan are read anew
    // (and the catalogue fetched when the daily rule says so).
    void LoadTemplates(bool reload);
    QString GetSelectedTemplateId() const;
    bool HasInstalledSelection() const;
    void OpenTemplate();
    // Installs or updates; false (message shown) when it failed.
    bool InstallTemplate(const QString &id, bool fireReload);
    bool UpdateCatalogue();
    // Asks when saved projects use the package, then removes it.
    void DeleteTemplate();
    void Refresh();
    // Opens the selected template's info page; only http and https addresses are opened.
    bool ShowInfo();

    void SetProduktKategorieFilter(const QStringList &ids) { m_filter.ProduktKategorien = ids; }
    void SetOpenTemplateId(const QString &id) { m_openTemplateId = id; }
    // The saved projects the delete check reads; empty: the plug-in's.
    void SetSaveFolder(const QString &folder) { m_saveFolder = folder; }
    bool TemplatesChanged() const { return m_templatesChanged; }
    int TileCount() const;
    // The tile of a template id, its state flags (TemplateTiles), or -1.
    int TileState(const QString &id) const;
    void SelectTemplate(const QString &id);
    // The painter of the tiles (its hit areas for tests).
    TFraPluginProjektTemplateDetail *TileFrame() const { return m_tile; }

    // Hooks: where the downloads go (tests point them at the test lab), and the
    // date of the last catalogue fetch (default: the plug-in's user settings).
    std::function<void(TPluginProjektTemplateAbstractDownloader &)> ConfigureDownloader;
    std::function<QDateTime()> GetLastCatalogueUpdate;
    std::function<void(const QDateTime &)> SetLastCatalogueUpdate;

    QLabel *lblKategorie = nullptr;
    QComboBox *cbxKategorie = nullptr;
    QPushButton *btnRefresh = nullptr;
    QListWidget *lvwTemplate = nullptr;
    QMenu *mnuTemplate = nullptr;
    QAction *mnuTemplateItemOpen = nullptr;
    QAction *mnuTemplateItemDownload = nullptr;
    QAction *mnuTemplateItemUpdate = nullptr;
    QAction *mnuTemplateItemDelete = nullptr;
    QAction *mnuTemplateItemInfo = nullptr;
    QAction *mnuTemplateSortName = nullptr;
    QAction *mnuTemplateSortRelease = nullptr;
    QAction *mnuTemplateSortDownload = nullptr;
    QAction *mnuTemplateColumnsSource = nullptr;
    QAction *mnuTemplateDisplayAll = nullptr;
    QAction *mnuTemplateDisplayInstalled = nullptr;
    QAction *mnuTemplateDisplayNotInstalled = nullptr;
    // The status window of a running transfer (nullptr otherwise) and its cancel button.
    TFrmPluginStatus *StatusWindow() const { return m_status; }
    QPushButton *CancelButton() const { return m_cancel; }

signals:
    void Open();
    void Reload(bool reload);

private:
    void runTransfer(TPluginProjektTemplateAbstractDownloader &downloader, const QString &title,
                     const std::function<void()> &work);
    void configure(TPluginProjektTemplateAbstractDownloader &downloader);
    void fillKategorien();
    void updateMenu();
    QString selectedId() const;
    bool isInstalled(const QString &id) const;
    void checkTemplateReferenced(const QString &id);
    void tileAction(const QString &id, int kind);

    QString m_folder;
    TTemplateTileFilter m_filter;
    QString m_openTemplateId;
    QString m_saveFolder;
    QString m_openedId;
    bool m_catalogueUpdateFailed = false;
    bool m_templatesChanged = false;
    std::unique_ptr<TPluginProjektTemplateDefinitionRepository> m_catalogue;
    std::unique_ptr<TPluginProjektTemplateCrawler> m_scan;
    TFrmPluginStatus *m_status = nullptr;
    QPushButton *m_cancel = nullptr;
    TFraPluginProjektTemplateDetail *m_tile = nullptr; // draws the tiles
};

} // namespace pelvaro
