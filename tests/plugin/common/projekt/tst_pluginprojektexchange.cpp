// Exporting projects into encrypted archives and importing them on another
// station, archives from outside refused without a change to the saved
// projects, and a lab's project template imported as new projects.

#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/uziparchive.h"
#include "system/platform/ufreespace.h"
#include "system/uexception.h"

#include <QDir>
#include <QMap>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektexchange {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using Pages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;
using Import = TFrmPluginProjektLoadImportController;
using Export = TFrmPluginProjektLoadExportController;

const QString kPassword = QStringLiteral("e"); // the test keys' export password

// Each test plays one or two of these, a sender and a receiver, each with its own scratch folder,
// so nothing passes between them except the archive. The order of the fields matters: work is
// built from dir.path(), so dir has to be declared before it. Categories() hands out pointers into
// this object, so a station must outlive whatever still uses them.
struct Station
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work{dir.path()};
    TPluginProduktKategorie u, i, buch;

    Station()
    {
        u.Id = "u";
        u.Title = "Umschlag";
        u.Template = "tpl";
        // The inner part starts as a copy of the cover and thus shares its template; only Id and
        // Title differ. The book gets no template here and instead names the two parts it contains
        // by their ids.
        i = u;
        i.Id = "i";
        i.Title = "Inhalt";
        buch.Id = "buch";
        buch.Title = "Buch";
        buch.Contains = QStringList{"u", "i"};
    }
    std::vector<const TPluginProduktKategorie *> Categories() const { return {&buch, &u, &i}; }
    // Saves one project through the real save controller: a single page whose one image area shows
    // a freshly written picture. The id becomes the folder name in save and the start of the
    // description, so "p1" with the cover category gives the folder p1 and "p1 - Umschlag". The
    // image name is a parameter so that a test can tell two parts apart by their pictures.
    void SaveProject(const QString &id, const TPluginProduktKategorie *category, const QString &imageName = "a.jpg")
    {
        const QString image = ProjektWork::WriteImage(dir.path() + "/stick/" + id + "/" + imageName, 0x3366cc);
        Pages pages;
        pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(image, "media"), ProjektWork::SingleSide()));
        auto definition = work.LoadTemplate();
        TPluginProjektSaveController saver;
        saver.SaveDir = work.Save();
        saver.WorkingRootDir = work.Work();
        saver.Execute(*definition, category, pages, id, id + " - " + category->Title);
    }
    // Builds an import or export controller bound to this station's save folder. Every call gives
    // a new object, so flags and refusals of an earlier run cannot carry over; a test that keeps
    // one controller sees how it behaves when used again.
    template <typename T>
    std::unique_ptr<T> Controller() const
    {
        auto controller = std::make_unique<T>(QStringList{}, QStringList{}, Categories());
        controller->SaveDir = work.Save();
        return controller;
    }
    void WriteFile(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed assertion here leaves only this helper, not the test that called it, so such a
        // test runs on and fails later at its own checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The names come back sorted, so the order in which an archive was written does not matter.
// Expected lists must be sorted too: "20260101100000.env" stands before "p1/00.xml" because digits
// sort before letters.
QStringList EntryNames(const QString &archive)
{
    QStringList names;
    for (const TZipEntryInfo &entry : TZipArchive(archive, kPassword).Entries())
        names << entry.name;
    names.sort();
    return names;
}

} // namespace

