/*
 * Asks the server whether it has a newer version of one plug-in, shows what it offers, downloads
 * the package and has a separate installer program put it in place. Execute runs the check before
 * the dialog appears and returns 0 without showing it when there is nothing to do. The download
 * button leads through Download and Install; afterwards, whatever the outcome, the package can
 * also be saved by hand. Requests and the installer run in a worker thread through RunLive, while
 * the dialog's own thread keeps its event loop going and reads the progress from two atomic
 * counters. The one HTTP client serves both the check and the download, so each sets its own
 * limits on it first.
 */
#include "ufrmpluginupdatedlg.h"

#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginversion.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uversionsettings.h"
#include "business/settings/uhaendler.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/ucursorsetter.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <pugixml.hpp>

#include <exception>
#include <thread>

namespace pelvaro {

namespace {

const QString kClassName = QStringLiteral("TFrmPluginUpdateDlg");

// The replacement for the whole dialog, kept in a function so it is built on first use, whatever
// the start-up order of other statics. Empty means that the real dialog runs.
TFrmPluginUpdateDlg::TRunner &Runner()
{
    static TFrmPluginUpdateDlg::TRunner runner;
    return runner;
}

// Same pattern for the file chooser of the manual way; when empty, Qt's own save dialog is used.
TFrmPluginUpdateDlg::TSaveChooser &SaveChooser()
{
    static TFrmPluginUpdateDlg::TSaveChooser chooser;
    return chooser;
}

QLabel *Caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: bold"));
    return label;
}

} // namespace

TFrmPluginUpdateDlg::TFrmPluginUpdateDlg(QWidget *owner) : QDialog(owner), m_http(std::make_unique<THttpClient>())
{
    setObjectName(QStringLiteral("frmPluginUpdateDlg"));
    setWindowTitle(QStringLiteral("Assistent - Neue Version verfügbar"));
    setModal(true);
    setMinimumSize(720, 420);
    setStyleSheet(QStringLiteral("QLabel, QPushButton { font-size: 18px; } QPushButton { min-height: 64px; "
                                 "min-width: 200px; padding: 0 16px; }"));

    // Page 0 is the offer, page 1 the download. reject and btnDownloadAndUpdateClick use these
    // numbers, so the order of the two addWidget calls matters.
    m_pages = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_pages);

    // The dialog panel.
    auto *dialogPanel = new QWidget;
    dialogPanel->setObjectName(QStringLiteral("pnlDialog"));
    auto *grid = new QGridLayout;
    m_lblName = new QLabel;
    m_lblName->setObjectName(QStringLiteral("lblName"));
    m_lblInstalled = new QLabel;
    m_lblInstalled->setObjectName(QStringLiteral("lblInstalled"));
    m_lblAvailable = new QLabel;
    m_lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
    m_lblLevel = new QLabel;
    m_lblLevel->setObjectName(QStringLiteral("lblLevel"));
    m_lblReleaseCaption = Caption(QStringLiteral("Beschreibung:"));
    m_lblRelease = new QLabel;
    m_lblRelease->setObjectName(QStringLiteral("lblRelease"));
    m_lblRelease->setWordWrap(true);
    grid->addWidget(Caption(QStringLiteral("Assistent:")), 0, 0);
    grid->addWidget(m_lblName, 0, 1);
    grid->addWidget(Caption(QStringLiteral("Installiert:")), 1, 0);
    grid->addWidget(m_lblInstalled, 1, 1);
    grid->addWidget(Caption(QStringLiteral("Verfügbar:")), 2, 0);
    grid->addWidget(m_lblAvailable, 2, 1);
    grid->addWidget(Caption(QStringLiteral("Wichtigkeit:")), 3, 0);
    grid->addWidget(m_lblLevel, 3, 1);
    grid->addWidget(m_lblReleaseCaption, 4, 0, Qt::AlignTop);
    grid->addWidget(m_lblRelease, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    m_btnDownload = new QPushButton(QStringLiteral("Download starten"));
    m_btnDownload->setObjectName(QStringLiteral("btnDownloadAndUpdate"));
    m_btnManually = new QPushButton(QStringLiteral("Manuell durchführen"));
    m_btnManually->setObjectName(QStringLiteral("btnUpdateManually"));
    // Stays hidden until a download has been tried, because the manual way only copies the package
    // file a download leaves behind.
    m_btnManually->hide();
    m_btnCancel = new QPushButton(QStringLiteral("&Abbrechen"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnManually);
    buttons->addWidget(m_btnDownload);
    buttons->addWidget(m_btnCancel);
    auto *dialogLayout = new QVBoxLayout(dialogPanel);
    dialogLayout->addLayout(grid, 1);
    dialogLayout->addLayout(buttons);
    m_pages->addWidget(dialogPanel);

    // The download panel.
    auto *downloadPanel = new QWidget;
    downloadPanel->setObjectName(QStringLiteral("pnlDownload"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("pbDownload"));
    m_progress->setMinimumHeight(48);
    m_lblProgress = new QLabel;
    m_lblProgress->setObjectName(QStringLiteral("lblDownload"));
    m_btnDownloadCancel = new QPushButton(QStringLiteral("&Abbrechen"));
    m_btnDownloadCancel->setObjectName(QStringLiteral("btnDownloadCancel"));
    auto *downloadLayout = new QVBoxLayout(downloadPanel);
    downloadLayout->addStretch();
    downloadLayout->addWidget(m_progress);
    downloadLayout->addWidget(m_lblProgress);
    downloadLayout->addStretch();
    auto *cancelRow = new QHBoxLayout;
    cancelRow->addStretch();
    cancelRow->addWidget(m_btnDownloadCancel);
    downloadLayout->addLayout(cancelRow);
    m_pages->addWidget(downloadPanel);

    // The download reports from the worker thread, where widgets must not be touched. This timer
    // therefore fetches the counters ten times a second in the dialog's thread.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, [this] { UpdateProgress(); });
    connect(m_btnDownload, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnDownloadAndUpdateClick(); }); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(m_btnDownloadCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(m_btnManually, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnUpdateManuallyClick(); }); });
}

