// The sender's pieces without the network: upload files of an order, resize
// rule and safe names, reply test, forecast, checkpoints and the optimiser.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "business/transfer/uauftraguploadvorhersage.h"
#include "business/transfer/uxmltools.h"
#include "system/image/uimagelibrary.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>

namespace tst_sender_units {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Runs ImageMagick's identify on one file and returns what it prints for the format, without the
// trailing newline. It waits without a time limit. If the tool cannot be started the result is an
// empty string, so a comparison with an expected size or format fails instead of being skipped.
QString Identify(const QString &format, const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, file});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

using SenderUnitsTest = TransferTest;

// Lines that show the same image are gathered into one upload file, whose size has to serve all of
// them. Width is the short side and Height the long one, so an article of 15x10 asks for 10x15.
TEST_F(SenderUnitsTest, UploadFilesShareAnImageAndTakeTheLargerSideOfEachLine)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, int>> sizes;  // lines of one image
        int width, height;
    };
    // The two sides are maximised separately: 20x20 and 10x30 give 20x30, a size that neither line
    // has. One line of 0x0 makes the whole file 0x0, wherever it stands among the lines.
    const Case cases[] = {
        {"same image 10x15 and 13x18", {{10, 15}, {13, 18}}, 13, 18},
        {"20x20 and 10x30", {{20, 20}, {10, 30}}, 20, 30},
        {"landscape article", {{15, 10}}, 10, 15},
        {"a line without size first", {{0, 0}, {13, 18}}, 0, 0},
        {"a line without size last", {{13, 18}, {0, 0}}, 0, 0},
    };
    for (const Case &c : cases) {
        // Each case starts with a new order; pictures left from the case before would add files
        // and break the count of one.
        m_auftrag = std::make_unique<TAuftrag>();
        TAuftragPositionBild *first = AddBild(QStringLiteral("0001-a.jpg"), 40, 30, c.sizes[0].first, c.sizes[0].second);
        for (std::size_t i = 1; i < c.sizes.size(); ++i)
            AddBildFor(first, c.sizes[i].first, c.sizes[i].second);
        const auto files = TAuftragSender::BuildUploadPositions(*m_auftrag);
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0]->Width, c.width) << c.name;
        EXPECT_EQ(files[0]->Height, c.height) << c.name;
        EXPECT_EQ(files[0]->Positionen().size(), c.sizes.size()) << c.name;
    }
}

// The number is the file's place in the list, from 1. It replaces whatever stands before the first
// dash, so "0007-" becomes "1-" and "x-" becomes "3-". A name without a dash gets the number put
// straight in front: "2Groesse_1.jpg". CR and LF turn into one underscore each.
TEST_F(SenderUnitsTest, UploadNamesAreNumberedAndSpelledSafely)
{
    TAuftragPositionBild *a = AddBild(QStringLiteral("0007-Strand am Meer.jpg"));
    AddBild(QStringLiteral("Größe 1.jpg"));
    AddBild(QStringLiteral("x-Bad\r\nNameé.jpg"));
    TAuftragPositionBild *system = AddBildFor(a, 10, 15);
    // This line shows the same image as the first one and would share its file if it were not
    // flagged. The flag has to be set before the files are built.
    system->SystemPosition = true;
    const auto files = TAuftragSender::BuildUploadPositions(*m_auftrag);
    ASSERT_EQ(files.size(), 4u) << "a system line gets a file of its own";
    EXPECT_EQ(files[0]->TargetName, "1-Strand_am_Meer.jpg");
    EXPECT_EQ(files[1]->TargetName, "2Groesse_1.jpg");
    EXPECT_EQ(files[2]->TargetName, "3-Bad__Name_.jpg");
    EXPECT_EQ(files[3]->TargetName, "4-Strand_am_Meer.jpg");
    EXPECT_EQ(files[0]->FileSize, QFileInfo(a->GetFileName()).size());
}

