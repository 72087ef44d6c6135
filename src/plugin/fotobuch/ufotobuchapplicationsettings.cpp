/*
 * Narrows the shared settings root to the photo-book class with a checked cast and supplies a new
 * project definition, which the caller owns, whenever one is asked for.
 */
#include "ufotobuchapplicationsettings.h"

#include "ufotobuchprojektdefinition.h"
#include "system/uexception.h"

namespace pelvaro {

TFotobuchApplicationSettings &TFotobuchApplicationSettings::Instance()
{
    auto *typed = dynamic_cast<TFotobuchApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

std::unique_ptr<TPluginProjektDefinition> TFotobuchApplicationSettings::ProjektDefinitionClass() const
{
    return std::make_unique<TFotobuchProjektDefinition>();
}

} // namespace pelvaro
