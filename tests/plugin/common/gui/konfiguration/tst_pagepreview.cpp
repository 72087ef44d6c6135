// The full-screen preview pages through a project: it opens on the design
// step's page, draws each page once per quality, keeps its buttons' states at
// the ends, closes by its button or Escape, and its layout fits every screen.

#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationpreview.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexceptionhandler.h"
#include "plugin/common/engine/pluginenginesupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace pelvaro;

namespace tst_pagepreview {

// The settings instance the tests run with. The friend declaration lets TApplicationSettings,
// whose CreateInstance builds it in SetUp, reach its non-public members.
struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

// Indexed by page, one colour for each of the four pages SetUp builds. Any two differ by 255 in at
// least one channel, so a colour is enough to tell which page is shown.
const QColor kPageColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Builds a four-page project in memory and a skin folder on disk, then lets each test open the
// preview form on them. The form works on raw pointers to the definition and the pages, which the
// fixture owns and keeps alive longer than the form.
class PagePreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        // The settings must exist before the skin directory is asked of them below.
        TApplicationSettings::CreateInstance<Root>();
        // Errors are collected as text instead of opening a dialog, so a test can assert that
        // there were none. The handler captures the fixture, which is why TearDown removes it.
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            errors << text + QStringLiteral(": ") + (e ? QString::fromUtf8(e->what()) : QString());
        });
        // The staged preview skin, in the plug-in's own skin folder.
        skin = TPluginApplicationSettings::Instance().GetSkinDirectory();
        // QFile::copy neither creates folders nor overwrites files, so the target folder is made
        // before the skin files are copied.
        QDir().mkpath(skin);
        const QString staged = test::programDir() + QStringLiteral("/plugins/kalender/skin");
        for (const QString &f : QDir(staged).entryList(QDir::Files))
            QFile::copy(staged + u'/' + f, skin + u'/' + f);
        TSkinController::SetSkinDirectory(skin);
        SetScreen(1024, 768);

        definition.Width = 1500;
        definition.Height = 1000;
        definition.Sided = TPluginProjektPageLayoutSideMode::smSingle;
        // Full size on the whole screen, a tenth while designing.
        TPluginProjektDefinitionPreviewRatio ratio(QString(), 10);
        // With a factor of 1 the full-screen picture has the page's own size, 1500 by 1000, which
        // the screen test checks.
        ratio.FullScreenFactor = 1;
        definition.PreviewRatios.push_back(ratio);
        for (int i = 0; i < 4; ++i) {
            // Each page one picture over the whole page, in its own colour.
            QImage picture(1500, 1000, QImage::Format_RGB32);
            picture.fill(kPageColours[i]);
            const QString file = scratch.file(QStringLiteral("seite%1.jpg").arg(i));
            // JPEG is lossy, so the colours read back may be slightly off; the tests compare them
            // with Near rather than for equality.
            picture.save(file, "JPEG", 95);
            auto page = std::make_unique<TPluginProjektPageLayout>();
            page->Id = QStringLiteral("seite%1").arg(i);
            // Page numbers start at 1, while the indexes the preview works with start at 0.
            page->PageNumber = i + 1;
            page->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
            for (auto &side : page->Sides)
                side->Enabled = true;
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            area->Left = 0, area->Top = 0, area->Width = 1500, area->Height = 1000;
            area->FileName = file;
            // Image and area have the same size, so the colour covers the page to its corners
            // without cropping or bars.
            area->ImageSize = TImageSize(1500, 1000);
            page->AddArea(std::move(area), true);
            pages.push_back(std::move(page));
        }
    }
    void TearDown() override
    {
        // The form goes first, while the handlers and the skin directory it was opened with are
        // still in place. The lines after it reset process-wide settings that would otherwise leak
        // into the next test.
        form.reset();
        SetErrorDialogShower(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
    }
    void SetScreen(int width, int height)
    {
        // The size is captured by value, so the provider stays valid after this call returns. A
        // later call replaces it.
        SkinEnvironment::SetScreenResolutionProvider([width, height] { return TScreenResolution::CreateSize(width, height); });
    }
    // Opens the form without showing it, so activation is called by hand, after definition, pages,
    // captions and shortcuts are set. Each call replaces the previous form, and a reference
    // returned earlier is then no longer valid. The current index starts at 0.
    TFraPluginKonfigurationPreview &Open(int current, const QStringList &captions = {})
    {
        form = std::make_unique<TFrmPluginKonfigurationPreview>();
        form->SetDefinition(&definition);
        std::vector<TPluginProjektPageLayout *> raw;
        for (auto &p : pages)
            raw.push_back(p.get());
        form->SetPages(raw, current);
        form->GetPageCaptions() = captions;
        form->SetShortcuts();
        form->FormActivate();
        return *form->FraPreview;
    }
    // The colour in the middle of the picture shown.
    QColor Shown() const
    {
        const QImage picture = form->FraPreview->ShownPicture();
        // Without a picture this returns an invalid colour, whose channels read as 0. That is near
        // none of the page colours, so a missing picture fails the comparison.
        return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }
    static bool Near(const QColor &a, const QColor &b)
    {
        // Each channel may differ by up to 23, enough for JPEG rounding and far less than the 255
        // between page colours.
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
    }

    test::PluginTestStation station;
    test::ScratchDir scratch;
    QString skin;
    TPluginProjektDefinition definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    // Declared after the definition and the pages, so even without TearDown it would be destroyed
    // before them.
    std::unique_ptr<TFrmPluginKonfigurationPreview> form;
    QStringList errors;
};

} // namespace tst_pagepreview

