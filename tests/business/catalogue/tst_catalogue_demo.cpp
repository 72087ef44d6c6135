// The demo installation's article master and dealer directory load completely
// and carry what the screens need.

#include "business/log_capture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uhaendlerrepository.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tst_catalogue_demo {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {
// Loads the demo dealer directory and article master from the source tree and checks them as one
// catalogue. Source() reads the raw XML, which is packed into two archives in one scratch
// directory before either repository opens. The dealers load first, because the article master
// asks them for its dealer through the lookup. When a file cannot be opened, Source() records a
// failure and still returns, so the later checks run as well.
QByteArray Source(const char *name)
{
    QFile file(sourceDir() + "/data/catalogue/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}
} // namespace

TEST(CatalogueDemo, ArticleMasterAndDealerDirectoryLoadTogether)
{
    LogCapture log;
    TestKeys keys;
    ScratchDir dir;
    PackEntry(dir.file("dealer.zip"), "dealer.xml", Source("dealer.xml"));
    PackEntry(dir.file("artikelstamm.zip"), "artikelstamm.xml", Source("artikelstamm.xml"));

    THaendlerRepository dealers(dir.path() + '/');
    dealers.AfterConstruction();
    EXPECT_EQ(dealers.Count(), 4);
    EXPECT_EQ(dealers.GetZentrale().Id, 1);

    TArtikelRepository master(dir.path() + '/');
    // Set before AfterConstruction, so that the load can resolve the dealer. The lambda holds
    // dealers by reference, which therefore has to outlive master; the order of declaration
    // ensures that. A null result becomes nullopt, a hit is copied.
    master.SetHaendlerLookup([&](std::int32_t id) -> std::optional<THaendler> {
        if (auto d = dealers.FindHaendler(id))
            return *d;
        return std::nullopt;
    });
    master.AfterConstruction();
    // Holding this pointer keeps the catalogue alive for the article references taken from it
    // below.
    const TArtikelKatalogPtr k = master.GetKatalog();
    EXPECT_EQ(k->GetArtikelList().Count(), 23);
    // A refused article is left out without failing the load, so the count is backed up by the
    // log.
    EXPECT_FALSE(log.Text().contains("refused"));
    EXPECT_EQ(k->Haendler.Name2, "Filiale Altmarkt");
    EXPECT_EQ(k->Haendler.Zip, "1067");

    // Every print format in matt and gloss, with a size and a surface.
    for (const char *nr : {"109", "209", "110", "210", "113", "213", "120", "220"}) {
        const TArtikel &a = k->FindArtikel(nr);
        EXPECT_TRUE(a.HasSize()) << nr;
        EXPECT_NE(a.Oberflaeche, TOberflaeche::Keine()) << nr;
        EXPECT_TRUE(a.Active) << nr;
    }
    // 120 prints are enough for a tier, so the tier price applies.
    EXPECT_DOUBLE_EQ(k->FindArtikel("110").PriceForQuantity(120), 0.19);
    // The codes are separated by blanks and their texts are joined by commas in the same order.
    EXPECT_EQ(k->FindArtikel("110").GetAuspraegungText("auto weiss"), "Automatische Korrektur, Weißer Rand");
    EXPECT_TRUE(k->FindArtikel("120").HasAktionsPreise());
    // The photo book with its extra pages: 24 included, two pages a unit.
    const TArtikel &buch = k->FindArtikel("300");
    EXPECT_TRUE(buch.System);
    EXPECT_EQ(buch.PreisPositionsIncluded, 24);
    EXPECT_EQ(buch.PreisPositionsInterval, 2);
    EXPECT_TRUE(k->FindArtikel("301").System);
    // The calendar and the card of the design plug-ins, priced with tiers.
    for (const char *nr : {"310", "311", "320"}) {
        EXPECT_TRUE(k->FindArtikel(nr).System) << nr;
        EXPECT_TRUE(k->FindArtikel(nr).Active) << nr;
    }
    EXPECT_DOUBLE_EQ(k->FindArtikel("320").PriceForQuantity(25), 1.09);
    EXPECT_TRUE(k->FindArtikel("320").HasAktionsPreise());
    EXPECT_FALSE(k->FindArtikel("150").AllowUploadOptimize);
    EXPECT_FALSE(k->FindGruppe("11")->SpecialEffects);
    EXPECT_TRUE(k->FindArtikel("160").System);
    EXPECT_EQ(k->GetCdArtikel().Name, "Daten-CD");
    EXPECT_EQ(k->GetDirektDruckArtikel().ProduktLinie().Id, "D");
    EXPECT_FALSE(k->GetDirektDruckDoppelArtikel().IsEmpty());
    // An unknown number gives an empty article rather than null, so IsEmpty is the test for
    // presence.
    EXPECT_FALSE(k->FindArtikel(TArtikelRepository::GetFreitextArtikelNr()).IsEmpty());
    EXPECT_FALSE(k->FindArtikel(TArtikelRepository::GetErsparnisArtikelNr()).IsEmpty());
    EXPECT_EQ(k->GetGrundgebuehrArtikel().Zuschlaege().size(), 4u);
    EXPECT_EQ(k->GetDefaultArtikel().Number, "110");
    EXPECT_TRUE(k->FindProduktLinie("D")->Exklusiv);
}

}  // namespace tst_catalogue_demo
