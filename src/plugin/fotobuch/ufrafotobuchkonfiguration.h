#pragma once

// The photo book's design step: the framework's design step with the book's
// page operations. The customer inserts pages left or right of the page shown
// (several with the count dialog), a single page into a book of spreads (every
// later side moves on by one), moves pages with the buttons, the page strip's
// menu or by dragging a thumbnail, and deletes pages; always within the page
// range of the product. A product that allows only certain page counts keeps
// its count: an insertion drops the last spread (asking first when it holds
// anything), a deletion puts a fresh one before the last page. The first and
// last pages (the covers' insides in a book of spreads) stay where they are.
//
// Every refused operation tells the customer why and leaves the book as it was.

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"

#include <functional>
#include <vector>

namespace pelvaro {

class TFraFotobuchKonfiguration : public TFraPluginKonfiguration
{
    Q_OBJECT
public:
    explicit TFraFotobuchKonfiguration(QWidget *owner = nullptr);

    QString ClassName() const override { return QStringLiteral("TFraFotobuchKonfiguration"); }
    void CreateSkinControls() override;
    void UpdateSkinVariables() override;
    void UpdatePageCaptions() override;
    void UpdateControlState() override;
    TPluginKatalogSettings *GetPluginSettings() override;
    void InsertPages(bool insertRight, bool fixedPageCount, int count, bool askForCount) override;

    void btnPageAddLeftClick();
    void btnPageAddRightClick();
    void btnPageDeleteClick();
    void btnPageMoveLeftClick();
    void btnPageMoveRightClick();
    void InsertSinglePage();
    void MovePages(bool right, int distance);
    void PageDragged(int from, int to);
    void PageCountChanged(int count);
    // Attaches the page strip's menu to its thumbnails (false: detaches it).
    void SetPageMenuEnabled(bool enabled);
    bool PageMenuEnabled() const { return m_pageMenuEnabled; }

    // The workspace's page operations.
    // One empty page right or left of the page shown, shown; with a fixed
    // count the last spread (the last page of a single-sided book) goes.
    void InsertPage(bool insertRight, bool fixedPageCount);
    void MovePage(bool right, int distance);
    // Asks first; "aborted" when the customer says No.
    void DeletePage(int index);

    // The caption of the page at that index in a book of that many layouts.
    static QString PageCaption(int index, int layoutCount, bool doubleSided, const QStringList &sheets);

    // The layout new pages take (the choice list's selection; without one the
    // template's layout for any page).
    std::function<const TPluginProjektPageLayout *()> SelectedLayout;
    // Asks how many pages to insert ("Seiten einfügen"), preset; 0: cancelled.
    static std::function<int(int preset)> AskInsertCount;

private:
    int LayoutsMax() const;
    int LayoutsMin() const;
    const TPluginProjektPageLayout *LayoutForNewPages() const;
    void ApplyLayoutToPage(const TPluginProjektPageLayout &layout, int index);
    void RefreshPageStrip();
    void Guarded(const char *name, const std::function<void()> &action);

    bool m_pageMenuEnabled = false;
    std::vector<TSkinGuiButton *> m_pageButtons; // owned by the paint box
};

} // namespace pelvaro
