// The article master file: load, reload on change, change notification, the
// rebuilding save, and readers on other threads.

#include "business/catalogue_fixture.h"
#include "business/log_capture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/catalogue/uartikelimporter.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/ufilestamp.h"
#include "system/uexception.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <thread>
#include <utility>

namespace tst_catalogue_master {

using namespace pelvaro;
using namespace pelvaro::test;

// Runs the article repository against a real archive that the tests replace, damage, remove or
// save while it is open. Fixture() supplies the XML, with every occurrence of one text exchanged
// when asked, and Write packs it under the name the repository reads. Lookups on the thread that
// opened the repository notice a changed file and reload it, while Snapshot() and lookups from
// other threads use the catalogue already loaded. Published catalogues stay as they are: a reload
// or an edit puts a new one in place, and m_notified counts the reloads that were announced.
QByteArray Fixture(const char *from = nullptr, const char *to = nullptr)
{
    QByteArray xml(kArtikelstammXml);
    if (from)
        xml.replace(from, to);
    return xml;
}

// Each test gets a new fixture object, so it starts with a complete archive and a notification
// count of zero.
class ArticleMaster : public ::testing::Test
{
protected:
    void SetUp() override { Write(Fixture()); }

    QString Archive() const { return m_dir.file("artikelstamm.zip"); }
    void Write(const QByteArray &xml) { PackEntry(Archive(), "artikelstamm.xml", xml); }

    std::unique_ptr<TArtikelRepository> Open()
    {
        auto repo = std::make_unique<TArtikelRepository>(m_dir.path() + '/');
        // Answers any id with an invented dealer, so these tests need no dealer directory.
        repo->SetHaendlerLookup([](std::int32_t id) -> std::optional<THaendler> {
            THaendler h;
            h.Id = id;
            h.Name = "Händler " + QString::number(id);
            return h;
        });
        repo->AfterConstruction();
        // Attached after the first load, so m_notified counts later reloads alone. Repositories
        // opened in the same test share the counter.
        repo->AttachChanged([this] { ++m_notified; });
        return repo;
    }

    TestKeys m_keys;
    ScratchDir m_dir;
    int m_notified = 0;
};

TEST_F(ArticleMaster, LoadsTheFile)
{
    auto repo = Open();
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.29);
    EXPECT_EQ(repo->GetGrundgebuehrArtikel()->Name, "Grundgebühr");
    EXPECT_EQ(repo->GetDefaultArtikel()->Number, "110");
    // An unknown article comes back as an empty one, whereas an unknown group is null.
    EXPECT_TRUE(repo->FindArtikel("4711")->IsEmpty());
    EXPECT_EQ(repo->FindProduktLinie("P")->Name, "Laborbilder");
    EXPECT_EQ(repo->FindGruppe("zz"), nullptr);
    // The dealer number 4711 in the file went through the lookup, which made the name from it.
    EXPECT_EQ(repo->GetKatalog()->Haendler.Name, "Händler 4711");
    EXPECT_EQ(TArtikelRepository::GetFreitextArtikelNr(), "999");
    EXPECT_EQ(TArtikelRepository::GetErsparnisArtikelNr(), "1003");
}

TEST_F(ArticleMaster, ReplacedFileChangesPricesAtNextLookupWithOneNotification)
{
    auto repo = Open();
    const TArtikelPtr before = repo->FindArtikel("110");
    EXPECT_DOUBLE_EQ(before->Price, 0.29);
    EXPECT_EQ(m_notified, 0);

    const std::shared_ptr<const TArtikelList> listBefore = repo->GetArtikelList();
    // Both edits go into a single Write, so one reload brings them in and one notification is due.
    Write(Fixture("<preis>0,29</preis>", "<preis>0,31</preis>").replace("<article name=\"Versand\"", "<article name=\"Porto\""));
    // The list read after the change is the new catalogue's.
    const std::shared_ptr<const TArtikelList> listAfter = repo->GetArtikelList();
    // GetArtikelList is the first access after the change, so it does the reload itself; the
    // lookups below find the file unchanged.
    ASSERT_EQ(listAfter->Count(), 7);
    EXPECT_EQ(listAfter->GetItem(6)->Name, "Porto");
    EXPECT_EQ(listBefore->GetItem(6)->Name, "Versand");
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.31);
    // One piece lies below the smallest tier, so this is the new base price.
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->PriceForQuantity(1), 0.31);
    EXPECT_EQ(m_notified, 1);
    // An article taken before the reload still reads its own catalogue.
    EXPECT_DOUBLE_EQ(before->Price, 0.29);
    // The tiers, too, are still those of the old catalogue, which the held pointer keeps alive.
    EXPECT_EQ(before->StaffelPreise().size(), 3u);
}

