/*
 * Builds small orders in memory and checks how an order keeps its lines, copies itself to another
 * order, spreads its files over media and tells its listeners. The helpers create a line, hand it
 * over to the order and give back a raw pointer, which is usable as long as the order or an
 * iterator still holds the line. The volume tests put files of a chosen length into a scratch
 * directory before they count, because the count depends on the sizes on disk. Article data comes
 * from the catalogue fixture.
 */
#include "business/catalogue_fixture.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tst_order {

using namespace pelvaro;

namespace {

// SetArtikel fills number, base price and product line from the catalogue, so these are in place
// before the order takes the line over. The returned pointer does not own the line.
TAuftragPositionBild *AddBild(TAuftrag &order, const QString &nr, int anzahl = 1)
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(test::FixtureKatalog()->FindArtikel(nr));
    line->Anzahl = anzahl;
    return order.AddPosition(std::move(line));
}

// No catalogue is involved: number, name and price are written straight into the line.
TAuftragPosition *AddPlain(TAuftrag &order, const QString &nr, const QString &name, double preis)
{
    auto line = std::make_unique<TAuftragPosition>();
    line->ArtikelNr = nr;
    line->Bezeichnung = name;
    line->Preis = preis;
    line->Anzahl = 1;
    return order.AddPosition(std::move(line));
}

// Sets the length without writing data, so files of several gigabytes cost next to no space where
// the file system supports sparse files. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
QString SparseFile(const test::ScratchDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

} // namespace

TEST(Order, IteratorsAreSnapshots)
{
    TAuftrag order;
    IAuftragPositionIteratorPtr emptyBild = order.GetBildIterator();
    EXPECT_FALSE(emptyBild->HasNext());
    try {
        // Reading past the end must throw; if Next returned, FAIL would end the test.
        emptyBild->Next();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "No more elements");
    }

    AddPlain(order, "902", "Versand", 3.9);
    TAuftragPositionBild *bild = AddBild(order, "110");
    auto cd = std::make_unique<TAuftragPositionCdFile>();
    cd->Directory = "/media/cd";
    cd->FileName = "a.jpg";
    order.AddPosition(std::move(cd));

    // Each iterator fixes its list here, while the order holds a plain line, a picture and a disc
    // file.
    IAuftragPositionIteratorPtr all = order.GetPositionIterator();
    IAuftragPositionIteratorPtr bilder = order.GetBildIterator();
    IAuftragPositionIteratorPtr files = order.GetCdFileIterator();
    AddBild(order, "111"); // added later: not seen by the iterators above

    QStringList seen;
    while (all->HasNext())
        seen << all->NextAs<TAuftragPosition>()->ArtikelNr;
    // The disc file is absent although the order held it when the iterator was made: disc files
    // come from GetCdFileIterator.
    EXPECT_EQ(seen, QStringList({"902", "110"}));
    EXPECT_EQ(files->NextAs<TAuftragPositionCdFile>()->GetFileName(), "/media/cd/a.jpg");
    EXPECT_FALSE(files->HasNext());

    // A line removed from the order stays valid for an iterator that holds it.
    order.RemovePosition(bild);
    // The picture left is 111, while the older iterator still delivers the removed 110.
    EXPECT_EQ(order.GetBildCount(), 1);
    ASSERT_TRUE(bilder->HasNext());
    EXPECT_EQ(bilder->NextAs<TAuftragPositionBild>()->ArtikelNr, "110");
    EXPECT_FALSE(bilder->HasNext());
    EXPECT_EQ(order.GetCdFileCount(), 1);
}

// A picture and a plain line share number 902, and the one added first wins whatever its kind. An
// unknown number gives null, not an exception.
TEST(Order, FindPositionByArtikelNrFirstInListOrder)
{
    TAuftrag order;
    TAuftragPositionBild *first = AddBild(order, "902");
    AddPlain(order, "902", "Versand", 3.9);
    EXPECT_EQ(order.FindPositionByArtikelNr("902"), first);
    EXPECT_EQ(order.FindPositionByArtikelNr("903"), nullptr);
}

