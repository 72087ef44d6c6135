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
        ASSERT_TRUE(saver.waitForStarted(10000));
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
        ASSERT_TRUE(saver.waitForStarted(10000));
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
    ASSERT_TRUE(limited.waitForFinished(60000));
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
        ASSERT_TRUE(renamer.waitForStarted(10000));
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

TEST(PluginProjektSaveKill, AKilledImportLeavesEachPartAsBeforeOrAfter)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    const ProjektKombination book(work);
    QDir().mkpath(dir.path() + "/stick");
    // Two versions of one book, exported: "Reise" with 4 and 30 pages, "Feier" with 6 and 12.
    QMap<QString, QStringList> versions[2];
    const QString archives[2] = {dir.path() + "/stick/reise.fbu", dir.path() + "/stick/feier.fbu"};
    for (int v = 0; v < 2; ++v) {
        SavePart(work, book.u.get(), "u1", v ? "Feier - Umschlag" : "Reise - Umschlag", v ? 6 : 4, 0x102030u * (v + 1));
        SavePart(work, book.i.get(), "i1", v ? "Feier - Inhalt" : "Reise - Inhalt", v ? 12 : 30, 0x302010u * (v + 1));
        WriteEnvironment(work, "a.env", v ? "Feier" : "Reise");
        for (const QString &part : {QStringLiteral("u1"), QStringLiteral("i1")})
            versions[v][part] = ProjektWork::Manifest(work.Save() + u'/' + part);
        TFrmPluginProjektLoadExportController exporter({}, {}, book.All());
        exporter.SaveDir = work.Save();
        exporter.ExportEnvironment("a.env", archives[v]);
        ASSERT_TRUE(QFileInfo::exists(archives[v]));
    }
    ASSERT_TRUE(QFileInfo(Helper()).isExecutable()) << Helper().toStdString();

    QRandomGenerator random(1234);
    for (int attempt = 0; attempt < 12; ++attempt) {
        QProcess importer;
        importer.start(Helper(), {work.root, QStringLiteral("import"), archives[0], archives[1]});
        ASSERT_TRUE(importer.waitForStarted(10000));
        const int done = 1 + static_cast<int>(random.bounded(2));
        ASSERT_EQ(AwaitLines(importer, "imported ", done), done) << importer.readAllStandardError().constData();
        KillAfter(importer, static_cast<qint64>(random.bounded(40000000u)));

        // Each part is whole, of one version; the combination file is there.
        EXPECT_EQ(Listed(work), (QStringList{"i1", "u1"})) << attempt;
        for (const QString &part : {QStringLiteral("u1"), QStringLiteral("i1")}) {
            const QStringList now = ProjektWork::Manifest(work.Save() + u'/' + part);
            EXPECT_TRUE(now == versions[0][part] || now == versions[1][part]) << attempt << " " << part.toStdString();
        }
        TPluginProjektEnvironmentCrawler environments(book.All());
        environments.Execute(work.Save());
        ASSERT_EQ(environments.Environments.size(), 1u) << attempt;
        const QString name = environments.Environments.front()->Description;
        EXPECT_TRUE(name == "Reise" || name == "Feier") << name.toStdString();
    }

    // The next import that runs through leaves no staging behind.
    TFrmPluginProjektLoadImportController importer({}, {}, book.All());
    importer.SaveDir = work.Save();
    importer.ImportEnvironment(archives[0]);
    EXPECT_EQ(Hidden(work), QStringList());
    EXPECT_EQ(ProjektWork::Manifest(work.Save() + "/i1"), versions[0]["i1"]);
    EXPECT_EQ(ProjektWork::Manifest(work.Save() + "/u1"), versions[0]["u1"]);
}

}  // namespace tst_pluginprojektsavekill
