/*
 * Checks the way a layout area's properties travel: from the model into a descriptor, through the
 * dialog that edits it, and back by way of the canvas. DescribeArea fills the descriptor with
 * typed entries, the dialog or a test changes values and sets Changed, and the applicator carries
 * the marked entries to the canvas's selected area. The canvas works in reduced coordinates, so
 * SaveToLayout has to run before the model's numbers are checked. The last test covers the quality
 * row, which depends on the picture file and on the levels in the system settings.
 */
#include "business/settings/usystemsettings.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorproperties.h"
#include "plugin/common/gui/layouteditor/ufralayouteditoruserpropertyapplicator.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "system/uexception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tst_areaproperties {

using namespace pelvaro;
using pelvaro::test::DemoSpread;

namespace {

// Flattens the descriptor to "type=value" strings in its own order, so one list comparison checks
// captions, values and order together.
QStringList Names(const TPluginProjektPageLayoutPropertyDeskriptor &d)
{
    QStringList out;
    for (const auto &p : d.Items())
        out << TPluginProjektPageLayoutPropertyDescription::TypeName(p->PropertyType) + u'=' + p->Value.toString();
    return out;
}

// Looks a row up by its caption in column 0. It returns -1 when there is none, and item(-1, 1) is
// a null pointer, so a caller that dereferences the item needs a caption that exists.
int RowOf(const TFrmLayoutEditorProperties &dlg, const QString &name)
{
    for (int r = 0; r < dlg.Grid()->rowCount(); ++r)
        if (dlg.Grid()->item(r, 0)->text() == name)
            return r;
    return -1;
}

} // namespace

TEST(AreaProperties, DescribedByKind)
{
    DemoSpread demo;
    TPluginProjektPageLayoutPropertyDeskriptor empty;
    empty.DescribeArea(*demo.modelEmpty);
    // The whole list is compared, so an area without a picture has to give these six area rows and
    // not a single Bild row.
    EXPECT_EQ(Names(empty), (QStringList{QStringLiteral("Bereich.Typ=Bildbereich"), QStringLiteral("Bereich.Links=4800"),
                                         QStringLiteral("Bereich.Oben=1200"), QStringLiteral("Bereich.Breite=800"),
                                         QStringLiteral("Bereich.Höhe=600"), QStringLiteral("Bereich.Drehung=0")}));
    TPluginProjektPageLayoutPropertyDeskriptor image;
    image.DescribeArea(*demo.modelA);
    // mid(6) skips the six area rows checked above. Without system settings as second argument
    // exactly five picture rows follow, none of them a quality row.
    EXPECT_EQ(Names(image).mid(6), (QStringList{QStringLiteral("Bild.Links=-250"), QStringLiteral("Bild.Oben=%1").arg(demo.modelA->ImageTop),
                                                QStringLiteral("Bild.Breite=%1").arg(demo.modelA->ImageSize.Width()),
                                                QStringLiteral("Bild.Höhe=%1").arg(demo.modelA->ImageSize.Height()),
                                                QStringLiteral("Bild.ServerAutokorrektur=%1").arg(demo.modelA->Correction ? "Ein" : "Aus")}));
    TPluginProjektPageLayoutPropertyDeskriptor text;
    text.DescribeArea(*demo.modelText);
    // value() gives an empty string for a missing index, so a list that is too short fails the
    // check instead of stopping the program.
    EXPECT_EQ(Names(text).value(0), QStringLiteral("Bereich.Typ=Textbereich"));
    EXPECT_EQ(Names(text).value(5), QStringLiteral("Bereich.Drehung=15"));
    // A type that was not described raises an exception. FindProperty returns a reference, so it
    // has no null result to signal this with.
    EXPECT_THROW(text.FindProperty(ptImageLeft), Exception);
}