TFrmPluginUpdateDlg::~TFrmPluginUpdateDlg() = default;

// Gives 0 when there is no update, otherwise the dialog's result: mrYes after an installation,
// mrOk after the package was saved by hand, mrNo or mrCancel when the user declined.
int TFrmPluginUpdateDlg::Run(TPluginInfo &plugin, QWidget *owner)
{
    if (Runner())
        return Runner()(plugin, owner);
    TFrmPluginUpdateDlg dialog(owner);
    return dialog.Execute(plugin);
}

// An empty function brings the real dialog back.
void TFrmPluginUpdateDlg::SetRunner(TRunner runner)
{
    Runner() = std::move(runner);
}

void TFrmPluginUpdateDlg::SetSaveChooser(TSaveChooser chooser)
{
    SaveChooser() = std::move(chooser);
}

QString TFrmPluginUpdateDlg::InstallerProgram()
{
    return TApplicationSettings::GetApplicationDirectory() + QStringLiteral("/pelvaro-plugininstall");
}

// The name is appended as it stands, so the update directory has to end with a separator. Download
// writes this file, and Install and the manual way read it.
QString TFrmPluginUpdateDlg::PackageFile() const
{
    return TApplicationSettings::Instance().GetUpdateDirectory() + QStringLiteral("plugin.zip");
}

// The lower the number, the more urgent the update; anything outside 0 to 3 reads as unknown.
QString TFrmPluginUpdateDlg::LevelText(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral("Erforderlich");
    case 1:
        return QStringLiteral("Dringend");
    case 2:
        return QStringLiteral("Empfohlen");
    case 3:
        return QStringLiteral("Optional");
    default:
        return QStringLiteral("Unbekannt");
    }
}

