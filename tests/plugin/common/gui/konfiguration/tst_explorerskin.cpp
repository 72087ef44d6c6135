// The image browser driven through a design step's skin: the sort buttons'
// presses and their four custom states, the view buttons' ticks, and the
// "tabFiles" panel switching to the file list when the start folder holds images.

#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/ufraplugintask.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "system/platform/udrivemap.h"
#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/gui/wizardskin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace pelvaro;

namespace tst_explorerskin {

// The settings type SetUp passes to CreateInstance<Root>(). The friend declaration lets
// TApplicationSettings reach Root's non-public members, including the protected ones it inherits.
struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

// A design step with the browser's buttons and the "tabFiles" panel.
class BrowserStep : public TFraPluginTask
{
public:
    // SkinFile is set here so that it is in place when Initialize calls InitSkin; the name must
    // match the layout SetUp writes. The tree and the list are Qt children of the step and are
    // deleted with it.
    explicit BrowserStep(QWidget *parent) : TFraPluginTask(parent)
    {
        SkinFile = QStringLiteral("browser.xml");
        resize(600, 400);
        tree = new TExplorerFolderTree(this);
        list = new TExplorerFileList(this);
    }
    QString ClassName() const override { return QStringLiteral("TFraBrowserStep"); }
    void Initialize() override { InitSkin(); }
    TExplorerFolderTree *tree;
    TExplorerFileList *list;
};

// Builds the XML of one sort button at horizontal position x, with its four states.
QString SortButton(const char *name, const char *command, int x)
{
    QString states;
    // The loops give the ids ascendingActive, ascendingInactive, descendingActive and
    // descendingInactive, which the test later reads back behind "custom:".
    for (const char *direction : {"ascending", "descending"})
        for (const char *activity : {"Active", "Inactive"})
            states += QStringLiteral("<state id=\"%1%2\" image=\"@test[0,0]\"/>").arg(QLatin1String(direction), QLatin1String(activity));
    // The first arg call fills %1 and %2 in one pass, then x takes %3 and the states %4.
    // Reordering the calls would put the values into the wrong places, because arg replaces the
    // lowest marker left.
    return QStringLiteral("<commandButton name=\"%1\" command=\"%2\" image=\"@test[0,0]\"><position X=\"%3\" Y=\"300\""
                          " width=\"40\" height=\"20\"/><states>%4</states></commandButton>")
        .arg(QLatin1String(name), QLatin1String(command))
        .arg(x)
        .arg(states);
}

class BrowserSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        // Drive E stands for the "card" folder of the scratch directory. The lambda captures the
        // fixture and reads media when called, so TearDown has to take it out again before the
        // fixture goes.
        TDriveMap::SetSource([this] {
            return std::vector<TDriveMapping>{{QChar('E'), media.file(QStringLiteral("card")), TDriveKind::Card, {}}};
        });
        QString extra = SortButton("btnSortName", "lstFiles.sortByFilename", 10)
            + SortButton("btnSortDate", "lstFiles.sortByFiledate", 60)
            + SortButton("btnSortExif", "lstFiles.sortByExifCaptureDate", 110);
        // The view buttons follow the three sort buttons at 160, 210, 260 and 310. One word forms
        // both the name and the command: "Details" gives btnDetails and lstFiles.displayDetails.
        int x = 160;
        for (const char *view : {"Details", "ThumbsSmall", "ThumbsMedium", "ThumbsLarge"}) {
            extra += QStringLiteral("<commandButton name=\"btn%1\" command=\"lstFiles.display%1\" image=\"@test[0,0]\">"
                                    "<position X=\"%2\" Y=\"300\" width=\"40\" height=\"20\"/></commandButton>")
                         .arg(QLatin1String(view))
                         .arg(x);
            x += 50;
        }
        // The panel starts on "folder", and each state ties a tab button to one of the two lists.
        // The medium sizes differ in height and width on purpose, so that the test can tell which
        // key ends up across and which down.
        extra += QStringLiteral(
            "<button name=\"btnTabFolder\" image=\"@test[0,0]\"><position X=\"10\" Y=\"340\" width=\"40\" height=\"20\"/></button>"
            "<button name=\"btnTabFile\" image=\"@test[0,0]\"><position X=\"60\" Y=\"340\" width=\"40\" height=\"20\"/></button>"
            "<control name=\"lstDirectories\"><position X=\"10\" Y=\"10\" width=\"280\" height=\"280\"/></control>"
            "<control name=\"lstFiles\"><position X=\"300\" Y=\"10\" width=\"280\" height=\"280\"/>"
            "<properties><property name=\"thumb.medium.height\" value=\"100\"/><property name=\"thumb.medium.width\" value=\"80\"/>"
            "<property name=\"thumb.medium.previewHeight\" value=\"240\"/><property name=\"thumb.medium.previewWidth\" value=\"180\"/>"
            "</properties></control>"
            "<tabControl name=\"tabFiles\" initialState=\"folder\"><states>"
            "<state id=\"folder\" button=\"btnTabFolder\"><controls><control name=\"lstDirectories\"/></controls></state>"
            "<state id=\"file\" button=\"btnTabFile\"><controls><control name=\"lstFiles\"/></controls></state>"
            "</states></tabControl>");
        // The layout is written before the step is initialized, since the step takes its controls
        // from it.
        skin.WriteLayout(QStringLiteral("browser.xml"), test::WizardSkin::CommandLayout({}, extra));
        window.resize(600, 400);
        step = new BrowserStep(&window);
        step->Initialize();
        // The browser works on the step's own tree and list and on the step's skin controller, so
        // it is made after the step's Initialize. The used files, skin controller and command
        // controller are handed over before its own Initialize.
        browser = std::make_unique<TFraPluginKonfigurationExplorerController>(step->tree, step->list);
        browser->UsedFiles = &used;
        browser->SetSkinController(step->SkinController());
        browser->CommandController = &commands;
        browser->Initialize();
        commands.RegisterTask(step);
        window.show();
        step->Activate();
        // Names and file dates in opposite orders.
        const QString folder = media.file(QStringLiteral("card/DCIM"));
        // One folder with pictures and one with just a text file, for the two outcomes of the tab
        // test. mkpath also creates the missing "card" parent.
        QDir().mkpath(folder);
        QDir().mkpath(media.file(QStringLiteral("card/TEXT")));
        media.write(QStringLiteral("card/TEXT/liesmich.txt"), "text");
        // The hour falls with every picture: a.jpg gets 12:00, b.jpg 11:00 and c.jpg 10:00.
        // Sorting by date upwards therefore gives c, b, a, the reverse of the names, so the two
        // sort orders cannot be confused.
        int hour = 12;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
            QImage img(30, 20, QImage::Format_RGB32);
            img.fill(Qt::gray);
            const QString path = folder + u'/' + QLatin1String(name);
            img.save(path, "JPEG");
            // The file time can be set only on an open file, and only after the picture is saved,
            // as saving would stamp it with the current time.
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime(QDate(2024, 1, 1), QTime(hour--, 0)), QFileDevice::FileModificationTime);
        }
        // The drive is chosen last, when its folders and pictures already exist.
        browser->SetBrowseDrive(QChar('E'));
    }
    void TearDown() override
    {
        // The step is still alive here: it belongs to window, which outlives TearDown. The browser
        // goes next, while the step's lists and the objects it was given still exist.
        commands.UnregisterTask(step);
        browser.reset();
        TDriveMap::SetSource(nullptr);
    }
    // The names in the order the model holds them, so a comparison checks the sorting as well as
    // the contents.
    QStringList Names() const
    {
        QStringList names;
        for (const TExplorerFile &f : step->list->Model()->Files())
            names << f.name;
        return names;
    }
    // The id of the panel's current state, "folder" or "file" as written in the layout.
    QString ActiveTab() const { return step->SkinController()->GetTabControl(QStringLiteral("tabFiles"), false)->GetActiveStateName(); }

    test::WizardSkin skin;
    test::PluginTestStation station;
    test::ScratchDir media;
    QWidget window;
    // Owned by window as its Qt parent, so the fixture never deletes it itself.
    BrowserStep *step = nullptr;
    TPluginExplorerSelectedFiles used;
    TFraPluginKonfigurationExplorerCommandController commands;
    std::unique_ptr<TFraPluginKonfigurationExplorerController> browser;
};

} // namespace tst_explorerskin

