#pragma once

// The station edition's version settings: the base plus the configuration
// switches (which pages the configuration dialog shows).

#include "uversionsettings.h"

namespace pelvaro {

struct TKioskVersionSettingsConfiguration
{
    bool Dealer = false;
    bool Articles = false;
    bool Communication = false;
    bool System = false;
};

class TKioskVersionSettings : public TVersionSettings
{
public:
    TKioskVersionSettings();
    QString ClassName() const override { return QStringLiteral("TKioskVersionSettings"); }
    void LoadFromXml(pugi::xml_document &doc) override;
    // Files older than 20050516 get "auftragexport" with "directory" = "False".
    void Upgrade(pugi::xml_document &doc, bool &changed) override;

    TKioskVersionSettingsConfiguration Configuration;
};

} // namespace pelvaro
