// The calendar in the wizard window as the plug-in runs it: the A4 calendar
// chosen by skin presses, its start month changed, the project saved by
// "Speichern" under the page and opened again in a new wizard by "Projekt
// öffnen" on the category step: the design step shows the saved start, and the pages
// are dated from it.

#include "kalendertestsupport.h"

#include "../common/engine/pluginenginesupport.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue_fixture.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/upressguard.h"
#include "plugin/common/gui/konfiguration/layouttileway.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"
#include "plugin/common/gui/layouteditor/ulayouteditorareafactory.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "plugin/kalender/gui/ufrakalenderkonfiguration.h"
#include "plugin/kalender/gui/ufrmkalenderareacustomizedlg.h"
#include "plugin/kalender/model/ukalenderpagekinds.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/kalender/gui/upluginkalenderarea.h"
#include "support/autofillpromise.h"
#include "support/testsupport.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "system/uplatform.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ukeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QMenu>
#include <QPointingDevice>
#include <QRadioButton>
#include <QLabel>
#include <QMap>
#include <QComboBox>
#include <QTemporaryDir>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_kalenderwizard {

namespace kalenderwizard_tst {

using namespace pelvaro;

const char *kWizardMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories/><groups/>
  <articles>
    <article name="Wandkalender A4" number="310" active="True" system="True"><preis>19,95</preis></article>
  </articles>
</artikelstamm>
)XML";

// Every text a status window shows while it is painted: "title | status".
class StatusTexts : public QObject
{
public:
    StatusTexts() { QApplication::instance()->installEventFilter(this); }
    ~StatusTexts() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *widget = qobject_cast<QWidget *>(watched))
                if (auto *status = qobject_cast<TFrmPluginStatus *>(widget->window())) {
                    const QString text = status->lblTitle->text() + QStringLiteral(" | ") + status->lblStatus->text();
                    if (seen.isEmpty() || seen.last() != text)
                        seen << text;
                }
        return false;
    }
    bool Has(const QString &text) const { return seen.contains(text); }
    QStringList seen;
};

struct Root : TKalenderApplicationSettings
{
    friend class TApplicationSettings;
};

// The table row whose calendar has all the layouts the plug-in ships.
constexpr const char *kWholeTemplateAutofill = "autofill on the whole template";

class KalenderWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the demo template as the build staged it, read with the program's keys
        {
            test::EnvGuard programKeys("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
            Keys::ReloadForTests();
            staged.Load(test::programDir() + QStringLiteral("/plugins/kalender/vorlagen/wand-a4"), false);
        }
        station = std::make_unique<test::PluginTestStation>(QStringLiteral("kalender"));
        station->putDemo();
        QFile catalogue(test::sourceDir() + QStringLiteral("/data/plugins/kalender/system.xml"));
        ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
        // the shared category layout: the calendar's tabs are walked by the host test
        station->putPluginSystem(catalogue.readAll().replace(
            "<productcategoryskinfile>layout_produktkategorie_kalender.xml</productcategoryskinfile>", ""));
        TApplicationSettings::CreateInstance<Root>();
        kalendertest::LoadHolidays(holidays, kalendertest::HolidayXml());
        TKalenderApplicationSettings::SetHolidaySourceForTests(&holidays, QStringLiteral("AT"));
        Services::SetClock([] { return QDateTime(QDate(2009, 6, 15), QTime(10, 0)); });
        // the template again in this station's template folder, with its pictures
        const QString source = test::programDir() + QStringLiteral("/plugins/kalender/vorlagen/wand-a4");
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/wand-a4");
        QDir().mkpath(folder);
        for (const QString &f : QDir(source).entryList(QDir::Files))
            if (!f.endsWith(QLatin1String(".xml")) && !f.endsWith(QLatin1String(".zip")))
                QFile::copy(source + u'/' + f, folder + u'/' + f);
        staged.SaveToDirectory(folder, false);
        InstallLayouts(false);

        TArtikelRepository::Instance().SetKatalog(*test::LoadKatalog(kWizardMaster));
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
        SetAreaFactoryClass([] { return std::make_unique<TKalenderLayoutEditorAreaFactory>(); });
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(noRecovery && text.contains(QStringLiteral("wiederherstellen")) ? mrNo : mrYes);
        });
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            messages << text + QStringLiteral(": ") + (e ? ExceptionChainText(*e) : QString());
        });
        category.Id = QStringLiteral("wandkalender");
        category.Title = QStringLiteral("Wandkalender A4");
        category.Template = QStringLiteral("wand-a4");
        category.IgnoreEmptyPages = true;
        product.Name = QStringLiteral("Wandkalender A4");
        product.Category = category.Id;
        product.ArtikelNr = QStringLiteral("310");
        product.Pages = 13;
    }
    void TearDown() override
    {
        wizard.reset();
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        SetAreaFactoryClass(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
        Services::SetClock(nullptr);
        TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr);
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
        station.reset();
        Keys::ReloadForTests();
    }
    void NewWizard()
    {
        wizard.reset();
        wizard = std::make_unique<TFrmPluginWizard>();
        wizard->WizardDefinition().Categories = {&category};
        wizard->WizardDefinition().Products = {&product};
        wizard->WizardDefinition().DesignFrameClass = [](QWidget *owner) -> TFraPluginKonfiguration * {
            return new TFraKalenderKonfiguration(owner);
        };
        wizard->Initialize();
        wizard->resize(1024, 768);
        wizard->show();
        (void)test::WaitUntil([this] { return wizard->VisibleTask() == wizard->FraKategorieAuswahl; });
        QApplication::processEvents();
    }
    TFraKalenderKonfiguration *Design() const { return dynamic_cast<TFraKalenderKonfiguration *>(wizard->DesignStep()); }
    static QStringList Captions(const TFraPluginKonfiguration &design)
    {
        QStringList captions;
        design.FraPageLst->GetPageCaptions(captions);
        return captions;
    }

