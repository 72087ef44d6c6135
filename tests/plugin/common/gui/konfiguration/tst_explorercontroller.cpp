// The design step's image browser: the tree offers the customer's drives only,
// the list sorts by name, file date or capture date with the skin buttons' and
// the menu's rules, marks and hides images used in the project, forgets copies
// no page uses, and empties quietly when the medium is pulled.

#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/platform/udrivemap.h"
#include "system/platform/umediaevents.h"
#include "system/uexceptionhandler.h"
#include "plugin/common/engine/pluginenginesupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pelvaro;

namespace tst_explorercontroller {

// Supplies a fixed import prefix; the copies that the used-images test places in the temp folder
// are named to match it, as in KAL_00000.jpg.
struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
};

// Shared station, media folder, widgets and controller for the tests below. Two tests call
// TearDown and SetUp themselves to get a new controller halfway, so both must stay repeatable. The
// files under media survive such a restart because media is a member that SetUp does not recreate.
class Browser : public ::testing::Test
{
protected:
    // The order matters: the settings instance and the drive source must be in place before the
    // controller is built and initialized, since the first test expects the drives in the tree
    // right after SetUp.
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        QDir().mkpath(media.file(QStringLiteral("card/DCIM/100CAM")));
        // E and K lie in the scratch media folder and should be offered. F, G and H map the root,
        // the program folder and the home folder and are there to be refused. The callback reads
        // members of the fixture, so TearDown has to remove it.
        TDriveMap::SetSource([this] {
            return std::vector<TDriveMapping>{
                {QChar('E'), media.file(QStringLiteral("card")), TDriveKind::Card, {}},
                {QChar('F'), QStringLiteral("/"), TDriveKind::Folder, {}},
                {QChar('G'), station.programDir(), TDriveKind::Folder, {}},
                {QChar('H'), station.home(), TDriveKind::Folder, {}},
                {QChar('K'), media.file(QStringLiteral("usb")), TDriveKind::Usb, {}},
            };
        });
        QDir().mkpath(media.file(QStringLiteral("usb")));
        // Messages and errors are collected in one list in place of dialogs. Answering mrOk lets
        // the calling code continue without a user.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            shown << text;
            return int(mrOk);
        });
        SetErrorDialogShower([this](const QString &text, const std::exception *, int, bool) { shown << text; });
        // The window owns both widgets as their Qt parent. A second SetUp points tree and list at
        // new widgets, while the earlier pair stays with the window until it is destroyed.
        tree = new TExplorerFolderTree(&window);
        list = new TExplorerFileList(&window);
        browser = std::make_unique<TFraPluginKonfigurationExplorerController>(tree, list);
        // The controller gets pointers to fixture members, so a test can change or inspect the
        // used files and the commands directly and see the controller's side of it.
        browser->UsedFiles = &used;
        browser->CommandController = &commands;
        browser->Initialize();
    }
    // The controller goes first, while its widgets and the handlers still exist. After that the
    // three callbacks are cleared, because they capture this fixture and would dangle once it is
    // gone.
    void TearDown() override
    {
        browser.reset();
        SetErrorDialogShower(nullptr);
        SetMessageDlgHandler(nullptr);
        TDriveMap::SetSource(nullptr);
    }
    // Looks the settings up through the instance on every call, so it still reaches the current
    // object after a second SetUp has created another one.
    TPluginsUserSettingsExplorer &Settings() { return TApplicationSettings::Instance().UserSettings().Plugins.Explorer; }
    // A picture with its file date; a capture date is written by WriteCaptureDates.
    QString Picture(const QString &name, const QString &modified, const QString &captured = QString())
    {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = media.file(QStringLiteral("card/DCIM/100CAM/") + name);
        // The format is named explicitly, so the file is a JPEG whatever the case of its suffix,
        // as with a.JPG.
        img.save(path, "JPEG");
        // The date has to be set after saving, because writing the file gives it the current time.
        SetModified(path, modified);
        // The capture date is just queued here. The file date is queued with it, because it must
        // be set again once the picture has been rewritten.
        if (!captured.isEmpty())
            pendingDates.append({path, modified, captured});
        return path;
    }
    static void SetModified(const QString &path, const QString &modified)
    {
        QFile f(path);
        // ReadWrite gives the handle the write access needed to set a file time and, unlike a
        // plain WriteOnly open, does not truncate the picture.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromString(modified, Qt::ISODate), QFileDevice::FileModificationTime);
    }
    // One exiftool run for every pending capture date; the file dates stay.
    void WriteCaptureDates()
    {
        // Each picture contributes five arguments, the last being -execute, which ends one
        // exiftool command and lets the next follow in the same process.
        QStringList arguments;
        for (const QStringList &d : pendingDates)
            arguments << QStringLiteral("-q") << QStringLiteral("-overwrite_original")
                      << QStringLiteral("-DateTimeOriginal=") + d[2] << d[0] << QStringLiteral("-execute");
        QProcess p;
        // The final -execute is dropped, since the end of the argument list already runs the last
        // command. Three pictures give 15 arguments, of which 14 are passed.
        p.start(QStringLiteral("exiftool"), arguments.mid(0, arguments.size() - 1));
        // Waits without a time limit, because the file dates may be put back only after exiftool
        // has finished rewriting the pictures.
        p.waitForFinished(-1);
        // Rewriting a picture gives it a new modification time. Without this loop, sorting by file
        // date would follow the time of the exiftool run.
        for (const QStringList &d : pendingDates)
            SetModified(d[0], d[1]);
        pendingDates.clear();
    }
    // A file that can't be opened yields an empty array. The tests use this to place a real
    // picture's content in another folder through media.write.
    static QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists the model's files in sort order, including those whose rows are hidden in the view.
    QStringList Names() const
    {
        QStringList names;
        for (const TExplorerFile &f : list->Model()->Files())
            names << f.name;
        return names;
    }
    // Relies on row n of the thumbnail view being entry n of the model's file list. Hiding is a
    // state of the view's row, so the model still holds the file.
    QStringList VisibleNames() const
    {
        QStringList names;
        const auto &files = list->Model()->Files();
        for (int row = 0; row < int(files.size()); ++row)
            if (!list->ThumbnailView()->isRowHidden(row))
                names << files[size_t(row)].name;
        return names;
    }
    QStringList TopItems() const
    {
        QStringList items;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            items << tree->topLevelItem(i)->text(0);
        return items;
    }
    // Goes through the command controller that the browser was given, so a test also covers the
    // connection between the two.
    void Press(const char *command) { commands.ExecuteCommand(nullptr, QString::fromLatin1(command), {}); }
    QString Folder() const { return media.file(QStringLiteral("card/DCIM/100CAM")); }

    test::PluginTestStation station;
    test::ScratchDir media;
    QWidget window;
    TExplorerFolderTree *tree = nullptr;
    TExplorerFileList *list = nullptr;
    TPluginExplorerSelectedFiles used;
    TFraPluginKonfigurationExplorerCommandController commands;
    // Declared after the window, the used files and the commands, so it is destroyed before the
    // objects it points to even when TearDown has not reset it.
    std::unique_ptr<TFraPluginKonfigurationExplorerController> browser;
    // SetUp does not clear this list, so after a restart within a test it still holds what was
    // shown before.
    QStringList shown;
    QList<QStringList> pendingDates; // path, file date, capture date
};

} // namespace tst_explorercontroller

