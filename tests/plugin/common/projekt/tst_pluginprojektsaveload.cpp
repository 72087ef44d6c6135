// Saving a project and loading it back: what lands in the project folder,
// how a second save replaces the first without ever leaving a broken project,
// and how a load repairs what is gone or not to be trusted.

#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "plugin/common/projekt/upluginprojektfilebatch.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/uexception.h"
#include "support/picturefixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace tst_pluginprojektsaveload {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using Pages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

struct Station
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work{dir.path()};

    TPluginProjektSaveController Saver(bool copy = true) const
    {
        TPluginProjektSaveController saver;
        saver.SaveDir = work.Save();
        saver.WorkingRootDir = work.Work();
        saver.CopyImages = copy;
        return saver;
    }
    std::unique_ptr<TPluginProjektLoadController> Loader(bool copy = true) const
    {
        auto loader = std::make_unique<TPluginProjektLoadController>();
        loader->TemplateDir = work.Templates();
        loader->SaveDir = work.Save();
        loader->ImageTargetDir = work.Temp();
        loader->WorkingRootDir = work.Work();
        loader->CopyImages = copy;
        return loader;
    }
    QStringList SaveEntries() const
    {
        return QDir(work.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

const TImageLocation kSave = TImageLocation::ilSave;

TPluginProjektPageLayoutImageArea &ImageOf(TPluginProjektPageLayout &page, size_t index)
{
    return dynamic_cast<TPluginProjektPageLayoutImageArea &>(*page.Areas.at(index));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PluginProjektSave, AProjectComesBackWithItsImagesAndTwoImagesOfOneNameStayApart)
{
    Station s;
    const QString a = ProjektWork::WriteImage(s.work.Temp() + "/a.jpg", 0xff0000);
    const QString b1 = ProjektWork::WriteImage(s.dir.path() + "/stick1/b.jpg", 0x00ff00);
    const QString b2 = ProjektWork::WriteImage(s.dir.path() + "/stick2/b.jpg", 0x0000ff, 24);
    QFile::copy(a, s.work.Temp() + "/a.preview.jpg");
    Pages pages;
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, "temp") + ProjektWork::ImageArea(b1, "media"),
                                      ProjektWork::SingleSide()));
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(b2, "media") + ProjektWork::ImageArea(b1, "media"),
                                      ProjektWork::SingleSide("L2", "gruen")));
    pages.push_back(ProjektWork::Page("<textarea><left>1</left><top>1</top><width>50</width><height>20</height>"
                                      "<text>{\\rtf1 Hallo\\par}</text></textarea>",
                                      ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    std::vector<int> progress;
    s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Urlaub", [&](int p) { progress.push_back(p); });

    EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(def->Saved.SaveId, "p1");
    EXPECT_EQ(def->Saved.SavedName, "Urlaub");
    EXPECT_EQ(s.SaveEntries(), QStringList{"p1"});
    EXPECT_EQ(QDir(s.work.Save() + "/p1").entryList(QDir::Files, QDir::Name),
              (QStringList{"00.xml", "01.xml", "02.xml", "a.jpg", "a.preview.jpg", "b.jpg", "b_2.jpg", "config.zip"}));
    // The open project keeps its own paths.
    EXPECT_EQ(ImageOf(*pages[0], 0).FileName, a);
    EXPECT_EQ(ReadAll(s.work.Save() + "/p1/b_2.jpg"), ReadAll(b2));

    auto loader = s.Loader();
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {s.work.kategorie.get()});
    EXPECT_TRUE(loader->Messages.empty());
    EXPECT_EQ(loader->ProduktKategorie, s.work.kategorie.get());
    EXPECT_EQ(loaded.Description, "Urlaub");
    EXPECT_EQ(loaded.ProduktKategorie, "kat");
    EXPECT_EQ(loaded.Saved.SaveId, "p1");
    EXPECT_TRUE(loaded.Saved.SaveTime.isNull());
    ASSERT_EQ(loader->PageLayouts.size(), 3u);
    auto &second = *loader->PageLayouts[1];
    EXPECT_EQ(second.PageNumber, 1);
    EXPECT_EQ(second.Sides[0]->LayoutId, "L2");
    EXPECT_EQ(second.Sides[0]->Background.FileName, "gruen.jpg");
    EXPECT_EQ(ImageOf(second, 0).Location, TImageLocation::ilTemp);
    EXPECT_EQ(ReadAll(ImageOf(second, 0).FileName), ReadAll(b2));
    EXPECT_EQ(ReadAll(ImageOf(second, 1).FileName), ReadAll(b1));
    EXPECT_NE(ImageOf(second, 0).FileName, ImageOf(second, 1).FileName);

    // Without copying, the paths stay those of the saved project.
    auto plain = s.Loader(false);
    TPluginProjektDefinition again;
    plain->Execute("p1", again, {s.work.kategorie.get()});
    EXPECT_EQ(ImageOf(*plain->PageLayouts[0], 1).FileName, "save\\p1\\b.jpg");
    EXPECT_EQ(ImageOf(*plain->PageLayouts[0], 1).Location, kSave);
}

// A working copy is never written in place: the save gives it a second name
// instead of copying it, and replacing the working copy later (a new file and a
// rename, as every writer does) leaves the saved picture as it was. The
// customer's own files and pictures outside the working folder are copied.
TEST(PluginProjektSave, WorkingCopiesAreLinkedAndEverythingElseCopied)
{
    Station s;
    const auto inode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QString a = ProjektWork::WriteImage(s.work.Temp() + "/a.jpg", 0xff0000);
    QFile::copy(a, s.work.Temp() + "/a.preview.jpg");
    const QString media = ProjektWork::WriteImage(s.dir.path() + "/stick/m.jpg", 0x00ff00);
    ScratchDir elsewhere;
    const QString outside = ProjektWork::WriteImage(elsewhere.path() + "/o.jpg", 0x0000ff);
    const QString preview = s.dir.write("temp/kat/preview.jpg", "vorschau");
    Pages pages;
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, "temp") + ProjektWork::ImageArea(media, "media")
                                          + ProjektWork::ImageArea(outside, "temp"),
                                      ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    TPluginProjektSaveController saver = s.Saver();
    saver.PreviewFile = preview;
    saver.Execute(*def, s.work.kategorie.get(), pages, "p1", "Urlaub");

    const QString saved = s.work.Save() + "/p1/";
    EXPECT_EQ(inode(saved + "a.jpg"), inode(a));
    EXPECT_EQ(inode(saved + "a.preview.jpg"), inode(s.work.Temp() + "/a.preview.jpg"));
    EXPECT_NE(inode(saved + "m.jpg"), inode(media));
    EXPECT_NE(inode(saved + "o.jpg"), inode(outside));
    EXPECT_EQ(ReadAll(saved + "o.jpg"), ReadAll(outside));
    EXPECT_EQ(ReadAll(saved + "preview.jpg"), QByteArray("vorschau"));

    const QByteArray before = ReadAll(a);
    ProjektWork::WriteImage(s.work.Temp() + "/a.neu.jpg", 0x123456, 40);
    ASSERT_EQ(std::rename(QFile::encodeName(s.work.Temp() + "/a.neu.jpg").constData(), QFile::encodeName(a).constData()), 0);
    EXPECT_NE(ReadAll(a), before);
    EXPECT_EQ(ReadAll(saved + "a.jpg"), before);
}

