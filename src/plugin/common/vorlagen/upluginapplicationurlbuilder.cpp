/*
 * Builds a request address in two stages: the general builder writes the station's pairs, then the
 * plug-in's pairs and the request's extra ones are appended in that order. Build uses the identity
 * given at construction, or else reads the current one from the settings on each call.
 */
#include "upluginapplicationurlbuilder.h"

#include "business/settings/uhaendler.h"
#include "business/settings/uversionsettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"

namespace pelvaro {

TPluginUrlIdentity TPluginApplicationUrlBuilder::CurrentIdentity()
{
    const TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
    TPluginUrlIdentity id;
    id.Station.Version = TApplicationSettings::GetFileVersion();
    id.Station.Distribution = root.VersionSettings().Distribution;
    id.Station.Zentrale = root.VersionSettings().Zentrale().Id;
    id.PluginId = root.GetPluginOnlineId();
    id.PluginVersion = root.PluginSettings().Version;
    return id;
}

void TPluginApplicationUrlBuilder::Build(const QString &host, const QString &url, std::uint8_t bits,
                                         const QStringList &extra)
{
    const TPluginUrlIdentity id = m_identity ? *m_identity : CurrentIdentity();
    TApplicationUrlBuilder base(id.Station);
    // The general builder gets only the station's bits: pbAll (31) becomes 7, and bits 8 and 16
    // are handled below.
    base.Build(host, url, bits & (pbVersion | pbDist | pbZnr));
    m_url = base.Url();
    if (bits & pbPlugin)
        m_url = TApplicationUrlBuilder::AddParam(m_url, QStringLiteral("plugin"), id.PluginId);
    if (bits & pbPluginVersion)
        m_url = TApplicationUrlBuilder::AddParam(m_url, QStringLiteral("pluginversion"), id.PluginVersion);
    m_url = TApplicationUrlBuilder::AddParams(m_url, extra);
}

} // namespace pelvaro
