/*
 * Keeps the list of copies and the source each came from, keyed by file name. Add looks the name
 * up first, so a repeated name gets a new source instead of a second entry.
 */
#include "upluginexplorerselectedfiles.h"

#include <algorithm>

namespace pelvaro {

TPluginExplorerSelectedFile *TPluginExplorerSelectedFiles::Add(const QString &sourceFile, const QString &fileName)
{
    TPluginExplorerSelectedFile *entry = FindByFileName(fileName);
    if (!entry) {
        // Each entry has its own allocation, so pointers handed out stay valid when the vector
        // grows.
        m_items.push_back(std::make_unique<TPluginExplorerSelectedFile>());
        entry = m_items.back().get();
        entry->FileName = fileName;
    }
    entry->SourceFile = sourceFile;
    return entry;
}

TPluginExplorerSelectedFile *TPluginExplorerSelectedFiles::FindByFileName(const QString &fileName) const
{
    for (const auto &item : m_items)
        if (item->FileName == fileName)
            return item.get();
    return nullptr;
}

bool TPluginExplorerSelectedFiles::ContainsSourceFile(const QString &sourceFile) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto &item) { return item->SourceFile == sourceFile; });
}

void TPluginExplorerSelectedFiles::Remove(const QString &fileName)
{
    std::erase_if(m_items, [&](const auto &item) { return item->FileName == fileName; });
}

} // namespace pelvaro
