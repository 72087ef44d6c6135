#pragma once

// A plug-in station in scratch folders for the wizard's load, save and
// recovery: the settings root of plug-in "kalender", its working directory
// with save/ and temp/, the storage tests' template "tpl" installed in the
// plug-in's template folder, a plain category "kat" ("Fotobuch") and a
// combination "buch" ("Buch") of the parts "u" ("Umschlag") and "i" ("Inhalt").
// Projects are saved through the storage, with small pictures.

#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/projekt/projektsupport.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace pelvaro {
class TFraPluginKonfiguration;
class TPluginProjektPageLayout;
} // namespace pelvaro

namespace pelvaro::test {

class WizardWork
{
public:
    WizardWork();
    ~WizardWork();

    QString Work() const { return m_work; }          // <work>/
    QString Save() const;                            // <work>/save/
    QString Temp() const;                            // <work>/temp/
    // Pages, each with `images` pictures (media files written below the scratch folder).
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> Pages(int pages, int imagesPerPage, unsigned colour = 0x3366aa);
    // A project saved through the storage under that id.
    void SaveProject(const QString &id, const TPluginProduktKategorie &category, const QString &name, int pages = 2,
                     int imagesPerPage = 1);
    // A combination's environment file in save/.
    void WriteEnvironment(const QString &file, const QString &description, const QString &cover,
                          const QString &inner) const;
    // An archive of saved projects (a project folder, or an environment file
    // and its parts) as the lab's template package of that id.
    void MakeTemplatePackage(const QString &templateId, const QString &project, bool environment) const;
    // The design step of the wizard, shown (so it counts as visible).
    TFraPluginKonfiguration &Design();
    // A wizard data over all categories.
    std::unique_ptr<TPluginKonfigurationWizardData> NewData() const;
    static QStringList Manifest(const QString &folder) { return ProjektWork::Manifest(folder); }

    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
        // The pictures a run brings in are "KAL_<n>.jpg", as in the calendar.
        QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
    };

    PluginTestStation station;
    TPluginProduktKategorie kat, u, i, buch;
    TPluginKonfigurationWizardDefinition definition;

private:
    QString m_work;
    std::unique_ptr<ProjektWork> m_projekt;
    std::unique_ptr<QWidget> m_window;
    TFraPluginKonfiguration *m_design = nullptr;
    int m_imageCounter = 0;
};

} // namespace pelvaro::test
