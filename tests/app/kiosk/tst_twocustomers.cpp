// Two customers at the demo station, one after the other, by taps alone: the
// first picks pictures (and, on the overview, types a name ("Kunde2") and chooses "Matt")
// and backs out to the first screen (the cart's way back is its other-medium
// button to the drive screen) from a screen of the order road (the drive
// screen, the order screen, the cart, the overview, the upload screen after a
// login the lab refused), answering the station's question "Ja". The second
// customer then finds an empty cart and empty overview fields, and the lab
// gets an order holding only the second customer's picture and name; the
// first customer's copies are gone from the working folder, and an order kept
// after the refused login still waits in the queue for the dealer.
#include "touchstation.h"

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragfinishupload.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "business/order/uauftrag.h"
#include "business/records/uauftragqueue.h"
#include "business/transfer/uauftragsender.h"
#include "gui/skin/uimagelistview.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/skin/skindriver.h"

#include <QComboBox>
#include <QPainter>
#include <QDirIterator>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>
#include <ostream>

namespace tst_twocustomers {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

enum class TBackFrom { Drives, OrderScreen, Cart, Overview, RefusedLogin };

struct TRoad
{
    TBackFrom from;
    int width, height;
};

std::string Name(const ::testing::TestParamInfo<TRoad> &info)
{
    static const char *names[] = {"Drives", "OrderScreen", "Cart", "Overview", "RefusedLogin"};
    return std::string(names[int(info.param.from)]) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

const QString kQuestion = QStringLiteral("Die bisherige Auswahl wird gelöscht. Wollen Sie fortfahren?");

class TwoCustomers : public TouchStationTest, public ::testing::WithParamInterface<TRoad>
{
protected:
    ::testing::AssertionResult step(const QString &control)
    {
        m_shift += 1000;
        return tap(control);
    }

    // From the cart: the order screen, pictures tapped and added, back to the cart.
    void addPictures(std::initializer_list<int> rows)
    {
        ASSERT_TRUE(step(QStringLiteral("btnEinzelbilder")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
        ASSERT_TRUE(WaitFor([&] { return m_main->FraAuftragCustom->lstFiles->Model()->rowCount() == 3; }, 10000));
        for (int row : rows)
            tapPicture(row);
        ASSERT_TRUE(step(QStringLiteral("btnAdd")));
    }

    // The name typed on the overview's keyboard.
    void typeName(const QStringList &keys)
    {
        TFraAuftragUebersichtKiosk &overview = *m_main->FraAuftragUebersicht;
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_main);
        settle();
        if (!overview.Keyboard() || !overview.Keyboard()->isVisible()) {
            m_shift += 1000;
            QTest::mouseClick(overview.edtKundeName, Qt::LeftButton);
            settle();
        }
        ASSERT_NE(overview.Keyboard(), nullptr);
        ASSERT_TRUE(TypeOnKeyboard(*overview.Keyboard(), keys));
    }

    // With PELVARO_SCREENSHOTS naming a folder: the screen as the customer sees
    // it (the main window with the on-screen keyboard over it), for a look by eye.
    void shot(const QString &name)
    {
        const QString out = qEnvironmentVariable("PELVARO_SCREENSHOTS");
        if (out.isEmpty())
            return;
        settle();
        QImage screen = m_main->grab().toImage();
        QPainter painter(&screen);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != m_main && w->isVisible() && qobject_cast<TFrmVirtualKeyboard *>(w))
                painter.drawPixmap(w->geometry().topLeft() - m_main->geometry().topLeft(), w->grab());
        painter.end();
        QDir().mkpath(out);
        screen.save(QStringLiteral("%1/twocustomers-%2-%3x%4.png")
                        .arg(out, name)
                        .arg(m_main->width())
                        .arg(m_main->height()));
    }

    static int FilesIn(const QString &folder, const QStringList &patterns)
    {
        int n = 0;
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

TEST_P(TwoCustomers, TheSecondCustomersOrderHoldsOnlyTheirOwn)
{
    const TRoad road = GetParam();
    TFrmMain &main = startStation(road.width, road.height);
    // The pictures go by FTP, where the lab refuses a login with a wrong key.
    sendDirectlyByFtp();
    if (road.from == TBackFrom::RefusedLogin)
        m_lab->setFtpFault("wrongkey");

    // The first customer.
    ASSERT_EQ(shown().toStdString(), "FraAuftragProduktLinie");
    ASSERT_TRUE(step(QStringLiteral("btnTarrmek")));
    ASSERT_EQ(shown().toStdString(), "FraDrives");
    QString keptId;
    if (road.from != TBackFrom::Drives) {
        ASSERT_TRUE(step(QStringLiteral("btnDrive1")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
        addPictures({0, 2});
        ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u) << m_messages.join(u'|').toStdString();
        if (road.from == TBackFrom::OrderScreen) {
            ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
        } else {
            ASSERT_TRUE(step(QStringLiteral("btnNext")));
            ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
            EXPECT_GT(FilesIn(TApplicationSettings::Instance().GetTempDirectory(), {"*.JPG", "*.jpg"}), 0)
                << "the pictures were copied";
            if (road.from == TBackFrom::Overview || road.from == TBackFrom::RefusedLogin) {
                ASSERT_TRUE(step(QStringLiteral("btnNext")));
                ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht");
                typeName({"Shift", "k", "u", "n", "d", "e", "2"});
                EXPECT_EQ(main.FraAuftragUebersicht->edtKundeName->text().toStdString(), "Kunde2");
                main.FraAuftragUebersicht->cbxOberflaeche->setCurrentIndex(0);
                shot(QStringLiteral("1-overview-first"));
            }
            if (road.from == TBackFrom::RefusedLogin) {
                auto *upload = dynamic_cast<TFraAuftragFinishUpload *>(main.FraAuftragFinishUpload);
                ASSERT_NE(upload, nullptr);
                ASSERT_TRUE(step(QStringLiteral("btnNext")));
                ASSERT_EQ(main.CurrentPage(), upload) << m_messages.join(u'|').toStdString();
                ASSERT_TRUE(WaitFor([&] { return TSkinDriver(upload).ButtonState("btnPrevious") == "normal"; }, 60000));
                ASSERT_TRUE(upload->Sender() && upload->Sender()->RefusedByLab());
                shot(QStringLiteral("2-refused-login"));
                // the screen says what happened and what the customer can do, not that it still sends
                EXPECT_EQ(TSkinDriver(upload).LabelCaption("lblHinweis"),
                          TFraAuftragFinishUpload::HinweisText(TFraAuftragFinishUpload::THinweis::Refused));
                keptId = main.Auftrag()->ArchivId;
                ASSERT_FALSE(keptId.isEmpty());
                ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
                EXPECT_EQ(m_messages.last(), TFraAuftragFinishUpload::KeepQuestion());
                ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht");
            }
            if (road.from == TBackFrom::Overview || road.from == TBackFrom::RefusedLogin) {
                ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
                ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
            }
            // The cart's way to the drive screen.
            ASSERT_TRUE(step(QStringLiteral("btnMoreDiscs")));
        }
        ASSERT_EQ(shown().toStdString(), "FraDrives");
        // "Nein" stays with the order.
        m_answerYes = false;
        m_messages.clear();
        ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
        EXPECT_EQ(m_messages, QStringList{kQuestion});
        EXPECT_EQ(shown().toStdString(), "FraDrives");
        EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u);
        m_answerYes = true;
    }
    m_messages.clear();
    ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
    EXPECT_EQ(m_messages, road.from == TBackFrom::Drives ? QStringList{} : QStringList{kQuestion})
        << "asked only when the order holds pictures";
    ASSERT_EQ(shown().toStdString(), "FraAuftragProduktLinie");
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(FilesIn(TApplicationSettings::Instance().GetTempDirectory(), {"*.JPG", "*.jpg"}), 0)
        << "the first customer's copies left the working folder";
    ASSERT_NE(main.FraAuftragUebersicht, nullptr);
    EXPECT_TRUE(main.FraAuftragUebersicht->edtKundeName->text().isEmpty());
    EXPECT_EQ(main.FraAuftragUebersicht->cbxOberflaeche->currentText().toStdString(), "Glanz")
        << "the station's surface again";
    if (road.from == TBackFrom::RefusedLogin) {
        EXPECT_EQ(TAuftragQueue().Ids(), QStringList{keptId}) << "the kept order waits for the dealer";
        m_lab->setFtpFault("none");
    }

    // The second customer.
    ASSERT_TRUE(step(QStringLiteral("btnTarrmek")));
    ASSERT_TRUE(step(QStringLiteral("btnDrive1")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0) << "the cart is empty";
    EXPECT_EQ(main.FraAuftragWarenkorb->sbPreview->ItemCount(), 0);
    addPictures({1});
    ASSERT_TRUE(step(QStringLiteral("btnNext")));
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 1u);
    ASSERT_TRUE(step(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht");
    EXPECT_TRUE(main.FraAuftragUebersicht->edtKundeName->text().isEmpty())
        << main.FraAuftragUebersicht->edtKundeName->text().toStdString();
    // The surface the second customer's prints need (the product line's are matt).
    EXPECT_EQ(main.FraAuftragUebersicht->cbxOberflaeche->currentText().toStdString(), "Matt");
    shot(QStringLiteral("3-overview-second"));
    ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    QStringList received;
    finishByUpload(received);
    ASSERT_FALSE(HasFatalFailure());
    // The lab: one order with one picture, named for the second customer.
    QStringList pictures;
    for (const QString &path : received)
        if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            pictures << path;
    QStringList journal;
    for (const QJsonValue &v : m_lab->journal())
        journal << v.toObject().value("method").toString() + u' ' + v.toObject().value("path").toString() + u' '
                       + v.toObject().value("status").toString();
    EXPECT_EQ(pictures.size(), 1) << received.join(u' ').toStdString() << " journal: " << journal.join(u'|').toStdString();
    // The order description in the lab's folder of the order.
    QString text;
    labOrderText(text);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(text.contains(QStringLiteral("Name: Oma"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Kunde"))) << text.toStdString();
    if (road.from == TBackFrom::RefusedLogin) {
        EXPECT_EQ(TAuftragQueue().Ids(), QStringList{keptId}) << "the kept order is neither replaced nor sent";
    }
}

INSTANTIATE_TEST_SUITE_P(BackOut, TwoCustomers,
                         ::testing::Values(TRoad{TBackFrom::Drives, 1024, 768}, TRoad{TBackFrom::OrderScreen, 1024, 768},
                                           TRoad{TBackFrom::Cart, 1024, 768}, TRoad{TBackFrom::Overview, 1024, 768},
                                           TRoad{TBackFrom::RefusedLogin, 1024, 768},
                                           TRoad{TBackFrom::Overview, 1920, 1080},
                                           TRoad{TBackFrom::RefusedLogin, 1920, 1080}),
                         Name);

} // namespace

} // namespace tst_twocustomers