public:
    // A new wizard with the A4 calendar chosen: its design step.
    TFraKalenderKonfiguration *OpenCalendar()
    {
        NewWizard();
        test::TSkinDriver categories(wizard->FraKategorieAuswahl);
        if (!categories.Press(QStringLiteral("btnProduktKategoriewandkalender"))
            || !categories.Press(QStringLiteral("btnProduktKategorieAuswahl")))
            return nullptr;
        return Design();
    }
    // A picture of one colour in the test's folder.
    QString Picture(const QString &name, QColor colour, int width = 300, int height = 200)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = pictures.filePath(name);
        image.save(path, "JPEG", 95);
        return path;
    }
    static TPluginProjektPageLayoutImageArea *FirstPictureArea(const TPluginProjektPageLayout &page)
    {
        for (const auto &area : page.Areas)
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()); image && !image->IsBackground())
                return image;
        return nullptr;
    }
    // The shown page's first picture area gets the file on the canvas only.
    static bool PlaceOnCanvas(TFraPluginKonfiguration &design, const QString &file)
    {
        TFraLayoutEditor *editor = design.GetActiveLayoutEditor();
        for (int i = 0; editor && i < editor->AreaCount(); ++i)
            if (auto *image = dynamic_cast<TPluginImageArea *>(editor->AreaAt(i));
                image && image->ModelArea && !static_cast<TPluginProjektPageLayoutImageArea *>(image->ModelArea)->IsBackground()) {
                editor->SelectArea(image, false);
                return editor->AddImageAt(file, file, 0, 0);
            }
        return false;
    }
    // Every calendar area of every page shows its page's month.
    static QStringList WronglyDated(TFraKalenderKonfiguration &design)
    {
        QStringList wrong;
        const QDate start = design.StartDate();
        const auto &pages = design.WorkspacePages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QDate month = i == 0 ? start : start.addMonths(static_cast<int>(i) - 1);
            int areas = 0;
            for (const auto &area : pages[i]->Areas)
                if (auto *kalender = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get())) {
                    ++areas;
                    if (kalender->JahrMonat != month)
                        wrong << QStringLiteral("page %1 shows %2 for %3")
                                     .arg(i)
                                     .arg(kalender->JahrMonat.toString(QStringLiteral("yyyy-MM")),
                                          month.toString(QStringLiteral("yyyy-MM")));
                }
            if (areas == 0)
                wrong << QStringLiteral("page %1 has no calendar").arg(i);
        }
        return wrong;
    }
    // The texts of a page's text areas, in their order.
    static QStringList Texts(const TPluginProjektPageLayout &page)
    {
        QStringList texts;
        for (const auto &area : page.Areas)
            if (auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
                texts << text->Text;
        return texts;
    }
    static QString LayoutOf(const TFraPluginKonfiguration &design, int page)
    {
        for (const auto &side : const_cast<TFraPluginKonfiguration &>(design).WorkspacePages()[std::size_t(page)]->Sides)
            if (side->Enabled)
                return side->LayoutId;
        return QString();
    }
    // The tile of the layout list that shows the layout with that id.
    static TFraImagePreview *LayoutTile(TFraPluginKonfiguration &design, const QString &id)
    {
        auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design.FraLayoutLst);
        for (int i = 0; layouts && i < layouts->TileCount(); ++i)
            if (auto *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>(); l && l->Id == id)
                return layouts->Tile(i);
        return nullptr;
    }
    // The first tile of the layout list whose layout is not that one and may
    // stand on a month; the ids of all tiles for the message.
    static TFraImagePreview *OtherLayoutTile(TFraPluginKonfiguration &design, const QString &shown, QStringList &seen)
    {
        auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design.FraLayoutLst);
        TFraImagePreview *tile = nullptr;
        for (int i = 0; layouts && i < layouts->TileCount(); ++i)
            if (auto *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>()) {
                seen << l->Id;
                if (!tile && l->Id != shown
                    && design.PageKinds().PageTakesLayoutInStyle(design.WorkingDefinition(), *l, 1,
                                                                 design.SelectedStyleId()))
                    tile = layouts->Tile(i);
            }
        return tile;
    }
    // The autofill's picture number i of the test's folder.
    QString FolderPicture(int i)
    {
        const bool portrait = portraitPictures || i % 3 == 0;
        return Picture(QStringLiteral("bild%1.jpg").arg(i, 2, 10, QLatin1Char('0')), QColor::fromHsv((i * 17) % 360, 200, 200),
                       portrait ? 200 : 300, portrait ? 300 : 200);
    }
    // Autofill from the page shown with 20 pictures (or that many), the
    // dialog set as `choose` sets it, "Starten" pressed.
    void Autofill(TFraKalenderKonfiguration &design, int count = 20,
                  std::function<void(TFrmPluginAutofillDlg &)> choose = nullptr)
    {
        KalenderWizard &t = *this;
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << QFileInfo(t.FolderPicture(i)).fileName();
        const QString folder = t.pictures.path();
        design.Services.BrowserFiles = [folder, files](QString &f, QStringList &names, QSet<QString> &) {
            f = folder;
            names = files;
        };
        TFraPluginKonfiguration::ShowAutofillDialog = [choose](TFrmPluginAutofillDlg &dialog) {
            dialog.show();
            if (choose)
                choose(dialog);
            dialog.Start(); // "Starten" as the dialog offers it
            return dialog.result() == QDialog::Accepted;
        };
        design.btnAutofillClick();
        TFraPluginKonfiguration::ShowAutofillDialog = nullptr;
        EXPECT_EQ(t.messages.filter(QStringLiteral("Fehler")), QStringList()) << t.messages.join(u'|').toStdString();
    }
    // The station's template with the modern month layout "M2" alone on every
    // page, or with all the layouts the plug-in ships (covers with their
    // title texts, months of both styles). A layout is written under its page
    // number: each gets its own.
    void InstallLayouts(bool all)
    {
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/wand-a4");
        for (int n = 0; n <= int(staged.PageLayouts.size()); ++n)
            QFile::remove(folder + u'/' + TPluginProjektPageLayout::PageFileName(n));
        int number = 0;
        for (const auto &layout : staged.PageLayouts) {
            if (!all && layout->Id != QLatin1String("M2"))
                continue;
            TKalenderProjektPageLayout copy;
            copy.Assign(*layout);
            copy.PageNumber = ++number;
            copy.Save(folder);
        }
    }
    // A second month layout of the modern style beside "M2" in the station's template.
    void AddSecondModernMonth()
    {
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/wand-a4");
        for (const auto &layout : staged.PageLayouts)
            if (layout->Id == QStringLiteral("M2")) {
                TKalenderProjektPageLayout second;
                second.Assign(*layout);
                second.Id = QStringLiteral("M9");
                second.PageNumber = 90;
                second.Save(folder);
            }
    }
    // The page chosen in the strip, as a tap does.
    static void GoTo(TFraPluginKonfiguration &design, int page)
    {
        design.FraPageLst->SelectPage(page);
        design.ShowSelectedPage();
    }
    static void ChooseStyle(TFraPluginKonfiguration &design, const QString &title)
    {
        auto *styles = design.findChild<QComboBox *>(QStringLiteral("cbxStyle"));
        ASSERT_NE(styles, nullptr);
        ASSERT_GE(styles->findText(title), 0);
        styles->setCurrentIndex(styles->findText(title));
        QApplication::processEvents();
    }

    QTemporaryDir pictures;
    TKalenderProjektDefinition staged;
    // The folder's pictures all higher than wide (else one in three).
    bool portraitPictures = false;
    std::unique_ptr<test::PluginTestStation> station;
    TKalenderPluginSettings holidays;
    TPluginProduktKategorie category;
    TPluginProdukt product;
    std::unique_ptr<TFrmPluginWizard> wizard;
    QStringList messages;
    bool noRecovery = false; // the next wizard does not take up the last one's work
};

