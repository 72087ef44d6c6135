// The staged demo installation's article master and dealer directory, and the
// medium size the order takes from the user settings.

#include "business/settings/tst_settingssupport.h"

#include "business/settings/uapplicationsettings.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/catalogue/uhaendlerrepository.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "system/ukeys.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_catalogue_staged {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(CatalogueStaged, DemoArchivesLoadWithTheProgramKeys)
{
    // The guard must come before the reload, because the reload is what makes Keys take the
    // program folder's key file.
    EnvGuard keys("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini"));
    Keys::ReloadForTests();
    ScratchDir dir;
    for (const char *name : {"artikelstamm.zip", "dealer.zip"})
        ASSERT_TRUE(QFile::copy(programDir() + '/' + name, dir.file(name))) << name;

    THaendlerRepository dealers(dir.path() + '/');
    dealers.AfterConstruction();
    TArtikelRepository master(dir.path() + '/');
    // The lookup has to be set before AfterConstruction below, which loads the master and resolves
    // its dealer number. It holds dealers by reference, so dealers is declared first and outlives
    // master.
    master.SetHaendlerLookup([&](std::int32_t id) -> std::optional<THaendler> {
        if (auto d = dealers.FindHaendler(id))
            return *d;
        return std::nullopt;
    });
    master.AfterConstruction();
    EXPECT_EQ(master.GetKatalog()->Haendler.Id, 4711);
    EXPECT_DOUBLE_EQ(master.FindArtikel("110")->PriceForQuantity(100), 0.19);
    EXPECT_FALSE(master.GetDirektDruckArtikel()->IsEmpty());
    Keys::ReloadForTests();
}

TEST(CatalogueStaged, VolumesUseTheMediumSizeOfTheUserSettings)
{
    TestStation station;
    station.putDemo();
    QByteArray user = TestStation::demoSource(QStringLiteral("user"));
    // A replace that finds nothing leaves the text as it was, so this makes sure the new medium
    // size really gets in before the settings object is created.
    ASSERT_TRUE(user.contains("<mediasize>734003200</mediasize>"));
    station.put(QStringLiteral("user"), user.replace("<mediasize>734003200</mediasize>", "<mediasize>1000</mediasize>"));
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();

    ScratchDir files;
    TAuftrag order;
    for (const char *name : {"a.jpg", "b.jpg"}) {
        QFile f(files.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without real image data, as only the size counts
        // here.
        ASSERT_TRUE(f.resize(600));
        auto line = std::make_unique<TAuftragPositionBild>();
        line->Directory = files.path();
        line->Filename = name;
        order.AddPosition(std::move(line));
    }
    order.CountVolumes();
    // The two files add up to 1200 bytes, more than the 1000 of the medium, while each fits alone,
    // so each gets its own volume. With the demo value of 734003200 both would share one.
    EXPECT_EQ(order.Volumes, 2);
}

}  // namespace tst_catalogue_staged
