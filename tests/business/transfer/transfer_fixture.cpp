/*
 * Prepares an order, its settings and a running lab for a test, runs a sender on that order and
 * reads back what the lab heard and stored. The lab process and its keys are shared by a whole
 * suite, while station, settings, catalogue and order are built by SetUp and taken down in reverse
 * by TearDown. A test adds lines with AddBild, gets a sender from NewSender and passes it to
 * RunSender, which records statuses and checkpoints. The journal and file helpers then ask the
 * lab, so a result can be judged by what arrived there.
 */
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"
#include "system/image/uimagelibrary.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

namespace pelvaro::test {

LabProcess *TransferTest::s_lab = nullptr;

namespace {
// The keys the lab checks the station's requests with (the tests' keys).
std::unique_ptr<TestKeys> s_keys;
} // namespace

// Red and green are gradients and blue is seeded noise, so the same seed and size give the same
// picture. ASSERT_TRUE leaves just this function when saving fails; the calling test goes on.
void WriteJpeg(const QString &path, int width, int height, int seed, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The last pixel of a row 400 wide gets 399 * 255 / 400 = 254, so the gradients stay
        // inside a colour byte.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / width, (y * 255) / height, int(random.bounded(256)));
    }
    // QImage::save does not create missing directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "JPEG", quality)) << path.toStdString();
}

void TransferTest::SetUpTestSuite()
{
    // The keys come before the lab, which is started with the path of their file, and are released
    // after it in TearDownTestSuite.
    s_keys = std::make_unique<TestKeys>();
    LabOptions options;
    options.servers = 3;
    options.keysFile = s_keys->path();
    s_lab = new LabProcess(options);
    s_lab->start();
}

void TransferTest::TearDownTestSuite()
{
    delete s_lab;
    s_lab = nullptr;
    s_keys.reset();
}

void TransferTest::SetUp()
{
    // the lab keeps the files of earlier tests: every test gets order numbers of
    // its own, as a real lab never gives a number twice
    static int s_tests = 0;
    // Blocks of 1000 numbers: the first SetUp starts at 100001, the second at 101001. A test that
    // calls SetUp again for its cases uses up one block per call.
    const int next = 100001 + 1000 * s_tests++;
    // The lab outlives the single test, so values that tests change through control() are sent
    // again here as null, empty or false.
    s_lab->control({{"reset", true}, {"order", QJsonObject{{"reset", true}, {"next", next}}},
                    {"upload", QJsonObject{{"status", QJsonValue()}}},
                    {"prepareftp", QJsonObject{{"status", QJsonValue()}, {"omit", QJsonArray()}}},
                    {"card", QJsonObject{{"reference", QJsonValue()}, {"omit", QJsonArray()}, {"upper", false}}}});
    m_station = std::make_unique<TestStation>();
    m_station->putDemo();
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    TApplicationSettings &settings = TApplicationSettings::Instance();
    settings.UserSettings().Haendler().Id = 42;
    TSystemSettings &system = settings.SystemSettings();
    system.HttpTimeout = 3000;
    system.Jpeg2000Upload = false;
    TSystemSettingsUrls &urls = system.Urls();
    urls.Order = s_lab->routePath("order");
    urls.Check = s_lab->routePath("check");
    urls.Upload = s_lab->routePath("upload");
    urls.PrepareFtp = s_lab->routePath("prepareftp");
    urls.Card = s_lab->routePath("card");
    urls.Bon = s_lab->routePath("bon");
    // Three lab servers run but two are configured; a test that wants the third calls
    // UseServers(3).
    UseServers(2);
    TInternetUserSettings &internet = settings.UserSettings().Internet();
    internet.Protocol = ipFtp;
    internet.PassiveFtp = true;
    internet.FtpProxyActive = false;
    internet.HttpProxyActive = false;
    internet.ImageUploadOptimization = false;
    internet.UploadVerification = 2;
    m_katalog = std::make_unique<KatalogGuard>(FixtureKatalog());
    m_auftrag = std::make_unique<TAuftrag>();
}

void TransferTest::TearDown()
{
    // The order goes before the catalogue its lines took their article from.
    m_auftrag.reset();
    m_katalog.reset();
    // A test's random source may refer to its local variables, which are gone by now.
    Services::SetRandomSource(nullptr);
    TApplicationSettings::FreeInstance();
    m_station.reset();
}

void TransferTest::UseServers(int n)
{
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    system.Servers.clear();
    // Lab servers count from 0 and settings ids from 1: host(0) becomes Id 1. The entries share
    // one FTP port.
    for (int i = 0; i < n; ++i) {
        TSystemSettingsServer server;
        server.Host = s_lab->host(i);
        server.Id = i + 1;
        server.FtpPort = s_lab->ftpPort();
        system.Servers.push_back(server);
    }
}

