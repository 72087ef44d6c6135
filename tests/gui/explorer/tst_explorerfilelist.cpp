/*
 * Checks the explorer's file listing, its list widget, the sort and view commands, the marks of
 * files taken into an order, and the tiles of refused pictures. The model tests write small files
 * to a scratch folder, hand it over with SetFolder, and compare the rows with an expected list
 * after Sort. The widget tests go through the list's own model and loader: reading a row's
 * decoration asks for the thumbnail, and the loader's Loaded signal brings it later, so they wait
 * for it or emit the signal themselves. Screen size and clock are replaced for the whole process,
 * so the tests that set them also clear them again.
 */
#include "business/order/uauftragpositionbild.h"
#include "business/settings/upluginsusersettings.h"
#include "exifjpeg.h"
#include "gui/explorer/uauftragcustomexplorerselectedfiles.h"
#include "business/imaging/uexplorerexifcache.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/ufraauftragcustomexplorercommandcontroller.h"
#include "gui/explorer/uthumbnailloader.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "support/picturefixtures.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "support/testsupport.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScroller>
#include <QScrollBar>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/time.h>

namespace tst_explorerfilelist {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Sets access and modification time to the same whole second, so that date orders do not depend on
// how fast the files were written. A failing utimes is recorded, but the ASSERT leaves just this
// helper: the calling test goes on.
void setModified(const QString &path, qint64 secs)
{
    const timeval times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// Gives the names in row order, so that one comparison checks both which files are listed and how
// they are sorted.
QStringList names(const TExplorerFileModel &model)
{
    QStringList out;
    for (const TExplorerFile &f : model.Files())
        out << f.name;
    return out;
}

TEST(ExplorerFileModel, ListsSupportedFilesOnlyWithoutLinks)
{
    ScratchDir dir;
    dir.write(QStringLiteral("a.jpg"), "a");
    dir.write(QStringLiteral("b.JPG"), "b");
    dir.write(QStringLiteral("notes.txt"), "t");
    // A folder and a symbolic link that both end in .jpg pass the name filter, so only a check of
    // what the entry is can keep them out of the list.
    QDir().mkpath(dir.file(QStringLiteral("sub.jpg")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("a.jpg")), dir.file(QStringLiteral("link.jpg"))));
    TExplorerFileModel model;
    model.Filter = [](const QString &n) { return n.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive); };
    model.SetFolder(dir.path());
    // The two orders that need no capture date are sorted without a cache; nullptr is passed for
    // them throughout these tests.
    model.Sort(TExplorerFileModel::soFileName, 0, nullptr);
    EXPECT_EQ(names(model), (QStringList{"a.jpg", "b.JPG"}));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), TExplorerFileModel::PathRole).toString(), dir.file(QStringLiteral("b.JPG")));
    // A folder that does not exist empties the model instead of leaving the rows of the folder
    // before it.
    model.SetFolder(dir.file(QStringLiteral("missing")));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ExplorerFileModel, SortsByNameFileDateAndCaptureDateWithNameTies)
{
    ScratchDir dir;
    // Writes a JPEG of 8 x 8 pixels whose capture date and file time are set apart from each
    // other, so that a sort by the wrong one of the two gives another order.
    const auto camera = [&](const QString &name, const QByteArray &date, qint64 modified) {
        ExifJpegRecipe recipe;
        recipe.width = recipe.height = 8;
        recipe.dateTimeOriginal = date;
        const QString path = dir.write(name, ExifJpeg(recipe));
        setModified(path, modified);
    };
    camera(QStringLiteral("b.jpg"), "2020:01:01 10:00:00", 3000);
    camera(QStringLiteral("a.jpg"), "2020:01:01 10:00:00", 2000);  // same capture time as b
    camera(QStringLiteral("C.jpg"), "2019:06:01 08:00:00", 1000);
    const QString plain = dir.write(QStringLiteral("d.jpg"), PlainJpeg(8, 8, Qt::red)); // no capture date
    // Without a capture date the file's own time takes its place in the capture order. The other
    // three files have times of 1000 to 3000 seconds, so d.jpg comes last by file date but second
    // by capture date.
    setModified(plain, 1577800000); // 31.12.2019: between C and a/b
    TExplorerFileModel model;
    model.SetFolder(dir.path());
    TExplorerExifCache cache;
    struct Case { std::uint8_t order, direction; QStringList expected; };
    // By file date the order is C (1000), a (2000), b (3000), d. By capture date a and b are equal
    // and the name decides. Direction 1 is the exact reverse of direction 0, so the tied pair
    // turns round as well: b before a.
    const Case cases[] = {
        {TExplorerFileModel::soFileName, 0, {"C.jpg", "a.jpg", "b.jpg", "d.jpg"}}, // character codes: upper case first
        {TExplorerFileModel::soFileName, 1, {"d.jpg", "b.jpg", "a.jpg", "C.jpg"}},
        {TExplorerFileModel::soFileDate, 0, {"C.jpg", "a.jpg", "b.jpg", "d.jpg"}},
        {TExplorerFileModel::soCaptureDate, 0, {"C.jpg", "d.jpg", "a.jpg", "b.jpg"}},
        {TExplorerFileModel::soCaptureDate, 1, {"b.jpg", "a.jpg", "d.jpg", "C.jpg"}}, // ties reversed too
    };
    for (const Case &c : cases) {
        model.Sort(c.order, c.direction, &cache);
        EXPECT_EQ(names(model), c.expected) << int(c.order) << "/" << int(c.direction);
    }
    // The two sorts by capture date share one cache. It ends with four entries, one for each file,
    // including d.jpg, which has no date to give.
    EXPECT_EQ(cache.Count(), 4) << "each capture date read once";
    // The list view shows the file's time as a local date.
    const int d = int(names(model).indexOf(QStringLiteral("d.jpg")));
    // The row is looked up by name because the last sort left the files in descending capture
    // order. The expected text is built with the same local time zone, so the test holds in
    // whichever zone it runs.
    EXPECT_EQ(model.index(d, TExplorerFileModel::colDate).data().toString(),
              QDateTime::fromSecsSinceEpoch(1577800000).toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

// Names sort by their characters' codes, digits as characters (no number
// order), upper case before lower case, accented letters after both; a new
// listing comes in the order last sorted by.
TEST(ExplorerFileModel, ListsNamesByCharacterCodesInTheLastOrder)
{
    ScratchDir dir;
    const QStringList byCodes{"IMG_10.jpg", "IMG_9.jpg", "Zebra.jpg", "apfel.jpg", "img_1.jpg",
                              QString::fromUtf8("\xc3\x84pfel.jpg"), QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg")};
    for (const QString &name : byCodes)
        dir.write(name, "x");
    QStringList descending = byCodes;
    std::reverse(descending.begin(), descending.end());
    TExplorerFileModel model;
    model.SetFolder(dir.path());
    EXPECT_EQ(names(model), byCodes) << "listed in name order before any sort";
    model.Sort(TExplorerFileModel::soFileName, 1, nullptr);
    EXPECT_EQ(names(model), descending);
    // No Sort follows this listing, so the descending order must come from what the model kept of
    // the last call.
    model.SetFolder(dir.path());
    EXPECT_EQ(names(model), descending) << "the direction is kept for the next folder";
    model.Sort(TExplorerFileModel::soFileName, 0, nullptr);
    EXPECT_EQ(names(model), byCodes);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.data(model.index(row), TExplorerFileModel::PathRole).toString(), dir.file(byCodes[row]));

    // A camera's names share their beginning and differ late or in length.
    ScratchDir camera;
    // The first difference decides. IMG_000.JPG precedes IMG_0001.JPEG because "." is less than
    // "1"; JPEG precedes JPG because "E" is less than "G"; JPG precedes jpg by case; and
    // IMG_0001.jpg precedes IMG_00010.JPG because "." is less than "0". A comparison that stops
    // after a shared beginning would mix these up.
    const QStringList cameraByCodes{"IMG_",          "IMG_000.JPG",   "IMG_0001.JPEG", "IMG_0001.JPG",
                                    "IMG_0001.jpg",  "IMG_00010.JPG", "IMG_0001a.JPG", "IMG_0002.JPG"};
    for (const QString &name : cameraByCodes)
        camera.write(name, "x");
    model.SetFolder(camera.path());
    EXPECT_EQ(names(model), cameraByCodes);
    model.Sort(TExplorerFileModel::soFileName, 1, nullptr);
    QStringList cameraDescending = cameraByCodes;
    std::reverse(cameraDescending.begin(), cameraDescending.end());
    EXPECT_EQ(names(model), cameraDescending);
}

// The filter decides by extension: asked once for each (exact text), its
// answer holds for every file that carries it.
TEST(ExplorerFileModel, TheFilterIsAskedOncePerExtension)
{
    ScratchDir dir;
    for (const char *name : {"a.jpg", "b.jpg", "c.JPG", "d.png", "e.jpg", "README", "f.txt", "g.tar.jpg", "h.jpg.txt"})
        dir.write(QLatin1String(name), "x");
    // Nine files carry five different extensions. "g.tar.jpg" counts as jpg and "h.jpg.txt" as
    // txt, since the part after the last dot decides, while jpg and JPG are two questions. A
    // filter whose answer depended on more than the extension would therefore give wrong lists.
    QStringList asked;
    TExplorerFileModel model;
    model.Filter = [&asked](const QString &name) {
        asked << name;
        const QString suffix = QFileInfo(name).suffix();
        return suffix == u"jpg" || suffix == u"JPG";
    };
    model.SetFolder(dir.path());
    EXPECT_EQ(names(model), (QStringList{"a.jpg", "b.jpg", "c.JPG", "e.jpg", "g.tar.jpg"}));
    EXPECT_EQ(asked.size(), 5) << asked.join(u' ').toStdString(); // jpg, JPG, png, none, txt
}

// A listed file's path, joined from folder and name, compares as the whole text.
TEST(ExplorerFilePath, ComparesAsTheJoinedText)
{
    const TExplorerFilePath joined(QStringLiteral("/media/card/"), QStringLiteral("b.jpg"));
    const TExplorerFilePath whole(QStringLiteral("/media/card/b.jpg"));
    struct Case { QString text; bool same; };
    // The cases differ from the path by one character less, one more, another case, and a slash in
    // another place. "/media/cardb.jpg/" has the same length and the same characters as the joined
    // path, so it catches a comparison that ignores where folder and name meet.
    const Case cases[] = {
        {QStringLiteral("/media/card/b.jpg"), true},  {QStringLiteral("/media/card/b.jp"), false},
        {QStringLiteral("/media/card/b.jpgx"), false}, {QStringLiteral("/media/card/B.jpg"), false},
        {QStringLiteral("/media/cardb.jpg/"), false},  {QString(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(joined == c.text, c.same) << c.text.toStdString();
        // The same table runs over a path built from one text, since both ways of building it must
        // answer alike.
        EXPECT_EQ(whole == c.text, c.same) << c.text.toStdString();
    }
    EXPECT_EQ(QString(joined), QStringLiteral("/media/card/b.jpg"));
    EXPECT_TRUE(joined == whole);
    EXPECT_TRUE(TExplorerFilePath().isEmpty());
    EXPECT_TRUE(TExplorerFilePath() == QString());
}

// Opening a folder resets the views once; a sort into the order the rows
// already have resets nothing and keeps the selection; a column sort of the
// details view is undone by the next sort.
TEST(ExplorerFileModel, OneResetPerListingAndNoneForAnUnchangedOrder)
{
    ScratchDir dir;
    const QString b = dir.write(QStringLiteral("b.jpg"), "bb");
    const QString a = dir.write(QStringLiteral("a.jpg"), "a");
    const QString c = dir.write(QStringLiteral("c.jpg"), "ccc");
    // File times, names and sizes give three different orders: a, b, c by name; b, c, a by time;
    // c, b, a by falling size. A sort by the wrong key cannot pass unnoticed.
    setModified(a, 3000);
    setModified(b, 1000);
    setModified(c, 2000);
    TExplorerFileModel model;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    model.SetFolder(dir.path());
    model.Sort(TExplorerFileModel::soFileName, 0, nullptr);
    // SetFolder already lists by name, so the Sort after it finds the rows in place and adds no
    // second reset. Views drop selection and scroll position on a reset, which is why the count
    // matters.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(names(model), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));

    model.Sort(TExplorerFileModel::soFileDate, 0, nullptr);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(names(model), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    model.Sort(TExplorerFileModel::soFileDate, 0, nullptr);
    EXPECT_EQ(resets, 2) << "already in that order";

    // The next folder (the same one listed again) comes by file date at once.
    model.SetFolder(dir.path());
    // The order kept from before is by file date, so the listing itself arrives sorted and the
    // count rises by one only, from 2 to 3.
    model.Sort(TExplorerFileModel::soFileDate, 0, nullptr);
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(names(model), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    // The file time is held in milliseconds: the 1000 seconds set on b.jpg become 1000 * 1000.
    EXPECT_EQ(model.Files()[0].modifiedMs, 1000 * 1000) << "the time read while listing";

    // This is Qt's own column sort with a small s, as a click on a header would call it, not the
    // model's Sort by order and direction.
    model.sort(TExplorerFileModel::colSize, Qt::DescendingOrder);
    EXPECT_EQ(names(model), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    // Order and direction are the same as in the last Sort, yet the rows have moved since. A
    // shortcut that compared just the requested order with the last one would skip this call and
    // leave the rows sorted by size.
    model.Sort(TExplorerFileModel::soFileDate, 0, nullptr);
    EXPECT_EQ(names(model), (QStringList{"b.jpg", "c.jpg", "a.jpg"})) << "the column sort undone";
}

TEST(ExplorerFileList, AnUnchangedSortKeepsTheSelection)
{
    ScratchDir dir;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        dir.write(QLatin1String(name), "x");
    TExplorerFileList list;
    list.SetFolder(dir.path());
    list.Model()->Sort(TExplorerFileModel::soFileName, 0, nullptr);
    // Row 1 is b.jpg. The repeated sort must leave it selected; the descending sort afterwards
    // shows that a real change of order still goes through.
    list.SelectRows({1});
    list.Model()->Sort(TExplorerFileModel::soFileName, 0, nullptr);
    EXPECT_EQ(list.SelectedNames(), QStringList{QStringLiteral("b.jpg")});
    list.Model()->Sort(TExplorerFileModel::soFileName, 1, nullptr);
    EXPECT_EQ(list.Model()->Files()[0].name, QStringLiteral("c.jpg"));
}

TEST(ExplorerViewSizes, CellAndPreviewFromTheSkinKeys)
{
    const QStringList none;
    // Cell height and width are deliberately unequal, as are those of the preview, so that a swap
    // of the two shows. The large size has a height but no width.
    const QStringList keys{QStringLiteral("thumb.medium.height=120"), QStringLiteral("thumb.medium.width=90"),
                           QStringLiteral("thumb.large.height=200"), QStringLiteral("thumb.medium.previewHeight=400"),
                           QStringLiteral("thumb.medium.previewWidth=300"), QStringLiteral("details.previewHeight=250")};
    EXPECT_EQ(TExplorerViewSizes::CellSize(none, 1), QSize(70, 70));
    // The skin's height value becomes the width of the QSize and its width value the height:
    // height=120 and width=90 give 120 x 90. The previews are read the same way round, 400 x 300.
    // Existing skin keys depend on this, so putting it "right" would turn their cells.
    EXPECT_EQ(TExplorerViewSizes::CellSize(keys, 1), QSize(120, 90)) << "the height key gives the width";
    EXPECT_EQ(TExplorerViewSizes::CellSize(keys, 2), QSize(70, 70)) << "one key missing";
    // View 3, the details view, has no thumbnail cell and answers with an invalid QSize, not with
    // the 70 x 70 used when a key is missing.
    EXPECT_EQ(TExplorerViewSizes::CellSize(keys, 3), QSize());
    EXPECT_EQ(TExplorerViewSizes::PreviewSize(keys, 1), QSize(400, 300));
    // A missing preview key counts as 0 for its own side, unlike a cell, where one missing key
    // drops both. The list shows no preview when either side is 0.
    EXPECT_EQ(TExplorerViewSizes::PreviewSize(keys, 3), QSize(250, 0));
    EXPECT_EQ(TExplorerViewSizes::PreviewSize(none, 0), QSize(0, 0));
}

TEST(ExplorerCommands, SortCommandsToggleAndRememberDirections)
{
    TPluginsUserSettingsExplorer settings;
    TExplorerSorting sorting;
    TFraAuftragCustomExplorerCommandController controller;
    // Wires the controller to the sorting: a click changes the settings first, and UpdateStates
    // then derives the button states from them. In the other order the buttons would show the
    // state before the click.
    controller.SetSortOrder = [&](std::uint8_t order, bool toggle) {
        sorting.SetSortOrder(settings, order, toggle);
        controller.UpdateStates(settings);
    };
    // Starts at -1, which no view has, so that a command that fails to call SetView cannot pass as
    // view 0.
    int views = -1;
    controller.SetView = [&](std::uint8_t view) { views = view; };
    sorting.Apply(settings);
    controller.UpdateStates(settings);
    const auto click = [&](const char *command) { controller.CommandClick(nullptr, QLatin1String(command), {}); };

    click("lstFiles.sortByFiledate");
    EXPECT_EQ(settings.Sorting, 1);
    EXPECT_EQ(settings.SortDirection, 0);
    // A click on the order already in use flips its direction, 0 to 1. A click on another order
    // switches to that one with the direction it last had.
    click("lstFiles.sortByFiledate");
    EXPECT_EQ(settings.SortDirection, 1) << "the current order flips";
    EXPECT_EQ(controller.SortState(1), QStringLiteral("descendingActive"));
    click("lstFiles.sortByFilename");
    EXPECT_EQ(settings.SortDirection, 0);
    EXPECT_EQ(controller.SortState(0), QStringLiteral("ascendingActive"));
    // The file date keeps its descending state while the name order is active. That remembered
    // direction is what the next click on it brings back.
    EXPECT_EQ(controller.SortState(1), QStringLiteral("descendingInactive"));
    EXPECT_EQ(controller.SortState(2), QStringLiteral("ascendingInactive"));
    // Commands are recognised regardless of case. Coming from another order, this click restores
    // direction 1 and does not flip it.
    click("LSTFILES.SORTBYFILEDATE");
    EXPECT_EQ(settings.Sorting, 1);
    EXPECT_EQ(settings.SortDirection, 1) << "back to the direction last used with the file date";

    // The menu changes the order but keeps the direction.
    sorting.SetSortOrder(settings, 2, false);
    // With toggle false the order goes from 1 to 2 and direction 1 stays as it is, although order
    // 2 itself was last seen as ascending.
    EXPECT_EQ(settings.Sorting, 2);
    EXPECT_EQ(settings.SortDirection, 1);
    // Apply reports whether the settings differ from those it applied last, so the caller can tell
    // if the files need sorting. The second call finds no difference.
    EXPECT_TRUE(sorting.Apply(settings));
    EXPECT_FALSE(sorting.Apply(settings)) << "nothing changed: no new sort";

    click("lstFiles.displayDetails");
    EXPECT_EQ(views, 3);
    click("lstFiles.displayThumbsSmall");
    EXPECT_EQ(views, 0);
}

TEST(ExplorerSelectedFiles, MarksFollowTheOrdersLines)
{
    TAuftragPositionBild a, b;
    a.FilenameOriginal = QStringLiteral("/media/card/DCIM/a.jpg");
    b.FilenameOriginal = QStringLiteral("/media/card/DCIM/b.jpg");
    TAuftragCustomExplorerSelectedFiles selected;
    // A mark ties a source path to the order line made from it. The lookup compares the full path
    // with its case, so the same name in another folder is not marked.
    selected.Add(QStringLiteral("/media/card/DCIM/a.jpg"), &a);
    EXPECT_TRUE(selected.Contains(QStringLiteral("/media/card/DCIM/a.jpg")));
    EXPECT_FALSE(selected.Contains(QStringLiteral("/media/card/DCIM/A.jpg")));
    EXPECT_FALSE(selected.Contains(QStringLiteral("/media/card/OTHER/a.jpg")));
    EXPECT_EQ(selected.GetSourceFileName(&a), QStringLiteral("a.jpg"));
    // Sync makes the marks match the lines it is given: b is added from its FilenameOriginal, and
    // the next call, with b alone, drops a.
    selected.Sync({&a, &b});
    EXPECT_EQ(selected.Count(), 2);
    EXPECT_TRUE(selected.Contains(QStringLiteral("/media/card/DCIM/b.jpg")));
    selected.Sync({&b});
    EXPECT_FALSE(selected.Contains(QStringLiteral("/media/card/DCIM/a.jpg")));
    selected.Remove(&b);
    EXPECT_EQ(selected.Count(), 0);
    // Once a line's mark is gone its source name is empty, where a marked line gives the name
    // without the folder.
    EXPECT_EQ(selected.GetSourceFileName(&b), QString());
}

} // namespace


namespace {

// Encodes a picture of 80 x 60 pixels in one colour in memory, for tests that need a file that
// really decodes.
QByteArray SmallJpeg()
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

// The reason a tile gives follows what the read raised, as the print names
// it; a lack of memory says nothing about the picture.
TEST(ThumbnailLoader, TheRefusalFollowsWhatTheReadRaised)
{
    const ImageLibrary::EImageTooLargeError tooLarge(QStringLiteral("Image too large to decode"));
    // The outer exception is a plain wrapper, so the reason has to be found in the exception it
    // encloses.
    const ApplicationException chained(QStringLiteral("TThumbnailLoader.LoadThumbnail"), tooLarge);
    const EImageLibraryResourceError memory(QStringLiteral("Out of memory"));
    const std::bad_alloc noMemory;
    const EImageLibraryError broken(QStringLiteral("Image cannot be read"));
    const EInOutError gone(QStringLiteral("Cannot read x.jpg"));
    // The table refers to the exceptions by reference, which keeps their real types; a copy as
    // std::exception would lose what RefusalOf has to tell apart. The objects above must therefore
    // outlive the loop.
    const struct
    {
        const std::exception &raised;
        TThumbnailRefusal refusal;
        const char *words;
    } cases[] = {{tooLarge, TThumbnailRefusal::TooLarge, "Zu groß"},
                 {chained, TThumbnailRefusal::TooLarge, "Zu groß"},
                 {memory, TThumbnailRefusal::None, ""},
                 {noMemory, TThumbnailRefusal::None, ""},
                 {broken, TThumbnailRefusal::Damaged, "Beschädigt"},
                 {gone, TThumbnailRefusal::Damaged, "Beschädigt"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TThumbnailLoader::RefusalOf(c.raised), c.refusal) << c.raised.what();
        EXPECT_EQ(TThumbnailLoader::RefusalText(TThumbnailLoader::RefusalOf(c.raised)), QString::fromUtf8(c.words));
    }
}

namespace {

// A picture the station refuses (one too large to decode, one damaged) gets
// no thumbnail: its tile says why in the kiosk's small text, whole inside the
// tile, at every screen size and in each of the three thumbnail sizes.
class ExplorerRefusedTile : public testing::TestWithParam<QSize>
{
protected:
    // The provider is set before the test body builds a widget, and it holds its own copy of the
    // size.
    void SetUp() override
    {
        const QSize screen = GetParam();
        SkinEnvironment::SetScreenResolutionProvider(
            [screen] { return TScreenResolution::CreateSize(screen.width(), screen.height()); });
    }
    // Clears the provider, so that the last screen size does not carry over to the tests that run
    // afterwards.
    void TearDown() override { SkinEnvironment::SetScreenResolutionProvider(nullptr); }
};

TEST_P(ExplorerRefusedTile, SaysWhyWithinTheTile)
{
    ScratchDir dir;
    // The prefixes a_, b_ and c_ fix the row order, so that row n belongs to words[n]: too large,
    // damaged, readable. The second file starts like a JPEG but has nothing to decode after that.
    ASSERT_TRUE(WriteBlackPng(dir.file(QStringLiteral("a_gross.png")), 8193, 8193));
    dir.write(QStringLiteral("b_kaputt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    dir.write(QStringLiteral("c_gut.jpg"), SmallJpeg());
    const QStringList words{QStringLiteral("Zu groß"), QStringLiteral("Beschädigt"), QString()};
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(GetParam());

    QWidget page;
    page.resize(GetParam());
    auto *list = new TExplorerFileList(&page);
    list->setGeometry(0, 0, GetParam().width(), GetParam().height());
    page.show();
    // the skin's three thumbnail sizes
    for (const QSize cell : {QSize(90, 70), QSize(130, 100), QSize(200, 150)}) {
        SCOPED_TRACE(QStringLiteral("cell %1x%2").arg(cell.width()).arg(cell.height()).toStdString());
        list->SetCellSize(cell);
        // Emptying the folder first makes the next call a new listing, so every cell size starts
        // from tiles without a result.
        list->SetFolder(QString());
        list->SetFolder(dir.path());
        TExplorerFileModel *model = list->Model();
        ASSERT_EQ(model->rowCount(), 3);
        QListView *view = list->ThumbnailView();
        view->viewport()->update();
        // Rows 0 and 1 are done when they carry a refusal, row 2 when it has a picture. Checking
        // before that would find tiles that are still blank.
        ASSERT_TRUE(WaitUntil([&] {
            return !model->data(model->index(0), TExplorerFileModel::RefusalRole).isNull() &&
                   !model->data(model->index(1), TExplorerFileModel::RefusalRole).isNull() &&
                   !model->data(model->index(2), Qt::DecorationRole).isNull();
        }, 30000));
        // Lets repaints still in the queue run before the viewport is captured.
        QCoreApplication::processEvents();
        const QImage shown = view->viewport()->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(model->Files()[size_t(row)].name.toStdString());
            EXPECT_EQ(model->data(model->index(row), TExplorerFileModel::RefusalRole).toString(), words[row]);
            const QRect tile = view->visualRect(model->index(row));
            const QRect text = list->RefusalTextRect(row);
            // The readable picture must have no text area at all; the checks below concern the two
            // refused ones.
            if (words[row].isEmpty()) {
                EXPECT_TRUE(text.isEmpty());
                continue;
            }
            // whole inside the tile, above the name, in the small text of this screen
            EXPECT_TRUE(tile.adjusted(2, 2, -2, -2).contains(text)) << "text " << text.x() << "," << text.y() << " "
                                                                   << text.width() << "x" << text.height();
            // The thumbnail area starts 2 pixels below the tile's top. With a cell of 90 x 70 the
            // text may reach at most 72 pixels below that top, which leaves the line with the file
            // name free.
            EXPECT_LE(text.bottom(), tile.top() + 2 + cell.height());
            EXPECT_GE(TExplorerFileList::RefusalFont().pixelSize(), KioskLook::TextPx(look, KioskLook::TTextRole::Small));
            EXPECT_GE(TExplorerFileList::RefusalFont().pixelSize(), KioskLook::MinTextPx);
            // and drawn there: dark red strokes
            int strokes = 0;
            // Counts dark red pixels within the text area of the captured viewport. The rectangle
            // alone would not prove that something was painted, and asking for more than 20 keeps
            // a few stray pixels from passing. The coordinates match as long as one logical pixel
            // is one image pixel.
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    if (const QRgb c = shown.pixel(x, y); qRed(c) > 100 && qGreen(c) < 60 && qBlue(c) < 60)
                        ++strokes;
            EXPECT_GT(strokes, 20);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ExplorerRefusedTile,
                         testing::Values(QSize(1024, 768), QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)),
                         [](const testing::TestParamInfo<QSize> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, hence
                             // names such as at_1024x768.
                             return QStringLiteral("at_%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

} // namespace

TEST(ExplorerFileList, HoverPreviewOnlyWhenSwitchedOnAndSized)
{
    ScratchDir dir;
    dir.write(QStringLiteral("a.jpg"), SmallJpeg());
    TExplorerFileList list;
    list.SetFolder(dir.path());
    ASSERT_EQ(list.Model()->rowCount(), 1);
    struct Case
    {
        bool on;
        QSize size;
        bool shown;
    };
    // A preview needs the switch on and both sides of its size above 0; one case breaks each
    // condition by itself.
    const Case cases[] = {
        {true, QSize(300, 200), true},
        {false, QSize(300, 200), false},
        {true, QSize(0, 200), false},
        {true, QSize(300, 0), false},
    };
    for (const Case &c : cases) {
        // Hides what the case before has shown, so that isVisible reports on this case alone.
        list.HidePreview();
        list.CanShowPreview = [&c](int) { return c.on; };
        list.PreviewSize = c.size;
        EXPECT_EQ(list.ShowPreview(0, QPoint(10, 10)), c.shown);
        EXPECT_EQ(list.PreviewWindow()->isVisible(), c.shown);
    }
    // A shown preview goes after 5000 ms.
    TSimulatedTimers timers;
    // CanShowPreview is left unset on this second list, and the preview still appears: an absent
    // callback does not forbid it. The simulated timers are in place before the list is built.
    TExplorerFileList timed;
    timed.SetFolder(dir.path());
    timed.PreviewSize = QSize(300, 200);
    ASSERT_TRUE(timed.ShowPreview(0, QPoint(10, 10)));
    // The preview is still there at 4999 ms and gone at 5000 ms, which pins the limit to the
    // millisecond without real waiting.
    timers.Advance(4999);
    EXPECT_TRUE(timed.PreviewWindow()->isVisible());
    timers.Advance(1);
    EXPECT_FALSE(timed.PreviewWindow()->isVisible());
}

// A thumbnail that arrives repaints its own row; one of a file of the same
// name in another folder repaints none.
TEST(ExplorerFileList, AnArrivingThumbnailUpdatesItsRowOnly)
{
    ScratchDir dir;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        dir.write(QLatin1String(name), SmallJpeg());
    TExplorerFileList list;
    list.SetFolder(dir.path());
    TExplorerFileModel *model = list.Model();
    QList<int> changed;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&changed](const QModelIndex &from, const QModelIndex &) { changed << from.row(); });
    const QSize box = list.CellSize();
    // Both paths end in c.jpg, and the second even begins with the listed folder. A match by name,
    // or by the start of the path, would repaint row 2 for a picture that is not its own.
    emit list.Loader()->Loaded(QStringLiteral("/elsewhere/c.jpg"), box, QImage(4, 4, QImage::Format_RGB32));
    emit list.Loader()->Loaded(dir.path() + QStringLiteral("/sub/c.jpg"), box, QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(changed.isEmpty());
    // This read is also what starts the loading of c.jpg; the wait below depends on it.
    EXPECT_TRUE(model->data(model->index(2), Qt::DecorationRole).isNull()) << "asked for, not loaded yet";
    ASSERT_TRUE(WaitUntil([&] { return changed.contains(2); }, 20000));
    EXPECT_EQ(changed.count(2), 1);
    EXPECT_FALSE(model->data(model->index(2), Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_TRUE(model->Files()[2].path == dir.file(QStringLiteral("c.jpg")));

    // In every order the row of its name.
    setModified(dir.file(QStringLiteral("a.jpg")), 3000);
    setModified(dir.file(QStringLiteral("b.jpg")), 1000);
    setModified(dir.file(QStringLiteral("c.jpg")), 2000);
    const QImage image(4, 4, QImage::Format_RGB32);
    struct Case { std::uint8_t order, direction; const char *name; int row; };
    const Case cases[] = {
        {TExplorerFileModel::soFileName, 1, "a.jpg", 2},
        {TExplorerFileModel::soFileName, 1, "c.jpg", 0},
        {TExplorerFileModel::soFileDate, 0, "a.jpg", 2},
        {TExplorerFileModel::soFileDate, 0, "b.jpg", 0},
        {TExplorerFileModel::soFileDate, 1, "b.jpg", 2},
    };
    // The model keeps the times it read while listing, so the folder has to be listed again before
    // the new ones count.
    list.SetFolder(QString());
    list.SetFolder(dir.path());
    for (const Case &c : cases) {
        model->Sort(c.order, c.direction, nullptr);
        // Cleared after the sort, so that the list holds nothing but the rows changed by the
        // signal that follows.
        changed.clear();
        emit list.Loader()->Loaded(dir.file(QLatin1String(c.name)), box, image);
        EXPECT_EQ(changed, QList<int>{c.row}) << c.name << " " << int(c.order) << "/" << int(c.direction);
    }
}

TEST(ExplorerFileList, TypedSearchIsForgottenAfter1000Ms)
{
    ScratchDir dir;
    for (const char *name : {"anna.jpg", "berta.jpg", "bert.jpg", "carl.jpg"})
        dir.write(QLatin1String(name), SmallJpeg());
    TExplorerFileList list;
    list.SetFolder(dir.path());
    list.Model()->Sort(0, 0, nullptr);
    // The keys come at 0, 0, 1000, 1999 and 1999 ms. The pause is measured from the key before,
    // and exactly 1000 ms still continues the text, so "berta" builds up over almost two seconds.
    // It also has to move past bert.jpg, which matched until the last letter. A pause of 1001 ms
    // then starts afresh with "c".
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    Services::SetClock([&now] { return now; });
    list.TypeSearch(QStringLiteral("b"));
    list.TypeSearch(QStringLiteral("e"));
    now = now.addMSecs(1000);
    list.TypeSearch(QStringLiteral("r"));
    now = now.addMSecs(999);
    list.TypeSearch(QStringLiteral("t"));
    list.TypeSearch(QStringLiteral("a"));
    EXPECT_EQ(list.SearchText(), QStringLiteral("berta"));
    EXPECT_EQ(list.SelectedNames(), QStringList{QStringLiteral("berta.jpg")});
    now = now.addMSecs(1001);
    list.TypeSearch(QStringLiteral("c"));
    EXPECT_EQ(list.SearchText(), QStringLiteral("c"));
    EXPECT_EQ(list.SelectedNames(), QStringList{QStringLiteral("carl.jpg")});
    // The clock function refers to the local variable now, so it has to be removed before the test
    // returns.
    Services::SetClock(nullptr);
}

// The page's style sheet gives the list a large font after the cells were
// sized: a camera's file name still shows whole under its thumbnail.
TEST(ExplorerFileList, CameraFileNamesFitUnderTheThumbnailsAtThePagesFont)
{
    ScratchDir dir;
    dir.write(QStringLiteral("IMG_0001.JPG"), SmallJpeg());
    dir.write(QStringLiteral("DSC_0002.JPG"), SmallJpeg());
    QWidget page;
    auto *list = new TExplorerFileList(&page);
    list->resize(800, 400);
    list->SetCellSize(QSize(90, 90));
    list->SetFolder(dir.path());
    // The style sheet comes after SetCellSize and SetFolder, so cells measured once with the
    // earlier font would be too small. The list has to measure again when its font changes.
    page.setStyleSheet(QStringLiteral("QListView { font-size: 24px; }"));
    page.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics = list->ThumbnailView()->fontMetrics();
    // Makes sure the view really uses 24 pixels; with a smaller font the checks below would pass
    // without proving anything.
    ASSERT_EQ(metrics.height(), QFontMetrics([] {
                                    QFont f;
                                    f.setPixelSize(24);
                                    return f;
                                }()).height())
        << "the style sheet's font reached the view";
    for (int row = 0; row < list->Model()->rowCount(); ++row) {
        const QModelIndex index = list->Model()->index(row, 0);
        const QRect cell = list->ThumbnailView()->visualRect(index);
        const QString name = index.data().toString();
        // Of the cell's width 8 pixels are margin, and the rest must hold the whole name. Its
        // height must take the 90 pixels of the thumbnail plus one line of text.
        EXPECT_GE(cell.width() - 8, metrics.horizontalAdvance(name)) << name.toStdString();
        EXPECT_GE(cell.height(), 90 + metrics.height()) << name.toStdString();
    }
}

namespace {

// A finger drags the thumbnails up and the list follows; a tap still reaches the
// file under it.
TEST(ExplorerFileList, AFingerDragsTheListAndATapStillReachesAFile)
{
    ScratchDir dir;
    // Four padded digits make the order by name the same as the order by number, so row 2 is
    // IMG_0002.JPG. Sixty files are more than the window can show.
    for (int i = 0; i < 60; ++i)
        dir.write(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), SmallJpeg());
    TExplorerFileList list;
    list.resize(600, 300);
    list.SetCellSize(QSize(90, 70));
    list.SetFolder(dir.path());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QListView *view = list.ThumbnailView();
    QWidget *viewport = view->viewport();
    // Without something to scroll, the drag below could not move the list and the tap's check for
    // position 0 would say nothing.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    // Returns the scroller that belongs to this viewport, so the states recorded are those of the
    // gesture handling under test.
    QScroller *scroller = QScroller::scroller(viewport);
    QList<QScroller::State> states;
    QObject::connect(scroller, &QScroller::stateChanged, [&states](QScroller::State s) { states << s; });

    const QRect third = view->visualRect(list.Model()->index(2, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, third.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), 2) << "the tap landed on its file";
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "a tap does not scroll";
    EXPECT_FALSE(states.contains(QScroller::Dragging));

    // Keeps the next press clearly apart from the tap, so that the two are not taken for one
    // double click.
    QTest::qWait(400);
    QPoint at(300, 250);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Twelve steps of 15 pixels take the finger from y = 250 up to y = 70, which stays inside the
    // window. The pauses give the scroller a movement over time instead of a single jump.
    for (int step = 0; step < 12; ++step) {
        QTest::qWait(15);
        at.ry() -= 15;
        QTest::mouseMove(viewport, at);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_TRUE(states.contains(QScroller::Dragging));
    // The finger travels 180 pixels, but 100 are enough here, since QScroller uses up some
    // distance before it takes a movement for a drag. The position follows over time, hence the
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return view->verticalScrollBar()->value() >= 100; }, 20000));
}

} // namespace

}  // namespace tst_explorerfilelist
