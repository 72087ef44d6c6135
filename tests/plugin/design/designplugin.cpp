// A design plug-in of the framework's exports and engine whose wizard is a
// script, chosen at each run by PELVARO_DESIGN_SCRIPT:
//   cancel    the customer cancels
//   one       one print file of article "4711"
//   pages     article "4711" with the page article "12" and three print files
//   throw     the wizard fails
//   recent    an error reported just now, then one print file
//   leftover  a delayed call and an open window left behind, then cancel
//   global    the application's style sheet, name, font, a property and the
//             cursor set with the plug-in's own texts, a queued call to the
//             application, a job of the shared thread pool and an event
//             filter of its own under the station's window "stationWindow",
//             then cancel
//   autosave  a project of three pages with six pictures autosaved, an error
//             reported just now, then one print file
//   recover   the project in progress restored from the autosave; the line's
//             quantity is the number of its pictures found, then one print file
//   decline   an autosave found is given up, as the wizard does on the
//             customer's "Nein" (the temp folder emptied), then cancel
//   recover-crash
//             the project restored as by "recover", autosaved again as the
//             design goes on, then the run crashes (SIGSEGV)
//   design-crash, design-hang, design-wait, design-ask
//             the project of "autosave", its pictures taken from the card
//             folder PELVARO_DESIGN_CARD ("DCIM/bild<page><n>.jpg"), autosaved,
//             then the run crashes (SIGSEGV), hangs, or waits for its kill
//             after writing the file PELVARO_DESIGN_READY; design-ask then
//             shows a modal window that, asked to close, asks whether to save
//             the changes and stays open on Cancel (as the wizard does), and
//             cancels when it returns
//   keyboard  a dialog of the plug-in's kept for later uses, whose field brings
//             the on-screen keyboard (its window made now), then the station's
//             picture viewer called (the station's hook may make windows of
//             its own), the dialog hidden, then cancel
// Every run logs the name its description file gives; every finished run
// takes a job number first, as the overview does.

#include "plugin/common/run/upluginexports.h"
#include "plugin/common/gui/upluginwindows.h"

#include "business/catalogue/uartikel.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/engine/scriptedwizard.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "system/ulogfile.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>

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

// The plug-in's template "DES": one page layout.
void WriteDesignTemplate(const QString &folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/config.zip")))
        return;
    QDir().mkpath(folder);
    TPluginProjektDefinition definition;
    definition.Id = QStringLiteral("DES");
    definition.Width = 1000;
    definition.Height = 700;
    definition.Directory = folder;
    definition.SaveToDirectory(folder, false);
    TPluginProjektPageLayout layout;
    layout.Id = QStringLiteral("seite");
    layout.PageNumber = 1;
    layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    for (const auto &side : layout.Sides) {
        side->Enabled = true;
        side->LayoutId = layout.Id;
    }
    layout.Save(folder);
}

// Three pages of two pictures each, the pictures in the category's temp folder.
void DesignPages(TPluginKonfigurationWizardProjectData &project, const QString &temp)
{
    for (int page = 0; page < 3; ++page) {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QStringLiteral("seite");
        layout->PageNumber = page + 1;
        layout->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        for (const auto &side : layout->Sides) {
            side->Enabled = true;
            side->LayoutId = layout->Id;
        }
        for (int n = 0; n < 2; ++n) {
            const QString name = QStringLiteral("bild%1%2.jpg").arg(page).arg(n);
            QImage picture(32, 24, QImage::Format_RGB32);
            picture.fill(QColor::fromRgb(40 * page, 80 * n, 120));
            picture.save(temp + name, "JPEG");
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            area->Left = 10 + 300 * n;
            area->Top = 10;
            area->Width = 200;
            area->Height = 200;
            area->FileName = QStringLiteral("temp\\DES\\") + name;
            area->Location = TImageLocation::ilTemp;
            area->ImageSize = TImageSize(200, 150); // shown filling the area's width, as placed
            const QString card = qEnvironmentVariable("PELVARO_DESIGN_CARD");
            if (!card.isEmpty()) {
                // The customer's picture on the card, copied as an import does.
                area->FileNameOriginal = card + QStringLiteral("/DCIM/") + name;
                QFile::remove(temp + name);
                QFile::copy(area->FileNameOriginal, temp + name);
            }
            layout->Areas.push_back(std::move(area));
        }
        project.PageLayouts.push_back(std::move(layout));
    }
}

// A window of a changed design: closing it asks first, and Cancel keeps it open.
class TAskingWindow : public QDialog
{
public:
    explicit TAskingWindow(QString question) : m_question(std::move(question))
    {
        setObjectName(QStringLiteral("designAskingWindow"));
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (MessageDlg(m_question, TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel) == mrCancel)
            event->ignore();
        else
            event->accept();
    }

private:
    QString m_question;
};

// A helper of the plug-in's own class.
class TDesignFilter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *) override { return false; }
};