QString TransferTest::workDir() const
{
    return m_station->home() + QStringLiteral("/work");
}

TAuftragPositionBild *TransferTest::AddBild(const QString &name, int width, int height, int breite, int hoehe)
{
    const QString dir = workDir() + QStringLiteral("/images");
    // The seed moves on with each picture, so two files of equal size still differ in content and
    // checksum.
    WriteJpeg(dir + QLatin1Char('/') + name, width, height, m_seed++);
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(FixtureKatalog()->FindArtikel("110"));
    line->Anzahl = 1;
    line->Preis = 0.30;
    line->Directory = dir + QLatin1Char('/');
    line->Filename = name;
    line->Breite = breite;
    line->Hoehe = hoehe;
    // Needs Directory and Filename, so it comes after them.
    line->CalcMd5();
    return m_auftrag->AddPosition(std::move(line));
}

TAuftragPositionBild *TransferTest::AddBildFor(const TAuftragPositionBild *other, int breite, int hoehe)
{
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(FixtureKatalog()->FindArtikel("110"));
    line->Anzahl = 2;
    line->Preis = 0.30;
    line->Directory = other->Directory;
    line->Filename = other->Filename;
    line->Breite = breite;
    line->Hoehe = hoehe;
    // Taken over instead of computed, so both lines carry one checksum for the same file.
    line->Checksum = other->Checksum;
    return m_auftrag->AddPosition(std::move(line));
}

std::unique_ptr<TAuftragSender> TransferTest::NewSender(char transport)
{
    if (transport == 'F')
        return std::make_unique<TAuftragFtpSender>(*m_auftrag);
    // SetUp chose ipFtp; this change stays in the settings until the next SetUp.
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipHttp;
    return std::make_unique<TAuftragHttpSender>(*m_auftrag);
}

// Replaces OnStatus and OnCheckpoint, so a test with a checkpoint handler of its own calls Run()
// itself. Records are appended; a test that counts a second run by itself clears m_codes first.
void TransferTest::RunSender(TAuftragSender &sender)
{
    sender.OnStatus = [this](TAuftragSender *s) {
        m_codes.push_back(s->StatusCode());
        m_texts << s->StatusText();
    };
    sender.OnCheckpoint = [this](TAuftragSender *, const TAuftragSenderCheckpoint &cp) { m_checkpoints.push_back(cp); };
    sender.Run();
}

QStringList TransferTest::Modes() const
{
    QStringList modes;
    for (const QJsonObject &r : Journal("order"))
        modes << r.value("params").toObject().value("mode").toString();
    return modes;
}

QString TransferTest::labFile(const QString &order, const QString &name) const
{
    return s_lab->info().value("files_root").toString() + QLatin1Char('/') + order + QLatin1Char('/') + name;
}

QStringList TransferTest::labFiles(const QString &order) const
{
    return QDir(s_lab->info().value("files_root").toString() + QLatin1Char('/') + order).entryList(QDir::Files, QDir::Name);
}

bool TransferTest::SameFile(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // A file that cannot be opened counts as different, so a missing one fails the comparison.
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
}

void TransferTest::UseFtpProxy(int type, bool rightPassword)
{
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    internet.FtpProxyActive = true;
    internet.FtpProxy.Type = type;
    internet.FtpProxy.Host = QStringLiteral("127.0.0.1");
    internet.FtpProxy.Port = s_lab->ftpProxyPort();
    internet.FtpProxy.UserName = s_lab->ftpProxyUser();
    internet.FtpProxy.Password = rightPassword ? s_lab->ftpProxyPassword() : QStringLiteral("falsch");
}

QStringList TransferTest::ProxyDialogue() const
{
    QStringList lines;
    for (const QJsonValue &v : s_lab->journal()) {
        const QJsonObject o = v.toObject();
        if (o.value("server").toString() == QLatin1String("ftpproxy"))
            lines << (o.value("method").toString() + QLatin1Char(' ') + o.value("path").toString()).trimmed();
    }
    return lines;
}

QList<QJsonObject> TransferTest::FtpJournal(const QString &method) const
{
    QList<QJsonObject> result;
    for (const QJsonValue &v : s_lab->journal()) {
        const QJsonObject o = v.toObject();
        if (o.value("server").toString() == QLatin1String("ftp") && o.value("method").toString() == method)
            result << o;
    }
    return result;
}

QJsonObject TransferTest::LabOrder(const QString &nr)
{
    // An empty order control carries no setting; the record is read from the reply. A number not
    // found there gives an empty object, whose state reads as an empty string.
    return s_lab->control({{"order", QJsonObject{}}}).value("order").toObject().value("orders").toObject().value(nr).toObject();
}

QString TransferTest::LogText() const
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace pelvaro::test