// Whole kilobytes, rounded down, with a dot after every three digits from the right. 1234567890
// bytes make 1205632, the dots go in at 4 and then at 1, and the result is "1.205.632". With up to
// three digits the loop doesn't run.
QString TFrmPluginUpdateDlg::FormatKb(std::int64_t bytes)
{
    QString digits = QString::number(bytes / 1024);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return digits;
}

int TFrmPluginUpdateDlg::Execute(TPluginInfo &plugin)
{
    // The check, the download and the installation all read m_plugin, so it is set before anything
    // else. The plug-in stays the caller's and must outlive the call.
    m_plugin = &plugin;
    const TPluginSettings &settings = plugin.Settings();
    LogInfo(QStringLiteral("Opening plugin update dialog for ") + settings.Id);
    LogInfo(Format("Installed version %s, build %s", settings.Version, plugin.FileVersion));
    int level = 0;
    QString release;
    // The build is looked at only when the check brought no newer version, which includes a failed
    // check the user chose to ignore. An expired build thus still opens the dialog, with the level
    // raised to 0.
    if (!CheckForUpdate(release, level) && !IsBuildExpired(plugin, level)) {
        LogInfo(QStringLiteral("No update available"));
        return 0;
    }
    ShowRelease(release, level);
    const QString available = TApplicationSettings::Instance().SystemSettings().GetPluginVersion(settings.Id, 0);
    m_lblName->setText(settings.Name);
    m_lblInstalled->setText(settings.Version);
    m_lblAvailable->setText(available);
    LogInfo(QStringLiteral("Update available ") + available);
    return exec();
}

// The check and the download send the same details and differ only in the mode, so the server can
// judge both by the same installed version and build.
QString TFrmPluginUpdateDlg::BuildUrl(const TPluginInfo &plugin, const QString &mode) const
{
    const TApplicationSettings &root = TApplicationSettings::Instance();
    const TSystemSettings &system = root.SystemSettings();
    const TVersionSettings &version = root.VersionSettings();
    TApplicationUrlBuilder builder;
    builder.Build(system.GetFirstServer().Host, system.Urls().PluginDownload, 0,
                  {QStringLiteral("mode=") + mode, QStringLiteral("name=") + plugin.Settings().Id,
                   QStringLiteral("version=") + plugin.Settings().Version,
                   QStringLiteral("build=") + plugin.FileVersion, QStringLiteral("dist=") + version.Distribution,
                   QStringLiteral("znr=") + TApplicationUrlBuilder::FormatNumber(version.Zentrale().Id)});
    return builder.Url();
}

// Blocks its caller but not the window: it returns only when the work is done, and an error of the
// work is raised again here. The work may capture the caller's locals by reference for that
// reason, but must not touch widgets.
void TFrmPluginUpdateDlg::RunLive(const std::function<void()> &work)
{
    // The request runs in a worker; the dialog keeps handling input meanwhile.
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread function would end the whole program, so it is
            // carried over to the caller instead.
            error = std::current_exception();
        }
        // Queued, so the loop is ended in its own thread. If the work finishes before exec has
        // started, the call waits in the queue and ends the loop right after the start.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes before error is read: only then has the worker surely finished with it and
    // with the loop, both of which live on this stack.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

