// Plug-in packages and the update dialog against the test lab: offers, download,
// cancel, installation; refused packages and lab faults leave plugins/ as it was.

#include "pluginstation.h"

#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginpackageinstaller.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/plugin/ufrmpluginupdatedlg.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/umessagedlg.h"
#include "lab/labprocess.h"
#include "system/files/uziparchive.h"
#include "system/net/uhttpclient.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Every path below the folder with the SHA-256 of its content (links as links).
QStringList TreeDigest(const QString &root)
{
    // The digest is one string per path, so comparing two lists finds an added, removed, renamed
    // or altered entry. A folder contributes its path alone, which makes even an empty leftover
    // folder count.
    QStringList out;
    // Hidden and System belong to the filter so that a dot-named staging folder or a dangling link
    // left behind is listed as well.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = QDir(root).relativeFilePath(path);
        // Links are asked for first because isFile() follows them: a link to a file would
        // otherwise be hashed as if it were a plain file.
        if (info.isSymLink()) {
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&f);
            // A file gives its relative path, a space and 64 hex digits, such as
            // "fixture/fixture.so 3a…".
            line += u' ' + QString::fromLatin1(hash.result().toHex());
        }
        out << line;
    }
    // QDirIterator promises no order, so two walks over the same tree compare equal only after
    // sorting.
    out.sort();
    return out;
}

// Builds a package with python's zipfile, so names and kinds the station's own
// writer refuses can be written. entries: name -> source file ("" = an empty
// folder entry, "link:<target>" = a symbolic link).
QString MakePackage(const QString &path, const QList<QPair<QString, QString>> &entries)
{
    // With -c, sys.argv[1] is the package and the rest alternates name and source, which the two
    // strided slices pair up again. For a link, create_system 3 marks a Unix entry and the upper
    // 16 bits of external_attr carry the mode 0o120777, a symbolic link; the entry's content is
    // the target after the five characters of "link:". The empty source must be caught before
    // z.write, which needs a real file.
    QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "args = sys.argv[2:]\n"
        "for name, src in zip(args[0::2], args[1::2]):\n"
        "    if src.startswith('link:'):\n"
        "        info = zipfile.ZipInfo(name); info.create_system = 3; info.external_attr = 0o120777 << 16\n"
        "        z.writestr(info, src[5:])\n"
        "    elif src == '':\n"
        "        z.writestr(zipfile.ZipInfo(name), b'')\n"
        "    else:\n"
        "        z.write(src, name)\n"
        "z.close()\n");
    QStringList args{QStringLiteral("-c"), script, path};
    for (const auto &e : entries)
        args << e.first << e.second;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // No time limit: the package has to be closed before its path is handed on.
    p.waitForFinished(-1);
    // A failure here is recorded but doesn't stop the test, and the path is returned all the same.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
}

