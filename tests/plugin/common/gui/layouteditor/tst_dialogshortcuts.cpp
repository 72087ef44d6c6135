// Alt pressed alone does nothing in any of the editor's dialogs: no mnemonic
// underlining, no focus jump; other keys reach the dialog as before.

#include "plugin/common/gui/layouteditor/ufrmlayouteditorarearotationdlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorspelldialogs.h"
#include "plugin/common/text/uspellchecker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pelvaro;

namespace tst_dialogshortcuts {

// Counts the key presses a widget gets.
struct KeyCounter : QObject
{
    int presses = 0;
    // Returning false lets the press go on to the widget, so counting doesn't change what the
    // dialog does with it.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

} // namespace tst_dialogshortcuts

// The counter sits on a child widget, where a key press would arrive. Qt runs the filter installed
// last first, so a count of 0 means Alt was stopped before any of the child's own filters saw it.
TEST(DialogShortcuts, AltAloneNeverReachesTheEditorsDialogs)
{
    using Maker = std::function<std::unique_ptr<QDialog>()>;
    const std::pair<const char *, Maker> dialogs[] = {
        {"rotation", [] { return std::make_unique<TFrmLayoutEditorAreaRotationDlg>(); }},
        {"text", [] { return std::make_unique<TFrmLayoutEditorFontToolbox>(nullptr); }},
        {"suggestion", [] { return std::make_unique<TFrmSpellSuggestionDlg>(nullptr, QStringLiteral("Hauss"),
                                                                              QStringList{QStringLiteral("Haus")}); }},
        {"thesaurus", [] { return std::make_unique<TFrmThesaurusDlg>(nullptr, QStringLiteral("Haus"),
                                                                     QList<TThesaurusMeaning>()); }},
        {"options", [] { return std::make_unique<TFrmSpellOptionsDlg>(nullptr, TSpellOptions()); }},
    };
    for (const auto &[name, make] : dialogs) {
        std::unique_ptr<QDialog> dlg = make();
        QWidget *child = dlg->findChild<QLineEdit *>();
        // A dialog without a line edit is tested on its first child widget. value(0) gives a null
        // pointer for an empty list, which the assertion below reports.
        if (!child)
            child = dlg->findChildren<QWidget *>().value(0);
        ASSERT_NE(child, nullptr) << name;
        // Destroyed before the dialog at the end of each round; Qt drops a destroyed object from
        // the filter lists.
        tst_dialogshortcuts::KeyCounter counter;
        child->installEventFilter(&counter);
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(child, &alt);
        EXPECT_EQ(counter.presses, 0) << name;
        // The count going from 0 to 1 also proves that the counter works, so the 0 after Alt is
        // not just a filter that never ran.
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(child, &a);
        EXPECT_EQ(counter.presses, 1) << name;
    }
}