// Repeats until a reply could be read or the user gives up. True means that the server's version
// is newer than the installed one.
bool TFrmPluginUpdateDlg::CheckForUpdate(QString &release, int &level)
{
    const QString installed = m_plugin->Settings().Version;
    for (;;) {
        try {
            const QString url = BuildUrl(*m_plugin, QStringLiteral("check"));
            LogDebug(QStringLiteral("Checking for plugin update ") + url);
            TApplicationSettings::Instance().ConfigureHttp(*m_http);
            // The check follows no redirects. The client is shared with Download, which sets its
            // own limit again.
            m_http->MaxRedirects = 0;
            QByteArray reply;
            RunLive([&] { reply = m_http->Get(url); });
            pugi::xml_document doc;
            TSettings::ParseDocument(doc, reply);
            const pugi::xml_node root = doc.document_element();
            if (!root)
                throw Exception(QStringLiteral("The reply holds no XML document"));
            const QString offered = TSettings::RequireChildText(root, QStringLiteral("version"));
            LogDebug(Format("Current plugin %s, available plugin %s", installed, offered));
            // Versions compare number by number; a plug-in not installed yet is
            // offered any version the lab names.
            const bool newer = installed.isEmpty() ? !offered.trimmed().isEmpty()
                                                   : PluginVersion::IsLess(installed, offered);
            // Text and level are read even when the version is not newer, because an expired build
            // may still bring up the dialog that shows them.
            TSettings::OptionalChildText(root, QStringLiteral("releaseinformation"), release);
            QString levelText;
            if (TSettings::OptionalChildText(root, QStringLiteral("level"), levelText))
                level = TSettings::StrToInt32(levelText.trimmed());
            // Without a level in the reply the caller's 0 stays, which reads as "Erforderlich".
            return newer;
        } catch (const EAbort &) {
            // An abort goes straight to the caller, without the question below.
            throw;
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Fehler bei der Überprüfung der Updates: ") + ExceptionMessage(e));
            const int answer = MessageDlg(
                QStringLiteral("Es ist ein Fehler bei der Überprüfung der Updates aufgetreten. Bitte stellen Sie "
                               "sicher das Sie mit dem Internet verbunden sind."),
                TMsgDlgType::Warning, mbRetry | mbIgnore);
            // Any answer but Retry counts as no newer version; Execute then still looks at the
            // build.
            if (answer != mrRetry)
                return false;
        }
    }
}

// Compares the build of the installed file with the minimum build in the system settings, number
// by number: "1.0.9" is expired when the minimum is "1.0.10", "1.0.10" itself is not. The level
// changes only when the build is expired.
bool TFrmPluginUpdateDlg::IsBuildExpired(const TPluginInfo &plugin, int &level) const
{
    const QString minBuild =
        TApplicationSettings::Instance().SystemSettings().GetPluginVersion(plugin.Settings().Id, 2);
    if (!PluginVersion::IsLess(plugin.FileVersion, minBuild))
        return false;
    level = 0;
    LogInfo(Format("Plugin %s build is expired (current %s, min %s)", plugin.Settings().Id, plugin.FileVersion,
                   minBuild));
    return true;
}

// Without release text its caption goes too, so no empty heading is left.
void TFrmPluginUpdateDlg::ShowRelease(const QString &release, int level)
{
    m_lblReleaseCaption->setVisible(!release.isEmpty());
    m_lblRelease->setVisible(!release.isEmpty());
    m_lblRelease->setText(release);
    m_lblLevel->setText(LevelText(level));
}

void TFrmPluginUpdateDlg::UpdateProgress()
{
    const std::int64_t total = m_total.load();
    const std::int64_t received = m_received.load();
    // The progress bar counts in int. Above 1 GiB both numbers are taken in KiB: 3 GiB are
    // 3221225472 bytes, too many for an int, but 3145728 KiB fit.
    const int scale = total > (std::int64_t(1) << 30) ? 1024 : 1;
    // At least 1, because a range from 0 to 0 would turn the bar into a busy indicator. The total
    // is 0 until the server has named a size.
    m_progress->setMaximum(int(std::max<std::int64_t>(total / scale, 1)));
    m_progress->setValue(int(std::min(received, std::max<std::int64_t>(total, received)) / scale));
    m_lblProgress->setText(Format("%s KB von %s KB übertragen", FormatKb(received), FormatKb(total)));
}