// Gives each test a fresh station with the fixture plug-in 1.0 installed and the installer tool in
// its program folder. Message boxes and error dialogs are answered by handlers that only record,
// so no test waits for a person.
class PluginUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station = std::make_unique<PluginStation>();
        station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"), QStringLiteral("1.0"));
        QFile::copy(PluginStation::installerProgram(), station->programDir() + QStringLiteral("/pelvaro-plugininstall"));
        // Ignore is preferred wherever the box offers it, so a retry question ends at once instead
        // of repeating a failing step. Other boxes get OK.
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons b) {
            messages << t;
            return int((b & mbIgnore) ? mrIgnore : mrOk);
        });
        // Text and exception chain are joined by " | ", and tests split the entry there to tell
        // what the user reads from what lies beneath. Without an exception the second part is
        // empty.
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            errors << text + QStringLiteral(" | ") + (e ? ChainText(*e) : QString());
        });
    }

    void TearDown() override
    {
        // Both handlers hold this fixture's pointer, so they are taken out before the station and
        // the fixture go away.
        SetErrorDialogShower(nullptr);
        SetMessageDlgHandler(nullptr);
        station.reset();
    }

    // A sound package of the fixture plug-in: its library from <variant>, a
    // description naming <descriptionId> with <version>.
    QString package(const QString &name, const QString &version, const QString &variant = QStringLiteral("fixture_good"),
                    const QString &descriptionId = QStringLiteral("fixture"),
                    const QString &folder = QStringLiteral("fixture"))
    {
        // The name selects both the source folder src-<name> and the file <name>.zip. Use a new
        // one for each package in a test: QFile::copy does not overwrite, so a repeated name would
        // keep the earlier library.
        const QString src = station->scratch().file(QStringLiteral("src-") + name);
        QDir().mkpath(src);
        QFile::copy(PluginStation::fixtureLibrary(variant), src + QStringLiteral("/lib.so"));
        station->writeDescription(src, descriptionId, version, QStringLiteral("Fixture"));
        station->scratch().write(QStringLiteral("src-") + name + QStringLiteral("/hilfe.txt"), "Hilfe\n");
        // The folder argument names the top folder and the library inside it, while descriptionId
        // goes only into the description. Passing "fremd" as descriptionId alone thus yields
        // fixture/fixture.so with a description that names fremd, the mismatch several tests need.
        return MakePackage(station->scratch().file(name + QStringLiteral(".zip")),
                           {{folder + u'/', QString()},
                            {folder + u'/' + folder + QStringLiteral(".so"), src + QStringLiteral("/lib.so")},
                            {folder + QStringLiteral("/system.zip"), src + QStringLiteral("/system.zip")},
                            {folder + QStringLiteral("/hilfe.txt"), src + QStringLiteral("/hilfe.txt")}});
    }

    std::unique_ptr<PluginStation> station;
    // Filled by the handlers from SetUp in the order of the calls; a test with several rounds
    // clears errors itself between them.
    QStringList messages, errors;
};

