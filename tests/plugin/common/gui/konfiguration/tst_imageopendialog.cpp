// The image chooser of the background dialog: the customer's drives only,
// ".jpg" files in any case, sorted as the browser sorts, as thumbnails of the
// asked size or as a list in the details display.

#include "plugin/common/gui/konfiguration/ufrmimageopendialog.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/platform/udrivemap.h"
#include "plugin/common/engine/pluginenginesupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace pelvaro;

namespace tst_imageopendialog {

struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

class ImageOpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        TDriveMap::SetSource([this] {
            return std::vector<TDriveMapping>{{QChar('E'), media.file(QStringLiteral("card")), TDriveKind::Card, {}}};
        });
        int minute = 0;
        // Names, and file dates in the other order.
        for (const char *name : {"c.jpg", "B.JPG", "a.jpg"}) {
            const QString path = media.file(QStringLiteral("card/bilder/") + QString::fromLatin1(name));
            QDir().mkpath(QFileInfo(path).path());
            QImage img(60, 40, QImage::Format_RGB32);
            img.fill(Qt::darkYellow);
            img.save(path, "JPEG");
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(10, minute++)), QFileDevice::FileModificationTime);
        }
        media.write(QStringLiteral("card/bilder/d.png"), "png");
        media.write(QStringLiteral("card/bilder/e.txt"), "text");
    }
    void TearDown() override
    {
        TFrmFileOpenDialog::SetHandler(nullptr);
        TDriveMap::SetSource(nullptr);
    }
    TPluginsUserSettingsExplorer &Settings() { return TApplicationSettings::Instance().UserSettings().Plugins.Explorer; }
    // Shows the dialog as the background dialog does; what it listed, and how.
    QStringList Listed(bool *thumbnails = nullptr, QStringList *roots = nullptr, QSize *thumbnail = nullptr)
    {
        QStringList listed;
        TFrmFileOpenDialog::SetHandler([&](TFrmFileOpenDialog &d) {
            auto &dialog = static_cast<TFrmImageOpenDialog &>(d);
            listed = dialog.ListedFiles();
            if (thumbnail) {
                // The loader's workers deliver it shortly.
                QElapsedTimer clock;
                clock.start();
                QImage image;
                while ((image = dialog.Thumbnail(listed.value(0))).isNull() && clock.elapsed() < 10000)
                    QTest::qWait(10);
                *thumbnail = image.size();
            }
            if (thumbnails)
                *thumbnails = dialog.ShowsThumbnails();
            if (roots)
                if (auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tvwFolders")))
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        *roots << tree->topLevelItem(i)->text(0);
            return int(mrCancel);
        });
        TFrmImageOpenDialog dialog;
        dialog.ThumbnailSize = TImageSize(120, 90);
        dialog.ApplyOptions();
        dialog.SetInitialDir(media.file(QStringLiteral("card/bilder")));
        dialog.Execute();
        return listed;
    }

    test::PluginTestStation station;
    test::ScratchDir media;
};

} // namespace tst_imageopendialog

using tst_imageopendialog::ImageOpenDialog;

TEST_F(ImageOpenDialog, OffersJpegFilesInTheBrowsersOrder)
{
    struct Case
    {
        std::uint8_t sorting, direction;
        QStringList names;
    };
    const Case cases[] = {
        {0, 0, {"B.JPG", "a.jpg", "c.jpg"}}, // by character code, as the browser
        {0, 1, {"c.jpg", "a.jpg", "B.JPG"}},
        {1, 0, {"c.jpg", "B.JPG", "a.jpg"}},
        {2, 1, {"a.jpg", "B.JPG", "c.jpg"}}, // no capture dates: file dates
    };
    for (const Case &c : cases) {
        Settings().Sorting = c.sorting;
        Settings().SortDirection = c.direction;
        EXPECT_EQ(Listed(), c.names) << int(c.sorting) << "/" << int(c.direction);
    }
}

