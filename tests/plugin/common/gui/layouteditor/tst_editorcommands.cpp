/*
 * Checks how the layout editor's selection becomes a state for each command, and how a command's
 * name leads to its handler. The states come from a static function that needs just the selected
 * area and the expert mode settings, so bare areas over empty models are enough and no editor is
 * opened. The handlers belong to a controller object and must be set before their command is
 * executed. They write into a list, so that both the calls and their order can be compared.
 */
#include "plugin/common/gui/layouteditor/ufralayouteditorcommandcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_editorcommands {

using namespace pelvaro;
using namespace pelvaro::LayoutEditorCommands;

namespace {

// One area for each kind of selection the states depend on: an image area without a picture, one
// with a file name, one with a border, and a text area. The three image areas share one model and
// differ only in what the constructor sets on them.
struct Areas
{
    Areas()
    {
        empty = std::make_unique<TPluginImageArea>(&imageModel, TAreaRect{0, 0, 100, 100}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
        withImage = std::make_unique<TPluginImageArea>(&imageModel, TAreaRect{0, 0, 100, 100}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
        withImage->FileName = QStringLiteral("bild.jpg");
        framed = std::make_unique<TPluginImageArea>(&imageModel, TAreaRect{0, 0, 100, 100}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
        framed->Border.Id = QStringLiteral("gold");
        text = std::make_unique<TPluginTextArea>(&textModel, TAreaRect{0, 0, 100, 100}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
    }
    // The models stand before the areas that are given their addresses: members are destroyed in
    // reverse order, so the models go last.
    TPluginProjektPageLayoutImageArea imageModel;
    TPluginProjektPageLayoutTextArea textModel;
    std::unique_ptr<TPluginImageArea> empty, withImage, framed;
    std::unique_ptr<TPluginTextArea> text;
};

} // namespace

TEST(EditorCommands, StatesFollowSelectionAndExpertMode)
{
    Areas a;
    TPluginsUserSettingsAdvancedMode off, on;
    on.Active = true;
    // Columns: rotate left, rotate right, edit, remove border, front, back, new image, new text, duplicate, delete.
    const QString order[] = {RotateImageLeft, RotateImageRight, EditImage, RemoveBorder, BringAreaToFront,
                             SendAreaToBack, NewImageArea, NewTextArea, DuplicateArea, DeleteArea};
    // With expert mode off the last six states are 3 whatever is selected; with it on none is. A
    // selected area then turns front, back, duplicate and delete from 2 to 0, while the two "new"
    // commands are 0 even without a selection. A file name turns the first three to 0, a border
    // only the fourth.
    const struct { const char *name; const TPluginLayoutArea *area; bool advanced; std::array<int, 10> states; } cases[] = {
        {"nothing, normal", nullptr, false, {2, 2, 2, 2, 3, 3, 3, 3, 3, 3}},
        {"image, normal", a.withImage.get(), false, {0, 0, 0, 2, 3, 3, 3, 3, 3, 3}},
        {"nothing, expert", nullptr, true, {2, 2, 2, 2, 2, 2, 0, 0, 2, 2}},
        {"empty image, expert", a.empty.get(), true, {2, 2, 2, 2, 0, 0, 0, 0, 0, 0}},
        {"framed image, expert", a.framed.get(), true, {2, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
        {"text, expert", a.text.get(), true, {2, 2, 2, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const QMap<QString, int> states = TFraLayoutEditorCommandController::CommandStates(c.area, c.advanced ? on : off);
        // Exactly ten, so that a command added to the controller but not to the table here fails
        // the test.
        ASSERT_EQ(states.size(), 10) << c.name;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(states.value(order[i], -1), c.states[i]) << c.name << " " << order[i].toStdString();
    }
}

// One controller is used throughout, so the list of calls carries over from step to step.
TEST(EditorCommands, NamesMatchedIgnoringCaseAndHandlersCleared)
{
    TFraLayoutEditorCommandController controller;
    QStringList called;
    controller.SetDeleteArea([&](TFraPluginCommandDispatcher *sender) {
        EXPECT_EQ(sender, &controller);
        called << QStringLiteral("delete");
    });
    controller.SetNewImageArea([&](TFraPluginCommandDispatcher *) { called << QStringLiteral("newImage"); });
    controller.ExecuteCommand(nullptr, QStringLiteral("LayoutEditor.DeleteArea"), {});
    controller.ExecuteCommand(nullptr, QStringLiteral("layouteditor.newimagearea"), {});
    // A known command without a handler is passed over without an error.
    controller.ExecuteCommand(nullptr, QStringLiteral("layouteditor.newTextArea"), {}); // not registered
    // The whole name has to match: beginning with "deleteArea" is not enough to call that handler.
    controller.ExecuteCommand(nullptr, QStringLiteral("layouteditor.deleteAreas"), {});
    EXPECT_EQ(called, (QStringList{QStringLiteral("delete"), QStringLiteral("newImage")}));

    controller.ClearHandlers();
    controller.ExecuteCommand(nullptr, QStringLiteral("layouteditor.deleteArea"), {});
    // Still the two calls from before, so the cleared delete handler was not run again.
    EXPECT_EQ(called.size(), 2);

    // Handlers can be set again after clearing. An error thrown in one reaches the caller as an
    // Exception, with the controller's class and method put before the handler's own text.
    controller.SetRemoveBorder([](TFraPluginCommandDispatcher *) { throw Exception(QStringLiteral("kaputt")); });
    try {
        controller.ExecuteCommand(nullptr, QStringLiteral("layouteditor.removeBorder"), {});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TFraLayoutEditorCommandController.CommandClick: kaputt"));
    }
}

// The commands run in another order than the handlers were assigned, so the list shows that each
// name calls its own handler, again whatever its case.
TEST(EditorCommands, ExpertModeCheckButtons)
{
    TFraPluginKonfigurationAdvancedModeCommandController controller;
    QStringList called;
    controller.OnRasterDisplay = [&](TFraPluginCommandDispatcher *) { called << QStringLiteral("display"); };
    controller.OnRasterAlign = [&](TFraPluginCommandDispatcher *) { called << QStringLiteral("align"); };
    controller.OnImageAreaSeparation = [&](TFraPluginCommandDispatcher *) { called << QStringLiteral("separation"); };
    controller.ExecuteCommand(nullptr, QStringLiteral("ADVANCEDMODE.RASTERALIGN"), {});
    controller.ExecuteCommand(nullptr, QStringLiteral("advancedMode.imageAreaSeparation"), {});
    controller.ExecuteCommand(nullptr, QStringLiteral("advancedMode.rasterDisplay"), {});
    EXPECT_EQ(called, (QStringList{QStringLiteral("align"), QStringLiteral("separation"), QStringLiteral("display")}));
}

}  // namespace tst_editorcommands