// A refused description says which file, which record and why; a wrong
// password is said to be one, not taken for damage.
TEST_F(PluginUpdateTest, ARefusedDescriptionSaysWhatIsWrong)
{
    const QString so = PluginStation::fixtureLibrary(QStringLiteral("fixture_good"));
    const QString p = station->scratch().path() + u'/';
    // Each string in says must occur in the message of the refusal, whatever its case.
    struct Case { const char *what; QByteArray xml; QString password; QStringList says; };
    // The first description is well-formed and complete, so only its password can be the reason.
    // The other two use the station's password and fail later, at the parser and at the missing
    // name.
    const std::vector<Case> cases = {
        {"another password", "<plugin version=\"2\"><id>fixture</id><name>F</name></plugin>",
         QStringLiteral("other-password"), {"fixture/system.zip cannot be read", "system.xml", "password"}},
        {"broken XML", "<plugin version=\"2\"><id>fixture</id>", TSettings::GetZipPassword(),
         {"fixture/system.zip cannot be read", "XML parse error"}},
        {"no name", "<plugin version=\"2\"><id>fixture</id></plugin>", TSettings::GetZipPassword(),
         {"fixture/system.zip cannot be read", "name"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is raised here and reused below: the first case writes desc1/system.zip and
        // packs it into desc1.zip. The separate folder lets the description keep the name
        // system.zip.
        const QString desc = p + QStringLiteral("desc%1/system.zip").arg(++n);
        QDir().mkpath(QFileInfo(desc).path());
        WriteZipEntry(desc, QStringLiteral("system.xml"), c.xml, c.password, false);
        const QString pkg = MakePackage(p + QStringLiteral("desc%1.zip").arg(n),
                                        {{"fixture/fixture.so", so}, {"fixture/system.zip", desc}});
        try {
            TPluginPackageInstaller::Install(station->programDir(), pkg, QStringLiteral("fixture"));
            // Reached only if Install returned. An exception of another type is not caught here
            // and fails the test through gtest.
            ADD_FAILURE() << "installed";
        } catch (const EPluginPackageRefused &e) {
            for (const QString &part : c.says)
                EXPECT_TRUE(e.Message().contains(part, Qt::CaseInsensitive)) << e.Message().toStdString();
        }
    }
}

// Runs every bad package against one unchanged plugins folder, then a sound one against the same
// folder, which shows that the refusals did not block a later installation.
TEST_F(PluginUpdateTest, RefusedPackagesLeaveThePluginsAsTheyWere)
{
    // Built first because its src-good folder also supplies the sound system.zip that the
    // hand-made packages below borrow.
    const QString good = package(QStringLiteral("good"), QStringLiteral("2.0"));
    const QString so = PluginStation::fixtureLibrary(QStringLiteral("fixture_good"));
    const QString desc = station->scratch().file(QStringLiteral("src-good/system.zip"));
    const QString text = station->scratch().write(QStringLiteral("text.so"), "not a library\n");
    const QString wrongPassword = station->scratch().file(QStringLiteral("wrongpw/system.zip"));
    QDir().mkpath(QFileInfo(wrongPassword).path());
    WriteZipEntry(wrongPassword, QStringLiteral("system.xml"), "<plugin version=\"2\"><id>fixture</id><name>F</name></plugin>",
                  QStringLiteral("other-password"), false);
    // The folder and library are called fixture and only the description says fremd, so the names
    // inside the archive give no hint of the mismatch.
    const QString otherId = package(QStringLiteral("otherid"), QStringLiteral("2.0"), QStringLiteral("fixture_good"),
                                    QStringLiteral("fremd"));
    const QString html = station->scratch().write(QStringLiteral("page.zip"), "<!DOCTYPE html><html></html>");
    const QString p = station->scratch().path() + u'/';
    // The packages are all built while this list is initialised, into the scratch folder and
    // outside plugins/, so building them cannot disturb the digest taken afterwards. The
    // parent-folder name starts with the right folder on purpose: below plugins/,
    // "fixture/../../evil.so" would end up beside plugins/, and a check of the first path part
    // alone would let it pass.
    const std::vector<std::pair<const char *, QString>> cases{
        {"an HTML page", html},
        {"a parent folder", MakePackage(p + "dotdot.zip", {{"fixture/fixture.so", so}, {"fixture/system.zip", desc},
                                                            {"fixture/../../evil.so", so}})},
        {"an absolute name", MakePackage(p + "abs.zip", {{"fixture/fixture.so", so}, {"fixture/system.zip", desc},
                                                         {"/tmp/evil.so", so}})},
        {"a drive letter", MakePackage(p + "drive.zip", {{"C:/fixture/fixture.so", so}, {"fixture/system.zip", desc}})},
        {"a link", MakePackage(p + "link.zip", {{"fixture/fixture.so", so}, {"fixture/system.zip", desc},
                                                {"fixture/etc", "link:/etc"}})},
        {"a file beside the folder", MakePackage(p + "beside.zip", {{"fixture/fixture.so", so},
                                                                    {"fixture/system.zip", desc}, {"readme.txt", desc}})},
        {"no library", MakePackage(p + "nolib.zip", {{"fixture/system.zip", desc}})},
        {"a library without version record", MakePackage(p + "text.zip", {{"fixture/fixture.so", text},
                                                                          {"fixture/system.zip", desc}})},
        {"a description with another password", MakePackage(p + "pw.zip", {{"fixture/fixture.so", so},
                                                                           {"fixture/system.zip", wrongPassword}})},
        {"a description naming another id", otherId},
        {"another plug-in", package(QStringLiteral("other"), QStringLiteral("2.0"), QStringLiteral("fixture_good"),
                                    QStringLiteral("other"), QStringLiteral("other"))},
    };
    // Taken once for all cases, so changes can't creep in from one case to the next unnoticed.
    const QStringList before = TreeDigest(station->pluginsDir());
    // Two empty lists would compare equal and the loop would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    for (const auto &[name, pkg] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(TPluginPackageInstaller::Install(station->programDir(), pkg, QStringLiteral("fixture")),
                     EPluginPackageRefused);
        // Compared after each case, so that a leftover is reported under the name of the package
        // that caused it.
        EXPECT_EQ(TreeDigest(station->pluginsDir()), before);
    }
    // The sound package goes in whole; the old folder and the staging are gone.
    station->scratch().write(QStringLiteral("station/plugins/fixture/alt.txt"), "alt");
    // Install returns the id of the plug-in it installed. The alt.txt written just before is in no
    // package and serves as a marker for the old folder.
    EXPECT_EQ(TPluginPackageInstaller::Install(station->programDir(), good, QStringLiteral("fixture")),
              QStringLiteral("fixture"));
    // Hidden entries are included so that a dot-named staging or backup folder would show up here.
    EXPECT_EQ(QDir(station->pluginsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("fixture")});
    // The list lacks alt.txt, which proves that the folder was replaced and not merged. entryList
    // sorts by name, hence the alphabetical expectation.
    EXPECT_EQ(QDir(station->pluginsDir() + QStringLiteral("/fixture")).entryList(QDir::Files),
              (QStringList{QStringLiteral("fixture.so"), QStringLiteral("hilfe.txt"), QStringLiteral("system.zip")}));
    // Loaded anew from disk, so the version comes from the installed description and not from
    // anything kept in memory.
    TPluginInfo info;
    info.DllPath = station->pluginsDir() + QStringLiteral("/fixture/fixture.so");
    info.Load();
    EXPECT_EQ(info.Settings().Version, QStringLiteral("2.0"));
}

