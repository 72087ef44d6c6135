// A station killed at any point of a project save, or stopped by a full disk,
// loads the project as it was before or as it is after, listed once.

#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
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

}  // namespace tst_pluginprojektsavekill