TEST_F(KalenderWizard, SavedWithItsStartMonthAndOpenedAgain)
{
    NewWizard();
    {
        test::TSkinDriver categories(wizard->FraKategorieAuswahl);
        ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategoriewandkalender")));
        ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategorieAuswahl")));
    }
    TFraKalenderKonfiguration *design = Design();
    ASSERT_NE(design, nullptr);
    ASSERT_EQ(wizard->VisibleTask(), design) << messages.join(u'|').toStdString();
    ASSERT_EQ(design->cbxJahr->currentText(), QStringLiteral("2009"));
    design->cbxMonat->setCurrentIndex(3); // April, answered "Ja"
    ASSERT_EQ(design->StartDate(), QDate(2009, 4, 1));

    // "Speichern" under the page saves through the wizard's save controller.
    const auto askedBefore = TFraPluginKonfiguration::AskSaveName;
    const auto restoreAsk = qScopeGuard([&askedBefore] { TFraPluginKonfiguration::AskSaveName = askedBefore; });
    TFraPluginKonfiguration::AskSaveName = [](bool, const QString &, QString &name, bool &asNew) {
        name = QStringLiteral("Mein Kalender");
        asNew = false;
        return true;
    };
    ASSERT_TRUE(test::TSkinDriver(design).Press(QStringLiteral("btnProjektSpeichern")));
    const QStringList saved =
        QDir(TPluginApplicationSettings::Instance().GetSaveDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(saved.size(), 1) << saved.join(u' ').toStdString();

    // a new run: the start box shows this year's January until the project opens
    NewWizard();
    design = Design();
    ASSERT_NE(design, nullptr);
    wizard->OnLoadController = [&saved](TFrmPluginWizardLoadController &controller) {
        controller.ShowDialog = [&saved](const TFrmPluginWizardLoadController::TDialogSetup &,
                                         TFrmPluginWizardLoadController::TDialogChoice &choice) {
            choice.ProjectName = saved.first();
            return true;
        };
        controller.ShowNote = [](const QString &, const QString &) {};
    };
    ASSERT_EQ(design->cbxMonat->currentText(), QStringLiteral("Januar"));
    // "Projekt öffnen" on the category step brings the project dialog.
    StatusTexts status;
    ASSERT_TRUE(test::TSkinDriver(wizard->FraKategorieAuswahl).Press(QStringLiteral("btnProjektOeffnen")));
    (void)test::WaitUntil([&] { return wizard->VisibleTask() == design; });
    ASSERT_EQ(wizard->VisibleTask(), design);
    EXPECT_EQ(design->cbxJahr->currentText(), QStringLiteral("2009"));
    EXPECT_EQ(design->cbxMonat->currentText(), QStringLiteral("April"));
    EXPECT_EQ(design->StartDate(), QDate(2009, 4, 1));
    const QStringList captions = Captions(*design);
    ASSERT_EQ(captions.size(), 13);
    EXPECT_EQ(captions[1], QStringLiteral("Apr 09"));
    EXPECT_EQ(captions[12], QStringLiteral("Mrz 10"));
    EXPECT_EQ(design->CurrentProject()->ProjectTag, QStringLiteral("200904"));
    EXPECT_TRUE(status.Has(QStringLiteral("Projekt öffnen | Seitenlayouts initialisieren")))
        << status.seen.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(WronglyDated(*design).isEmpty());
}

// A layout double-tapped while the customer has put nothing in goes onto every
// month (the cover keeps its own); what the template brings with it (the
// covers' title texts) is not the customer's. Once a picture or a text of the
// customer's is in, it goes onto the month shown only.
TEST_F(KalenderWizard, AnEmptyCalendarTakesAChosenLayoutOnEveryMonth)
{
    struct Row
    {
        const char *what;
        bool shipped;                                      // the template as shipped, else "M2" on every page
        std::function<void(KalenderWizard &, TFraKalenderKonfiguration &)> customer; // before the choice
        bool everyMonth;                                   // else January alone takes the layout
    };
    const QString otherCoverText = QStringLiteral("{\\rtf1\\ansi Omas Jahr\\par}");
    const std::vector<Row> rows{
        {"one month layout on every page", false, {}, true},
        {"the shipped template, its covers' texts untouched", true, {}, true},
        {"the shipped template with the cover's text changed", true,
         [otherCoverText](KalenderWizard &, TFraKalenderKonfiguration &design) {
             for (const auto &area : design.WorkspacePages()[0]->Areas)
                 if (auto *text = dynamic_cast<TPluginProjektPageLayoutTextArea *>(area.get()))
                     text->Text = otherCoverText;
         },
         false},
        {"the shipped template with a picture on May", true,
         [](KalenderWizard &t, TFraKalenderKonfiguration &design) {
             GoTo(design, 5);
             ASSERT_TRUE(PlaceOnCanvas(design, t.Picture(QStringLiteral("mai.jpg"), Qt::red)));
         },
         false},
        {"the shipped template with a picture just put on January", true,
         [](KalenderWizard &t, TFraKalenderKonfiguration &design) {
             ASSERT_TRUE(PlaceOnCanvas(design, t.Picture(QStringLiteral("januar.jpg"), Qt::red)));
         },
         false},
    };
    noRecovery = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        InstallLayouts(row.shipped);
        // a second month layout of the modern style beside "M2"
        AddSecondModernMonth();
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        design->Services.RemoveUnusedFiles = nullptr;
        ASSERT_TRUE(test::TSkinDriver(design).Press(QStringLiteral("btnPageNext"))); // January
        const QString coverBefore = LayoutOf(*design, 0);
        const QStringList coverTexts = Texts(*design->WorkspacePages()[0]);
        if (row.shipped) {
            ASSERT_FALSE(coverTexts.isEmpty()) << "the shipped cover has its title";
        }
        if (row.customer) {
            row.customer(*this, *design);
            GoTo(*design, 1);
        }
        // the modern style has more than one month layout
        ChooseStyle(*design, QStringLiteral("Modern"));
        const QString before = LayoutOf(*design, 1);
        QStringList before12;
        for (int month = 1; month <= 12; ++month)
            before12 << LayoutOf(*design, month);
        QStringList seen;
        TFraImagePreview *tile = OtherLayoutTile(*design, before, seen);
        ASSERT_NE(tile, nullptr) << "a second month layout to choose; shown " << before.toStdString() << ", tiles "
                                 << seen.join(u',').toStdString();
        const QString chosen = tile->DataAs<TPluginProjektPageLayout>()->Id;
        QTest::mouseDClick(tile->imgPreview, Qt::LeftButton);
        EXPECT_EQ(LayoutOf(*design, 1), chosen) << messages.join(u'|').toStdString();
        for (int month = 2; month <= 12; ++month) {
            SCOPED_TRACE(month);
            EXPECT_EQ(LayoutOf(*design, month), row.everyMonth ? chosen : before12[month - 1]);
        }
        // the cover keeps its own layout and texts
        EXPECT_EQ(LayoutOf(*design, 0), coverBefore);
        if (!row.customer) {
            EXPECT_EQ(Texts(*design->WorkspacePages()[0]), coverTexts);
        }
        EXPECT_EQ(WronglyDated(*design), QStringList());
        wizard.reset();
    }
}

