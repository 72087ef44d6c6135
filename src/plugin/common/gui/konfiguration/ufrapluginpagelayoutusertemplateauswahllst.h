#pragma once

// The design step's list of the customer's own page templates (the folders
// below <work>/vorlagen.usr made from this product's template). The folder is
// read once; afterwards the list follows saves (AddTemplate) and its own
// delete entry, and rebuilds its tiles only when the folders shown change.

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektUserTemplate;
class TPluginProjektUserTemplateCrawler;

using TPluginProjektUserTemplates = std::vector<std::unique_ptr<TPluginProjektUserTemplate>>;

class TFraPluginPageLayoutUserTemplateAuswahlLst : public TFraPluginPageLayoutAuswahlLstBase
{
    Q_OBJECT
public:
    static constexpr int ThumbSize = 120;

    explicit TFraPluginPageLayoutUserTemplateAuswahlLst(QWidget *parent = nullptr);
    ~TFraPluginPageLayoutUserTemplateAuswahlLst() override;
    QString ClassName() const override { return QStringLiteral("TFraPluginPageLayoutUserTemplateAuswahlLst"); }

    // The folder the templates are read from; empty (the default): the
    // settings root's <work>/vorlagen.usr.
    void SetUserTemplateDirectory(const QString &folder);
    QString UserTemplateDirectory() const;

    // Reads the folder on the first call, then rebuilds the tiles when the
    // accepted templates changed. Failures are reported ("Fehler beim Laden der
    // Uservorlagen.").
    void Refresh();
    void Apply(TPagesOfInterest pages);
    void ApplySelected() { Apply(TPagesOfInterest::poiCurrentPage); }
    // A template dropped on the page: to the current page only.
    void ApplyTemplate(const TPluginProjektUserTemplate &userTemplate);
    // A template just saved; its tile follows at the next Refresh.
    void AddTemplate(const TPluginProjektUserTemplate &userTemplate);
    bool ContainsTemplate(const QString &templateName) const;
    TPluginProjektUserTemplate *GetSelectedTemplate() const;
    // The templates read (and added since), shown or not.
    const TPluginProjektUserTemplates &Templates() const;
    // "Vorlage löschen" on the selected tile, after the customer's yes.
    void DeleteSelected();

    QAction *mnuPopupSelect = nullptr;
    QAction *mnuPopupSelectRemainingPages = nullptr;
    QAction *mnuPopupSelectRecentlyUsed = nullptr;
    QAction *mnuPopupDelete = nullptr;

    std::function<void(const TPluginProjektUserTemplate &, bool &accept)> OnFilter;
    std::function<void(const TPluginProjektUserTemplate &, bool toFollowingPages)> OnApply;

protected:
    void UpdatePopupEntries() override;
    void TileDblClick(TFraImagePreview *tile) override;

private:
    QStringList ShownFolders() const;
    void FillListView();

    std::unique_ptr<TPluginProjektUserTemplateCrawler> m_crawler;
    bool m_crawled = false;
    QStringList m_folders;
};

} // namespace pelvaro
