#include "ufrakioskpages.h"

#include "ufraauftragfinishdirectoryexport.h"
#include "ufraauftragfinishdirektdruck.h"
#include "ufraauftragfinishqueue.h"
#include "ufraauftragfinishupload.h"

#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <algorithm>

namespace pelvaro {

void TFraAuftragFinishTask::GoNext()
{
    if (OnNext)
        OnNext(this);
}

TFraAuftragFinishTask::TFraAuftragFinishTask(QWidget *owner, const QString &name, const QString &skinFile)
    : TFraAuftragTask(owner), m_className(QStringLiteral("T") + name)
{
    setObjectName(name);
    SkinFile = skinFile;
}

void TFraAuftragFinishTask::PlaceStatusGrid(QWidget *grid)
{
    const double s = std::max(0.7, height() / 1080.0);
    grid->setGeometry(40, int(130 * s), std::max(100, width() - 80), std::max(100, height() - int(260 * s)));
}

void TFraAuftragFinishTask::GoNextAfter(std::unique_ptr<ITimer> &timer, int ms)
{
    timer = Services::CreateTimer();
    timer->SetOnTimer([this, &timer] {
        if (timer)
            timer->Stop();
        if (OnNext)
            RunGuarded([this] { OnNext(this); });
    });
    timer->Start(ms);
}


std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishUploadKiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishUpload2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishUpload2Kiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishQueue>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishQueue2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishQueue2>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirectoryExport>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirectoryExport2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirectoryExport2Kiosk>(owner);
}
std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirektDruck>(owner);
}

std::unique_ptr<TFraAuftragFinishTask> CreateFinishDirektDruck2(QWidget *owner)
{
    return std::make_unique<TFraAuftragFinishDirektDruck2>(owner);
}

} // namespace pelvaro