// Fixes the exit codes callers depend on: 1 for a call without arguments, 2 for a refused package,
// 0 for an installed one. The dialog tests further down look for the 2 in their error text.
TEST_F(PluginUpdateTest, InstallerToolExitCodes)
{
    const QString tool = station->programDir() + QStringLiteral("/pelvaro-plugininstall");
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(-1);
        return p.exitCode();
    };
    EXPECT_EQ(run({}), 1);
    // The file holds a single byte, so it is refused as a package although the call itself is well
    // formed.
    EXPECT_EQ(run({QStringLiteral("--dir"), station->programDir(), station->scratch().write(QStringLiteral("x.zip"), "x")}), 2);
    // No --id is given here, so the tool has to accept the package without being told which
    // plug-in to expect.
    EXPECT_EQ(run({QStringLiteral("--dir"), station->programDir(), package(QStringLiteral("p"), QStringLiteral("3.0"))}), 0);
}

// A plug-in built from the header alone (plain C, its version record from the
// header's macro) packed as the header describes: the installer takes it, the
// station reads its version and runs it.
TEST_F(PluginUpdateTest, APlugInBuiltWithTheHeaderAloneInstallsAndRuns)
{
    // Folder, library and description all say dritte, so this plug-in is installed beside the
    // fixture one and replaces nothing.
    const QString zip = package(QStringLiteral("dritte"), QStringLiteral("3.1"), QStringLiteral("fixture_thirdparty"),
                                QStringLiteral("dritte"), QStringLiteral("dritte"));
    QProcess tool;
    tool.start(station->programDir() + QStringLiteral("/pelvaro-plugininstall"),
               {QStringLiteral("--dir"), station->programDir(), QStringLiteral("--id"), QStringLiteral("dritte"), zip});
    ASSERT_TRUE(tool.waitForFinished(-1));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    TPluginInfo info;
    info.DllPath = station->pluginsDir() + QStringLiteral("/dritte/dritte.so");
    info.Load();
    EXPECT_EQ(info.Settings().Id, QStringLiteral("dritte"));
    // FileVersion is the four-part number from the library's own record. It is separate from
    // Settings().Version, which comes from the description.
    EXPECT_EQ(info.FileVersion, QStringLiteral("3.1.0.0"));
    TAuftrag order;
    TPluginRunner runner;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    // The fixture produces no positions; the point is that loading and running it raises nothing.
    EXPECT_TRUE(runner.Positions().empty());
}

