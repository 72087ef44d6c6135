// A first screen whose layout cannot be loaded: the page shows the shipped
// layout of the same name, or, when that fails too, says what is wrong; it is
// never black or half-built.

#include "demostation.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"

#include <QLabel>
#include <QDirIterator>

namespace tst_brokenlayout {

using namespace pelvaro;
using namespace pelvaro::test;

class BrokenLayout : public DemoStationTest
{
protected:
    void TearDown() override
    {
        DemoStationTest::TearDown();
        TSkinController::SetSkinDirectory(QString());
    }

    // A copy of the shipped skin in the scratch folder, used instead of it.
    QString copySkin()
    {
        const QString from = programDir() + QStringLiteral("/skin");
        const QString to = m_dir->file(QStringLiteral("skin"));
        QDir(to).removeRecursively();
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            EXPECT_TRUE(QFile::copy(file, target)) << target.toStdString();
        }
        TSkinController::SetSkinDirectory(to + u'/');
        return to;
    }

    // A layout nested past the reader's depth limit.
    static void breakLayout(const QString &file)
    {
        QByteArray xml = "<?xml version=\"1.0\"?><skin>";
        for (int i = 0; i < 400; ++i)
            xml += "<g>";
        for (int i = 0; i < 400; ++i)
            xml += "</g>";
        xml += "</skin>";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }
};

TEST_F(BrokenLayout, FirstScreenFallsBackToTheShippedLayoutOrSaysWhatIsWrong)
{
    struct Case { const char *what; bool breakShipped; };
    for (const Case c : {Case{"own layout broken", false}, Case{"shipped layout broken too", true}}) {
        SCOPED_TRACE(c.what);
        const QString skin = copySkin();
        breakLayout(skin + QStringLiteral("/layout_produktlinie.xml"));
        if (c.breakShipped)
            breakLayout(skin + QStringLiteral("/default/layout_produktlinie.xml"));
        TFrmMain &main = start();
        main.ShowFirstScreen();
        settle();
        QWidget *page = main.FraAuftragProduktLinie;
        ASSERT_EQ(main.CurrentPage(), page);
        auto *error = page->findChild<QLabel *>(QStringLiteral("lblLoadError"));
        if (!c.breakShipped) {
            // The shipped layout: its buttons are there and can be pressed.
            TSkinDriver driver(page);
            EXPECT_EQ(driver.WhyNotPressable(QStringLiteral("btnTarrmek")), QString());
            EXPECT_TRUE(error == nullptr || !error->isVisible());
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
            EXPECT_TRUE(logText().contains(QStringLiteral("replaced by the default layout")));
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_TRUE(error->isVisible());
            EXPECT_EQ(error->geometry(), page->rect());
            EXPECT_TRUE(error->text().contains(QStringLiteral("Fehler beim Laden von Frame")));
            EXPECT_TRUE(error->text().contains(QStringLiteral("nested deeper than"))) << error->text().toStdString();
            EXPECT_EQ(m_messages.size(), 1);
        }
        // Whatever shows, the screen is not black.
        const QImage shot = page->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 16)
            for (int x = 0; x < shot.width(); x += 16)
                dark += qGray(shot.pixel(x, y)) < 16 ? 1 : 0;
        const int samples = ((shot.height() + 15) / 16) * ((shot.width() + 15) / 16);
        EXPECT_LT(dark * 2, samples) << dark << " of " << samples << " samples black";
        m_startup.reset();
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
        m_messages.clear();
    }
}

}  // namespace tst_brokenlayout
