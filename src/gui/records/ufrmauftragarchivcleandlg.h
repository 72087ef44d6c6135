#pragma once

// "Auftragarchiv": cleans the order archive with a progress bar. The cleaning
// runs in a worker thread, so the screen behind stays painted and the event
// loop keeps turning; the dialog closes as soon as the cleaning succeeded.
// A failure shows "&Wiederholen" and "&Schließen" and goes to the error
// handling (a silent abort shows nothing; the cleaner has logged the reason).
//
// At start-up the station cleans without showing anything (StartInBackground):
// the dialog appears only when the cleaning failed, or when the dealer needs
// the archive before the cleaning ended (exec() then shows its progress).

#include <QDialog>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace pelvaro {

class TFrmAuftragArchivCleanDlg : public QDialog
{
    Q_OBJECT
public:
    // Runs the cleaning and reports progress (percent) through the callback. It
    // runs in a worker thread: it must not touch widgets.
    using TCleaner = std::function<void(const std::function<void(int percent)> &progress)>;

    // cleaner empty: TAuftragArchivCleaner with the user settings (read here,
    // on the user-interface thread).
    explicit TFrmAuftragArchivCleanDlg(QWidget *parent = nullptr, TCleaner cleaner = {});
    // Waits for a running cleaning.
    ~TFrmAuftragArchivCleanDlg() override;

    // Starts one cleaning run (what showing the dialog and "&Wiederholen" do);
    // nothing while one runs.
    void RunCleaning();
    // Starts the cleaning without showing the dialog; it shows itself only when
    // the cleaning fails.
    void StartInBackground();
    bool Running() const { return m_thread != nullptr; }
    // True after a run that ended without failure.
    bool Succeeded() const { return m_succeeded; }

    QLabel *lblInfo = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnWiederholen = nullptr;
    QPushButton *btnSchliessen = nullptr;

Q_SIGNALS:
    // A run ended (on the user-interface thread, after the dialog reacted).
    void CleaningFinished(bool succeeded);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RunFinished();

    TCleaner m_cleaner;
    QThread *m_thread = nullptr;
    std::exception_ptr m_failure;
    bool m_started = false;
    bool m_succeeded = false;
};

} // namespace pelvaro