// Adds a running lab server to the station and points the plug-in download at it, so the dialog
// makes real requests. Tests set the server's answers through offer() and lab->control(), then
// play the user through runDialog().
class PluginUpdateLabTest : public PluginUpdateTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: the lab's key file lies in the station's scratch folder.
        PluginUpdateTest::SetUp();
        LabOptions options;
        options.servers = 1;
        options.ftp = false;
        options.keysFile = station->scratch().file(QStringLiteral("keys.ini"));
        lab = std::make_unique<LabProcess>(options);
        lab->start();
        // Host and address are asked of the lab only after start().
        station->setPluginDownload(lab->host(0), lab->baseUrl(0) + lab->routePath(QStringLiteral("plugindownload")));
        station->setPluginVersions(
            "<fixture title=\"Fixture\" currVersion=\"1.10\" minVersion=\"1.0\" minBuild=\"1.0\"/>");
        info.DllPath = station->pluginsDir() + QStringLiteral("/fixture/fixture.so");
        info.Load();
    }

    void TearDown() override
    {
        // The lab is ended before the station, whose scratch folder holds the lab's key file.
        lab.reset();
        PluginUpdateTest::TearDown();
    }

    // Sets what the server answers for the plug-in fixture. Level and release left out are sent as
    // JSON null, not as missing keys.
    void offer(const QString &version, const QString &pkg, const QJsonValue &level = QJsonValue(),
               const QJsonValue &release = QJsonValue())
    {
        QJsonObject o{{QStringLiteral("version"), version}, {QStringLiteral("level"), level},
                      {QStringLiteral("release"), release}};
        // An empty path becomes null as well: a version is on offer but there is no package to
        // fetch, which is enough for tests that never press download.
        o.insert(QStringLiteral("package"), pkg.isEmpty() ? QJsonValue() : QJsonValue(pkg));
        lab->control({{QStringLiteral("plugindownload"),
                       QJsonObject{{QStringLiteral("plugins"), QJsonObject{{QStringLiteral("fixture"), o}}}}}});
    }

    // Runs the dialog; once it shows, act(dialog) plays the user (the requests
    // before it turn the event loop too, so a plain timer would fire too early).
    int runDialog(const std::function<void(TFrmPluginUpdateDlg &)> &act)
    {
        // The dialog lives only for this call, so whatever a test wants from its labels must be
        // copied out inside act.
        TFrmPluginUpdateDlg dlg;
        return runDialog(dlg, act);
    }

    // Returns what Execute returns. If the dialog decides not to show itself, act never runs, and
    // the result is then 0. Without a plugin argument the fixture's info is passed, and a
    // successful update changes it.
    int runDialog(TFrmPluginUpdateDlg &dlg, const std::function<void(TFrmPluginUpdateDlg &)> &act, TPluginInfo *plugin = nullptr)
    {
        // Waits for the dialog's first Show event. The exchange empties fn, so a later Show can't
        // start the user's actions twice, and the zero timer puts them off until the event has
        // been handled and the dialog's loop runs. Returning false lets the event pass on to the
        // dialog.
        struct OnShow : QObject
        {
            std::function<void()> fn;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Show && fn) {
                    QTimer::singleShot(0, this, std::exchange(fn, nullptr));
                }
                return false;
            }
        } onShow;
        onShow.fn = [&] {
            act(dlg);
            // Execute does not return while the dialog stays open. A finished update has closed it
            // already; in other cases, such as a failed download, this click ends it with mrNo.
            if (dlg.isVisible())
                dlg.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        };
        dlg.installEventFilter(&onShow);
        return dlg.Execute(plugin ? *plugin : info);
    }

    static void press(TFrmPluginUpdateDlg &dlg, const char *name)
    {
        // click() runs the connected slot before it returns, so a test may check the outcome of a
        // download, or press the next button, on the following line.
        dlg.findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }

    std::unique_ptr<LabProcess> lab;
    // The installed fixture plug-in as loaded from disk. After rewriting the description on disk a
    // test must call Load() again, or the dialog works with the old version.
    TPluginInfo info;
};