// Fetches the package into PackageFile. It either returns true or throws; the timer and the
// callback are taken back on each way out, so neither keeps running after the transfer.
bool TFrmPluginUpdateDlg::Download()
{
    const QString package = PackageFile();
    // The target folder may not exist yet, so it is made before the transfer starts.
    TFileTools::ForceDirectories(QFileInfo(package).path());
    const QString url = BuildUrl(*m_plugin, QStringLiteral("download"));
    LogDebug(url);
    TApplicationSettings::Instance().ConfigureHttp(*m_http);
    m_http->MaxRedirects = 5;
    // Both counters go back to 0, or a second try would start with the figures of the first.
    m_received = 0;
    m_total = 0;
    // Called during the transfer in the worker thread, so it only stores numbers. A total of 0 or
    // less is skipped and leaves the last known size in place.
    m_http->OnDownload = [this](std::int64_t received, std::int64_t total) {
        m_received = received;
        if (total > 0)
            m_total = total;
    };
    m_progressTimer->start();
    try {
        RunLive([&] { m_http->GetToFile(url, package); });
    } catch (const EHttpError &e) {
        m_progressTimer->stop();
        m_http->OnDownload = nullptr;
        // The user's own cancel is passed on as it is, without the error text for a failed
        // transfer.
        if (e.ErrorKind() == EHttpError::Cancelled)
            throw;
        // the dealer reads what happened in German; the address and the
        // client's words go to the log
        LogError(QStringLiteral("Plugin download failed: ") + e.Message());
        const QString kept = QStringLiteral(" Die installierten Assistenten bleiben unverändert.");
        if (THttpClient::IsSilentReply(e))
            throw Exception(THttpClient::SilentReplyText() + kept);
        // The status is added only when the server answered with one; a connection that never got
        // that far has none to show.
        const QString status = e.StatusCode() > 0 ? QStringLiteral(" (HTTP-Status %1)").arg(e.StatusCode()) : QString();
        throw Exception(QStringLiteral("Das Update konnte nicht vom Server geladen werden") + status + u'.' + kept);
    } catch (...) {
        m_progressTimer->stop();
        m_http->OnDownload = nullptr;
        throw;
    }
    m_progressTimer->stop();
    m_http->OnDownload = nullptr;
    // The last tick may lie up to 100 ms back, so the final figures are set once more by hand.
    UpdateProgress();
    return true;
}

// Runs the installer program on the downloaded package and then loads the plug-in. A failure is
// reported here and gives false, so the dialog stays open; only an abort goes on to the caller.
bool TFrmPluginUpdateDlg::Install()
{
    try {
        const QString program = TApplicationSettings::GetApplicationDirectory();
        const QString installer = InstallerProgram();
        // Handed over as a list, one element for each argument, so a folder with blanks in its
        // name needs no quoting. The joined text further down is only for the log.
        const QStringList arguments{QStringLiteral("--dir"), program, QStringLiteral("--id"),
                                    m_plugin->Settings().Id, PackageFile()};
        LogInfo(Format("Command line '%s %s'", installer, arguments.join(u' ')));
        LogInfo(QStringLiteral("Running installer"));
        int exitCode = 0;
        QString reason;
        const QString workingDir = TApplicationSettings::Instance().GetUpdateDirectory();
        // Waits in the worker, so the window goes on painting while the installer runs.
        RunLive([&] { exitCode = TFileTools::ExecuteAndWait(workingDir, installer, arguments, &reason); });
        // Trimmed before the last line is cut out: with a closing line break still there, the last
        // section would be empty.
        reason = reason.trimmed();
        if (!reason.isEmpty())
            LogInfo(QStringLiteral("Installer said: ") + reason);
        if (exitCode != 0) {
            // The installer's last words say why (a package refused, a full disk).
            const QString last = reason.section(u'\n', -1).trimmed();
            throw Exception(Format("Das Update ist fehlgeschlagen (ExitCode %d).", exitCode)
                            + (last.isEmpty() ? QString() : QStringLiteral("\n") + last));
        }
        // A plug-in not installed before has no path yet. For the id "ABC" it becomes
        // "plugins/ABC/ABC.so" below the program's directory; a known path is kept.
        if (m_plugin->DllPath.isEmpty()) {
            const QString id = m_plugin->Settings().Id;
            m_plugin->DllPath = program + QStringLiteral("/plugins/") + id + u'/' + id + QStringLiteral(".so");
        }
        // Loading belongs to the installation: if it throws, the handler below reports it and the
        // result is false, even though the installer itself succeeded.
        m_plugin->Load();
        return true;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        // The dealer reads the cause in the message, not only under Details.
        TApplicationSettings::Instance().HandleException(
            QStringLiteral("Fehler beim Installieren des Update.\n") + ExceptionMessage(e), e, 0, true);
        return false;
    }
}

