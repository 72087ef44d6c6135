#pragma once

// The finishing page of the transfer method "disc": checks the recorder and the
// inserted disc, splits the order over discs, lays out each disc's folder (the
// images under their delivery names, the zipped description and the order data
// package) and has the burner component write it, one disc after another, with
// a status row for every step. The station's edition archives the order after
// the last disc and knows orders taken from the archive to be burned again.
// The result page prints the confirmation and closes the tray.

#include "ufrakioskpages.h"

#include "burner/engine/umcdburner.h"
#include "business/records/uauftragcdqueuebuilder.h"

#include <memory>
#include <vector>

namespace pelvaro {

class ITimer;
class TAuftrag;
class TAuftragUploadPosition;
class TFraStatusGrid;

class TFraAuftragFinishBurnCd : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishBurnCd(QWidget *owner = nullptr);
    ~TFraAuftragFinishBurnCd() override;

    void CreateSkinControls() override;
    void ShowTask() override;
    void GoNext() override { btnNextClick(); }
    void CloseQuery(QObject *sender, bool &canClose) override;

    virtual void InitBurner();
    // After the last disc, before Next.
    virtual void AfterBurn() {}
    // Before Previous; may abort.
    virtual void BeforePrevious() {}
    virtual bool CanRedeemGutschein() { return true; }

    void btnNextClick();
    void btnPreviousClick();

    // The burner component (owned).
    TMCDBurner MCDB;
    TFraStatusGrid *grdStatus = nullptr;
    bool Burning() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void AddStatus(const QString &text, bool error = false);
    // Upload files of the last disc.
    int LastDiscFileCount() const { return int(m_uploads.size()); }

private:
    void CheckMedium(bool withDialog);
    void NextDisc();
    void BurnDisc();
    void Simulate();
    void MCDBWriteDone(const QString &error);
    void ProgressTimer();
    void Failed(const std::exception &e);
    void EnableButtons(bool enabled);
    QString DiscFolder();
    QString DiscTempDir() const;

    TAuftragCdQueueBuilder::TDiscOrders m_discs;
    std::vector<TAuftrag *> m_queue;     // disc orders still to burn (not owned)
    TAuftrag *m_current = nullptr;
    std::vector<std::unique_ptr<TAuftragUploadPosition>> m_uploads;
    bool m_finalizing = false;
    bool m_busy = false;
    bool m_taken = false;                // a disc order was taken from the queue
    std::unique_ptr<ITimer> m_progressTimer;
    std::unique_ptr<ITimer> m_nextDiscTimer;
};

class TFraAuftragFinishBurnCdKiosk : public TFraAuftragFinishBurnCd
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishBurnCdKiosk(QWidget *owner = nullptr);
    void Initialize() override;
    void AfterBurn() override;
    void BeforePrevious() override;
    bool CanRedeemGutschein() override { return !Imported; }

    // The order was taken from the archive to be burned again.
    bool Imported = false;
};

class TFraAuftragFinishBurnCd2 : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishBurnCd2(QWidget *owner = nullptr);
    void CreateSkinControls() override;
    void Initialize() override;
    virtual void BeforeNext() {}
    void btnNextClick();

    // The burn screen's component (not owned).
    TMCDBurner *Burner = nullptr;
};

class TFraAuftragFinishBurnCd2Kiosk : public TFraAuftragFinishBurnCd2
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishBurnCd2Kiosk(QWidget *owner = nullptr);
    void Initialize() override;
    void ShowTask() override;

    bool Imported = false;
};

} // namespace pelvaro