TEST(PluginProjektExchange, AProjectAndACombinationTravelToAnotherStation)
{
    Station here;
    here.SaveProject("p1", &here.u);
    here.WriteFile(here.work.Save() + "/20260101100000.env",
                   "<projectEnvironment><description>Reise</description><produktKategorie>buch</produktKategorie><projects>"
                   "<project produktKategorie=\"u\" saveDir=\"p1\"/><project produktKategorie=\"i\" saveDir=\"\"/>"
                   "</projects></projectEnvironment>");
    const QString target = here.dir.path() + "/stick/reise.fbu";
    // Something already stands at the target, so the export has to replace a file and not merely
    // create one. Had the text stayed, listing the entries further down could not succeed.
    here.WriteFile(target, "an older export");
    auto exporter = here.Controller<Export>();
    std::vector<int> progress;
    exporter->OnProgress = [&](int p) { progress.push_back(p); };
    exporter->ExportEnvironment("20260101100000.env", target);
    EXPECT_EQ(exporter->Flags, 0);
    EXPECT_EQ(progress.back(), 100);
    // The part never saved is left out; the environment file travels at the root.
    EXPECT_EQ(EntryNames(target), (QStringList{"20260101100000.env", "p1/00.xml", "p1/a.jpg", "p1/config.zip"}));
    QByteArray out;
    ScratchDir unpacked;
    // A separate tool unpacks the archive, which shows that it is an ordinary password-protected
    // zip and not just something the program's own reader accepts.
    EXPECT_EQ(RunTool("unzip", {"-q", "-P", kPassword, target, "-d", unpacked.path()}, &out), 0) << out.constData();
    EXPECT_EQ(ProjektWork::Manifest(unpacked.path() + "/p1"), ProjektWork::Manifest(here.work.Save() + "/p1"));

    Station there;
    auto importer = there.Controller<Import>();
    // With CheckOnly set, an import only reports through Flags and Refusal and leaves save empty.
    // The same controller then does the real import, which must not be held up by the earlier
    // check.
    importer->CheckOnly = true;
    importer->ImportEnvironment(target);
    EXPECT_EQ(importer->Flags, 0);
    EXPECT_TRUE(QDir(there.work.Save()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    importer->CheckOnly = false;
    importer->ImportEnvironment(target);
    EXPECT_EQ(ProjektWork::Manifest(there.work.Save()), ProjektWork::Manifest(here.work.Save()));
    // Equal files alone do not show that the project can be opened, so it is loaded from the
    // receiving station's own folders. No message may come up.
    TPluginProjektLoadController loader;
    loader.TemplateDir = there.work.Templates();
    loader.SaveDir = there.work.Save();
    loader.ImageTargetDir = there.work.Temp();
    loader.WorkingRootDir = there.work.Work();
    TPluginProjektDefinition loaded;
    loader.Execute("p1", loaded, there.Categories());
    EXPECT_TRUE(loader.Messages.empty());

    // The same archive again: the project exists, and the import is refused
    // with that reason; nothing saved changes.
    there.WriteFile(there.work.Save() + "/p1/fremd.txt", "x");
    const QStringList saved = ProjektWork::Manifest(there.work.Save());
    importer->CheckOnly = true;
    importer->ImportEnvironment(target);
    EXPECT_EQ(importer->Flags, Import::lfProjectExists);
    EXPECT_EQ(importer->Refusal, Import::rfProjectExists);
    EXPECT_TRUE(Import::RefusalText(importer->Refusal).startsWith("Das Projekt ist bereits vorhanden."));
    importer->CheckOnly = false;
    // A refusal has two forms: the check sets flags and returns, while the real import throws. The
    // tests run both, because a caller may skip the check.
    EXPECT_THROW(importer->ImportEnvironment(target), ApplicationException);
    EXPECT_TRUE(QFileInfo::exists(there.work.Save() + "/p1/fremd.txt"));
    EXPECT_EQ(ProjektWork::Manifest(there.work.Save()), saved);
    // Hidden entries are listed as well, so a working folder left behind by the refused import,
    // with a name starting with a dot, would show up here.
    EXPECT_EQ(QDir(there.work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"20260101100000.env", "p1"}));

    // A single project; too little space writes nothing.
    exporter->ExportProject("p1", here.dir.path() + "/stick/p1.fbu");
    EXPECT_EQ(EntryNames(here.dir.path() + "/stick/p1.fbu"), (QStringList{"p1/00.xml", "p1/a.jpg", "p1/config.zip"}));
    // From here every path reports 100 bytes free, less than either the export or the import
    // needs. The query is shared by the whole process, so it is set back to nullptr below;
    // otherwise later tests would run out of space too.
    Services::SetFreeSpaceQuery([](const QString &) { return std::optional<std::uint64_t>(100); });
    exporter->ExportProject("p1", target);
    EXPECT_EQ(exporter->Flags, Export::lfNoDiskSpace);
    importer->CheckOnly = true;
    importer->ImportEnvironment(target);
    // Only this one flag is asked for, not the exact value, because p1 is still saved at this
    // station and may set a flag of its own.
    EXPECT_TRUE(importer->HasFlag(Import::lfNoDiskSpace));
    importer->CheckOnly = false;
    EXPECT_THROW(importer->ImportEnvironment(target), ApplicationException);
    Services::SetFreeSpaceQuery(nullptr);
    // Four entries mean that the target still holds the combination exported first; the refused
    // export of p1 alone would have left three.
    EXPECT_EQ(EntryNames(target).size(), 4);
    EXPECT_THROW(exporter->ExportProject("..", target), ApplicationException);
    EXPECT_THROW(exporter->ExportEnvironment("fehlt.env", target), ApplicationException);
}

TEST(PluginProjektExchange, ArchivesMadeByZipImport)
{
    Station s;
    ScratchDir source;
    s.WriteFile(source.path() + "/p9/00.xml", "<pagelayout/>");
    s.WriteFile(source.path() + "/p9/bild.jpg", "jpeg");
    QByteArray out;
    const QString archive = s.dir.path() + "/p9.fbu";
    // The tool runs inside the source folder, so the names begin with "p9/" and not with a path of
    // this machine. The project has no config.zip and its picture is no real JPEG: the import
    // takes the files as they are and does not look for either.
    ASSERT_EQ(RunTool("zip", {"-q", "-r", "-e", "-P", kPassword, archive, "p9"}, &out, source.path()), 0) << out.constData();
    auto importer = s.Controller<Import>();
    importer->ImportEnvironment(archive);
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), ProjektWork::Manifest(source.path()));
}