void TFrmPluginUpdateDlg::btnDownloadAndUpdateClick()
{
    // A cancel from an earlier try must not stop this one.
    m_cancel = false;
    m_pages->setCurrentIndex(1);
    m_progress->setValue(0);
    m_lblProgress->setText(Format("%s KB von %s KB übertragen", FormatKb(0), FormatKb(0)));
    repaint();
    // Its destructor runs on success, cancel and exception alike, so the dialog can't stay on the
    // download page. It also brings out the manual button, even after a failed download.
    struct Restore
    {
        TFrmPluginUpdateDlg *dlg;
        ~Restore()
        {
            dlg->m_pages->setCurrentIndex(0);
            dlg->m_btnManually->show();
        }
    } restore{this};
    Download();
    // The flag is tested again because a cancel may come too late to break off the transfer; the
    // package is then complete but is not installed.
    if (!m_cancel && Install())
        done(mrYes);
}

// Escape and the window's close button end here. While the download page shows, they only cancel
// and leave the dialog open, because RunLive is still working on the dialog's members further down
// the stack.
void TFrmPluginUpdateDlg::reject()
{
    if (m_pages->currentIndex() == 1)
        btnCancelClick();
    else
        done(mrCancel);
}

void TFrmPluginUpdateDlg::btnCancelClick()
{
    // The flag is set before the client is told, so it holds even when the transfer ends at the
    // same moment. This runs in the dialog's thread while the worker is inside the client.
    m_cancel = true;
    m_http->Cancel();
}

// Saves the downloaded package for an installation by hand and installs nothing itself. An error
// is reported and leaves the dialog open for another try.
void TFrmPluginUpdateDlg::btnUpdateManuallyClick()
{
    try {
        const QString caption = QStringLiteral("Assistenten-Paket abspeichern (*.zip)");
        const QString target = SaveChooser() ? SaveChooser()(caption, QStringLiteral(".zip"))
                                             : QFileDialog::getSaveFileName(this, caption, QString(),
                                                                            QStringLiteral("*.zip"));
        // An empty name means that the chooser was dismissed; the dialog stays as it is.
        if (target.isEmpty())
            return;
        LogInfo(QStringLiteral("Saving plugin installer ") + target);
        TFileTools::CopyFile(PackageFile(), target, false);
        MessageDlg(QStringLiteral("Das Update wurde erfolgreich unter ") + target + QStringLiteral(" abgespeichert.\n")
                       + QStringLiteral("Bitte führen Sie dieses manuell aus um den Assistenten zu installieren.\n")
                       + QStringLiteral("Danach starten Sie die Anwendung neu."),
                   TMsgDlgType::Information, mbOK);
        // mrOk, unlike the mrYes of a finished installation: the package is only saved, and the
        // plug-in is still the old one.
        done(mrOk);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        TApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Ablegen der Setup-Datei."), e, 0,
                                                         true);
    }
}

} // namespace pelvaro
