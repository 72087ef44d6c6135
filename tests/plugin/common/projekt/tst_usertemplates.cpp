// The customer's own templates: saving a page side into a folder of its own,
// listing the folders, and putting one back into the page clipboard.

#include "clipboardsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardexportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardimportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/projekt/upluginprojektusertemplatecrawler.h"
#include "plugin/common/plugincommonsupport.h"
#include "support/testsupport.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace tst_usertemplates_local {

using ST = TPluginProjektPageLayoutSideType;

// Fixture for the save, list and insert tests. Google Test builds a new object for each test, so
// the scratch folder, the theme package and the source picture start fresh; only the clock
// outlives a test.
class UserTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved folders are named after the current time, so the fixed clock makes the name
        // predictable: 20261215010203. It also puts all saves of one test into the same second.
        Services::SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(1, 2, 3)); });
        definition = ClipDefinition(false);
        // The layout comes from a theme package in the working directory, not
        // from the plug-in's own templates.
        package = work.path() + QStringLiteral("/vorlagen.prj/paket");
        TPluginProjektPageLayout &layout =
            AddTemplate(*definition, ClipImage(100, "single") + ClipText(300, "single"), ClipSide("single", "S", true, "blau"),
                        "id=\"S\"",
                        "<background id=\"blau\" filename=\"blau.jpg\" filenamePreview=\"blau_vorschau.jpg\" textBgColor=\"clWhite\"/>");
        layout.Directory = package;
        // The 200 x 140 size matters: the preview test expects the saved template's preview to
        // come out in exactly this size.
        ClipJpeg(package + QStringLiteral("/blau_vorschau.jpg"), 0x3366cc, 200, 140);
        picture = ClipJpeg(work.file("temp/kat/KAL_00000.jpg"), 0xff0000);
        // The small preview lies beside the picture because a save is expected to copy it along
        // with the picture.
        ClipJpeg(work.file("temp/kat/KAL_00000.preview.jpg"), 0xff0000, 8, 8);
    }

    // The clock is set through a static call, so it must be taken out again or later tests in the
    // same process would run with the fixed time.
    void TearDown() override { Services::SetClock(nullptr); }

    // A page laid out with S, its picture area filled.
    std::unique_ptr<TPluginProjektPageLayout> Page(const QString &file, int location = 1)
    {
        // Starts from a side X without areas and lets the apply controller replace it by S, so
        // Areas[0] is then the picture area of that layout.
        auto page = ClipPage({}, ClipSide("single", "X"), "id=\"X\"");
        TPluginProjektPageLayoutApplyController().Execute(*definition->FindPageLayout("S"), *definition,
                                                          TPluginProjektApplyMode::amReplace, *page, {ST::stSingle}, 0);
        auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(page->Areas[0].get());
        image->FileName = file;
        // The location comes in as a plain number so that a test can also pass one that the export
        // refuses, as the failed save does with 2.
        image->Location = static_cast<TImageLocation>(location);
        image->ImageSize = TImageSize(image->Width, image->Height); // shown filling the area, as placed
        return page;
    }

    // Saves the page as a user template below the scratch folder. The template is moved out
    // because the exporter ends with this call; the caller owns it from then on.
    std::unique_ptr<TPluginProjektUserTemplate> Export(const TPluginProjektPageLayout &page)
    {
        TPluginProjektPageLayoutClipboardExportController exporter;
        exporter.WorkingDirectory = work.path();
        // The drawn page is 500 x 350, larger than the package preview but of the same
        // proportions, so a preview saved without scaling would be noticed.
        QImage drawn(500, 350, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        exporter.Execute(page, ST::stSingle, *definition, drawn);
        return std::move(exporter.Template);
    }

    // Uses a new crawler for each call, so the names come from what is on the disk now. They keep
    // the crawler's order, which the tests compare too.
    QStringList Listed()
    {
        TPluginProjektUserTemplateCrawler crawler;
        crawler.UserTemplateDirectory = work.path() + QStringLiteral("/vorlagen.usr");
        crawler.Execute();
        QStringList names;
        for (const auto &t : crawler.Templates)
            names << t->GetName();
        return names;
    }

    TemplateKeys keys;
    ScratchDir work;
    QString package;
    QString picture;
    std::unique_ptr<TPluginProjektDefinition> definition;
};

} // namespace tst_usertemplates_local
using namespace tst_usertemplates_local;