TEST(PluginProjektSave, ASecondSaveReplacesTheWholeFolderAndAFailedOneKeepsTheOld)
{
    Station s;
    const QString a = ProjektWork::WriteImage(s.work.Temp() + "/a.jpg", 0xff0000);
    Pages pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, "temp"), ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Drei");
    pages.resize(1);
    s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Eins");
    EXPECT_EQ(QDir(s.work.Save() + "/p1").entryList(QDir::Files, QDir::Name),
              (QStringList{"00.xml", "a.jpg", "config.zip"}));
    const QStringList before = ProjektWork::Manifest(s.work.Save());

    // An image that cannot be copied fails the save; nothing of it is left.
    const QString gone = s.dir.path() + "/stick/weg.jpg";
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(gone, "media"), ProjektWork::SingleSide()));
    try {
        s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Kaputt");
        FAIL() << "a failed copy passed";
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "TPluginProjektSaveController.Execute");
        EXPECT_TRUE(ExceptionChainText(e).contains("Error copying file " + gone)) << ExceptionChainText(e).toStdString();
    }
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before);
    EXPECT_EQ(s.SaveEntries(), QStringList{"p1"});

    // Images stored in a saved project are not saved again from there.
    pages.pop_back();
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea("save\\p1\\a.jpg", "save"), ProjektWork::SingleSide()));
    EXPECT_THROW(s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "x"), ApplicationException);
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before);
}

// The save writes its page files itself (one flush for the whole project):
// each is byte for byte the file the page layout writes on its own, which
// every reader of a page file expects; page numbers from "00" to "10".
TEST(PluginProjektSave, ThePageFilesAreThePageLayoutsOwnForm)
{
    Station s;
    const QString a = ProjektWork::WriteImage(s.work.Temp() + "/a.jpg", 0x00ff00);
    Pages pages;
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, "temp") + ProjektWork::ImageArea(a, "temp", "single", "", 40),
                                      ProjektWork::SingleSide()));
    pages.push_back(ProjektWork::Page("<textarea><left>1</left><top>1</top><width>50</width><height>20</height>"
                                      "<text>{\\rtf1 Gr\\u246?\\u223?e &amp; &lt;Ma\\u223?e&gt; \\\"\\par}</text></textarea>",
                                      ProjektWork::SingleSide("L2", "gruen")));
    for (int i = 2; i < 11; ++i)
        pages.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    // without image copies the stored pages are the open ones, paths and all
    s.Saver(false).Execute(*def, s.work.kategorie.get(), pages, "p1", "Form");
    const QString own = s.dir.path() + "/own";
    ASSERT_TRUE(QDir().mkpath(own));
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]->PageNumber = static_cast<int>(i);
        pages[i]->Save(own);
        const QString name = TPluginProjektPageLayout::PageFileName(static_cast<int>(i));
        const QByteArray saved = ReadAll(s.work.Save() + "/p1/" + name);
        EXPECT_FALSE(saved.isEmpty()) << name.toStdString();
        EXPECT_EQ(saved, ReadAll(own + u'/' + name)) << name.toStdString();
    }
    EXPECT_EQ(s.SaveEntries(), QStringList{"p1"});
    EXPECT_TRUE(QFileInfo::exists(s.work.Save() + "/p1/10.xml"));
}

TEST(PluginProjektSave, LeftoversOfAnInterruptedSaveAreCompletedOrRemoved)
{
    Station s;
    Pages pages;
    pages.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Alt");
    const QStringList before = ProjektWork::Manifest(s.work.Save());
    // Killed between the two renames of a file system without exchange.
    ASSERT_TRUE(QDir().rename(s.work.Save() + "/p1", s.work.Save() + "/.p1.old"));
    // And a staging folder of a save that never finished.
    ProjektWork::WriteImage(s.work.Save() + "/.p2.saving/x.jpg", 0);

    auto loader = s.Loader(false);
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {s.work.kategorie.get()});
    EXPECT_EQ(loaded.Description, "Alt");
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before);
    EXPECT_EQ(s.SaveEntries(), QStringList{"p1"});
}

TEST(PluginProjektSave, OnlyHiddenLeftoverFoldersAreCompletedOrRemoved)
{
    ScratchDir dir;
    const QString save = dir.path() + "/save";
    const QString outside = dir.path() + "/outside";
    for (const char *folder : {"p1", ".p1.old", ".p2.old", ".p3.saving", "p6.old", "bilder"})
        ASSERT_TRUE(QDir().mkpath(save + u'/' + folder));
    ProjektWork::WriteImage(save + "/.p2.old/a.jpg", 0);
    ProjektWork::WriteImage(outside + "/b.jpg", 0);
    ProjektWork::WriteImage(save + "/IMG_0001.jpg", 0);
    QFile file(save + "/.p4.saving");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_TRUE(QFile::link(outside, save + "/.p5.old"));
    ASSERT_TRUE(QFile::link(outside, save + "/.p7.saving"));

    TPluginProjektSaveController::RecoverFolders(save);

    // Hidden folders of an interrupted save go or take their place; files,
    // links and visible folders stay as they are.
    EXPECT_EQ(QDir(save).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".p4.saving", ".p5.old", ".p7.saving", "IMG_0001.jpg", "bilder", "p1", "p2", "p6.old"}));
    EXPECT_TRUE(QFileInfo::exists(save + "/p2/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/b.jpg"));
    EXPECT_EQ(ReadAll(save + "/.p4.saving"), "x");
}