using tst_explorercontroller::Browser;

TEST_F(Browser, TheTreeOffersTheCustomersDrivesOnly)
{
    // "/", the program folder and the station's home are never offered.
    EXPECT_EQ(TopItems(), (QStringList{"E:", "K:"}));
    // The check is static and takes a path, so it can be asked about folders that are not mapped
    // to a drive, such as the plugins folder below.
    EXPECT_TRUE(TFraPluginKonfigurationExplorerController::IsBrowsableRoot(media.file(QStringLiteral("card"))));
    for (const QString &folder : {QStringLiteral("/"), station.programDir(), station.home(), station.scratch(),
                                  station.programDir() + QStringLiteral("/plugins")})
        EXPECT_FALSE(TFraPluginKonfigurationExplorerController::IsBrowsableRoot(folder)) << folder.toStdString();

    // A null character stands for no particular drive and brings the whole list of permitted
    // drives.
    browser->SetBrowseDrive(QChar());
    EXPECT_EQ(TopItems(), (QStringList{"E:", "K:"}));
    // Picture writes x.jpg into 100CAM and its bytes are reused for oben.jpg at the top of the
    // card. Listing oben.jpg alone shows that subfolders are not searched.
    media.write(QStringLiteral("card/oben.jpg"), Bytes(Picture(QStringLiteral("x.jpg"), QStringLiteral("2024-05-01T10:00:00"))));
    // The lower-case letter must find the drive mapped as E.
    browser->SetBrowseDrive(QChar('e'));
    EXPECT_EQ(TopItems(), QStringList{"E:"});
    EXPECT_EQ(browser->GetCurrentPath(), media.file(QStringLiteral("card")));
    EXPECT_EQ(Names(), QStringList{"oben.jpg"}); // the drive's top folder is listed at once
    // F and G are mapped but refused, while Z is not mapped at all. The three cases must look the
    // same: no tree entry and no current path.
    for (const QChar drive : {QChar('F'), QChar('G'), QChar('Z')}) {
        browser->SetBrowseDrive(drive);
        EXPECT_TRUE(TopItems().isEmpty()) << QString(drive).toStdString();
        EXPECT_TRUE(browser->GetCurrentPath().isEmpty());
    }
}

