// The station's support dialog on the demo installation against the test lab:
// input checks, a request that reaches the lab, failed replies that keep the
// dialog open with its input, and the HTTP protocol's refusal of large files.
#include "demostation.h"

#include "app/kiosk/gui/ufrmsupportkioskdlg.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "lab/labprocess.h"
#include "lab/labstationserver.h"
#include "system/uexceptionhandler.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace tst_supportdlg {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Fixture that gives each test its own lab process and dialog. A test fills the fields, presses
// send and then judges the outcome from three places: m_messages for what the customer was told,
// m_errors for what reached the error dialog, and the lab's journal for what was really posted.
class SupportDlgTest : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        start(1024, 768);
        m_lab = StartLabAsStationServer(programDir() + QStringLiteral("/keys.ini"));
        // A reference into the settings singleton, filled before the dialog is created, so that
        // the dialog meets only the lab's addresses.
        TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        system.Urls().Support = m_lab->routePath("support");
        system.Urls().SupportFile = m_lab->routePath("supportfile");
        system.Urls().PrepareFtp = m_lab->routePath("prepareftp");
        // long enough for a busy machine's lab process to answer a post of
        // megabytes; the silent lab's case sets its own
        system.HttpTimeout = 15000;
        // Errors are collected instead of shown, so no error dialog waits for a click. The lambda
        // holds this, which is why TearDown has to take it out again.
        SetErrorDialogShower([this](const QString &text, const std::exception *, int, bool) { m_errors << text; });
        m_dlg = std::make_unique<TFrmSupportKioskDlg>();
        m_dlg->Initialize();
    }
    void TearDown() override
    {
        // The dialog goes first, while its error handler and its server still exist; an error
        // raised during its destruction still lands in m_errors.
        m_dlg.reset();
        SetErrorDialogShower(nullptr);
        m_lab.reset();
        DemoStationTest::TearDown();
    }
    template <typename T>
    T *Child(const char *name) const
    {
        // Searches by object name and type through all levels below the dialog and gives null when
        // either does not match. Callers use the result unchecked, so the names here must follow
        // the dialog's object names.
        return m_dlg->findChild<T *>(QString::fromLatin1(name));
    }
    void Fill(const QString &name, const QString &mail, const QString &description)
    {
        Child<QLineEdit>("edtName")->setText(name);
        Child<QLineEdit>("edtEmail")->setText(mail);
        Child<QPlainTextEdit>("memDescription")->setPlainText(description);
    }
    // Presses "&Senden" and waits for the end of the send, when one starts.
    bool PressSend()
    {
        // Connected before the click, so that a signal sent early is not missed.
        QSignalSpy finished(m_dlg.get(), &TFrmSupportDlg::SendFinished);
        Child<QPushButton>("btnSend")->click();
        // No send is running after the click when the input was refused. Nothing would then end
        // the wait below, so it is skipped.
        if (!m_dlg->IsSending())
            return false;
        // Longer than the 15 s HttpTimeout, so a single unanswered request is ended by the
        // dialog's own time-out and not by this wait.
        EXPECT_TRUE(finished.wait(20000));
        // True needs exactly one SendFinished carrying true. False covers refused input as well as
        // a failed send, so the tests look at messages, errors or the journal to tell them apart.
        return finished.size() == 1 && finished.first().first().toBool();
    }

    std::unique_ptr<LabProcess> m_lab;
    std::unique_ptr<TFrmSupportKioskDlg> m_dlg;
    QStringList m_errors;
};