// The whole successful path: the check finds 1.10 above the installed 1.0, the download follows a
// redirect, the installer runs and info shows the new version.
TEST_F(PluginUpdateLabTest, OfferDownloadAndInstall)
{
    offer(QStringLiteral("1.10"), package(QStringLiteral("neu"), QStringLiteral("1.10")), 2, QStringLiteral("Neue Vorlagen"));
    // Adds to the offer set on the line before; the version and package given there still apply.
    lab->control({{QStringLiteral("plugindownload"), QJsonObject{{QStringLiteral("redirect"), true}}}});
    QStringList shown;
    const int result = runDialog([&](TFrmPluginUpdateDlg &dlg) {
        // Read before the button is pressed, since a successful update closes the dialog. Level 2
        // is shown as "Empfohlen".
        for (const char *label : {"lblName", "lblInstalled", "lblAvailable", "lblLevel", "lblRelease"})
            shown << dlg.findChild<QLabel *>(QString::fromLatin1(label))->text();
        press(dlg, "btnDownloadAndUpdate");
    });
    EXPECT_EQ(result, int(mrYes));
    EXPECT_EQ(shown, (QStringList{"fixture", "1.0", "1.10", "Empfohlen", "Neue Vorlagen"}));
    // Nothing in this test calls Load(), so the new version must have been read in by the dialog
    // itself.
    EXPECT_EQ(info.Settings().Version, QStringLiteral("1.10"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QList<QJsonObject> requests = lab->journalFor(QStringLiteral("plugindownload"));
    ASSERT_EQ(requests.size(), 3); // check, download, download after the redirect
    const QJsonObject params = requests[0].value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("mode")).toString(), QStringLiteral("check"));
    EXPECT_EQ(params.value(QStringLiteral("name")).toString(), QStringLiteral("fixture"));
    EXPECT_EQ(params.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(params.value(QStringLiteral("build")).toString(), QStringLiteral("2.0.0.0"));
}

TEST_F(PluginUpdateLabTest, NothingNewerNothingShown)
{
    struct Case
    {
        const char *name;
        QString installed, offered;
        int expected;
    };
    // 1.10 is newer than 1.9; an equal version offers nothing.
    for (const Case &c : std::initializer_list<Case>{{"1.9 vs 1.10", "1.10", "1.9", 0}, {"equal", "1.10", "1.10", 0}}) {
        SCOPED_TRACE(c.name);
        // Only the description is rewritten and the library stays, so info has to be loaded again
        // to carry the case's version.
        station->writeDescription(station->pluginsDir() + QStringLiteral("/fixture"), QStringLiteral("fixture"),
                                  c.installed, QStringLiteral("Fixture"));
        info.Load();
        offer(c.offered, QString());
        // The 0 means that the dialog never showed. A dialog that was shown and cancelled would
        // give mrNo.
        EXPECT_EQ(runDialog([](TFrmPluginUpdateDlg &) {}), c.expected);
    }
    // A plug-in not installed yet is offered any version.
    TPluginInfo missing;
    missing.Settings().Id = QStringLiteral("fixture");
    missing.Settings().Name = QStringLiteral("Fixture");
    offer(QStringLiteral("beta"), QString());
    TFrmPluginUpdateDlg dlg;
    EXPECT_EQ(runDialog(dlg, [](TFrmPluginUpdateDlg &) {}, &missing), int(mrNo));
    const QJsonObject params =
        lab->journalFor(QStringLiteral("plugindownload")).last().value(QStringLiteral("params")).toObject();
    // The last journal entry is this check, because the dialog was cancelled without a download.
    EXPECT_EQ(params.value(QStringLiteral("version")).toString(), QString());
    EXPECT_EQ(params.value(QStringLiteral("build")).toString(), QString());
}

// Each case passes the check and fails at a later step, in the installer or in the transfer. All
// must end with one reported error, the manual button on offer and an unchanged plugins folder.
TEST_F(PluginUpdateLabTest, RefusedPackagesAndLabFaultsLeaveThePlugins)
{
    const QStringList before = TreeDigest(station->pluginsDir());
    const QString otherId = package(QStringLiteral("fremd"), QStringLiteral("2.0"), QStringLiteral("fixture_good"),
                                    QStringLiteral("fremd"));
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        // Looked for in the whole entry, so it may stand in the text or in the exception chain.
        QString error;
        QString shown; // in the dialog's own text: the installer's reason
    };
    const std::vector<Case> cases{
        {"package naming another id", [&] { offer(QStringLiteral("2.0"), otherId); },
         QStringLiteral("Das Update ist fehlgeschlagen (ExitCode 2)."),
         QStringLiteral("refused: fixture/system.zip names the plugin fremd")},
        {"HTML page instead of the package",
         [&] {
             offer(QStringLiteral("2.0"), otherId);
             lab->setFault(0, QStringLiteral("none"));
         },
         QStringLiteral("ExitCode 2"), QStringLiteral("is no plugin package")},
        {"server error on the download", [&] { offer(QStringLiteral("2.0"), otherId); },
         QStringLiteral("500"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        lab->clearFaults();
        const bool html = QString::fromLatin1(c.name).startsWith(u"HTML");
        c.arrange();
        // The faults are set only now that the dialog is showing: the check has been answered by
        // then, so the HTML page or the 500 meets the download. Set earlier, they would strike the
        // check and no offer would appear.
        const int result = runDialog([&](TFrmPluginUpdateDlg &dlg) {
            if (html)
                lab->control({{QStringLiteral("plugindownload"), QJsonObject{{QStringLiteral("html"), true}}}});
            else if (QString::fromLatin1(c.name).startsWith(u"server"))
                lab->setFault(0, QStringLiteral("http500"), 0, 1);
            press(dlg, "btnDownloadAndUpdate");
            // isVisibleTo asks for the button's own state relative to the dialog, whether or not
            // the dialog is on screen at this moment.
            EXPECT_TRUE(dlg.findChild<QPushButton *>(QStringLiteral("btnUpdateManually"))->isVisibleTo(&dlg));
        });
        // Switched off by hand so that the next case's check gets a proper answer again.
        lab->control({{QStringLiteral("plugindownload"), QJsonObject{{QStringLiteral("html"), false}}}});
        EXPECT_EQ(result, int(mrNo));
        // ASSERT rather than EXPECT, because errors[0] is read right after it.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(c.error)) << errors[0].toStdString();
        // Keeps the part before the first " | ", which is the text the user sees.
        const QString text = errors[0].section(QStringLiteral(" | "), 0, 0);
        // Empty for the server error, where the transfer fails before there is an installer reason
        // to show.
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Fehler beim Installieren des Update.\n"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Das Update ist fehlgeschlagen (ExitCode 2).\n")));
            EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        }
        EXPECT_EQ(TreeDigest(station->pluginsDir()), before);
    }
}

