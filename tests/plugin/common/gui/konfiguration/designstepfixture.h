// The design step's frame on a book of spreads whose pages take one layout
// with a picture area, on the engine tests' station: the fixture of the
// design step's tests, offscreen and on a real X display.
#pragma once

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationpreview.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/upluginsusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uinputdevicetools.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinlayout.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/pricemaster.h"
#include "system/files/uziparchive.h"
#include "system/platform/uscreenresolution.h"
#include "system/uplatform.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tst_designstep {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

struct DesignStepRoot : TPluginApplicationSettings
{
    friend class TApplicationSettings;
    QString GetPluginImportPrefix() const override { return QStringLiteral("BUCH"); }
};

class DesignStep : public ::testing::Test
{
protected:
    void SetUp() override { SetUpWith(QString()); }
    // The template names its own design skin (empty: none).
    void SetUpWith(const QString &ownSkin)
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<DesignStepRoot>();
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/fotobuch/skin"));
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return answer;
        });
        TFraPluginKonfiguration::GetAdvancedModeSettings() = TPluginsUserSettingsAdvancedMode();
        // A book of spreads whose pages take one single-page layout with a picture area.
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/buch");
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = QStringLiteral("buch");
        def.Name = QStringLiteral("Fotobuch");
        def.Width = 2000;
        def.Height = 2000;
        def.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        def.DefaultLayout.FirstPageId = QStringLiteral("e1");
        def.DefaultLayout.AnyPageId = QStringLiteral("e1");
        def.Directory = folder;
        def.KonfigurationSkinFile = ownSkin;
        def.AddStyle(std::make_unique<TPluginProduktLayoutStyle>(QStringLiteral("klassisch"), QStringLiteral("Klassisch")));
        def.SaveToDirectory(folder, false);
        TPluginProjektPageLayout layout;
        layout.Id = QStringLiteral("e1");
        layout.AutofillId = QStringLiteral("Q"); // autofill puts one landscape picture on it
        layout.StyleId = QStringLiteral("klassisch");
        layout.PageNumber = 1;
        layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        for (const auto &s : layout.Sides)
            s->Enabled = true;
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = 200, area->Top = 200, area->Width = 1600, area->Height = 1600;
        layout.AddArea(std::move(area), true);
        // Two backgrounds: "papier" with its pictures, "fehlt" without.
        QImage paper(40, 40, QImage::Format_RGB32);
        paper.fill(Qt::white);
        for (const char *file : {"papier.jpg", "papier_p.jpg"})
            paper.save(folder + u'/' + QLatin1String(file), "JPEG");
        for (const char *id : {"papier", "fehlt"}) {
            TPluginProjektPageLayoutBackground b;
            b.Id = QString::fromLatin1(id);
            b.FileName = b.Id + QStringLiteral(".jpg");
            b.FilenamePreview = b.Id + QStringLiteral("_p.jpg");
            layout.Backgrounds.push_back(b);
        }
        layout.Save(folder);

        category.Id = QStringLiteral("buch");
        category.Title = QStringLiteral("Fotobuch");
        category.Template = QStringLiteral("buch");
        products.clear();
        for (auto [article, pages] : {std::pair{"340", 24}, std::pair{"350", 26}}) {
            auto p = std::make_unique<TPluginProdukt>();
            p->Category = category.Id;
            p->ArtikelNr = QString::fromLatin1(article);
            p->Pages = pages;
            products.push_back(std::move(p));
        }
    }
    void TearDown() override
    {
        driver.reset();
        frame.reset();
        SetMessageDlgHandler(nullptr);
        TFraPluginKonfiguration::AskPageCount = nullptr;
        TFraPluginKonfiguration::ShowBorderDialog = nullptr;
        TFraPluginKonfiguration::ShowBackgroundDialog = nullptr;
        TFraPluginKonfiguration::ShowIncompatiblePages = nullptr;
        TFraPluginKonfiguration::ShowAutofillDialog = nullptr;
        TImageBorderRepository::FreeInstance();
        TFraPluginKonfiguration::ShowPreviewModal = [](TFrmPluginKonfigurationPreview &p) { p.exec(); };
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    // Opens a new book of that many pages in the step.
    void Open(int pages)
    {
        driver.reset();
        frame.reset();
        data.ChosenKategorie = &category;
        project = data.AddProject(&category);
        project->PageCount = pages;
        QDir().mkpath(project->GetTempDir());
        frame = std::make_unique<TFraPluginKonfiguration>();
        frame->setGeometry(0, 0, 1024, 768);
        frame->WizardData = &data;
        for (const auto &p : products)
            frame->ProduktList.push_back(p.get());
        frame->OnNext = [this] { ++nexts; };
        frame->OnPrevious = [this] { ++previouses; };
        frame->Initialize();
        frame->InitializeNewProjekt(*project);
        frame->Activate();
        driver = std::make_unique<TSkinDriver>(frame.get());
    }
    // Opens a book of that many pages in the step, for the whole screen of the
    // display the test runs on, shown over it without a frame. `beforeShown`
    // runs between the opening and the showing.
    ::testing::AssertionResult OpenOnTheWholeScreen(int pages, const std::function<void()> &beforeShown = {})
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        SkinEnvironment::SetScreenResolutionProvider(
            [screen] { return TScreenResolution::CreateSize(screen.width(), screen.height()); });
        Open(pages);
        // The skin driver answers the cursor's place with its own pointer, for
        // offscreen screens. On a real display the pointer is where xdotool
        // put it: with the driver's answer, a control changing under a press
        // took the driver's last control for the one under the pointer and
        // handed it the release.
        TInputDeviceTools::SetCursorPosProvider(nullptr);
        if (beforeShown)
            beforeShown();
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->setGeometry(QRect(QPoint(0, 0), screen));
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()))
            return ::testing::AssertionFailure() << "the step's window was not shown";
        return ::testing::AssertionSuccess();
    }
    void GoToLastPage()
    {
        while (frame->ShownPage() < frame->LayoutCount() - 1)
            ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    }
    bool PageDown()
    {
        bool handled = false;
        frame->HandleShortCut(Qt::Key_PageDown, handled);
        return handled;
    }
    // The first picture area (no background) of the page the editor shows.
    static TPluginImageArea *FirstPictureArea(TFraLayoutEditor &editor)
    {
        for (int i = 0; i < editor.AreaCount(); ++i)
            if (auto *image = dynamic_cast<TPluginImageArea *>(editor.AreaAt(i));
                image && !dynamic_cast<TPluginImageBackgroundArea *>(image))
                return image;
        return nullptr;
    }
    // Counts into menus every context menu the editor opens, which still opens.
    static void CountMenus(TFraLayoutEditor &editor, int &menus)
    {
        auto open = editor.OnContextMenu;
        editor.OnContextMenu = [&menus, open](TFraLayoutEditor &e, int x, int y) {
            ++menus;
            if (open)
                open(e, x, y);
        };
    }
    // Puts a plain picture, written into folder, into area.
    static ::testing::AssertionResult FillWithAPicture(TFraLayoutEditor &editor, TPluginImageArea &area,
                                                       const QTemporaryDir &folder)
    {
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = folder.filePath(QStringLiteral("bild.jpg"));
        if (!picture.save(file, "JPEG"))
            return ::testing::AssertionFailure() << "the picture was not written";
        editor.SelectArea(&area, false);
        if (!editor.AddImageAt(file, file, 0, 0) || !area.HasImage())
            return ::testing::AssertionFailure() << "the area took no picture";
        return ::testing::AssertionSuccess();
    }
    // The image areas of a page, backgrounds (true) or pictures.
    static std::vector<TPluginProjektPageLayoutImageArea *> Images(const TPluginProjektPageLayout &page, bool background)
    {
        std::vector<TPluginProjektPageLayoutImageArea *> out;
        for (const auto &area : page.Areas)
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()))
                if (image->IsBackground() == background)
                    out.push_back(image);
        return out;
    }
    // Pages that carry a background picture of the customer's.
    std::vector<int> PagesWithOwnBackground() const { return PagesWithFiles(true); }
    // Pages with a file in an image area, backgrounds (true) or pictures.
    std::vector<int> PagesWithFiles(bool background) const
    {
        std::vector<int> out;
        for (int i = 0; i < frame->LayoutCount(); ++i)
            for (TPluginProjektPageLayoutImageArea *b : Images(*frame->WorkspacePages()[std::size_t(i)], background))
                if (!b->FileName.isEmpty()) {
                    out.push_back(i);
                    break;
                }
        return out;
    }
    // The station's border catalogue beside the program: "Schlicht" of set "fb".
    void WriteBorderCatalogue()
    {
        const QString root = Platform::ProgramDir() + QStringLiteral("/borders");
        QDir().mkpath(root + QStringLiteral("/Schlicht"));
        WriteZipEntry(root + QStringLiteral("/config.zip"), QStringLiteral("config.xml"),
                      QByteArrayLiteral("<?xml version=\"1.0\"?><x version=\"1\"><borders>"
                                        "<border id=\"Schlicht\" title=\"Schlicht\" set=\"fb\" colorSupport=\"False\" "
                                        "drawing=\"dmOverlay\"/></borders></x>"),
                      test::kEngineSettingsPassword, false);
        QImage tile(40, 40, QImage::Format_ARGB32);
        tile.fill(Qt::darkYellow);
        tile.save(root + QStringLiteral("/Schlicht/rahmen.png"), "PNG");
        QImage ring(400, 400, QImage::Format_ARGB32);
        ring.fill(Qt::transparent);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (x < 40 || y < 40 || x >= 360 || y >= 360)
                    ring.setPixelColor(x, y, Qt::black);
        ring.save(root + QStringLiteral("/Schlicht/overlay_400x400.png"), "PNG");
        TImageBorderRepository::FreeInstance();
        category.BorderSet = QStringLiteral("fb");
    }
    QString Variable(const QString &name) const
    {
        for (const QString &v : frame->SkinController()->Variables)
            if (v.startsWith(name + u'='))
                return v.mid(name.size() + 1);
        return QStringLiteral("(none)");
    }

    // The picture list of the browser's "Bilder" tab: two whole rows of
    // thumbnails, and every sort order a tap away, by its own button or through
    // the list's "Sortierung" menu behind the "lstFiles.sortMenu" button; a
    // button counts when it shows whole, a finger's size, under no list.
    QStringList PictureListFaults(const KioskLook::TScreenLook &look)
    {
        QStringList faults;
        // The pictures' columns fill the list's width (no band beside them
        // wider than a scroll bar), and a whole row of them shows.
        QListView *icons = static_cast<TExplorerFileList *>(frame->lstFiles)->ThumbnailView();
        const QSize grid = icons->gridSize();
        if (grid.height() <= 0 || icons->viewport()->height() / grid.height() < 1)
            faults << QStringLiteral("lstFiles: %1 px for thumbnail rows of %2 px").arg(icons->viewport()->height()).arg(grid.height());
        const int columns = grid.width() > 0 ? icons->viewport()->width() / grid.width() : 0;
        const int band = icons->viewport()->width() - columns * grid.width();
        if (columns < 1 || band > icons->verticalScrollBar()->sizeHint().width() + 8)
            faults << QStringLiteral("lstFiles: %1 columns of %2 px leave %3 px of its %4 px empty")
                          .arg(columns).arg(grid.width()).arg(band).arg(icons->viewport()->width());
        const auto tappable = [&](const QString &command) -> TSkinGuiControl * {
            for (const TSkinCommand *c : frame->SkinController()->Commands().FindCommands(command)) {
                if (!c->Button || !driver->WhyNotPressable(c->Button->Name).isEmpty())
                    continue;
                const QRect r = c->Button->GetBoundsRect();
                if (r.width() < look.minTouch || r.height() < look.minTouch || !frame->rect().contains(r))
                    continue;
                bool covered = false;
                for (QWidget *w : frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                    if (w != driver->PaintBoxWidget() && w->isVisible() && w->geometry().intersects(r))
                        covered = true;
                if (!covered)
                    return c->Button;
            }
            return nullptr;
        };
        QStringList byButton, inMenu;
        for (const char *command : TFraPluginKonfigurationExplorerCommandController::kSortCommands)
            (tappable(QLatin1String(command)) ? byButton : inMenu) << QLatin1String(command);
        if (inMenu.isEmpty())
            return faults;
        TSkinGuiControl *menuButton =
            tappable(QLatin1String(TFraPluginKonfigurationExplorerCommandController::kSortMenuCommand));
        if (!menuButton)
            return faults << QStringLiteral("no button sorts by ") + inMenu.join(QStringLiteral(", "));
        if (!byButton.isEmpty())
            faults << QStringLiteral("some sort orders by button (%1), the others in the menu").arg(byButton.join(u','));
        EXPECT_TRUE(driver->Press(menuButton->Name));
        QMenu *sort = nullptr;
        for (QMenu *m : frame->findChildren<QMenu *>())
            if (m->isVisible())
                sort = m;
        if (!sort)
            return faults << QStringLiteral("%1 opens no menu").arg(menuButton->Name);
        QStringList orders;
        for (QAction *a : sort->actions())
            if (a->objectName().startsWith(QLatin1String("mnuFilesSortOrder"))) {
                orders << a->objectName();
                if (sort->actionGeometry(a).height() < look.minTouch)
                    faults << QStringLiteral("menu row %1 is %2 px high").arg(a->text()).arg(sort->actionGeometry(a).height());
            }
        if (orders.size() != 3)
            faults << QStringLiteral("the menu offers the orders %1").arg(orders.join(u','));
        sort->close();
        return faults;
    }

    test::PluginTestStation station;
    TPluginProduktKategorie category;
    std::vector<std::unique_ptr<TPluginProdukt>> products;
    TPluginKonfigurationWizardData data;
    TPluginKonfigurationWizardProjectData *project = nullptr;
    std::unique_ptr<TFraPluginKonfiguration> frame;
    std::unique_ptr<TSkinDriver> driver;
    QStringList messages;
    int answer = mrYes;
    int nexts = 0, previouses = 0;
};

} // namespace tst_designstep
