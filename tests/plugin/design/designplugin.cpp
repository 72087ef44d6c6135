// A design plug-in of the framework's exports and engine whose wizard is a
// script, chosen at each run by PELVARO_DESIGN_SCRIPT:
//   cancel    the customer cancels
//   one       one print file of article "4711"
//   pages     article "4711" with the page article "12" and three print files
//   throw     the wizard fails
//   recent    an error reported just now, then one print file
//   leftover  a delayed call and an open window left behind, then cancel
// Every finished run takes a job number first, as the overview does.

#include "plugin/common/engine/upluginexports.h"

#include "business/catalogue/uartikel.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/engine/scriptedwizard.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

using namespace pelvaro;

class TDesignApplicationSettings : public TPluginApplicationSettings
{
    friend class TApplicationSettings;

public:
    QString ClassName() const override { return QStringLiteral("TDesignApplicationSettings"); }
    QString GetPluginExportPrefix() const override { return QStringLiteral("DES"); }
    QString GetPluginImportPrefix() const override { return QStringLiteral("DESI"); }
    QString GetPluginOnlineId() const override { return QStringLiteral("design"); }
};

QString Touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("print");
    return path;
}

bool Script(test::ScriptedWizard &wizard)
{
    static TArtikel main, page;
    static TPluginProduktKategorie category;
    main.Number = QStringLiteral("4711");
    page.Number = QStringLiteral("12");
    category.Id = QStringLiteral("DES");
    const QString script = qEnvironmentVariable("PELVARO_DESIGN_SCRIPT");
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    if (script == QLatin1String("cancel"))
        return false;
    if (script == QLatin1String("throw"))
        throw Exception(QStringLiteral("Testfehler im Assistenten"));
    if (script == QLatin1String("leftover")) {
        QTimer::singleShot(200, [] { QFile(QStringLiteral("/nonexistent/fired")).open(QIODevice::WriteOnly); });
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("designLeftWindow"));
        window->show();
        return false;
    }
    const int job = root.NextProjectNumber();
    if (script == QLatin1String("recent"))
        root.HandleException(QStringLiteral("Fehler beim Laden des Projekts."), Exception(QStringLiteral("x")), 0,
                             false);
    const QString temp = root.GetTempDirectory();
    TPluginKonfigurationWizardData &data = wizard.WizardData();
    auto *project = data.AddProject(&category);
    TFileTools::ForceDirectories(temp + QStringLiteral("DES"));
    project->PreviewFilename = Touch(temp + QStringLiteral("DES/preview.jpg"));
    for (int i = 0; i < 3; ++i)
        project->PageLayouts.push_back(std::make_unique<TPluginProjektPageLayout>());
    data.MainArtikel = &main;
    data.Anzahl = 2;
    data.Preis = 3.13;
    data.Bezeichnung = QStringLiteral("Fotobuch A4 Nr. %1").arg(job);
    const int files = script == QLatin1String("pages") ? 3 : 1;
    if (files > 1)
        data.PageArtikel = &page;
    for (int i = 0; i < files; ++i)
        data.PrintFiles << Touch(temp + QStringLiteral("DES/print%1.jpg").arg(i));
    return true;
}

const TDesignPluginProduct &Product()
{
    static const TDesignPluginProduct product = [] {
        TDesignPluginProduct p;
        p.Name = QStringLiteral("Design");
        p.CreateSettings = []() -> TPluginApplicationSettings & {
            return TApplicationSettings::CreateInstance<TDesignApplicationSettings>();
        };
        p.SaveQuestion = QStringLiteral("Wollen Sie Ihre Änderungen speichern?");
        p.Initialize = [] {
            SetPluginWizardFactory([] { return std::make_unique<test::ScriptedWizard>(&Script); });
        };
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
