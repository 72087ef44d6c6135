/*
 * Ties the plug-in's settings root to its own project definition and hands out the one root in its
 * own type.
 */
#include "ukarvelapplicationsettings.h"

#include "ukarvelprojektdefinition.h"
#include "system/uexception.h"

namespace pelvaro {

TKarvelApplicationSettings &TKarvelApplicationSettings::Instance()
{
    // A root of another class casts to null.
    auto *typed = dynamic_cast<TKarvelApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

std::unique_ptr<TPluginProjektDefinition> TKarvelApplicationSettings::ProjektDefinitionClass() const
{
    return std::make_unique<TKarvelProjektDefinition>();
}

} // namespace pelvaro
