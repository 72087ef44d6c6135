// The directory export: folder and file names by mode, the package, failures
// that never touch an earlier export, and a read-only export drive.
#include "records_fixture.h"

#include "business/order/uauftraguploadposition.h"
#include "business/transfer/uauftragdirectoryexporter.h"
#include "business/settings/uusersettings.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/platform/udrive.h"
#include "system/platform/umounttable.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace tst_directoryexport {

using namespace pelvaro;
using namespace pelvaro::test;

class DirectoryExportTest : public RecordsTest
{
protected:
    void SetUp() override
    {
        // Must come first: it creates the settings instance that the next lines change.
        RecordsTest::SetUp();
        auto &d = TApplicationSettings::Instance().UserSettings().DirectoryExport;
        d.Directory = ExportDir();
        d.Encryption = false;
        d.ImageUploadOptimization = false;
        d.DirectorySelection = dsOrderData;
    }
    void TearDown() override
    {
        // The source is global. A read-only table left in place would make exports in later tests
        // fail too.
        TDrive::SetMountTableSource(nullptr);
        RecordsTest::TearDown();
    }

    QString ExportDir() const { return m_station.scratch() + QStringLiteral("/export"); }

    // Puts sameImageLines lines on the first image, with quantities 1, 2, 3 and so on, and then
    // one line on the second. The names carry a four-digit prefix, which the export shortens:
    // "0001-IMG_1.jpg" is delivered as "1-IMG_1.jpg".
    void Order(TAuftrag &a, int sameImageLines = 1)
    {
        FillCustomer(a);
        for (int i = 0; i < sameImageLines; ++i)
            AddBild(a, "0001-IMG_1.jpg", i + 1);
        AddBild(a, "0002-IMG_2.jpg");
    }

    // Runs the export in this thread; the codes reported.
    std::vector<int> Export(TAuftrag &a, int auftragNr, int haendlerNr, std::function<void(TAuftragDirectoryExporter &)> hook = {})
    {
        TAuftragDirectoryExporter exporter(a, QString(), auftragNr, haendlerNr);
        std::vector<int> codes;
        exporter.OnStatus = [&](TAuftragDirectoryExporter &e) {
            codes.push_back(e.Status);
            m_lastText = e.StatusText;
            if (hook)
                hook(e);
        };
        // Calling Execute directly, without start, runs the export to its end right here, so the
        // codes are complete on return and no event loop is needed.
        exporter.Execute();
        m_folder = exporter.FolderName;
        return codes;
    }

