// The order archive: export, import, finding an archive, with zip and unzip as
// independent tools.
#include "records_fixture.h"

#include "business/records/uauftragarchivcrawler.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragimporter.h"
#include "business/records/uauftragxmlwriter.h"
#include "system/files/uziparchive.h"

namespace tst_archive {

using namespace pelvaro;
using namespace pelvaro::test;

class ArchiveTest : public RecordsTest
{
protected:
    // An order with two pictures (one used by two lines) and a free-text line.
    void MakeOrder(TAuftrag &a, const QString &customer = QStringLiteral("Erika Meier"))
    {
        // Three picture lines on two files, plus one line without a file and with a negative
        // price. The tests count on this: three pictures after an import, but only two picture
        // entries in the zip.
        FillCustomer(a, customer);
        AddBild(a, "IMG_1.jpg", 2);
        AddBild(a, "IMG_2.jpg", 1);
        AddBild(a, "IMG_1.jpg", 1);
        AddPlain(a, "999", -1);
    }

    // Archives the order and builds the zip's path from the ArchivId the exporter has put into it.
    // If the export throws, the exception passes through and no path is returned.
    QString Export(TAuftrag &a, std::vector<int> *progress = nullptr)
    {
        TAuftragExporter exporter;
        exporter.Export(a, ArchivDir(), true, [progress](TAuftragExporter &e) {
            if (progress)
                progress->push_back(e.Progress);
        });
        return ArchivDir() + u'/' + a.ArchivId + u'/' + a.ArchivId + QStringLiteral(".zip");
    }

    QStringList UnzipList(const QString &zip) const
    {
        QByteArray out;
        // -Z1 prints bare entry names, one per line in archive order, and needs no password
        // because zip encryption leaves the names readable.
        EXPECT_TRUE(Run("unzip", {"-Z1", zip}, &out));
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }
};

// The picture used by two lines is packed once, so four order lines give three entries: two
// pictures, then the order file. Progress counts them as 1, 2, 3.
TEST_F(ArchiveTest, ExportWritesAnArchiveThatUnzipOpens)
{
    TAuftrag a;
    MakeOrder(a);
    std::vector<int> progress;
    const QString zip = Export(a, &progress);
    EXPECT_EQ(a.ArchivId, "20260314101530");
    EXPECT_EQ(UnzipList(zip), (QStringList{"IMG_1.jpg", "IMG_2.jpg", "auftrag.xml"}));
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));

    ScratchDir out;
    // Unpacking with a separate tool and the test password shows that the archive does not depend
    // on the program's own reader.
    ASSERT_TRUE(Run("unzip", {"-q", "-P", kTestExportPassword, zip, "-d", out.path()}));
    QFile img(out.file("IMG_2.jpg"));
    ASSERT_TRUE(img.open(QIODevice::ReadOnly));
    EXPECT_EQ(img.readAll(), QByteArray("picture IMG_2.jpg"));
    QFile xml(out.file("auftrag.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("<archivid>20260314101530</archivid>"));
    // no order file is left in the temp folder
    EXPECT_FALSE(QFileInfo::exists(TempDir() + "auftrag.xml"));
}

TEST_F(ArchiveTest, ArchivingTwiceFailsAndLeavesTheFirstArchive)
{
    TAuftrag a;
    MakeOrder(a);
    const QString zip = Export(a);
    const QByteArray before = [&] { QFile f(zip); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // One minute later the clock would give a new id, 20260314101630, so the refusal can only come
    // from the id the order already carries.
    m_now = m_now.addSecs(60);
    try {
        Export(a);
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), "Auftrag already has ArchivId 20260314101530");
    }
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // One folder means the refused attempt did not leave an empty folder for the later time
    // either.
    EXPECT_EQ(QDir(ArchivDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ArchiveTest, AFailedExportRemovesItsFolderAndGivesTheIdBack)
{
    TAuftrag a;
    MakeOrder(a);
    // The order still names this file, so the export fails on a picture it cannot read.
    QFile::remove(WorkDir() + "/IMG_2.jpg");
    EXPECT_ANY_THROW(Export(a));
    EXPECT_TRUE(a.ArchivId.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ArchivDir() + "/20260314101530"));
    // With the picture back, the same order object is exported again. That works only because the
    // failure cleared its ArchivId; otherwise the retry would be refused as already archived. The
    // clock has not moved, so the id is the same one.
    Picture("IMG_2.jpg");
    Export(a); // a retry succeeds
    EXPECT_EQ(a.ArchivId, "20260314101530");
}

// A second order archived in the same second (a copy kept queued and the
// order after it) takes the next free second; the other archive stays.
TEST_F(ArchiveTest, AnExistingZipOfTheSameSecondIsNotOverwritten)
{
    // Takes the place of an archive made at 10:15:30, the very second m_now stands at.
    QDir().mkpath(ArchivDir() + "/20260314101530");
    QFile other(ArchivDir() + "/20260314101530/20260314101530.zip");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("other");
    other.close();
    TAuftrag a;
    MakeOrder(a);
    Export(a);
    // Second 30 is taken, so the id goes on to 31 although the clock stands still.
    EXPECT_EQ(a.ArchivId.toStdString(), "20260314101531");
    EXPECT_TRUE(QFileInfo::exists(ArchivDir() + "/20260314101531/20260314101531.zip"));
    QFile check(other.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("other"));
}

TEST_F(ArchiveTest, ImportRestoresTheOrderWithItsPicturesInTheTempFolder)
{
    TAuftrag a;
    MakeOrder(a);
    a.AuftragId = "4711";
    const QString zip = Export(a);

    TAuftrag back;
    std::vector<int> progress;
    // Progress is a rounded percentage here, not a count as in the export: three steps give 33.3,
    // 66.7 and 100, reported as 33, 67 and 100.
    TAuftragImporter().Import(zip, back, [&](TAuftragImporter &i) { progress.push_back(i.Progress); });
    EXPECT_EQ(back.AuftragId, "4711");
    EXPECT_EQ(back.ArchivId, a.ArchivId);
    ASSERT_EQ(back.GetBildCount(), 3);
    for (const TAuftragPositionBild *b : back.GetBildPositionen()) {
        // The line must point at the unpacked copy, not at the working folder it was archived
        // from, where the picture still exists in this test.
        EXPECT_EQ(b->Directory, TempDir());
        EXPECT_TRUE(QFileInfo::exists(b->GetFileName())) << b->GetFileName().toStdString();
        EXPECT_NE(b->CopyState, TAuftragPositionBild::CopyOnMedium);
    }
    EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));
    EXPECT_FALSE(QFileInfo::exists(TempDir() + "auftrag.xml"));
}