TEST(PluginProjektExchange, HostileArchivesAreRefusedAndChangeNothing)
{
    Station s;
    s.SaveProject("p1", &s.u);
    s.WriteFile(s.work.Save() + "/keep.env", "<projectEnvironment/>");
    const QStringList before = ProjektWork::Manifest(s.work.Save());
    const QString good = s.dir.path() + "/good.fbu";
    s.Controller<Export>()->ExportProject("p1", good);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    struct Case
    {
        const char *what;
        // Writes the archive of this case to the given path. The builders below return functions
        // that run long after the builder has returned, so they capture their arguments by value.
        // The cases written in place refer to linkDir and goodBytes, which live until the test
        // ends.
        std::function<void(const QString &path)> make;
        Import::TRefusal refusal; // the reason the customer is told
    };
    auto zipOf = [](const QString &password, const QList<QPair<QString, QByteArray>> &entries) {
        return [password, entries](const QString &path) {
            TZipWriter writer(path, password, false);
            for (const auto &entry : entries)
                writer.AddBytes(entry.first, entry.second);
            writer.Commit();
        };
    };
    // The writer refuses such names, so a written name is changed in place (same length).
    auto renamed = [](const QByteArray &written, const QByteArray &hostile) {
        return [written, hostile](const QString &path) {
            {
                TZipWriter writer(path, kPassword, false);
                writer.AddBytes(QString::fromLatin1(written), "x");
                writer.Commit();
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            ASSERT_EQ(bytes.count(written), 2);
            bytes.replace(written, hostile);
            // Reading has moved the position to the end of the file; without going back, the
            // changed bytes would be appended behind the unchanged archive.
            file.seek(0);
            file.write(bytes);
        };
    };
    ScratchDir linkDir;
    QDir().mkpath(linkDir.path() + "/p1");
    // The link has the name of a usual project file, so only its kind gives it away. The -y switch
    // used below stores it as a link; without it, zip would follow the link and pack an ordinary
    // file.
    QFile::link("/etc/passwd", linkDir.path() + "/p1/config.zip");
    const std::vector<Case> cases = {
        {"unencrypted entry", zipOf("", {{"p1/config.zip", "x"}}), Import::rfNotAProject},
        {"file at the root", zipOf(kPassword, {{"config.zip", "x"}}), Import::rfNotAProject},
        {"climbs out of save", renamed("p1/aa/bb/evil.env", "p1/../../evil.env"), Import::rfNotAProject},
        {"absolute name", renamed("atmp/evil.env", "/tmp/evil.env"), Import::rfNotAProject},
        {"hidden project folder", zipOf(kPassword, {{".p1.saving/00.xml", "x"}}), Import::rfNotAProject},
        {"expands far beyond its size", zipOf(kPassword, {{"p1/00.xml", QByteArray(40 * 1024 * 1024, '\0')}}), Import::rfTooLarge},
        {"link", [&](const QString &path) {
             QByteArray out;
             RunTool("zip", {"-q", "-r", "-y", "-e", "-P", kPassword, path, "p1"}, &out, linkDir.path());
         }, Import::rfNotAProject},
        {"truncated", [&](const QString &path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             // The directory of a zip stands at its end, so half of the file still begins like an
             // archive but has lost its list of entries. That is reported as damaged, whereas
             // plain text, which never was a zip, is reported as not a project.
             f.write(goodBytes.left(goodBytes.size() / 2));
         }, Import::rfDamaged},
        {"wrong password", zipOf("falsch", {{"p1/00.xml", "x"}}), Import::rfNotAProject},
        {"no zip at all", [](const QString &path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write("kein Archiv");
         }, Import::rfNotAProject},
    };
    for (const Case &c : cases) {
        const QString path = s.dir.path() + "/hostile.fbu";
        // The zip tool adds to an archive that already exists, so without this the entries of the
        // previous case would end up in the next one.
        QFile::remove(path);
        c.make(path);
        // An assertion that fails inside make leaves only that function, and the result of the zip
        // tool is not looked at in the link case. This stops the test when no archive came about.
        ASSERT_TRUE(QFileInfo::exists(path)) << c.what;
        QElapsedTimer clock;
        clock.start();
        auto importer = s.Controller<Import>();
        importer->CheckOnly = true;
        importer->ImportEnvironment(path);
        EXPECT_TRUE(importer->HasFlag(Import::lfIncompatible)) << c.what;
        EXPECT_EQ(importer->Refusal, c.refusal) << c.what;
        EXPECT_FALSE(Import::RefusalText(importer->Refusal).contains("kompatibel")) << c.what;
        importer->CheckOnly = false;
        EXPECT_THROW(importer->ImportEnvironment(path), ApplicationException) << c.what;
        EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before) << c.what;
        EXPECT_EQ(QDir(s.work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"keep.env", "p1"}))
            << c.what;
    }
}

