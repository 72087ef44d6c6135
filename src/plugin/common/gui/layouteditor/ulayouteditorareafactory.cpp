#include "plugin/common/gui/layouteditor/ulayouteditorareafactory.h"

#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {
TLayoutEditorAreaFactoryClass &FactoryClass()
{
    static TLayoutEditorAreaFactoryClass factoryClass;
    return factoryClass;
}

template <typename T>
std::unique_ptr<TPluginLayoutArea> Make(TPluginProjektPageLayoutArea *model, const TAreaRect &bounds,
                                        const TAreaRect &page, QPoint margin, int degrees, int zoom)
{
    return std::make_unique<T>(model, bounds, page, margin, degrees, zoom);
}
} // namespace

void SetAreaFactoryClass(TLayoutEditorAreaFactoryClass factoryClass)
{
    FactoryClass() = std::move(factoryClass);
}

std::unique_ptr<TLayoutEditorAreaFactory> CreateAreaFactory()
{
    if (FactoryClass())
        return FactoryClass()();
    return std::make_unique<TLayoutEditorAreaFactory>();
}

TLayoutEditorAreaFactory::TAreaCreator
TLayoutEditorAreaFactory::GetAreaClass(const TPluginProjektPageLayoutArea &modelArea) const
{
    if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&modelArea))
        return image->IsBackground() ? &Make<TPluginImageBackgroundArea> : &Make<TPluginImageArea>;
    if (dynamic_cast<const TPluginProjektPageLayoutTextArea *>(&modelArea))
        return &Make<TPluginTextArea>;
    return nullptr;
}

std::unique_ptr<TPluginLayoutArea> TLayoutEditorAreaFactory::Execute(TPluginProjektPageLayoutArea &modelArea,
                                                                     const TAreaRect &bounds, QPoint margin,
                                                                     const TPluginProjektPageLayoutBackground *)
{
    try {
        const TAreaCreator creator = GetAreaClass(modelArea);
        if (!creator)
            throw ApplicationException(Format("No area class for %s found", modelArea.ClassName()));
        if (!dynamic_cast<const TPluginProjektPageLayoutTextArea *>(&modelArea))
            margin = QPoint(0, 0);
        auto area = creator(&modelArea, bounds, PageRect, margin, modelArea.Rotation, ZoomDivisor);
        AfterCreate(*area);
        return area;
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Execute", ClassName()), e);
    }
}

} // namespace pelvaro
