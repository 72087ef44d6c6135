// The number boxes of the design step's dialogs on each of the station's
// screens (ctest "EditorNumberBoxLook.<dialog>.at_<w>x<h>"): the font size of
// "Text eingeben" and the angle of "Eigenschaften Bereich" show their whole
// numbers at the width their dialogs give them, read from pictures of the
// boxes as drawn; arrows (or the keys beside the box) are a finger's size;
// no control of the dialog lies over another.

#include "gui/skin/uskinfonts.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorproperties.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "support/numberboxcheck.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tst_numberboxlook {

using namespace pelvaro;

namespace {

std::string Rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Screen coordinates make widgets with different parents comparable. The size is the widget's own,
// without a window frame.
QRect Global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// What a dialog case opens: the dialog shown on the owner, and its number box
// as the customer brings it (a table's value is tapped first).
struct TOpened
{
    TKioskDialog *dialog = nullptr;
    // A function and not a pointer, because the box may not exist yet when the dialog opens. It
    // captures raw pointers into the dialog and may be called only while that lives.
    std::function<QSpinBox *()> box;
    // The numbers it shows: the widest first.
    std::vector<std::pair<int, QStringList>> numbers;
};

// Each case receives all the objects the test prepared and uses those its dialog needs, so one
// test body can serve every dialog.
struct TDialogCase
{
    const char *name;
    std::function<TOpened(QWidget &owner, pelvaro::test::DemoSpread &demo,
                          TPluginProjektPageLayoutPropertyDeskriptor &properties, TPluginTextArea &text)>
        open;
};

const TDialogCase kDialogs[] = {
    {"TextEingeben",
     [](QWidget &owner, pelvaro::test::DemoSpread &, TPluginProjektPageLayoutPropertyDeskriptor &,
        TPluginTextArea &text) {
         auto *dialog = new TFrmLayoutEditorFontToolbox(&owner);
         // The scale, 3.125 here, and the text area are set before the dialog is shown, so its
         // first layout already has them.
         dialog->SetScaleFactor(300.0 / 96.0);
         dialog->SetTextArea(&text);
         dialog->show();
         // Each number comes with the readings to choose from, the right one first. The others are
         // what a clipped box could look like: 999 without its last digit reads as 99.
         return TOpened{dialog,
                        [dialog] { return dialog->findChild<QSpinBox *>(QStringLiteral("edtFontSize")); },
                        {{999, {"999", "99", "9"}}, {16, {"16", "15", "17", "1", "6"}}}};
     }},
    {"EigenschaftenBereich",
     [](QWidget &owner, pelvaro::test::DemoSpread &demo, TPluginProjektPageLayoutPropertyDeskriptor &properties,
        TPluginTextArea &) {
         // The descriptor is filled from the model before the dialog receives it, so the grid has
         // its rows when the loop below searches them.
         properties.DescribeArea(*demo.modelB);
         auto *dialog = new TFrmLayoutEditorProperties(&owner);
         dialog->SetProperties(&properties);
         dialog->show();
         QTableWidget *grid = dialog->Grid();
         return TOpened{dialog,
                        [grid] {
                            // A tap on the angle's value opens its box.
                            for (int row = 0; row < grid->rowCount(); ++row)
                                if (grid->item(row, 0)->text() == QStringLiteral("Bereich.Drehung")) {
                                    // visualItemRect answers in viewport coordinates for the
                                    // current scroll position. Without scrolling first, a row
                                    // farther down could give a point outside the viewport and the
                                    // click would miss it.
                                    grid->scrollToItem(grid->item(row, 1));
                                    const QRect cell = grid->visualItemRect(grid->item(row, 1));
                                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                                    QApplication::processEvents();
                                }
                            // If no row matched or the tap opened no editor, this returns null,
                            // and the test's assertion on the box stops there.
                            return grid->findChild<QSpinBox *>(QStringLiteral("grdPropertyEditor"));
                        },
                        {{-360, {"-360", "-36", "360"}}, {45, {"45", "44", "46", "4", "5"}}}};
     }},
};

class EditorNumberBoxLook : public ::testing::TestWithParam<TDialogCase>
{
protected:
    // Fonts are loaded once for the whole suite, before a dialog measures its text.
    static void SetUpTestSuite() { TSkinFonts::Initialize(pelvaro::test::programDir() + QStringLiteral("/fonts")); }
    void SetUp() override
    {
        // A failure here skips the test body, but TearDown still runs. The settings file then lies
        // in this test's own folder, so nothing is carried from one dialog to the next.
        ASSERT_TRUE(m_dir.isValid());
        qputenv("PELVARO_REGISTRY_FILE", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        TFrmLayoutEditorFontToolbox::SetSpellingFolders(m_dir.path(), pelvaro::test::programDir());
        TFrmLayoutEditorFontToolbox::ResetUserTextAttributes();
        // Any message is answered with OK at once; a real message box would wait for a user and
        // hold up the run.
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    }
    void TearDown() override
    {
        // The handler, the repositories and the environment variable belong to the whole process,
        // so they are undone here. m_dir is removed only afterwards, with the fixture.
        SetMessageDlgHandler(nullptr);
        TComboboxColorRepository::ReleaseInstance();
        TComboboxFontRepository::ReleaseInstance();
        qunsetenv("PELVARO_REGISTRY_FILE");
    }
    QTemporaryDir m_dir;
};

TEST_P(EditorNumberBoxLook, TheNumberShowsWholeAndNoControlCoversAnother)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int touch = KioskLook::ForScreen(screen).minTouch;
    // The setting lasts as long as this object. Declared ahead of the owner, it is destroyed after
    // it, and the dialog is built and measured under it.
    const TTouchControls touchSized; // as during a plug-in's run
    QWidget owner;
    owner.setWindowFlags(Qt::FramelessWindowHint);
    owner.setGeometry(QRect(QPoint(0, 0), screen));
    owner.show();
    pelvaro::test::DemoSpread demo;
    TPluginProjektPageLayoutPropertyDeskriptor properties;
    TPluginProjektPageLayoutTextArea model;
    model.Width = 1500;
    model.Height = 600;
    model.Color = 0xFFFFFF;
    // The bounds are the model's 1500 x 600 divided by the factor 10. The area points to model, so
    // model is declared first and outlives it.
    TPluginTextArea text(&model, TAreaRect{0, 0, 150, 60}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
    const TOpened opened = GetParam().open(owner, demo, properties, text);
    ASSERT_TRUE(opened.dialog);
    QApplication::setActiveWindow(opened.dialog);
    QApplication::processEvents();
    // Fetched after the events have been handled, since one case clicks into the grid and needs it
    // laid out. The next round of events lets the new box take its final place.
    QSpinBox *box = opened.box();
    ASSERT_TRUE(box && box->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(opened.dialog->frameGeometry()))
        << Rect(opened.dialog->frameGeometry());
    EXPECT_TRUE(pelvaro::test::OverlappingControls(opened.dialog).isEmpty())
        << pelvaro::test::OverlappingControls(opened.dialog).join(u'\n').toStdString();
    // The box lies whole in what shows it (a table's value column).
    const QRect shownIn = Global(box->parentWidget());
    // A child widget is clipped to its parent, so a box reaching past it would lose part of its
    // number on the screen.
    EXPECT_TRUE(shownIn.contains(Global(box))) << Rect(Global(box)) << " in " << Rect(shownIn);
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        const QRect up = pelvaro::test::NumberBoxArrow(box, true);
        const QRect down = pelvaro::test::NumberBoxArrow(box, false);
        for (const QRect &arrow : {up, down}) {
            EXPECT_GE(arrow.width(), touch) << Rect(arrow);
            // An arrow cannot be higher than its box, so in a box lower than a finger the box's
            // full height is enough.
            EXPECT_GE(arrow.height(), std::min(touch, box->height())) << Rect(arrow);
            EXPECT_TRUE(box->rect().contains(arrow)) << Rect(arrow);
        }
        EXPECT_FALSE(up.intersects(down));
    } else {
        // Its keys stand beside it.
        for (QPushButton *key : opened.dialog->findChildren<QPushButton *>())
            if (key->text() == QStringLiteral("+") || key->text() == QStringLiteral("−")) {
                // The minus key carries the minus sign U+2212, not a hyphen; the comparison must
                // use the same character to find it.
                EXPECT_GE(key->width(), touch) << key->text().toStdString();
                EXPECT_GE(key->height(), touch) << key->text().toStdString();
            }
    }
    for (const auto &[value, read] : opened.numbers) {
        // setValue clamps to the box's range, so 999 and -360 must be allowed there or another
        // number would be drawn and read.
        box->setValue(value);
        QApplication::processEvents();
        QString why;
        EXPECT_EQ(pelvaro::test::DrawnNumber(box, read, &why), read.first()) << why.toStdString();
    }
    opened.dialog->reject();
    // Deleted while the text area, the properties and the owner it was given still exist, since
    // those locals go at the end of the test.
    delete opened.dialog;
}

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits and underscores.
std::string Name(const ::testing::TestParamInfo<TDialogCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EditorNumberBoxLook, ::testing::ValuesIn(kDialogs), Name);

} // namespace

} // namespace tst_numberboxlook
