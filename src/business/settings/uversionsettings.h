#pragma once

// The distribution file "version.zip": countries, distribution name, the lab's
// head office, whether vouchers are offered, the image cutter's start state and
// what the order export may do. The station only reads it (an upgrade during
// loading writes it back).

#include "usettings.h"

#include <QStringList>
#include <memory>

namespace pelvaro {

class TZentrale;

struct TVersionSettingsAuftragExport
{
    bool Directory = false;
    bool Individualization = false;
};

class TVersionSettings : public TSettings
{
public:
    TVersionSettings();
    ~TVersionSettings() override;

    QString ClassName() const override { return QStringLiteral("TVersionSettings"); }
    QString FileName() const override { return StaticFileName(); }
    static QString StaticFileName() { return QStringLiteral("version.zip"); }
    bool StoredInHomeDir() const override { return true; }
    void LoadFromXml(pugi::xml_document &doc) override;
    // "TVersionSettings.Save: Unsupported Method".
    void Save() override;

    QStringList Countries;
    int Version = 0; // yyyymmdd
    bool Bon = false;
    QString Distribution;
    TZentrale &Zentrale() const { return *m_zentrale; }
    TVersionSettingsAuftragExport AuftragExport;
    bool ImageCutter = false;
    QString ApplicationName;

private:
    std::unique_ptr<TZentrale> m_zentrale;
};

} // namespace pelvaro
