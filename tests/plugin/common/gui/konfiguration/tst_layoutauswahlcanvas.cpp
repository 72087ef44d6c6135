// The canvas half of the controller's editing side on the real canvas: the
// selected picture, a border previewed on it and put back, a page-wide undo
// step, and tiles dropped on the canvas.

#include "plugin/common/gui/layouteditor/layouteditorsupport.h"

#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderpreview.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahlcanvaseditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/model/upluginprojektusertemplate.h"

#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

// The page half does nothing here.
class CanvasOnlyAuswahlEditor : public TLayoutAuswahlCanvasEditor
{
public:
    using TLayoutAuswahlCanvasEditor::TLayoutAuswahlCanvasEditor;
    // Fixed answers for a project of one page: index 0 of a count of 1, and not empty. The page
    // calls below do nothing or return 0, so what the tests see comes from the canvas side alone.
    int GetCurrentPageIndex() const override { return 0; }
    int GetPageCount() const override { return 1; }
    bool IsProjectEmpty() const override { return false; }
    void ShowPage(int) override {}
    void ChangeLayout(const TPluginProjektPageLayout &, const TPluginProjektPageLayoutSideTypes &,
                      TPluginProjektPageLayoutSideType, TPagesOfInterest, bool, const TLayoutAuswahlProgress &) override
    {
    }
    void UpdateEditorThumbnails(int) override {}
    void InsertUserTemplate(const TPluginProjektUserTemplate &, bool, const TLayoutAuswahlProgress &) override {}
    int ApplyTemplateBackground(const TPluginProjektPageLayout &, const TPluginProjektPageLayoutBackground &,
                                TPluginProjektPageLayoutSideType, int) override
    {
        return 0;
    }
    int ApplyImageBorder(TPluginProjektPageLayoutImageArea *, TPluginProjektPageLayoutSideType, const QString &,
                         const QString &, TColor, TBorderTarget) override
    {
        return 0;
    }
};

// Gives the canvas's own area for a model area, or null when the area found is not an image area.
// The callers use the result at once, so pass a picture that has been loaded onto the canvas.
TPluginImageArea *canvasAreaOf(DemoSpread &demo, const TPluginProjektPageLayoutArea *model)
{
    return dynamic_cast<TPluginImageArea *>(demo.canvas->FindArea(model));
}

} // namespace

TEST(ChoiceCanvas, ABorderPreviewShowsOnTheSelectedPictureAndGoesBack)
{
    DemoSpread demo;
    demo.Load();
    CanvasOnlyAuswahlEditor editor(demo.canvas);
    demo.modelA->Border = TPluginProjektPageLayoutAreaBorder::CreateWithId("alt", 0x112233);
    // Loaded again because the border was set on the model after the first load. The canvas area
    // holds a border of its own, and the preview must find "alt" there to have something to put
    // back.
    demo.Load();
    demo.canvas->SelectModelArea(demo.modelA);
    ASSERT_EQ(editor.GetSelectedImageArea(), demo.modelA);
    EXPECT_EQ(editor.GetShownPageLayout(), &demo.layout);

    TImageBorder gold;
    gold.Id = "gold";
    gold.DefaultColor = 0x00D7FF;
    TFraPluginKonfigurationLayoutAuswahlBorderPreview preview;
    preview.Change(0, &gold, &editor);
    EXPECT_EQ(canvasAreaOf(demo, demo.modelA)->Border.Id, "gold");
    EXPECT_EQ(demo.modelA->Border.Id, "alt") << "the page itself keeps its border";

    // Another picture selected while the finger rests: the first gets its own back.
    demo.canvas->SelectModelArea(demo.modelB);
    // The border is the same as before; what differs is the selected picture. The preview
    // therefore has to notice the change of area, give "alt" back to A and then put "gold" on B.
    preview.Change(1, &gold, &editor);
    EXPECT_EQ(canvasAreaOf(demo, demo.modelA)->Border.Id, "alt");
    EXPECT_EQ(canvasAreaOf(demo, demo.modelB)->Border.Id, "gold");
    // A null border ends the preview. B had no border before, so putting its own back leaves it
    // without one, and the preview lets go of the area.
    preview.Change(2, nullptr, &editor);
    EXPECT_FALSE(canvasAreaOf(demo, demo.modelB)->Border.HasBorder());
    EXPECT_EQ(preview.PreviewedArea(), nullptr);
}

TEST(ChoiceCanvas, PageUndoStepsAndDropsGoThroughTheCanvas)
{
    DemoSpread demo;
    demo.Load();
    CanvasOnlyAuswahlEditor editor(demo.canvas);
    int undone = 0;
    // Kind 4 is the border step, as its description below shows. The callback runs on Undo and not
    // when the step is made or added, so the counter must read exactly 1 at the end.
    auto undo = editor.CreatePageUndo(4, [&] { ++undone; });
    ASSERT_NE(undo, nullptr);
    // The step is moved: from here on the editor side owns it, and the local pointer must not be
    // used again.
    editor.AddUndoAction(std::move(undo));
    EXPECT_TRUE(demo.canvas->HasUndoActions());
    EXPECT_EQ(demo.canvas->UndoController().GetLastDescription(), "Rahmen ändern");
    demo.canvas->Undo();
    EXPECT_EQ(undone, 1);

    QObject tile;
    QObject *dropped = nullptr;
    // The handler is set on the editor while the drop is raised on the canvas, so the tile arrives
    // here only if the editor passes the canvas's drop on. The tile is a bare object, compared by
    // address.
    editor.OnDrop = [&](QObject *source, int, int) { dropped = source; };
    ASSERT_TRUE(demo.canvas->OnDrop);
    demo.canvas->OnDrop(*demo.canvas, &tile, 10, 10);
    EXPECT_EQ(dropped, &tile);
}

} // namespace pelvaro::test
