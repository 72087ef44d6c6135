#pragma once

// The saved-project list of the load dialog as a model: one tile per single
// project and one per product combination (its environment file), filtered by
// category, marked open or grey, sorted by name or date. Texts are German
// whatever the locale: sizes "#,##0 MB", dates "dd.mm.yyyy hh:nn".

#include <QAbstractListModel>
#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektCrawler;
class TPluginProjektEnvironment;
class TPluginProjektSaveEntry;

struct TPluginProjektGridTile
{
    enum TKind { tkSingle = 1, tkCombination = 2 };
    enum TState { tsOpen = 1, tsGrey = 2, tsSource = 4 };

    int Kind = tkSingle;
    QString KategorieId;
    QString KategorieTitle;
    QString Id;
    QString EnvironmentFile;
    QString Name;
    int PageCount = 0;
    qint64 Size = 0;
    QDateTime Created;
    QDateTime Modified;
    QString PreviewFolder; // the project folder whose "preview.jpg" the tile shows
    int State = 0;
    bool Standalone = true;
    QImage Preview; // made when first shown

    // "Fotobuch (22 S.)", "1 MB", "14.12.2026 23:05", "20261214.env*" or the id.
    QString KategorieText() const;
    QString SizeText() const;
    static QString DateText(const QDateTime &time);
    QString SourceText() const;
};

class TPluginProjektGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TSortOrder { soName = 0, soCreated = 1, soModified = 2 };
    enum TRole { TileRole = Qt::UserRole + 1 };

    explicit TPluginProjektGridModel(QObject *parent = nullptr);
    ~TPluginProjektGridModel() override;
    QString ClassName() const { return QStringLiteral("TFraPluginProjektGrid"); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Rebuilds the tiles, reading <SaveDir> again when asked (else from the
    // last reading). Errors: "%s.FillEinzelProjekte" / "%s.FillProduktKombinationsProjekte".
    void LoadGrid(bool reloadFromDisk, bool singleProjects, bool showSubProjects);
    void Clear();
    void Sort(TSortOrder order);
    const TPluginProjektGridTile &Tile(int row) const { return m_tiles.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(m_tiles.size()); }

    QString SaveDir;
    QStringList OpenProjectIds;
    QStringList OpenEnvironmentFiles;
    std::vector<const TPluginProduktKategorie *> Categories;
    bool ShowAllCategories = false;
    QStringList KategorieFilter;
    bool ShowSource = false;
    TSortOrder SortOrder = soName;
    // Shown for a project without "preview.jpg" (the skin's "preview_na.jpg").
    QString NoPreviewFile;
    // The tile's picture: "preview.jpg" of its folder (else NoPreviewFile)
    // fitted into 90 x 90, else a square saying "Keine Vorschau".
    QImage GetProjektThumbnail(const TPluginProjektGridTile &tile) const;
    // Fired for every listed project that could not be read.
    std::function<void(const TPluginProjektSaveEntry &)> OnLoadError;

private:
    void AddTile(TPluginProjektGridTile tile);
    void AddSingle(const TPluginProjektSaveEntry &entry);
    void AddCombination(const TPluginProjektEnvironment &environment, std::vector<const TPluginProjektSaveEntry *> &covered);
    bool ShowsSingle(const TPluginProjektSaveEntry &entry, bool showSubProjects) const;

    std::unique_ptr<TPluginProjektCrawler> m_crawler;
    std::vector<TPluginProjektGridTile> m_tiles;
};

} // namespace pelvaro