// For one project id alone: its own leftovers go or take their place, those
// of other ids and every link or file stay.
TEST(PluginProjektSave, OneProjectsLeftoversAloneAreCompletedOrRemoved)
{
    ScratchDir dir;
    const QString outside = dir.path() + "/outside";
    ProjektWork::WriteImage(outside + "/b.jpg", 0);
    struct Case
    {
        const char *what;
        QStringList folders; // hidden leftovers and projects in the save folder
        bool linkedOld;      // ".a.old" a link to a folder outside
        QStringList expected;
    };
    const Case cases[] = {
        {"interrupted between the renames", {".a.old", ".b.old", ".b.saving"}, false, {".b.old", ".b.saving", "a"}},
        {"staging never finished", {"a", ".a.saving", ".c.saving"}, false, {".c.saving", "a"}},
        {"both, the old one complete", {".a.old", ".a.saving"}, false, {"a"}},
        {"old beside a finished save", {"a", ".a.old"}, false, {"a"}},
        {"nothing left over", {"a", ".b.old"}, false, {".b.old", "a"}},
        {"a link is no leftover", {"a"}, true, {".a.old", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString save = dir.path() + "/save";
        QDir(save).removeRecursively();
        for (const QString &folder : c.folders)
            ProjektWork::WriteImage(save + u'/' + folder + "/x.jpg", 0);
        if (c.linkedOld) {
            ASSERT_TRUE(QFile::link(outside, save + "/.a.old"));
        }
        TPluginProjektSaveController::RecoverFolders(save, "a");
        EXPECT_EQ(QDir(save).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  c.expected);
        EXPECT_TRUE(QFileInfo::exists(outside + "/b.jpg"));
    }
}

TEST(PluginProjektLoad, PagesAreRepairedWithOneMessageForEachRepair)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path(), true);
    const QString ok = ProjektWork::WriteImage(work.Save() + "/p1/ok.jpg", 0x808080);
    QFile broken(work.Save() + "/p1/kaputt.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(64, 'x'));
    broken.close();
    ProjektWork::WriteImage(dir.path() + "/archiv/fremd.jpg", 0x123456);
    ProjektWork::WriteImage(work.Save() + "/p2/fremd.jpg", 0x123456);
    ProjektWork::WriteImage(work.Temp() + "/../andere/fremd.jpg", 0x123456);
    auto def = work.LoadTemplate();
    def->Description = "Reparatur";
    def->SaveToDirectory(work.Save() + "/p1", false);

    const QByteArray both = "<side type=\"left\" layoutid=\"L1\" background=\"blau\"/>"
                            "<side type=\"right\" layoutid=\"L1\" background=\"blau\"/>";
    const QByteArray border = "<border><id>weiss</id><color>clWhite</color><parameter>2</parameter></border>";
    const QByteArray gone = "<border><id>alt</id><color>clWhite</color></border>";
    struct Case
    {
        const char *file;
        QByteArray areas;
        QByteArray sides;
        std::vector<std::pair<int, int>> messages; // type, page
    };
    const std::vector<Case> cases = {
        {"00.xml", ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "left", border), both, {}},
        {"01.xml", ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "right"), both, {}},
        // The right side of the third spread is page 5.
        {"02.xml", ProjektWork::ImageArea("save\\p1\\fehlt.jpg", "save", "right", border), both, {{0, 5}}},
        // A replaced layout reports no background of its own.
        {"03.xml", "", "<side type=\"left\" layoutid=\"weg\" background=\"weg\"/><side type=\"right\" layoutid=\"L1\" background=\"weg\"/>", {{4, 6}, {5, 7}}},
        {"04.xml", ProjektWork::ImageArea("save\\p1\\kaputt.jpg", "save", "left") + ProjektWork::ImageArea("", "save", "left", border, 0)
                 + "<textarea ownerside=\"right\"><left>600</left><top>1</top><width>0</width><height>20</height></textarea>",
         both, {{1, 8}, {2, 9}, {3, 8}}}, // extents are checked from the last area
        {"05.xml", ProjektWork::ImageArea("", "save", "right", gone), both, {{6, 11}}},
        // Paths outside their own place count as missing.
        {"06.xml", ProjektWork::ImageArea("save\\p1\\..\\..\\archiv\\fremd.jpg", "save", "left")
                 + ProjektWork::ImageArea("save\\p2\\fremd.jpg", "save", "left")
                 + ProjektWork::ImageArea(work.Temp() + "/../andere/fremd.jpg", "temp", "left")
                 + ProjektWork::ImageArea("C:\\bilder\\fremd.jpg", "media", "left")
                 + ProjektWork::ImageArea("save\\p2\\fremd.jpg", "media", "left"),
         both, {{0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}}},
    };
    for (const Case &c : cases) {
        QFile file(work.Save() + "/p1/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<pagelayout id=\"" + QByteArray(c.sides.contains("layoutid") ? "L1" : "") + "\" name=\"n\"><areas>" + c.areas
                   + "</areas><backgrounds/><sides>" + c.sides + "</sides></pagelayout>");
    }
    auto loader = std::make_unique<TPluginProjektLoadController>();
    loader->TemplateDir = work.Templates();
    loader->SaveDir = work.Save();
    loader->ImageTargetDir = work.Temp();
    loader->WorkingRootDir = work.Work();
    loader->VerifyImages = true;
    loader->BorderCheck = [](const QString &id, const QString &) { return id == "weiss"; };
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {work.kategorie.get()});

    std::vector<std::pair<int, int>> expected, seen;
    for (const Case &c : cases)
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    for (const auto &m : loader->Messages)
        seen.emplace_back(m->MessageType, m->Page);
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(loader->PageLayouts.size(), cases.size());
    // The kept border with its image; a border without image keeps it too.
    EXPECT_EQ(ImageOf(*loader->PageLayouts[0], 0).Border.Id, "weiss");
    EXPECT_EQ(ReadAll(ImageOf(*loader->PageLayouts[0], 0).FileName), ReadAll(ok));
    auto &missing = ImageOf(*loader->PageLayouts[2], 0);
    EXPECT_TRUE(missing.FileName.isEmpty());
    EXPECT_EQ(missing.Border.Id, "weiss");
    EXPECT_EQ(loader->PageLayouts[3]->Sides[0]->LayoutId, "L1");
    EXPECT_EQ(loader->PageLayouts[3]->Sides[0]->Background.Id, "blau");
    EXPECT_EQ(loader->PageLayouts[3]->Sides[1]->Background.Id, "blau");
    EXPECT_EQ(loader->PageLayouts[4]->Areas.size(), 1u);
    EXPECT_TRUE(ImageOf(*loader->PageLayouts[5], 0).Border.Id.isEmpty());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(ImageOf(*loader->PageLayouts[6], i).FileName.isEmpty()) << i;
    EXPECT_FALSE(QFileInfo::exists(work.Temp() + "/fremd.jpg"));

    // The lines the wizard shows, pages counted from 1 as the customer counts them.
    EXPECT_EQ(loader->Messages[0]->GetMessageText(),
              "Die Datei fehlt.jpg auf Seite 6 wurde nicht gefunden und wird daher ausgelassen.");
    EXPECT_TRUE(loader->Messages[3]->GetMessageText().startsWith("Die Datei kaputt.jpg auf Seite 9 ist korrupt"));
}