// Every way a layout reaches a page dates it, and the customer's pictures stay.
TEST_F(KalenderWizard, EveryCalendarAreaKeepsItsMonthAndThePicturesStay)
{
    struct Row
    {
        const char *what;
        int shown;           // the page on the canvas during the action
        bool canvasKept;     // the picture placed on the canvas is on its page after the action
        bool otherPageKept;  // the picture on page 5 is still there
        std::function<void(KalenderWizard &, TFraKalenderKonfiguration &)> action;
        QStringList statusTexts; // shown while the action runs
    };
    const std::vector<Row> rows{
        {"layout from the list", 1, false, true,
         [](KalenderWizard &t, TFraKalenderKonfiguration &design) {
             ChooseStyle(design, QStringLiteral("Modern"));
             const QString before = LayoutOf(design, 1);
             QStringList seen;
             TFraImagePreview *tile = OtherLayoutTile(design, before, seen);
             ASSERT_NE(tile, nullptr) << before.toStdString() << " tiles " << seen.join(u',').toStdString();
             const QString chosen = tile->DataAs<TPluginProjektPageLayout>()->Id;
             // the tile's layout on the page shown, as the list applies it
             design.LayoutChoice().ApplyLayout(*tile->DataAs<TPluginProjektPageLayout>(), {},
                                               TPagesOfInterest::poiCurrentPage, LayoutApplyFlags::FromList);
             EXPECT_EQ(LayoutOf(design, 1), chosen) << t.messages.join(u'|').toStdString();
         },
         {}},
        {"autofill", 0, false, true,
         [](KalenderWizard &t, TFraKalenderKonfiguration &design) {
             GoTo(design, 1); // the style chosen on a month
             ChooseStyle(design, QStringLiteral("Modern"));
             GoTo(design, 0);
             t.Autofill(design);
             int filled = 0;
             for (int month = 1; month <= 12; ++month) {
                 const QString id = LayoutOf(design, month);
                 EXPECT_TRUE(id == QLatin1String("M2") || id == QLatin1String("M3") || id == QLatin1String("M9"))
                     << month << ": " << id.toStdString();
                 const TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*design.WorkspacePages()[std::size_t(month)]);
                 filled += area && !area->FileName.isEmpty();
             }
             EXPECT_EQ(filled, 12) << "every month has a picture";
         },
         {QStringLiteral("Autofill | Layouts erzeugen"), QStringLiteral("Autofill | Bilder einfügen"),
          QStringLiteral("Autofill | Seiten erzeugen")}},
        {kWholeTemplateAutofill, 0, false, true,
         [](KalenderWizard &t, TFraKalenderKonfiguration &design) {
             t.Autofill(design);
             int filled = 0;
             for (int month = 1; month <= 12; ++month) {
                 const TPluginProjektPageLayout *own = design.WorkingDefinition().FindPageLayout(LayoutOf(design, month));
                 ASSERT_NE(own, nullptr) << month;
                 EXPECT_TRUE(TKalenderPageKinds::IsMonthLayout(*own)) << month << ": " << own->Id.toStdString();
                 const TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*design.WorkspacePages()[std::size_t(month)]);
                 filled += area && !area->FileName.isEmpty();
             }
             EXPECT_EQ(filled, 12) << "every month has a picture";
             // the cover keeps a cover layout with the template's title texts
             const QString cover = LayoutOf(design, 0);
             const TPluginProjektPageLayout *coverTemplate = design.WorkingDefinition().FindPageLayout(cover);
             ASSERT_NE(coverTemplate, nullptr) << cover.toStdString();
             EXPECT_FALSE(TKalenderPageKinds::IsMonthLayout(*coverTemplate)) << cover.toStdString();
             const QStringList coverTexts = Texts(*coverTemplate);
             ASSERT_FALSE(coverTexts.isEmpty());
             EXPECT_EQ(Texts(*design.WorkspacePages()[0]), coverTexts);
         },
         {QStringLiteral("Autofill | Layouts erzeugen")}},
        {"page pasted", 3, false, true,
         [](KalenderWizard &, TFraKalenderKonfiguration &design) {
             design.Services.CopyPage(design);
             GoTo(design, 4);
             design.Services.PastePage(design);
         },
         {}},
        {"user template applied", 2, false, true,
         [](KalenderWizard &, TFraKalenderKonfiguration &design) {
             TFraPluginKonfigurationLayoutEditorController &editor = design.EditorController();
             TPluginProjektUserTemplate saved;
             const auto before = editor.OnUserTemplateSaved;
             editor.OnUserTemplateSaved = [&](TPluginProjektUserTemplate &made) {
                 saved.Assign(made);
                 if (before)
                     before(made);
             };
             editor.SavePageAsUserTemplate();
             editor.OnUserTemplateSaved = before;
             GoTo(design, 6);
             design.LayoutChoice().ApplyUserTemplate(saved, false);
         },
         {}},
        {"start month changed", 3, true, true,
         [](KalenderWizard &, TFraKalenderKonfiguration &design) {
             design.cbxMonat->setCurrentIndex(3); // April, answered "Ja"
             EXPECT_EQ(design.StartDate(), QDate(2009, 4, 1));
         },
         {QStringLiteral("Anzeige aktualisieren | ")}},
        {"OK in Kalender Einstellungen", 3, true, true,
         [](KalenderWizard &, TFraKalenderKonfiguration &design) {
             TFraKalenderKonfiguration::ShowCustomizeDialog = [](TFrmKalenderAreaCustomizeDlg &dialog) {
                 dialog.chkAllPages->setChecked(true); // "Alle Seiten ändern"
                 return true;
             };
             design.btnKalenderCustomClick();
             TFraKalenderKonfiguration::ShowCustomizeDialog = nullptr;
         },
         {QStringLiteral("Anzeige aktualisieren | ")}},
    };
    // a second month layout of the modern style beside "M2"
    AddSecondModernMonth();
    noRecovery = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        messages.clear();
        // autofill runs on the whole template: the cover keeps a cover layout
        const bool all = std::string(row.what) == kWholeTemplateAutofill;
        InstallLayouts(all);
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        design->Services.RemoveUnusedFiles = nullptr;
        // a picture on May, written into its page
        const QString may = Picture(QStringLiteral("mai.jpg"), Qt::red);
        GoTo(*design, 5);
        ASSERT_TRUE(PlaceOnCanvas(*design, may));
        GoTo(*design, row.shown);
        ASSERT_EQ(FirstPictureArea(*design->WorkspacePages()[5])->FileName, may);
        // a picture on the page shown, on the canvas only
        const QString shown = Picture(QStringLiteral("gezeigt.jpg"), Qt::blue);
        if (row.canvasKept) {
            ASSERT_TRUE(PlaceOnCanvas(*design, shown));
        }

        StatusTexts status;
        row.action(*this, *design);
        QApplication::processEvents();
        for (const QString &text : row.statusTexts)
            EXPECT_TRUE(status.Has(text)) << text.toStdString() << " in " << status.seen.join(QStringLiteral("; ")).toStdString();

        EXPECT_EQ(WronglyDated(*design), QStringList());
        const QStringList captions = Captions(*design);
        ASSERT_EQ(captions.size(), 13);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(captions[i], TFraKalenderKonfiguration::PageCaption(i, design->StartDate())) << i;
        if (row.otherPageKept) {
            TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*design->WorkspacePages()[5]);
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->FileName, may);
        }
        if (row.canvasKept) {
            if (design->GetActiveLayoutEditor())
                design->GetActiveLayoutEditor()->SaveToLayout();
            TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*design->WorkspacePages()[std::size_t(row.shown)]);
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->FileName, shown);
        }
        wizard.reset();
    }
}


// The month titles' font of a page (none: 0).
int MonthTitleSize(const TPluginProjektPageLayout &page)
{
    for (const auto &area : page.Areas)
        if (auto *kalender = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea *>(area.get());
            kalender && kalender->Title.Present
            && kalender->Title.Content != TKalenderProjektPageLayoutKalenderTitle::TContent::tcYear)
            return kalender->Title.Font.Size;
    return 0;
}

