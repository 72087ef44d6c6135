// Support requests against the test lab: the form's parts in order, listings and
// logs, large attachments by FTP with their links, server choice, the HTTP
// protocol's limits and every kind of failed reply; large attachments through
// each FTP proxy kind whose login is a dialogue with the proxy.
#include "business/transfer/transfer_fixture.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/support/udirectorydumper.h"
#include "business/support/usupportlargefilesftpsender.h"
#include "business/support/usupportrequest.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace tst_support {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Runs support requests against the lab server and compares what arrived there with what the
// request was given. SetUp points the support URLs at the lab and fills m_request, and Send or the
// test itself then drives a request in a fixed order: select the large files, upload them if they
// go by FTP, build and post the form. Results are read back from the lab's journals and from the
// folder named in the record of a post. The settings are reached through one shared instance and
// changed in place, so a test sets them before it sends.
class SupportTest : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // Tests below change the status, empty500 and omit values, so every test starts from plain
        // OK replies with nothing left out.
        s_lab->control({{"support", QJsonObject{{"status", "OK"}, {"empty500", false}}},
                        {"prepareftp", QJsonObject{{"status", QJsonValue()}, {"omit", QJsonArray()}}}});
        TSystemSettingsUrls &urls = TApplicationSettings::Instance().SystemSettings().Urls();
        urls.Support = s_lab->routePath("support");
        urls.SupportFile = s_lab->routePath("supportfile");
        LogInfo(QStringLiteral("support test"));  // today's log exists
        m_request.Name = QStringLiteral("Foto Demo");
        m_request.EMail = QStringLiteral("demo@example.org");
        // The blanks around the title are deliberate: the form test expects "Drucker" to arrive
        // without them.
        m_request.Title = QStringLiteral(" Drucker ");
        m_request.Description = QStringLiteral("Es druckt nicht.");
    }
    // Creates an attachment under the scratch folder, with its parent folders, and returns its
    // path. The name may hold unusual characters, which the remote name test uses.
    QString File(const QString &name, qint64 size, char fill = 'x')
    {
        const QString path = m_station->scratch() + QStringLiteral("/att/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Up to 4 MiB (4194304 bytes) the file is really filled with the given character, so
        // contents can be compared after a transfer. Above that only the length is set and the
        // fill is ignored, which is enough for tests that look at sizes alone, such as the
        // 10000000 byte files.
        if (size <= 4 * 1024 * 1024)
            f.write(QByteArray(int(size), fill));
        else
            f.resize(size);
        return path;
    }
    // Takes the newest record of the support journal. With no post it returns an empty object, so
    // PartNames gives an empty list and the comparison fails instead of reading past the end.
    QJsonObject LastPost() const
    {
        const QList<QJsonObject> posts = Journal("support");
        return posts.isEmpty() ? QJsonObject() : posts.last();
    }
    // Keeps the order in which the lab recorded the parts, since the tests compare the order as
    // well as the names.
    QStringList PartNames(const QJsonObject &post) const
    {
        QStringList names;
        for (const QJsonValue &p : post.value("parts").toArray())
            names << p.toObject().value("name").toString();
        return names;
    }
    // Sends as the dialog does: large files first when they go by FTP.
    void Send()
    {
        m_request.SelectLargeFiles();
        // Only meaningful after the selection. The upload has to come before BuildAndSend because
        // the posted description carries the links to the uploaded files.
        if (m_request.LargeFilesByFtp())
            m_request.UploadLargeFiles();
        m_request.BuildAndSend();
    }
    TSupportRequest m_request;
};

