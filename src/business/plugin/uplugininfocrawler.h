#pragma once

// The installed design plug-ins: every sub-folder N of "<program folder>/plugins"
// that holds a library N.so is one plug-in.

#include "uplugininfo.h"

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginInfoCrawler
{
public:
    TPluginInfoCrawler();
    ~TPluginInfoCrawler();

    // Rebuilds the list from the program folder's "plugins", folders in name
    // order. A plug-in whose description cannot be loaded ends the scan with its
    // "TPluginInfo.Load" error; the plug-ins found before it stay in the list.
    void Scan();
    // The same below another plug-in root (tools and tests).
    void ScanDirectory(const QString &root);
    // Adds the plug-in of folder <path> named <name> when it holds <name>.so.
    void AppendPlugin(const QString &name, const QString &path);

    const std::vector<std::unique_ptr<TPluginInfo>> &Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // The plug-in whose description id equals the id ignoring case; the last of
    // several; nullptr when none.
    TPluginInfo *FindById(const QString &id) const;

    static QString PluginRoot();
    static QString LibraryFileName(const QString &id) { return id + QStringLiteral(".so"); }

private:
    std::vector<std::unique_ptr<TPluginInfo>> m_items;
};

} // namespace pelvaro