// The second argument of Assign decides about the voucher. The payment comes over either way; the
// source's lines and product line stay behind.
TEST(Order, AssignCopiesHeaderPaymentAndOptionallyTheVoucher)
{
    TAuftrag source;
    source.AuftragId = "A-1";
    source.ArchivId = "AR";
    source.CdOnly = true;
    source.Kunde().Country = "AT";
    auto card = std::make_unique<TZahlungsArtBankeinzug>();
    card->Blz = "12345678";
    card->KontoNr = "99";
    source.SetZahlungsArt(std::move(card));
    source.Gutschein().Code = "XMAS";
    source.Gutschein().Betrag = 5;
    AddBild(source, "110");
    TProduktLinie line;
    line.Id = "P";
    source.SetProduktLinie(line);

    TAuftrag with;
    with.Assign(source, true);
    EXPECT_EQ(with.AuftragId, "A-1");
    EXPECT_TRUE(with.CdOnly);
    EXPECT_EQ(with.Kunde().Country, "AT");
    EXPECT_TRUE(with.HasGutschein());
    EXPECT_DOUBLE_EQ(with.Gutschein().Betrag, 5);
    // ZahlungsArt gives the base type, so the cast proves that the copy kept its concrete kind.
    // The address check below shows that it is an object of its own, not shared with the source.
    const auto *copied = dynamic_cast<const TZahlungsArtBankeinzug *>(&with.ZahlungsArt());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Blz, "12345678");
    EXPECT_NE(copied, &source.ZahlungsArt());
    EXPECT_EQ(with.PositionCount(), 0);
    EXPECT_TRUE(with.ProduktLinie().IsEmpty());

    TAuftrag without;
    // With false, a voucher the target already had goes away too, so the old code does not
    // survive.
    without.Gutschein().Code = "OLD";
    without.Assign(source, false);
    EXPECT_FALSE(without.HasGutschein());
    EXPECT_EQ(without.ZahlungsArt().TypeWord(), "bankcollection");
}

TEST(Order, PictureLines)
{
    TAuftragPositionBild a;
    TAuftragPositionBild b;
    EXPECT_NE(a.Id(), b.Id());
    EXPECT_TRUE(a.Id().startsWith('{'));
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.Id().size(), 38);

    a.SetArtikel(test::FixtureKatalog()->FindArtikel("110"));
    a.Anzahl = 4;
    a.Oberflaeche = TOberflaeche::Glanz();
    EXPECT_EQ(a.ArtikelNr, "110");
    EXPECT_DOUBLE_EQ(a.PreisBasis, 0.29);
    // Comes from the article and is separate from Oberflaeche, which holds Glanz here.
    EXPECT_EQ(a.OberflaecheSupported, TOberflaeche::Matt());
    EXPECT_EQ(a.ProduktLinie().Id, "M");
    EXPECT_TRUE(a.HasSize());
    EXPECT_FALSE(a.SystemPosition);
    b.SetArtikel(test::FixtureKatalog()->FindArtikel("901"));
    EXPECT_TRUE(b.SystemPosition);
    EXPECT_FALSE(b.HasSize());

    const QString id = b.Id();
    b.Assign(&a);
    EXPECT_EQ(b.Id(), id); // the copy keeps its own id
    EXPECT_EQ(b.Anzahl, 4);
    EXPECT_EQ(b.Oberflaeche, TOberflaeche::Glanz());
    EXPECT_EQ(b.ProduktLinie().Id, "M");

    test::ScratchDir dir;
    dir.write("bild.jpg", "abc");
    a.Directory = dir.path();
    a.Filename = "bild.jpg";
    a.CalcMd5();
    // The checksum covers the file's content, the three bytes abc, and is written in upper-case
    // hex.
    EXPECT_EQ(a.Checksum, "900150983CD24FB0D6963F7D28E17F72");
    a.Filename = "fehlt.jpg";
    EXPECT_THROW(a.CalcMd5(), EInOutError);
}

