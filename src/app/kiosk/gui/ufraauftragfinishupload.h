#pragma once

// The upload screens of the transfer method "internet" with direct upload.
// TFraAuftragFinishUpload secures the order first (archive, queue id and resume
// record beside the archive; nothing is sent when that fails), then starts the
// order sender of the configured transport and lists every status of the run
// with its time and progress (a run silent for a few seconds adds "Warte auf
// Antwort des Servers ..."). Cancel stops the run; Next retries a failed run
// (continuing it while the transport is unchanged), Previous hands the order
// back to the customer. After the lab confirmed it the order leaves the queue
// and the screen moves on by itself after a second. TFraAuftragFinishUpload2
// shows the lab's order number. The station's subclasses keep the archive
// (with the lab number) when archiving is on and print the confirmation.

#include "ufrakioskpages.h"
#include "business/order/uauftragpositionenstand.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class ITimer;
class TAuftragSender;
class TAuftragUploadStore;
class TFraStatusGrid;
class TSenderQuietWatch;
class TSkinGuiLabel;

class TFraAuftragFinishUpload : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishUpload(QWidget *owner = nullptr);
    ~TFraAuftragFinishUpload() override;

    void CreateSkinControls() override;
    void Initialize() override;
    void ShowTask() override;
    void HideTask() override;
    void GoNext() override { btnNextClick(); }
    bool CanGoNext() override;
    void CloseQuery(QObject *sender, bool &canClose) override;
    // A run that still uses the order is stopped and waited for. An order the
    // customer left queued after a refused login stays queued for the dealer
    // when it goes unchanged (the customer walked away); changed, it is withdrawn.
    void AuftragReleasing(TAuftrag *auftrag) override;
    // The customer may have changed the order (the cart's lines, another
    // screen): a copy left queued after a refused login is withdrawn once a
    // line it holds was deleted or changed, so the lab never gets what the
    // customer took back.
    void FollowCustomer();
    // A copy of the order waits in the queue for the dealer after a refused login.
    bool LeftQueued() const { return m_leftQueued; }

    void btnNextClick();
    void btnRetryClick() { btnNextClick(); }
    void btnPreviousClick();
    void btnCancelClick();

    void StartUpload();
    void UpdateButtons();
    bool IsUploading() const;
    void AddStatusLine(const QString &text, bool error = false);

    // The question before "Zurück" leaves an order whose login the lab refused:
    // "Ja" keeps it queued.
    static QString KeepQuestion();
    // "Geschätzte Datenmenge 123,46 MB" for 123456 KB.
    static QString EstimateText(std::int64_t kb);

    // Where the run stands, as the line under the title tells the customer:
    // what happened and what the buttons shown then do.
    enum class THinweis { Uploading, Sent, Refused, Silent, Unreachable, Cancelled, Failed, NotSecured, AfterFailed };
    THinweis CurrentHinweis() const;
    static QString HinweisText(THinweis hinweis);

    TAuftragSender *Sender() const { return m_sender.get(); }
    TAuftragUploadStore *Store() const { return m_store.get(); }
    TFraStatusGrid *grdStatus = nullptr;
    TSkinGuiLabel *lblHinweis = nullptr;

Q_SIGNALS:
    // Every end of a sender run, after the page handled it (tests wait for it).
    void RunEnded();

protected:
    virtual void AfterUpload() {}
    virtual void BeforeUpload() {}
    virtual void UploadSucceeded() {}
    void SetLastProgress(int percent);
    void resizeEvent(QResizeEvent *event) override;

private:
    void SenderStatus(TAuftragSender *sender);
    void SenderProgress(TAuftragSender *sender);
    void UploadFinished();
    bool SecureAuftrag();
    void ReleaseSender();
    void WithdrawLeft(TAuftrag &auftrag);
    void StopSenders();
    void SetButton(const char *name, bool visible, bool enabled);
    void PlaceWidgets();
    void Simulate();

    std::unique_ptr<TAuftragSender> m_sender;
    std::vector<std::unique_ptr<TAuftragSender>> m_ended;  // released later, never in their own end
    std::unique_ptr<TAuftragUploadStore> m_store;
    std::unique_ptr<ITimer> m_timer;
    std::unique_ptr<TSenderQuietWatch> m_quiet;  // "Warte auf Antwort des Servers ..." while a run is silent
    int m_simulated = 0;
    bool m_stopping = false;
    bool m_storeFailed = false;  // securing the order failed: Next retries it
    bool m_afterFailed = false;  // the order went, what follows failed: Next goes on
    bool m_cancelled = false;    // the customer tapped "Abbrechen" in the current run
    // The customer left after a refused login: the order's saved copy stays
    // queued for a later transfer, unless the same order comes back to be sent.
    bool m_leftQueued = false;
    TAuftragPositionenStand m_leftStand;  // the order's lines as they were queued
};

class TFraAuftragFinishUploadKiosk : public TFraAuftragFinishUpload
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishUploadKiosk(QWidget *owner = nullptr);

protected:
    void AfterUpload() override;
};

class TFraAuftragFinishUpload2 : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishUpload2(QWidget *owner = nullptr);
    void CreateSkinControls() override;
    void ShowTask() override;
    void GoNext() override { btnNextClick(); }
    void btnNextClick();
    virtual void BeforeNext() {}

    TSkinGuiLabel *lblAuftragsNrCaption = nullptr;
    TSkinGuiLabel *lblAuftragsNr = nullptr;
};

class TFraAuftragFinishUpload2Kiosk : public TFraAuftragFinishUpload2
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishUpload2Kiosk(QWidget *owner = nullptr);
    void ShowTask() override;
};

} // namespace pelvaro
