#pragma once

// "Assistent - Neue Version verfügbar": asks the lab's plug-in update service
// whether a newer version of one plug-in is offered (or finds its build below
// the minimum of the system settings), shows the offer, downloads the plug-in's
// package into the update folder and installs it with the station's own
// installer (pelvaro-plugininstall), which checks the package before it swaps
// the plug-in folder. Nothing downloaded is run. When the installation fails
// the package can be saved for an installation by hand. Requests run in a
// worker while the dialog stays live; the download can be cancelled.

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace pelvaro {

class THttpClient;
class TPluginInfo;

class TFrmPluginUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPluginUpdateDlg(QWidget *owner = nullptr);
    ~TFrmPluginUpdateDlg() override;

    // 0 when nothing is offered (the dialog is not shown); otherwise the dialog's
    // result: mrYes installed, mrOk saved for a manual installation, mrNo or
    // mrCancel closed.
    int Execute(TPluginInfo &plugin);

    // The request of the update service; mode "check" or "download".
    QString BuildUrl(const TPluginInfo &plugin, const QString &mode) const;
    bool CheckForUpdate(QString &release, int &level);
    bool IsBuildExpired(const TPluginInfo &plugin, int &level) const;
    bool Download();
    bool Install();
    void ShowRelease(const QString &release, int level);
    static QString LevelText(int level);
    // "#,###0" of the download text: 1234 -> "1.234".
    static QString FormatKb(std::int64_t bytes);

    void btnDownloadAndUpdateClick();
    void btnCancelClick();
    void btnUpdateManuallyClick();

    // The package file in the update folder.
    QString PackageFile() const;

    // How callers run the dialog; tests replace it (nullptr restores it).
    using TRunner = std::function<int(TPluginInfo &plugin, QWidget *owner)>;
    static int Run(TPluginInfo &plugin, QWidget *owner);
    static void SetRunner(TRunner runner);
    // Where "Manuell durchführen" saves the package: the chosen path, or empty
    // when the user cancelled (nullptr restores the file dialog).
    using TSaveChooser = std::function<QString(const QString &caption, const QString &extension)>;
    static void SetSaveChooser(TSaveChooser chooser);
    // The installer program (default: pelvaro-plugininstall beside the program).
    static QString InstallerProgram();

protected:
    // Escape and the window's close button close with "cancel".
    void reject() override;

private:
    void RunLive(const std::function<void()> &work);
    void UpdateProgress();

    TPluginInfo *m_plugin = nullptr;
    std::unique_ptr<THttpClient> m_http;
    std::atomic<bool> m_cancel{false};
    std::atomic<std::int64_t> m_received{0};
    std::atomic<std::int64_t> m_total{0};

    QStackedWidget *m_pages = nullptr;
    QLabel *m_lblName = nullptr;
    QLabel *m_lblInstalled = nullptr;
    QLabel *m_lblAvailable = nullptr;
    QLabel *m_lblLevel = nullptr;
    QLabel *m_lblReleaseCaption = nullptr;
    QLabel *m_lblRelease = nullptr;
    QPushButton *m_btnDownload = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnManually = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_lblProgress = nullptr;
    QPushButton *m_btnDownloadCancel = nullptr;
    QTimer *m_progressTimer = nullptr;
};

} // namespace pelvaro