// The order files a crash or hang left (kept aside in the working folder) are
// listed for the support, also where the working folder is outside the home.
TEST_F(SupportTest, TheKeptOrderFilesAreListed)
{
    const QString work = m_station->scratch() + QStringLiteral("/elsewhere/work");
    QDir().mkpath(work + QStringLiteral("/recovered/2026-12-16_023512/temp"));
    // An empty file will do, as only its name has to show up in the listing.
    QFile kept(work + QStringLiteral("/recovered/2026-12-16_023512/temp/0001-bild.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    TApplicationSettings::Instance().UserSettings().WorkingDirectory.SetText(work);
    Send();
    const QJsonObject post = LastPost();
    ASSERT_TRUE(PartNames(post).contains(QStringLiteral("dirdumprecovered"))) << PartNames(post).join(' ').toStdString();
    // The lab stores the content of each file part in the post's folder under the name of the
    // part.
    QFile listing(post.value("folder").toString() + "/dirdumprecovered");
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(listing.readAll()).contains("2026-12-16_023512/temp/0001-bild.jpg"));
}

TEST_F(SupportTest, TheFormCarriesFieldsListingsLogsAndAttachmentsInOrder)
{
    // an older log file beside today's
    const QString logDir = QFileInfo(TLogFile::Instance().GetFileName()).absolutePath();
    QFile old(logDir + QStringLiteral("/pelvaro_20200101.log"));
    old.open(QIODevice::WriteOnly);
    old.write("old\n");
    old.close();
    // a fixture tree in the program folder with a link that must not be entered
    const QString program = m_station->programDir();
    QDir().mkpath(program + QStringLiteral("/skin/deep"));
    // Opening the temporary for writing creates the empty file, and its destruction at the end of
    // the statement closes it.
    QFile(program + QStringLiteral("/skin/deep/marker-file.txt")).open(QIODevice::WriteOnly);
    // The listing must show the link with its target but no path below it. Following it would pull
    // the whole of /usr into the dump.
    QFile::link(QStringLiteral("/usr"), program + QStringLiteral("/outside"));

    m_request.Attachments = {File(QStringLiteral("a.txt"), 1000, 'a'), File(QStringLiteral("b.bin"), 5000, 'b')};
    Send();
    const QJsonObject post = LastPost();
    QStringList names = PartNames(post);
    // Seven fixed parts, at least one older log and two attachments make ten. The slices below
    // rely on this minimum.
    ASSERT_GE(names.size(), 10);
    EXPECT_EQ(names.mid(0, 7).join(' ').toStdString(), "name email title description dirdumpapp dirdumpuser log");
    EXPECT_EQ(names.mid(names.size() - 2).join(' ').toStdString(), "attachment0 attachment1");
    // Drops the seven leading parts and the two attachments, leaving the numbered logs. With 10
    // parts this is mid(7, 1), just "log1".
    const QStringList logs = names.mid(7, names.size() - 9);
    EXPECT_EQ(logs.first(), "log1");
    // every file of the log folder but today's, and the copy once more (deleted since)
    EXPECT_EQ(logs.size(), QDir(logDir).entryList(QDir::Files).size()) << logs.join(',').toStdString();
    EXPECT_EQ(post.value("fields").toObject().value("title").toString(), "Drucker");
    for (const QJsonValue &v : post.value("parts").toArray()) {
        const QJsonObject p = v.toObject();
        // The plain form fields have no file name and are skipped; whatever is sent as a file must
        // be declared as raw bytes.
        if (p.value("filename").isString()) {
            EXPECT_EQ(p.value("type").toString(), "application/octet-stream") << p.value("name").toString().toStdString();
        }
    }
    const QString folder = post.value("folder").toString();
    EXPECT_TRUE(SameFile(folder + "/attachment0", m_request.Attachments[0]));
    EXPECT_TRUE(SameFile(folder + "/attachment1", m_request.Attachments[1]));
    QFile listing(folder + "/dirdumpapp");
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(listing.readAll());
    EXPECT_TRUE(text.contains("skin/deep/marker-file.txt"));
    EXPECT_TRUE(text.contains("outside -> /usr"));
    EXPECT_FALSE(text.contains("outside/")) << "the link is not entered";
    // nothing left behind
    EXPECT_TRUE(QDir(TApplicationSettings::Instance().GetTempDirectory()).entryList({"dirdump_*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(logDir).entryList({"*.send.log"}, QDir::Files).isEmpty());
}

TEST_F(SupportTest, WithoutLogsOnlyTheFourFieldsAndTheAttachments)
{
    // Switching the logs off also drops the directory listings, as the expected part names show.
    m_request.SendLogs = false;
    m_request.Attachments = {File(QStringLiteral("a.txt"), 10)};
    Send();
    EXPECT_EQ(PartNames(LastPost()).join(' ').toStdString(), "name email title description attachment0");
}

TEST_F(SupportTest, LargeFilesGoByFtpUnderASessionAndTheDescriptionLinksThem)
{
    m_request.SendLogs = false;
    // The limit is tested on both sides: exactly 1000000 bytes stays in the post, one byte more
    // goes by FTP.
    const QString small = File(QStringLiteral("exact.bin"), 1000000, 's');
    // The umlaut, the sharp s and the line break test the remote name. They become "oe", "ss" and
    // one underscore for each of CR and LF, giving "00_Groesse__bild.bin". A raw line break would
    // otherwise split the FTP command.
    const QString big1 = File(QStringLiteral("Größe\r\nbild.bin"), 1000001, 'g');
    const QString big2 = File(QStringLiteral("video.avi"), 3000000, 'v');
    m_request.Attachments = {small, big1, big2};
    Send();
    const QJsonObject post = LastPost();
    // Only the small file is left in the post, and it is attachment0.
    EXPECT_EQ(PartNames(post).join(' ').toStdString(), "name email title description attachment0");
    EXPECT_TRUE(SameFile(post.value("folder").toString() + "/attachment0", small));
    const QString description = post.value("fields").toObject().value("description").toString();
    const QStringList lines = description.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "Es druckt nicht.");
    EXPECT_EQ(lines[2], "Externe Dateien:");
    const QString session = m_request.LargeFilesSender()->SessionId();
    EXPECT_TRUE(session.startsWith('S'));
    QStringList stored;
    for (const QJsonObject &e : FtpJournal("STOR"))
        stored << e.value("path").toString();
    // The number in front counts the large files only and starts at 0, so the small file that
    // precedes them in the attachments does not use one up.
    EXPECT_EQ(stored.join(' ').toStdString(), "00_Groesse__bild.bin 01_video.avi");
    THttpClient client;
    // Downloads through the link in the posted description and compares it with the whole local
    // file, which proves that the link belongs to the right upload.
    EXPECT_EQ(client.Get(lines[3]), [&] { QFile f(big1); f.open(QIODevice::ReadOnly); return f.readAll(); }());
    EXPECT_EQ(client.Get(lines[4]).size(), 3000000);
    const QList<QJsonObject> sessions = Journal("prepareftp");
    // One call opens the session and one closes it, so both files went up under the same session.
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[1].value("params").toObject().value("action").toString(), "stop");
    // a link with another key is refused
    EXPECT_THROW(client.Get(QString(lines[4]).replace(QRegularExpression("id=[0-9a-f]+"), "id=0")), EHttpError);
}

TEST_F(SupportTest, TheEleventhLargeFileIsTen)
{
    // The index counts from 0 and is padded to two digits, so index 10 is the eleventh file. The
    // folder is cut off, and a blank becomes an underscore.
    EXPECT_EQ(TSupportLargeFilesFtpSender::RemoteName(10, QStringLiteral("/x/scan.tif")), "10_scan.tif");
    EXPECT_EQ(TSupportLargeFilesFtpSender::RemoteName(0, QStringLiteral("/x/a b.tif")), "00_a_b.tif");
}

TEST_F(SupportTest, ARegistrationRefusedByTheFirstServerGoesToTheSecond)
{
    m_request.SendLogs = false;
    m_request.Attachments = {File(QStringLiteral("big.bin"), 1500000)};
    UseServers(2);
    s_lab->setFault(0, "refused");
    // Pins the random choice to 0 so that the refusing server 0 is tried first. With a real random
    // source the request might start at server 1 and never exercise the change of server.
    Services::SetRandomSource([](int) { return 0; });
    m_request.SelectLargeFiles();
    ASSERT_TRUE(m_request.LargeFilesByFtp());
    m_request.UploadLargeFiles();
    // The first registration on record comes from server 1, as the refused attempt at server 0
    // left none.
    EXPECT_EQ(Journal("prepareftp").first().value("server").toInt(), 1);
    // The fault is lifted before the post, so this part of the test is about the registration
    // alone.
    s_lab->setFault(0, "none");
    m_request.BuildAndSend();

    // "OK" without a password is a failed attempt at every server
    s_lab->control({{"prepareftp", QJsonObject{{"omit", QJsonArray{"data"}}}}});
    // A fresh request, so that the session and links of the successful upload cannot hide the
    // failure.
    TSupportRequest again;
    again.SendLogs = false;
    again.Attachments = m_request.Attachments;
    again.SelectLargeFiles();
    ASSERT_TRUE(again.LargeFilesByFtp());
    try {
        again.UploadLargeFiles();
        FAIL() << "uploaded";
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("no session password gathered")) << ChainText(e).toStdString();
    }
    // below the limit everything goes into the post instead
    again.DropLargeFiles();
    // The 1500000 byte file now travels as attachment0, although its size had selected it for FTP.
    // No new selection is made in between, as that would pick it for FTP again.
    again.BuildAndSend();
    EXPECT_EQ(PartNames(LastPost()).join(' ').toStdString(), "name email title description attachment0");
}

TEST_F(SupportTest, TheHttpProtocolPostsUpToTheLimitAndRefusesAtIt)
{
    // With this protocol even files far above 1000000 bytes are not handed to FTP; what counts is
    // their total size.
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipHttp;
    m_request.SendLogs = false;
    m_request.Attachments = {File(QStringLiteral("a.bin"), 10000000), File(QStringLiteral("b.bin"), 10000000)};
    // SelectLargeFiles returns the total in bytes: two files of 10000000 give 20000000, which is
    // still accepted.
    EXPECT_EQ(m_request.SelectLargeFiles(), 20000000);
    EXPECT_FALSE(m_request.RefusedForHttp());
    EXPECT_FALSE(m_request.LargeFilesByFtp());
    // The third file raises the total to 24000000, which must be refused. The selection has to run
    // again for the new total to count.
    m_request.Attachments << File(QStringLiteral("c.bin"), 4000000);
    EXPECT_EQ(m_request.SelectLargeFiles(), 24000000);
    EXPECT_TRUE(m_request.RefusedForHttp());
}

TEST_F(SupportTest, OnlyAnOkReplyIsSuccess)
{
    m_request.SendLogs = false;
    struct Case
    {
        const char *name;
        QJsonObject control;
        bool ok;
        int timeout = 0; // ms; 0: the station's
    };
    // The time-out alone is the subject of the last case: it alone has a short one.
    const Case cases[] = {
        {"ok", QJsonObject{{"support", QJsonObject{{"status", "ok"}}}}, true},
        {"FAILED", QJsonObject{{"support", QJsonObject{{"status", "FAILED"}}}}, false},
        {"500 with empty body", QJsonObject{{"support", QJsonObject{{"status", "OK"}, {"empty500", true}}}}, false},
        {"not xml", QJsonObject{{"support", QJsonObject{{"empty500", false}}}, {"fault", QJsonObject{{"server", 0}, {"kind", "notxml"}}}}, false},
        {"time-out", QJsonObject{{"fault", QJsonObject{{"server", 0}, {"kind", "delay"}, {"seconds", 5}}}}, false, 500},
    };
    // A reference into the live settings, so an assignment in the loop takes effect for the next
    // request.
    int &timeout = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    const int usual = timeout;
    for (const Case &c : cases) {
        // Set anew in each round. Only the last case gets 500 ms, which runs out well before the
        // lab's delay of 5 seconds.
        timeout = c.timeout > 0 ? c.timeout : usual;
        s_lab->control(c.control);
        TSupportRequest r;
        r.Name = QStringLiteral("n");
        r.SendLogs = false;
        r.SelectLargeFiles();
        // The lower-case "ok" of the first case must pass, so the status is compared without
        // regard to case.
        if (c.ok) {
            EXPECT_NO_THROW(r.BuildAndSend()) << c.name;
        } else {
            EXPECT_THROW(r.BuildAndSend(), Exception) << c.name;
        }
        // Faults are taken back after each case, but the support values are not. That is why the
        // "not xml" case switches empty500 off itself: left on from the case before, it could
        // cause the failure in place of the bad reply.
        s_lab->clearFaults();
    }
}

TEST_F(SupportTest, ADroppedStoreFailsTheUploadAndEndsTheSession)
{
    m_request.SendLogs = false;
    m_request.Attachments = {File(QStringLiteral("big.bin"), 2000000)};
    // Cuts the connection once, after 100000 of the 2000000 bytes, so the failure falls in the
    // middle of the store and not at the login.
    s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 100000}, {"times", 1}}}});
    m_request.SelectLargeFiles();
    ASSERT_TRUE(m_request.LargeFilesByFtp());
    EXPECT_THROW(m_request.UploadLargeFiles(), Exception);
    const QList<QJsonObject> sessions = Journal("prepareftp");
    // The second call must be the stop even though the upload threw; otherwise the session would
    // stay open on the server.
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[1].value("params").toObject().value("action").toString(), "stop");
}

