#pragma once

// The project definition of the greeting-card plug-in: the framework's, under its own name.

#include "plugin/common/model/upluginprojektdefinition.h"

namespace pelvaro {

class TKarvelProjektDefinition : public TPluginProjektDefinition
{
public:
    QString ClassName() const override { return QStringLiteral("TKarvelProjektDefinition"); }
    std::unique_ptr<TPluginProjektDefinition> Create() const override
    {
        return std::make_unique<TKarvelProjektDefinition>();
    }
};

} // namespace pelvaro