TEST_F(ArticleMaster, ReplacementThatDoesNotLoadKeepsTheOldPrices)
{
    LogCapture log;
    auto repo = Open();
    // write spoils the archive in one way; logged is the text that this must leave in the log
    // exactly once.
    struct Case { const char *name; std::function<void()> write; const char *logged; };
    // In the first case 0,99 is read before article 150 fails for having a width but no height.
    // The old price afterwards shows that a half-read catalogue is not published. Prices use a
    // decimal comma, which is why 0.99 is refused.
    const Case cases[] = {
        {"format error half way", [&] {
             // The first article reads fine with a new price, a later one is broken.
             Write(Fixture("<preis>0,29</preis>", "<preis>0,99</preis>")
                       .replace("<width>75</width>", "<width>75</width><breite/>")
                       .replace("<height>50</height>", ""));
         }, "Zu Artikel 150 wurde zwar eine Breite, aber keine Höhe eingegeben"},
        {"decimal point", [&] { Write(Fixture("<preis>0,29</preis>", "<preis>0.99</preis>")); },
         "'0.99' is not a valid floating point value"},
        {"damaged archive", [&] {
             // Opening for writing truncates the file, so only these bytes remain: the signature
             // of a zip entry followed by text. ASSERT_TRUE leaves just the lambda, not the test.
             QFile f(Archive());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("PK\x03\x04 this is no zip archive");
         }, "error in TArtikelRepository.Load@0"},
        {"wrong entry", [&] { PackEntry(Archive(), "config.xml", Fixture()); }, "artikelstamm.xml not found in zipfile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // This lookup finds the changed file, tries it, logs the failure and answers from the old
        // catalogue.
        EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.29);
        EXPECT_FALSE(repo->FindArtikel("150")->IsEmpty());
        EXPECT_EQ(repo->GetKatalog()->GetArtikelList().Count(), 7);
        // Three lookups have run by now but a single line is logged, so the failed file is
        // remembered and not read again.
        EXPECT_EQ(log.CountLines(QString::fromUtf8(c.logged)), 1);
        // Not tried again until the file changes.
        repo->FindArtikel("110");
        EXPECT_EQ(log.CountLines(QString::fromUtf8(c.logged)), 1);
    }
    EXPECT_EQ(m_notified, 0);

    // A failure does not block later files: the next good one is loaded and gives the first
    // notification.
    Write(Fixture("<preis>0,29</preis>", "<preis>0,33</preis>"));
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.33);
    EXPECT_EQ(m_notified, 1);
}

TEST_F(ArticleMaster, ExplicitLoadOfBrokenFileRaisesAndKeepsCatalogue)
{
    auto repo = Open();
    Write(Fixture("<cd>900</cd>", ""));
    try {
        // Unlike a lookup, which logs the failure and carries on, an explicit Load passes it to
        // the caller.
        repo->Load();
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "error in TArtikelRepository.Load@3");
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages().back().message, "Child cd not found");
    }
    // Snapshot() does not look at the file, so this reads what the failed Load left in place
    // without starting another attempt.
    EXPECT_DOUBLE_EQ(repo->Snapshot()->FindArtikel("110").Price, 0.29);
}

TEST_F(ArticleMaster, MissingFileIsNoErrorAndKeepsWhatWasLoaded)
{
    auto repo = Open();
    // A vanished archive is not taken for a change: the lookup goes on with the loaded catalogue.
    ASSERT_TRUE(QFile::remove(Archive()));
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.29);

    ScratchDir empty;
    TArtikelRepository fresh(empty.path() + '/');
    fresh.AfterConstruction();
    EXPECT_TRUE(fresh.FindArtikel("110")->IsEmpty());
    EXPECT_TRUE(fresh.GetDefaultArtikel()->IsEmpty());
    // With no file ever loaded, the stamp is "0" and lookups give empty articles.
    EXPECT_EQ(fresh.FileDate(), "0");
}