TEST(PluginProjektExchange, AnEnvironmentNamingFoldersTheArchiveDoesNotHoldIsRefused)
{
    Station s;
    s.SaveProject("p1", &s.u);
    s.WriteFile(s.work.Save() + "/keep.env", "<projectEnvironment/>");
    const QStringList before = ProjektWork::Manifest(s.work.Save());
    const struct
    {
        const char *saveDir;
        // Whether the check accepts the name. Only two do: "q1", the one folder the archive
        // brings, and the empty name of a part never saved. A name must be a single plain folder
        // name and must also be in the archive; "p1" exists in save and is refused all the same.
        bool fits;
    } cases[] = {
        {".", false}, {"..", false}, {"a/b", false}, {"/x", false}, {"a\\..\\b", false},
        {"p1", false}, // a project of this station the archive does not bring
        {".q1", false}, {"q1", true}, {"", true},
    };
    for (const auto &c : cases) {
        const QString path = s.dir.path() + "/env.fbu";
        QFile::remove(path);
        {
            TZipWriter writer(path, kPassword, false);
            writer.AddBytes("q1/config.zip", "x");
            writer.AddBytes("x.env", QByteArray("<?xml version=\"1.0\"?>\n<projectEnvironment><description>Y</description>"
                                                "<produktKategorie>buch</produktKategorie><projects>"
                                                "<project produktKategorie=\"u\" saveDir=\"")
                                         + c.saveDir + "\"/></projects></projectEnvironment>\n");
            writer.Commit();
        }
        auto importer = s.Controller<Import>();
        importer->CheckOnly = true;
        importer->ImportEnvironment(path);
        EXPECT_EQ(importer->HasFlag(Import::lfIncompatible), !c.fits) << c.saveDir;
        // Accepted archives are checked but not imported, so save stays as it was and the
        // comparison with the first manifest holds for every later case.
        if (c.fits)
            continue;
        importer->CheckOnly = false;
        EXPECT_THROW(importer->ImportEnvironment(path), ApplicationException) << c.saveDir;
        EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before) << c.saveDir;
    }
}

