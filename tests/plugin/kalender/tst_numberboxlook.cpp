// "Kalender Einstellungen" on each of the station's screens (ctest
// "NumberBoxLook.<tab>.at_<w>x<h>"): every size box shows its whole number at
// the width the dialog gives it, read from a picture of the box as drawn; its
// arrows are a finger wide and high; no control lies over another; a tap on an
// arrow steps the size without the on-screen keyboard, a tap on the number
// brings it.

#include "kalendertestsupport.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"
#include "plugin/kalender/gui/ufrakalenderareacustomizeframes.h"
#include "plugin/kalender/gui/ufrmkalenderareacustomizedlg.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "support/numberboxcheck.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tst_numberboxlook {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;

namespace {

// A title of the given content, and a month grid whose days have all three
// fonts (each a row of the "Kalendertag" element).
void AddAreas(TKalenderProjektPageLayout &page, TKalenderProjektPageLayoutKalenderTitle::TContent title)
{
    TArea heading;
    heading.Title.Present = true;
    heading.Title.Content = title;
    heading.Title.Font.Name = QStringLiteral("Arial");
    heading.Title.Font.Size = 100;
    heading.Width = 2000;
    heading.Height = 300;
    heading.JahrMonat = QDate(2009, 1, 1);
    page.AddArea(std::make_unique<TArea>(heading), false);
    TArea grid;
    grid.Width = 2100;
    grid.Height = 1200;
    grid.Rowcols = 7;
    grid.FullWeek = true;
    grid.Cell.Width = 300;
    grid.Cell.Height = 200;
    grid.Cell.Day.Present = true;
    grid.Cell.Day.Font.Name = QStringLiteral("Arial");
    grid.Cell.Day.Font.Size = 62;
    grid.Cell.Day.HolidayFont = grid.Cell.Day.Font;
    grid.Cell.Day.HolidayFont.Color = 0x0000FF;
    grid.Cell.Day.InactiveFont = grid.Cell.Day.Font;
    grid.Cell.Day.InactiveFont.Color = 0x808080;
    TKalenderProjektPageLayoutKalenderBorder rect;
    rect.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    rect.Visible = true;
    grid.Cell.Borders = {rect};
    grid.JahrMonat = QDate(2009, 1, 1);
    page.AddArea(std::make_unique<TArea>(grid), false);
}

struct TTab
{
    const char *name;
    TKalenderProjektPageLayoutKalenderTitle::TContent title;
    const char *tab; // PageControl1's tab shown
    int boxes;       // size boxes it shows
};

const TTab kTabs[] = {
    {"Jahr", TKalenderProjektPageLayoutKalenderTitle::TContent::tcYear, "Jahr", 1},
    {"Monat", TKalenderProjektPageLayoutKalenderTitle::TContent::tcMonth, "Monat", 1},
    // "Kalendertag": "Standard", "Feiertag", "Inaktiv".
    {"Kalendarium", TKalenderProjektPageLayoutKalenderTitle::TContent::tcMonth, "Kalendarium", 3},
};

class NumberBoxLook : public ::testing::TestWithParam<TTab>
{
protected:
    static void SetUpTestSuite() { TSkinFonts::Initialize(pelvaro::test::programDir() + QStringLiteral("/fonts")); }
    void SetUp() override
    {
        kalendertest::LoadHolidays(settings, kalendertest::HolidayXml());
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
    }
    void TearDown() override { TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr); }

    TKalenderPluginSettings settings;
};