TEST_F(PluginUpdateLabTest, CancelledDownloadInstallsNothing)
{
    const QStringList before = TreeDigest(station->pluginsDir());
    offer(QStringLiteral("2.0"), package(QStringLiteral("neu"), QStringLiteral("2.0")));
    const int result = runDialog([&](TFrmPluginUpdateDlg &dlg) {
        lab->setFault(0, QStringLiteral("delay"), 20, 1);
        // Must be set before the download button is pressed: that press does not return until the
        // transfer is over, and the timer fires in the event loop turned meanwhile. The delay on
        // the lab's answer keeps the transfer open well past these 200 ms.
        QTimer::singleShot(200, &dlg, [&] { press(dlg, "btnDownloadCancel"); });
        press(dlg, "btnDownloadAndUpdate");
    });
    EXPECT_EQ(result, int(mrNo));
    EXPECT_EQ(TreeDigest(station->pluginsDir()), before);
    ASSERT_EQ(errors.size(), 1); // the interrupted transfer reaches the error handling
    EXPECT_TRUE(errors[0].contains(QStringLiteral("cancel"), Qt::CaseInsensitive)) << errors[0].toStdString();
}

// A line that falls silent half-way through the package ends the download
// after the station's time-out; the plug-in stays as it was, and the dealer
// reads a German sentence without the lab's address.
TEST_F(PluginUpdateLabTest, AStalledDownloadLeavesThePlugins)
{
    const QStringList before = TreeDigest(station->pluginsDir());
    const QString pkg = package(QStringLiteral("neu"), QStringLiteral("2.0"));
    offer(QStringLiteral("2.0"), pkg);
    // A reference into the application-wide settings: the assignment below acts on them directly,
    // so the old value has to be kept and put back.
    int &timeout = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    const int restore = timeout;
    // The subject is the lab falling silent half-way for half a minute, which
    // the moving silence ends (its real figure is most of a minute); the first
    // answer keeps a read time-out that a busy machine's lab process meets.
    timeout = 5000;
    // The moving silence of 3000 is below the read time-out of 5000, so it is the limit that ends
    // a transfer already under way.
    TTransferBudget::SetMovingSilence(3000);
    const int result = runDialog([&](TFrmPluginUpdateDlg &dlg) {
        // Set from within the dialog so that the check is over. Half the file's size lets the
        // transfer really begin before it stops: of 40000 bytes, 20000 would arrive.
        lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "throttle"}, {"route", "plugindownload"},
                                            {"rate", 1 << 20}, {"after_bytes", QFileInfo(pkg).size() / 2},
                                            {"seconds", 30.0}, {"times", 1}}}});
        press(dlg, "btnDownloadAndUpdate");
    });
    // Both limits are put back before the first ASSERT, which would leave the function early and
    // pass the short values on to later tests.
    TTransferBudget::SetMovingSilence(0);
    timeout = restore;
    EXPECT_EQ(result, int(mrNo));
    EXPECT_EQ(TreeDigest(station->pluginsDir()), before);
    ASSERT_EQ(errors.size(), 1);
    // section with only a start index returns everything after the first " | ", that is the
    // exception chain and not the user's text.
    EXPECT_TRUE(errors[0].section(QStringLiteral(" | "), 1).startsWith(THttpClient::SilentReplyText()))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Die installierten Assistenten bleiben unverändert.")))
        << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains(QStringLiteral("http"))) << errors[0].toStdString();
}

