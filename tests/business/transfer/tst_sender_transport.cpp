// Whole orders against the test lab with its real FTP server, per transport:
// what arrives, under which names, with which keys, and in which steps.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <pugixml.hpp>

namespace tst_sender_transport {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Asks ImageMagick's identify about an image file. If the program can't be run the result is
// empty, and the caller's comparison fails.
QString Identify(const QString &format, const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, file});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The parameter is the transport's letter, 'F' or 'H'; the tests also compare it with the type the
// lab and the statistics give for the order.
class SenderTransportTest : public TransferTest, public ::testing::WithParamInterface<char>
{
protected:
    // Hides the fixture's NewSender, which takes the letter as an argument. Only the HTTP branch
    // sets the protocol; FTP runs with the setting as it stands.
    std::unique_ptr<TAuftragSender> NewSender()
    {
        if (GetParam() == 'F')
            return std::make_unique<TAuftragFtpSender>(*m_auftrag);
        TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipHttp;
        return std::make_unique<TAuftragHttpSender>(*m_auftrag);
    }
};

TEST_P(SenderTransportTest, AWholeOrderArrivesUnderItsNumberAndIsFinished)
{
    TAuftragPositionBild *a = AddBild(QStringLiteral("0001-strand.jpg"));
    // A second line for the first picture in another format. It adds no file to the list expected
    // below.
    AddBildFor(a, 13, 18);
    // The name has no leading number, and an umlaut, a sharp s and a space. It arrives as
    // "2Groesse_1.jpg", while "0001-strand.jpg" only loses its zeros.
    TAuftragPositionBild *b = AddBild(QStringLiteral("Größe 1.jpg"));
    TAuftragPositionBild *c = AddBild(QStringLiteral("0003-berg.jpg"));
    auto sender = NewSender();
    RunSender(*sender);

    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_FALSE(sender->Failed());
    EXPECT_EQ(sender->StatusCode(), TAuftragSender::ssDone);
    const QString nr = sender->AuftragNr();
    // The number given during the run is also written back into the order.
    EXPECT_EQ(m_auftrag->AuftragId, nr);
    QStringList expectedFiles{"1-strand.jpg", "2Groesse_1.jpg", "3-berg.jpg", nr + ".dsc", "statistik.xml"};
    // The lists are compared as joined text, where the order counts.
    expectedFiles.sort();
    EXPECT_EQ(labFiles(nr).join('|').toStdString(), expectedFiles.join('|').toStdString());
    EXPECT_TRUE(SameFile(labFile(nr, "1-strand.jpg"), a->GetFileName()));
    EXPECT_TRUE(SameFile(labFile(nr, "2Groesse_1.jpg"), b->GetFileName()));
    EXPECT_TRUE(SameFile(labFile(nr, "3-berg.jpg"), c->GetFileName()));
    EXPECT_TRUE(SameFile(labFile(nr, nr + ".dsc"), sender->DscFileName()));

    // the lab accepted every key: one prepare, one start, one finish
    QStringList modes;
    for (const QJsonObject &r : Journal("order")) {
        modes << r.value("params").toObject().value("mode").toString();
        EXPECT_EQ(r.value("status").toInt(), 200);
    }
    EXPECT_EQ(modes, (QStringList{"prepare", "start", "finish"}));
    EXPECT_EQ(LabOrder(nr).value("state").toString().toStdString(), "finished");
    EXPECT_EQ(LabOrder(nr).value("type").toString().toStdString(), std::string(1, GetParam()));

    // The whole sequence is compared, so a missing, repeated or additional status fails. The FTP
    // run differs only by the 0 after the first code.
    std::vector<std::uint8_t> expected;
    if (GetParam() == 'F')
        expected = {1, 0, 5, 5, 5, 10, 11};
    else
        expected = {1, 5, 5, 5, 10, 11};
    EXPECT_EQ(m_codes, expected);
    // Guards front() and back() below, which are undefined on an empty vector.
    ASSERT_FALSE(m_checkpoints.empty());
    EXPECT_EQ(m_checkpoints.front().Stage, TAuftragSenderCheckpoint::stRegistered);
    EXPECT_EQ(m_checkpoints.back().Stage, TAuftragSenderCheckpoint::stFinished);
    // The index counts from 0: three pictures were sent, so the last is 2.
    EXPECT_EQ(m_checkpoints.back().LastIndex, 2);

    if (GetParam() == 'F') {
        // session fetched with the right key, the description renamed into place, session ended
        const QList<QJsonObject> sessions = Journal("prepareftp");
        // Stops the test before sessions[0] and sessions[1] are read from a list that is too
        // short.
        ASSERT_EQ(sessions.size(), 2);
        EXPECT_TRUE(sessions[0].value("params").toObject().value("action").toString().isEmpty());
        EXPECT_EQ(sessions[1].value("params").toObject().value("action").toString(), "stop");
        const QList<QJsonObject> renames = FtpJournal("RNTO");
        // One rename in the whole run, so the pictures are stored under their final names at once.
        // For order 4711 it turns 4711.tmp into 4711.dsc.
        ASSERT_EQ(renames.size(), 1);
        EXPECT_EQ(renames[0].value("path").toString(), nr + ".dsc");
        EXPECT_EQ(FtpJournal("RNFR")[0].value("path").toString(), nr + ".tmp");
        // The loop below would pass without checking anything if the journal held no PASS.
        EXPECT_FALSE(FtpJournal("PASS").isEmpty());
        for (const QJsonObject &e : FtpJournal("PASS"))
            EXPECT_EQ(e.value("path").toString(), "***");
    } else {
        const QList<QJsonObject> posts = Journal("upload");
        int stored = 0;
        for (const QJsonObject &p : posts) {
            // Not every upload request stores a file; those without a "stored" object are left out
            // of the count.
            const QJsonObject s = p.value("stored").toObject();
            if (s.isEmpty())
                continue;
            ++stored;
            // Arrays compare in order, so "file" has to come before "filename" in the form.
            EXPECT_EQ(s.value("parts").toArray(), (QJsonArray{"file", "filename"}));
            EXPECT_EQ(s.value("part_type").toString(), "application/octet-stream");
        }
        // Three pictures, the description and the statistics.
        EXPECT_EQ(stored, 5);
    }
}