// Autofill from the cover fills what the customer left empty: the pictures
// placed stay on their pages and are not used again while other pictures are
// left, and what "Kalender Einstellungen" set for all pages stays.
TEST_F(KalenderWizard, AutofillKeepsTheCustomersPicturesAndSettings)
{
    struct Row
    {
        const char *what;
        int pictures;           // in the folder
        int usedTwice;          // pictures found on two pages afterwards
    } rows[] = {
        {"more pictures than pages", 20, 0},
        // the customer's picture on the cover leaves eleven for twelve months
        {"one picture short", 12, 1},
    };
    InstallLayouts(true);
    noRecovery = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        messages.clear();
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        design->Services.RemoveUnusedFiles = nullptr;
        // the folder's first picture on the cover, its eighth on May
        const QString cover = FolderPicture(0);
        const QString may = FolderPicture(7);
        GoTo(*design, 5);
        ASSERT_TRUE(PlaceOnCanvas(*design, may));
        // a larger month title on every month through "Alle Seiten ändern"
        for (const auto &area : design->WorkspacePages()[1]->Areas)
            if (auto *kalender = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get());
                kalender && kalender->Title.Present
                && kalender->Title.Content != TKalenderProjektPageLayoutKalenderTitle::TContent::tcYear)
                kalender->Title.Font.Size = 444;
        GoTo(*design, 1);
        TFraKalenderKonfiguration::ShowCustomizeDialog = [](TFrmKalenderAreaCustomizeDlg &dialog) {
            dialog.chkAllPages->setChecked(true);
            return true;
        };
        design->btnKalenderCustomClick();
        TFraKalenderKonfiguration::ShowCustomizeDialog = nullptr;
        for (int month = 1; month <= 12; ++month)
            ASSERT_EQ(MonthTitleSize(*design->WorkspacePages()[std::size_t(month)]), 444) << month;
        GoTo(*design, 0);
        ASSERT_TRUE(PlaceOnCanvas(*design, cover));

        Autofill(*design, row.pictures);
        if (TFraLayoutEditor *editor = design->GetActiveLayoutEditor())
            editor->SaveToLayout();

        const auto &pages = design->WorkspacePages();
        ASSERT_EQ(pages.size(), 13u);
        EXPECT_EQ(FirstPictureArea(*pages[0])->FileNameOriginal, cover);
        EXPECT_EQ(FirstPictureArea(*pages[5])->FileNameOriginal, may);
        QMap<QString, int> uses;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*pages[i]);
            ASSERT_NE(area, nullptr) << i;
            EXPECT_FALSE(area->FileName.isEmpty()) << "page " << i << " has a picture";
            ++uses[QFileInfo(area->FileNameOriginal).fileName()];
            if (i > 0) {
                EXPECT_EQ(MonthTitleSize(*pages[i]), 444) << "month " << i;
            }
        }
        int usedTwice = 0;
        for (auto it = uses.cbegin(); it != uses.cend(); ++it)
            usedTwice += it.value() > 1;
        EXPECT_EQ(usedTwice, row.usedTwice);
        EXPECT_EQ(uses.value(QStringLiteral("bild07.jpg")), 1) << "the picture on May is there once";
        EXPECT_TRUE(WronglyDated(*design).isEmpty());
        wizard.reset();
    }
}

// The modern months offer a one-picture and a two-picture layout (landscape
// slots): autofill with the dialog's defaults gives every month a picture and
// places every picture the pages have slots for, also with pictures higher
// than wide.
TEST_F(KalenderWizard, AutofillGivesEveryMonthAPicture)
{
    InstallLayouts(true);
    noRecovery = true;
    for (bool portrait : {false, true})
        for (int count : {13, 20, 24}) {
            SCOPED_TRACE(testing::Message() << count << (portrait ? " portrait pictures" : " pictures"));
            portraitPictures = portrait;
            messages.clear();
            TFraKalenderKonfiguration *design = OpenCalendar();
            ASSERT_NE(design, nullptr);
            ChooseStyle(*design, QStringLiteral("Modern"));
            Autofill(*design, count);
            if (TFraLayoutEditor *editor = design->GetActiveLayoutEditor())
                editor->SaveToLayout();
            const auto &pages = design->WorkspacePages();
            ASSERT_EQ(pages.size(), 13u);
            QStringList without;
            QSet<QString> placed;
            int filled = 0;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                int onPage = 0;
                for (const auto &area : pages[i]->Areas)
                    if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                        image && !image->IsBackground() && !image->FileName.isEmpty()) {
                        ++onPage;
                        placed << QFileInfo(image->FileNameOriginal).fileName();
                    }
                if (onPage == 0)
                    without << QString::number(i);
                filled += onPage;
            }
            EXPECT_EQ(without, QStringList()) << "pages without a picture";
            EXPECT_EQ(filled, count) << "every picture placed";
            EXPECT_EQ(placed.size(), count) << "each once";
            wizard.reset();
        }
}

// "Bestehendes Layout" from the cover of an empty calendar whose months the
// customer gave a modern layout by one tap on January: every page keeps the
// layout it has, whichever style the cover shows, and no picture area stays
// empty while a picture of the folder is left unused.
struct ExistingLayoutRow
{
    const char *month; // tapped on January, goes onto every month
    const char *cover; // the cover's layout
    int pictures;
};

void PrintTo(const ExistingLayoutRow &row, std::ostream *os)
{
    *os << row.month << " cover " << row.cover << ' ' << row.pictures;
}

class KalenderWizardExisting : public KalenderWizard, public ::testing::WithParamInterface<ExistingLayoutRow>
{
};

TEST_P(KalenderWizardExisting, AutofillKeepsTheLayoutOfEveryPageAndLeavesNoSlotEmptyWhileAPictureIsLeft)
{
    const ExistingLayoutRow row = GetParam();
    const QString month = QString::fromLatin1(row.month);
    const QString cover = QString::fromLatin1(row.cover);
    InstallLayouts(true);
    noRecovery = true;
    TFraKalenderKonfiguration *design = OpenCalendar();
    ASSERT_NE(design, nullptr);
    design->Services.RemoveUnusedFiles = nullptr;
    ASSERT_TRUE(test::TSkinDriver(design).Press(QStringLiteral("btnPageNext"))); // January
    ChooseStyle(*design, QStringLiteral("Modern"));
    TFraImagePreview *tile = LayoutTile(*design, month);
    ASSERT_NE(tile, nullptr) << row.month;
    QTest::mouseDClick(tile->imgPreview, Qt::LeftButton);
    for (int m = 1; m <= 12; ++m)
        ASSERT_EQ(LayoutOf(*design, m), month) << "month " << m << " before the run";
    GoTo(*design, 0);
    if (LayoutOf(*design, 0) != cover) {
        ChooseStyle(*design, cover == QLatin1String("A20") ? QStringLiteral("Modern") : QStringLiteral("Klassisch"));
        TFraImagePreview *coverTile = LayoutTile(*design, cover);
        ASSERT_NE(coverTile, nullptr) << row.cover;
        QTest::mouseDClick(coverTile->imgPreview, Qt::LeftButton);
    }
    ASSERT_EQ(LayoutOf(*design, 0), cover);
    for (int m = 1; m <= 12; ++m)
        ASSERT_EQ(LayoutOf(*design, m), month) << "month " << m << " after the cover's layout";

    Autofill(*design, row.pictures, [](TFrmPluginAutofillDlg &dialog) {
        auto *toggle = dialog.findChild<QPushButton *>(QStringLiteral("btnParametersExtendedToggle"));
        auto *existing = dialog.findChild<QRadioButton *>(QStringLiteral("rbLayoutExisting"));
        ASSERT_TRUE(toggle && existing);
        toggle->click(); // "Erweitert"
        existing->click();
        ASSERT_TRUE(existing->isChecked());
    });
    if (TFraLayoutEditor *editor = design->GetActiveLayoutEditor())
        editor->SaveToLayout();

    const auto &pages = design->WorkspacePages();
    ASSERT_EQ(pages.size(), 13u);
    EXPECT_EQ(LayoutOf(*design, 0), cover);
    int areas = 0;
    int filled = 0;
    QSet<QString> placed;
    QStringList emptySlots;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(LayoutOf(*design, int(i)), month) << "month " << i;
        }
        for (const auto &area : pages[i]->Areas)
            if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                image && !image->IsBackground()) {
                ++areas;
                if (image->FileName.isEmpty()) {
                    emptySlots << QString::number(i);
                    continue;
                }
                ++filled;
                placed << QFileInfo(image->FileNameOriginal).fileName();
            }
    }
    EXPECT_EQ(placed.size(), filled) << "no picture twice";
    // Every slot filled, or every picture used.
    EXPECT_EQ(filled, std::min(areas, row.pictures)) << areas << " picture areas; empty on pages " << emptySlots.join(u',').toStdString();
    EXPECT_TRUE(WronglyDated(*design).isEmpty());
    wizard.reset();
}

