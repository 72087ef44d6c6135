#pragma once

// Before a theme package is deleted: which saved projects use its page layouts
// or borders (the analyzer), and which of those elements another installed
// package also brings (the redundancy checker). Backup and staging folders
// are never "another package": a deleted package is not found again in its own
// backup.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektDefinition;
class TPluginProjektTemplateCrawler;
class TPluginProjektTemplateEntry;

struct TThemeElementReferencingProject
{
    QString Description;  // the project's name as the customer saved it
    QString Folder;       // its folder name below the save folder
    int PageIndex = 0;    // page layout number x sides per layout (+1 for a right side)
};

class TThemeElementDefined
{
public:
    virtual ~TThemeElementDefined() = default;
    virtual bool IsBorder() const = 0;
    std::vector<TThemeElementReferencingProject> References;
};

class TThemeLayoutDefined : public TThemeElementDefined
{
public:
    TThemeLayoutDefined(QString templateId, QString layoutId)
        : TemplateId(std::move(templateId)), LayoutId(std::move(layoutId)) {}
    bool IsBorder() const override { return false; }
    QString TemplateId;
    QString LayoutId;
};

class TThemeBorderDefined : public TThemeElementDefined
{
public:
    explicit TThemeBorderDefined(QString borderId) : BorderId(std::move(borderId)) {}
    bool IsBorder() const override { return true; }
    QString BorderId;
};

class TPluginProjektDefinitionThemeReferenceAnalyzer
{
public:
    // templatesFolder: the project-templates folder; saveFolder: the saved
    // projects; empty: the plug-in's.
    TPluginProjektDefinitionThemeReferenceAnalyzer(const QString &templatesFolder = QString(),
                                                   const QString &saveFolder = QString());
    ~TPluginProjektDefinitionThemeReferenceAnalyzer();
    QString ClassName() const { return QStringLiteral("TPluginProjektDefinitionThemeReferenceAnalyzer"); }

    // Errors: "%s.Execute@DebugFortschritt %d". A saved project that cannot be
    // read fails the analysis (and with it the delete).
    void Execute(TPluginProjektTemplateEntry &package);

    TThemeLayoutDefined *FindLayout(const QString &templateId, const QString &layoutId) const;
    TThemeBorderDefined *FindBorder(const QString &id) const;
    const std::vector<std::unique_ptr<TThemeElementDefined>> &Elements() const { return m_elements; }
    const std::vector<TThemeElementDefined *> &UsedElements() const { return m_used; }
    bool HasReferences() const { return !m_used.empty(); }

    // kind, percent.
    std::function<void(int, int)> OnProgress;
    // A definition of the plug-in's class to load saved projects into (default: the plain one).
    std::function<std::unique_ptr<TPluginProjektDefinition>()> NewDefinition;

private:
    void RetrieveExistingThemeLayouts(TPluginProjektTemplateEntry &package);
    void RetrieveExistingThemeBorders(const TPluginProjektTemplateEntry &package);
    void FindElementUsage();
    void progress(int kind, int percent) const;

    QString m_templatesFolder;
    QString m_saveFolder;
    std::vector<std::unique_ptr<TThemeElementDefined>> m_elements;
    std::vector<TThemeElementDefined *> m_used;
};

class TPluginProjektDefinitionThemeReferenceRedundancyChecker
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektDefinitionThemeReferenceRedundancyChecker"); }
    // Errors: "%s.Execute".
    void Execute(const std::vector<TThemeElementDefined *> &used, const TPluginProjektTemplateEntry &package,
                 const TPluginProjektTemplateCrawler &scan);

    const std::vector<TThemeElementDefined *> &ProvidedElsewhere() const { return m_provided; }
    const std::vector<TThemeElementDefined *> &MissingElsewhere() const { return m_missing; }
    bool AllProvided() const { return m_allProvided; }

private:
    std::vector<TThemeElementDefined *> m_provided;
    std::vector<TThemeElementDefined *> m_missing;
    bool m_allProvided = false;
};

} // namespace pelvaro
