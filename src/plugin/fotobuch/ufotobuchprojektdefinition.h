#pragma once

// The project definition of the photo-book plug-in: the framework's, under its own name.

#include "plugin/common/model/upluginprojektdefinition.h"

namespace pelvaro {

class TFotobuchProjektDefinition : public TPluginProjektDefinition
{
public:
    QString ClassName() const override { return QStringLiteral("TFotobuchProjektDefinition"); }
    std::unique_ptr<TPluginProjektDefinition> Create() const override
    {
        return std::make_unique<TFotobuchProjektDefinition>();
    }
};

} // namespace pelvaro