std::vector<ExistingLayoutRow> ExistingLayoutRows()
{
    std::vector<ExistingLayoutRow> rows;
    for (const char *month : {"M2", "M3"})
        for (const char *cover : {"A10", "A20"})
            for (int pictures : {13, 20, 30})
                rows.push_back({month, cover, pictures});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(TappedLayouts, KalenderWizardExisting, ::testing::ValuesIn(ExistingLayoutRows()),
                         [](const ::testing::TestParamInfo<ExistingLayoutRow> &info) {
                             return std::string(info.param.month) + "_cover" + info.param.cover + "_"
                                    + std::to_string(info.param.pictures) + "pictures";
                         });

// After "Kalender Einstellungen" closes, the page buttons stand as the page
// shown asks and turn the pages, whichever way the dialog was closed.
TEST_F(KalenderWizard, ThePageButtonsTurnThePagesAfterTheSettingsDialog)
{
    struct Row
    {
        const char *what;
        int shown;
        bool allPages;
    };
    const Row rows[] = {
        {"January, Alle Seiten ändern", 1, true},
        {"May, Alle Seiten ändern", 5, true},
        {"December, Alle Seiten ändern", 12, true},
        {"the cover, Alle Seiten ändern", 0, true},
        {"May, Aktuelle Seite ändern", 5, false},
    };
    InstallLayouts(true);
    noRecovery = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        messages.clear();
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        for (int i = 0; i < row.shown; ++i)
            ASSERT_TRUE(test::TSkinDriver(design).Press(QStringLiteral("btnPageNext")));
        ASSERT_EQ(design->ShownPage(), row.shown);
        const bool allPages = row.allPages;
        TFraKalenderKonfiguration::ShowCustomizeDialog = [allPages](TFrmKalenderAreaCustomizeDlg &dialog) {
            dialog.chkAllPages->setChecked(allPages); // "Alle Seiten ändern" or "Aktuelle Seite ändern"
            return true;
        };
        design->btnKalenderCustomClick();
        TFraKalenderKonfiguration::ShowCustomizeDialog = nullptr;
        EXPECT_EQ(messages, QStringList());
        ASSERT_EQ(design->ShownPage(), row.shown);
        test::TSkinDriver driver(design);
        EXPECT_EQ(driver.WhyNotPressable(QStringLiteral("btnPagePrevious")).isEmpty(), row.shown > 0)
            << driver.WhyNotPressable(QStringLiteral("btnPagePrevious")).toStdString();
        EXPECT_EQ(driver.WhyNotPressable(QStringLiteral("btnPageNext")).isEmpty(), row.shown < 12)
            << driver.WhyNotPressable(QStringLiteral("btnPageNext")).toStdString();
        const int forth = row.shown < 12 ? 1 : -1;
        ASSERT_TRUE(driver.Press(forth > 0 ? QStringLiteral("btnPageNext") : QStringLiteral("btnPagePrevious")));
        EXPECT_EQ(design->ShownPage(), row.shown + forth);
        EXPECT_EQ(design->FraPageLst->GetSelectedIndex(), row.shown + forth);
        ASSERT_TRUE(driver.Press(forth > 0 ? QStringLiteral("btnPagePrevious") : QStringLiteral("btnPageNext")));
        EXPECT_EQ(design->ShownPage(), row.shown);
        EXPECT_EQ(design->FraPageLst->GetSelectedIndex(), row.shown);
        wizard.reset();
    }
}


// Autofill on the shipped calendar, every choice the dialog offers: from the
// cover, March or December, with the classic layouts or with modern ones on
// every page, with fewer, as many and more pictures than the months, and the
// customer's own picture nowhere, on the page shown or on another page. No
// error box; the run places as many pictures as the dialog promised; no
// picture area stays empty while a picture of the folder is left; no picture
// counts as used that is on no page; the customer's picture stays.
struct AutofillTableRow
{
    const char *style; // "Klassisch": the template's first layouts; "Modern": A20 and M2
    int shown;         // the page autofill starts from
    int customer;      // page holding the customer's picture, -1: none
};

void PrintTo(const AutofillTableRow &row, std::ostream *os)
{
    *os << row.style << " from page " << row.shown << " customer's picture on " << row.customer;
}

class KalenderAutofillTable : public KalenderWizard, public ::testing::WithParamInterface<AutofillTableRow>
{
public:
    // One offered choice of "Erweitert": the arrangement radio and the fixed count's row.
    struct Choice
    {
        QString radio;
        int countRow = -1;
        QString text;
    };
    static QList<Choice> Offered(TFrmPluginAutofillDlg &dialog)
    {
        QList<Choice> offered;
        for (const char *name : {"rbLayoutRandom", "rbLayoutFixed", "rbLayoutCurrent", "rbLayoutExisting"}) {
            auto *radio = dialog.findChild<QRadioButton *>(QLatin1String(name));
            if (!radio || !radio->isEnabled())
                continue;
            if (QLatin1String(name) == QLatin1String("rbLayoutFixed")) {
                auto *counts = dialog.findChild<QComboBox *>(QStringLiteral("cbxImagePerPageCount"));
                for (int i = 0; counts && i < counts->count(); ++i)
                    offered << Choice{QLatin1String(name), i, QLatin1String(name) + u' ' + counts->itemText(i)};
            } else {
                offered << Choice{QLatin1String(name), -1, QLatin1String(name)};
            }
        }
        return offered;
    }
    static void Choose(TFrmPluginAutofillDlg &dialog, const Choice &choice)
    {
        dialog.findChild<QPushButton *>(QStringLiteral("btnParametersExtendedToggle"))->click(); // "Erweitert"
        auto *radio = dialog.findChild<QRadioButton *>(choice.radio);
        radio->click();
        if (choice.countRow >= 0)
            dialog.findChild<QComboBox *>(QStringLiteral("cbxImagePerPageCount"))->setCurrentIndex(choice.countRow);
    }
    // A new calendar in the row's style, the customer's picture placed, the row's page shown.
    TFraKalenderKonfiguration *Prepare(const AutofillTableRow &row)
    {
        TFraKalenderKonfiguration *design = OpenCalendar();
        if (!design)
            return nullptr;
        if (QLatin1String(row.style) == QLatin1String("Modern")) {
            GoTo(*design, 1);
            ChooseStyle(*design, QStringLiteral("Modern"));
            // M2 on every month (the two-picture M3 is offered beside it), A20
            // on the cover; each double tap lands once the page has settled
            TFraImagePreview *month = LayoutTile(*design, QStringLiteral("M2"));
            EXPECT_NE(month, nullptr) << "the modern month layout offered";
            if (!month)
                return nullptr;
            TPressGuard::Reset();
            QTest::mouseDClick(month->imgPreview, Qt::LeftButton);
            GoTo(*design, 0);
            ChooseStyle(*design, QStringLiteral("Modern")); // the classic cover shows its own style
            TFraImagePreview *cover = LayoutTile(*design, QStringLiteral("A20"));
            EXPECT_NE(cover, nullptr) << "the modern cover layout offered";
            if (!cover)
                return nullptr;
            TPressGuard::Reset();
            QTest::mouseDClick(cover->imgPreview, Qt::LeftButton);
            // the row runs on the modern calendar, or fails saying so
            for (int page : {0, 1, 12}) {
                const QString wanted = page == 0 ? QStringLiteral("A20") : QStringLiteral("M2");
                EXPECT_EQ(LayoutOf(*design, page), wanted) << "page " << page;
                if (LayoutOf(*design, page) != wanted)
                    return nullptr;
            }
        }
        if (row.customer >= 0) {
            GoTo(*design, row.customer);
            EXPECT_TRUE(PlaceOnCanvas(*design, FolderPicture(0)));
        }
        GoTo(*design, row.shown);
        return design;
    }
    struct Count
    {
        int filled = 0;
        int empty = 0;
        QSet<QString> sources;
    };
    // Empty areas are counted from the page `from` on, the pages the run fills.
    static Count Areas(TFraPluginKonfiguration &design, int from)
    {
        if (TFraLayoutEditor *editor = design.GetActiveLayoutEditor())
            editor->SaveToLayout();
        Count count;
        const auto &pages = design.WorkspacePages();
        for (std::size_t i = 0; i < pages.size(); ++i)
            for (const auto &area : pages[i]->Areas)
                if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                    image && !image->IsBackground()) {
                    if (image->FileName.isEmpty()) {
                        count.empty += int(i) >= from;
                        continue;
                    }
                    ++count.filled;
                    count.sources << QFileInfo(image->FileNameOriginal).fileName();
                }
        return count;
    }
};

