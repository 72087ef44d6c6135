#pragma once

// The full-screen preview of a project: its pages one at a time as they will be
// printed, without editing marks, drawn by a hidden canvas at the screen's size
// ("Normal", the images at screen quality) or with smooth image scaling
// ("Hochauflösend"). Each page is drawn once per quality and kept as a JPEG in
// memory. Five skin buttons page through the project and close it; the form
// around the frame takes Escape, Page Up and Page Down.
//
// Use (the design step's preview command):
//   TFrmPluginKonfigurationPreview form(owner);
//   form.SetDefinition(&definition);
//   form.SetPages(pages, currentIndex);     // the project's pages, not owned
//   form.GetPageCaptions() = captions;      // one per page, from the page strip
//   form.SetShortcuts();
//   form.exec();

#include "plugin/common/gui/ufraplugintask.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QShortcut;

namespace pelvaro {

class TFraLayoutEditor;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TSkinGuiButton;

// One page as the preview drew it.
class TPagePreviewData
{
public:
    bool HighResolution = false; // "Hochauflösend"
    QByteArray Jpeg;
};

class TFraPluginKonfigurationPreview : public TFraPluginTask
{
    Q_OBJECT
public:
    explicit TFraPluginKonfigurationPreview(QWidget *owner = nullptr);
    ~TFraPluginKonfigurationPreview() override;

    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationPreview"); }
    void CreateSkinControls() override;
    void Initialize() override;

    const TPluginProjektDefinition *Definition = nullptr;
    std::vector<TPluginProjektPageLayout *> Pages; // not owned
    int InitialIndex = 0;
    QStringList PageCaptions;
    std::function<void()> OnClose;

    // The definition's own skin when the skin folder holds it, else
    // "layout_vollbildvorschau.xml"; reloads only on a change unless forced.
    void UpdateSkinFileName(bool force);
    // Raises when the page cannot be drawn (its cached picture stays as it was).
    void ShowPage(int index);
    void MoveBy(int delta);
    void First() { MoveBy(-m_current); }
    void Last() { MoveBy(int(Pages.size()) - m_current - 1); }
    void Next() { MoveBy(1); }
    void Previous() { MoveBy(-1); }
    void Close();
    void UpdateButtons();
    int GetCurrentIndex() const { return m_current; }
    void SetHighResolution(bool high);
    bool HighResolution() const;

    // How often a page was drawn (each draw is a full render of the page).
    int RenderCount() const { return m_renders; }
    const TPagePreviewData *Cached(int index) const;
    QImage ShownPicture() const { return m_picture; }

    QWidget *pnlLayoutEditor = nullptr;
    QLabel *imgPreview = nullptr;
    QLabel *lblPage = nullptr;
    QComboBox *cbxAufloesung = nullptr;
    TSkinGuiButton *btnClose = nullptr;
    TSkinGuiButton *btnPageNext = nullptr;
    TSkinGuiButton *btnPagePrevious = nullptr;
    TSkinGuiButton *btnPageFirst = nullptr;
    TSkinGuiButton *btnPageLast = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<TPagePreviewData> RenderPage(TPluginProjektPageLayout *page, bool high);
    void ShowPicture();
    void GuardedRun(const std::function<void()> &action);

    TFraLayoutEditor *m_canvas = nullptr;
    std::vector<std::unique_ptr<TPagePreviewData>> m_cache;
    int m_current = -1;
    int m_renders = 0;
    QImage m_picture;
    QString m_skinInUse;
};

class TFrmPluginKonfigurationPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginKonfigurationPreview(QWidget *owner = nullptr);
    ~TFrmPluginKonfigurationPreview() override;

    QString ClassName() const { return QStringLiteral("TFrmPluginKonfigurationPreview"); }

    void SetDefinition(const TPluginProjektDefinition *definition) { m_definition = definition; }
    void SetPages(const std::vector<TPluginProjektPageLayout *> &pages, int currentIndex);
    QStringList &GetPageCaptions() { return FraPreview->PageCaptions; }
    // Page Up: the page before, Page Down: the next one.
    void SetShortcuts();
    // What showing the form does first (also for tests that do not show it).
    void FormActivate();
    // Escape: closes while "btnClose" is enabled.
    void Action1Execute();

    TFraPluginKonfigurationPreview *FraPreview = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const TPluginProjektDefinition *m_definition = nullptr;
    std::vector<TPluginProjektPageLayout *> m_pages;
    int m_current = 0;
    bool m_activated = false;
    QShortcut *m_next = nullptr;
    QShortcut *m_previous = nullptr;
};

} // namespace pelvaro