TEST_F(Browser, InitialFolderIsOpenedAndItsImagesListed)
{
    Picture(QStringLiteral("b.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    // Created after b.jpg and with a later date, yet expected first, so the starting order is by
    // name, ascending. The upper-case suffix must count as a picture too.
    Picture(QStringLiteral("a.JPG"), QStringLiteral("2024-05-02T10:00:00"));
    media.write(QStringLiteral("card/DCIM/100CAM/notes.txt"), "text");
    // DCIM holds a text file and a subfolder with pictures. FolderHasImages must still say no,
    // because it judges the folder's own files.
    media.write(QStringLiteral("card/DCIM/only.txt"), "text");
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    browser->ApplySettings();
    EXPECT_EQ(browser->GetCurrentPath(), Folder());
    EXPECT_EQ(Names(), (QStringList{"a.JPG", "b.jpg"}));
    EXPECT_TRUE(TFraPluginKonfigurationExplorerController::FolderHasImages(Folder()));
    EXPECT_FALSE(TFraPluginKonfigurationExplorerController::FolderHasImages(media.file(QStringLiteral("card/DCIM"))));
    // An empty folder name browses nowhere.
    browser->SetInitialDir(QString());
    EXPECT_EQ(browser->GetCurrentPath(), Folder());
}

TEST_F(Browser, SortButtonsAndMenuFollowTheirRules)
{
    // Names, file dates and capture dates in three different orders; b and c
    // share a file date, so their names decide.
    Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-03T10:00:00"), QStringLiteral("2020:01:02 10:00:00"));
    Picture(QStringLiteral("b.jpg"), QStringLiteral("2024-05-01T10:00:00"), QStringLiteral("2020:01:03 10:00:00"));
    Picture(QStringLiteral("c.jpg"), QStringLiteral("2024-05-01T10:00:00"), QStringLiteral("2020:01:01 10:00:00"));
    WriteCaptureDates();
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    browser->ApplySettings();
    struct Step
    {
        const char *press; // a skin command, or "menu:<order>" / "menu-direction:<d>"
        QStringList names;
        QString filenameState, filedateState, captureState;
    };
    // Pressing the active order flips its direction, so the first press on the name gives c, b, a.
    // Pressing another order restores that order's own last direction, which its inactive state
    // keeps showing. Ascending file date gives b, c, a; descending gives a, c, b, so the name
    // tie-break is reversed as well. Ascending capture date gives c, a, b.
    const Step steps[] = {
        {"lstFiles.sortByFilename", {"c.jpg", "b.jpg", "a.jpg"}, "descendingActive", "ascendingInactive", "ascendingInactive"},
        {"lstFiles.sortByFiledate", {"b.jpg", "c.jpg", "a.jpg"}, "descendingInactive", "ascendingActive", "ascendingInactive"},
        {"lstFiles.sortByFiledate", {"a.jpg", "c.jpg", "b.jpg"}, "descendingInactive", "descendingActive", "ascendingInactive"},
        {"lstFiles.sortByExifCaptureDate", {"c.jpg", "a.jpg", "b.jpg"}, "descendingInactive", "descendingInactive", "ascendingActive"},
        // Back to the name: its last direction (descending) comes back.
        {"lstFiles.sortByFilename", {"c.jpg", "b.jpg", "a.jpg"}, "descendingActive", "descendingInactive", "ascendingInactive"},
        // The menu keeps the direction.
        {"menu:2", {"b.jpg", "a.jpg", "c.jpg"}, "descendingInactive", "descendingInactive", "descendingActive"},
        {"menu-direction:0", {"c.jpg", "a.jpg", "b.jpg"}, "descendingInactive", "descendingInactive", "ascendingActive"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.press);
        const QString press = QString::fromLatin1(s.press);
        // The number after the prefix is the order or the direction: "menu:2" is capture date and
        // "menu-direction:0" is ascending. The lengths 5 and 15 skip the two prefixes including
        // the colon.
        if (press.startsWith(QLatin1String("menu:")))
            browser->SetSortOrder(std::uint8_t(press.mid(5).toInt()), false);
        else if (press.startsWith(QLatin1String("menu-direction:")))
            browser->SetSortDirection(std::uint8_t(press.mid(15).toInt()));
        else
            Press(s.press);
        EXPECT_EQ(Names(), s.names);
        // The state indexes are the same numbers as the sort orders: 0 for name, 1 for file date,
        // 2 for capture date.
        EXPECT_EQ(commands.SortState(0), s.filenameState);
        EXPECT_EQ(commands.SortState(1), s.filedateState);
        EXPECT_EQ(commands.SortState(2), s.captureState);
    }
    // The menu's ticks follow: "Absteigend" off, "Aufsteigend" on.
    QMenu *sort = browser->mnuFiles->actions().at(4)->menu();
    // Position 4 counts the separator at position 2. The loop below dereferences the menu, so a
    // null pointer must end the test here.
    ASSERT_NE(sort, nullptr);
    for (QAction *a : sort->actions()) {
        if (a->objectName() == QLatin1String("mnuFilesSortDirectionAscending")) {
            EXPECT_TRUE(a->isChecked());
        } else if (a->objectName() == QLatin1String("mnuFilesSortDirectionDescending")) {
            EXPECT_FALSE(a->isChecked());
        }
    }
    // The last steps chose the order through the menu, so this shows that the menu writes to the
    // settings and marks them as modified.
    EXPECT_EQ(Settings().Sorting, 2);
    EXPECT_TRUE(TApplicationSettings::Instance().UserSettings().Plugins.IsModified());
}

TEST_F(Browser, DisplayButtonsSwitchTheViewAndAreTicked)
{
    // The large thumbnails come last on purpose: the cell size checked after the loop belongs to a
    // thumbnail view, not to the details.
    for (const auto &[command, display] : {std::pair{"lstFiles.displayDetails", 3}, std::pair{"lstFiles.displayThumbsSmall", 0},
                                           std::pair{"lstFiles.displayThumbsLarge", 2}}) {
        Press(command);
        EXPECT_EQ(Settings().Display, display);
        EXPECT_EQ(list->View(), display);
    }
    // Without the skin's keys the thumbnails take 70 x 70 cells; no hover
    // preview without its sizes.
    EXPECT_EQ(list->CellSize(), QSize(70, 70));
    EXPECT_FALSE(list->CanShowPreview(0));
}

TEST_F(Browser, UsedImagesAreMarkedHiddenAndTheirCopiesRemovedWhenUnused)
{
    const QString a = Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    Picture(QStringLiteral("b.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    // A page holding a's copy; the copy and its screen picture in the temp folder.
    const QString temp = TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("wand")) + u'/';
    QDir().mkpath(temp);
    // KAL_00000 has a screen picture beside it, so removing the copy must take both files.
    // KAL_00001 has none.
    for (const char *name : {"KAL_00000.jpg", "KAL_00000.preview.jpg", "KAL_00001.jpg"})
        QFile::copy(a, temp + QString::fromLatin1(name));
    TPluginProjektPageLayout page;
    auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
    // The page stores its copy as a relative path with backslashes, whereas the files on disk are
    // reached with slashes. The match with KAL_00000.jpg must work all the same.
    area->FileName = QStringLiteral("temp\\wand\\KAL_00000.jpg");
    area->FileNameOriginal = a;
    page.Areas.push_back(std::move(area));
    // Registers KAL_00001 as used although the page doesn't hold it, which makes it the copy to be
    // cleaned up.
    used.Add(QStringLiteral("/elsewhere/x.jpg"), QStringLiteral("KAL_00001.jpg"));
    browser->AddUsedFiles({&page});
    EXPECT_TRUE(used.ContainsSourceFile(a));
    EXPECT_TRUE(list->IsMarked(a));
    // Marking alone hides nothing; a.jpg disappears from the view once the hide option is on.
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg"}));
    browser->SetHideUsedFiles(true);
    EXPECT_EQ(VisibleNames(), QStringList{"b.jpg"});

    // KAL_00001 is on no page: it goes; the page's copy stays.
    browser->RemoveUnusedFiles({&page}, QStringLiteral("wand"), false);
    EXPECT_EQ(QDir(temp).entryList(QDir::Files, QDir::Name), (QStringList{"KAL_00000.jpg", "KAL_00000.preview.jpg"}));
    // The cleanup also drops the entry of the removed copy, leaving the one for a.jpg.
    EXPECT_EQ(used.Count(), 1);
    // The page loses its image: copy and screen picture go, a shows again.
    page.Areas.clear();
    browser->RemoveUnusedFiles({&page}, QStringLiteral("wand"), false);
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
    // The hide option is still on. The picture returns because it no longer counts as used, not
    // because hiding was switched off.
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(list->IsMarked(a));
}

TEST_F(Browser, SelectFileFollowsTheEditorsImageInTheShownFolder)
{
    const QString a = Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    const QString b = Picture(QStringLiteral("b.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    browser->SelectFile(b);
    EXPECT_EQ(list->SelectedNames(), QStringList{"b.jpg"});
    browser->SelectFile(Folder() + QStringLiteral("/A.JPG")); // found by name ignoring case
    EXPECT_EQ(list->SelectedNames(), QStringList{"a.jpg"});
    // Same file name as a listed picture but a different folder, so a match by name alone would
    // wrongly move the selection to b.jpg.
    browser->SelectFile(QStringLiteral("/elsewhere/b.jpg")); // another folder: nothing changes
    browser->SelectFile(Folder() + QStringLiteral("/none.jpg"));
    EXPECT_EQ(list->SelectedNames(), QStringList{"a.jpg"});
    Q_UNUSED(a);
}

TEST_F(Browser, APulledMediumEmptiesTreeAndListQuietly)
{
    Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    // Rooted at the host's drive.
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    ASSERT_EQ(Names(), QStringList{"a.jpg"});
    // The folder vanishes first and the event follows, as with a pulled card. The list still shows
    // a.jpg after the event for K, so it is the event for E that empties it, not the missing
    // files.
    QDir(media.file(QStringLiteral("card"))).removeRecursively();
    TMediaEvents::Instance().Remove(QChar('K')); // another drive: nothing happens
    EXPECT_EQ(Names(), QStringList{"a.jpg"});
    TMediaEvents::Instance().Remove(QChar('E'));
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_TRUE(TopItems().isEmpty());
    EXPECT_TRUE(browser->GetCurrentPath().isEmpty());
    // Back in: the drive is offered again.
    QDir().mkpath(media.file(QStringLiteral("card/DCIM")));
    TMediaEvents::Instance().Insert(QChar('E'));
    // The browser is still limited to E, so K does not appear although it is mapped.
    EXPECT_EQ(TopItems(), QStringList{"E:"});

    // Browsing the drive list: the drive stays, closed and empty.
    TearDown();
    // The new controller has had no SetBrowseDrive call, so the tree shows the whole drive list.
    // SetUp also creates the removed camera folder again, which Picture needs.
    SetUp();
    Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    ASSERT_TRUE(tree->BrowseTo(Folder()));
    ASSERT_EQ(Names(), QStringList{"a.jpg"});
    QDir(media.file(QStringLiteral("card"))).removeRecursively();
    TMediaEvents::Instance().Remove(QChar('E'));
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_EQ(TopItems(), (QStringList{"E:", "K:"}));
    EXPECT_TRUE(tree->SelectedPath().isEmpty());
    // Covers both halves of the test, because messages from before the restart are still in the
    // list.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
}

TEST_F(Browser, TheFileMenuOffersBackgroundsAndSwitchesOptions)
{
    Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"));
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    QList<bool> backgrounds;
    // Captures a local list, so the menu entries may be triggered only while this test is running.
    // False means a single page, true a double page.
    browser->OnBackgroundImage = [&backgrounds](bool doublePage) { backgrounds << doublePage; };
    const QList<QAction *> top = browser->mnuFiles->actions();
    // The fixed positions used below depend on this count, so a different size must stop the test
    // before an index goes out of range.
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Bild als Hintergrund verwenden"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Bild als Doppelseiten-Hintergrund verwenden"));
    EXPECT_TRUE(top[2]->isSeparator());
    EXPECT_EQ((QStringList{top[3]->text(), top[4]->text(), top[5]->text()}),
              (QStringList{"Anzeige", "Sortierung", "Einstellungen"}));
    top[0]->trigger();
    top[1]->trigger();
    EXPECT_EQ(backgrounds, (QList<bool>{false, true}));

    // "automatische Bildvorschau" and "Bildauswahl an Bereich anpassen" switch and tick.
    QMenu *options = top[5]->menu();
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->actions().size(), 2);
    // Both options start switched on, so one trigger each must turn off the tick and the setting
    // together.
    for (QAction *a : options->actions())
        EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    options->actions()[0]->trigger();
    options->actions()[1]->trigger();
    EXPECT_FALSE(Settings().PreviewOnHover);
    EXPECT_FALSE(Settings().ImageSelectionSynchronization);
    for (QAction *a : options->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    EXPECT_FALSE(list->CanShowPreview(0));
    // "Anzeige": the entry's tag is the display.
    for (QAction *a : top[3]->menu()->actions())
        if (a->text() == QStringLiteral("Große Symbole"))
            a->trigger();
    // The same number that the displayThumbsLarge button sets, so menu and button lead to one
    // setting and one view.
    EXPECT_EQ(Settings().Display, 2);
    EXPECT_EQ(list->View(), 2);
}

TEST_F(Browser, TheBrowserOpensAtTheLastFolderElseAtTheFirstWithPictures)
{
    // Aaa comes before DCIM by name but has no picture. A search that took the first folder, not
    // the first with pictures, would stop here.
    media.write(QStringLiteral("card/Aaa/notes.txt"), "text");
    // The inner call also puts a.jpg into 100CAM. DCIM has no picture of its own, so the search
    // must go down into it before it moves on to zurueck.
    media.write(QStringLiteral("card/zurueck/x.jpg"), Bytes(Picture(QStringLiteral("a.jpg"), QStringLiteral("2024-05-01T10:00:00"))));
    struct Case
    {
        const char *last;     // below the card; empty: none known
        const char *expected; // the folder shown
    };
    // The last case names a folder that does not exist and must end up where the first does, as if
    // no last folder were known.
    const Case cases[] = {
        {"", "card/DCIM/100CAM"},        // the first folder with pictures, in name order
        {"card/zurueck", "card/zurueck"}, // the folder used last
        {"card/gibtsnicht", "card/DCIM/100CAM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        // A new controller is needed for each case, because OpenStartFolder leaves an already
        // chosen folder alone and would keep the previous case's result. The drive's top folder,
        // opened by SetBrowseDrive, does not count as chosen.
        TearDown();
        SetUp();
        browser->SetBrowseDrive(QChar('E'));
        browser->OpenStartFolder(*c.last ? media.file(QString::fromLatin1(c.last)) : QString());
        EXPECT_EQ(browser->GetCurrentPath(), media.file(QString::fromLatin1(c.expected)));
        EXPECT_FALSE(Names().isEmpty());
    }
    // A folder the customer chose stays.
    ASSERT_TRUE(tree->BrowseTo(media.file(QStringLiteral("card/Aaa"))));
    browser->OpenStartFolder(media.file(QStringLiteral("card/zurueck")));
    EXPECT_EQ(browser->GetCurrentPath(), media.file(QStringLiteral("card/Aaa")));
    // The search returns an empty string when it finds no picture, here in a folder holding just a
    // text file.
    EXPECT_EQ(TFraPluginKonfigurationExplorerController::FirstImageFolder(media.file(QStringLiteral("card/Aaa"))),
              QString());
}

TEST_F(Browser, AFingerTapChoosesAPictureAndAFingerMovingOffItDragsIt)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        Picture(QString::fromLatin1(name), QStringLiteral("2024-05-01T10:00:00"));
    browser->SetBrowseDrive(QChar('E'));
    browser->SetInitialDir(Folder());
    window.resize(600, 600);
    list->setGeometry(0, 0, 600, 600);
    window.show();
    // The window must be shown and its pending events handled before the item rectangles are read,
    // so that the points below come from the finished layout.
    QApplication::processEvents();
    QListView *view = list->ThumbnailView();
    const QPoint a = view->visualRect(list->Model()->index(0, 0)).center();
    const QPoint b = view->visualRect(list->Model()->index(1, 0)).center();
    ASSERT_TRUE(view->indexAt(a).isValid());
    ASSERT_TRUE(view->indexAt(b).isValid());
    // Delivers the event directly to the viewport, where item coordinates apply, and returns after
    // it has been handled. The buttons argument is what is held at that moment, hence NoButton on
    // release.
    const auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    };

    // A tap: the picture is chosen for the next tap on an area.
    send(QEvent::MouseButtonPress, b, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    EXPECT_EQ(browser->PickedFile(), Folder() + QStringLiteral("/b.jpg"));
    // Taking the file returns it and clears it, so one tap fills one area at most. PickedFile on
    // the line before merely looks.
    EXPECT_EQ(browser->TakePickedFile(), Folder() + QStringLiteral("/b.jpg"));
    EXPECT_TRUE(browser->PickedFile().isEmpty()) << "handed over once";

    // A finger moving off a picture at once drags that picture (no selection band).
    struct DragSpy : QObject
    {
        // A QPointer becomes null when the object is deleted, so a drag that is already gone
        // leaves the list of dragged files empty and does not crash the test.
        QPointer<QObject> child; // told while it is still being made: its class is known later
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ChildAdded)
                child = static_cast<QChildEvent *>(e)->child();
            return false;
        }
    } spy;
    // Installed on the view, not its viewport, so it sees a drag whose parent is the view. Qt
    // removes the filter by itself when the spy is destroyed at the end of the test.
    view->installEventFilter(&spy);
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    // In a 70 x 70 cell the edge is 35 pixels from the centre, so a move of 60 leaves picture a.
    // It is also far beyond Qt's usual start distance for a drag.
    send(QEvent::MouseMove, a + QPoint(60, 5), Qt::LeftButton);
    QStringList dragged;
    // The cast works here because the drag is fully constructed by now; while ChildAdded was being
    // sent it was still a plain QObject.
    if (auto *drag = qobject_cast<QDrag *>(spy.child.data()); drag && drag->mimeData())
        for (const QUrl &url : drag->mimeData()->urls())
            dragged << url.toLocalFile();
    EXPECT_EQ(dragged, QStringList{Folder() + QStringLiteral("/a.jpg")});
    EXPECT_EQ(list->SelectedNames(), QStringList{"a.jpg"}) << "the picture under the finger only";
    EXPECT_TRUE(browser->PickedFile().isEmpty()) << "a drag chooses nothing for a tap";
    send(QEvent::MouseButtonRelease, a + QPoint(60, 5), Qt::NoButton);
}