TEST_F(ArchiveTest, AnArchiveMadeWithTheZipToolImports)
{
    TAuftrag a;
    MakeOrder(a);
    // No exporter runs here, so the id is set by hand to match the folder and zip name used below.
    a.ArchivId = "20250101000000";
    ScratchDir src;
    TAuftragXmlWriter().Write(a, src.file("auftrag.xml"));
    const QString zip = ArchivDir() + "/20250101000000/20250101000000.zip";
    QDir().mkpath(ArchivDir() + "/20250101000000");
    // -j drops the folder part of each path, so the entries carry bare names as in an exported
    // archive.
    ASSERT_TRUE(Run("zip", {"-q", "-j", "-P", kTestExportPassword, zip, WorkDir() + "/IMG_1.jpg",
                            WorkDir() + "/IMG_2.jpg", src.file("auftrag.xml")}));
    TAuftrag back;
    TAuftragImporter().Import(zip, back);
    EXPECT_EQ(back.GetBildCount(), 3);
    EXPECT_EQ(back.Kunde().Name, "Erika Meier");
}

TEST_F(ArchiveTest, ImportErrors)
{
    TAuftrag a;
    MakeOrder(a);
    const QString zip = Export(a);
    ScratchDir s;
    const QString noOrder = s.file("noorder.zip");
    WriteZipEntry(noOrder, "IMG_1.jpg", "x", kTestExportPassword, false);
    // Keeps only the first 40 bytes. A zip has its central directory at the end, so this file has
    // none. The block closes both files, which writes the bytes out before the import reads them.
    const QString truncated = s.file("truncated.zip");
    {
        QFile in(zip);
        in.open(QIODevice::ReadOnly);
        QFile out(truncated);
        out.open(QIODevice::WriteOnly);
        out.write(in.readAll().left(40));
    }
    struct Case
    {
        QString zip;
        QString error;
    };
    // Each case must throw. The empty text is contained in every message, so for the truncated zip
    // the wording is left open.
    for (const Case &c : std::vector<Case>{{s.file("none.zip"), "does not exist"},
                                           {noOrder, "Auftrag.xml is missing"},
                                           {truncated, ""}}) {
        SCOPED_TRACE(c.zip.toStdString());
        TAuftrag back;
        try {
            TAuftragImporter().Import(c.zip, back);
            ADD_FAILURE() << "no error";
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains(c.error)) << ChainText(e).toStdString();
        }
    }
}