// The pictures a load keeps and refuses, read from the header and decoded in
// full: the kind is taken from the content, never from the name.
quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray EncodedPicture(const char *format, int width = 32, int height = 24)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(0x4080c0);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return buffer.data();
}

// A JPEG whose header runs on past its first kilobytes: a long comment
// before its tables, as a camera's metadata stands.
QByteArray CommentedJpeg(int commentLength)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(0x80c040);
    picture.setText(QStringLiteral("Description"), QString(commentLength, u'k'));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return buffer.data();
}

// A photo-like JPEG (noise, so that its data is long), sequential or
// progressive.
QByteArray NoisyJpeg(bool progressive)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, seed >> 8);
        }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return buffer.data();
}

TEST(PluginProjektLoad, PicturesAreKeptOrRefusedByTheirContent)
{
    const QByteArray jpeg = EncodedPicture("JPEG");
    const QByteArray noisy = NoisyJpeg(false);
    const QByteArray progressive = NoisyJpeg(true);
    const QByteArray pngNoisy = [] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImage(QImage::fromData(NoisyJpeg(false))).save(&buffer, "PNG");
        return buffer.data();
    }();
    const QByteArray png = EncodedPicture("PNG");
    const QByteArray commented = CommentedJpeg(3000);
    const QByteArray scans = test::ScanPerComponentJpeg(40, 30);
    const QList<qsizetype> scanStarts = test::ScanStarts(scans);
    ASSERT_EQ(scanStarts.size(), 3);
    QByteArray zeroWide = png; // IHDR width 0, its checksum mended
    zeroWide.replace(16, 4, QByteArray(4, '\0'));
    const quint32 crc = Crc32(zeroWide.mid(12, 17));
    for (int b = 0; b < 4; ++b)
        zeroWide[29 + b] = char(crc >> (24 - 8 * b));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool keptByHeader;
        bool keptByDecode;
    };
    const std::vector<Case> cases = {
        {"gut.jpg", jpeg, true, true},
        {"gut.png", png, true, true},
        {"bmp.bmp", EncodedPicture("BMP"), true, true},
        {"png-als.jpg", png, true, true},
        {"jpeg-als.png", jpeg, true, true},
        {"jpeg-ohne-endung", jpeg, true, true},
        {"kopf.jpg", jpeg.left(20), false, false},
        {"ohne-daten.jpg", jpeg.left(jpeg.indexOf("\xff\xda")), false, false},
        // Cut off inside the picture data: the header is whole, the picture not.
        {"halbe.jpg", jpeg.left(jpeg.indexOf("\xff\xda") + 20), true, false},
        {"abgeschnitten.jpg", noisy.left(noisy.size() * 2 / 3), true, false},
        // Only the end marker missing after complete data: the picture is whole.
        {"ohne-ende.jpg", noisy.left(noisy.size() - 2), true, true},
        {"progressiv.jpg", progressive, true, true},
        // The tables and the frame beyond the first bytes read.
        {"kommentar.jpg", commented, true, true},
        {"kommentar-halb.jpg", commented.left(2000), false, false},
        {"kommentar-ohne-bild.jpg", commented.left(commented.indexOf("\xff\xda")), false, false},
        // Cut between two scans: the last scans are missing.
        {"progressiv-halb.jpg", progressive.left(progressive.lastIndexOf("\xff\xda")), true, false},
        {"progressiv-ohne-ende.jpg", progressive.left(progressive.size() - 2), true, true},
        {"halb.png", png.left(40), false, false},
        {"abgeschnitten.png", pngNoisy.left(pngNoisy.size() * 2 / 3), true, false},
        {"leer.jpg", QByteArray(), false, false},
        {"text.jpg", QByteArray("kein Bild, nur Text, der lang genug ist"), false, false},
        {"ppm.jpg", EncodedPicture("PPM"), false, false},
        {"xpm.xpm", EncodedPicture("XPM"), false, false},
        {"breite0.png", zeroWide, false, false},
        // A scan for each component, cut before the last: the blue and red
        // differences would be grey.
        {"scans.jpg", scans, true, true},
        {"scans-ohne-rot.jpg", scans.left(scanStarts[2]), true, false},
        // 35 bytes announcing a screen of 256 megapixels: no picture to decode.
        {"riesen-schirm.gif", test::OnePixelGifOnScreen(32768, 7812), false, false},
    };
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "decoded" : "header");
        Station s;
        auto def = s.work.LoadTemplate();
        QDir().mkpath(s.work.Save() + "/p1");
        def->SaveToDirectory(s.work.Save() + "/p1", false);
        for (size_t i = 0; i < cases.size(); ++i) {
            QFile picture(s.work.Save() + "/p1/" + cases[i].name);
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
            picture.write(cases[i].bytes);
            picture.close();
            QFile page(s.work.Save() + QStringLiteral("/p1/%1.xml").arg(i, 2, 10, QChar(u'0')));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write("<pagelayout id=\"L1\"><areas>"
                       + ProjektWork::ImageArea(QStringLiteral("save\\p1\\") + cases[i].name, "save")
                       + "</areas><backgrounds/><sides>" + ProjektWork::SingleSide() + "</sides></pagelayout>");
        }
        auto loader = s.Loader();
        loader->VerifyImages = verify;
        TPluginProjektDefinition loaded;
        loader->Execute("p1", loaded, {s.work.kategorie.get()});
        ASSERT_EQ(loader->PageLayouts.size(), cases.size());
        QStringList refused;
        for (const auto &m : loader->Messages) {
            EXPECT_EQ(m->MessageType, TPluginProjektLoadMessage::mtImageCorrupt) << m->FileName.toStdString();
            refused << QFileInfo(m->FileName.replace(u'\\', u'/')).fileName();
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            const bool kept = verify ? cases[i].keptByDecode : cases[i].keptByHeader;
            EXPECT_EQ(!ImageOf(*loader->PageLayouts[i], 0).FileName.isEmpty(), kept) << cases[i].name;
            EXPECT_EQ(refused.contains(cases[i].name), !kept) << cases[i].name;
        }
        // Each refusal names the picture and its page as the customer counts them.
        for (const auto &m : loader->Messages) {
            const QString name = QFileInfo(m->FileName).fileName();
            const auto c = std::find_if(cases.begin(), cases.end(),
                                        [&](const Case &k) { return name == QLatin1String(k.name); });
            ASSERT_NE(c, cases.end());
            EXPECT_TRUE(m->GetMessageText().startsWith(
                QStringLiteral("Die Datei %1 auf Seite %2 ist korrupt").arg(QLatin1String(c->name)).arg(c - cases.begin() + 1)))
                << m->GetMessageText().toStdString();
        }
        if (verify) {
            // The decoder's own words say why.
            QString why;
            for (const auto &m : loader->Messages)
                if (m->FileName.endsWith("abgeschnitten.jpg"))
                    why = m->Text;
            EXPECT_TRUE(why.startsWith("Corrupt JPEG data: premature end of data segment")) << why.toStdString();
        }
    }
}