TEST(SenderRules, ResizeKeepsThePrintSizeCovered)
{
    struct Case
    {
        int w, h, cmW, cmH;
        int newW, newH;  // 0: no resize
    };
    // At 300 dpi 10 cm are 10 / 2.54 * 300 = 1181 pixels and 15 cm are 1772; for a landscape
    // picture the target is turned. If both sides are larger than the target, the milder factor
    // wins: 2000x3500 shrinks by 1181/2000, not 1772/3500, and becomes 1181x2067. If one side is
    // already below its target, the other side sets the factor: 1000x3000 shrinks by 1772/3000 to
    // 591x1772.
    const Case cases[] = {
        {2000, 3000, 10, 15, 1181, 1772},
        {3000, 2000, 10, 15, 1772, 1181},
        {1000, 3000, 10, 15, 591, 1772},
        {1500, 1600, 10, 15, 1181, 1260},
        {2000, 3500, 10, 15, 1181, 2067},
        {1181, 1772, 10, 15, 0, 0},
        {800, 600, 10, 15, 0, 0},
    };
    for (const Case &c : cases) {
        const auto size = TAuftragSenderImageOptimizerThread::ComputeResize(QSize(c.w, c.h), c.cmW, c.cmH, 300);
        // A picture that has the target size exactly, or is smaller on both sides, yields no value
        // at all, not its own size; nothing is ever enlarged in these cases.
        if (c.newW == 0) {
            EXPECT_FALSE(size.has_value()) << c.w << "x" << c.h;
        } else {
            ASSERT_TRUE(size.has_value()) << c.w << "x" << c.h;
            EXPECT_EQ(size->width(), c.newW) << c.w << "x" << c.h;
            EXPECT_EQ(size->height(), c.newH) << c.w << "x" << c.h;
        }
    }
}