TEST_P(KalenderAutofillTable, PlacesWhatTheDialogPromisesAndLeavesNoSlotEmptyWhileAPictureWaits)
{
    const AutofillTableRow row = GetParam();
    InstallLayouts(true);
    noRecovery = true;
    // What the dialog offers from this page.
    QList<Choice> offered;
    {
        TFraKalenderKonfiguration *design = Prepare(row);
        ASSERT_NE(design, nullptr);
        for (int i = 0; i < 5; ++i)
            FolderPicture(i);
        const QString folder = pictures.path();
        design->Services.BrowserFiles = [folder](QString &f, QStringList &names, QSet<QString> &) {
            f = folder;
            names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        };
        TFraPluginKonfiguration::ShowAutofillDialog = [&offered](TFrmPluginAutofillDlg &dialog) {
            dialog.show();
            offered = Offered(dialog);
            return false;
        };
        design->btnAutofillClick();
        TFraPluginKonfiguration::ShowAutofillDialog = nullptr;
        wizard.reset();
    }
    ASSERT_FALSE(offered.isEmpty());
    if (QLatin1String(row.style) == QLatin1String("Klassisch")) {
        // the classic layouts hold one picture each: no count of two offered
        for (const Choice &choice : offered)
            EXPECT_NE(choice.text, QStringLiteral("rbLayoutFixed 2"));
    }
    for (const Choice &choice : offered)
        for (int count : {5, 13, 30}) {
            SCOPED_TRACE(testing::Message() << choice.text.toStdString() << ", " << count << " pictures");
            messages.clear();
            TFraKalenderKonfiguration *design = Prepare(row);
            ASSERT_NE(design, nullptr);
            const Count before = Areas(*design, row.shown);
            int promised = -1;
            Autofill(*design, count, [&choice, &promised](TFrmPluginAutofillDlg &dialog) {
                Choose(dialog, choice);
                promised = dialog.AdjustedImageCount();
            });
            const Count after = Areas(*design, row.shown);
            pelvaro::test::ExpectAutofillKeptItsPromise(count, promised, after.filled - before.filled, after.empty,
                                                        after.sources, row.customer >= 0);
            if (row.customer >= 0) {
                const TPluginProjektPageLayoutImageArea *area = FirstPictureArea(*design->WorkspacePages()[std::size_t(row.customer)]);
                ASSERT_NE(area, nullptr);
                EXPECT_EQ(QFileInfo(area->FileNameOriginal).fileName(), QStringLiteral("bild00.jpg"));
            }
            // What the picture list ticks as used is on a page.
            const TPluginExplorerSelectedFiles &used = design->UsedFiles();
            for (int i = 0; i < used.Count(); ++i)
                EXPECT_TRUE(after.sources.contains(QFileInfo(used.Item(i)->SourceFile).fileName()))
                    << used.Item(i)->SourceFile.toStdString() << " counts as used and is on no page";
            EXPECT_TRUE(WronglyDated(*design).isEmpty());
            wizard.reset();
        }
}

std::vector<AutofillTableRow> AutofillTableRows()
{
    std::vector<AutofillTableRow> rows;
    for (const char *style : {"Klassisch", "Modern"})
        for (int shown : {0, 3, 12})
            for (int customer : {-1, shown, shown == 3 ? 6 : 3})
                rows.push_back({style, shown, customer});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(ShippedCalendar, KalenderAutofillTable, ::testing::ValuesIn(AutofillTableRows()),
                         [](const ::testing::TestParamInfo<AutofillTableRow> &info) {
                             const AutofillTableRow &row = info.param;
                             const std::string shown = row.shown == 0 ? "Cover" : row.shown == 3 ? "March" : "December";
                             const std::string customer = row.customer < 0 ? "NoOwnPicture"
                                 : row.customer == row.shown               ? "OwnPictureOnIt"
                                                                           : "OwnPictureElsewhere";
                             return std::string(row.style) + "_From" + shown + "_" + customer;
                         });

// A chosen layout reaches only the pages of its kind: on the shipped
// calendar, whichever style the box shows and whichever page is shown, the
// list offers that page's kind only, and every tile it offers, double-tapped
// (every page while the calendar is empty) or chosen "for all further pages"
// from its menu, leaves every month with its day grid and the cover without.
using test::LayoutWay;

struct PageKindRow
{
    const char *style; // the style box's title
    int shown;         // 0 the cover, 1 January, 12 December
    LayoutWay way;
};

void PrintTo(const PageKindRow &row, std::ostream *os)
{
    *os << row.style << " page " << row.shown << (row.way == LayoutWay::DoubleTap ? " double tap" : " all further pages");
}

class KalenderWizardPageKinds : public KalenderWizard, public ::testing::WithParamInterface<PageKindRow>
{
};

TEST_P(KalenderWizardPageKinds, AChosenLayoutReachesOnlyThePagesOfItsKind)
{
    const PageKindRow row = GetParam();
    InstallLayouts(true);
    noRecovery = true;
    const auto kindOf = [this](const QString &id) {
        const TPluginProjektPageLayout *layout = staged.FindPageLayout(id);
        return layout ? (TKalenderPageKinds::IsMonthLayout(*layout) ? 1 : 0) : -1;
    };
    // the tiles this page and style offer, read from a first calendar
    QStringList offered;
    {
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        GoTo(*design, row.shown);
        ChooseStyle(*design, QString::fromLatin1(row.style));
        auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design->FraLayoutLst);
        ASSERT_NE(layouts, nullptr);
        for (int i = 0; i < layouts->TileCount(); ++i)
            offered << layouts->Tile(i)->DataAs<TPluginProjektPageLayout>()->Id;
        wizard.reset();
    }
    ASSERT_FALSE(offered.isEmpty()) << "the style has layouts for this page";
    const QString style = QString::fromLatin1(row.style) == QLatin1String("Modern") ? QStringLiteral("modern")
                                                                                     : QStringLiteral("klassisch");
    for (const QString &id : offered) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(kindOf(id), row.shown > 0 ? 1 : 0) << "offered on a page of another kind";
        EXPECT_EQ(staged.FindPageLayout(id)->StyleId, style);
    }
    for (const QString &id : offered) {
        SCOPED_TRACE(id.toStdString());
        TFraKalenderKonfiguration *design = OpenCalendar();
        ASSERT_NE(design, nullptr);
        design->Services.RemoveUnusedFiles = nullptr;
        QStringList before;
        for (int page = 0; page <= 12; ++page)
            before << LayoutOf(*design, page);
        GoTo(*design, row.shown);
        ChooseStyle(*design, QString::fromLatin1(row.style));
        TFraImagePreview *tile = LayoutTile(*design, id);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(test::ApplyLayoutTile(*design, *tile, row.way));
        const int kind = kindOf(id);
        for (int page = 0; page <= 12; ++page) {
            SCOPED_TRACE(page);
            const QString now = LayoutOf(*design, page);
            EXPECT_EQ(kindOf(now), page > 0 ? 1 : 0) << now.toStdString() << ": a month without its grid or a cover with one";
            const bool reached = (page > 0 ? 1 : 0) == kind && (row.way == LayoutWay::DoubleTap || page >= row.shown);
            EXPECT_EQ(now, reached ? id : before[page]);
        }
        EXPECT_EQ(WronglyDated(*design), QStringList());
        EXPECT_EQ(messages.filter(QStringLiteral("Fehler")), QStringList());
        // the list marks the layout the page shown carries
        auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design->FraLayoutLst);
        ASSERT_NE(layouts->GetSelectedLayout(), nullptr);
        EXPECT_EQ(layouts->GetSelectedLayout()->Id, LayoutOf(*design, row.shown));
        wizard.reset();
    }
}