// Only a regular file, or a link to one, is a picture: a folder of that name and
// a link into nothing count as missing; a picture behind a link is read. The
// same in a saved project's folder and in the image target folder (whose
// pictures are looked at by their names in the folder the load holds open).
TEST(PluginProjektLoad, WhatIsNoFileCountsAsAMissingPicture)
{
    struct Place
    {
        const char *name;
        bool temp;
    };
    for (const Place place : {Place{"save", false}, Place{"temp", true}}) {
        SCOPED_TRACE(place.name);
        Station s;
        auto def = s.work.LoadTemplate();
        const QString folder = s.work.Save() + "/p1";
        QDir().mkpath(folder);
        def->SaveToDirectory(folder, false);
        const QString pictures = place.temp ? s.work.Temp() : folder;
        QDir().mkpath(pictures);
        const QString picture = ProjektWork::WriteImage(s.dir.file("bild.jpg"), 0x336699);
        ASSERT_TRUE(QDir().mkpath(pictures + "/ordner.jpg"));
        ASSERT_TRUE(QFile::link(picture, pictures + "/verweis.jpg"));
        ASSERT_TRUE(QFile::link(s.dir.file("weg.jpg"), pictures + "/insleere.jpg"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pictures + "/rohr.jpg").constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), pictures + "/geraet.jpg"));
        ProjektWork::WriteImage(pictures + "/echt.jpg", 0x336699);
        struct Case
        {
            const char *name;
            bool kept;
        };
        const Case cases[] = {
            {"ordner.jpg", false}, {"verweis.jpg", true}, {"insleere.jpg", false}, {"fehlt.jpg", false},
            {"rohr.jpg", false},   {"geraet.jpg", false}, {"echt.jpg", true},
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            QFile page(folder + QStringLiteral("/%1.xml").arg(i, 2, 10, QChar(u'0')));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            const QByteArray area = place.temp
                ? ProjektWork::ImageArea(pictures + u'/' + cases[i].name, "temp")
                : ProjektWork::ImageArea(QStringLiteral("save\\p1\\") + cases[i].name, "save");
            page.write("<pagelayout id=\"L1\"><areas>" + area + "</areas><backgrounds/><sides>"
                       + ProjektWork::SingleSide() + "</sides></pagelayout>");
        }
        auto loader = s.Loader(false);
        TPluginProjektDefinition loaded;
        loader->Execute("p1", loaded, {s.work.kategorie.get()});
        ASSERT_EQ(loader->PageLayouts.size(), std::size(cases));
        QStringList missing;
        for (const auto &m : loader->Messages) {
            EXPECT_EQ(m->MessageType, TPluginProjektLoadMessage::mtImageMissing) << m->FileName.toStdString();
            missing << QFileInfo(m->FileName.replace(u'\\', u'/')).fileName();
        }
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(!ImageOf(*loader->PageLayouts[i], 0).FileName.isEmpty(), cases[i].kept) << cases[i].name;
            EXPECT_EQ(missing.contains(cases[i].name), !cases[i].kept) << cases[i].name;
        }
    }
}

// A project of more pages than are read ahead at once, its pictures in the
// image target folder: read in batches (page files and pictures opened a
// window of pages ahead) it loads as with one call at a time: the same
// messages in the same order, the same pictures kept, no file left open. A
// page file that does not parse stops both at its turn, with the same error
// and the messages of the pages before it.
TEST(PluginProjektLoad, PagesReadAheadInBatchesLoadAsOneByOne)
{
    Station s;
    auto def = s.work.LoadTemplate();
    const QString folder = s.work.Save() + "/p1";
    QDir().mkpath(folder);
    def->SaveToDirectory(folder, false);
    const QString pictures = s.work.Temp();
    QDir().mkpath(pictures);
    const QString picture = ProjektWork::WriteImage(pictures + "/echt.jpg", 0x336699);
    QFile cut(pictures + "/kopf.jpg");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(ReadAll(picture).left(20));
    cut.close();
    ASSERT_TRUE(QDir().mkpath(pictures + "/ordner.jpg"));
    ASSERT_TRUE(QFile::link(picture, pictures + "/verweis.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pictures + "/rohr.jpg").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), pictures + "/geraet.jpg"));
    const char *kinds[] = {"echt.jpg", "kopf.jpg", "ordner.jpg", "verweis.jpg", "rohr.jpg", "geraet.jpg", "fehlt.jpg"};
    constexpr int kPages = 75;
    auto writePage = [&](int i, const QByteArray &xml) {
        QFile page(folder + QStringLiteral("/%1.xml").arg(i, 2, 10, QChar(u'0')));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(xml);
    };
    for (int i = 0; i < kPages; ++i) {
        if (i % 10 == 9) { // never filled: dropped
            writePage(i, "<pagelayout><areas/><backgrounds/><sides><side type=\"single\" enabled=\"0\"/></sides></pagelayout>");
            continue;
        }
        QByteArray areas = ProjektWork::ImageArea(pictures + u'/' + kinds[i % 7], "temp")
            + ProjektWork::ImageArea(pictures + u'/' + kinds[(i + 3) % 7], "temp");
        if (i % 5 == 0) // outside the target folder: looked at by its path
            areas += ProjektWork::ImageArea(QStringLiteral("save\\p1\\fehlt.jpg"), "save");
        writePage(i, "<pagelayout id=\"L1\"><areas>" + areas + "</areas><backgrounds/><sides>"
                         + ProjektWork::SingleSide() + "</sides></pagelayout>");
    }
    int descriptors = -1;
    struct Result
    {
        QStringList messages;
        QStringList kept;
        QString error;
    };
    auto load = [&](bool batched) {
        TPluginProjektFileBatch::SetEnabled(batched);
        const auto enable = qScopeGuard([] { TPluginProjektFileBatch::SetEnabled(true); });
        Result r;
        auto loader = s.Loader(false);
        TPluginProjektDefinition loaded;
        try {
            loader->Execute("p1", loaded, {s.work.kategorie.get()});
        } catch (const std::exception &e) {
            r.error = ExceptionChainText(e);
        }
        for (const auto &m : loader->Messages)
            r.messages << QStringLiteral("%1 %2 %3 %4").arg(m->MessageType).arg(m->Page).arg(m->FileName, m->Text);
        for (const auto &page : loader->PageLayouts)
            for (const auto &area : page->Areas)
                r.kept << dynamic_cast<const TPluginProjektPageLayoutImageArea &>(*area).FileName;
        // What a first load opens for good (the log file, the ring) counted in.
        const int open = static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System).size());
        if (descriptors < 0)
            descriptors = open;
        EXPECT_EQ(open, descriptors);
        return r;
    };
    load(true);
    {
        const Result batched = load(true);
        const Result direct = load(false);
        EXPECT_TRUE(direct.error.isEmpty()) << direct.error.toStdString();
        EXPECT_EQ(batched.error, direct.error);
        EXPECT_EQ(batched.messages, direct.messages);
        EXPECT_EQ(batched.kept, direct.kept);
        // 7 pages dropped; of the pictures only "echt" and "verweis" are kept.
        EXPECT_EQ(direct.messages.filter(QRegularExpression("^7 ")).size(), 7);
        QStringList shown = direct.kept;
        shown.removeAll(QString());
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_LT(shown.size(), direct.kept.size());
        EXPECT_EQ(shown.filter(QRegularExpression("/(echt|verweis)\\.jpg$")).size(), shown.size());
    }
    writePage(50, "<pagelayout id=\"L1\"><areas>");
    const Result batched = load(true);
    const Result direct = load(false);
    EXPECT_TRUE(direct.error.contains("50.xml")) << direct.error.toStdString();
    EXPECT_EQ(batched.error, direct.error);
    EXPECT_EQ(batched.messages, direct.messages);
    EXPECT_FALSE(direct.messages.isEmpty());
}

