#pragma once

// "Auftragarchiv": cleans the order archive with a progress bar when the
// station starts, and closes itself half a second after the cleaning ended.
// A failure shows "&Wiederholen" and "&Schließen" and goes to the error
// handling (a silent abort shows nothing; the cleaner has logged the reason).

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelvaro {

class ITimer;

class TFrmAuftragArchivCleanDlg : public QDialog
{
    Q_OBJECT
public:
    // Runs the cleaning and reports progress (percent) through the callback.
    using TCleaner = std::function<void(const std::function<void(int percent)> &progress)>;

    // cleaner empty: TAuftragArchivCleaner with the user settings.
    explicit TFrmAuftragArchivCleanDlg(QWidget *parent = nullptr, TCleaner cleaner = {});
    ~TFrmAuftragArchivCleanDlg() override;

    // One cleaning run (what activation and "&Wiederholen" do); true on success.
    bool RunCleaning();

    QLabel *lblInfo = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnWiederholen = nullptr;
    QPushButton *btnSchliessen = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TCleaner m_cleaner;
    std::unique_ptr<ITimer> m_closeTimer;
    bool m_started = false;
};

} // namespace pelvaro
