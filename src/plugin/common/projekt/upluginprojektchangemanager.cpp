/*
 * Tells whether the open project differs from its last snapshot by comparing serialized XML
 * instead of single fields. UpdateSnapshot keeps one byte array for the definition and one per
 * page; HasChanged serializes the present state and compares it with them in page order. Both go
 * through SavedForm, so the two sides of a comparison are built alike. Without a snapshot, a
 * project with content counts as changed.
 */
#include "upluginprojektchangemanager.h"

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {

// Areas of other types don't count, nor does an image or text area whose HasContent is false.
bool AnyContent(const TPluginProjektChangeManager::TPages &layouts)
{
    for (const auto &layout : layouts) {
        for (const auto &area : layout->Areas) {
            if ((dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())
                 || dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
                && area->HasContent())
                return true;
        }
    }
    return false;
}

} // namespace

QByteArray TPluginProjektChangeManager::SavedForm(const TPluginProjektDefinition &definition)
{
    pugi::xml_document doc;
    doc.append_child("template");
    // Writing reads the definition only; the settings interface is not const.
    const_cast<TPluginProjektDefinition &>(definition).SaveToXml(doc);
    return TSettings::SerializeDocument(doc);
}

QByteArray TPluginProjektChangeManager::SavedForm(const TPluginProjektPageLayout &layout)
{
    pugi::xml_document doc;
    layout.SaveToXml(doc.append_child("pagelayout"));
    return TSettings::SerializeDocument(doc);
}

// m_hasSnapshot is set last: if serializing a page throws, the half-filled snapshot stays marked
// as absent.
void TPluginProjektChangeManager::UpdateSnapshot(const TPluginProjektDefinition &definition, const TPages &layouts)
{
    PELVARO_TRY
    {
        Clear();
        m_definition = SavedForm(definition);
        for (size_t i = 0; i < layouts.size(); ++i)
            m_layouts.push_back(SavedForm(*layouts[i]));
        m_hasSnapshot = true;
    }
    PELVARO_RETHROW("%s.UpdateSnapshot", ClassName())
}

bool TPluginProjektChangeManager::HasChanged(const TPluginProjektDefinition &definition, const TPages &layouts) const
{
    if (!AnyContent(layouts))
        return false;
    // Settles a differing page count before anything is serialized and keeps the index into
    // m_layouts below in range.
    if (layouts.size() != m_layouts.size())
        return true;
    PELVARO_TRY
    {
        if (!m_hasSnapshot || SavedForm(definition) != m_definition)
            return true;
        for (size_t i = 0; i < layouts.size(); ++i) {
            if (SavedForm(*layouts[i]) != m_layouts[i])
                return true;
        }
        return false;
    }
    PELVARO_RETHROW("%s.HasChangedLayout", ClassName())
}

void TPluginProjektChangeManager::Clear()
{
    m_hasSnapshot = false;
    m_definition.clear();
    m_layouts.clear();
}

} // namespace pelvaro
