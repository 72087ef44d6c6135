#pragma once

// The queue screens of the transfer method "internet" with the upload queue.
// TFraAuftragFinishQueue archives the order and queues its id (with its resume
// record beside the archive), then uses up the voucher at the lab when it is
// not used yet, and moves on after one and a half seconds. Any failure is an
// error row; the screen stays and Next retries what is still missing until the
// order is queued. TFraAuftragFinishQueue2 prints the order confirmation.

#include "ufrakioskpages.h"

#include <memory>

namespace pelvaro {

class ITimer;
class TAuftragUploadStore;
class TFraStatusGrid;

class TFraAuftragFinishQueue : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishQueue(QWidget *owner = nullptr);
    ~TFraAuftragFinishQueue() override;

    void CreateSkinControls() override;
    void ShowTask() override;
    void HideTask() override;
    void GoNext() override { btnNextClick(); }
    void btnNextClick();
    void btnPreviousClick();

    // Archives, queues and redeems what is still to do; true when all is done.
    bool QueueAuftrag();
    bool IsQueued() const { return m_done; }
    TAuftragUploadStore *Store() const { return m_store.get(); }
    TFraStatusGrid *grdStatus = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AddRow(const QString &text, bool error = false);
    void ArchiveProgress(int progress);
    void PlaceWidgets();

    std::unique_ptr<TAuftragUploadStore> m_store;
    std::unique_ptr<ITimer> m_timer;
    int m_simulated = 0;
    bool m_done = false;
};

class TFraAuftragFinishQueue2 : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishQueue2(QWidget *owner = nullptr);
    void CreateSkinControls() override;
    void ShowTask() override;
    void GoNext() override { btnNextClick(); }
    void btnNextClick();
};

} // namespace pelvaro