TEST(SenderRules, SafeNamesAndReplyStatus)
{
    // Umlauts and ß become two letters, while other characters outside the plain letters, digits,
    // dot, dash and underscore become one underscore each. Dots stay, so "a/../b" loses its
    // slashes but keeps the two dots.
    EXPECT_EQ(TAuftragSenderImageOptimizerThread::SafeName(QStringLiteral("Größe 1.jpg")), "Groesse_1.jpg");
    EXPECT_EQ(TAuftragSenderImageOptimizerThread::SafeName(QStringLiteral("ÄÖÜäöüß'é-_.JPG")), "AeOeUeaeoeuess__-_.JPG");
    EXPECT_EQ(TAuftragSenderImageOptimizerThread::SafeName(QStringLiteral("a/../b\r\n")), "a_.._b__");

    struct Case
    {
        const char *reply;
        bool ok;
    };
    // The status element counts as a direct child of the root, in either case of letters. An OK in
    // another element or one level deeper does not count, and a reply that is empty or not
    // well-formed XML is a plain false.
    const Case cases[] = {
        {"<r><status>OK</status></r>", true},
        {"<r><status>ok</status><data>x</data></r>", true},
        {"<r><status>FAILED</status></r>", false},
        {"<r><data>OK</data></r>", false},
        {"<r><x><status>OK</status></x></r>", false},
        {"<html><body>OK", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TXmlTools::IsStatusOk(QByteArray(c.reply)), c.ok) << c.reply;
}

TEST_F(SenderUnitsTest, ForecastUsesTheLabsTableOnlyWhereItSavesAndWhenOptimising)
{
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    TAuftragPositionBild *line = AddBild(QStringLiteral("IMG.JPEG"), 600, 400);
    {
        // pad the file to 4,000,000 bytes (3906 KB)
        QFile f(line->GetFileName());
        // Append keeps the picture at the front of the file, and the zero bytes go behind it. The
        // sizes are in KB rounded down: 4,000,000 / 1024 = 3906.25, hence 3906.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(4000000 - int(f.size()), '\0'));
    }
    // The QFile above is closed at the end of its block, so the padding is on disk before the
    // upload files are built.
    const auto files = TAuftragSender::BuildUploadPositions(*m_auftrag);
    struct Case
    {
        bool optimise;
        const char *table;
        std::int64_t estimate;
    };
    // A table entry is keyed by print size and extension, and "jpg" also matches IMG.JPEG. Its
    // value replaces the real size if optimising is on, the key fits and the value is smaller: 900
    // is taken, 5000 is not, and 13x18 does not fit this line.
    const Case cases[] = {
        {true, "10x15.jpg=900", 900},
        {true, "10x15.jpg=5000", 3906},
        {false, "10x15.jpg=900", 3906},
        {true, "13x18.jpg=900", 3906},
    };
    for (const Case &c : cases) {
        // The same upload files serve all cases, so both settings must take effect when Calculate
        // runs, not when the files are built.
        internet.ImageUploadOptimization = c.optimise;
        system.TransferSizes = QStringList{QString::fromLatin1(c.table)};
        TAuftragUploadVorhersage v;
        // The second argument is the index of the last file already sent, with -1 for none. With 0
        // the only file counts as sent, at its full 3906 KB even where the estimate was 900.
        v.Calculate(files, -1);
        EXPECT_EQ(v.Estimated, c.estimate) << c.table << " optimise " << c.optimise;
        EXPECT_EQ(v.Sent, 0);
        EXPECT_EQ(v.Source, 3906);
        v.Calculate(files, 0);
        EXPECT_EQ(v.Sent, 3906);
    }
}

TEST(SenderRules, CheckpointsReadBackAndBrokenOnesAreRefused)
{
    TAuftragSenderCheckpoint cp;
    cp.Stage = TAuftragSenderCheckpoint::stFileSent;
    cp.AuftragNr = QStringLiteral("123456");
    cp.AuftragServerId = 1;
    cp.AuftragServerHost = QStringLiteral("127.0.0.1:8080");
    cp.UploadServerId = 2;
    cp.UploadServerHost = QStringLiteral("https://lab.example");
    cp.UploadServerFtpPort = 2121;
    cp.Transport = 'F';
    cp.LastIndex = 0;
    cp.GutscheinUsed = true;
    // The ampersand and the angle brackets have to survive the XML escaping, and the size of -1
    // has to come back as well.
    cp.Files = {{QStringLiteral("1-a & b.jpg"), QStringLiteral("/w/<x>"), QStringLiteral("a.jpg"), 1234},
                {QStringLiteral("2-c.jpg"), QStringLiteral("/w"), QStringLiteral("c.jpg"), -1}};
    const TAuftragSenderCheckpoint back = TAuftragSenderCheckpoint::FromXml(cp.ToXml());
    // Comparing the written XML covers every field that ToXml writes, but would not notice one
    // that it leaves out; the checks below therefore read some fields directly.
    EXPECT_EQ(back.ToXml(), cp.ToXml());
    EXPECT_EQ(back.Files[0].TargetName, "1-a & b.jpg");
    EXPECT_EQ(back.Files[0].Size, 1234);
    EXPECT_EQ(back.UploadServerFtpPort, 2121);

    EXPECT_THROW(TAuftragSenderCheckpoint::FromXml("<sendercheckpoint stage=\"1\""), Exception);
    EXPECT_THROW(TAuftragSenderCheckpoint::FromXml("<other/>"), Exception);
    // a finish asked for and not heard reads back as such; no stage beyond it
    EXPECT_EQ(TAuftragSenderCheckpoint::FromXml("<sendercheckpoint stage=\"4\" ordernr=\"1\"/>").Stage,
              TAuftragSenderCheckpoint::stFinishing);
    EXPECT_THROW(TAuftragSenderCheckpoint::FromXml("<sendercheckpoint stage=\"5\" ordernr=\"1\"/>"), Exception);
    // The document lists no files, so a last index of 3 points beyond the list.
    EXPECT_THROW(TAuftragSenderCheckpoint::FromXml("<sendercheckpoint stage=\"1\" ordernr=\"1\" lastindex=\"3\"/>"),
                 Exception);
}

class OptimizerTest : public TransferTest
{
protected:
    // Builds an upload file by hand, without BuildUploadPositions, so a test can choose pixels and
    // print size freely. The caller owns it and must keep it alive while the optimiser works,
    // because that takes it by reference and writes the new folder and names into it.
    std::unique_ptr<TAuftragUploadPosition> Position(const QString &name, int w, int h, int cmW = 10, int cmH = 15)
    {
        TAuftragPositionBild *line = AddBild(name, w, h, cmW, cmH);
        auto p = std::make_unique<TAuftragUploadPosition>();
        p->Directory = line->Directory;
        p->FileName = line->Filename;
        p->TargetName = QStringLiteral("1-") + line->Filename;
        p->Width = cmW;
        p->Height = cmH;
        p->AddBildPosition(line);
        return p;
    }
    // A folder apart from the sources, so that a result never lands on the working copy it was
    // made from.
    QString Out() const { return workDir() + QStringLiteral("/out"); }
};

TEST_F(OptimizerTest, ShrinksIntoAFileOfItsOwnAndASecondPassGivesTheSameFile)
{
    auto p = Position(QStringLiteral("Größe 1.jpg"), 2000, 3500);
    // The path has to be taken before Execute; afterwards GetLocalFileName names the prepared
    // file.
    const QString source = p->GetLocalFileName();
    const QByteArray sourceBytes = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    TAuftragSenderImageOptimizerThread first(*p, Out());
    first.Optimize = true;
    // Execute is called directly, not through a started thread, so the result and the error state
    // can be read as soon as it returns.
    first.Execute();
    ASSERT_FALSE(first.Failed()) << first.ErrorText().toStdString();
    EXPECT_EQ(p->FileName, "Groesse_1.jpg");
    EXPECT_EQ(p->TargetName, "1-Groesse_1.jpg");
    EXPECT_EQ(Identify("%wx%h %m", p->GetLocalFileName()), "1181x2067 JPEG");
    QFile s(source);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), sourceBytes) << "the working copy stays untouched";
    // These bytes must be read now, because the second pass writes to the same name in the same
    // folder.
    const QByteArray once = [&] { QFile f(p->GetLocalFileName()); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    // a continued sender prepares the same upload file again, from the source
    auto again = Position(QStringLiteral("Größe 1.jpg"), 10, 10);  // (only to get a line)
    // The new line comes with a 10x10 picture. The position is therefore pointed back at the first
    // source, and that file is written again from the saved bytes, so both passes start from the
    // same 2000x3500 picture.
    again->Directory = QFileInfo(source).absolutePath() + QLatin1Char('/');
    again->FileName = QStringLiteral("Größe 1.jpg");
    QFile::remove(source);
    QFile restore(source);
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
    restore.write(sourceBytes);
    // Closing flushes the bytes to disk before the second pass reads them.
    restore.close();
    TAuftragSenderImageOptimizerThread second(*again, Out());
    second.Optimize = true;
    second.Execute();
    ASSERT_FALSE(second.Failed()) << second.ErrorText().toStdString();
    QFile twice(again->GetLocalFileName());
    ASSERT_TRUE(twice.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so the encoding itself has to be repeatable; equal
    // dimensions would not be enough.
    EXPECT_EQ(twice.readAll(), once);
}

TEST_F(OptimizerTest, WithoutOptimisingOnlyTheNameIsMadeSafe)
{
    // At 2000x3000 the picture is above the 1181x1772 of its print size, so it would be shrunk if
    // Optimize were set. Here it stays unset.
    auto p = Position(QStringLiteral("Größe 1.jpg"), 2000, 3000);
    const QString source = p->GetLocalFileName();
    TAuftragSenderImageOptimizerThread t(*p, Out());
    t.Execute();
    ASSERT_FALSE(t.Failed()) << t.ErrorText().toStdString();
    EXPECT_EQ(p->GetLocalFileName(), Out() + "/Groesse_1.jpg");
    EXPECT_TRUE(SameFile(p->GetLocalFileName(), source));
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(OptimizerTest, AdobeRgbIsConvertedToSrgbAlsoWhenNoResizeIsNeeded)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        GTEST_SKIP() << "ImageMagick's convert is missing";
    }
    QFile::copy(QStringLiteral("/usr/share/color/icc/sRGB.icc"), m_station->programDir() + QStringLiteral("/sRGB.ICM"));
    TApplicationSettings::Instance().UserSettings().AdobeRgb.HasTested = true;
    TApplicationSettings::Instance().UserSettings().AdobeRgb.Passed = true;
    // 600x400 lies below the target on both sides, which leaves the colour profile as the reason
    // to touch the picture.
    auto p = Position(QStringLiteral("adobe.jpg"), 600, 400);
    const QString source = p->GetLocalFileName();
    QProcess convert;
    convert.start(QStringLiteral("convert"), {source, QStringLiteral("-profile"),
                                               QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"), source});
    ASSERT_TRUE(convert.waitForFinished(-1));
    ASSERT_EQ(convert.exitCode(), 0);
    // Confirms that the source really carries the Adobe profile; otherwise the sRGB check below
    // could pass without any conversion.
    ASSERT_TRUE(Identify("%[icc:description]", source).contains("Adobe RGB (1998)")) << "fixture";
    TAuftragSenderImageOptimizerThread t(*p, Out());
    t.Optimize = true;
    t.Execute();
    ASSERT_FALSE(t.Failed()) << t.ErrorText().toStdString();
    EXPECT_EQ(p->GetLocalFileName(), Out() + "/adobe.jpg");
    EXPECT_TRUE(Identify("%[icc:description]", p->GetLocalFileName()).contains("sRGB"));
    EXPECT_EQ(Identify("%wx%h", p->GetLocalFileName()), "600x400");
}

// The constructor itself refuses, before any file is touched. BuildUploadPositions puts the
// smaller side into Width, so the test has to swap the sides by hand to get here.
TEST_F(OptimizerTest, LandscapeTargetsAreRefused)
{
    auto p = Position(QStringLiteral("a.jpg"), 60, 40);
    p->Width = 15;
    p->Height = 10;
    try {
        TAuftragSenderImageOptimizerThread t(*p, Out());
        FAIL() << "created";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Width may not be greater than height");
    }
}

TEST_F(OptimizerTest, Jpeg2000ForTheLab)
{
    TApplicationSettings::Instance().SystemSettings().Jpeg2000Upload = true;
    struct Case
    {
        const char *name;
        bool produktLinie;
        const char *source, *fileName, *targetName, *format;
    };
    // JPEG 2000 needs both the lab's setting and a product line on the picture. The new extension
    // has to appear in the local name and in the target name alike, and 300x450 is small enough to
    // keep its size.
    const Case cases[] = {
        {"product-line picture", true, "a b.jpg", "a_b.jp2", "1-a_b.jp2", "JP2"},
        {"picture without product line stays JPEG", false, "c d.jpg", "c_d.jpg", "1-c_d.jpg", "JPEG"},
    };
    for (const Case &c : cases) {
        auto p = Position(QString::fromUtf8(c.source), 300, 450);
        // The line from the fixture is given an empty product line here, which makes the second
        // case fall back to JPEG although the setting stays on.
        if (!c.produktLinie)
            p->Positionen().front()->SetProduktLinie(TProduktLinie());
        TAuftragSenderImageOptimizerThread t(*p, Out());
        t.Optimize = true;
        t.Execute();
        ASSERT_FALSE(t.Failed()) << c.name << ": " << t.ErrorText().toStdString();
        EXPECT_EQ(p->FileName, c.fileName) << c.name;
        EXPECT_EQ(p->TargetName, c.targetName) << c.name;
        EXPECT_EQ(Identify("%wx%h %m", p->GetLocalFileName()), QStringLiteral("300x450 ") + c.format) << c.name;
    }
}

} // namespace

}  // namespace tst_sender_units