using tst_pagepreview::kPageColours;
using tst_pagepreview::PagePreview;

// Four pages but only three captions, so the run also covers a page that has no caption of its
// own.
TEST_F(PagePreview, PagesThroughTheProjectAndStopsAtItsEnds)
{
    TFraPluginKonfigurationPreview &preview = Open(2, {"Seite 1", "Seite 2", "Seite 3"});
    struct Step
    {
        const char *action;
        int index;
        const char *caption;
        bool previous, next;
    };
    // Each row gives the state expected after its action, starting from the row before. After
    // "last" the index is 3 but the label still reads "Seite 1", left from the first page, because
    // page 4 has no caption to replace it.
    const Step steps[] = {
        {"open", 2, "Seite 3", true, true},
        {"next", 3, "Seite 3", true, false}, // no caption for page 4: the label keeps its text
        {"next", 3, "Seite 3", true, false},
        {"first", 0, "Seite 1", false, true},
        {"previous", 0, "Seite 1", false, true},
        {"last", 3, "Seite 1", true, false},
        {"btnPagePrevious", 2, "Seite 3", true, true},
    };
    // The rows visit indexes 2, 3, 3, 0, 0, 3, 2 on one form. Those are three different pages at
    // one quality, hence the three drawings expected at the end; index 1 is never drawn.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.action);
        const QString action = QString::fromLatin1(s.action);
        // The row "open" matches no branch and so checks the state straight after opening.
        if (action == QLatin1String("next"))
            preview.Next();
        else if (action == QLatin1String("previous"))
            preview.Previous();
        else if (action == QLatin1String("first"))
            preview.First();
        else if (action == QLatin1String("last"))
            preview.Last();
        else if (action.startsWith(QLatin1String("btn")))
            preview.btnPagePrevious->Click();
        EXPECT_EQ(preview.GetCurrentIndex(), s.index);
        EXPECT_TRUE(Near(Shown(), kPageColours[s.index])) << Shown().name().toStdString();
        EXPECT_EQ(preview.lblPage->text(), QString::fromLatin1(s.caption));
        EXPECT_EQ(preview.btnPagePrevious->IsEnabled(), s.previous);
        EXPECT_EQ(preview.btnPageNext->IsEnabled(), s.next);
        // Unlike previous and next, the first and last buttons stay enabled at both ends.
        EXPECT_TRUE(preview.btnPageFirst->IsEnabled());
        EXPECT_TRUE(preview.btnPageLast->IsEnabled());
    }
    // Pages seen twice were drawn once.
    EXPECT_EQ(preview.RenderCount(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

// The count goes 1, 2, 3: opening draws the page, the high quality draws it again, and going back
// to normal draws it a third time, because the high-quality picture had taken the normal one's
// place in the cache.
TEST_F(PagePreview, EachQualityIsDrawnAndOnePicturePerPageKept)
{
    TFraPluginKonfigurationPreview &preview = Open(1);
    EXPECT_EQ(preview.RenderCount(), 1);
    preview.cbxAufloesung->setCurrentText(QStringLiteral("Hochauflösend"));
    EXPECT_EQ(preview.RenderCount(), 2);
    // The pointer is used in the next line, so the test has to stop here if nothing is cached.
    ASSERT_NE(preview.Cached(1), nullptr);
    EXPECT_TRUE(preview.Cached(1)->HighResolution);
    EXPECT_TRUE(Near(Shown(), kPageColours[1]));
    preview.cbxAufloesung->setCurrentText(QStringLiteral("Normal"));
    EXPECT_EQ(preview.RenderCount(), 3);
    EXPECT_FALSE(preview.Cached(1)->HighResolution);
    // Page 0 was never shown, and nothing is drawn ahead for neighbouring pages.
    EXPECT_EQ(preview.Cached(0), nullptr);
}

TEST_F(PagePreview, ClosesByItsButtonAndByEscapeWhileTheButtonIsEnabled)
{
    TFraPluginKonfigurationPreview &preview = Open(0);
    // Shown for real, unlike in the other tests, as the keys go to the window and closing is
    // judged by its visibility.
    form->show();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_PageDown);
    EXPECT_EQ(preview.GetCurrentIndex(), 1);
    QTest::keyClick(form.get(), Qt::Key_PageUp);
    EXPECT_EQ(preview.GetCurrentIndex(), 0);
    // Escape obeys the close button: while the button is disabled the key leaves the form open,
    // and once it is enabled the same key closes it as accepted.
    preview.btnClose->SetEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    preview.btnClose->SetEnabled(true);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
}

// Three cases in order: the named file is not in the folder yet, it is there, and the name carries
// a path. The first and last fall back to the standard layout. Each Open builds a new form, so the
// choice is made afresh every time.
TEST_F(PagePreview, TheDefinitionsOwnSkinOnlyWhenTheSkinFolderHoldsIt)
{
    definition.VollbildVorschauSkinFile = QStringLiteral("layout_eigen.xml");
    EXPECT_EQ(Open(0).SkinFile, QStringLiteral("layout_vollbildvorschau.xml"));
    QFile::copy(skin + QStringLiteral("/layout_vollbildvorschau.xml"), skin + QStringLiteral("/layout_eigen.xml"));
    EXPECT_EQ(Open(0).SkinFile, QStringLiteral("layout_eigen.xml"));
    definition.VollbildVorschauSkinFile = QStringLiteral("../skin/layout_eigen.xml");
    EXPECT_EQ(Open(0).SkinFile, QStringLiteral("layout_vollbildvorschau.xml"));
}

// Repeats the layout checks for each screen in KioskLook::Screens, with a new form for each.
TEST_F(PagePreview, FitsEveryScreenWithTouchSizedButtons)
{
    for (const KioskLook::TScreenLook &screen : KioskLook::Screens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        // The resolution has to be in place before the form is built and initialized for it.
        SetScreen(screen.width, screen.height);
        form = std::make_unique<TFrmPluginKonfigurationPreview>();
        form->SetDefinition(&definition);
        form->SetPages({pages[0].get(), pages[1].get()}, 0);
        // The form is never shown, so nothing would size the frame; it gets the screen's size by
        // hand before Initialize runs.
        form->FraPreview->setGeometry(0, 0, screen.width, screen.height);
        // Initialize is called on the frame directly instead of through FormActivate, so the
        // frame's definition and pages are filled in here first.
        form->FraPreview->Definition = &definition;
        form->FraPreview->Pages = {pages[0].get(), pages[1].get()};
        form->FraPreview->Initialize();
        TFraPluginKonfigurationPreview &preview = *form->FraPreview;
        const QRect page(0, 0, screen.width, screen.height);
        for (TSkinGuiButton *b : {preview.btnClose, preview.btnPageFirst, preview.btnPagePrevious, preview.btnPageNext,
                                  preview.btnPageLast}) {
            EXPECT_TRUE(page.contains(b->GetBoundsRect())) << b->Name.toStdString();
            EXPECT_GE(b->Height, screen.minTouch) << b->Name.toStdString();
            EXPECT_TRUE(b->IsVisible()) << b->Name.toStdString();
        }
        for (QWidget *w : {static_cast<QWidget *>(preview.pnlLayoutEditor), static_cast<QWidget *>(preview.lblPage),
                           static_cast<QWidget *>(preview.cbxAufloesung)})
            EXPECT_TRUE(page.contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_GE(preview.cbxAufloesung->height(), screen.minTouch);
        // The whole page is shown, fitted into the panel: no part of it cut or black.
        EXPECT_GE(preview.pnlLayoutEditor->height(), screen.height * 2 / 3);
        // This picture keeps the page's full size whatever the screen; only the pixmap checked
        // further down is scaled to the panel.
        const QImage picture = preview.ShownPicture();
        EXPECT_EQ(picture.size(), QSize(1500, 1000));
        // The points lie two pixels in from opposite corners, (2,2) and (1497,997). A cut page or
        // a black bar at an edge would change the colour there.
        for (const QPoint corner : {QPoint(2, 2), QPoint(picture.width() - 3, picture.height() - 3)})
            EXPECT_TRUE(Near(picture.pixelColor(corner), kPageColours[0])) << picture.pixelColor(corner).name().toStdString();
        const QPixmap shown = preview.imgPreview->pixmap();
        EXPECT_TRUE(preview.pnlLayoutEditor->rect().contains(QRect(QPoint(0, 0), shown.size())));
        // A page of 3 to 2 usually fills the panel in one direction only, so one side reaching
        // nine tenths is enough. In a panel of 900 by 700 it would be 900 by 600: the width passes
        // 810 while the height misses 630.
        EXPECT_TRUE(shown.width() >= preview.pnlLayoutEditor->width() * 9 / 10
                    || shown.height() >= preview.pnlLayoutEditor->height() * 9 / 10)
            << shown.width() << "x" << shown.height();
    }
}
