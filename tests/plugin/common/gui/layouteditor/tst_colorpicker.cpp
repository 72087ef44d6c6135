// The colour picker behind a colour list's "…": touch-sized and framed at the
// four screen sizes, swatches and sliders choose, OK takes the colour into the
// list, Abbrechen leaves the list as it was.

#include "gui/skin/ukiosklook.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorcolorpicker.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace pelvaro;

namespace tst_colorpicker {

// Waits for a visible colour picker and runs the action on it once. The cast gives null for no
// window or another kind of window, and polling goes on. The action has to close the picker, since
// the code that opened it is blocked until then.
void OnNextPicker(std::function<void(TFrmLayoutEditorColorPicker &)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto *picker = qobject_cast<TFrmLayoutEditorColorPicker *>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible())
            return;
        // Stopped first, so that an event loop started by the action cannot run it a second time.
        timer->stop();
        timer->deleteLater();
        action(*picker);
    });
    timer->start();
}


TEST(ColorPicker, FramedCentredAndTouchSizedAtTheFourResolutions)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen);
        QWidget wizard;
        // A window of exactly the screen's size takes the place of the screen, so the test does
        // not depend on the real display.
        wizard.setFixedSize(screen);
        wizard.show();
        TFrmLayoutEditorColorPicker picker(&wizard, Qt::red);
        picker.show();
        // Lets pending layout and move events run before positions and sizes are read.
        QApplication::processEvents();
        const QRect inside = wizard.frameGeometry();
        EXPECT_TRUE(inside.contains(picker.frameGeometry())) << picker.width() << "x" << picker.height();
        // centred on the wizard
        EXPECT_LE(std::abs(picker.frameGeometry().center().x() - inside.center().x()), 1);
        // One pixel of play is needed, because an odd and an even length have no common middle
        // pixel.
        EXPECT_LE(std::abs(picker.frameGeometry().center().y() - inside.center().y()), 1);
        // Checked first, since the loops over the swatches would pass without testing anything if
        // the list were empty.
        ASSERT_EQ(picker.Swatches().size(), std::size_t(TFrmLayoutEditorColorPicker::Columns * TFrmLayoutEditorColorPicker::Rows));
        std::vector<QWidget *> targets(picker.Swatches().begin(), picker.Swatches().end());
        for (int c = 0; c < 3; ++c)
            targets.push_back(picker.Slider(c));
        targets.push_back(picker.findChild<QPushButton *>(QStringLiteral("btnOk")));
        targets.push_back(picker.findChild<QPushButton *>(QStringLiteral("btnCancel")));
        for (QWidget *w : targets) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_GE(w->height(), look.minTouch);
            // mapTo() converts the position to the picker's coordinates, as the widget may sit in
            // a nested container. A target reaching past the picker's edge fails here.
            EXPECT_TRUE(picker.rect().contains(QRect(w->mapTo(&picker, QPoint(0, 0)), w->size())));
        }
        for (QPushButton *swatch : picker.Swatches())
            EXPECT_GE(swatch->width(), look.minTouch);
        // The slider's handle is as wide as a finger.
        EXPECT_GE(picker.Slider(0)->width(), 4 * look.minTouch);
        for (QLabel *label : picker.findChildren<QLabel *>())
            if (!label->text().isEmpty()) {
                // QFontInfo reports the pixel size really used; QFont::pixelSize() would be -1 for
                // a font set in points.
                EXPECT_GE(QFontInfo(label->font()).pixelSize(), KioskLook::MinTextPx) << label->text().toStdString();
            }
        EXPECT_EQ(picker.Title(), QStringLiteral("Farbe auswählen"));
    }
}

TEST(ColorPicker, SwatchesAndSlidersChoose)
{
    TFrmLayoutEditorColorPicker picker(nullptr, QColor(0x12, 0x34, 0x56));
    // Sliders 0, 1 and 2 stand for red, green and blue, and must start at the colour passed in.
    EXPECT_EQ(picker.Slider(0)->value(), 0x12);
    EXPECT_EQ(picker.Slider(2)->value(), 0x56);
    const std::vector<QColor> colours = TFrmLayoutEditorColorPicker::SwatchColours();
    // every swatch its own colour
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_NE(colours[i].rgb(), colours[j].rgb()) << i << " " << j;
    // Swatches and SwatchColours share one order, so index 12 means the same colour in both.
    picker.Swatches().at(12)->click();
    EXPECT_EQ(picker.Selected().rgb(), colours[12].rgb());
    // the chosen swatch is marked, the others are not
    for (std::size_t i = 0; i < picker.Swatches().size(); ++i)
        EXPECT_EQ(picker.Swatches()[i]->property("chosen").toBool(), i == 12) << i;
    // Choosing a swatch moves the sliders as well. The next step relies on it: with red set to 7,
    // green and blue must still be those of swatch 12.
    EXPECT_EQ(picker.Slider(1)->value(), colours[12].green());
    picker.Slider(0)->setValue(7);
    EXPECT_EQ(picker.Selected().rgb(), QColor(7, colours[12].green(), colours[12].blue()).rgb());
}

TEST(ColorPicker, TheListsFurtherColourGoesThroughIt)
{
    QWidget window;
    window.resize(1024, 768);
    window.show();
    TColorComboBox box(&window);
    // Stays 0 as long as the callback has not run, which is how the cancelled round is recognised.
    TColor told = 0;
    box.OnSelectCustomColor = [&told](TColorComboBox *, TColor c) { told = c; };
    const int choice = box.count() - 1;
    ASSERT_EQ(box.itemText(choice), QStringLiteral("…"));
    box.setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so the
    // test emits it itself.
    emit box.activated(3);
    const TColor before = box.Selected();

    // Abbrechen: the list stays as it was.
    OnNextPicker([](TFrmLayoutEditorColorPicker &p) { p.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
    box.setCurrentIndex(choice);
    // Opens the picker and blocks until it closes, so the action had to be armed before.
    emit box.activated(choice);
    EXPECT_EQ(box.Selected(), before);
    EXPECT_EQ(told, 0u);

    // A swatch and OK: the colour joins the list as a custom colour, chosen.
    OnNextPicker([](TFrmLayoutEditorColorPicker &p) {
        p.Slider(0)->setValue(0x20);
        p.Slider(1)->setValue(0x40);
        p.Slider(2)->setValue(0x80);
        p.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    box.setCurrentIndex(choice);
    emit box.activated(choice);
    // Red 0x20 ends up in the lowest byte, green 0x40 in the middle and blue 0x80 above them.
    EXPECT_EQ(box.Selected(), TColor(0x00804020)); // $00BBGGRR
    EXPECT_EQ(told, TColor(0x00804020));
    EXPECT_TRUE(box.CustomColors().contains(TColor(0x00804020)));
}

} // namespace tst_colorpicker
