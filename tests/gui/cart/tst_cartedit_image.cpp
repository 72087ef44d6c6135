// Editing a tile's image: the customer's file is never written, the edited
// copy gets its unique name and is complete before the line points at it, a
// second edit replaces the first copy, and a failed save loses nothing.
#include "gui/cart/striptaps.h"
#include "business/catalogue_fixture.h"
#include "gui/imaging/imagingfixture.h"
#include "support/imagingtools.h"
#include "support/testsupport.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace tst_cartedit_image {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QByteArray Hash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

class CartEditImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_guard = std::make_unique<KatalogGuard>(FixtureKatalog());
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            m_messages << t;
            return int(mrOk);
        });
        m_page = std::make_unique<TFraAuftragTask>();
        m_strip = new TImageListView(m_page.get());
        m_strip->setObjectName("sbPreview");
        m_controller = std::make_unique<TFraAuftragWarenkorbController>(m_page.get());
        m_controller->connectToUiElements();
        m_controller->SetAuftrag(&m_order);
        m_controller->TempDirectory = m_dir.file("temp");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        QDir().mkpath(m_dir.file("medium"));
        m_original = m_dir.file("medium/IMG_0001.jpg");
        image.save(m_original, "JPEG");
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(FixtureKatalog()->FindArtikel("110"));
        line->Anzahl = 1;
        line->Directory = m_dir.file("medium");
        line->Filename = "IMG_0001.jpg";
        m_line = m_order.AddPosition(std::move(line));
        m_controller->Rebuild();
        m_tile = StripTile(m_strip, 0);
        TFraAuftragWarenkorbController::SetImageEditor([this](const QString &file, const TArtikel &) {
            m_edited << file;
            if (m_whileOpen)
                m_whileOpen();
            TImageEditResult r;
            r.ok = m_ok;
            r.effects = m_effects;
            if (m_decode) {
                // As the editor does: the file decoded by the image library, then changed.
                r.image = ImageLibrary::TDecodedImage::Read(file);
                r.image.Crop(QRect(10, 10, 200, 100));
                r.image.Rotate90();
            } else if (!m_broken) {
                QImage image = m_result;
                if (image.isNull()) {
                    image = QImage(32, 24, QImage::Format_RGB32);
                    image.fill(Qt::blue);
                }
                r.image = ImageLibrary::TDecodedImage::FromImage(image, TImageFormat::Jpeg);
            }
            return r;
        });
    }
    void TearDown() override
    {
        TFraAuftragWarenkorbController::SetImageEditor(nullptr);
        TFraAuftragWarenkorbController::SetImageViewer(nullptr);
        SetMessageDlgHandler(nullptr);
    }

    ScratchDir m_dir;
    QString m_original;
    std::unique_ptr<KatalogGuard> m_guard;
    QStringList m_messages;
    QStringList m_edited;
    bool m_ok = true;
    bool m_effects = false;
    bool m_broken = false;
    bool m_decode = false;
    std::function<void()> m_whileOpen; // what happens while the editor is open
    QImage m_result;
    void SetImageEditorResult(const QImage &image) { m_result = image; }
    static QImage NoiseImage(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.setPixel(x, y, 0xff000000u | (seed >> 8));
            }
        return image;
    }
    TAuftrag m_order;
    TAuftragPositionBild *m_line = nullptr;
    std::unique_ptr<TFraAuftragTask> m_page;
    TImageListView *m_strip = nullptr;
    TFraAuftragPosition *m_tile = nullptr;
    std::unique_ptr<TFraAuftragWarenkorbController> m_controller;
};

TEST_F(CartEditImage, EditsGoToTheStationsOwnCopy)
{
    const QByteArray before = Hash(m_original);
    m_ok = false;
    m_controller->EditPosition(m_tile); // cancelled: nothing changes
    EXPECT_EQ(m_line->Filename, "IMG_0001.jpg");

    m_ok = true;
    m_controller->EditPosition(m_tile);
    EXPECT_EQ(Hash(m_original), before); // the customer's file is untouched
    EXPECT_EQ(m_line->Directory, m_dir.file("temp"));
    EXPECT_EQ(m_line->Filename, "1-IMG_0001 - Ausschnitt.jpg");
    EXPECT_EQ(m_line->CopyState, TAuftragPositionBild::CopyCreated);
    EXPECT_EQ(QImage(m_line->GetFileName()).size(), QSize(32, 24));
    EXPECT_EQ(m_line->Checksum.size(), 32);

    // A second edit with an effect replaces the first copy.
    const QString first = m_line->GetFileName();
    m_effects = true;
    m_controller->EditPosition(m_tile);
    EXPECT_EQ(m_line->Filename, "1-IMG_0001 - Ausschnitt NC.jpg");
    EXPECT_FALSE(QFile::exists(first));
    // ... and a third without one keeps " NC" and the same name.
    m_effects = false;
    m_controller->EditPosition(m_tile);
    EXPECT_EQ(m_line->Filename, "1-IMG_0001 - Ausschnitt NC.jpg");
    EXPECT_TRUE(QFile::exists(m_line->GetFileName()));
    EXPECT_EQ(QDir(m_dir.file("temp")).entryList(QDir::Files).size(), 1);
}