    QStringList Files(const QString &folder) const
    {
        // Hidden files are listed too, so a stray temporary file would break the exact
        // comparisons.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QStringList Hidden() const
    {
        return QDir(ExportDir()).entryList({".*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Text of the latest status, overwritten at each report; after Export it belongs to the final
    // code. Tests that use an exporter of their own do not fill it.
    QString m_lastText;
    QString m_folder;
};

TEST_F(DirectoryExportTest, FolderAndFileNamesByModeAndEncryption)
{
    struct Case
    {
        const char *name;
        int haendler, auftrag;
        bool encryption;
        QStringList files;
    };
    // Given numbers name the folder and the description file, 4711.815; two zeros give the date
    // folder and "auftrag" instead. Encryption changes only the description's ending. The second
    // case reuses the first one's folder, so its exact list also shows that the earlier
    // 4711.815.dsc is gone.
    const std::vector<Case> cases = {
        {"dealer and order", 4711, 815, false, {"1-IMG_1.jpg", "2-IMG_2.jpg", "4711.815.dsc", "auftrag.mzq"}},
        {"zipped description", 4711, 815, true, {"1-IMG_1.jpg", "2-IMG_2.jpg", "4711.815.zip", "auftrag.mzq"}},
        {"automatic", 0, 0, false, {"1-IMG_1.jpg", "2-IMG_2.jpg", "auftrag.dsc", "auftrag.mzq"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TApplicationSettings::Instance().UserSettings().DirectoryExport.Encryption = c.encryption;
        TAuftrag a;
        Order(a);
        // The two 3s are the copies, one per image, and the closing 5 is esDone.
        EXPECT_EQ(Export(a, c.auftrag, c.haendler), (std::vector<int>{0, 1, 3, 3, 4, 5}));
        const QString expectedFolder = c.haendler ? QStringLiteral("4711.815") : QStringLiteral("20260314101530");
        EXPECT_EQ(m_folder, expectedFolder);
        EXPECT_EQ(Files(ExportDir() + u'/' + m_folder), c.files);
        EXPECT_EQ(a.ExportMediumDirectory, expectedFolder);
        if (!c.haendler) {
            EXPECT_EQ(a.ArchivId, expectedFolder); // the date folder names the archive id
        }
        EXPECT_TRUE(Hidden().isEmpty());
        if (c.haendler && !c.encryption) {
            // the typed dealer number reaches the header, the settings' dealer stays
            QFile dsc(ExportDir() + "/4711.815/4711.815.dsc");
            ASSERT_TRUE(dsc.open(QIODevice::ReadOnly));
            EXPECT_TRUE(dsc.readAll().contains("Filiale:4711"));
            // The typed number is used for this export only and must not be written back into the
            // settings.
            EXPECT_NE(TApplicationSettings::Instance().UserSettings().Haendler().Id, 4711);
        }
    }
}

TEST_F(DirectoryExportTest, ThreeLinesOnOneImageGiveOneFileAndOnePosition)
{
    TAuftrag a;
    // Four lines in all, three of them on the first image.
    Order(a, 3);
    Export(a, 815, 4711);
    EXPECT_EQ(Files(ExportDir() + "/4711.815"), (QStringList{"1-IMG_1.jpg", "2-IMG_2.jpg", "4711.815.dsc", "auftrag.mzq"}));
    ScratchDir out;
    ASSERT_TRUE(Run("unzip", {"-q", "-P", kTestExportPassword, ExportDir() + "/4711.815/auftrag.mzq", "-d", out.path()}));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(out.file("filedata.xml").toUtf8().constData()));
    const pugi::xml_node first = doc.child("uploaddata").child("position");
    EXPECT_STREQ(first.child_value("uploadFilename"), "1-IMG_1.jpg");
    int names = 0;
    // The three lines are not lost by sharing a file: the package's list names each of them under
    // the single position.
    for (pugi::xml_node n = first.child("orderFilenames").child("filename"); n; n = n.next_sibling("filename"))
        ++names;
    EXPECT_EQ(names, 3);
}

TEST_F(DirectoryExportTest, FailuresAndCancelLeaveAnEarlierExportAsItWas)
{
    TAuftrag a;
    Order(a);
    Export(a, 815, 4711);
    const QString earlier = ExportDir() + "/4711.815/2-IMG_2.jpg";
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed so that the later open goes by name again and reads whatever file then stands at this
    // path.
    f.close();

    // cancelled while copying
    TAuftrag b;
    Order(b);
    // Different bytes from here on, so even a partly replaced export would show in the final
    // comparison.
    Picture("0002-IMG_2.jpg", "changed picture");
    // The hook runs inside the status report, so the cancel arrives when the first copy is
    // announced, after the export has begun its work.
    std::vector<int> codes = Export(b, 815, 4711, [](TAuftragDirectoryExporter &e) {
        if (e.Status == TAuftragDirectoryExporter::esCopy)
            e.Cancel();
    });
    EXPECT_EQ(codes.back(), TAuftragDirectoryExporter::esAborted);

    // a missing image
    QFile::remove(WorkDir() + "/0002-IMG_2.jpg");
    // The same order object is used after the cancelled run; this time its second image cannot be
    // read.
    codes = Export(b, 815, 4711);
    EXPECT_EQ(codes.back(), TAuftragDirectoryExporter::esFailed);
    EXPECT_FALSE(m_lastText.isEmpty());

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(Hidden().isEmpty()) << Hidden().join(' ').toStdString();
}

TEST_F(DirectoryExportTest, AnImageThatIsNoLongerWhatItsChecksumSaysFailsTheExport)
{
    // Either the checksum came with the line (the import), or the export read the
    // file for it; the image changes before it is copied.
    for (const bool checksumFromImport : {true, false}) {
        SCOPED_TRACE(checksumFromImport ? "checksum from the import" : "checksum read by the export");
        // Puts the chosen picture back for each round, as the round before has left a different
        // one in its place.
        Picture("0002-IMG_2.jpg", "the picture the customer chose");
        TAuftrag a;
        Order(a);
        if (checksumFromImport) {
            // Stores the checksum in the lines first; the file is swapped only afterwards, so the
            // two no longer agree when the export starts.
            for (TAuftragPositionBild *line : a.GetBildPositionen())
                line->CalcMd5();
            Picture("0002-IMG_2.jpg", "a different picture");
        }
        const std::vector<int> codes = Export(a, 815, 4711, [&](TAuftragDirectoryExporter &e) {
            // At esFolder the export has already read its checksum but copied nothing yet, so a
            // swap at this point falls exactly between the two.
            if (e.Status == TAuftragDirectoryExporter::esFolder && !checksumFromImport)
                Picture("0002-IMG_2.jpg", "a different picture");
        });
        EXPECT_EQ(codes.back(), TAuftragDirectoryExporter::esFailed);
        EXPECT_TRUE(m_lastText.contains(TCheckedFileCopy::MismatchText())) << m_lastText.toStdString();
        // There was no earlier export here, so a failed one must not leave a finished folder under
        // the final name.
        EXPECT_FALSE(QFileInfo::exists(ExportDir() + "/4711.815"));
        EXPECT_TRUE(Hidden().isEmpty()) << Hidden().join(' ').toStdString();
    }
}

TEST_F(DirectoryExportTest, AReadOnlyExportDriveFailsWithTheDriveMessage)
{
    QDir().mkpath(ExportDir());
    // A file that is already there makes the last check meaningful: the listing must show it and
    // nothing else.
    QFile marker(ExportDir() + "/liesmich.txt");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString dir = ExportDir();
    // Describes the export folder as a mount of its own with the option ro, below a writable root.
    // The real folder stays writable, so the failure comes from the exporter reading this table.
    // The lambda holds a copy of the path and does not depend on the local variable.
    TDrive::SetMountTableSource([dir] {
        return TMountTable::Parse(QStringLiteral("1 0 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                                 "200 1 8:2 / %1 ro,relatime - vfat /dev/sdb1 ro\n")
                                      .arg(dir)
                                      .toUtf8());
    });
    TAuftrag a;
    Order(a);
    const std::vector<int> codes = Export(a, 815, 4711);
    EXPECT_EQ(codes.back(), TAuftragDirectoryExporter::esFailed);
    EXPECT_TRUE(m_lastText.endsWith("ist schreibgeschützt.")) << m_lastText.toStdString();
    EXPECT_EQ(QDir(ExportDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"liesmich.txt"});
}

TEST_F(DirectoryExportTest, RunsAsAThreadReportingOnTheCreatingThread)
{
    TAuftrag a;
    Order(a);
    TAuftragDirectoryExporter exporter(a, QString(), 815, 4711);
    std::vector<int> codes;
    bool onCreatingThread = true;
    exporter.OnStatus = [&](TAuftragDirectoryExporter &e) {
        codes.push_back(e.Status);
        onCreatingThread = onCreatingThread && QThread::currentThread() == qApp->thread();
    };
    QEventLoop loop;
    // Connected before start, so a very short run cannot finish unnoticed and leave the loop
    // waiting forever.
    QObject::connect(&exporter, &QThread::finished, &loop, &QEventLoop::quit);
    exporter.start();
    // The reports reach the creating thread through its event loop, so it has to run while the
    // export works.
    loop.exec();
    EXPECT_TRUE(exporter.Finished);
    EXPECT_TRUE(onCreatingThread);
    // The closing report must have been delivered by the time the loop ends, not be left waiting
    // in the queue.
    EXPECT_EQ(codes.back(), TAuftragDirectoryExporter::esDone);
}

namespace {

// The hidden folder an export is writing (while it runs).
QString WritingFolder(const QString &exportDir)
{
    // Matches names such as ".4711.815.part1a2b3c". With none or several matches the result is
    // empty, since the folder being written would not be clear.
    const QStringList hidden = QDir(exportDir).entryList({".*.part*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    return hidden.size() == 1 ? exportDir + u'/' + hidden.first() : QString();
}

// Two paths with the same inode on one file system are the same file, not two equal copies.
// Returns 0 if the path cannot be read.
ino_t Inode(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Empty if the file cannot be opened, so compare only with content known not to be empty.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(DirectoryExportTest, EachFailureKindShowsItsGermanTextAndLeavesNoHiddenFolder)
{
    // Each failure strikes while the second image is copied.
    const struct
    {
        const char *name;
        TAuftragDirectoryExporter::TFailure kind;
        // Receives the hidden folder being written and spoils the second image there. Writing
        // through a link to /dev/full fails as on a full disk, a folder in the file's place cannot
        // be opened for writing, and renaming the export folder takes the target away altogether.
        std::function<void(const QString &folder)> strike;
    } cases[] = {
        {"disk full", TAuftragDirectoryExporter::efDiskFull,
         [](const QString &folder) { QFile::link(QStringLiteral("/dev/full"), folder + "/2-IMG_2.jpg"); }},
        {"read-only", TAuftragDirectoryExporter::efReadOnly,
         [this](const QString &folder) {
             // The table alone says read-only; the blocked file below supplies the write error
             // that makes the exporter look for a cause.
             const QString dir = ExportDir();
             TDrive::SetMountTableSource([dir] {
                 return TMountTable::Parse(QStringLiteral("1 0 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                                          "200 1 8:2 / %1 ro,relatime - vfat /dev/sdb1 ro\n")
                                               .arg(dir)
                                               .toUtf8());
             });
             QDir().mkpath(folder + "/2-IMG_2.jpg"); // the write fails
         }},
        {"medium removed", TAuftragDirectoryExporter::efMediumGone,
         [this](const QString &) { QDir().rename(ExportDir(), ExportDir() + ".weg"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAuftrag a;
        Order(a);
        int copies = 0;
        TAuftragDirectoryExporter exporter(a, QString(), 815, 4711);
        std::vector<int> codes;
        exporter.OnStatus = [&](TAuftragDirectoryExporter &e) {
            codes.push_back(e.Status);
            // The counter goes up only at esCopy, because the left side is tested first. At the
            // second one the first image is already written, so there is something to clean up.
            if (e.Status == TAuftragDirectoryExporter::esCopy && ++copies == 2) {
                const QString folder = WritingFolder(ExportDir());
                ASSERT_FALSE(folder.isEmpty());
                c.strike(folder);
            }
        };
        exporter.Execute();
        // Back to the real table before the checks, so that the next case does not inherit a
        // read-only drive.
        TDrive::SetMountTableSource(nullptr);
        ASSERT_EQ(codes.back(), TAuftragDirectoryExporter::esFailed);
        EXPECT_EQ(exporter.Failure, c.kind) << exporter.FailureDetail.toStdString();
        EXPECT_EQ(exporter.StatusText, TAuftragDirectoryExporter::FailureText(c.kind));
        // The text shown to the user carries no path; particulars go to FailureDetail, which must
        // not be empty.
        EXPECT_FALSE(exporter.StatusText.contains(u'/'));
        EXPECT_FALSE(exporter.FailureDetail.isEmpty());
        if (QFileInfo::exists(ExportDir() + ".weg")) {
            // The medium comes back with what the failed export had written: the
            // next export removes it.
            QDir(ExportDir()).removeRecursively();
            // The folder has to be free before this, as QDir::rename does not replace an existing
            // one.
            QDir().rename(ExportDir() + ".weg", ExportDir());
            // The failed export could not remove its hidden folder while the medium was away, so
            // it is still there.
            EXPECT_FALSE(Hidden().isEmpty());
            TAuftrag b;
            Order(b);
            EXPECT_EQ(Export(b, 815, 4711).back(), TAuftragDirectoryExporter::esDone);
        }
        EXPECT_TRUE(Hidden().isEmpty()) << Hidden().join(' ').toStdString();
        // Each case starts without an export folder, so no earlier images can be taken over.
        QDir(ExportDir()).removeRecursively();
    }
    // A failure the exporter's checks name is shown as they word it.
    TApplicationSettings::Instance().UserSettings().DirectoryExport.Directory.clear();
    TAuftrag a;
    Order(a);
    EXPECT_EQ(Export(a, 815, 4711).back(), TAuftragDirectoryExporter::esFailed);
    EXPECT_EQ(m_lastText, QStringLiteral("Kein Exportverzeichnis definiert."));
}

TEST_F(DirectoryExportTest, LeftoversOfTheStationsNamingGoAtTheNextExport)
{
    // The first three names are a dot, the station's numbers or date, and ".part" or ".old" with a
    // suffix; they go even if they belong to another order, like 4711.814. The others stay:
    // ".eigenes" has no such ending, ".sicherung.old12" no number, and "kunde.part12" no leading
    // dot.
    for (const char *name : {".4711.815.part1a2b3c/1-IMG_1.jpg", ".4711.814.old9f/2-IMG_2.jpg",
                             ".20260314101530.part7/3-IMG_3.jpg", ".eigenes/a.txt", ".sicherung.old12/c.txt",
                             "kunde.part12/b.txt"})
    {
        const QString path = ExportDir() + u'/' + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TAuftrag a;
    Order(a);
    EXPECT_EQ(Export(a, 815, 4711).back(), TAuftragDirectoryExporter::esDone);
    EXPECT_EQ(QDir(ExportDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".eigenes", ".sicherung.old12", "4711.815", "kunde.part12"}));
}

TEST_F(DirectoryExportTest, ARepeatOfTheSameOrderTakesOverTheEarlierImagesInsteadOfCopying)
{
    TAuftrag a;
    Order(a);
    // The plain first run provides the images that the later runs can take over.
    ASSERT_EQ(Export(a, 815, 4711).back(), TAuftragDirectoryExporter::esDone);
    const QString folder = ExportDir() + "/4711.815/";
    const QByteArray first = Bytes(WorkDir() + "/0001-IMG_1.jpg");
    const QByteArray second = Bytes(WorkDir() + "/0002-IMG_2.jpg");

    // No room for a second copy of any image: every copy written would fail.
    const auto noRoom = [this](TAuftragDirectoryExporter &e) {
        // The status text starts with the image's name. For "0002-IMG_2.jpg" the first four
        // characters become the number 2 and the rest is "-IMG_2.jpg", which gives "2-IMG_2.jpg".
        if (e.Status == TAuftragDirectoryExporter::esCopy) {
            // "0002-IMG_2.jpg" is delivered as "2-IMG_2.jpg".
            const QString target = QString::number(e.StatusText.left(4).toInt()) + e.StatusText.mid(4);
            // Sits in the hidden folder under the name about to be written, so any bytes written
            // through it fail for lack of space.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), WritingFolder(ExportDir()) + u'/' + target));
        }
    };
    TAuftrag repeat;
    Order(repeat);
    ASSERT_EQ(Export(repeat, 815, 4711, noRoom).back(), TAuftragDirectoryExporter::esDone) << m_lastText.toStdString();
    // Equal bytes also show that the real image stands here, not the link planted by the hook.
    EXPECT_EQ(Bytes(folder + "1-IMG_1.jpg"), first);
    EXPECT_EQ(Bytes(folder + "2-IMG_2.jpg"), second);
    EXPECT_TRUE(Hidden().isEmpty()) << Hidden().join(' ').toStdString();

    // Where links are possible the earlier file itself is the new one's.
    const ino_t inode = Inode(folder + "1-IMG_1.jpg");
    TAuftrag again;
    Order(again);
    // No hook this time, so copying would succeed as well; only the inode tells whether the file
    // was taken over.
    ASSERT_EQ(Export(again, 815, 4711).back(), TAuftragDirectoryExporter::esDone);
    EXPECT_EQ(Inode(folder + "1-IMG_1.jpg"), inode);

    // A changed image is copied; without room that fails, and the earlier export stays whole.
    Picture("0002-IMG_2.jpg", "another picture");
    TAuftrag changed;
    Order(changed);
    // The first image is unchanged and needs no copy. The second differs from the delivered one,
    // so it is written anew and meets /dev/full.
    EXPECT_EQ(Export(changed, 815, 4711, noRoom).back(), TAuftragDirectoryExporter::esFailed);
    EXPECT_EQ(m_lastText, TAuftragDirectoryExporter::FailureText(TAuftragDirectoryExporter::efDiskFull));
    EXPECT_EQ(Bytes(folder + "1-IMG_1.jpg"), first);
    // Still the picture from before the change, as read at the start of the test.
    EXPECT_EQ(Bytes(folder + "2-IMG_2.jpg"), second);
    EXPECT_TRUE(Hidden().isEmpty()) << Hidden().join(' ').toStdString();
}

}  // namespace tst_directoryexport
