// A picture dragged from the image browser onto the editing canvas: the canvas
// takes the drag, the file goes into the project's temp folder and into the
// image area under the finger, and is recorded as used; a file that cannot be
// read or a point without an image area leaves page and folder as they were.

#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "system/uexceptionhandler.h"
#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"

#include <QDir>
#include <QListView>
#include <gtest/gtest.h>

using namespace pelvaro;

namespace tst_browserdrop {

// The tests drop files on a demo canvas through the browser's controller and then read four
// places: the selected area, the record of used files, the temp folder and the collected error
// texts. SetUp creates the settings before it asks them for the temp folder, and builds the demo
// before the browser. CentreOf turns a model area into a drop point and leaves nothing selected,
// so an area found selected after a drop was selected by that drop. Root supplies the prefix that
// imported file names start with.
struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
};

class BrowserDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        // Error texts are collected instead of shown, so a test can compare them exactly. The
        // lambda holds this fixture's address, which is why TearDown takes it out again.
        SetErrorDialogShower([this](const QString &text, const std::exception *, int, bool) { errors << text; });
        demo = std::make_unique<test::DemoSpread>();
        demo->Load();
        tree = new TExplorerFolderTree(&window);
        list = new TExplorerFileList(&window);
        browser = std::make_unique<TFraPluginKonfigurationExplorerController>(tree, list);
        // The controller gets a pointer to the fixture's own record; the tests read there what a
        // drop has noted.
        browser->UsedFiles = &used;
        browser->Initialize();
        temp = TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("wand"));
    }
    void TearDown() override
    {
        // The controller goes first, while the tree and list it was built on still live. Those two
        // belong to window as Qt children and are destroyed with it.
        browser.reset();
        demo.reset();
        SetErrorDialogShower(nullptr);
    }
    // The centre of a model area on the canvas.
    QPoint CentreOf(const TPluginProjektPageLayoutArea *area)
    {
        // The canvas knows the bounds of its own area object, not of the model area, so the model
        // area is selected briefly to get at them. Bounds from 10 to 110 would give 60.
        demo->canvas->SelectModelArea(area);
        const TAreaRect r = demo->canvas->SelectedArea()->GetBounds();
        demo->canvas->SelectModelArea(nullptr);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    QStringList TempFiles() const { return QDir(temp).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    test::PluginTestStation station;
    std::unique_ptr<test::DemoSpread> demo;
    QWidget window;
    TExplorerFolderTree *tree = nullptr;
    TExplorerFileList *list = nullptr;
    TPluginExplorerSelectedFiles used;
    std::unique_ptr<TFraPluginKonfigurationExplorerController> browser;
    QString temp;
    QStringList errors;
};

} // namespace tst_browserdrop

using tst_browserdrop::BrowserDrop;

TEST_F(BrowserDrop, TheCanvasTakesDragsFromTheListOnly)
{
    const QPoint at = CentreOf(demo->modelEmpty);
    bool accept = false;
    // accept starts false, so true must come from the canvas. It is still true when the stranger
    // is tried, so false must be written as well.
    demo->canvas->DragOver(list->ThumbnailView(), at.x(), at.y(), 0, accept);
    EXPECT_TRUE(accept);
    QObject stranger;
    demo->canvas->DragOver(&stranger, at.x(), at.y(), 0, accept);
    EXPECT_FALSE(accept);
    EXPECT_TRUE(browser->DraggedFiles(&stranger).isEmpty());
}

TEST_F(BrowserDrop, ADroppedPictureIsImportedIntoTheAreaUnderTheFinger)
{
    const QString source = test::MakeDemoJpeg(demo->dir, QStringLiteral("urlaub.jpg"), Qt::green, Qt::white, QSize(800, 600));
    const QPoint at = CentreOf(demo->modelEmpty);
    const QString imported = browser->DropFiles(*demo->canvas, {source}, at.x(), at.y(), temp);
    EXPECT_EQ(imported, temp + QStringLiteral("/KAL_00000.jpg"));
    // The cast gives null when nothing or another kind of area is selected; the assertion then
    // ends the test before the pointer is used.
    auto *area = dynamic_cast<TPluginImageArea *>(demo->canvas->SelectedArea());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetFileName(), imported);
    EXPECT_TRUE(used.ContainsSourceFile(source));
    // The lookup takes the bare file name without its folder and leads back to the picture's
    // original path.
    EXPECT_EQ(used.FindByFileName(QStringLiteral("KAL_00000.jpg"))->SourceFile, source);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BrowserDrop, AFailedDropLeavesPageAndFolderAsTheyWere)
{
    const QString good = test::MakeDemoJpeg(demo->dir, QStringLiteral("gut.jpg"), Qt::green, Qt::white, QSize(400, 300));
    // The name ends in .jpg but the content is text, so the failure has to come from reading the
    // file, not from its name.
    const QString broken = demo->dir.write(QStringLiteral("kaputt.jpg"), "not a picture");
    struct Case
    {
        const char *name;
        QString file;
        bool onText; // dropped on the text area instead of the empty image area
        QStringList errors;
    };
    // An unreadable file is reported to the customer, while a drop beside the image areas stays
    // silent. Both cases share one fixture, so the second also finds nothing left over from the
    // first.
    const Case cases[] = {
        {"unreadable file", broken, false, {"Fehler beim Importieren des Bildes."}},
        {"no image area under the finger", good, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const QPoint at = CentreOf(c.onText ? static_cast<const TPluginProjektPageLayoutArea *>(demo->modelText)
                                            : demo->modelEmpty);
        EXPECT_TRUE(browser->DropFiles(*demo->canvas, {c.file}, at.x(), at.y(), temp).isEmpty());
        EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
        EXPECT_EQ(used.Count(), 0);
        EXPECT_EQ(errors, c.errors);
        // A failed drop promises nothing about the selection, so the empty image area is selected
        // here before it is asked for a picture.
        demo->canvas->SelectModelArea(demo->modelEmpty);
        EXPECT_FALSE(dynamic_cast<TPluginImageArea *>(demo->canvas->SelectedArea())->HasImage());
    }
    EXPECT_TRUE(browser->DropFiles(*demo->canvas, {}, 10, 10, temp).isEmpty());
}