TEST_F(SupportTest, LargeFilesGoThroughEachFtpProxyDialogue)
{
    // The commands expected at the start for each proxy type. Types 2 and 3 log in to the proxy
    // first and then name the target with SITE or OPEN, while type 4 packs session, proxy user and
    // target into a single USER command.
    const struct
    {
        int type;
        QStringList opening;  // %1: session id, %2: the lab's FTP port
    } cases[] = {
        {2, {"USER proxy", "PASS ***", "SITE 127.0.0.1:%2", "USER %1", "PASS ***", "TYPE I"}},
        {3, {"USER proxy", "PASS ***", "OPEN 127.0.0.1:%2", "USER %1", "PASS ***", "TYPE I"}},
        {4, {"USER %1@proxy@127.0.0.1:%2", "PASS ***"}},
    };
    const QString big = File(QStringLiteral("video.avi"), 1500000, 'v');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Each round must see only its own commands, because the dialogue is compared from its
        // first entry.
        s_lab->clearJournal();
        UseFtpProxy(c.type);
        TSupportRequest request;
        request.SendLogs = false;
        request.Attachments = {big};
        request.SelectLargeFiles();
        ASSERT_TRUE(request.LargeFilesByFtp());
        request.UploadLargeFiles();
        const QString session = request.LargeFilesSender()->SessionId();
        const QStringList dialogue = ProxyDialogue();
        // Stops the test if the dialogue is too short, since the loop below indexes it by the
        // length of the expected opening. Later commands are allowed.
        ASSERT_GE(dialogue.size(), c.opening.size()) << dialogue.join('|').toStdString();
        for (int i = 0; i < c.opening.size(); ++i)
            EXPECT_EQ(dialogue[i],
                      QString(c.opening[i]).replace("%1", session).replace("%2", QString::number(s_lab->ftpPort())))
                << dialogue.join('|').toStdString();
        EXPECT_TRUE(dialogue.contains("STOR 00_video.avi")) << dialogue.join('|').toStdString();
        ASSERT_EQ(request.LargeFilesSender()->Links().size(), 1);
        THttpClient client;
        // Fetching the link shows that the file arrived whole through the proxy, not just that
        // STOR was sent.
        EXPECT_EQ(client.Get(request.LargeFilesSender()->Links()[0]).size(), 1500000);
    }
    // a wrong proxy password fails the upload with the proxy's refusal and ends the session
    s_lab->clearJournal();
    // The false makes the proxy password wrong. The journal was cleared just before, so the count
    // of two sessions below covers this request alone.
    UseFtpProxy(2, false);
    TSupportRequest request;
    request.SendLogs = false;
    request.Attachments = {big};
    request.SelectLargeFiles();
    try {
        request.UploadLargeFiles();
        ADD_FAILURE() << "uploaded";
    } catch (const ApplicationException &e) {
        // The refusal may sit in an inner entry below a more general message, so the outer text
        // and the inner ones are joined before searching.
        QString chain = e.Message();
        for (const ApplicationExceptionEntry &inner : e.InnerMessages())
            chain += QLatin1Char('|') + inner.message;
        EXPECT_TRUE(chain.contains("FTP proxy login refused")) << chain.toStdString();
    }
    const QList<QJsonObject> sessions = Journal("prepareftp");
    // The session is opened before the proxy login is tried, so a refused login still has to be
    // followed by a stop.
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[1].value("params").toObject().value("action").toString(), "stop");
}

} // namespace

}  // namespace tst_support