TEST_F(SupportDlgTest, InputIsCheckedBeforeAnythingIsSent)
{
    EXPECT_FALSE(Child<QLineEdit>("edtEmail")->isReadOnly());
    EXPECT_TRUE(Child<QLineEdit>("edtEmail")->text().isEmpty());
    struct Case
    {
        const char *name, *mail, *description, *message;
    };
    // Each row spoils one field and leaves the other two good. Two blanks count as an invalid
    // address, not as a missing one.
    const Case cases[] = {
        {"Demo", "", "Hilfe", "Bitte geben Sie eine Emailadresse ein."},
        {"Demo", "kein-at-zeichen", "Hilfe", "Die E-Mail-Adresse ist nicht gültig. Bitte überprüfen Sie Ihre Eingabe."},
        {"Demo", "  ", "Hilfe", "Die E-Mail-Adresse ist nicht gültig. Bitte überprüfen Sie Ihre Eingabe."},
        {"", "a@example.org", "Hilfe", "Bitte geben Sie Ihren Namen ein."},
        {"Demo", "a@example.org", "", "Bitte geben Sie eine Beschreibung ein."},
    };
    for (const Case &c : cases) {
        m_messages.clear();
        Fill(QString::fromUtf8(c.name), QString::fromUtf8(c.mail), QString::fromUtf8(c.description));
        EXPECT_FALSE(PressSend()) << c.message;
        // Comparing the whole list also proves that one message is all that appears: an empty
        // address is not reported as invalid too.
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_TRUE(m_lab->journalFor("support").isEmpty());
}

TEST_F(SupportDlgTest, ARequestReachesTheLabAndClosesTheDialog)
{
    // The blanks around the address are deliberate: it must pass the check and arrive trimmed.
    Fill(QStringLiteral("Foto Demo"), QStringLiteral(" demo@example.org "), QStringLiteral("Der Drucker streikt."));
    m_messages.clear();
    Child<QCheckBox>("chkLogdatei")->setChecked(false);
    ASSERT_EQ(m_messages.size(), 1) << "unticking the log warns";
    const QString file = m_dir->write(QStringLiteral("anhang.txt"), "Anhang");
    m_dlg->AddAttachment(file);
    // This file was never written, so it brings a message and the attachment list stays at one
    // entry.
    m_dlg->AddAttachment(m_dir->file(QStringLiteral("fehlt.txt")));
    EXPECT_TRUE(m_messages.last().startsWith("Die Datei ")) << m_messages.last().toStdString();
    EXPECT_EQ(m_dlg->Attachments(), QStringList{file});
    ASSERT_TRUE(PressSend()) << m_errors.join('\n').toStdString();
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    const QJsonObject post = m_lab->journalFor("support").last();
    QStringList names;
    for (const QJsonValue &p : post.value("parts").toArray())
        names << p.toObject().value("name").toString();
    // The joined names check order and number as well: no log part, and one attachment.
    EXPECT_EQ(names.join(' ').toStdString(), "name email title description attachment0");
    EXPECT_EQ(post.value("fields").toObject().value("email").toString(), "demo@example.org");
    EXPECT_EQ(post.value("params").toObject().value("action").toString(), "post");
}

TEST_F(SupportDlgTest, AFailedReplyKeepsTheDialogOpenWithItsInput)
{
    Fill(QStringLiteral("Foto Demo"), QStringLiteral("demo@example.org"), QStringLiteral("Der Drucker streikt."));
    struct Case
    {
        const char *name;
        QJsonObject control;
    };
    // Each case takes back the setting of the one before, status to OK and then empty500 to false,
    // so that it fails for its own reason alone.
    const Case cases[] = {
        {"FAILED", QJsonObject{{"support", QJsonObject{{"status", "FAILED"}}}}},
        {"500 with empty body", QJsonObject{{"support", QJsonObject{{"status", "OK"}, {"empty500", true}}}}},
        {"time-out", QJsonObject{{"support", QJsonObject{{"empty500", false}}},
                                 {"fault", QJsonObject{{"server", 0}, {"kind", "delay"}, {"seconds", 10}}}}},
    };
    // the lab withholding its answer for 10 s is given up after 2 s
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = 2000;
    // The fields are filled once, before the loop, so every later round sends what survived the
    // failure before it.
    for (const Case &c : cases) {
        m_errors.clear();
        m_lab->control(c.control);
        EXPECT_FALSE(PressSend()) << c.name;
        EXPECT_EQ(m_dlg->result(), 0) << c.name;
        // Asserted, because the next check reads the first entry.
        ASSERT_EQ(m_errors.size(), 1) << c.name;
        EXPECT_TRUE(m_errors[0].startsWith("Es ist ein Fehler bei der Übertragung aufgetreten.")) << c.name;
        EXPECT_FALSE(Child<QPushButton>("btnConfig")->isVisible()) << "never in the station's dialog";
        EXPECT_EQ(Child<QLineEdit>("edtName")->text(), "Foto Demo");
        // The next round depends on this: click() does nothing on a disabled button.
        EXPECT_TRUE(Child<QPushButton>("btnSend")->isEnabled());
        m_lab->clearFaults();
    }
}

TEST_F(SupportDlgTest, WithHttpLargeFilesOfTwentyFourMillionBytesAreRefused)
{
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipHttp;
    Fill(QStringLiteral("Foto Demo"), QStringLiteral("demo@example.org"), QStringLiteral("Große Dateien"));
    for (const char *name : {"a.bin", "b.bin"}) {
        QFile f(m_dir->file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the size without writing any content; two files of 12,000,000 bytes make the
        // 24,000,000.
        f.resize(12000000);
        f.close();
        m_dlg->AddAttachment(f.fileName());
    }
    m_messages.clear();
    EXPECT_FALSE(PressSend());
    EXPECT_EQ(m_messages, QStringList{"Für den Upload großer Dateien muss in der Konfiguration das Protokoll FTP aktiviert sein."});
    EXPECT_TRUE(m_lab->journalFor("support").isEmpty());
}

TEST_F(SupportDlgTest, AFailedLargeFileUploadBelowTheLimitFallsBackToThePost)
{
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    // The lab refuses to prepare the upload, so the large file cannot go that way.
    m_lab->control({{"prepareftp", QJsonObject{{"status", "FAILED"}}}});
    Fill(QStringLiteral("Foto Demo"), QStringLiteral("demo@example.org"), QStringLiteral("Große Datei"));
    Child<QCheckBox>("chkLogdatei")->setChecked(false);
    const QString big = m_dir->write(QStringLiteral("big.bin"), QByteArray(1500000, 'b'));
    m_dlg->AddAttachment(big);
    // The send succeeds although one error is reported: the failed upload is announced, then the
    // post carries on.
    ASSERT_TRUE(PressSend()) << m_errors.join('\n').toStdString();
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].startsWith("Es ist ein Fehler beim Upload großer Dateien aufgetreten.")) << m_errors[0].toStdString();
    const QJsonObject post = m_lab->journalFor("support").last();
    QStringList names;
    for (const QJsonValue &p : post.value("parts").toArray())
        names << p.toObject().value("name").toString();
    // attachment0 shows that the big file travelled inside the post itself.
    EXPECT_EQ(names.join(' ').toStdString(), "name email title description attachment0");
    EXPECT_FALSE(post.value("fields").toObject().value("description").toString().contains("Externe Dateien"));
}

} // namespace

}  // namespace tst_supportdlg
