#pragma once

// The description of a customer's own template: a folder (named after the moment
// it was made) with "config.zip" (which product template the page came from,
// single or double page, which side), "00.xml" (the page) and "preview.png".

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginprojekttypes.h"

namespace pelvaro {

class TPluginProjektUserTemplate : public TSettings
{
public:
    TPluginProjektUserTemplate();

    QString ClassName() const override { return QStringLiteral("TPluginProjektUserTemplate"); }
    // The archive of the Load or SaveToDirectory in progress; raises
    // "%s.GetFileName: Undefined operation" outside them.
    QString FileName() const override;
    // The template folder (archive paths are whole paths, see FileName).
    QString GetDirectory() const override { return QString(); }
    void LoadFromXml(pugi::xml_document &doc) override;
    // Raises "%s.Save: Operation not supported".
    void Save() override;
    void SaveToXml(pugi::xml_document &doc) override;

    using TSettings::Load;
    // Failures become "%s.Load(%s)".
    void Load(const QString &folder);
    // Writes "config.zip" from memory (no plain "config.xml" is left).
    void SaveToDirectory(const QString &folder);
    void Assign(const TPluginProjektUserTemplate &other);

    QString GetPreviewFileName() const;
    QString GetLayoutFileName() const;
    QString GetTemplateDirectory() const { return Directory; }
    // The folder's own name.
    QString GetName() const;

    QString Directory;
    QString ProjectTemplate;
    bool Sided = false;
    TPluginProjektPageLayoutSideType Side = TPluginProjektPageLayoutSideType::stSingle;
};

} // namespace pelvaro
