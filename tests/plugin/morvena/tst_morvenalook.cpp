// The bulk order's window on each of the station's four screens, as a run shows
// it (finger-sized scroll bars and drop-down rows): the whole window on the
// screen with a position entered, nothing cut, and the on-screen keyboard for
// the order name or the count clear of the field, of the position's editor and
// of the window's buttons. Registered once per screen (<case>.at_<W>x<H>, label MorvenaLook).

#include "morvenastation.h"

#include "gui/explorer/uexplorerfilelist.h"
#include "gui/skin/windowlook.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"
#include "plugin/morvena/ufrmwizard.h"
#include "plugin/morvena/umorvenaapplicationsettings.h"
#include "plugin/morvena/umorvenoberflaeche.h"
#include "plugin/morvena/urptmorvenpositionen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

QRect Global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

std::string Text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(WizardLook, TheWindowFitsItsScreenAndTheKeyboardLeavesTheEditorFree)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    MorvenaStation station;
    station.createMorvenaRoot();
    QDir().mkpath(TMorvenaApplicationSettings::Instance().GetTempDir());
    station.picture(QStringLiteral("DCIM/100DEMO/IMG_0001.JPG"));
    station.picture(QStringLiteral("DCIM/100DEMO/IMG_0002.JPG"));
    const QString card = station.cardDir();
    station.mapCardAsDriveE();
    // As in a run: scroll bars and drop-down rows a finger takes.
    const TTouchControls touchSized;
    TFrmWizard wizard(nullptr);
    wizard.BrowseDrive = u'E';
    wizard.StartFolder = card + QStringLiteral("/DCIM/100DEMO");
    wizard.Initialize();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    QApplication::setActiveWindow(&wizard);

    // A position entered and focused: its preview and its folder show.
    wizard.lvwFileBrowser->SelectRows({0});
    wizard.cbxFormat->setCurrentIndex(wizard.cbxFormat->findText(QStringLiteral("10x15")));
    wizard.txtAnzahl->setText(QStringLiteral("1"));
    wizard.btnAuftragPositionSave->click();
    ASSERT_EQ(wizard.Positions().size(), 1u);
    wizard.grdAuftragPositionen->selectionModel()->setCurrentIndex(
        wizard.grdAuftragPositionen->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    ASSERT_FALSE(wizard.lblAuftragPositionVerzeichnis->text().isEmpty());

    EXPECT_EQ(Text(wizard.frameGeometry()), Text(screen)) << "the window fills the screen";
    EXPECT_LE(wizard.minimumSizeHint().height(), screen.height());
    EXPECT_LE(wizard.minimumSizeHint().width(), screen.width());
    TWindowLookRules rules;
    rules.screen = screen;
    rules.minTarget = wizard.Look().minTouch;
    // The editor's two captions share a place: one shows at a time.
    rules.allowedOverlaps = {{QStringLiteral("lblAuftragPositionAdd"), QStringLiteral("lblAuftragPositionEdit")}};
    const QStringList faults = WindowLookFaults(&wizard, rules);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    DumpWindow(&wizard, QStringLiteral("morvena-%1x%2").arg(screen.width()).arg(screen.height()));

    // The editor's fields with their captions, the window's buttons and the
    // order name: never under the keyboard, whichever field it types into.
    QList<QWidget *> keepInSight{wizard.cbxFormat, wizard.cbxOberflaeche, wizard.txtAnzahl, wizard.btnApply,
                                 wizard.btnCancel, wizard.btnImport, wizard.edtName, wizard.lblAuftragPositionAdd};
    for (QLabel *label : wizard.findChildren<QLabel *>())
        if (label->isVisible() && (label->text() == QStringLiteral("Format") || label->text() == QStringLiteral("Oberfläche")
                                   || label->text() == QStringLiteral("Stück")))
            keepInSight << label;
    for (QLineEdit *field : {wizard.edtName, wizard.txtAnzahl}) {
        SCOPED_TRACE(field->objectName().toStdString());
        QTest::mouseClick(field, Qt::LeftButton);
        QApplication::processEvents();
        TFrmVirtualKeyboard *keyboard = wizard.KeyboardFields()->Keyboard();
        ASSERT_TRUE(keyboard && keyboard->isVisible());
        const QRect keys = keyboard->frameGeometry();
        EXPECT_TRUE(screen.contains(keys)) << Text(keys);
        EXPECT_EQ(Text(wizard.frameGeometry()), Text(screen)) << "the window stays";
        for (QWidget *w : keepInSight)
            EXPECT_FALSE(keys.intersects(Global(w))) << w->objectName().toStdString() << " " << w->metaObject()->className()
                                                     << " " << Text(Global(w)) << " under the keyboard " << Text(keys);
        QTest::mouseClick(wizard.lvwDirectoryBrowser->viewport(), Qt::LeftButton);
        EXPECT_FALSE(keyboard->isVisible());
    }
}

} // namespace
} // namespace pelvaro::test

namespace pelvaro::test {
namespace {

// The order protocol's preview shows the page's whole width, the date at its
// right included, beside the finger-wide scroll bar of a page taller than the
// screen.
TEST(WizardLook, TheProtocolPreviewShowsThePagesWholeWidth)
{
    const TTouchControls touchSized;
    std::vector<std::unique_ptr<TMorvenPosition>> positions;
    auto position = std::make_unique<TMorvenPosition>();
    position->SourcePath = QStringLiteral("/card/IMG_0001.JPG");
    position->FormatName = QStringLiteral("10x15");
    position->Oberflaeche = TMorvenOberflaeche::FromValue(1);
    position->Anzahl = 2;
    positions.push_back(std::move(position));
    TRptMorvenPositionen report;
    report.Fill(QStringLiteral("Urlaub"), positions);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *picture = dialog->findChild<QLabel *>(QStringLiteral("imgSeite"));
        auto *scroll = dialog->findChild<QScrollArea *>();
        ASSERT_TRUE(picture && scroll);
        // As the customer sees it: laid out and painted, with its scroll bars.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), picture->height() > scroll->viewport()->height());
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << Text(dialog->frameGeometry());
        EXPECT_GE(scroll->viewport()->width(), picture->pixmap().width())
            << "the page is " << picture->pixmap().width() << " px wide";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        checked = true;
        dialog->findChild<QPushButton *>(QStringLiteral("btnSchliessen"))->click();
    });
    report.Preview(nullptr);
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace pelvaro::test