bool Script(test::ScriptedWizard &wizard)
{
    static TArtikel main, page;
    static TPluginProduktKategorie category;
    main.Number = QStringLiteral("4711");
    page.Number = QStringLiteral("12");
    category.Id = QStringLiteral("DES");
    const QString script = qEnvironmentVariable("PELVARO_DESIGN_SCRIPT");
    TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    // What this run read of the description file.
    LogInfo(QStringLiteral("Description names %1").arg(root.PluginSettings().Name));
    if (script == QLatin1String("cancel"))
        return false;
    if (script == QLatin1String("decline")) {
        if (TFrmPluginWizardAutoRecoverController::HasAutosave()) {
            LogInfo(QStringLiteral("Design declined"));
            root.ClearTempDirectory();
        }
        return false;
    }
    if (script == QLatin1String("throw"))
        throw Exception(QStringLiteral("Testfehler im Assistenten"));
    if (script == QLatin1String("leftover")) {
        QTimer::singleShot(200, [] { QFile(QStringLiteral("/nonexistent/fired")).open(QIODevice::WriteOnly); });
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("designLeftWindow"));
        window->show();
        return false;
    }
    if (script == QLatin1String("keyboard")) {
        static QPointer<TKioskDialog> dialog;
        if (!dialog) {
            dialog = new TKioskDialog(nullptr, QStringLiteral("Name"));
            dialog->setObjectName(QStringLiteral("designKeyboardDialog"));
            auto *field = new QLineEdit(dialog);
            field->setObjectName(QStringLiteral("designField"));
            dialog->Body()->addWidget(field);
            dialog->TypeOnScreen({field});
        }
        dialog->show();
        dialog->ScreenKeyboard()->Show(dialog->findChild<QLineEdit *>(QStringLiteral("designField")));
        LogInfo(QStringLiteral("Design keyboard %1").arg(dialog->ScreenKeyboard()->Keyboard() ? "shown" : "missing"));
        bool saved = false, effect = false;
        if (wizard.ImageHook)
            wizard.ImageHook(root.GetTempDirectory() + QStringLiteral("bild.jpg"), true, saved, effect);
        dialog->hide();
        return false;
    }
    if (script == QLatin1String("global")) {
        qApp->setStyleSheet(QStringLiteral("QWidget { color: #123456; }"));
        qApp->setProperty("designMark", QStringLiteral("from the design plug-in"));
        QCoreApplication::setApplicationName(QStringLiteral("Design plug-in"));
        QApplication::setFont(QFont(QStringLiteral("Design Sans"), 31));
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QMetaObject::invokeMethod(
            qApp, [] { LogInfo(QStringLiteral("Queued call of the design plug-in ran")); }, Qt::QueuedConnection);
        const QString done = TPluginApplicationSettings::GetPluginDirectory() + QStringLiteral("pool-job-done");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"stationWindow") {
                auto *filter = new TDesignFilter;
                filter->setObjectName(QStringLiteral("designFilter"));
                filter->setParent(w);
                w->installEventFilter(filter);
            }
        QThreadPool::globalInstance()->start([done] {
            QThread::msleep(300);
            Touch(done);
        });
        return false;
    }
    int recovered = -1;
    if (script.startsWith(QLatin1String("design-")) || script == QLatin1String("autosave")) {
        const QString folder = root.GetTemplateDirectory() + QStringLiteral("/DES");
        WriteDesignTemplate(folder);
        category.Template = QStringLiteral("DES");
        TPluginKonfigurationWizardData &data = wizard.WizardData();
        data.Categories = {&category};
        data.ChosenKategorie = &category;
        auto *project = data.AddProject(&category);
        project->Definition().Load(folder, false);
        TFileTools::ForceDirectories(project->GetTempDir());
        DesignPages(*project, project->GetTempDir() + u'/');
        TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, data,
                                                             *project, true);
        if (script == QLatin1String("design-crash"))
            std::raise(SIGSEGV);
        if (script == QLatin1String("design-ask")) {
            Touch(qEnvironmentVariable("PELVARO_DESIGN_READY"));
            TAskingWindow window(wizard.WizardDefinition().SaveQuestion);
            window.exec();
            data.ClearProjects();
            return false;
        }
        if (script == QLatin1String("design-hang") || script == QLatin1String("design-wait")) {
            Touch(qEnvironmentVariable("PELVARO_DESIGN_READY"));
            for (;;)
                QThread::msleep(50);
        }
        data.ClearProjects();
        root.HandleException(QStringLiteral("Es ist ein Fehler aufgetreten."), Exception(QStringLiteral("x")), 0, false);
    } else if (script == QLatin1String("recover") || script == QLatin1String("recover-crash")) {
        category.Template = QStringLiteral("DES");
        TPluginKonfigurationWizardData restored;
        restored.Categories = {&category};
        if (TFrmPluginWizardAutoRecoverController::HasAutosave()) {
            TFrmPluginWizardAutoRecoverController().Execute(restored, nullptr);
            if (script == QLatin1String("recover-crash") && !restored.Projects.empty()) {
                restored.ChosenKategorie = &category;
                auto &project = *restored.Projects.front();
                TFraPluginKonfigurationAutoSaveController(0).Execute(project.Definition(), project.PageLayouts,
                                                                     restored, project, true);
                std::raise(SIGSEGV);
            }
            recovered = 0;
            for (const auto &project : restored.Projects)
                for (const auto &page : project->PageLayouts)
                    for (const auto &area : page->Areas)
                        if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
                            if (QFileInfo::exists(root.GetTempDirectory() + QString(image->FileName).mid(5).replace(u'\\', u'/')))
                                ++recovered;
            LogInfo(QStringLiteral("Recovered %1 pages with %2 pictures")
                        .arg(restored.Projects.empty() ? 0 : static_cast<int>(restored.Projects.front()->PageLayouts.size()))
                        .arg(recovered));
        }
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
    data.Anzahl = recovered >= 0 ? recovered : 2;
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
        // Its boxes are the station's touch boxes.
        p.UseWindows = UsePluginWindows;
        p.Initialize = [] {
            SetPluginWizardFactory([] { return std::make_unique<test::ScriptedWizard>(&Script); });
        };
        return p;
    }();
    return product;
}

} // namespace

PELVARO_DESIGN_PLUGIN_EXPORTS(Product)
