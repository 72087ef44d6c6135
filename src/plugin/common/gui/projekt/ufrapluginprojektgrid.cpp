/*
 * Builds the tiles of the saved-project list from the project folders and environment files below
 * SaveDir and serves them to a Qt view. LoadGrid drives it: it reads the disk or reuses the kept
 * crawler, lets AddSingle and AddCombination make tiles that AddTile filters, then marks their
 * state and sorts. SaveDir, Categories, the filter and the lists of open projects must be set
 * before LoadGrid, because a later change to them shows only after the next call. Preview pictures
 * are made later, when data is first asked for them.
 */
#include "ufrapluginprojektgrid.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>
#include <QLocale>
#include <QFont>
#include <QPainter>
#include <algorithm>

namespace pelvaro {

QString TPluginProjektGridTile::KategorieText() const
{
    return Format("%s (%d S.)", KategorieTitle, PageCount);
}

QString TPluginProjektGridTile::SizeText() const
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    // Both divisions cut off the remainder: 1,572,864 bytes give "1 MB" and anything below
    // 1,048,576 gives "0 MB". The fixed German locale groups thousands with a dot, as in "1.234
    // MB".
    return german.toString(Size / 1024 / 1024) + QStringLiteral(" MB");
}

QString TPluginProjektGridTile::DateText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString TPluginProjektGridTile::SourceText() const
{
    // Only the last suffix is removed, so "a.b.c" becomes "a.b*"; the star tells a combination
    // from a project id.
    if (Kind == tkCombination)
        return QFileInfo(EnvironmentFile).completeBaseName() + u'*';
    return Id;
}

TPluginProjektGridModel::TPluginProjektGridModel(QObject *parent) : QAbstractListModel(parent) {}

TPluginProjektGridModel::~TPluginProjektGridModel() = default;

int TPluginProjektGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only below the invisible root, so a valid parent must report 0.
    return parent.isValid() ? 0 : Count();
}

QVariant TPluginProjektGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TPluginProjektGridTile &tile = Tile(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        QStringList lines{tile.Name, tile.KategorieText(), QStringLiteral("Größe: ") + tile.SizeText(),
                          QStringLiteral("Erstellt: ") + TPluginProjektGridTile::DateText(tile.Created),
                          QStringLiteral("Geändert: ") + TPluginProjektGridTile::DateText(tile.Modified)};
        if (tile.State & TPluginProjektGridTile::tsSource)
            lines << QStringLiteral("Herkunft: ") + tile.SourceText();
        return lines.join(u'\n');
    }
    case Qt::ToolTipRole:
        return tile.Name;
    case Qt::FontRole:
        if (tile.State & TPluginProjektGridTile::tsOpen) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        if (tile.State & TPluginProjektGridTile::tsGrey)
            return QColor(Qt::gray);
        return {};
    case TileRole:
        // Gives the row number and not the tile itself; the receiver looks the tile up with Tile,
        // and the number holds only until the next sort or load.
        return index.row();
    case Qt::DecorationRole: {
        // data is const, yet the picture is cached in the tile, whose vector is not const itself.
        // GetProjektThumbnail does not return a null image, so each tile is drawn once, even when
        // its preview is missing. The picture moves along when tiles are sorted and is lost when
        // LoadGrid rebuilds them.
        TPluginProjektGridTile &shown = const_cast<TPluginProjektGridTile &>(tile);
        if (shown.Preview.isNull())
            shown.Preview = GetProjektThumbnail(tile);
        return shown.Preview;
    }
    default:
        return {};
    }
}

QImage TPluginProjektGridModel::GetProjektThumbnail(const TPluginProjektGridTile &tile) const
{
    constexpr int kSide = 90;
    QString file = PluginProjektPaths::Join(tile.PreviewFolder, QStringLiteral("preview.jpg"));
    // NoPreviewFile may itself be empty or missing, which is why the file is tested again before
    // it is read.
    if (!QFileInfo(file).isFile())
        file = NoPreviewFile;
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    picture.fill(QColor(0xDD, 0xDD, 0xBD));
    bool drawn = false;
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        try {
            int width = 0;
            int height = 0;
            drawn = TImageThumbnailer::MakeThumbFromFile(file, &picture, kSide, kSide, true, QColor(0xDD, 0xDD, 0xBD),
                                                         false, true, false, width, height);
        } catch (const std::exception &e) {
            LogError(Format("%s.GetProjektThumbnail(%s): Filename %s", ClassName(), tile.Id, file) + u' '
                     + ExceptionChainText(e));
            LogWarning(QStringLiteral("Using empty preview instead"));
            drawn = false;
        }
    }
    // Starts from a fresh picture, because a failed attempt may already have painted into the
    // first one.
    if (!drawn) {
        picture = QImage(kSide, kSide, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        painter.drawText(5, 40, QStringLiteral("Keine Vorschau"));
        LogError(Format("Preview file for project %s not found", tile.Id));
    }
    return picture;
}