// The second save finds the name of its second taken and gets the suffix _2 instead of writing
// into the first folder.
TEST_F(UserTemplates, TwoSavedInOneSecondKeepTheirOwnFolders)
{
    auto first = Export(*Page(picture));
    // Green against the red first picture, so the byte comparison below fails if the two saves mix
    // up their files.
    const QString other = ClipJpeg(work.file("temp/kat/KAL_00001.jpg"), 0x00ff00);
    auto second = Export(*Page(other));
    EXPECT_EQ(first->GetName(), "20261215010203");
    EXPECT_EQ(second->GetName(), "20261215010203_2");
    EXPECT_EQ(Listed(), (QStringList{"20261215010203", "20261215010203_2"}));

    struct Case
    {
        const TPluginProjektUserTemplate *userTemplate;
        QString source;
    } cases[] = {{first.get(), picture}, {second.get(), other}};
    for (const Case &c : cases) {
        // The layout is loaded from the saved file, so the checks cover what was written and not
        // what the exporter still holds in memory.
        TPluginProjektPageLayout stored;
        stored.Load(c.userTemplate->GetLayoutFileName());
        auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(stored.Areas[0].get());
        ASSERT_NE(image, nullptr);
        // The stored name is relative to the working directory and uses backslashes, for example
        // vorlagen.usr\20261215010203_2\KAL_00001.jpg.
        EXPECT_EQ(image->FileName, "vorlagen.usr\\" + c.userTemplate->GetName() + "\\" + QFileInfo(c.source).fileName());
        EXPECT_EQ(image->Location, TImageLocation::ilUserTemplate);
        // The replacement works on a copy of the name, as QString::replace changes its object;
        // with slashes the path can be opened below the scratch folder.
        QFile copy(work.path() + u'/' + QString(image->FileName).replace(u'\\', u'/'));
        QFile source(c.source);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), source.readAll());
    }
    EXPECT_TRUE(QFileInfo::exists(first->Directory + QStringLiteral("/KAL_00000.preview.jpg")));

    TPluginProjektUserTemplate reread;
    reread.Load(second->Directory);
    EXPECT_EQ(reread.ProjectTemplate, "tpl");
    EXPECT_FALSE(reread.Sided);
    EXPECT_EQ(reread.Side, ST::stSingle);
}

TEST_F(UserTemplates, AFailedSaveLeavesNothingBehind)
{
    // Location 2 alone makes the save fail; the picture file is never created here.
    auto page = Page(QStringLiteral("save\\projekt\\a.jpg"), 2);
    try {
        Export(*page);
        FAIL() << "saved a picture of a saved project";
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("Invalid FileLocation for image save\\projekt\\a.jpg: 2")) << ChainText(e).toStdString();
    }
    // Hidden entries are asked for as well, because a folder name with a leading dot, as used for
    // unfinished templates, would otherwise be left out of the list. A folder that was never made
    // also counts as empty.
    EXPECT_TRUE(QDir(work.path() + QStringLiteral("/vorlagen.usr"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(Listed().isEmpty());
}

TEST_F(UserTemplates, PreviewTakesTheSizeOfTheThemePackagesPreview)
{
    auto userTemplate = Export(*Page(picture));
    QImageReader reader(userTemplate->GetPreviewFileName());
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(200, 140));
    // The alpha channel is a matter of the image format: the drawn page is filled with opaque
    // white, yet the preview must still carry one.
    EXPECT_TRUE(reader.read().hasAlphaChannel());
}

TEST_F(UserTemplates, ListingPassesByBrokenAndUnfinishedFolders)
{
    auto saved = Export(*Page(picture));
    const QString folder = work.path() + QStringLiteral("/vorlagen.usr");
    QDir().mkpath(folder + QStringLiteral("/kaputt"));
    // This folder has the expected file name but no archive in it; the crawler must skip it
    // without throwing.
    work.write(QStringLiteral("vorlagen.usr/kaputt/config.zip"), "kein Archiv");
    QDir().mkpath(folder + QStringLiteral("/.usertemplate-abc"));
    // The archive here is a valid copy, so only the folder's name can be the reason for passing it
    // by.
    QFile::copy(saved->Directory + QStringLiteral("/config.zip"), folder + QStringLiteral("/.usertemplate-abc/config.zip"));
    EXPECT_EQ(Listed(), QStringList{saved->GetName()});

    TPluginProjektUserTemplateCrawler crawler;
    crawler.UserTemplateDirectory = folder;
    crawler.Execute();
    // Adds a second entry for the same folder. The template given to Remove is a third object
    // outside the list, so entries cannot be matched by address, and both must go.
    crawler.Add(std::make_unique<TPluginProjektUserTemplate>());
    crawler.Templates.back()->Directory = saved->Directory;
    crawler.Remove(*saved);
    EXPECT_TRUE(crawler.Templates.empty());
    // Remove only shortens the list; the folder stays on the disk.
    EXPECT_TRUE(QFileInfo::exists(saved->Directory));
}

TEST_F(UserTemplates, InsertedTemplatePastesItsOwnPictures)
{
    auto saved = Export(*Page(picture));
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardImportController import(clipboard);
    import.WorkingDirectory = work.path();
    import.Execute(*definition, *saved);
    auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(clipboard.Areas[0].get());
    ASSERT_NE(image, nullptr);
    // Both paths are cleaned first so that a different spelling of the same path does not fail the
    // comparison.
    EXPECT_EQ(QDir::cleanPath(image->FileName), QDir::cleanPath(saved->Directory + QStringLiteral("/KAL_00000.jpg")));
    EXPECT_EQ(image->Location, TImageLocation::ilUserTemplate);

    auto target = ClipPage({}, ClipSide("single", "S"), "id=\"S\"");
    TPluginProjektPageLayoutClipboardPasteController paste(*definition, ST::stSingle, clipboard);
    // The fixture already put KAL_00000.jpg into this folder, so the pasted copy has to take the
    // next number, KAL_00001.jpg.
    paste.ImageTargetDir = work.file("temp/kat");
    paste.ImportPrefix = QStringLiteral("KAL");
    paste.Execute(*target, ST::stSingle, 3, 10);
    auto *pasted = dynamic_cast<TPluginProjektPageLayoutImageArea *>(target->Areas[0].get());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(QFileInfo(pasted->FileName).fileName(), "KAL_00001.jpg");
    // After pasting, the page refers to its own temporary copy and no longer to the file in the
    // template's folder.
    EXPECT_EQ(pasted->Location, TImageLocation::ilTemp);
}

} // namespace pelvaro::test
