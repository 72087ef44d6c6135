/*
 * Shows the customer's page templates as preview tiles and hands the chosen one to OnApply. The
 * crawler holds the templates; the tiles and m_folders are derived from them, and Refresh compares
 * these to decide whether FillListView must run. OnFilter is asked in both ShownFolders and
 * FillListView, so it has to give the same answer for the same template, or folders and tiles
 * disagree. A delete goes from disk to crawler to tile, so a failure on disk leaves the list as it
 * was.
 */
#include "ufrapluginpagelayoutusertemplateauswahllst.h"

#include "gui/skin/uimagelistview.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/projekt/upluginprojektusertemplatecrawler.h"
#include "system/files/ufiletools.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>

namespace pelvaro {

TFraPluginPageLayoutUserTemplateAuswahlLst::TFraPluginPageLayoutUserTemplateAuswahlLst(QWidget *parent)
    : TFraPluginPageLayoutAuswahlLstBase(parent), m_crawler(std::make_unique<TPluginProjektUserTemplateCrawler>())
{
    setObjectName(QStringLiteral("FraUserTemplateLst"));
    lstImages->SetAllowMultiSelect(false);
    lstImages->SetHorizCenter(true);
    mnuPopupSelect = AddEntry(QStringLiteral("mnuPopupSelect"), QStringLiteral("Vorlage auswählen"),
                              [this] { ApplySelected(); });
    mnuPopupSelectRemainingPages =
        AddEntry(QStringLiteral("mnuPopupSelectRemainingPages"),
                 QStringLiteral("Vorlage für alle weiteren Seiten auswählen"),
                 [this] { Apply(TPagesOfInterest::poiCurrentAndFollowing); });
    mnuPopupSelectRecentlyUsed =
        AddEntry(QStringLiteral("mnuPopupSelectRecentlyUsed"), QStringLiteral("Letzte Auswahl wiederholen"), [this] {
            if (OnRecentlyUsed)
                OnRecentlyUsed(this);
        });
    mnuPopup->addSeparator()->setObjectName(QStringLiteral("N1"));
    mnuPopupDelete = AddEntry(QStringLiteral("mnuPopupDelete"), QStringLiteral("Vorlage löschen"),
                              [this] { DeleteSelected(); });
}

// Defined here because the unique_ptr needs the complete crawler type, which the header only
// declares.
TFraPluginPageLayoutUserTemplateAuswahlLst::~TFraPluginPageLayoutUserTemplateAuswahlLst() = default;

// Does not reset m_crawled, so set the folder before the first Refresh. Later it only changes how
// ShownFolders shortens paths and which root DeleteSelected compares with.
void TFraPluginPageLayoutUserTemplateAuswahlLst::SetUserTemplateDirectory(const QString &folder)
{
    m_crawler->UserTemplateDirectory = folder;
}

QString TFraPluginPageLayoutUserTemplateAuswahlLst::UserTemplateDirectory() const
{
    return m_crawler->UserTemplateDirectory.isEmpty()
               ? TPluginApplicationSettings::Instance().GetUserTemplateDirectory()
               : m_crawler->UserTemplateDirectory;
}

const TPluginProjektUserTemplates &TFraPluginPageLayoutUserTemplateAuswahlLst::Templates() const
{
    return m_crawler->Templates;
}

// One entry for each accepted template, in the crawler's order: the folder of its preview,
// relative to the template folder. With the root /work/vorlagen.usr, a preview in
// /work/vorlagen.usr/Sommer gives Sommer; a folder elsewhere keeps its full path.
QStringList TFraPluginPageLayoutUserTemplateAuswahlLst::ShownFolders() const
{
    PELVARO_TRY
    {
        QStringList folders;
        const QString prefix = QDir::cleanPath(UserTemplateDirectory()) + QLatin1Char('/');
        for (const auto &t : m_crawler->Templates) {
            bool accept = true;
            if (OnFilter)
                OnFilter(*t, accept);
            if (!accept)
                continue;
            QString folder = QFileInfo(t->GetPreviewFileName()).path();
            folders << QDir::cleanPath(folder).remove(prefix);
        }
        return folders;
    }
    PELVARO_RETHROW("%s.CheckListViewChanged", ClassName())
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::Refresh()
{
    try {
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        if (!m_crawled) {
            // Set before the read, so a read that throws is not tried again by later calls.
            m_crawled = true;
            m_crawler->Execute();
        }
        const QStringList folders = ShownFolders();
        // The order of the folders counts too. The tile count catches a fill that stopped halfway:
        // 3 folders against 2 tiles fills again even when the texts match.
        if (folders.join(QLatin1Char('\n')) != m_folders.join(QLatin1Char('\n')) || TileCount() != folders.size()) {
            FillListView();
            m_folders = folders;
        }
    } catch (const std::exception &e) {
        HandleException(QStringLiteral("Fehler beim Laden der Uservorlagen."), e);
    }
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::FillListView()
{
    PELVARO_TRY
    {
        ClearTiles();
        BeginFill();
        for (const auto &t : m_crawler->Templates) {
            bool accept = true;
            if (OnFilter)
                OnFilter(*t, accept);
            if (!accept)
                continue;
            QImageReader reader(t->GetPreviewFileName());
            reader.setDecideFormatFromContent(true);
            // An unreadable preview gives a null image and the tile is added all the same;
            // skipping it would leave fewer tiles than folders and make every Refresh fill again.
            const QImage preview = reader.read();
            AddTile(TFraImagePreview::Create<TImagePreviewProjektUserTemplateHandler>(
                lstImages->Content(), *t, TileMargin, MakeThumb(preview, ShownThumbSize(ThumbSize), Qt::white)));
        }
        EndFill();
    }
    PELVARO_RETHROW("%s.FillListView", ClassName())
}

TPluginProjektUserTemplate *TFraPluginPageLayoutUserTemplateAuswahlLst::GetSelectedTemplate() const
{
    TFraImagePreview *tile = SelectedTile();
    return tile ? tile->DataAs<TPluginProjektUserTemplate>() : nullptr;
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::Apply(TPagesOfInterest pages)
{
    if (TPluginProjektUserTemplate *t = GetSelectedTemplate(); t && OnApply)
        OnApply(*t, pages == TPagesOfInterest::poiCurrentAndFollowing);
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::ApplyTemplate(const TPluginProjektUserTemplate &userTemplate)
{
    if (OnApply)
        OnApply(userTemplate, false);
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::AddTemplate(const TPluginProjektUserTemplate &userTemplate)
{
    auto copy = std::make_unique<TPluginProjektUserTemplate>();
    copy->Assign(userTemplate);
    m_crawler->Add(std::move(copy));
}

// Looks at the tiles, not at the crawler's templates: one the filter holds back, or one added
// since the last Refresh, is not found. Case matters.
bool TFraPluginPageLayoutUserTemplateAuswahlLst::ContainsTemplate(const QString &templateName) const
{
    for (int i = 0; i < TileCount(); ++i)
        if (Tile(i)->DataAs<TPluginProjektUserTemplate>()->GetName() == templateName)
            return true;
    return false;
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::DeleteSelected()
{
    TFraImagePreview *tile = SelectedTile();
    // The lines below use tile unchecked, so they count on Validate not returning when it is null.
    TGuiValidator::Validate(tile != nullptr, lstImages, TMsgDlgType::Warning,
                            QStringLiteral("Sie haben keine Vorlage ausgewählt."));
    if (MessageDlg(QStringLiteral("Wollen Sie die ausgewählte Vorlage wirklich löschen?"), TMsgDlgType::Confirmation,
                   mbYes | mbNo)
        != mrYes)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    const TPluginProjektUserTemplate *shown = tile->DataAs<TPluginProjektUserTemplate>();
    const QString name = shown->GetName();
    const QString folder = shown->GetTemplateDirectory();
    // The folder must lie directly below this root: /work/vorlagen.usr/Sommer qualifies,
    // /work/vorlagen.usr/a/b does not and stays on disk. When a test fails, DeleteDirectory is not
    // called but the entry still leaves the list, which also covers a folder that is already gone.
    const QString root = UserTemplateDirectory();
    // Only a folder of the templates' own folder is deleted.
    if (!name.isEmpty() && !root.isEmpty() && QFileInfo(folder).isDir()
        && QDir::cleanPath(QFileInfo(folder).absolutePath()) == QDir::cleanPath(QFileInfo(root).absoluteFilePath())
        && !TFileTools::DeleteDirectory(folder))
        // Kept in the list: the folder is still there.
        throw Exception(Format("%s.DeleteSelected: the folder %s could not be deleted", ClassName(), folder));
    m_crawler->Remove(*shown);
    lstImages->DeletePosition(tile);
    lstImages->ArrangePositions();
    // Brought into line with the tile just removed, so the next Refresh finds no difference and
    // keeps the remaining tiles.
    m_folders = ShownFolders();
}

// The entry for the remaining pages is not switched here; tapped without a selection it ends in
// Apply, which then does nothing.
void TFraPluginPageLayoutUserTemplateAuswahlLst::UpdatePopupEntries()
{
    const bool selected = GetSelectedTemplate() != nullptr;
    mnuPopupSelect->setEnabled(selected);
    mnuPopupDelete->setEnabled(selected);
}

void TFraPluginPageLayoutUserTemplateAuswahlLst::TileDblClick(TFraImagePreview *)
{
    ApplySelected();
}

} // namespace pelvaro