TEST_F(ArchiveTest, AWholeDiscOrderKeepsItsDataDiscFiles)
{
    TAuftrag a;
    FillCustomer(a);
    a.CdOnly = true;
    AddBild(a, "IMG_1.jpg");
    QDir().mkpath(WorkDir() + "/medium/DOCS");
    // One file in a subfolder and one directly under medium, each holding "data " and its own
    // relative name, so the contents tell later which file was read.
    for (const char *name : {"DOCS/brief.txt", "liste.csv"}) {
        QFile f(WorkDir() + "/medium/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("data ") + name);
        auto line = std::make_unique<TAuftragPositionCdFile>();
        // Directory stops at the medium's root and FileName keeps the rest, "DOCS/brief.txt" for
        // example, so the subfolder is part of the name.
        line->Directory = WorkDir() + "/medium/";
        line->FileName = name;
        a.AddPosition(std::move(line));
    }
    const QString zip = Export(a);
    EXPECT_EQ(UnzipList(zip).last(), "auftrag.xml");

    TAuftrag back;
    TAuftragImporter().Import(zip, back);
    ASSERT_EQ(back.GetCdFileCount(), 2);
    QStringList contents;
    IAuftragPositionIteratorPtr it = back.GetCdFileIterator();
    // Opens each file through the path the imported line gives, so the line and the unpacked file
    // are checked together.
    while (it->HasNext()) {
        auto *file = it->NextAs<TAuftragPositionCdFile>();
        QFile f(file->GetFileName());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file->GetFileName().toStdString();
        contents << QString::fromUtf8(f.readAll());
        EXPECT_TRUE(file->GetFileName().startsWith(TempDir()));
    }
    // The order of the list counts too: the lines come back in the order they were added.
    EXPECT_EQ(contents, (QStringList{"data DOCS/brief.txt", "data liste.csv"}));
    EXPECT_EQ(back.GetBildCount(), 1);
}

TEST_F(ArchiveTest, CrawlerFindsByFolderUnopenedAndByLabNumber)
{
    TAuftrag first;
    MakeOrder(first);
    first.AuftragId = "900100";
    Export(first);
    // A day later the second order gets the id 20260315101530 and so a folder of its own.
    m_now = m_now.addDays(1);
    TAuftrag second;
    MakeOrder(second);
    second.AuftragId = "900200";
    const QString secondZip = Export(second);
    // junk beside them: a folder without zip and one with a damaged zip
    QDir().mkpath(ArchivDir() + "/00000000000000");
    QDir().mkpath(ArchivDir() + "/00000000000001");
    QFile junk(ArchivDir() + "/00000000000001/00000000000001.zip");
    junk.open(QIODevice::WriteOnly);
    junk.write("not a zip");
    junk.close();
    // a folder named by the id is taken without opening its (missing) zip
    QDir().mkpath(ArchivDir() + "/19990101000000");

    TAuftragArchivCrawler crawler(ArchivDir());
    crawler.Find("19990101000000");
    EXPECT_EQ(crawler.FileName, ArchivDir() + "/19990101000000/19990101000000.zip");

    std::vector<int> progress;
    // No folder is called 900200, so the number has to be found inside an archive, with the
    // damaged zip and the folder without one lying in the way.
    crawler.Find("900200", [&](TAuftragArchivCrawler &c) { progress.push_back(c.Progress); });
    EXPECT_EQ(crawler.FileName, secondZip);
    EXPECT_FALSE(progress.empty());

    // The same crawler is used again: a search without a match must clear the FileName left by the
    // hit before it.
    crawler.Find("900300");
    EXPECT_TRUE(crawler.FileName.isEmpty());
    // An empty number counts as no match, not as a match for the first archive.
    crawler.Find(QString());
    EXPECT_TRUE(crawler.FileName.isEmpty());
}

}  // namespace tst_archive
