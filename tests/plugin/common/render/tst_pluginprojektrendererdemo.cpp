// The staged demo templates through both page processors: each template's
// first layout with a photo in every image area, rendered as pieces and as
// composed sides.

#include "plugin/common/render/upluginprojektrenderer.h"

#include "gui/skin/uskinfonts.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/geometry/upluginimageareaautosizer.h"
#include "plugin/common/plugincommonsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tst_pluginprojektrendererdemo {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A product's own area kind, carried but not printed by the framework.
class TProductArea : public TPluginProjektPageLayoutArea
{
public:
    QString ClassName() const override { return QStringLiteral("TProductArea"); }
    // Gives a fresh object of the same class, so a copy made through the base class keeps its
    // kind.
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override { return std::make_unique<TProductArea>(); }
    // The area holds no content of its own, so copying and clearing have nothing to do.
    void AssignContent(const TPluginProjektPageLayoutArea &) override {}
    void ClearContent() override {}
};

// Layout class that knows the "kalenderarea" kind. Registration happens in the constructor and
// Create() returns this same class, so a copied layout can hold such areas as well.
class TDemoPageLayout : public TPluginProjektPageLayout
{
public:
    TDemoPageLayout() { RegisterAreaClass(QStringLiteral("kalenderarea"), std::make_shared<TProductArea>()); }
    std::unique_ptr<TPluginProjektPageLayout> Create() const override { return std::make_unique<TDemoPageLayout>(); }
};

TEST(PluginDemoRender, EveryDemoTemplateRendersBothWays)
{
    TSkinFonts::Initialize(programDir() + QStringLiteral("/fonts"));
    EnvGuard keysFile("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini"));
    // The environment variable is set by now, so the keys are read again from the demo's own file.
    Keys::ReloadForTests();
    ScratchDir work;
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(qRgb(200, 60, 40));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // photo any more when it is saved below.
    QPainter(&photo).fillRect(300, 0, 300, 400, qRgb(40, 90, 200));
    const QString photoFile = work.file("photo.jpg");
    ASSERT_TRUE(photo.save(photoFile, "JPEG", 95));
    // Declared outside the loops because each render context only points to it.
    TImageBorderRepository borders(programDir() + QStringLiteral("/borders"));
    borders.Load();

    const QString plugins = programDir() + QStringLiteral("/plugins");
    // Counted so that a missing or empty plug-in folder, where the loops below would run zero
    // times, fails at the end instead of passing untested.
    int templates = 0;
    for (const QString &id : QDir(plugins).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString vorlagen = plugins + '/' + id + QStringLiteral("/vorlagen");
        for (const QString &name : QDir(vorlagen).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            SCOPED_TRACE((id + '/' + name).toStdString());
            TPluginProjektDefinition definition;
            // Set before Load, which fills PageLayouts; the layouts copied below are then to be of
            // the class that knows the product's area.
            definition.PageLayoutClass = std::make_shared<TDemoPageLayout>();
            definition.Load(vorlagen + '/' + name, false);
            ++templates;
            std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
            // Runs at most once, for the first layout. A template without layouts leaves the list
            // empty and fails the assertion after the loop.
            for (size_t i = 0; i < definition.PageLayouts.size() && i < 1; ++i) {
                // The photos go into a copy, so the definition's own layout stays as loaded. Both
                // passes below render this same copy.
                auto layout = definition.PageLayouts[i]->Create();
                layout->Assign(*definition.PageLayouts[i]);
                for (const auto &side : layout->Sides)
                    side->Enabled = true;
                for (const auto &area : layout->Areas) {
                    // The cast gives null for other kinds of area, such as TProductArea.
                    // Backgrounds are image areas too but keep what the template gave them.
                    auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
                    if (!image || image->IsBackground())
                        continue;
                    TPluginImageAreaAutoSizer sizer;
                    sizer.Limiter.MaxMegapixels = 40;
                    // The window starts at 0,0 and has the area's size, so the resulting rectangle
                    // is relative to the area and can be taken over as the image's offset and
                    // size.
                    sizer.Execute(TAutoSizeMode::asmFillWindow, QRect(0, 0, area->Width, area->Height),
                                  TImageSize(600, 400), true);
                    image->FileName = photoFile;
                    image->ImageLeft = sizer.ResultRect.x();
                    image->ImageTop = sizer.ResultRect.y();
                    image->ImageSize = TImageSize(sizer.ResultRect.width(), sizer.ResultRect.height());
                }
                layouts.push_back(std::move(layout));
            }
            ASSERT_FALSE(layouts.empty());
            // Pieces first (false), then composed sides (true).
            for (const bool local : {false, true}) {
                definition.LocalRendering = local;
                TPluginProjektRenderContext context;
                // The flag is part of the folder name, so the files of the two passes do not mix.
                context.CutDirectory = work.file(QStringLiteral("cut/%1-%2-%3").arg(id, name).arg(local));
                context.Borders = &borders;
                TPluginProjektRenderer renderer(context);
                // A fixed number stands in for the job counter, so no counter has to be set up.
                renderer.NextJobNumber = [] { return 5; };
                renderer.ExportPrefix = QStringLiteral("DEMO");
                QStringList files;
                try {
                    renderer.Execute(definition, layouts, files);
                } catch (const std::exception &e) {
                    // FAIL also leaves the test function, so the first template that cannot be
                    // rendered ends the run; the trace above names it.
                    FAIL() << ChainText(e).toStdString();
                }
                ASSERT_FALSE(files.isEmpty());
                for (const QString &f : files) {
                    ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
                    // Pieces differ in size, so for them it is enough that a size can be read from
                    // the file. Composed sides are held to the page size below.
                    const QSize size = ImageLibrary::PingSize(f);
                    EXPECT_GT(size.width(), 0);
                    if (local) {
                        // a composed side has the template's page size, turned for portrait pages
                        EXPECT_TRUE(size == QSize(definition.Width, definition.Height)
                                    || size == QSize(definition.Height, definition.Width))
                            << f.toStdString() << " " << size.width() << "x" << size.height();
                    }
                }
            }
        }
    }
    EXPECT_GE(templates, 3);
    Keys::ReloadForTests();
}

} // namespace

}  // namespace tst_pluginprojektrendererdemo