void TPluginProjektGridModel::Clear()
{
    beginResetModel();
    m_tiles.clear();
    endResetModel();
}

bool TPluginProjektGridModel::ShowsSingle(const TPluginProjektSaveEntry &entry, bool showSubProjects) const
{
    // The test for a category also protects AddSingle, which uses entry.Kategorie without checking
    // it. Parts that are not standalone pass only with ShowAllCategories or showSubProjects.
    return !entry.HasError() && entry.Kategorie
        && (entry.Kategorie->Standalone || ShowAllCategories || showSubProjects);
}

void TPluginProjektGridModel::AddTile(TPluginProjektGridTile tile)
{
    // An empty filter lets every category through. Singles and combinations both come through
    // here, so the filter treats them alike.
    if (!KategorieFilter.isEmpty() && !KategorieFilter.contains(tile.KategorieId))
        return;
    m_tiles.push_back(std::move(tile));
}

void TPluginProjektGridModel::AddSingle(const TPluginProjektSaveEntry &entry)
{
    TPluginProjektGridTile tile;
    tile.Kind = TPluginProjektGridTile::tkSingle;
    // Saved names carry the suffix of their category, which RenameProject adds; the tile shows the
    // name without it.
    tile.Name = TPluginProjektSaveNameExtender(Categories).RemoveExtension(entry.Name);
    tile.KategorieId = entry.Kategorie->Id;
    tile.KategorieTitle = entry.Kategorie->Title;
    tile.Standalone = entry.Kategorie->Standalone;
    tile.Modified = entry.Modified;
    tile.Created = entry.Created;
    tile.Size = entry.Size;
    tile.PageCount = entry.PageCount;
    tile.Id = entry.Id;
    tile.PreviewFolder = PluginProjektPaths::Join(SaveDir, entry.Id);
    AddTile(std::move(tile));
}

// Adds one tile for an environment and appends each part found to covered, so that LoadGrid does
// not list it again as a single project. This happens before it is known whether a tile results:
// the parts of a combination with an unreadable member are covered too. An environment without a
// category returns first and covers nothing.
void TPluginProjektGridModel::AddCombination(const TPluginProjektEnvironment &environment,
                                             std::vector<const TPluginProjektSaveEntry *> &covered)
{
    if (!environment.Kategorie)
        return;
    const QFileInfo file(PluginProjektPaths::Join(SaveDir, environment.FileName));
    TPluginProjektGridTile tile;
    tile.Kind = TPluginProjektGridTile::tkCombination;
    // Not every file system records a birth time; the time of the last change stands in for it.
    tile.Created = file.birthTime().isValid() ? file.birthTime() : file.lastModified();
    tile.Modified = file.lastModified();
    const TPluginProjektSaveEntry *first = nullptr;
    const TPluginProjektSaveEntry *firstContained = nullptr;
    const TPluginProjektSaveEntry *firstListed = nullptr;
    bool broken = false;
    for (const auto &project : environment.Projects) {
        // A part without a folder name, or whose folder the crawler did not find, is skipped and
        // does not stop the combination from being shown.
        const TPluginProjektSaveEntry *entry = project->SaveDirName.isEmpty() ? nullptr : m_crawler->Find(project->SaveDirName);
        if (!entry)
            continue;
        broken = broken || entry->HasError();
        tile.Size += entry->Size;
        covered.push_back(entry);
        // The newest change wins, whether it was made to the environment file or to one of the
        // parts.
        if (entry->Modified > tile.Modified)
            tile.Modified = entry->Modified;
        // Sizes are added up but pages are not: parts with 20 and 26 pages show 26.
        tile.PageCount = std::max(tile.PageCount, entry->PageCount);
        if (!first)
            first = entry;
        // Stays null when the first project of the environment was not found, since no later one
        // can equal the front.
        if (!firstListed && project.get() == environment.Projects.front().get())
            firstListed = entry;
        // The first part whose category is the first one named in Contains.
        if (!firstContained && project->Category && !environment.Kategorie->Contains.isEmpty()
            && project->Category->Id == environment.Kategorie->Contains.front())
            firstContained = entry;
    }
    if (!first || broken)
        return;
    // Id and preview can come from different parts. With projects A and B, where B has the first
    // contained category, the tile gets the id of B and the preview of A. Either falls back to the
    // first part found.
    tile.Id = (firstContained ? firstContained : first)->Id;
    tile.PreviewFolder = PluginProjektPaths::Join(SaveDir, (firstListed ? firstListed : first)->Id);
    tile.Name = environment.Description;
    tile.KategorieId = environment.Kategorie->Id;
    tile.KategorieTitle = environment.Kategorie->Title;
    tile.Standalone = environment.Kategorie->Standalone;
    tile.EnvironmentFile = environment.FileName;
    AddTile(std::move(tile));
}

