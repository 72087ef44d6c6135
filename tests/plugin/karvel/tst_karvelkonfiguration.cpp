// The greeting card's design step: its sheets captioned with the names the
// product's template gives them, pages the template names none for left as
// the page strip made them.

#include "plugin/karvel/ufrakarvelkonfiguration.h"

#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/platform/uscreenresolution.h"
#include "../common/engine/pluginenginesupport.h"
#include "../common/gui/pricemaster.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tst_karvelkonfiguration {

using namespace pelvaro;

struct KarvelTestRoot : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

class KarvelKonfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<KarvelTestRoot>();
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/karvel/skin"));
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrYes);
        });
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageDlgHandler(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    // A card of that many pages whose template names these sheets.
    QStringList Open(const QStringList &sheets, int pages)
    {
        const QString id = QStringLiteral("karte%1").arg(++cards);
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/' + id;
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = id;
        def.Name = QStringLiteral("Klappkarte");
        def.Width = 1748;
        def.Height = 1240;
        def.Sided = TPluginProjektPageLayoutSideMode::smSingle;
        def.DefaultLayout.FirstPageId = QStringLiteral("a1");
        def.DefaultLayout.AnyPageId = QStringLiteral("a1");
        def.Sheets = sheets;
        def.Directory = folder;
        def.SaveToDirectory(folder, false);
        TPluginProjektPageLayout layout;
        layout.Id = QStringLiteral("a1");
        layout.PageNumber = 1;
        layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        for (const auto &s : layout.Sides)
            s->Enabled = true;
        layout.Save(folder);
        category = std::make_unique<TPluginProduktKategorie>();
        category->Id = id;
        category->Title = QStringLiteral("Klappkarte");
        category->Template = id;
        product = std::make_unique<TPluginProdukt>();
        product->Category = id;
        product->ArtikelNr = QStringLiteral("330");
        product->Pages = pages;
        frame.reset();
        data = std::make_unique<TPluginKonfigurationWizardData>();
        data->ChosenKategorie = category.get();
        TPluginKonfigurationWizardProjectData *project = data->AddProject(category.get());
        project->PageCount = pages;
        QDir().mkpath(project->GetTempDir());
        frame = std::make_unique<TFraKarvelKonfiguration>();
        frame->setGeometry(0, 0, 1024, 768);
        frame->WizardData = data.get();
        frame->ProduktList.push_back(product.get());
        frame->Initialize();
        frame->InitializeNewProjekt(*project);
        QStringList captions;
        frame->FraPageLst->GetPageCaptions(captions);
        return captions;
    }

    test::PluginTestStation station;
    int cards = 0;
    std::unique_ptr<TPluginProduktKategorie> category;
    std::unique_ptr<TPluginProdukt> product;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    std::unique_ptr<TFraKarvelKonfiguration> frame;
    QStringList messages;
};

TEST_F(KarvelKonfiguration, SheetsAreCaptionedWithTheTemplatesNames)
{
    const struct { QStringList sheets; int pages; QStringList captions; } cases[] = {
        {{"Außenseite", "Innenseite"}, 2, {"Außenseite", "Innenseite"}},
        {{}, 2, {"", ""}},
        {{"Außenseite", "Innenseite"}, 3, {"Außenseite", "Innenseite", ""}},
        {{"Vorderseite", "Innen links", "Innen rechts"}, 2, {"Vorderseite", "Innen links"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Open(c.sheets, c.pages), c.captions) << c.sheets.join(u',').toStdString() << " " << c.pages;
    EXPECT_EQ(frame->ClassName(), QStringLiteral("TFraKarvelKonfiguration"));
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace tst_karvelkonfiguration