// Covers two ways to an offer when the check fails: a retry that gets through, and the station's
// own minimum build, which needs no answer from the server.
TEST_F(PluginUpdateLabTest, CheckFailureAsksRetryOrIgnore)
{
    offer(QStringLiteral("2.0"), QString());
    lab->setFault(0, QStringLiteral("http500"), 0, 1);
    int asked = 0;
    SetMessageDlgHandler([&](const QString &t, TMsgDlgType, TMsgDlgButtons b) {
        messages << t;
        // Only the first question is answered with Retry. As the count goes on across both
        // dialogs, the second half always gets Ignore and cannot loop on a server that keeps
        // failing.
        return int(++asked == 1 && (b & mbRetry) ? mrRetry : mrIgnore);
    });
    // Retry reaches the offer; then the build check alone (min build above) offers with "Erforderlich".
    EXPECT_EQ(runDialog([](TFrmPluginUpdateDlg &) {}), int(mrNo));
    EXPECT_EQ(asked, 1);
    // From here on the check can't succeed, so the offer below can only come from the minBuild of
    // 9.0, which lies above the library's 2.0.0.0.
    lab->setFaultAll(QStringLiteral("http500"));
    station->setPluginVersions(
        "<fixture title=\"Fixture\" currVersion=\"1.10\" minVersion=\"1.0\" minBuild=\"9.0\"/>");
    QString level;
    EXPECT_EQ(runDialog([&](TFrmPluginUpdateDlg &dlg) {
                  level = dlg.findChild<QLabel *>(QStringLiteral("lblLevel"))->text();
              }),
              int(mrNo));
    EXPECT_EQ(level, QStringLiteral("Erforderlich"));
    EXPECT_TRUE(messages.contains(QStringLiteral(
        "Es ist ein Fehler bei der Überprüfung der Updates aufgetreten. Bitte stellen Sie sicher das Sie mit dem "
        "Internet verbunden sind.")));
}

// The way out after a failed installation: the package already downloaded is saved where the user
// chooses.
TEST_F(PluginUpdateLabTest, ManualInstallationSavesThePackage)
{
    // The description names fremd, so the installer refuses the package and the dialog stays open
    // for the second button.
    offer(QStringLiteral("2.0"), package(QStringLiteral("fremd"), QStringLiteral("2.0"), QStringLiteral("fixture_good"),
                                         QStringLiteral("fremd")));
    const QString target = station->scratch().file(QStringLiteral("gesichert.zip"));
    // Stands in for the file dialog and always picks the same target; the extension the dialog
    // asks for is checked on the way.
    TFrmPluginUpdateDlg::SetSaveChooser([&](const QString &, const QString &ext) {
        EXPECT_EQ(ext, QStringLiteral(".zip"));
        return target;
    });
    const int result = runDialog([&](TFrmPluginUpdateDlg &dlg) {
        press(dlg, "btnDownloadAndUpdate"); // refused by the installer
        press(dlg, "btnUpdateManually");
    });
    // The chooser is static and refers to the local target, so it must be removed before this test
    // returns.
    TFrmPluginUpdateDlg::SetSaveChooser(nullptr);
    // mrOk stands for a saved package, as opposed to mrYes for an installed one and mrNo for a
    // cancelled dialog.
    EXPECT_EQ(result, int(mrOk));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Das Update wurde erfolgreich unter ") + target));
}

} // namespace
} // namespace pelvaro::test