using tst_explorerskin::BrowserSkin;

TEST_F(BrowserSkin, AFolderWithImagesOpensTheFileTab)
{
    // The folder without pictures comes first, while the panel is still in its initial state. The
    // later change to "file" can then be put down to the pictures in DCIM.
    browser->SetInitialDir(media.file(QStringLiteral("card/TEXT")));
    EXPECT_EQ(ActiveTab(), QStringLiteral("folder"));
    browser->SetInitialDir(media.file(QStringLiteral("card/DCIM")));
    EXPECT_EQ(ActiveTab(), QStringLiteral("file"));
}

TEST_F(BrowserSkin, SortAndViewButtonsWorkAndShowTheirStates)
{
    browser->SetInitialDir(media.file(QStringLiteral("card/DCIM")));
    browser->ApplySettings();
    test::TSkinDriver driver(step);
    // The look, without the highlight of the button under the pointer.
    const auto look = [&driver](const char *button) {
        // Keeps the text before the first '+'; a state without one comes back whole.
        return driver.ButtonState(QString::fromLatin1(button)).section(u'+', 0, 0);
    };
    struct Press
    {
        const char *button;
        QStringList names;
        const char *name, *date, *exif;
    };
    // The rows build on each other and cannot be reordered. The first press on date sorts upwards,
    // the second turns it round. Pressing name then starts upwards while date keeps its direction
    // as descendingInactive, and the last press turns name round. The Exif button is never pressed
    // and stays ascendingInactive throughout.
    const Press presses[] = {
        {"btnSortDate", {"c.jpg", "b.jpg", "a.jpg"}, "custom:ascendingInactive", "custom:ascendingActive", "custom:ascendingInactive"},
        {"btnSortDate", {"a.jpg", "b.jpg", "c.jpg"}, "custom:ascendingInactive", "custom:descendingActive", "custom:ascendingInactive"},
        {"btnSortName", {"a.jpg", "b.jpg", "c.jpg"}, "custom:ascendingActive", "custom:descendingInactive", "custom:ascendingInactive"},
        {"btnSortName", {"c.jpg", "b.jpg", "a.jpg"}, "custom:descendingActive", "custom:descendingInactive", "custom:ascendingInactive"},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.button);
        // A failed press ends the test, since the following rows count on its effect; a wrong
        // order or look is reported and the loop goes on.
        ASSERT_TRUE(driver.Press(QString::fromLatin1(p.button)));
        EXPECT_EQ(Names(), p.names);
        EXPECT_EQ(look("btnSortName"), QString::fromLatin1(p.name));
        EXPECT_EQ(look("btnSortDate"), QString::fromLatin1(p.date));
        EXPECT_EQ(look("btnSortExif"), QString::fromLatin1(p.exif));
    }
    // The medium thumbnails: the height key across, the width key down, and the
    // hover preview likewise.
    ASSERT_TRUE(driver.Press(QStringLiteral("btnThumbsMedium")));
    EXPECT_EQ(look("btnThumbsMedium"), QStringLiteral("checked"));
    EXPECT_EQ(look("btnDetails"), QStringLiteral("normal"));
    // The cells grow until their columns fill the list, no higher than two
    // whole rows fit: in those proportions where the columns allow it; here a
    // camera's file name leaves room for one column, and the cell is as high as
    // two rows allow.
    const QSize cell = step->list->CellSize();
    // The least width is 100, the value of the height key, and the least height 80, that of the
    // width key.
    EXPECT_GE(cell.width(), 100);
    EXPECT_GE(cell.height(), 80);
    // The cell may be at most 80/100 as high as it is wide, plus one pixel for rounding. At a
    // width of 250 the limit is 20100 / 100, so a height of 201 passes and 202 fails. Multiplying
    // out avoids losing fractions to integer division.
    EXPECT_LE(cell.height() * 100, cell.width() * 80 + 100) << cell.width() << "x" << cell.height();
    QListView *icons = step->list->ThumbnailView();
    // Integer division counts whole columns. What they leave over may be no wider than a vertical
    // scroll bar and 8 pixels; a larger gap would mean the cells had not grown to fill the list.
    const int columns = icons->viewport()->width() / icons->gridSize().width();
    EXPECT_GE(columns, 1);
    EXPECT_LE(icons->viewport()->width() - columns * icons->gridSize().width(),
              icons->verticalScrollBar()->sizeHint().width() + 8);
    EXPECT_GE(icons->viewport()->height(), 2 * icons->gridSize().height()) << "two rows of pictures";
    // QSize takes the width first, so the 240 of previewHeight lies across and the 180 of
    // previewWidth down.
    EXPECT_EQ(browser->PreviewSize(), QSize(240, 180));
    EXPECT_TRUE(step->list->CanShowPreview(0));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDetails")));
    EXPECT_EQ(step->list->View(), 3);
    // The tick has moved: the same two buttons as after the medium press, with their looks
    // exchanged.
    EXPECT_EQ(look("btnDetails"), QStringLiteral("checked"));
    EXPECT_EQ(look("btnThumbsMedium"), QStringLiteral("normal"));
}
