#pragma once

// "Auftrag Queue uploaden": uploads the orders of the upload queue one after
// another. Each queued order is imported from the archive and sent with a sender
// of the configured transport; it leaves the queue only after the lab confirmed
// it, and the next follows without a click. A failed order stops the loop; Start
// continues it. An archive that is missing or cannot be imported gives an error
// row; that id stays queued and the run goes on with the next one.
//
// Each order's resume record beside its archive says how far it went: a sender
// continues it from there (same lab number, after the last file through), one
// the lab finished only leaves the queue, and opening the dialog queues again
// every archive whose record waits but whose id is missing. An order its
// customer took back while its copy could not leave the queue is never sent:
// the dealer reads so and the copy leaves the queue.
//
// A run that reports nothing for a few seconds (TSenderQuietWatch: a server
// that answers slowly or not at all, until the request's own deadline) gets
// the row "Warte auf Antwort des Servers ..." while Cancel stays available.

#include <QDialog>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class QPushButton;

namespace pelvaro {

class TAuftrag;
class TAuftragQueue;
class TAuftragSender;
class TAuftragUploadStore;
class TFraStatusGrid;
class TSenderQuietWatch;

class TFrmAuftragQueueDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmAuftragQueueDlg(QWidget *parent = nullptr);
    ~TFrmAuftragQueueDlg() override;

    void btnStartClick();
    void btnCancelClick();
    void btnPrintClick();
    TFraStatusGrid *Status() const { return m_status; }
    int UploadedCount() const { return int(m_uploaded.size()); }
    bool IsUploading() const;
    // "Es sind %1 Aufträge in der Queue vorhanden.", for one order in the singular;
    // "Es wurden %1 Aufträge übertragen" likewise.
    static QString QueueCountText(int count);
    static QString UploadedCountText(int count);

Q_SIGNALS:
    // Every end of a sender run (tests wait for it).
    void RunEnded();

protected:
    void reject() override;

private:
    bool LoadNextAuftrag();
    std::unique_ptr<TAuftragSender> NewSender(TAuftrag &auftrag, const TAuftragSender *previous);
    void Start(TAuftragSender &sender);
    void SenderTerminated();
    void UpdateButtons();
    void AddRow(const QString &text, bool error = false);
    bool CanClose();

    TFraStatusGrid *m_status;
    QPushButton *m_btnStart;
    QPushButton *m_btnCancel;
    QPushButton *m_btnPrint;
    QPushButton *m_btnClose;
    std::unique_ptr<TAuftragQueue> m_queue;
    std::unique_ptr<TAuftrag> m_auftrag;
    std::unique_ptr<TAuftragUploadStore> m_store;  // of the current order
    QString m_archivDirectory;
    std::unique_ptr<TAuftragSender> m_sender;
    std::vector<std::unique_ptr<TAuftragSender>> m_ended;  // released later, never in their own end
    std::vector<std::unique_ptr<TAuftrag>> m_uploaded;
    QSet<QString> m_skipped;  // ids whose archive failed in this dialog
    std::unique_ptr<TSenderQuietWatch> m_quiet;
};

} // namespace pelvaro