// The source fields get telling values, so one that Assign forgets shows up as a mismatch. A field
// added to the picture line needs a value and a check here as well.
TEST(Order, PictureLineAssignCopiesEveryFieldButTheId)
{
    TProduktLinie line;
    line.Id = "P";
    TAuftragPositionBild source;
    source.Anzahl = 3;
    source.Preis = 0.25;
    source.Bezeichnung = "Bild 10x15 matt";
    source.ArtikelNr = "110";
    source.PreisBasis = 0.29;
    source.Text = "Urlaub";
    source.Dsc = "10X15M";
    source.Filename = "7-bild.jpg";
    source.Oberflaeche = TOberflaeche::Glanz();
    source.Directory = "/work/temp";
    source.CopyState = TAuftragPositionBild::CopyCreated;
    source.Breite = 15;
    source.Hoehe = 10;
    source.SetProduktLinie(line);
    source.OberflaecheSupported = TOberflaeche::Matt();
    source.Checksum = "900150983CD24FB0D6963F7D28E17F72";
    source.ParentId = 4;
    source.PositionId = 5;
    source.SystemPosition = true;
    source.FilenameOriginal = "IMG_0001.JPG";
    source.AuspraegungCodes = "auto weiss";
    source.ArtikelSeitePositionCnt = 26;
    source.PreisAktion = true;

    TAuftragPositionBild copy;
    const QString id = copy.Id();
    copy.Assign(&source);
    EXPECT_EQ(copy.Id(), id);
    EXPECT_EQ(copy.Anzahl, 3);
    EXPECT_DOUBLE_EQ(copy.Preis, 0.25);
    EXPECT_EQ(copy.Bezeichnung, "Bild 10x15 matt");
    EXPECT_EQ(copy.ArtikelNr, "110");
    EXPECT_DOUBLE_EQ(copy.PreisBasis, 0.29);
    EXPECT_EQ(copy.Text, "Urlaub");
    EXPECT_EQ(copy.Dsc, "10X15M");
    EXPECT_EQ(copy.Filename, "7-bild.jpg");
    EXPECT_EQ(copy.Oberflaeche, TOberflaeche::Glanz());
    EXPECT_EQ(copy.Directory, "/work/temp");
    EXPECT_EQ(copy.CopyState, TAuftragPositionBild::CopyCreated);
    EXPECT_EQ(copy.Breite, 15);
    EXPECT_EQ(copy.Hoehe, 10);
    EXPECT_EQ(copy.ProduktLinie().Id, "P");
    EXPECT_EQ(copy.OberflaecheSupported, TOberflaeche::Matt());
    EXPECT_EQ(copy.Checksum, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(copy.ParentId, 4);
    EXPECT_EQ(copy.PositionId, 5);
    EXPECT_TRUE(copy.SystemPosition);
    EXPECT_EQ(copy.FilenameOriginal, "IMG_0001.JPG");
    EXPECT_EQ(copy.AuspraegungCodes, "auto weiss");
    EXPECT_EQ(copy.ArtikelSeitePositionCnt, 26);
    EXPECT_TRUE(copy.PreisAktion);

    // From a plain line only the seven common fields come over.
    TAuftragPosition plain;
    plain.ArtikelNr = "999";
    plain.Anzahl = 1;
    // The kind of the source decides how much is copied. Text is a common field, so the plain
    // line's empty text replaces "Urlaub"; Filename and ParentId are not and keep their values.
    copy.Assign(&plain);
    EXPECT_EQ(copy.ArtikelNr, "999");
    EXPECT_TRUE(copy.Text.isEmpty());
    EXPECT_EQ(copy.Filename, "7-bild.jpg");
    EXPECT_EQ(copy.ParentId, 4);
}

TEST(Order, VolumesOfSevenHundredMegabyteMedium)
{
    test::ScratchDir dir;
    const qint64 mb = 1024 * 1024;
    TAuftrag order;
    // An order without files still counts one medium.
    order.CountVolumes(700 * mb);
    EXPECT_EQ(order.Volumes, 1);
    EXPECT_EQ(order.TotalKB, 0);

    for (auto [name, size] : {std::pair{"a.jpg", 400 * mb}, std::pair{"b.jpg", 300 * mb}}) {
        auto line = std::make_unique<TAuftragPositionBild>();
        SparseFile(dir, name, size);
        line->Directory = dir.path();
        line->Filename = name;
        order.AddPosition(std::move(line));
    }
    order.CountVolumes(700 * mb);
    EXPECT_EQ(order.Volumes, 2); // exactly full opens the next medium
    EXPECT_EQ(order.TotalKB, 700 * 1024);
}

// A file goes onto the current medium while the running sum stays below the capacity; otherwise a
// new medium opens and the sum restarts with that file's size. Three files of 600 give 600, then
// 1200 (medium two, restarting at 600), then 1200 again (medium three). Kilobytes are cut off per
// file before they are added: three times 600 gives 0, not 1800 / 1024 = 1.
TEST(Order, VolumeRule)
{
    test::ScratchDir dir;
    struct Case { std::vector<qint64> pictures; std::vector<qint64> discFiles; bool cdOnly; int volumes; qint64 kb; };
    const Case cases[] = {
        {{100}, {}, false, 1, 0},
        {{999}, {}, false, 1, 0},
        {{1000}, {}, false, 2, 0},              // fills the medium exactly
        {{2500}, {}, false, 2, 2},              // larger than the medium: counted in a new one
        {{600, 600, 600}, {}, false, 3, 0},
        {{600, 300, 99}, {}, false, 1, 0},
        {{600}, {300, 200}, true, 2, 0},        // disc files continue the running sum
        {{600}, {300, 200}, false, 1, 0},       // ... only for a whole-disc order
        {{2048, 2048}, {}, false, 3, 4},
    };
    // Runs on through the cases because they share one scratch directory; no two lines get the
    // same file.
    int n = 0;
    for (const auto &c : cases) {
        TAuftrag order;
        order.CdOnly = c.cdOnly;
        for (qint64 size : c.pictures) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Directory = dir.path();
            line->Filename = QString("p%1").arg(n++);
            SparseFile(dir, line->Filename, size);
            order.AddPosition(std::move(line));
        }
        // With CdOnly set, 600 + 300 stays at 900, and the next 200 make 1100 and open medium two.
        for (qint64 size : c.discFiles) {
            auto line = std::make_unique<TAuftragPositionCdFile>();
            line->Directory = dir.path();
            line->FileName = QString("f%1").arg(n++);
            SparseFile(dir, line->FileName, size);
            order.AddPosition(std::move(line));
        }
        order.CountVolumes(1000);
        // c refers into cases, so the pointer difference is the index of the case.
        EXPECT_EQ(order.Volumes, c.volumes) << "case " << (&c - cases);
        EXPECT_EQ(order.TotalKB, c.kb) << "case " << (&c - cases);
    }
}