TEST(PluginProjektLoad, APageNeverFilledIsDroppedAndTheNextMovesUp)
{
    Station s;
    auto def = s.work.LoadTemplate();
    QDir().mkpath(s.work.Save() + "/p1");
    def->SaveToDirectory(s.work.Save() + "/p1", false);
    const QByteArray filled = "<pagelayout id=\"L1\"><areas>" + ProjektWork::ImageArea("save\\p1\\fehlt.jpg", "save")
        + "</areas><backgrounds/><sides>" + ProjektWork::SingleSide() + "</sides></pagelayout>";
    QDir().mkpath(s.work.Save() + "/p1");
    for (const auto &[name, xml] : std::vector<std::pair<QString, QByteArray>>{
             {"00.xml", filled},
             {"01.xml", "<pagelayout><areas/><backgrounds/><sides><side type=\"single\" enabled=\"0\"/></sides></pagelayout>"},
             {"02.xml", filled}}) {
        QFile file(s.work.Save() + "/p1/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    auto loader = s.Loader();
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {s.work.kategorie.get()});
    std::vector<std::pair<int, int>> seen;
    for (const auto &m : loader->Messages)
        seen.emplace_back(m->MessageType, m->Page);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {7, 1}, {0, 1}}));
    ASSERT_EQ(loader->PageLayouts.size(), 2u);
    EXPECT_EQ(loader->PageLayouts[1]->PageNumber, 2);
}

TEST(PluginProjektLoad, PageFilesComeInNumberOrderAndOnlyFilesAreRead)
{
    Station s;
    auto def = s.work.LoadTemplate();
    const QString folder = s.work.Save() + "/p1";
    QDir().mkpath(folder);
    def->SaveToDirectory(folder, false);
    const QByteArray page = "<pagelayout id=\"L1\"><areas/><backgrounds/><sides>" + ProjektWork::SingleSide()
        + "</sides></pagelayout>";
    // Numbers are ASCII digits within int: a sign, a number too large, other
    // digits and other letters make no number.
    for (const char *name : {"10.xml", "02.xml", ".07.xml", "Seite.XML", "0008.xml", "+4.xml", "99999999999.xml",
                             "\u00dc1.xml", "\u0661.xml", "CONFIG.XML", "11.xml.bak"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
    }
    // A link to a page counts as a page; a folder, a dangling link and the
    // project's own config do not.
    ASSERT_TRUE(QFile::link(folder + "/02.xml", folder + "/03.xml"));
    ASSERT_TRUE(QFile::link(folder + "/fehlt.xml", folder + "/04.xml"));
    ASSERT_TRUE(QDir().mkpath(folder + "/05.xml"));
    auto loader = s.Loader();
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {s.work.kategorie.get()});
    std::vector<int> numbers;
    for (const auto &layout : loader->PageLayouts)
        numbers.push_back(layout->PageNumber);
    // Names that are no number come first, in name order; the hidden ".07"
    // is no number either.
    EXPECT_EQ(numbers, (std::vector<int>{0, 0, 0, 0, 0, 0, 2, 3, 8, 10}));
    EXPECT_TRUE(loader->Messages.empty());
}

