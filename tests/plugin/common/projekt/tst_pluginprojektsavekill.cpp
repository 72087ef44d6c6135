// A station killed at any point of a project save, a rename or an import, or
// stopped by a full disk, loads the project as it was before or as it is after,
// listed once.

#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloadactions.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tst_pluginprojektsavekill {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QByteArray Sha(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Loads "p" and checks that it is one whole round of the helper; returns the round.
int CheckWholeRound(const ProjektWork &work)
{
    TPluginProjektLoadController loader;
    loader.TemplateDir = work.Templates();
    loader.SaveDir = work.Save();
    loader.ImageTargetDir = work.Temp();
    loader.WorkingRootDir = work.Work();
    loader.CopyImages = false;
    TPluginProjektDefinition loaded;
    loader.Execute(QStringLiteral("p"), loaded, {work.kategorie.get()});
    EXPECT_TRUE(loader.Messages.empty());
    const QString prefix = QStringLiteral("Runde ");
    EXPECT_TRUE(loaded.Description.startsWith(prefix)) << loaded.Description.toStdString();
    const int round = loaded.Description.mid(prefix.size()).toInt();
    EXPECT_EQ(loader.PageLayouts.size(), 40u);
    // The preview saved with the project is the one of its own round.
    QFile preview(work.Save() + QStringLiteral("/p/preview.jpg"));
    EXPECT_TRUE(preview.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(preview.readAll()), loaded.Description);
    for (size_t i = 0; i < loader.PageLayouts.size(); ++i) {
        const auto &page = *loader.PageLayouts[i];
        EXPECT_EQ(page.Name, loaded.Description) << i;
        for (int k = 0; k < 2; ++k) {
            const auto &area = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(*page.Areas.at(static_cast<size_t>(k)));
            const int source = static_cast<int>(2 * i) + ((round % 2) ? 1 - k : k);
            EXPECT_EQ(Sha(ProjektWork::Resolve(work.Work(), area.FileName)),
                      Sha(work.Temp() + QStringLiteral("/img_%1.jpg").arg(source, 2, 10, QLatin1Char('0'))))
                << i << " " << k;
        }
    }
    return round;
}

QStringList Listed(const ProjektWork &work)
{
    QStringList names = QDir(work.Save()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

QStringList Hidden(const ProjektWork &work)
{
    QStringList names = QDir(work.Save()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : Listed(work))
        names.removeOne(name);
    return names;
}

QString Helper()
{
    return buildDir() + QStringLiteral("/tests/plugin/common/projekt/projekt_save_loop");
}

// Saves a part of the book: pages pages, each with two fresh pictures of that shade.
void SavePart(const ProjektWork &work, const TPluginProduktKategorie *category, const QString &id,
              const QString &name, int pages, unsigned shade)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (int p = 0; p < pages; ++p) {
        const QString first = ProjektWork::WriteImage(work.Temp() + QStringLiteral("/%1_%2a.jpg").arg(id).arg(p), shade + p, 48);
        const QString second = ProjektWork::WriteImage(work.Temp() + QStringLiteral("/%1_%2b.jpg").arg(id).arg(p), shade - p, 48);
        layouts.push_back(ProjektWork::Page(ProjektWork::ImageArea(first, "temp") + ProjektWork::ImageArea(second, "temp"),
                                            ProjektWork::SingleSide()));
    }
    auto definition = work.LoadTemplate();
    TPluginProjektSaveController saver;
    saver.SaveDir = work.Save();
    saver.WorkingRootDir = work.Work();
    saver.Execute(*definition, category, layouts, id, name);
}

void WriteEnvironment(const ProjektWork &work, const QString &file, const QByteArray &name)
{
    QFile f(work.Save() + u'/' + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<projectEnvironment><description>" + name + "</description><produktKategorie>buch</produktKategorie>"
            "<projects><project produktKategorie=\"u\" saveDir=\"u1\"/><project produktKategorie=\"i\" saveDir=\"i1\"/>"
            "</projects></projectEnvironment>");
}

// Every file below the folder but the projects' config.zip and the combination files.
// The manifest without the settings and the environment files. An environment
// file is replaced as Qt's save file replaces one: the new file, written
// without a name, is linked under "<name>.XXXXXX" and renamed over the old
// one; a kill between the two leaves that second name of the complete new
// file beside the old one. It is no page either.
QStringList ManifestOfPages(const QString &folder)
{
    static const QRegularExpression replacedEnvironment(QStringLiteral("\\.env\\.[A-Za-z0-9]{6} "));
    QStringList all = ProjektWork::Manifest(folder);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const QString &line) {
                                 return line.contains("config.zip") || line.contains(".env ")
                                        || line.contains(replacedEnvironment);
                             }),
              all.end());
    return all;
}

} // namespace