void TPluginProjektGridModel::LoadGrid(bool reloadFromDisk, bool singleProjects, bool showSubProjects)
{
    // Views must not read rows while the tiles are replaced, so the reset stays open until the
    // list and its states are complete.
    beginResetModel();
    m_tiles.clear();
    try {
        // The first call has no crawler yet and reads the disk even when not asked to. Errors of
        // single projects are reported only after such a reading, not when the kept entries are
        // reused.
        if (reloadFromDisk || !m_crawler) {
            m_crawler = std::make_unique<TPluginProjektCrawler>(Categories);
            m_crawler->Execute(SaveDir);
            for (const auto &entry : m_crawler->Entries)
                if (entry->HasError() && OnLoadError)
                    OnLoadError(*entry);
        }
        if (singleProjects) {
            PELVARO_TRY
            {
                for (const auto &entry : m_crawler->Entries)
                    if (ShowsSingle(*entry, showSubProjects))
                        AddSingle(*entry);
            }
            PELVARO_RETHROW("%s.FillEinzelProjekte", ClassName())
        } else {
            // Environments are read again on each call, whatever reloadFromDisk says. All of them
            // are handled before the singles, because covered must be complete by then; its
            // pointers are compared with the entries of m_crawler, which stay alive throughout.
            PELVARO_TRY
            {
                TPluginProjektEnvironmentCrawler environments(Categories);
                environments.Execute(SaveDir);
                // A refused environment is reported like a project that cannot be read.
                if (OnLoadError)
                    for (const auto &[file, cause] : environments.Refused) {
                        TPluginProjektSaveEntry refused;
                        refused.Id = file;
                        refused.Error = cause;
                        OnLoadError(refused);
                    }
                std::vector<const TPluginProjektSaveEntry *> covered;
                for (const auto &environment : environments.Environments)
                    AddCombination(*environment, covered);
                for (const auto &entry : m_crawler->Entries)
                    if (std::find(covered.begin(), covered.end(), entry.get()) == covered.end()
                        && ShowsSingle(*entry, showSubProjects))
                        AddSingle(*entry);
            }
            PELVARO_RETHROW("%s.FillProduktKombinationsProjekte", ClassName())
        }
        for (TPluginProjektGridTile &tile : m_tiles) {
            tile.State = 0;
            // A combination counts as open by its environment file, a single project by its id. A
            // combination's Id is that of one of its parts and must not decide here.
            if ((tile.EnvironmentFile.isEmpty() && OpenProjectIds.contains(tile.Id))
                || (!tile.EnvironmentFile.isEmpty() && OpenEnvironmentFiles.contains(tile.EnvironmentFile)))
                tile.State |= TPluginProjektGridTile::tsOpen;
            // Grey marks parts that are listed only because sub-projects were asked for; with
            // ShowAllCategories nothing is grey.
            if (!ShowAllCategories && !tile.Standalone)
                tile.State |= TPluginProjektGridTile::tsGrey;
            if (ShowSource)
                tile.State |= TPluginProjektGridTile::tsSource;
        }
    } catch (...) {
        // Every beginResetModel needs its endResetModel, otherwise attached views would stay in
        // the middle of a reset.
        endResetModel();
        throw;
    }
    endResetModel();
    // Comes after endResetModel because Sort opens a reset of its own, and resets must not be
    // nested.
    Sort(SortOrder);
}

void TPluginProjektGridModel::Sort(TSortOrder order)
{
    SortOrder = order;
    beginResetModel();
    // Dates sort newest first, names ascending without regard to case. Tiles that compare equal
    // keep their previous order.
    std::stable_sort(m_tiles.begin(), m_tiles.end(), [order](const TPluginProjektGridTile &a, const TPluginProjektGridTile &b) {
        switch (order) {
        case soCreated:
            return a.Created > b.Created;
        case soModified:
            return a.Modified > b.Modified;
        default:
            return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
        }
    });
    endResetModel();
}

} // namespace pelvaro
