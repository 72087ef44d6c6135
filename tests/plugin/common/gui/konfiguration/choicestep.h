/*
 * Wires the real lists and controllers to an editor double that only keeps a journal. The
 * constructor does the whole setup in order: definition, pages, widgets, controllers, then showing
 * the window and choosing a style. A test then acts on the controllers or lists and reads the
 * outcome from the journal and the two counters. A separate guard answers message dialogs and
 * keeps their texts.
 */
#pragma once

// A design step in small for the controller tests: a definition with two
// styles and three template layouts, pages of layout "A", the four lists on a
// shown window, the style combo, the command controller, the controller and
// the fake editing side.

#include "choicessupport.h"
#include "fakelayoutauswahleditor.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>

namespace pelvaro::test {

// Replaces the message dialog handler for its own lifetime and puts the former one back. Nested
// guards must end in reverse order, as scopes do, or a handler of a destroyed guard could be
// reinstated.
struct CtlMessages
{
    explicit CtlMessages(int answer = mrOk)
    {
        // The handler captures this, so the guard has to stay at its address while installed; a
        // copy would not receive the texts.
        previous = SetMessageDlgHandler([this, answer](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            texts << text;
            return answer;
        });
    }
    ~CtlMessages() { SetMessageDlgHandler(previous); }
    QStringList texts;
    MessageDlgHandler previous;
};

// A design step in small: a definition with two styles, the four lists on a
// shown window, the style combo, the controller and the fake editing side.
struct ChoiceStep
{
    // shown is a zero-based index: the defaults give six pages with the second one shown.
    explicit ChoiceStep(int pageCount = 6, int shown = 1)
    {
        definition.Id = "fb-a4";
        definition.AddStyle(std::make_unique<TPluginProduktLayoutStyle>("S1", "Klassisch"));
        definition.AddStyle(std::make_unique<TPluginProduktLayoutStyle>("S2", "Modern"));
        // S1 gets two layouts and S2 one, so a change of style changes the set of matching
        // layouts.
        for (const auto &[id, style] : std::vector<std::pair<QString, QString>>{{"A", "S1"}, {"B", "S1"}, {"C", "S2"}}) {
            auto layout = ChoicesTemplate(id, {1, 0, 0, 0}, false, style);
            TPluginProjektPageLayoutBackground bg;
            // The background ids differ per layout (bg-A, bg-B, bg-C) while the file name is
            // shared, so tests have to tell backgrounds apart by id.
            bg.Id = "bg-" + id;
            bg.FileName = "bg.jpg";
            layout->Backgrounds.push_back(bg);
            definition.PageLayouts.push_back(std::move(layout));
        }
        definition.DefaultLayout.AnyPageId = "A";
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
        for (int i = 0; i < pageCount; ++i) {
            // Applying a layout never names a page.
            pages.push_back(ChoicesPage("A", {1, 0, 0, 0}));
        }
        editor.SetPages(std::move(pages), shown);

        window.resize(900, 600);
        // The window is the Qt parent of the lists and the combo and deletes them; the pointers
        // kept here own nothing.
        layouts = new TFraPluginPageLayoutAuswahlLst(&window);
        backgrounds = new TFraPluginPageLayoutBackgroundAuswahlLst(&window);
        userTemplates = new TFraPluginPageLayoutUserTemplateAuswahlLst(&window);
        borders = new TFraPluginPageLayoutBorderAuswahlLst(&window);
        int x = 0;
        // Lists 200 wide at steps of 220 start at 0, 220, 440 and 660. The last ends at 860,
        // inside the window's 900, so none overlap and all lie within it.
        for (QWidget *list : std::initializer_list<QWidget *>{layouts, backgrounds, userTemplates, borders}) {
            list->setGeometry(x, 0, 200, 500);
            x += 220;
        }
        combo = new QComboBox(&window);
        combo->move(0, 520);
        styles.Initialize(combo, definition);
        // The controller gets its lists, styles, definition and commands before Initialize, and
        // the editor, which already holds its pages, afterwards.
        controller.SetLists(layouts, backgrounds, userTemplates, borders);
        controller.SetStyleController(&styles);
        controller.SetDefinition(&definition);
        controller.SetCommandController(&commands);
        controller.Initialize();
        controller.SetLayoutEditorController(&editor);
        // Hooked up late, so notifications from the setup above are not counted. Those raised by
        // showing the window or selecting S1 below would be, so a counter need not start at zero
        // in a test.
        controller.OnLayoutApplied = [this] { ++layoutApplied; };
        controller.OnChanged = [this] { ++changed; };
        window.show();
        // Delivers the pending show events before the style is selected, so the selection meets
        // widgets already on screen.
        QApplication::processEvents();
        styles.SelectStyle("S1");
    }

    // Keeps the journal entries containing "change", in call order; entries such as "undo 1 added"
    // drop out.
    QStringList Changes() const { return editor.journal.filter("change"); }

    TPluginProjektDefinition definition;
    // Members are destroyed in reverse order, so the controllers below go first, while the editor,
    // definition and widgets they were given still exist.
    FakeLayoutAuswahlEditor editor;
    QWidget window;
    TFraPluginPageLayoutAuswahlLst *layouts;
    TFraPluginPageLayoutBackgroundAuswahlLst *backgrounds;
    TFraPluginPageLayoutUserTemplateAuswahlLst *userTemplates;
    TFraPluginPageLayoutBorderAuswahlLst *borders;
    QComboBox *combo;
    TFraPluginKonfigurationStyleAuswahlController styles;
    TFraPluginKonfigurationLayoutCommandController commands;
    TFraPluginKonfigurationLayoutAuswahlController controller;
    int layoutApplied = 0;
    int changed = 0;
};

} // namespace pelvaro::test
