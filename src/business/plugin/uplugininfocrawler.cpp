/*
 * Builds the plug-in list from disk: a scan empties it, walks the sub-folders of a root and
 * appends a loaded entry for each one that holds a library of its own name. Lookup by id reads the
 * same list, so it finds nothing before a scan, and a pointer it returned dies with the next one.
 */
#include "uplugininfocrawler.h"

#include "business/settings/uapplicationsettings.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

TPluginInfoCrawler::TPluginInfoCrawler() = default;

TPluginInfoCrawler::~TPluginInfoCrawler() = default;

QString TPluginInfoCrawler::PluginRoot()
{
    return TApplicationSettings::GetApplicationDirectory() + QStringLiteral("/plugins");
}

void TPluginInfoCrawler::Scan()
{
    ScanDirectory(PluginRoot());
}

void TPluginInfoCrawler::ScanDirectory(const QString &root)
{
    m_items.clear();
    QDir dir(root);
    if (!dir.exists())
        return;
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &folder : folders)
        AppendPlugin(folder.fileName(), folder.absoluteFilePath());
}

void TPluginInfoCrawler::AppendPlugin(const QString &name, const QString &path)
{
    const QString library = path + u'/' + LibraryFileName(name);
    // A folder such as ".old-abc-12" is listed too, being hidden, but is passed over here: it
    // holds abc.so, not ".old-abc-12.so".
    if (!QFileInfo(library).isFile())
        return;
    auto info = std::make_unique<TPluginInfo>();
    info->DllPath = library;
    info->Load();
    m_items.push_back(std::move(info));
}

TPluginInfo *TPluginInfoCrawler::FindById(const QString &id) const
{
    TPluginInfo *found = nullptr;
    for (const auto &item : m_items)
        if (item->Settings().Id.compare(id, Qt::CaseInsensitive) == 0)
            found = item.get();
    return found;
}

} // namespace pelvaro
