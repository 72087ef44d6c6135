#pragma once

// Creates the editor area for a model area. Products register a factory of
// their own (SetAreaFactoryClass) to map their area kinds.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QPoint>
#include <functional>
#include <memory>

namespace pelvaro {

class TPluginLayoutArea;
class TPluginProjektDefinition;
class TPluginProjektPageLayoutBackground;

class TLayoutEditorAreaFactory
{
public:
    virtual ~TLayoutEditorAreaFactory() = default;
    virtual QString ClassName() const { return QStringLiteral("TLayoutEditorAreaFactory"); }

    // Image areas (background or not) and text areas; nullptr for other kinds.
    using TAreaCreator = std::function<std::unique_ptr<TPluginLayoutArea>(
        TPluginProjektPageLayoutArea *, const TAreaRect &, const TAreaRect &, QPoint, int, int)>;
    virtual TAreaCreator GetAreaClass(const TPluginProjektPageLayoutArea &modelArea) const;
    virtual void AfterCreate(TPluginLayoutArea &area) {}

    // Raises "No area class for %s found" for an unknown kind, wrapped as "%s.Execute".
    std::unique_ptr<TPluginLayoutArea> Execute(TPluginProjektPageLayoutArea &modelArea, const TAreaRect &bounds,
                                               QPoint margin, const TPluginProjektPageLayoutBackground *background);

    TAreaRect PageRect;
    int ZoomDivisor = 10;
    const TPluginProjektDefinition *Definition = nullptr;
};

using TLayoutEditorAreaFactoryClass = std::function<std::unique_ptr<TLayoutEditorAreaFactory>()>;
// nullptr restores the default factory.
void SetAreaFactoryClass(TLayoutEditorAreaFactoryClass factoryClass);
std::unique_ptr<TLayoutEditorAreaFactory> CreateAreaFactory();

} // namespace pelvaro