// Sizes and sums need 64 bits: one file of 3 GB is beyond a signed 32-bit number, and both
// together, 6442450944 bytes, are beyond an unsigned one.
TEST(Order, VolumesBeyondFourGigabytes)
{
    test::ScratchDir dir;
    const qint64 gb = qint64(1024) * 1024 * 1024;
    TAuftrag order;
    for (const char *name : {"a.tif", "b.tif"}) {
        auto line = std::make_unique<TAuftragPositionBild>();
        SparseFile(dir, name, 3 * gb);
        line->Directory = dir.path();
        line->Filename = name;
        order.AddPosition(std::move(line));
    }
    // The cast comes first so the product is computed in 64 bits; as int it would overflow. The
    // first file, 3221225472 bytes, fits, and the second takes the sum past the capacity.
    order.CountVolumes(qint64(4700) * 1000 * 1000); // a DVD
    EXPECT_EQ(order.Volumes, 2);
    EXPECT_EQ(order.TotalKB, 6 * 1024 * 1024);
    // Volumes is counted anew: 6 GB stay below 8 GB, so the 2 from the previous call does not
    // linger.
    order.CountVolumes(8 * gb);
    EXPECT_EQ(order.Volumes, 1);
}

// A picture whose file is absent stops the count with an exception instead of passing as zero
// bytes.
TEST(Order, MissingPictureFileRaises)
{
    TAuftrag order;
    auto line = std::make_unique<TAuftragPositionBild>();
    line->Directory = "/nonexistent";
    line->Filename = "x.jpg";
    order.AddPosition(std::move(line));
    EXPECT_THROW(order.CountVolumes(1000), Exception);
}

TEST(Order, ChangeListenersInAttachOrder)
{
    TAuftrag order;
    QStringList calls;
    const int first = order.AttachChanged([&] { calls << "first"; });
    // Declared ahead of the call because the handler captures it by reference. The handler first
    // runs in NotifyChanged, when the id has been assigned.
    int second = 0;
    second = order.AttachChanged([&] {
        calls << "second";
        order.DetachChanged(second); // a handler may detach itself
    });
    AddBild(order, "110");
    EXPECT_TRUE(calls.isEmpty()); // the order model never notifies by itself
    order.NotifyChanged();
    // The second handler detached itself during the round before, so this round reaches the first
    // one alone.
    order.NotifyChanged();
    EXPECT_EQ(calls, QStringList({"first", "second", "first"}));
    order.DetachChanged(first);
    order.NotifyChanged();
    EXPECT_EQ(calls.size(), 3);
}

}  // namespace tst_order