std::string Rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST_P(NumberBoxLook, EverySizeShowsItsWholeNumberAndAnArrowStepsWithoutTheKeyboard)
{
    const TTab &tab = GetParam();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int touch = KioskLook::ForScreen(screen).minTouch;
    const TTouchControls touchSized; // as during a plug-in's run
    QWidget owner;
    owner.setWindowFlags(Qt::FramelessWindowHint);
    owner.setGeometry(QRect(QPoint(0, 0), screen));
    owner.show();
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddAreas(page, tab.title);
    auto *dialog = new TFrmKalenderAreaCustomizeDlg(&owner);
    dialog->SetPreviewDivisor(2);
    dialog->Prepare(definition, page, QDate(2009, 1, 1));
    dialog->show();
    QApplication::setActiveWindow(dialog);
    for (int i = 0; i < dialog->PageControl1->count(); ++i)
        if (dialog->PageControl1->tabText(i) == QLatin1String(tab.tab))
            dialog->PageControl1->setCurrentIndex(i);
    ASSERT_EQ(dialog->PageControl1->tabText(dialog->PageControl1->currentIndex()), QLatin1String(tab.tab));
    QApplication::processEvents();

    QList<QSpinBox *> boxes;
    for (QSpinBox *box : dialog->findChildren<QSpinBox *>())
        if (box->isVisible())
            boxes << box;
    ASSERT_EQ(boxes.size(), tab.boxes);
    EXPECT_TRUE(pelvaro::test::OverlappingControls(dialog).isEmpty())
        << pelvaro::test::OverlappingControls(dialog).join(u'\n').toStdString();
    auto *content = dialog->findChild<QScrollArea *>(QStringLiteral("sbxContent"));
    ASSERT_TRUE(content);
    for (QSpinBox *box : boxes) {
        SCOPED_TRACE(box->parentWidget()->findChild<QLabel *>()->text().toStdString());
        content->ensureWidgetVisible(box);
        QApplication::processEvents();
        // The box lies whole in the dialog's width (the content scrolls
        // only up and down).
        const QRect inView(box->mapTo(content->viewport(), QPoint(0, 0)), box->size());
        EXPECT_GE(inView.left(), 0) << Rect(inView);
        EXPECT_LE(inView.right(), content->viewport()->width() - 1) << Rect(inView);
        // The arrows: a finger's size each, at the box's ends, clear of the number.
        const QRect up = pelvaro::test::NumberBoxArrow(box, true);
        const QRect down = pelvaro::test::NumberBoxArrow(box, false);
        EXPECT_GE(up.width(), touch) << Rect(up);
        EXPECT_GE(up.height(), touch) << Rect(up);
        EXPECT_GE(down.width(), touch) << Rect(down);
        EXPECT_GE(down.height(), touch) << Rect(down);
        EXPECT_TRUE(box->rect().contains(up) && box->rect().contains(down)) << Rect(up) << " " << Rect(down);
        EXPECT_FALSE(up.intersects(down));
        const QLineEdit *line = box->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->geometry().intersects(up) || line->geometry().intersects(down))
            << "the number " << Rect(line->geometry()) << " under an arrow";
        // The widest number offered, and one of two digits.
        box->setMaximum(999);
        struct TShown
        {
            int value;
            QStringList read; // the first is what shows
        };
        const TShown shown[] = {
            {999, {"999", "99", "9"}},
            {18, {"18", "17", "19", "1", "8"}},
        };
        for (const TShown &s : shown) {
            box->setValue(s.value);
            QApplication::processEvents();
            QString why;
            EXPECT_EQ(pelvaro::test::DrawnNumber(box, s.read, &why), s.read.first()) << why.toStdString();
        }
    }

    // A tap on "+" steps once and leaves the keyboard away; a tap on the
    // number brings it.
    QSpinBox *box = boxes.first();
    content->ensureWidgetVisible(box);
    QApplication::processEvents();
    const QPoint plus = pelvaro::test::NumberBoxArrow(box, true).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, plus);
    QApplication::processEvents();
    EXPECT_EQ(box->value(), 19);
    QString why;
    EXPECT_EQ(pelvaro::test::DrawnNumber(box, {"19", "18", "20"}, &why), QStringLiteral("19")) << why.toStdString();
    TKeyboardFields *typing = dialog->ScreenKeyboard();
    ASSERT_TRUE(typing);
    EXPECT_FALSE(typing->Keyboard() && typing->Keyboard()->isVisible()) << "a tap on + brought the keyboard";
    QTest::mouseClick(box->findChild<QLineEdit *>(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(typing->Keyboard() && typing->Keyboard()->isVisible()) << "a tap on the number brings the keyboard";
    dialog->reject();
    delete dialog;
}

std::string Name(const ::testing::TestParamInfo<TTab> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tabs, NumberBoxLook, ::testing::ValuesIn(kTabs), Name);

} // namespace

} // namespace tst_numberboxlook