TEST(PluginProjektLoad, TempPicturesAreTrustedOnlyInsideTheTargetFolder)
{
    Station s;
    auto def = s.work.LoadTemplate();
    const QString folder = s.work.Save() + "/p1";
    QDir().mkpath(folder);
    def->SaveToDirectory(folder, false);
    const QString temp = s.work.Temp();
    const QString above = QFileInfo(temp).path();
    ProjektWork::WriteImage(temp + "/a.jpg", 0x112233);
    ProjektWork::WriteImage(temp + "/sub/b.jpg", 0x112233);
    ProjektWork::WriteImage(temp + "-andere/c.jpg", 0x112233);
    ProjektWork::WriteImage(above + "/d.jpg", 0x112233);
    struct Case
    {
        QString stored;
        bool kept;
    };
    const std::vector<Case> cases = {
        {temp + "/a.jpg", true},
        {temp + "//a.jpg", true},
        {temp + "/./sub/b.jpg", true},
        {temp + "/sub//b.jpg", true},
        {temp + "/sub/../a.jpg", false}, // a step up is never trusted, even back inside
        {temp + "/../d.jpg", false},
        {temp + "/sub/..", false},
        {temp + "-andere/c.jpg", false}, // a folder whose name only begins alike
        {above + "/d.jpg", false},
        {"kat/a.jpg", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        QFile page(folder + QStringLiteral("/%1.xml").arg(i, 2, 10, QChar(u'0')));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<pagelayout id=\"L1\"><areas>" + ProjektWork::ImageArea(cases[i].stored, "temp")
                   + "</areas><backgrounds/><sides>" + ProjektWork::SingleSide() + "</sides></pagelayout>");
    }
    auto loader = s.Loader(false);
    TPluginProjektDefinition loaded;
    loader->Execute("p1", loaded, {s.work.kategorie.get()});
    ASSERT_EQ(loader->PageLayouts.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(!ImageOf(*loader->PageLayouts[i], 0).FileName.isEmpty(), cases[i].kept)
            << cases[i].stored.toStdString();
}

// An upgrade that marks the template it is given when a page still names
// layout L1, as a plug-in's upgrade marks a template adapted on load.
struct SaveLoadMarkingUpgrade : TPluginProjektPageLayoutUpgradeController
{
    void Execute(TPluginProjektPageLayout &layout, const TPluginProjektDefinition &definition) override
    {
        TPluginProjektPageLayoutUpgradeController::Execute(layout, definition);
        if (!layout.Sides.empty() && layout.Sides.front()->LayoutId == "L1")
            const_cast<TPluginProjektDefinition &>(definition).UpgradedOnLoad = true;
    }
};

// Loads in a row that share a template cache read a template once (a change
// on disk meanwhile is not seen by them) and each gets the template as read:
// what one load's upgrade marks does not reach the next; another template is
// read for its own project.
TEST(PluginProjektLoad, LoadsSharingTemplatesReadEachOnceAndGetItAsRead)
{
    Station s;
    {
        TPluginProjektDefinition wide;
        wide.Load(s.work.Templates() + "/tpl", false);
        wide.Id = "tpl2";
        wide.Width = 1200;
        ASSERT_TRUE(QDir().mkpath(s.work.Templates() + "/tpl2"));
        wide.Directory = s.work.Templates() + "/tpl2";
        wide.SaveToDirectory(s.work.Templates() + "/tpl2", false);
        for (const char *layout : {"l1.xml", "l2.xml"})
            ASSERT_TRUE(QFile::copy(s.work.Templates() + "/tpl/" + layout, s.work.Templates() + "/tpl2/" + layout));
    }
    struct Project
    {
        const char *id, *templ, *layout, *background;
    };
    const Project projects[] = {{"p1", "tpl", "L1", "blau"}, {"p2", "tpl", "L2", "gruen"}, {"p3", "tpl2", "L2", "gruen"}};
    for (const Project &p : projects) {
        TPluginProjektDefinition def;
        def.Load(s.work.Templates() + u'/' + p.templ, false);
        Pages pages;
        pages.push_back(ProjektWork::Page("", ProjektWork::SingleSide(p.layout, p.background)));
        s.Saver().Execute(def, s.work.kategorie.get(), pages, p.id, p.id);
    }
    const auto load = [&](const char *id, TPluginProjektTemplateCache *cache, TPluginProjektDefinition &loaded) {
        auto loader = s.Loader(false);
        loader->Templates = cache;
        loader->UpgradeControllerClass = [] { return std::make_unique<SaveLoadMarkingUpgrade>(); };
        loader->Execute(id, loaded, {s.work.kategorie.get()});
        return loader;
    };
    TPluginProjektTemplateCache cache;
    TPluginProjektDefinition first;
    load("p1", &cache, first);
    EXPECT_TRUE(first.UpgradedOnLoad);
    EXPECT_EQ(cache.Count(), 1);
    // Layout L2 gone from the template on disk: the cached template still has it.
    ASSERT_TRUE(QFile::remove(s.work.Templates() + "/tpl/l2.xml"));
    TPluginProjektDefinition second;
    auto cached = load("p2", &cache, second);
    EXPECT_FALSE(second.UpgradedOnLoad);
    EXPECT_EQ(second.Id, "tpl");
    EXPECT_EQ(second.PageLayouts.size(), 2u);
    EXPECT_TRUE(cached->Messages.empty());
    EXPECT_EQ(cache.Count(), 1);
    TPluginProjektDefinition third;
    load("p3", &cache, third);
    EXPECT_EQ(third.Id, "tpl2");
    EXPECT_EQ(third.Width, 1200);
    EXPECT_EQ(QDir::cleanPath(third.Directory), QDir::cleanPath(s.work.Templates() + "/tpl2"));
    EXPECT_EQ(cache.Count(), 2);
    // Without the cache the template is read anew.
    TPluginProjektDefinition fresh;
    auto uncached = load("p2", nullptr, fresh);
    EXPECT_EQ(fresh.PageLayouts.size(), 1u);
    ASSERT_EQ(uncached->Messages.size(), 1u);
    EXPECT_EQ(uncached->Messages[0]->MessageType, TPluginProjektLoadMessage::mtLayoutMissing);
}

TEST(PluginProjektLoad, AnAutosaveCopyLoadsOnlyWithoutCopying)
{
    Station s;
    const QString a = ProjektWork::WriteImage(s.work.Temp() + "/a.jpg", 0xff0000);
    Pages pages;
    pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, "temp"), ProjektWork::SingleSide()));
    auto def = s.work.LoadTemplate();
    TPluginProjektSaveController saver = s.Saver(false);
    saver.SaveDir = s.work.Temp();
    saver.Execute(*def, s.work.kategorie.get(), pages, "autosave", "");
    EXPECT_FALSE(QFileInfo::exists(s.work.Temp() + "/autosave/a.jpg"));

    auto loader = s.Loader(false);
    loader->SaveDir = s.work.Temp();
    TPluginProjektDefinition loaded;
    loader->Execute("autosave", loaded, {s.work.kategorie.get()});
    EXPECT_TRUE(loader->Messages.empty());
    EXPECT_EQ(ImageOf(*loader->PageLayouts[0], 0).FileName, a);

    // Copied as a saved project, its picture outside the project counts as missing.
    auto copying = s.Loader(true);
    copying->SaveDir = s.work.Temp();
    TPluginProjektDefinition copied;
    copying->Execute("autosave", copied, {s.work.kategorie.get()});
    ASSERT_EQ(copying->Messages.size(), 1u);
    EXPECT_EQ(copying->Messages[0]->MessageType, TPluginProjektLoadMessage::mtImageMissing);
    EXPECT_TRUE(ImageOf(*copying->PageLayouts[0], 0).FileName.isEmpty());
}

TEST(PluginProjektLoad, APictureOfASavedProjectOutsideItsFolderIsAMissingPicture)
{
    // Whatever place the picture names, the project opens with the page's picture
    // reported missing; an existing file or not makes no difference.
    const struct
    {
        const char *location;
        bool exists;
    } cases[] = {{"media", true}, {"media", false}, {"temp", true}, {"temp", false}};
    QList<int> reported;
    for (const auto &c : cases) {
        Station s;
        const QString a = s.work.Temp() + "/a.jpg";
        if (c.exists)
            ProjektWork::WriteImage(a, 0xff0000);
        Pages pages;
        pages.push_back(ProjektWork::Page(ProjektWork::ImageArea(a, c.location), ProjektWork::SingleSide()));
        auto def = s.work.LoadTemplate();
        s.Saver(false).Execute(*def, s.work.kategorie.get(), pages, "p1", "Urlaub");
        auto loader = s.Loader(true);
        TPluginProjektDefinition loaded;
        ASSERT_NO_THROW(loader->Execute("p1", loaded, {s.work.kategorie.get()})) << c.location << c.exists;
        ASSERT_EQ(loader->Messages.size(), 1u) << c.location << c.exists;
        EXPECT_EQ(loader->Messages[0]->MessageType, TPluginProjektLoadMessage::mtImageMissing) << c.location;
        reported << loader->Messages[0]->Page;
        EXPECT_TRUE(ImageOf(*loader->PageLayouts[0], 0).FileName.isEmpty()) << c.location;
    }
    EXPECT_EQ(reported, QList<int>(reported.size(), reported.value(0))) << "the same page in every case";
}