// The strip lets the tile go while the editor is open (its line left the
// order): the edit is not saved anywhere and nothing reads the freed tile.
TEST_F(CartEditImage, ATileThatWentWhileTheEditorWasOpenSavesNothing)
{
    m_whileOpen = [this] {
        m_order.RemovePosition(m_line);
        m_controller->Rebuild();
    };
    m_controller->EditPosition(m_tile);
    EXPECT_EQ(m_strip->ItemCount(), 0);
    EXPECT_TRUE(QDir(m_dir.file("temp")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(m_original));
}

TEST_F(CartEditImage, AFailedSaveLosesNothing)
{
    m_controller->EditPosition(m_tile);
    const QString copy = m_line->GetFileName();
    const QByteArray copyHash = Hash(copy);
    m_broken = true;
    EXPECT_THROW(m_controller->EditPosition(m_tile), EInOutError);
    EXPECT_EQ(m_line->GetFileName(), copy);
    EXPECT_EQ(Hash(copy), copyHash);
    EXPECT_EQ(QDir(m_dir.file("temp")).entryList(QDir::Files).size(), 1); // no half file left
}

TEST_F(CartEditImage, SystemLinesAreShownNotEdited)
{
    m_line->SystemPosition = true;
    EXPECT_THROW(m_controller->EditPosition(m_tile), EAbort);
    EXPECT_EQ(m_messages.last(), "Systemartikel können nicht bearbeitet werden.");
    QStringList viewed;
    TFraAuftragWarenkorbController::SetImageViewer([&](const QString &file) { viewed << file; });
    // A double tap on the tile shows the picture.
    DoubleTapStripTile(m_strip, 0);
    EXPECT_EQ(viewed, QStringList{m_original});
    EXPECT_TRUE(m_edited.isEmpty());
}

// With a station's settings: the copy is written at the quality they give for
// its kind, and the customer's file stays byte for byte what it was.
TEST_F(CartEditImage, TheCopyHasTheSettingsQualityAndTheCustomersFileStays)
{
    ImagingStation station;
    TApplicationSettings::Instance().SystemSettings().QualityFactors = {QStringLiteral("jpg=77")};
    const QString reference = m_dir.file("reference.jpg");
    ASSERT_TRUE(QFile::copy(m_original, reference));
    m_controller->EditPosition(m_tile);
    ASSERT_EQ(m_line->CopyState, TAuftragPositionBild::CopyCreated);
    int cmpExit = -1;
    RunTool(QStringLiteral("/usr/bin/cmp"), {m_original, reference}, &cmpExit);
    EXPECT_EQ(cmpExit, 0);
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%Q"), m_line->GetFileName()}).trimmed(), "77");
}

// The copy of a camera picture keeps what the camera wrote besides the pixels:
// its EXIF tags and its colour profile, as exiv2 and identify read them.
TEST_F(CartEditImage, TheCopyKeepsTheCamerasExifAndTheColourProfile)
{
    ImagingStation station;
    TApplicationSettings::Instance().SystemSettings().QualityFactors = {QStringLiteral("jpg=77")};
    MakePhoto(m_original, 400, 300);
    const QByteArray originalHash = Hash(m_original);
    m_decode = true;
    m_controller->EditPosition(m_tile);
    ASSERT_EQ(m_line->CopyState, TAuftragPositionBild::CopyCreated);
    const QString copy = m_line->GetFileName();
    EXPECT_EQ(Hash(m_original), originalHash);
    EXPECT_EQ(IdentifySize(copy), QStringLiteral("100x200"));
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%Q"), copy}).trimmed(), "77");
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), copy}).trimmed(), "sRGB");
    const QString tags = QString::fromUtf8(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pt"), copy}));
    EXPECT_TRUE(tags.contains(QStringLiteral("Pelvaro Optics"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("Probe 7")));
    EXPECT_TRUE(tags.contains(QStringLiteral("2026:03:04 05:06:07")));
}

// The disk refuses the new copy half-way (a file-size limit): the line, its
// earlier copy and the folder stay as they were. The limit holds for a whole
// process, so the test runs again, alone, in a new process of this program
// that sets it; nothing else of the test run is limited.
TEST_F(CartEditImage, ASaveCutShortByTheFileSizeLimitLosesNothing)
{
    const char *const limited = "PELVARO_TEST_FILE_SIZE_LIMIT";
    if (!qEnvironmentVariableIsSet(limited)) {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(limited), QStringLiteral("16384"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                              QLatin1String(test->name()))});
        ASSERT_TRUE(run.waitForFinished(-1));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(run.exitCode(), 0) << output.constData();
        return;
    }

    m_controller->EditPosition(m_tile);
    const QString copy = m_line->GetFileName();
    const QByteArray copyHash = Hash(copy);
    const QByteArray originalHash = Hash(m_original);
    const QString folder = m_line->Directory;
    // The next edit hands back a picture whose JPEG is far above the limit.
    SetImageEditorResult(NoiseImage(800, 600));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = qEnvironmentVariableIntValue(limited);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        m_controller->EditPosition(m_tile);
        ADD_FAILURE() << "the save went through in spite of the limit";
    } catch (const EInOutError &) {
        EXPECT_EQ(m_line->GetFileName(), copy) << "the line moved";
    }
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(Hash(copy), copyHash);
    EXPECT_EQ(Hash(m_original), originalHash);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(copy).fileName()});
}

} // namespace

}  // namespace tst_cartedit_image
