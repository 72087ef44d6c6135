#pragma once

// The design step of a product: the project's pages in the page strip, a large
// picture of the page touched, and the ways back to the category step and on
// to the overview. A new project takes its template's default layouts for the
// product's page count. (Editing the pages is the layout editor's part.)

#include "ufraplugintask.h"

#include <QLabel>
#include <QPushButton>
#include <functional>

namespace pelvaro {

class TFraPluginKonfigurationPageLst;
class TPluginKonfigurationWizardProjectData;
class TPluginProdukt;

class TFraPluginKonfiguration : public TFraPluginTask
{
    Q_OBJECT
public:
    explicit TFraPluginKonfiguration(QWidget *owner = nullptr);
    ~TFraPluginKonfiguration() override;

    QString ClassName() const override { return QStringLiteral("TFraPluginKonfiguration"); }
    void Initialize() override;
    void Activate() override;
    void HandleShortCut(int shortCut, bool &handled) override;

    // kind 0: the step forgets its project; 1: and the whole temp folder is
    // emptied; 2: and the project's temp folder.
    virtual void Reset(int kind);
    // A new project from the template of the project's category: the default
    // layouts for the page count the product asks for (else the fewest its
    // products allow), its preview "preview.jpg" in the project's temp folder.
    virtual void InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project);
    // Opens a project that holds its pages already.
    virtual void InitializeProjekt(TPluginKonfigurationWizardProjectData &project);
    virtual void ActivateKonfiguration();
    // Nothing is changed without an editor: nothing to save.
    virtual void ConfirmSave(const QString &question);
    void SetBrowseDir(const QString &folder) { m_browseDir = folder; }
    QString GetBrowseDir() const { return m_browseDir; }
    void ShowSelectedPage();
    TPluginKonfigurationWizardProjectData *CurrentProject() const { return m_project; }

    std::vector<const TPluginProdukt *> ProduktList; // not owned
    std::function<void()> OnPrevious;
    std::function<void()> OnNext;
    // "Abbrechen": the wizard asks whether to end the run.
    std::function<void()> OnCancelQuery;

    TFraPluginKonfigurationPageLst *FraPageLst = nullptr;
    QLabel *imgPage = nullptr;
    QPushButton *btnPrevious = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FillStrip();
    QImage PagePicture(int index, int size) const;

    TPluginKonfigurationWizardProjectData *m_project = nullptr;
    QString m_browseDir;
};

} // namespace pelvaro
