// The kiosk's settings name the kiosk's order description writer. Defined
// beside the writer, so that the settings stay below the order they describe.
#include "business/settings/ukioskapplicationsettings.h"
#include "uauftragdscwriterkiosk.h"

namespace pelvaro {

TApplicationSettings::TAuftragDscWriterFactory TKioskApplicationSettings::GetAuftragDscWriterClass() const
{
    return [](TAuftrag &auftrag) -> std::unique_ptr<TAuftragDscWriter> {
        return std::make_unique<TAuftragDscWriterKiosk>(auftrag);
    };
}

} // namespace pelvaro