TEST(PluginProjektSaveKill, AKilledSaveLoadsAsBeforeOrAfter)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    QRandomGenerator random(815);
    for (int i = 0; i < 80; ++i) {
        QImage image(96, 96, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate());
        ASSERT_TRUE(image.save(work.Temp() + QStringLiteral("/img_%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "JPEG"));
    }
    const QString helper = buildDir() + QStringLiteral("/tests/plugin/common/projekt/projekt_save_loop");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();

    int lastRound = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess saver;
        saver.start(helper, {work.root});
        ASSERT_TRUE(saver.waitForStarted(-1));
        const int saves = 1 + static_cast<int>(random.bounded(2));
        ASSERT_EQ(AwaitLines(saver, "saved ", saves), saves) << saver.readAllStandardError().constData();
        KillAfter(saver, static_cast<qint64>(random.bounded(60000000u)));
        const int loaded = CheckWholeRound(work);
        EXPECT_GE(loaded, saves) << round;
        lastRound = loaded;
        EXPECT_EQ(Listed(work), QStringList{"p"}) << round;
    }
    EXPECT_GT(lastRound, 0);

    // The next save leaves no staging folder behind.
    {
        QProcess saver;
        saver.start(helper, {work.root});
        ASSERT_TRUE(saver.waitForStarted(-1));
        ASSERT_EQ(AwaitLines(saver, "saved ", 1), 1);
        KillAfter(saver, 0);
        // A kill right after the line may fall into the next round's staging.
        QStringList left = Hidden(work);
        for (const QString &name : left)
            EXPECT_TRUE(name == ".p.saving") << name.toStdString();
    }

    // A disk that takes no more: the save fails and the old project stays.
    const QStringList before = ProjektWork::Manifest(work.Save() + QStringLiteral("/p"));
    QProcess limited;
    limited.start(helper, {work.root, QStringLiteral("4000")});
    ASSERT_TRUE(limited.waitForFinished(-1));
    const QByteArray out = limited.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("failed")) << out.constData() << limited.readAllStandardError().constData();
    EXPECT_EQ(ProjektWork::Manifest(work.Save() + QStringLiteral("/p")), before);
    EXPECT_TRUE(Hidden(work).isEmpty()) << Hidden(work).join(u' ').toStdString();
    CheckWholeRound(work);
}

