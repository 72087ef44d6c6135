/*
 * Sets up a plug-in's folders in scratch space and fills them through the plug-in's own save and
 * export code, so tests start from data in the form the plug-in writes. The constructor installs
 * the settings instance first, because the save, temp and template folders are asked from it
 * later. Projects have to be saved before a package is exported, and an environment file ties two
 * of them together by id.
 */
#include "wizardsupport.h"

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace pelvaro::test {

WizardWork::WizardWork()
{
    station.putDemo();
    TApplicationSettings::CreateInstance<Root>();
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    // The parent of the save folder. cleanPath drops the trailing slash first: path() of "x/save/"
    // would give "x/save", not "x". The slash is put back because names are appended directly.
    m_work = QFileInfo(QDir::cleanPath(root.GetSaveDirectory())).path() + u'/';
    QDir().mkpath(m_work);
    m_projekt = std::make_unique<ProjektWork>(QDir::cleanPath(m_work));
    TFileTools::CopyDirectory(m_projekt->Templates() + QStringLiteral("/tpl"),
                              root.GetTemplateDirectory() + QStringLiteral("/tpl"), false);
    kat.Id = QStringLiteral("kat");
    kat.Title = QStringLiteral("Fotobuch");
    kat.Template = QStringLiteral("tpl");
    // The copies take Template along. i is copied after Standalone is cleared on u, so both parts
    // end up not standalone.
    u = kat;
    u.Id = QStringLiteral("u");
    u.Title = QStringLiteral("Umschlag");
    u.Standalone = false;
    i = u;
    i.Id = QStringLiteral("i");
    i.Title = QStringLiteral("Inhalt");
    buch.Id = QStringLiteral("buch");
    buch.Title = QStringLiteral("Buch");
    buch.Contains = QStringList{QStringLiteral("u"), QStringLiteral("i")};
    // Pointers to members of this object: the definition, and wizard data made from it, must not
    // outlive it.
    definition.Categories = {&kat, &u, &i, &buch};
}

WizardWork::~WizardWork()
{
    // The design step is a child of this window and is deleted with it.
    m_window.reset();
}

QString WizardWork::Save() const { return TPluginApplicationSettings::Instance().GetSaveDirectory(); }

QString WizardWork::Temp() const { return TPluginApplicationSettings::Instance().GetTempDirectory(); }

std::vector<std::unique_ptr<TPluginProjektPageLayout>> WizardWork::Pages(int pages, int imagesPerPage, unsigned colour)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (int p = 0; p < pages; ++p) {
        QByteArray areas;
        for (int n = 0; n < imagesPerPage; ++n) {
            // Counts on across calls, so no project overwrites another's pictures: after Pages(2,
            // 1) has written bild1 and bild2, the next call starts at bild3. The number also
            // shifts the colour, so neighbouring pictures differ.
            const int number = ++m_imageCounter;
            const QString file = ProjektWork::WriteImage(
                station.scratch() + QStringLiteral("/media/bild%1.jpg").arg(number), colour + unsigned(number) * 7);
            areas += ProjektWork::ImageArea(file, "media");
        }
        layouts.push_back(ProjektWork::Page(areas, ProjektWork::SingleSide()));
        layouts.back()->PageNumber = p + 1;
    }
    return layouts;
}

void WizardWork::SaveProject(const QString &id, const TPluginProduktKategorie &category, const QString &name, int pages,
                             int imagesPerPage)
{
    auto layouts = Pages(pages, imagesPerPage);
    auto definition = m_projekt->LoadTemplate();
    TPluginProjektSaveController saver;
    saver.SaveDir = Save();
    saver.WorkingRootDir = m_work;
    saver.Execute(*definition, &category, layouts, id, name);
}

void WizardWork::WriteEnvironment(const QString &file, const QString &description, const QString &cover,
                                  const QString &inner) const
{
    QFile f(Save() + file);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write environment");
    // The category ids are those set in the constructor; cover and inner are ids given to
    // SaveProject before.
    f.write("<projectEnvironment><description>" + description.toUtf8()
            + "</description><produktKategorie>buch</produktKategorie><projects><project produktKategorie=\"u\" "
              "saveDir=\""
            + cover.toUtf8() + "\"/><project produktKategorie=\"i\" saveDir=\"" + inner.toUtf8()
            + "\"/></projects></projectEnvironment>");
}

void WizardWork::MakeTemplatePackage(const QString &templateId, const QString &project, bool environment) const
{
    const QString folder = TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() + templateId;
    QDir().mkpath(folder);
    TFrmPluginProjektLoadExportController exporter(QStringList(), QStringList(), definition.Categories);
    exporter.SaveDir = Save();
    // With environment set, project is the file name in the save folder, such as "t.env";
    // otherwise it is a project id such as "t1".
    if (environment)
        exporter.ExportEnvironment(project, folder + "/template.zip");
    else
        exporter.ExportProject(project, folder + "/template.zip");
}

TFraPluginKonfiguration &WizardWork::Design()
{
    // Made once and then reused, so later calls return the same step; the window owns it.
    if (!m_design) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_design = new TFraPluginKonfiguration(m_window.get());
        m_design->setGeometry(0, 0, 800, 600);
        m_window->show();
        m_design->show();
    }
    return *m_design;
}

std::unique_ptr<TPluginKonfigurationWizardData> WizardWork::NewData() const
{
    auto data = std::make_unique<TPluginKonfigurationWizardData>();
    data->Categories = definition.Categories;
    return data;
}

} // namespace pelvaro::test
