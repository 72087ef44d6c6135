#pragma once

// The address of the lab's template service for a design plug-in: the
// station's identifying values (version, dist, znr) followed by the plug-in's
// ("plugin", "pluginversion") instead of the dealer number, then the request's
// own pairs.

#include "business/settings/uurlbuilder.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pelvaro {

struct TPluginUrlIdentity
{
    TUrlIdentity Station;
    QString PluginId;       // the plug-in's online id ("kalender")
    QString PluginVersion;  // the "version" of the plug-in's own settings file
};

class TPluginApplicationUrlBuilder
{
public:
    enum : std::uint8_t { pbVersion = 1, pbDist = 2, pbZnr = 4, pbPlugin = 8, pbPluginVersion = 16, pbAll = 31 };

    // Without an identity the values come from the plug-in's settings root.
    TPluginApplicationUrlBuilder() = default;
    explicit TPluginApplicationUrlBuilder(TPluginUrlIdentity identity) : m_identity(std::move(identity)) {}

    // url, behind "http://" + host unless it names its own scheme; then the
    // pairs whose bits are set, in the order version, dist, znr, plugin,
    // pluginversion; then each extra "key=value" (split at its first "=").
    void Build(const QString &host, const QString &url, std::uint8_t bits, const QStringList &extra = {});
    const QString &Url() const { return m_url; }

    static TPluginUrlIdentity CurrentIdentity();

private:
    std::optional<TPluginUrlIdentity> m_identity;
    QString m_url;
};

} // namespace pelvaro
