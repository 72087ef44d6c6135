#pragma once

// The demo station against the test lab: one HTTP server and the FTP server,
// the system settings' servers and service paths pointing at it, archive and
// queue in the scratch home, error dialogs and the opener recorded. Orders of
// a few generated pictures are made or archived and queued on demand.

#include "demostation.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "lab/labprocess.h"
#include "lab/labstationserver.h"
#include "system/platform/uopenurl.h"
#include "system/uexceptionhandler.h"

#include <QColor>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QUrl>

namespace pelvaro::test {

// The station's order, check, upload, FTP preparation and voucher addresses point
// at the lab's routes.
inline void RouteToLab(TSystemSettings &system, LabProcess &lab)
{
    for (auto [field, route] : {std::pair{&TSystemSettingsUrls::Order, "order"}, {&TSystemSettingsUrls::Check, "check"},
                                {&TSystemSettingsUrls::Upload, "upload"}, {&TSystemSettingsUrls::PrepareFtp, "prepareftp"},
                                {&TSystemSettingsUrls::Bon, "bon"}})
        system.Urls().*field = lab.routePath(QString::fromLatin1(route));
}

// The journal entries of the lab's order route with that mode.
inline int OrderRequests(LabProcess &lab, const QString &mode)
{
    int n = 0;
    for (const QJsonObject &r : lab.journalFor(QStringLiteral("order")))
        n += r.value("params").toObject().value("mode").toString() == mode;
    return n;
}

class LabStationTest : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        start(1024, 768);
        m_lab = StartLabAsStationServer(programDir() + QStringLiteral("/keys.ini"));
        TApplicationSettings &settings = TApplicationSettings::Instance();
        TSystemSettings &system = settings.SystemSettings();
        RouteToLab(system, *m_lab);
        system.HttpTimeout = 3000;
        settings.UserSettings().Internet().Protocol = ipHttp;
        settings.UserSettings().Internet().ImageUploadOptimization = false;
        auto &user = dynamic_cast<TKioskUserSettings &>(settings.UserSettings());
        user.Archiv.Directory = m_dir->file(QStringLiteral("archiv"));
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            m_errors << text + (e ? QString::fromUtf8(e->what()) : QString());
        });
        TOpenUrl::SetOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetErrorDialogShower(nullptr);
        TOpenUrl::SetOpener(nullptr);
        m_lab.reset();
        DemoStationTest::TearDown();
    }

    QString archiv() const { return m_dir->file(QStringLiteral("archiv")); }

    // Adds `count` generated pictures (seeded by `seed`) to the order.
    void AddPictures(TAuftrag &auftrag, int seed, int count = 2)
    {
        const QString dir = m_dir->file(QStringLiteral("bilder%1").arg(seed));
        QDir().mkpath(dir);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1-bild.jpg").arg(i + 1);
            QImage image(60 + seed, 40 + i, QImage::Format_RGB32);
            image.fill(QColor(seed * 10 % 255, i * 80 % 255, 30));
            image.save(dir + '/' + name, "JPEG");
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Anzahl = 1;
            line->Directory = dir + '/';
            line->Filename = name;
            line->Breite = 10;
            line->Hoehe = 15;
            line->CalcMd5();
            auftrag.AddPosition(std::move(line));
        }
    }

    // Archives an order of two pictures at the given minute and queues it.
    QString QueueOrder(int minute)
    {
        Services::SetClock([minute] { return QDateTime(QDate(2026, 12, 14), QTime(10, minute, 0)); });
        TAuftrag auftrag;
        AddPictures(auftrag, minute);
        TAuftragExporter exporter;
        exporter.Export(auftrag, archiv(), true);
        TAuftragQueue().Add(auftrag.ArchivId);
        Services::SetClock(nullptr);
        return auftrag.ArchivId;
    }

    int OrderRequests(const QString &mode) { return test::OrderRequests(*m_lab, mode); }

    std::unique_ptr<LabProcess> m_lab;
    QStringList m_errors;
    QStringList m_opened;
};

} // namespace pelvaro::test
