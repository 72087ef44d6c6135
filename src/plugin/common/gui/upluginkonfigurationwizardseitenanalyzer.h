#pragma once

// After the design: do the pages of every part of the run fit the product the
// customer picks? Per project its pages, the pages designed and the pages the
// product requires; Execute answers 1 (a part has more pages than the product
// holds), 2 (parts have pages left undesigned, listed as short) or 3 (fits).

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;
class TPluginProdukt;

class TPluginProjektSeitenInformation
{
public:
    int DesignedPages = 0;
    int Pages = 0;
    QString CategoryId;
    int RequiredPages = 0;
};

class TPluginKonfigurationWizardSeitenanalyzer
{
public:
    static constexpr int ResultTooManyPages = 1;
    static constexpr int ResultPagesMissing = 2;
    static constexpr int ResultFits = 3;

    QString ClassName() const { return QStringLiteral("TPluginKonfigurationWizardSeitenanalyzer"); }

    void Initialize(TPluginKonfigurationWizardData *data);
    // Errors: "<class>.LoadProjektSeitenanzahl".
    void LoadProjektSeitenanzahl();
    int Execute(const TPluginProdukt &product);
    bool HasEmptyProjekt() const;
    // Raises "<class>.GetPageInformation: no pageInformation for productCategory <id>".
    TPluginProjektSeitenInformation *GetPageInformation(const QString &categoryId) const;
    int GetMaxPages() const;

    const std::vector<std::unique_ptr<TPluginProjektSeitenInformation>> &PageInformation() const { return m_info; }
    const std::vector<TPluginProjektSeitenInformation *> &ShortProjects() const { return m_short; }
    int LastResult() const { return m_result; }
    const TPluginKonfigurationWizardData *Data() const { return m_data; }

    // Empty enabled sides of a project's pages that a customer could design.
    static int CountEmptyEditableSides(const TPluginKonfigurationWizardProjectData &project);

private:
    TPluginKonfigurationWizardData *m_data = nullptr;
    std::vector<std::unique_ptr<TPluginProjektSeitenInformation>> m_info;
    int m_result = 0;
    std::vector<TPluginProjektSeitenInformation *> m_short;
};

} // namespace pelvaro