TEST(PluginProjektLoad, BordersAreCheckedAgainstTheStationsCatalogue)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path(), true);
    ProjektWork::WriteImage(work.Save() + "/p1/ok.jpg", 0x808080);
    work.LoadTemplate()->SaveToDirectory(work.Save() + "/p1", false);
    // The catalogue offers "gold" as "schmal" or "breit" (a theme package's border).
    const QString folder = dir.path() + "/rahmen/gold";
    ASSERT_TRUE(QDir().mkpath(folder));
    TImageBorderRepository::FreeInstance();
    auto gold = std::make_unique<TImageBorder>();
    gold->Id = "gold";
    gold->BaseDirectory = dir.path() + "/rahmen/";
    gold->Parameter.Name = "Breite";
    gold->Parameter.Values = {{"schmal", "Schmal"}, {"breit", "Breit"}};
    TImageBorderRepository::Instance().AddBorder(std::move(gold));

    const auto border = [](const char *id, const char *parameter) {
        return QByteArray("<border><id>") + id + "</id><color>clWhite</color><parameter>" + parameter + "</parameter></border>";
    };
    QFile page(work.Save() + "/p1/00.xml");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<pagelayout id=\"L1\" name=\"n\"><areas>"
               + ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "single", border("gold", "breit"))
               + ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "single", border("GOLD", ""))
               + ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "single", border("gold", "mittel"))
               + ProjektWork::ImageArea("save\\p1\\ok.jpg", "save", "single", border("silber", ""))
               + "</areas><backgrounds/><sides>" + ProjektWork::SingleSide() + "</sides></pagelayout>");
    page.close();

    const auto load = [&work](QStringList &texts) {
        TPluginProjektLoadController loader;
        loader.TemplateDir = work.Templates();
        loader.SaveDir = work.Save();
        loader.ImageTargetDir = work.Temp();
        loader.WorkingRootDir = work.Work();
        TPluginProjektDefinition loaded;
        loader.Execute("p1", loaded, {work.kategorie.get()});
        texts.clear();
        for (const auto &m : loader.Messages)
            texts << QString::number(m->MessageType) + ' ' + m->Text;
        QStringList kept;
        for (size_t i = 0; i < 4; ++i)
            kept << ImageOf(*loader.PageLayouts.at(0), i).Border.Id;
        return kept;
    };
    QStringList texts;
    // Offered in that width or without one: kept; another width or an unknown border: removed with its message.
    EXPECT_EQ(load(texts), (QStringList{"gold", "GOLD", "", ""}));
    EXPECT_EQ(texts, (QStringList{"6 Border gold with parameter mittel not available",
                                  "6 Border silber with parameter  not available"}));
    // The border's folder gone from the station: the border goes too.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(load(texts), (QStringList{"", "", "", ""}));
    EXPECT_EQ(texts.size(), 4);
    TImageBorderRepository::FreeInstance();
}


// An area far larger than its page (more than four of the template's pages of
// 1000 x 700 across or down) is refused where a layout meets its page's size:
// a template's own layout and a saved project's page, with the load's message
// for a value out of range.
TEST(PluginProjektSave, AnAreaFarLargerThanItsPageIsRefusedAtLoad)
{
    const struct
    {
        const char *name;
        int width, height;
        const char *refused;
    } cases[] = {
        {"four pages wide", 4000, 100, nullptr},
        {"wider", 4001, 100, "Value 4001 of width is out of range (-4000..4000)"},
        {"four pages high", 100, 2800, nullptr},
        {"higher", 100, 2801, "Value 2801 of height is out of range (-2800..2800)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray area = "<textarea><left>0</left><top>0</top><width>" + QByteArray::number(c.width)
            + "</width><height>" + QByteArray::number(c.height) + "</height><text>{\\rtf1 Hallo\\par}</text></textarea>";
        const auto expect = [&c](const QString &error) {
            if (c.refused)
                EXPECT_TRUE(error.contains(QString::fromLatin1(c.refused))) << error.toStdString();
            else
                EXPECT_EQ(error, QString());
        };
        {
            Station s;
            QFile layout(s.work.Templates() + "/tpl/l3.xml");
            ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
            layout.write("<pagelayout id=\"L3\" name=\"L3\"><areas>" + area
                         + "</areas><backgrounds/><sides><side type=\"single\" layoutid=\"L3\"/></sides></pagelayout>");
            layout.close();
            QString error;
            try {
                s.work.LoadTemplate();
            } catch (const std::exception &e) {
                error = ExceptionChainText(e);
            }
            expect(error);
        }
        {
            Station s;
            auto def = s.work.LoadTemplate();
            Pages pages;
            pages.push_back(ProjektWork::Page(area, ProjektWork::SingleSide()));
            // The save refuses a page its load would refuse, before it writes anything.
            QString saveError;
            try {
                s.Saver().Execute(*def, s.work.kategorie.get(), pages, "p1", "Urlaub", [](int) {});
            } catch (const std::exception &e) {
                saveError = ExceptionChainText(e);
            }
            expect(saveError);
            if (c.refused) {
                EXPECT_EQ(s.SaveEntries(), QStringList());
                // The page file written otherwise (in the page layout's own form) meets the load.
                Pages small;
                small.push_back(ProjektWork::Page(
                    "<textarea><left>0</left><top>0</top><width>100</width><height>100</height>"
                    "<text>{\\rtf1 Hallo\\par}</text></textarea>",
                    ProjektWork::SingleSide()));
                s.Saver().Execute(*def, s.work.kategorie.get(), small, "p1", "Urlaub", [](int) {});
                pages[0]->PageNumber = 0;
                pages[0]->Save(s.work.Save() + "/p1");
            }
            auto loader = s.Loader();
            TPluginProjektDefinition loaded;
            QString error;
            try {
                loader->Execute("p1", loaded, {s.work.kategorie.get()});
            } catch (const std::exception &e) {
                error = ExceptionChainText(e);
            }
            expect(error);
            if (!c.refused) {
                EXPECT_EQ(loader->PageLayouts.size(), 1u);
            }
        }
    }
}

}  // namespace tst_pluginprojektsaveload