TEST(AreaProperties, DialogMarksChangesAndHandsBackOnlyThem)
{
    DemoSpread demo;
    TPluginProjektPageLayoutPropertyDeskriptor d;
    d.DescribeArea(*demo.modelB);
    TFrmLayoutEditorProperties dlg;
    // The dialog gets the address of d and writes accepted values into it. d is declared first and
    // therefore outlives the dialog.
    dlg.SetProperties(&d);
    dlg.show();
    QApplication::processEvents();
    auto *close = dlg.findChild<QPushButton *>(QStringLiteral("btnClose"));
    auto *apply = dlg.findChild<QPushButton *>(QStringLiteral("btnApply"));
    auto *cancel = dlg.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    // isVisible() on a child is true only while its window is shown too, so these button checks
    // need the show() above.
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(apply->isVisible());
    EXPECT_FALSE(dlg.Grid()->item(RowOf(dlg, QStringLiteral("Bereich.Typ")), 1)->flags() & Qt::ItemIsEditable);

    const int left = RowOf(dlg, QStringLiteral("Bereich.Links"));
    const int top = RowOf(dlg, QStringLiteral("Bereich.Oben"));
    dlg.SetValueAt(left, QStringLiteral("1234"));
    dlg.SetValueAt(top, QStringLiteral("999"));
    // 303 is the value the area started with. The row goes 303, 999, 303 and must lose its mark,
    // so a change is judged against the original value and not by whether the row was ever edited.
    dlg.SetValueAt(top, QStringLiteral("303")); // changed back
    EXPECT_TRUE(dlg.Grid()->item(left, 1)->font().bold());
    EXPECT_FALSE(dlg.Grid()->item(top, 1)->font().bold());
    // One changed row is enough to replace Close by Apply and Cancel: Bereich.Links still holds
    // 1234 although Bereich.Oben is back to its old value.
    EXPECT_FALSE(close->isVisible());
    EXPECT_TRUE(apply->isVisible());
    EXPECT_TRUE(cancel->isVisible());

    // The position editor takes at most four digits.
    dlg.Grid()->setCurrentCell(RowOf(dlg, QStringLiteral("Bereich.Breite")), 1);
    auto *editor = dlg.Grid()->findChild<QLineEdit *>(QStringLiteral("grdPropertyEditor"));
    // The line edit is looked up by object name once the cell is current. The ASSERT ends the test
    // here, because the next lines use the pointer.
    ASSERT_NE(editor, nullptr);
    // With everything selected, the first key replaces the old width; otherwise its digits would
    // count towards the four.
    editor->selectAll();
    // The keys arrive one at a time: 1 and 2 are taken, a is refused, 3 and 4 are taken, and 5
    // would be a fifth digit.
    QTest::keyClicks(editor, QStringLiteral("12a345"));
    EXPECT_EQ(editor->text(), QStringLiteral("1234"));

    apply->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(d.FindProperty(ptAreaLeft).Changed);
    EXPECT_EQ(d.FindProperty(ptAreaLeft).Value.toString(), QStringLiteral("1234"));
    EXPECT_FALSE(d.FindProperty(ptAreaTop).Changed) << "changed back is not applied";
}

TEST(AreaProperties, TypedPrintPixelsKeptExactly)
{
    DemoSpread demo;
    demo.Load();
    demo.canvas->ToggleAdvancedMode(false); // the dialog belongs to the expert mode
    demo.canvas->SelectModelArea(demo.modelEmpty);
    ASSERT_NE(demo.canvas->SelectedArea(), nullptr);
    // Counted after the selection, so that the difference further down is due to Apply alone.
    const int undoBefore = demo.canvas->UndoController().Count();
    TPluginProjektPageLayoutPropertyDeskriptor d;
    d.DescribeArea(*demo.modelEmpty);
    // Does by hand what accepting the dialog does: it sets the value as text and the Changed flag.
    // The type must have been described, or FindProperty throws.
    auto change = [&](std::uint8_t type, const QString &value) {
        auto &p = d.FindProperty(type);
        p.Value = value;
        p.Changed = true;
    };
    change(ptAreaLeft, QStringLiteral("1234")); // the width 800 stays
    change(ptAreaHeight, QStringLiteral("777"));
    TFraLayoutEditorUserPropertyApplicator applicator;
    applicator.Apply(*demo.canvas, demo.canvas->ZoomDivisor, d);
    // Left moves to 1234 and the width of 800 is kept, so right is 2034. Top stays 1200 and the
    // new height 777 puts bottom at 1977.
    EXPECT_EQ(applicator.WorkRect(), (TAreaRect{1234, 1200, 2034, 1977}));
    // The canvas shows the reduced rectangle, one undoable step.
    const TAreaRect shown = demo.canvas->SelectedArea()->Bounds;
    // Bounds include the page's offset on the canvas, so it is subtracted first. What remains is a
    // tenth of the work rectangle without its fraction: 1234 becomes 123 and 1977 becomes 197.
    const TAreaRect page = demo.canvas->PageRect;
    EXPECT_EQ((TAreaRect{shown.Left - page.Left, shown.Top - page.Top, shown.Right - page.Left, shown.Bottom - page.Top}),
              (TAreaRect{123, 120, 203, 197}));
    // Two properties were changed, yet a single undo has to take both back.
    EXPECT_EQ(demo.canvas->UndoController().Count(), undoBefore + 1);
    // The model keeps what was typed, also through the canvas's save.
    demo.canvas->SaveToLayout();
    // Scaling the canvas rectangle back up would give 1230 for the left edge and 770 for the
    // height. These checks therefore fail if the save rebuilds the model from the reduced numbers.
    EXPECT_EQ(demo.modelEmpty->Left, 1234);
    EXPECT_EQ(demo.modelEmpty->Top, 1200);
    EXPECT_EQ(demo.modelEmpty->Width, 800);
    EXPECT_EQ(demo.modelEmpty->Height, 777);
}

