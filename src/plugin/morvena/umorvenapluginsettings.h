#pragma once

// The data-disc plug-in's description file "system.zip": the identity every
// plug-in has, the header article and the print formats in file order.

#include "business/plugin/upluginsettings.h"
#include "umorvenformat.h"

#include <memory>
#include <vector>

namespace pelvaro {

class TMorvenaPluginSettings : public TPluginSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TMorvenaPluginSettings"); }
    void LoadFromXml(pugi::xml_document &doc) override;

    // The first format of that name, ignoring case; raises "Format %s not found in list".
    const TMorvenFormat &FindFormat(const QString &name) const;
    const std::vector<std::unique_ptr<TMorvenFormat>> &Formats() const { return m_formats; }

    QString ArtikelNr; // the header article

private:
    std::vector<std::unique_ptr<TMorvenFormat>> m_formats;
};

} // namespace pelvaro
