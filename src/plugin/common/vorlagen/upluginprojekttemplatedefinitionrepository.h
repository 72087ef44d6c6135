#pragma once

// The local catalogue of the lab's templates: "config.zip" (a settings archive)
// in the project-templates folder, with the catalogue's categories and the
// offered packages. A missing file is an empty catalogue. The station only
// reads it; the lab writes it.

#include "business/settings/usettings.h"
#include "upluginprojekttemplatedefinition.h"
#include "upluginprojekttemplatekategorie.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektTemplateDefinitionRepository : public TSettings
{
public:
    // folder: the project-templates folder; empty: the plug-in's
    // (TPluginApplicationSettings::GetProjectTemplateDirectory). Create it
    // through CreateSettings, which loads it.
    explicit TPluginProjektTemplateDefinitionRepository(const QString &folder = QString());
    ~TPluginProjektTemplateDefinitionRepository() override;

    QString ClassName() const override { return QStringLiteral("TPluginProjektTemplateDefinitionRepository"); }
    QString FileName() const override;
    QString GetDirectory() const override;
    // Loads only when the catalogue file exists.
    void Load() override;
    // Categories from "categories", templates from "themes" (both required).
    // An entry that does not load, whose id is no plain folder name, whose
    // preview lies outside the folder, whose version is not made of numbers or
    // whose category the catalogue does not list is left out and logged, so
    // one bad entry never hides the others.
    void LoadFromXml(pugi::xml_document &doc) override;
    // "TPluginProjektTemplateDefinitionRepository.Save: Unsupported Method".
    void Save() override;

    // The first template whose id equals id ignoring case; raises
    // "%s.GetTemplate: Template %s not found" unless mayBeMissing.
    const TPluginProjektTemplateDefinition *GetTemplate(const QString &id, bool mayBeMissing) const;
    const TPluginProjektTemplateKategorie *GetKategorie(const QString &id, bool mayBeMissing) const;
    const std::vector<std::unique_ptr<TPluginProjektTemplateDefinition>> &GetTemplates() const { return m_templates; }
    const std::vector<std::unique_ptr<TPluginProjektTemplateKategorie>> &GetKategorien() const { return m_kategorien; }
    // Titles with their category: "Alle" first when withAll, then the catalogue's in file order.
    void FillKategorien(QList<QPair<QString, const TPluginProjektTemplateKategorie *>> &items, bool withAll) const;
    const TPluginProjektTemplateKategorie &AllKategorie() const { return m_all; }
    static bool IsAllKategorie(const TPluginProjektTemplateKategorie &kategorie);

    const QString &Version() const { return m_version; }
    // The catalogue file's modification time (invalid without a file).
    const QDateTime &Date() const { return m_date; }
    // Entries left out by the last load (for the log and tests).
    int SkippedEntries() const { return m_skipped; }

private:
    void clear();

    QString m_folder;
    QString m_version;
    QDateTime m_date;
    std::vector<std::unique_ptr<TPluginProjektTemplateDefinition>> m_templates;
    std::vector<std::unique_ptr<TPluginProjektTemplateKategorie>> m_kategorien;
    TPluginProjektTemplateKategorie m_all{QStringLiteral("*"), QStringLiteral("Alle")};
    int m_skipped = 0;
};

} // namespace pelvaro