TEST_F(ArticleMaster, SaveKeepsWhatTheStationDoesNotOwnAndDoesNotReload)
{
    // A file with comments, foreign elements and an article element the loader does not read.
    Write(Fixture("<preis>3,9</preis>", "<preis>3,9</preis><lagerort>Regal 4</lagerort>"));
    auto repo = Open();

    // The published list may be in use by readers, so a copy is edited and then handed over as a
    // whole.
    TArtikelList list(repo->GetKatalog()->GetArtikelList());
    list.GetItem(0)->Price = 0.27;
    repo->SetArtikelList(std::move(list));
    // Clearing and adding one group replaces the group list, so group 11 must be missing from the
    // saved file.
    repo->ClearGruppen();
    repo->AddGruppe("10", "Bilder", true);
    repo->Save();

    // Save takes over the stamp of the file it has just written. Otherwise the next lookup would
    // take it for a foreign change, reload it and notify.
    EXPECT_EQ(repo->FileDate(), FileStamp(Archive()));
    EXPECT_DOUBLE_EQ(repo->FindArtikel("110")->Price, 0.27);
    EXPECT_EQ(m_notified, 0); // the station's own save does not reload

    const QByteArray saved = UnpackEntry(Archive(), "artikelstamm.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(saved.constData(), saved.size(), pugi::parse_default | pugi::parse_comments));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.attribute("version").value(), "7");
    EXPECT_STREQ(root.child_value("dealer"), "4711");
    EXPECT_STREQ(root.child("systemarticles").child_value("basefee"), "901");
    EXPECT_STREQ(root.child_value("foreign"), "lab data");
    EXPECT_TRUE(saved.contains("<!-- supplied by the lab -->"));
    // articles are written anew, with what the loader does not read kept
    EXPECT_TRUE(saved.contains("<lagerort>Regal 4</lagerort>"));
    // Two hits are the opening and the closing tag of one element, so it was kept once and not
    // doubled.
    EXPECT_EQ(saved.count("lagerort"), 2);
    EXPECT_EQ(std::distance(root.child("groups").begin(), root.child("groups").end()), 1);

    // Another station process reads the saved prices.
    auto other = Open();
    // This repository read nothing but the archive, so the price has come through the file and not
    // from the memory of the first one.
    EXPECT_DOUBLE_EQ(other->FindArtikel("110")->Price, 0.27);
    EXPECT_EQ(other->FindGruppe("11"), nullptr);
}

TEST_F(ArticleMaster, SaveWithoutFileFails)
{
    auto repo = Open();
    ASSERT_TRUE(QFile::remove(Archive()));
    try {
        // Save works from the file on disk to keep foreign content. Without that file it raises
        // and, as checked below, does not create a new one.
        repo->Save();
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "error in TArtikelRepository.Save");
    }
    EXPECT_FALSE(QFile::exists(Archive()));
}

TEST_F(ArticleMaster, OtherThreadsReadTheSnapshotAndNeverReload)
{
    auto repo = Open();
    // Leaves a change pending, so that a lookup on this thread would reload. The worker must still
    // get 0.29.
    Write(Fixture("<preis>0,29</preis>", "<preis>0,41</preis>"));

    double workerPrice = 0;
    std::thread worker([&] { workerPrice = repo->FindArtikel("110")->Price; });
    // Joining also makes the plain double readable here without a data race.
    worker.join();
    EXPECT_DOUBLE_EQ(workerPrice, 0.29);
    EXPECT_EQ(m_notified, 0);

    // Readers keep working on their snapshot while the user-interface thread reloads.
    const TArtikelKatalogPtr held = repo->Snapshot();
    // held was taken while the 0,41 file was still waiting, so it belongs to the first catalogue,
    // whose tier from 50 costs 0.25.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            const TArtikelPtr a = repo->FindArtikel("110");
            const double p = a->PriceForQuantity(60);
            // These are the two tier prices that the loop below alternates between; another value
            // would mean a reader saw a catalogue that was never written.
            if (p != 0.25 && p != 0.45) {
                ADD_FAILURE() << p;
            }
            ++reads;
        }
    });
    // Even rounds write 0,45 and odd ones 0,25, so neighbouring files differ and every CheckReload
    // has something to load. The first round overwrites the pending 0,41 file before it is read,
    // which makes 20 notifications and not 21.
    for (int i = 0; i < 20; ++i) {
        const QByteArray tier = QByteArray("<staffelpreis min=\"50\">") + (i % 2 ? "0,25" : "0,45");
        Write(Fixture("<staffelpreis min=\"50\">0,25", tier.constData()));
        repo->CheckReload();
    }
    // Waits until the reader has really worked, since the loop could finish before that thread
    // gets going.
    while (reads < 10)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_DOUBLE_EQ(held->FindArtikel("110").PriceForQuantity(60), 0.25);
    EXPECT_EQ(m_notified, 20);
}

namespace {

// A repository whose file is replaced after its bytes were read and before they
// are parsed, as a lab download landing during a load would.
class RacedRepository : public TArtikelRepository
{
public:
    using TArtikelRepository::TArtikelRepository;
    std::function<void()> onRead;
    void Upgrade(pugi::xml_document &doc, bool &changed) override
    {
        TArtikelRepository::Upgrade(doc, changed);
        // The hook is emptied before it is called, so it fires once. The reload that follows in
        // the test must not replace the file again.
        if (auto f = std::exchange(onRead, nullptr))
            f();
    }
};

} // namespace