TEST(AreaProperties, AngleAndCorrectionApplied)
{
    DemoSpread demo;
    demo.Load();
    demo.canvas->ToggleAdvancedMode(false);
    demo.canvas->SelectModelArea(demo.modelA);
    TPluginProjektPageLayoutPropertyDeskriptor d;
    d.DescribeArea(*demo.modelA);
    auto &angle = d.FindProperty(ptAreaRotation);
    angle.Value = QStringLiteral("360");
    angle.Changed = true;
    auto &correction = d.FindProperty(ptImageAutoCorrection);
    // The same word DescribeArea writes for a correction that is off; the value is passed as text,
    // not as a bool.
    correction.Value = QStringLiteral("Aus");
    correction.Changed = true;
    TFraLayoutEditorUserPropertyApplicator().Apply(*demo.canvas, demo.canvas->ZoomDivisor, d);
    // A full turn may be held as 0 or as 360, and the remainder accepts both.
    EXPECT_EQ(demo.canvas->SelectedArea()->GetRotation() % 360, 0);
    demo.canvas->SaveToLayout();
    EXPECT_FALSE(demo.modelA->Correction);
    EXPECT_EQ(demo.modelA->Left, 200) << "no bounds change without a changed position or size";
}

TEST(AreaProperties, AltAloneDoesNothing)
{
    TFrmLayoutEditorProperties dlg;
    TPluginProjektPageLayoutPropertyDeskriptor d;
    d.AddProperty(ptAreaLeft, 10, false);
    dlg.SetProperties(&d);
    dlg.show();
    QApplication::processEvents();
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    int seen = 0;
    struct Counter : QObject
    {
        int *n;
        explicit Counter(int *c) : n(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*n;
            return false;
        }
    } counter(&seen);
    // Qt runs application filters before an object's own, and of those the one installed last
    // comes first. The counter thus stays at 0 only if Alt is stopped before it reaches the grid's
    // filters.
    dlg.Grid()->installEventFilter(&counter);
    QApplication::sendEvent(dlg.Grid(), &alt);
    EXPECT_EQ(seen, 0) << "the dialog never sees Alt alone";
    // The counter-check: an ordinary key must arrive, which shows that the zero above is not due
    // to a filter that never runs.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(dlg.Grid(), &a);
    EXPECT_EQ(seen, 1);
}

TEST(AreaProperties, QualityClassOfThePicture)
{
    DemoSpread demo;
    TSystemSettings system;
    // Levels as the lab lists them, lowest first; sizes compared upright.
    system.ImageQualities = {{480, 640, QStringLiteral("ausreichend"), QString()},
                             {1200, 1600, QStringLiteral("gut"), QString()},
                             {2000, 3000, QStringLiteral("sehr gut"), QString()}};
    // picture size -> quality row ("" : none)
    const struct { QSize size; const char *quality; } cases[] = {
        {{3000, 2000}, "sehr gut"}, {{2000, 3000}, "sehr gut"}, {{2999, 2000}, "gut"},
        {{1600, 1200}, "gut"},      {{1200, 1600}, "gut"},      {{640, 480}, "ausreichend"},
        {{639, 480}, ""},
    };
    for (const auto &c : cases) {
        // The file name is the same in each round, so a size remembered by name from an earlier
        // round would give the wrong class.
        demo.modelB->FileName = pelvaro::test::MakeDemoJpeg(demo.dir, QStringLiteral("q.jpg"), Qt::gray, Qt::gray, c.size);
        TPluginProjektPageLayoutPropertyDeskriptor d;
        d.DescribeArea(*demo.modelB, &system);
        const QStringList names = Names(d);
        // The pattern leaves the value open, so a row with the wrong class is still found and then
        // reported by the value check.
        const int row = names.indexOf(QRegularExpression(QStringLiteral("^Bild\\.Qualität=.*")));
        if (*c.quality == 0) {
            EXPECT_EQ(row, -1) << c.size.width() << "x" << c.size.height();
            // Six area rows and five picture rows. With a quality row there are twelve: it takes
            // index 10 after the four position and size rows, and the correction moves to 11.
            EXPECT_EQ(names.size(), 11);
        } else {
            // after the picture's size, before the correction
            EXPECT_EQ(row, 10) << c.size.width() << "x" << c.size.height();
            EXPECT_EQ(names.value(row), QStringLiteral("Bild.Qualität=") + QString::fromUtf8(c.quality));
        }
    }
    // A picture that cannot be read has no quality row; the others stay.
    demo.modelB->FileName = demo.dir.write(QStringLiteral("broken.jpg"), QByteArray("not a picture"));
    TPluginProjektPageLayoutPropertyDeskriptor broken;
    broken.DescribeArea(*demo.modelB, &system);
    EXPECT_EQ(Names(broken).size(), 11);

    // The dialog shows the row and it cannot be edited.
    demo.modelB->FileName = demo.imageB;
    TPluginProjektPageLayoutPropertyDeskriptor shown;
    shown.DescribeArea(*demo.modelB, &system);
    TFrmLayoutEditorProperties dlg;
    dlg.SetProperties(&shown);
    const int row = RowOf(dlg, QStringLiteral("Bild.Qualität"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(dlg.ValueAt(row), QStringLiteral("sehr gut"));
    EXPECT_FALSE(dlg.Grid()->item(row, 1)->flags() & Qt::ItemIsEditable);
}

}  // namespace tst_areaproperties