TEST(PluginProjektSaveKill, AKilledRenameKeepsEveryPartWithTheOldOrTheNewName)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    const ProjektKombination book(work);
    SavePart(work, book.u.get(), "u1", "Reise - Umschlag", 2, 0x406080);
    SavePart(work, book.i.get(), "i1", "Reise - Inhalt", 20, 0x804020);
    WriteEnvironment(work, "a.env", "Reise");
    // Nothing but the names changes: the pages and pictures stay as they are.
    const QStringList pages = ManifestOfPages(work.Save());
    ASSERT_TRUE(QFileInfo(Helper()).isExecutable()) << Helper().toStdString();

    QRandomGenerator random(4711);
    // "Name 12 - Inhalt" -> 12; -1 when the name is none the helper gives.
    const auto round = [](const QString &name, const QString &suffix) {
        const QString prefix = QStringLiteral("Name ");
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            return -1;
        bool ok = false;
        const int n = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toInt(&ok);
        return ok ? n : -1;
    };
    for (int attempt = 0; attempt < 16; ++attempt) {
        QProcess renamer;
        renamer.start(Helper(), {work.root, QStringLiteral("rename"), QStringLiteral("a.env")});
        ASSERT_TRUE(renamer.waitForStarted(-1));
        const int done = 1 + static_cast<int>(random.bounded(3));
        ASSERT_EQ(AwaitLines(renamer, "renamed ", done), done) << renamer.readAllStandardError().constData();
        KillAfter(renamer, static_cast<qint64>(random.bounded(8000000u)));

        // Every part is listed once, readable, under one of the names; the
        // combination file names its parts and the name of a whole round.
        TPluginProjektCrawler crawler(book.All());
        crawler.Execute(work.Save());
        ASSERT_EQ(crawler.Entries.size(), 2u) << attempt;
        int cover = -1;
        int inside = -1;
        for (const auto &entry : crawler.Entries) {
            EXPECT_FALSE(entry->HasError()) << entry->Error.toStdString();
            if (entry->Id == "u1")
                cover = round(entry->Name, " - Umschlag");
            else if (entry->Id == "i1")
                inside = round(entry->Name, " - Inhalt");
        }
        TPluginProjektEnvironmentCrawler environments(book.All());
        environments.Execute(work.Save());
        ASSERT_EQ(environments.Environments.size(), 1u) << attempt;
        const auto &environment = *environments.Environments.front();
        EXPECT_EQ(environment.Projects.size(), 2u);
        const int named = round(environment.Description, QString());
        // The parts are renamed first, then the file: a cut leaves at most one round between them.
        EXPECT_GE(named, done - 1) << attempt;
        EXPECT_GE(inside, named) << attempt;
        EXPECT_GE(cover, inside) << attempt;
        EXPECT_LE(cover, named + 1) << attempt;
        EXPECT_EQ(ManifestOfPages(work.Save()).join(u'\n').toStdString(), pages.join(u'\n').toStdString()) << attempt;
    }

    // A rename that runs through leaves nothing of a cut one behind.
    TFrmPluginProjektLoadRenameController renamer({}, {}, book.All());
    renamer.SaveDir = work.Save();
    renamer.RenameEnvironment("a.env", "Sommer");
    for (const QString &part : {QStringLiteral("u1"), QStringLiteral("i1")})
        EXPECT_EQ(QDir(work.Save() + u'/' + part).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
                  QStringList());
    EXPECT_EQ(QDir(work.Save()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
}

// A station killed in the middle of an import of a combination (after one part
// is in place, after both, after its environment file, or at any moment of a
// run of imports): the next start of the plug-in leaves the import whole or
// gone, never a part without its environment file, and the saved combination
// whose file name the archive's environment file has stays byte for byte.
TEST(PluginProjektSaveKill, AKilledImportLeavesNothingBehindAfterTheNextStart)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    const ProjektKombination book(work);
    QDir().mkpath(dir.path() + "/stick");
    // Two versions of another station's book "u2"/"i2" under "a.env", exported.
    ScratchDir otherDir;
    ProjektWork other(otherDir.path());
    QMap<QString, QStringList> versions[2];
    const QString archives[2] = {dir.path() + "/stick/reise.fbu", dir.path() + "/stick/feier.fbu"};
    for (int v = 0; v < 2; ++v) {
        SavePart(other, book.u.get(), "u2", v ? "Feier - Umschlag" : "Reise - Umschlag", v ? 6 : 4, 0x102030u * (v + 1));
        SavePart(other, book.i.get(), "i2", v ? "Feier - Inhalt" : "Reise - Inhalt", v ? 12 : 30, 0x302010u * (v + 1));
        QFile f(other.Save() + "/a.env");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<projectEnvironment><description>") + (v ? "Feier" : "Reise")
                + "</description><produktKategorie>buch</produktKategorie><projects><project produktKategorie=\"u\" "
                  "saveDir=\"u2\"/><project produktKategorie=\"i\" saveDir=\"i2\"/></projects></projectEnvironment>");
        f.close();
        for (const QString &part : {QStringLiteral("u2"), QStringLiteral("i2")})
            versions[v][part] = ProjektWork::Manifest(other.Save() + u'/' + part);
        TFrmPluginProjektLoadExportController exporter({}, {}, book.All());
        exporter.SaveDir = other.Save();
        exporter.ExportEnvironment("a.env", archives[v]);
        ASSERT_TRUE(QFileInfo::exists(archives[v]));
    }
    // This station's own book, saved under the same file name.
    SavePart(work, book.u.get(), "u1", "Urlaub - Umschlag", 3, 0x405060u);
    SavePart(work, book.i.get(), "i1", "Urlaub - Inhalt", 5, 0x605040u);
    WriteEnvironment(work, "a.env", "Urlaub");
    const QStringList own = {"a.env", "i1", "u1"};
    const QMap<QString, QByteArray> saved = ProjektWork::EntryManifest(work.Save(), own);
    ASSERT_TRUE(QFileInfo(Helper()).isExecutable()) << Helper().toStdString();

    // After the next start: the own book byte for byte, nothing hidden, and
    // the import whole (both parts of one version, named by one new
    // environment file) or not there at all. The import is removed again for
    // the next round.
    const auto checkAndClear = [&](const std::string &what) {
        SCOPED_TRACE(what);
        TPluginProjektPendingFolders::CleanUp(work.Save());
        EXPECT_EQ(ProjektWork::EntryManifest(work.Save(), own), saved);
        EXPECT_EQ(Hidden(work), QStringList());
        const QStringList files = QDir(work.Save()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList imported = QDir(work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : own)
            imported.removeOne(name);
        if (imported.isEmpty())
            return false;
        EXPECT_EQ(imported.size(), 3) << imported.join(u' ').toStdString();
        EXPECT_TRUE(imported.contains("u2") && imported.contains("i2")) << imported.join(u' ').toStdString();
        int version = -1;
        for (int v = 0; v < 2; ++v)
            if (ProjektWork::Manifest(work.Save() + "/u2") == versions[v]["u2"])
                version = v;
        EXPECT_GE(version, 0);
        if (version >= 0) {
            EXPECT_EQ(ProjektWork::Manifest(work.Save() + "/i2"), versions[version]["i2"]);
        }
        TPluginProjektEnvironmentCrawler environments(book.All());
        environments.Execute(work.Save());
        EXPECT_EQ(environments.Environments.size(), 2u);
        for (const QString &name : imported) {
            if (name.endsWith(".env")) {
                EXPECT_TRUE(QRegularExpression("^\\d{14}\\.env$").match(name).hasMatch()) << name.toStdString();
                QFile::remove(work.Save() + u'/' + name);
            } else {
                QDir(work.Save() + u'/' + name).removeRecursively();
            }
        }
        return true;
    };

    // Killed right after the first part, the second, and the environment file.
    for (int at = 1; at <= 3; ++at) {
        QProcess importer;
        importer.start(Helper(), {work.root, QStringLiteral("import-killed"), archives[0], QString::number(at)});
        ASSERT_TRUE(importer.waitForFinished(-1));
        EXPECT_EQ(importer.exitStatus(), QProcess::CrashExit) << importer.readAllStandardError().constData();
        const bool whole = checkAndClear("killed after move " + std::to_string(at));
        EXPECT_EQ(whole, at == 3) << at; // parts without their file go; with it, the import is whole
    }

    // At any moment of a run of imports.
    QRandomGenerator random(1234);
    for (int attempt = 0; attempt < 12; ++attempt) {
        QProcess importer;
        importer.start(Helper(), {work.root, QStringLiteral("import"), archives[0], archives[1]});
        ASSERT_TRUE(importer.waitForStarted(-1));
        const int done = 1 + static_cast<int>(random.bounded(2));
        ASSERT_EQ(AwaitLines(importer, "imported ", done), done) << importer.readAllStandardError().constData();
        KillAfter(importer, static_cast<qint64>(random.bounded(40000000u)));
        checkAndClear("attempt " + std::to_string(attempt));
    }

    // An import that runs through leaves nothing hidden either.
    TFrmPluginProjektLoadImportController importer({}, {}, book.All());
    importer.SaveDir = work.Save();
    importer.ImportEnvironment(archives[0]);
    EXPECT_EQ(Hidden(work), QStringList());
    EXPECT_EQ(QDir(work.Save()).entryList({".pending-*"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(ProjektWork::Manifest(work.Save() + "/i2"), versions[0]["i2"]);
    EXPECT_EQ(ProjektWork::Manifest(work.Save() + "/u2"), versions[0]["u2"]);
    EXPECT_EQ(ProjektWork::EntryManifest(work.Save(), own), saved);
}

}  // namespace tst_pluginprojektsavekill
