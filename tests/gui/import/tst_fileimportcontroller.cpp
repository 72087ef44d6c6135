/*
 * Runs the file import on an order whose lines point to real files in one scratch directory, with
 * a second one for the results. The fixture gives the controller its temp directory and counter
 * and collects message texts instead of showing them. Execute copies the files of the lines,
 * numbers the copies, moves the progress from a given start to 100 and then saves the tiles of
 * system lines as thumbnails. Missing files are gathered into one warning, after which it aborts
 * before the thumbnails.
 */
#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/import/uauftragcustomfileimportcontroller.h"
#include "gui/ufrmstatus.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace tst_fileimportcontroller {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// The tiles of an order as a strip would show them: one per picture line.
class Tiles : public IAuftragImportTiles
{
public:
    // Takes the list of lines once, so it has to be made after the last Add. The lines still
    // belong to the order.
    explicit Tiles(const TAuftrag &order) : m_lines(order.GetBildPositionen()) {}
    int ImportTileCount() const override { return int(m_lines.size()); }
    const TAuftragPositionBild *ImportTileLine(int i) const override { return m_lines[size_t(i)]; }
    QImage ImportTilePicture(int) const override
    {
        QImage tile(90, 60, QImage::Format_ARGB32);
        tile.fill(QColor(10, 120, 200));
        return tile;
    }

private:
    std::vector<TAuftragPositionBild *> m_lines;
};

class ImportController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrOk);
        });
        // The closing slash is needed, since names are appended directly, as the tests below do
        // with "thumbs".
        controller.TempDirectory = work.path() + QStringLiteral("/temp/");
        controller.Counter = &counter;
    }
    void TearDown() override { SetMessageDlgHandler(nullptr); }
    // Writes a file and adds a line for it. The name at the end makes each content different; it
    // is no real picture despite its extension. The order owns the returned line.
    TAuftragPositionBild *Add(const QString &name, bool system = false)
    {
        const QString path = medium.write(name, QByteArray(2000, 'x') + name.toUtf8());
        auto line = std::make_unique<TAuftragPositionBild>();
        line->Directory = QFileInfo(path).absolutePath();
        line->Filename = name;
        line->SystemPosition = system;
        return order.AddPosition(std::move(line));
    }

    ScratchDir medium;
    ScratchDir work;
    TAuftrag order;
    TAuftragFilenameNummernkreis counter;
    TAuftragCustomFileImportController controller;
    QStringList messages;
};

TEST_F(ImportController, OneFileWithoutWindowSeveralWithProgressFromTheStart)
{
    Add(QStringLiteral("a.jpg"));
    controller.Execute(nullptr, order, 0);
    EXPECT_FALSE(controller.StatusShown());
    EXPECT_EQ(counter.Value(), 1);

    Add(QStringLiteral("b.jpg"));
    Add(QStringLiteral("c.jpg"));
    QList<int> progress;
    // A progress bar reports a value only when it changes, so it is set to 0 before connecting;
    // otherwise a bar already at 70 would not report the start.
    controller.Status()->SetProgress(0);
    QObject::connect(controller.Status()->pbStatus, &QProgressBar::valueChanged, [&](int v) { progress << v; });
    controller.Execute(nullptr, order, 70);
    EXPECT_TRUE(controller.StatusShown());
    EXPECT_FALSE(controller.Status()->isVisible()) << "hidden again at the end";
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 70);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ImportController, MissingFilesGiveOneWarningAndASilentAbortWithoutThumbnails)
{
    TAuftragPositionBild *a = Add(QStringLiteral("a.jpg"), true);
    TAuftragPositionBild *b = Add(QStringLiteral("b.jpg"), true);
    Add(QStringLiteral("c.jpg"), true);
    // Both paths are noted beforehand, because a run may give lines new file names and the warning
    // must show the original ones.
    const QString aPath = a->GetFileName();
    const QString bPath = b->GetFileName();
    QFile::remove(aPath);
    QFile::remove(bPath);
    Tiles tiles(order);
    EXPECT_THROW(controller.Execute(&tiles, order, 0), EAbort);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Die folgende benötigte Datei(en) sind nicht mehr vorhanden. Bitte stellen Sie "
                                          "sicher, dass diese wieder zur Verfügung stehen bevor Sie fortfahren.\r\n\r\n")
                               + aPath + QStringLiteral("\r\n") + bPath);
    // All three lines are system lines and would be due a thumbnail, so the missing folder shows
    // that the abort came first.
    EXPECT_FALSE(QFileInfo::exists(controller.TempDirectory + QStringLiteral("thumbs")));
    // The third file is copied although the two before it are missing: the loop goes on and
    // complains at the end.
    EXPECT_EQ(order.GetBildPositionen()[2]->CopyState, TAuftragPositionBild::CopyCopied) << "copies made stay";
}

TEST_F(ImportController, SystemLinesGetTheirTileSavedAsJpeg)
{
    Add(QStringLiteral("1.jpg"));
    Add(QStringLiteral("2.jpg"));
    Add(QStringLiteral("3.jpg"));
    Add(QStringLiteral("4.jpg"));
    TAuftragPositionBild *system = Add(QStringLiteral("seite.png"), true);
    Tiles tiles(order);
    controller.Execute(&tiles, order, 0);
    // The fifth line gets number 5. The four ordinary lines use up numbers but get no thumbnail.
    EXPECT_EQ(system->Filename, QStringLiteral("5-seite.png"));
    const QString thumb = controller.TempDirectory + QStringLiteral("thumbs/5-seite.jpg");
    ASSERT_TRUE(QFileInfo::exists(thumb));
    EXPECT_EQ(QDir(controller.TempDirectory + QStringLiteral("thumbs")).entryList(QDir::Files).size(), 1);
    QProcess identify;
    // Needs ImageMagick's identify on the path. It confirms a real JPEG of the tile's 90 x 60
    // pixels with 8 bits a channel, although the tile itself had an alpha channel.
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %[colorspace] %z"), thumb});
    ASSERT_TRUE(identify.waitForFinished(-1));
    EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(), QStringLiteral("JPEG 90 60 sRGB 8"));
}

} // namespace

}  // namespace tst_fileimportcontroller