std::vector<PageKindRow> PageKindRows()
{
    std::vector<PageKindRow> rows;
    for (const char *style : {"Klassisch", "Modern"})
        for (int shown : {0, 1, 12})
            for (LayoutWay way : {LayoutWay::DoubleTap, LayoutWay::AllFurtherPages})
                rows.push_back({style, shown, way});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(StylesPagesAndWays, KalenderWizardPageKinds, ::testing::ValuesIn(PageKindRows()),
                         [](const ::testing::TestParamInfo<PageKindRow> &info) {
                             const int shown = info.param.shown;
                             return std::string(info.param.style)
                                    + (shown == 0 ? "_cover" : shown == 1 ? "_january" : "_december")
                                    + (info.param.way == LayoutWay::DoubleTap ? "_doubleTap" : "_allFurtherPages");
                         });

// Choosing another page in the strip fills the list with that page's kind
// and marks the layout it carries; the style box follows the page.
TEST_F(KalenderWizard, TheListFollowsThePageShown)
{
    InstallLayouts(true);
    noRecovery = true;
    TFraKalenderKonfiguration *design = OpenCalendar();
    ASSERT_NE(design, nullptr);
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    for (int page : {0, 1, 12, 0, 5}) {
        SCOPED_TRACE(page);
        GoTo(*design, page);
        QStringList ids;
        for (int i = 0; i < layouts->TileCount(); ++i) {
            const TPluginProjektPageLayout *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>();
            ids << l->Id;
            EXPECT_EQ(TKalenderPageKinds::IsMonthLayout(*l), page > 0) << l->Id.toStdString();
        }
        EXPECT_TRUE(ids.contains(LayoutOf(*design, page))) << ids.join(u',').toStdString();
        ASSERT_NE(layouts->GetSelectedLayout(), nullptr);
        EXPECT_EQ(layouts->GetSelectedLayout()->Id, LayoutOf(*design, page));
    }
}


// A finger held on a layout tile opens its menu with that tile marked; the
// menu closed without a choice leaves the page's layout as it was and the
// list marks that layout again, not the one held.
TEST_F(KalenderWizard, AHoldOnATileWithoutAChoiceLeavesTheMarkOnThePagesLayout)
{
    InstallLayouts(true);
    noRecovery = true;
    TFraKalenderKonfiguration *design = OpenCalendar();
    ASSERT_NE(design, nullptr);
    design->Services.RemoveUnusedFiles = nullptr;
    GoTo(*design, 1);
    ChooseStyle(*design, QStringLiteral("Modern"));
    TFraImagePreview *one = LayoutTile(*design, QStringLiteral("M2"));
    ASSERT_NE(one, nullptr);
    TPressGuard::Reset();
    QTest::mouseDClick(one->imgPreview, Qt::LeftButton);
    ASSERT_EQ(LayoutOf(*design, 1), QStringLiteral("M2"));
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(design->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    ASSERT_EQ(layouts->GetSelectedLayout()->Id, QStringLiteral("M2"));
    TFraImagePreview *two = LayoutTile(*design, QStringLiteral("M3"));
    ASSERT_NE(two, nullptr);
    qint64 now = 0;
    layouts->PressAndHold()->Clock = [&now] { return now; };
    static QPointingDevice *finger = QTest::createTouchDevice();
    const QPoint at = two->mapTo(layouts, two->rect().center());
    TPressGuard::Reset();
    QTest::touchEvent(layouts, finger).press(0, at);
    now += 800;
    QTest::touchEvent(layouts, finger).release(0, at);
    QApplication::processEvents();
    ASSERT_TRUE(layouts->mnuPopup->isVisible()) << "the hold opens the tile's menu";
    EXPECT_EQ(layouts->GetSelectedLayout()->Id, QStringLiteral("M3"));
    layouts->mnuPopup->close(); // a tap beside the menu
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(LayoutOf(*design, 1), QStringLiteral("M2"));
    ASSERT_NE(layouts->GetSelectedLayout(), nullptr);
    EXPECT_EQ(layouts->GetSelectedLayout()->Id, QStringLiteral("M2")) << "the mark follows the page";
}


// "Letzte Auswahl wiederholen" on a month after the cover took a cover
// layout changes nothing: no month takes the cover's layout.
TEST_F(KalenderWizard, RepeatingACoverLayoutOnAMonthChangesNothing)
{
    InstallLayouts(true);
    noRecovery = true;
    TFraKalenderKonfiguration *design = OpenCalendar();
    ASSERT_NE(design, nullptr);
    design->Services.RemoveUnusedFiles = nullptr;
    ChooseStyle(*design, QStringLiteral("Modern"));
    TFraImagePreview *cover = LayoutTile(*design, QStringLiteral("A20"));
    ASSERT_NE(cover, nullptr);
    TPressGuard::Reset();
    QTest::mouseDClick(cover->imgPreview, Qt::LeftButton);
    ASSERT_EQ(LayoutOf(*design, 0), QStringLiteral("A20"));
    QStringList before;
    for (int page = 0; page <= 12; ++page)
        before << LayoutOf(*design, page);
    GoTo(*design, 1);
    design->LayoutChoice().LayoutBackgroundRecentlyUsedClick();
    QApplication::processEvents();
    for (int page = 0; page <= 12; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(LayoutOf(*design, page), before[page]);
    }
    EXPECT_EQ(WronglyDated(*design), QStringList());
}

} // namespace kalenderwizard_tst

} // namespace tst_kalenderwizard