TEST_F(ImageOpenDialog, ThumbnailsUnlessTheDetailsDisplayIsChosen)
{
    bool thumbnails = false;
    QStringList roots;
    QSize thumbnail;
    Settings().Display = 1;
    Listed(&thumbnails, &roots, &thumbnail);
    EXPECT_TRUE(thumbnails);
    EXPECT_EQ(thumbnail, QSize(60, 40)); // a picture smaller than the cell is not enlarged
    // The customer's drive only: no "/" and no home folder.
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(roots.first().startsWith(QStringLiteral("E:")));
    Settings().Display = 3;
    Listed(&thumbnails);
    EXPECT_FALSE(thumbnails);
}

namespace tst_imageopendialog {

// A JPEG whose frame header says 9000 x 9000 (more than the station decodes)
// and whose data is no more than a scan header.
QByteArray JpegSaying9000Square()
{
    QByteArray b("\xFF\xD8", 2);
    b += QByteArray("\xFF\xC0\x00\x11\x08\x23\x28\x23\x28\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 19);
    b += QByteArray("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);
    b += QByteArray(64, '\0');
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

} // namespace tst_imageopendialog

// A picture the station refuses gets no thumbnail in the chooser either: its
// tile says why in the file list's words, drawn inside the tile.
TEST_F(ImageOpenDialog, ARefusedPictureSaysWhyOnItsTile)
{
    media.write(QStringLiteral("card/bilder/f_gross.jpg"), tst_imageopendialog::JpegSaying9000Square());
    media.write(QStringLiteral("card/bilder/g_kaputt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    Settings().Display = 1;
    Settings().Sorting = 0;
    Settings().SortDirection = 0;
    QStringList words;
    QList<int> strokes;
    TFrmFileOpenDialog::SetHandler([&](TFrmFileOpenDialog &d) {
        auto &dialog = static_cast<TFrmImageOpenDialog &>(d);
        const QStringList listed = dialog.ListedFiles();
        auto *view = dialog.findChild<QListView *>(QStringLiteral("lvwFiles"));
        if (!view)
            return int(mrCancel);
        // on the screen, as the customer sees it
        dialog.show();
        view->doItemsLayout();
        QElapsedTimer clock;
        clock.start();
        const QStringList names{QStringLiteral("f_gross.jpg"), QStringLiteral("g_kaputt.jpg"), QStringLiteral("a.jpg")};
        const auto arrived = [&] {
            for (const QString &name : names)
                (void)dialog.Thumbnail(name);
            return !dialog.Refusal(names[0]).isEmpty() && !dialog.Refusal(names[1]).isEmpty() &&
                   !dialog.Thumbnail(names[2]).isNull();
        };
        while (!arrived() && clock.elapsed() < 20000)
            QTest::qWait(10);
        view->viewport()->repaint();
        const QImage shown = view->viewport()->grab().toImage();
        for (const QString &name : names) {
            words << dialog.Refusal(name);
            const QRect tile = view->visualRect(view->model()->index(int(listed.indexOf(name)), 0)) & shown.rect();
            int n = 0;
            for (int y = tile.top(); y <= tile.bottom(); ++y)
                for (int x = tile.left(); x <= tile.right(); ++x)
                    if (const QRgb c = shown.pixel(x, y); qRed(c) > 100 && qGreen(c) < 60 && qBlue(c) < 60)
                        ++n;
            strokes << n;
        }
        return int(mrCancel);
    });
    TFrmImageOpenDialog dialog;
    dialog.ThumbnailSize = TImageSize(120, 90);
    dialog.ApplyOptions();
    dialog.SetInitialDir(media.file(QStringLiteral("card/bilder")));
    dialog.Execute();
    EXPECT_EQ(words, (QStringList{QStringLiteral("Zu groß"), QStringLiteral("Beschädigt"), QString()}));
    ASSERT_EQ(strokes.size(), 3);
    EXPECT_GT(strokes[0], 20);
    EXPECT_GT(strokes[1], 20);
    EXPECT_EQ(strokes[2], 0);
}