TEST_P(SenderTransportTest, OptimisedImagesArriveShrunkAndTheStatisticsTellTheSaving)
{
    // Has to be switched on before the sender runs; the other test of this suite leaves the
    // setting alone.
    TApplicationSettings::Instance().UserSettings().Internet().ImageUploadOptimization = true;
    TAuftragPositionBild *big = AddBild(QStringLiteral("0001-gross.jpg"), 1400, 2000);
    TAuftragPositionBild *small = AddBild(QStringLiteral("0002-klein.jpg"), 300, 200);
    auto sender = NewSender();
    RunSender(*sender);
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    const QString nr = sender->AuftragNr();
    // Both sides shrink by the same factor: 2000 becomes 1772, and 1400 * 1772 / 2000 = 1240.4
    // gives 1240.
    EXPECT_EQ(Identify("%wx%h %m", labFile(nr, "1-gross.jpg")), "1240x1772 JPEG");
    EXPECT_TRUE(SameFile(labFile(nr, "2-klein.jpg"), small->GetFileName())) << "small enough: sent as it is";
    EXPECT_NE(std::count(m_codes.begin(), m_codes.end(), TAuftragSender::ssOptimize), 0);
    EXPECT_TRUE(QFileInfo::exists(big->GetFileName())) << "the working copy stays";

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(labFile(nr, "statistik.xml").toUtf8().constData()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "stat");
    std::string names;
    // Joins the element names in document order, so the comparison fixes their order as well as
    // their number, with "server" and "files" each occurring twice.
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling())
        names += std::string(names.empty() ? "" : " ") + e.name();
    EXPECT_EQ(names, "version dist znr knr ordernr server server uploadVerification email files size sizeEstimated "
                     "sizeOriginal articles value duration files");
    EXPECT_EQ(QString::fromUtf8(root.child_value("ordernr")), nr);
    EXPECT_STREQ(root.child_value("knr"), "0042");
    // child() finds the first "server"; the transport's letter is in the second.
    EXPECT_EQ(root.child("server").next_sibling("server").text().as_string(), std::string(1, GetParam()));
    EXPECT_LT(root.child("size").text().as_llong(), root.child("sizeOriginal").text().as_llong());
    // "files" also occurs twice and child("files") would give the first, so the list of files is
    // taken as the last child.
    const pugi::xml_node file = root.last_child().child("file");
    EXPECT_STREQ(file.attribute("name").value(), "1-gross.jpg");
    // The size is given in units of 1024 bytes, rounded and not cut: 1536 bytes would be 1.5 and
    // read 2. It is that of the shrunk file as it arrived.
    EXPECT_EQ(file.child("size").text().as_llong(), qRound64(QFileInfo(labFile(nr, "1-gross.jpg")).size() / 1024.0));
}

// Runs each test once per transport; the names "Ftp" and "Http" tell the runs apart in the output.
INSTANTIATE_TEST_SUITE_P(Transports, SenderTransportTest, ::testing::Values('F', 'H'),
                         [](const ::testing::TestParamInfo<char> &i) { return i.param == 'F' ? "Ftp" : "Http"; });

} // namespace

}  // namespace tst_sender_transport
