#pragma once

// The support request dialog "Supportanfrage": name, e-mail address, topic,
// description and attachments, optionally the station's logs and listings,
// posted to the lab (large attachments by FTP first). Sending runs in a worker
// thread; the dialog stays live and shows the progress. It closes by itself
// only after a successful send; every failure leaves it open with the input.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace pelvaro {

class TFraSupportTopicAuswahl;
class TSupportRequest;

class TFrmSupportDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSupportDlg(QWidget *parent = nullptr);
    ~TFrmSupportDlg() override;

    virtual void FillDefaults() {}
    // Raises EAbort after a warning when the input is not complete.
    virtual void ValidateInput();
    virtual void Initialize();

    bool ShowConfigButton = false;

    // Adds a row for an existing file; warns "Die Datei %s ist nicht vorhanden." otherwise.
    void AddAttachment(const QString &fileName);
    // The full names of the attachments in the list's order.
    QStringList Attachments() const;
    bool IsSending() const { return m_sending; }

    // The file chooser of "Datei hinzufügen" (tests replace it); returns the chosen path.
    static void SetFileChooser(std::function<QString(QWidget *)> chooser);

    // The send of "&Senden" (also the button's action).
    void Send();

Q_SIGNALS:
    // After every send attempt: true when the request reached the lab.
    void SendFinished(bool ok);

protected:
    QLineEdit *m_edtName;
    QLineEdit *m_edtEmail;
    QPlainTextEdit *m_memDescription;
    TFraSupportTopicAuswahl *m_topics;
    QCheckBox *m_chkLog;
    QTableWidget *m_grdFiles;
    QLabel *m_lblSupportData;
    QLabel *m_lblLargeFiles;
    QLabel *m_lblFileName;
    QProgressBar *m_progress;
    QPushButton *m_btnConfig;
    QPushButton *m_btnSend;
    QPushButton *m_btnCancel;

private:
    void AddFileClick();
    void RemoveFileClick();
    void OpenFocusedFile();
    void SetBusy(bool busy);
    void SendLargeFilesDone(std::exception_ptr error);
    void SendMessage();
    void SendMessageDone(std::exception_ptr error);
    void TransferFailed(const std::exception *error);
    void Progress(int phase, const QString &file, int percent);
    template <typename F>
    void RunInWorker(F work, std::function<void(std::exception_ptr)> done);

    std::unique_ptr<TSupportRequest> m_request;
    bool m_sending = false;
    bool m_closing = false;
};

} // namespace pelvaro
