// Orders whose pictures hold the same bytes under other names, the same file in
// two formats, and lines whose checksum is unknown or stale, against the test
// lab per transport: the lab's description names a file for every line, that
// file arrived whole, and it holds the bytes of the line's own picture.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace tst_sender_samebytes {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// One picture line of the case: its file is new ("new"), a byte copy of an
// earlier line's file under its own name ("copy"), or an earlier line's file
// itself ("same"); its checksum is the file's, none, or an earlier line's.
struct TLine
{
    enum TFile { New, Copy, Same };
    enum TSum { Own, None, Earlier };
    const char *name;
    TFile file;
    int of; // the earlier line for Copy, Same and Earlier
    int breite;
    int hoehe;
    TSum sum = Own;
};

struct TCase
{
    const char *title;
    std::vector<TLine> lines;
    int uploads; // image files the lab gets
};

const TCase kCases[] = {
    {"ThreeCopiesSameFormat",
     {{"0001-oma.jpg", TLine::New, 0, 10, 15},
      {"0002-opa.jpg", TLine::Copy, 0, 10, 15},
      {"0003-tante.jpg", TLine::Copy, 0, 10, 15}},
     1},
    {"CopiesInTwoFormatsBesideOthers",
     {{"0001-oma.jpg", TLine::New, 0, 10, 15},
      {"0002-berg.jpg", TLine::New, 0, 10, 15},
      {"0003-opa.jpg", TLine::Copy, 0, 13, 18},
      {"0004-tante.jpg", TLine::Copy, 0, 0, 0}},
     2},
    {"SameFileTwiceInTwoFormats",
     {{"0001-oma.jpg", TLine::New, 0, 10, 15}, {"0001-oma.jpg", TLine::Same, 0, 13, 18, TLine::Earlier}},
     1},
    {"UnknownChecksumsSendEachFile",
     {{"0001-oma.jpg", TLine::New, 0, 10, 15, TLine::None},
      {"0002-berg.jpg", TLine::New, 0, 10, 15, TLine::None},
      {"0003-opa.jpg", TLine::Copy, 0, 10, 15, TLine::None}},
     3},
    {"StaleChecksumSendsItsOwnFile",
     {{"0001-oma.jpg", TLine::New, 0, 10, 15}, {"0002-berg.jpg", TLine::New, 0, 10, 15, TLine::Earlier}},
     2},
};

class SenderSameBytesTest : public TransferTest, public ::testing::WithParamInterface<std::tuple<char, int>>
{
protected:
    char Transport() const { return std::get<0>(GetParam()); }
    const TCase &Case() const { return kCases[std::get<1>(GetParam())]; }

    std::unique_ptr<TAuftragSender> NewSender() { return TransferTest::NewSender(Transport()); }

    // The image files the lab's journal shows as arrived whole.
    QStringList Received() const
    {
        QStringList names;
        if (Transport() == 'F') {
            for (const QJsonObject &e : FtpJournal(QStringLiteral("FTP-RECEIVED")))
                if (e.value("status").toString() == QLatin1String("complete"))
                    names << e.value("path").toString();
        } else {
            for (const QJsonObject &e : Journal(QStringLiteral("upload"))) {
                const QJsonObject stored = e.value("stored").toObject();
                if (!stored.isEmpty())
                    names << stored.value("name").toString();
            }
        }
        return names;
    }
};

// The file names the description gives its picture lines, in order.
QStringList DescribedFiles(const QString &dsc)
{
    QFile f(dsc);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression line(QStringLiteral("^\\d+, \\S+ .*EUR *[0-9.]+, (\\S.*)$"));
    QStringList names;
    for (const QString &text : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

TEST_P(SenderSameBytesTest, EveryLineReachesTheLabWithItsPicture)
{
    const TCase &c = Case();
    const QString dir = workDir() + QStringLiteral("/images/");
    std::vector<TAuftragPositionBild *> lines;
    for (const TLine &l : c.lines) {
        const QString path = dir + QString::fromUtf8(l.name);
        if (l.file == TLine::New) {
            WriteJpeg(path, 400, 300, m_seed++);
        } else if (l.file == TLine::Copy) {
            ASSERT_TRUE(QFile::copy(lines[size_t(l.of)]->GetFileName(), path));
        }
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(FixtureKatalog()->FindArtikel("110"));
        line->Anzahl = 1;
        line->Preis = 0.30;
        line->Directory = dir;
        line->Filename = QString::fromUtf8(l.name);
        line->Breite = l.breite;
        line->Hoehe = l.hoehe;
        if (l.sum == TLine::Own)
            line->CalcMd5();
        else if (l.sum == TLine::Earlier)
            line->Checksum = lines[size_t(l.of)]->Checksum;
        lines.push_back(m_auftrag->AddPosition(std::move(line)));
    }
    if (std::string(c.title) == "StaleChecksumSendsItsOwnFile") // a larger picture since the checksum was taken
        WriteJpeg(lines[1]->GetFileName(), 800, 600, m_seed++);

    auto sender = NewSender();
    RunSender(*sender);
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    const QString nr = sender->AuftragNr();

    const QStringList described = DescribedFiles(labFile(nr, nr + QStringLiteral(".dsc")));
    ASSERT_EQ(described.size(), qsizetype(lines.size())) << described.join(u'|').toStdString();
    const QStringList received = Received();
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString &name = described[qsizetype(i)];
        EXPECT_TRUE(received.contains(name)) << "line " << i << ": " << name.toStdString() << " not among "
                                             << received.join(u' ').toStdString();
        EXPECT_TRUE(SameFile(labFile(nr, name), lines[i]->GetFileName()))
            << "line " << i << ": " << name.toStdString() << " holds another picture";
    }
    EXPECT_EQ(QSet<QString>(described.begin(), described.end()).size(), c.uploads) << described.join(u'|').toStdString();
    EXPECT_EQ(labFiles(nr).size(), c.uploads + 2) << labFiles(nr).join(u'|').toStdString(); // + description, statistics
}

INSTANTIATE_TEST_SUITE_P(Transports, SenderSameBytesTest,
                         ::testing::Combine(::testing::Values('F', 'H'),
                                            ::testing::Range(0, int(std::size(kCases)))),
                         [](const ::testing::TestParamInfo<std::tuple<char, int>> &info) {
                             return std::string(std::get<0>(info.param) == 'F' ? "Ftp_" : "Http_")
                                 + kCases[std::get<1>(info.param)].title;
                         });

} // namespace

} // namespace tst_sender_samebytes