TEST_F(ArticleMaster, AFileReplacedDuringALoadIsLoadedAtTheNextLookup)
{
    RacedRepository repo(m_dir.path() + '/');
    repo.SetHaendlerLookup([](std::int32_t id) -> std::optional<THaendler> {
        THaendler h;
        h.Id = id;
        return h;
    });
    // Has to be set before AfterConstruction, because that is the load to be disturbed.
    repo.onRead = [this] { Write(Fixture("<preis>0,29</preis>", "<preis>0,31</preis>")); };
    repo.AfterConstruction();
    // the load parsed the bytes it read: the old price
    EXPECT_DOUBLE_EQ(repo.Snapshot()->FindArtikel("110").Price, 0.29);
    // the stamp was taken before reading, so the replacement is seen
    EXPECT_NE(repo.FileDate(), FileStamp(Archive()));
    EXPECT_DOUBLE_EQ(repo.FindArtikel("110")->Price, 0.31);
    // The hook is spent by now, so this reload ends with a stamp that matches the file.
    EXPECT_EQ(repo.FileDate(), FileStamp(Archive()));
}

// OK in the configuration publishes an edited copy and saves it: what the load
// refused (an article, a promotion) stays in the file where it stood, as
// written; after an import replaced the list it is gone with the old list.
TEST_F(ArticleMaster, RefusedArticleAndPromotionStayInTheMasterAfterOk)
{
    const QByteArray refusedArticle = "<article name=\"Buch\" number=\"160\" active=\"True\" lab=\"x\">"
                                      "<preisPositionsInterval>-1</preisPositionsInterval></article>";
    const QByteArray refusedPromotion = "<aktionspreis interval=\"0\" type=\"percent\">5</aktionspreis>";
    // Puts the refused article directly before number 150; the order is checked again after
    // saving.
    QByteArray xml = Fixture("<article name=\"Poster 50x75\"", refusedArticle + "<article name=\"Poster 50x75\"");
    xml.replace("<aktionspreis interval=\"10\"", refusedPromotion + "<aktionspreis interval=\"10\"");
    Write(xml);
    auto repo = Open();
    // Refusal works on single elements: article 110 keeps its valid promotion, and number 160
    // merely reads as empty.
    ASSERT_FALSE(repo->GetKatalog()->FindArtikel("110").AktionsPreise().empty());
    ASSERT_TRUE(repo->GetKatalog()->FindArtikel("160").IsEmpty());

    // Unpacks with the separate settingspack tool, so the saved archive is read by another
    // process. The old output is removed first, or a failed second run could pass off the first
    // result as its own.
    const auto unpack = [&] {
        const QString out = m_dir.file("out.xml");
        QFile::remove(out);
        QProcess p;
        p.start(buildDir() + "/tools/settingspack/settingspack", {"unpack", "--keys", m_keys.path(), Archive(), out});
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };

    TArtikelKatalog copy(*repo->GetKatalog());
    // FindArtikel hands out const references, so the cast is needed to edit. The article is looked
    // up in the copy, not in the published catalogue.
    TArtikel *edited = const_cast<TArtikel *>(&copy.FindArtikel("111"));
    edited->Price = 0.4;
    repo->SetKatalog(copy);
    repo->Save();
    const QByteArray saved = unpack();
    // Prices are written with a comma and without padding zeros: 0.4 becomes 0,4.
    EXPECT_TRUE(saved.contains("<preis>0,4</preis>"));
    // Written back as it stood (the file is indented again on saving).
    const qsizetype at = saved.indexOf("<article name=\"Buch\" number=\"160\" active=\"True\" lab=\"x\">");
    // indexOf gives -1 when the text is missing, which would make the order checks below
    // meaningless.
    ASSERT_GE(at, 0) << saved.constData();
    EXPECT_LT(saved.indexOf("number=\"113\""), at); // where it stood: after 113, before 150
    EXPECT_GT(saved.indexOf("number=\"150\""), at);
    EXPECT_TRUE(saved.contains("<preisPositionsInterval>-1</preisPositionsInterval>"));
    EXPECT_TRUE(saved.contains(refusedPromotion)) << saved.constData();

    const QString import = m_dir.write("import.xml", "<x><groups/><articles><a number=\"110\" active=\"1\"/></articles></x>");
    TArtikelKatalog imported(*repo->GetKatalog());
    // The import works on a copy as well and replaces its article list; SetKatalog then publishes
    // the result.
    TArtikelImporter::Import(import, imported);
    repo->SetKatalog(imported);
    repo->Save();
    const QByteArray afterImport = unpack();
    EXPECT_FALSE(afterImport.contains("number=\"160\""));
    // Article 110 is in the import too, yet its refused promotion is gone: such remains go with
    // the old list, not with the number.
    EXPECT_FALSE(afterImport.contains("interval=\"0\""));
    EXPECT_TRUE(afterImport.contains("number=\"110\""));
}

}  // namespace tst_catalogue_master