// An archive of two new parts whose environment file has the name of a saved
// combination's: the import gives it a new name of the same form, and every
// file saved before stays byte for byte; both combinations are listed.
TEST(PluginProjektExchange, AnEnvironmentOfAnExistingNameGetsANewOneAndNothingSavedChanges)
{
    Station s;
    s.SaveProject("u1", &s.u);
    s.SaveProject("i1", &s.i);
    const QByteArray environment = "<projectEnvironment><description>Reise</description><produktKategorie>buch"
                                   "</produktKategorie><projects><project produktKategorie=\"u\" saveDir=\"u1\"/>"
                                   "<project produktKategorie=\"i\" saveDir=\"i1\"/></projects></projectEnvironment>";
    s.WriteFile(s.work.Save() + "/20260101100000.env", environment);
    s.WriteFile(s.work.Save() + "/20260101100001.env",
                QByteArray(environment).replace("Reise", "Reise 2").replace("saveDir=\"i1\"", "saveDir=\"\""));
    // Maps each saved entry to its content. Two entries that could not be read would compare as
    // equal and hide a change, so the next line makes sure there are none.
    const QMap<QString, QByteArray> before = ProjektWork::EntryManifest(s.work.Save());
    EXPECT_FALSE(before.values().contains("unreadable"));

    // Another station's book of two new parts under the same file name.
    Station other;
    other.SaveProject("u2", &other.u, "b.jpg");
    other.SaveProject("i2", &other.i, "c.jpg");
    // Replacing "u1" and "i1" touches only the folder names, since the category attributes hold
    // just "u" and "i".
    other.WriteFile(other.work.Save() + "/20260101100000.env",
                    QByteArray(environment).replace("Reise", "Feier").replace("u1", "u2").replace("i1", "i2"));
    const QString archive = s.dir.path() + "/feier.fbu";
    other.Controller<Export>()->ExportEnvironment("20260101100000.env", archive);
    ASSERT_TRUE(QFileInfo::exists(archive));

    auto importer = s.Controller<Import>();
    importer->CheckOnly = true;
    importer->ImportEnvironment(archive);
    EXPECT_EQ(importer->Flags, 0);
    EXPECT_EQ(importer->Refusal, Import::rfNone);
    // The next free second after its own stamp: ...01 is taken too.
    EXPECT_EQ(importer->RenamedEntries.value("20260101100000.env"), "20260101100002.env");
    EXPECT_EQ(ProjektWork::EntryManifest(s.work.Save()), before);
    importer->CheckOnly = false;
    importer->ImportEnvironment(archive);

    const QMap<QString, QByteArray> after = ProjektWork::EntryManifest(s.work.Save());
    // Walks the old entries only, so new ones do not disturb it. An entry that has gone gives an
    // empty value and fails as well, unless it was empty before. What was added is settled by the
    // folder listing that follows.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(QDir(s.work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"20260101100000.env", "20260101100001.env", "20260101100002.env", "i1", "i2", "u1", "u2"}));
    // The renamed file must still tie its own parts together, so all combinations are read back as
    // the program lists them. In "Reise 2 u1 " the space at the end is followed by the empty
    // folder name of the unsaved part. Sorting makes the comparison independent of the crawler's
    // order.
    TPluginProjektEnvironmentCrawler crawler(s.Categories());
    crawler.Execute(s.work.Save());
    QStringList listed;
    for (const auto &env : crawler.Environments)
        listed << env->FileName + u' ' + env->Description + u' ' + env->Projects.at(0)->SaveDirName + u' '
                      + env->Projects.at(1)->SaveDirName;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"20260101100000.env Reise u1 i1", "20260101100001.env Reise 2 u1 ",
                                   "20260101100002.env Feier u2 i2"}));

    // The same archive once more: its parts exist now; refused, nothing changes.
    importer->CheckOnly = true;
    importer->ImportEnvironment(archive);
    // Only an environment file gets a new name when its own is taken. Parts keep theirs, so u2 and
    // i2 being in save is enough for a refusal.
    EXPECT_EQ(importer->Refusal, Import::rfProjectExists);
    importer->CheckOnly = false;
    EXPECT_THROW(importer->ImportEnvironment(archive), ApplicationException);
    EXPECT_EQ(ProjektWork::EntryManifest(s.work.Save()), after);
}

