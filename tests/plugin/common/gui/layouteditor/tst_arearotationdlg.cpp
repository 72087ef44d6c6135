/*
 * Checks the modal dialog that splits a signed angle into direction and amount, and RotateArea,
 * which shows it for an area and records an undo step. Negative degrees mean left, positive ones
 * right, and zero no direction. RotateArea returns only when the dialog has closed, so a test arms
 * OnNextModal first and its action then presses the buttons from inside the dialog's event loop.
 */
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorarearotationdlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tst_arearotationdlg {

using namespace pelvaro;

namespace {

// Polls every 10 ms until a modal window is visible, then runs the action once. Call it before the
// call that blocks, and let the action close the dialog, or that call never returns.
void OnNextModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // Stopped before the action runs, because a nested event loop in there could otherwise
        // fire the timer again. deleteLater() is used because this code runs inside the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

bool Checked(QWidget *dlg, const char *name) { return dlg->findChild<QRadioButton *>(QLatin1String(name))->isChecked(); }

// An area with its model and undo controller, without a canvas. The rotation goes to both model
// and area, so they agree at the start.
struct AreaFixture
{
    AreaFixture(int rotation)
    {
        model.Width = 1000;
        model.Height = 800;
        model.Rotation = rotation;
        area = std::make_unique<TPluginLayoutArea>(&model, TAreaRect{100, 100, 200, 180}, TAreaRect{0, 0, 1000, 1000},
                                                   QPoint(), rotation, 10);
        area->UndoContainer = &undo;
    }
    TPluginProjektPageLayoutTextArea model;
    TLayoutEditorUndoController undo;
    // Declared last and so destroyed first, while the model and the undo controller it points to
    // still exist.
    std::unique_ptr<TPluginLayoutArea> area;
};

} // namespace

TEST(AreaRotationDlg, RoundTrips)
{
    // 15 and 25 have buttons of their own, which leave the edit empty and disabled. Other amounts
    // use the free field without the sign: -120 gives left and "120". For 0 the field holds "0",
    // but the angle group is hidden.
    const struct { int degrees; const char *direction; const char *amount; const char *text; bool angleShown; } cases[] = {
        {-30, "rbDirectionLeft", "rbDegreeFree", "30", true},
        {30, "rbDirectionRight", "rbDegreeFree", "30", true},
        {15, "rbDirectionRight", "rbDegree15", "", true},
        {-25, "rbDirectionLeft", "rbDegree25", "", true},
        {0, "rbDirectionNone", "rbDegreeFree", "0", false},
        {-120, "rbDirectionLeft", "rbDegreeFree", "120", true},
    };
    for (const auto &c : cases) {
        TFrmLayoutEditorAreaRotationDlg dlg;
        dlg.SetRotation(c.degrees);
        dlg.show();
        EXPECT_TRUE(Checked(&dlg, c.direction)) << c.degrees;
        EXPECT_TRUE(Checked(&dlg, c.amount)) << c.degrees;
        auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("edtDegree"));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text)) << c.degrees;
        EXPECT_EQ(edit->isEnabled(), QLatin1String(c.amount) == QLatin1String("rbDegreeFree")) << c.degrees;
        EXPECT_EQ(dlg.findChild<QGroupBox *>(QStringLiteral("gbDegree"))->isVisible(), c.angleShown) << c.degrees;
        EXPECT_EQ(dlg.GetRotation(), c.degrees);
    }
}

TEST(AreaRotationDlg, EmptyFreeAngleIsRefusedAndNothingRecorded)
{
    QStringList messages;
    // Stands in for the message box, which would otherwise wait for a user. It captures locals by
    // reference, so it is removed again before the test ends.
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        messages << text;
        return int(mrOk);
    });
    AreaFixture f(0);
    bool stayedOpen = false;
    OnNextModal([&](QWidget *dlg) {
        dlg->findChild<QRadioButton *>(QStringLiteral("rbDirectionLeft"))->click();
        dlg->findChild<QRadioButton *>(QStringLiteral("rbDegreeFree"))->click();
        dlg->findChild<QLineEdit *>(QStringLiteral("edtDegree"))->clear();
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        // Read between OK and Cancel: the refused OK must leave the dialog open, and Cancel is
        // then needed to let RotateArea return.
        stayedOpen = dlg->isVisible();
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    EXPECT_FALSE(TFrmLayoutEditorAreaRotationDlg::RotateArea(f.area.get(), &f.undo, nullptr));
    SetMessageDlgHandler(nullptr);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Bitte geben Sie einen Wert ein.")});
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(f.area->GetRotation(), 0);
}

TEST(AreaRotationDlg, OnlyAChangedAngleIsRecorded)
{
    AreaFixture f(-30);
    OnNextModal([](QWidget *dlg) {
        EXPECT_TRUE(Checked(dlg, "rbDirectionLeft"));
        EXPECT_EQ(dlg->findChild<QLineEdit *>(QStringLiteral("edtDegree"))->text(), QStringLiteral("30"));
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    // The result tells whether the area was changed, not whether OK was pressed: here OK confirms
    // -30 unchanged and gives false.
    EXPECT_FALSE(TFrmLayoutEditorAreaRotationDlg::RotateArea(f.area.get(), &f.undo, nullptr));
    EXPECT_EQ(f.undo.Count(), 0) << "OK without a change leaves no step that does nothing";
    EXPECT_EQ(f.area->GetRotation(), -30);

    OnNextModal([](QWidget *dlg) {
        dlg->findChild<QRadioButton *>(QStringLiteral("rbDirectionRight"))->click();
        dlg->findChild<QRadioButton *>(QStringLiteral("rbDegree25"))->click();
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    // Right with 25 gives +25, so the area goes from -30 to 25 in one step, and Undo must bring
    // back -30 and not 0.
    EXPECT_TRUE(TFrmLayoutEditorAreaRotationDlg::RotateArea(f.area.get(), &f.undo, nullptr));
    EXPECT_EQ(f.area->GetRotation(), 25);
    ASSERT_EQ(f.undo.Count(), 1);
    f.undo.Undo();
    EXPECT_EQ(f.area->GetRotation(), -30);
}

}  // namespace tst_arearotationdlg
