#pragma once

// Merging the installed theme packages into what the design step uses: their
// layout styles and page layouts into a product template's definition, their
// borders into the border catalogue. Packages are visited in name order; when
// two bring an element of the same id the first one wins. A package file that
// cannot be read (a broken layout, a damaged styles archive, a border catalogue
// that does not load) is left out and logged, so it never stops a new project
// or the load of a saved one.

#include "business/settings/usettings.h"

#include <QString>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TImageBorderRepository;
class TPluginProjektDefinition;
class TPluginProjektTemplateEntry;
class TPluginProduktLayoutStyle;

class TPluginProjektTemplateAbstractDecorator
{
public:
    // folder: the project-templates folder; empty: the plug-in's.
    explicit TPluginProjektTemplateAbstractDecorator(const QString &folder = QString());
    virtual ~TPluginProjektTemplateAbstractDecorator();
    virtual QString ClassName() const { return QStringLiteral("TPluginProjektTemplateAbstractDecorator"); }

protected:
    virtual void ProcessTemplateEntry(TPluginProjektTemplateEntry &entry, QStringList &names);
    // Scans the folder (nothing without it) and hands every package to
    // ProcessTemplateEntry with one name list for the run. Errors: "%s.Execute".
    void Execute();

    QString m_folder;
};

// Adds the packages' styles and page layouts for the definition's template.
class TPluginProjektDefinitionThemeLayoutDecorator : public TPluginProjektTemplateAbstractDecorator
{
public:
    using TPluginProjektTemplateAbstractDecorator::TPluginProjektTemplateAbstractDecorator;
    QString ClassName() const override { return QStringLiteral("TPluginProjektDefinitionThemeLayoutDecorator"); }
    void Execute(TPluginProjektDefinition &definition);

protected:
    void ProcessTemplateEntry(TPluginProjektTemplateEntry &entry, QStringList &names) override;

private:
    void LoadThemeStyles(const QString &templateFolder);
    void LoadThemeLayouts(const TPluginProjektTemplateEntry &entry, const QString &templateFolder, QStringList &names);

    TPluginProjektDefinition *m_definition = nullptr;
    QSet<QString> m_seen;  // the run's layout ids in lower case, for quick lookups
};

// Adds the packages' borders to the border catalogue, after taking out those
// an earlier run added.
class TPluginImageBorderThemeLayoutDecorator : public TPluginProjektTemplateAbstractDecorator
{
public:
    using TPluginProjektTemplateAbstractDecorator::TPluginProjektTemplateAbstractDecorator;
    QString ClassName() const override { return QStringLiteral("TPluginImageBorderThemeLayoutDecorator"); }
    // repository: the catalogue to extend; nullptr: the process-wide one.
    void Execute(TImageBorderRepository *repository = nullptr);

protected:
    void ProcessTemplateEntry(TPluginProjektTemplateEntry &entry, QStringList &names) override;

private:
    TImageBorderRepository *m_repository = nullptr;
};

// The "styles" of a package's template folder ("config.zip", a template settings archive).
class TPluginProjektDefinitionThemeLayoutExtendedInformation : public TSettings
{
public:
    TPluginProjektDefinitionThemeLayoutExtendedInformation();
    ~TPluginProjektDefinitionThemeLayoutExtendedInformation() override;
    QString ClassName() const override
    {
        return QStringLiteral("TPluginProjektDefinitionThemeLayoutExtendedInformation");
    }
    // Only during LoadFromDirectory; otherwise raises "%s.GetFilename: Load operation not defined".
    QString FileName() const override;
    QString GetDirectory() const override { return QString(); }
    void LoadFromXml(pugi::xml_document &doc) override;
    // Raises "%s.Save: Unsupported method".
    void SaveToXml(pugi::xml_document &doc) override;
    // Reads <folder>/config.zip; raises when it is missing or damaged.
    void LoadFromDirectory(const QString &folder);

    std::vector<std::unique_ptr<TPluginProduktLayoutStyle>> Styles;

private:
    QString m_fileName;
};

// Removes from a definition's page layouts the backgrounds whose picture or
// preview file is missing in the template folder.
class TPluginProjektDefinitionBackgroundAutoConfiguration
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektDefinitionBackgroundAutoConfiguration"); }
    // Errors: "%s.Execute".
    void Execute(TPluginProjektDefinition &definition, const QString &templateFolder);
};

} // namespace pelvaro