// A part's name is taken in save after the import's check and before its move
// (another save in between): the import fails, takes back what it moved in,
// and what stands under that name survives the next start's clean-up.
TEST(PluginProjektExchange, APartsNameTakenMeanwhileLeavesWhatStandsThere)
{
    Station other;
    other.SaveProject("u2", &other.u);
    other.SaveProject("i2", &other.i);
    other.WriteFile(other.work.Save() + "/20260101100000.env",
                    "<projectEnvironment><description>Feier</description><produktKategorie>buch</produktKategorie>"
                    "<projects><project produktKategorie=\"u\" saveDir=\"u2\"/><project produktKategorie=\"i\" "
                    "saveDir=\"i2\"/></projects></projectEnvironment>");
    const QString archive = other.dir.path() + "/feier.fbu";
    other.Controller<Export>()->ExportEnvironment("20260101100000.env", archive);

    Station here;
    auto importer = here.Controller<Import>();
    QStringList taken;
    // Takes the first part's name that is not in save yet, and does so once. If u2 was moved in
    // first, i2 is taken: the move of i2 then fails, u2 is withdrawn and only the other save's i2
    // remains. Which part comes first is left open, so the checks below use the name recorded in
    // taken.
    Import::AfterMoveIn = [&] {
        for (const QString &part : std::as_const(importer->FolderParts))
            if (taken.isEmpty() && !QFileInfo::exists(here.work.Save() + "/" + part)) {
                taken << here.work.Save() + "/" + part;
                here.WriteFile(taken.back() + "/meins.txt", "mine");
            }
    };
    EXPECT_THROW(importer->ImportEnvironment(archive), ApplicationException);
    // The hook belongs to the class, not to this importer, and refers to local variables of this
    // test. Left in place, a later import would call it after they are gone.
    Import::AfterMoveIn = nullptr;
    ASSERT_EQ(taken.size(), 1);
    // The clean-up deletes folders that a pending list names and no environment file does. No
    // environment file names this folder, so it stays only if the failed import left no list
    // claiming it.
    TPluginProjektPendingFolders::CleanUp(here.work.Save());
    EXPECT_TRUE(QFileInfo::exists(taken.front() + "/meins.txt"));
    EXPECT_EQ(QDir(here.work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(taken.front()).fileName()});
}

TEST(PluginProjektExchange, ATemplateBecomesNewProjectsTiedByItsEnvironment)
{
    Station s;
    s.SaveProject("alt1", &s.u, "u.jpg");
    s.SaveProject("alt2", &s.i, "i.jpg");
    const QString folder = s.dir.path() + "/temp/load.ctl";
    QDir().mkpath(folder);
    // The template folder is made from real saved projects by moving them out of save, so their
    // files still carry the old folder names that the import has to change.
    ASSERT_TRUE(QDir().rename(s.work.Save() + "/alt1", folder + "/alt1"));
    ASSERT_TRUE(QDir().rename(s.work.Save() + "/alt2", folder + "/alt2"));
    s.WriteFile(folder + "/vorlage.env",
                "<projectEnvironment><description>Vorlage</description><produktKategorie>buch</produktKategorie><projects>"
                "<project produktKategorie=\"u\" saveDir=\"alt1\"/><project produktKategorie=\"i\" saveDir=\"alt2\"/>"
                "</projects></projectEnvironment>");
    TPluginProjektImportAsNewController controller(s.Categories());
    controller.Execute(folder);
    const QStringList dirs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(dirs.size(), 2);
    EXPECT_NE(dirs[0], dirs[1]);
    // Sorted by name, the new folders keep the order of the projects in the environment: dirs[0]
    // is the former alt1 and dirs[1] the former alt2. The environment file takes the name of the
    // first, and the old vorlage.env must be gone.
    EXPECT_EQ(controller.FirstNewProjectId(), dirs[0]);
    EXPECT_EQ(controller.GetEnvironmentFileName(), dirs[0] + ".env");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{dirs[0] + ".env"});
    TPluginProjektEnvironment environment(s.Categories());
    environment.Load(folder + "/" + dirs[0] + ".env");
    EXPECT_EQ(environment.Projects[0]->SaveDirName, dirs[0]);
    EXPECT_EQ(environment.Projects[1]->SaveDirName, dirs[1]);
    EXPECT_TRUE(environment.Description.startsWith(".Neues Projekt "));
    TPluginProjektDefinition definition;
    definition.Load(folder + "/" + dirs[1], false);
    EXPECT_EQ(definition.Description, environment.Description);
    const auto &image = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(*definition.PageLayouts[0]->Areas[0]);
    // The stored picture path has to follow the new folder name, or the project would point to a
    // folder that no longer exists. It is written with backslashes, and i.jpg shows that this is
    // the former alt2. The cast above throws if the area is not an image area.
    EXPECT_EQ(image.FileName, "save\\" + dirs[1] + "\\i.jpg");

    // Two projects without an environment are refused.
    QFile::remove(folder + "/" + dirs[0] + ".env");
    EXPECT_THROW(controller.Execute(folder), ApplicationException);
}

}  // namespace tst_pluginprojektexchange
