#pragma once

// Which copy inside a project came from which source file, so the image browser
// can mark used files and the design step can delete copies no page uses.
// File names are unique; all comparisons are exact (case matters).

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

struct TPluginExplorerSelectedFile
{
    QString SourceFile;
    QString FileName;
};

class TPluginExplorerSelectedFiles
{
public:
    // The entry of that file name (appended when missing), now with that source.
    TPluginExplorerSelectedFile *Add(const QString &sourceFile, const QString &fileName);
    TPluginExplorerSelectedFile *FindByFileName(const QString &fileName) const;
    bool ContainsSourceFile(const QString &sourceFile) const;
    bool ContainsFileName(const QString &fileName) const { return FindByFileName(fileName) != nullptr; }
    void Remove(const QString &fileName);
    int Count() const { return static_cast<int>(m_items.size()); }
    const TPluginExplorerSelectedFile *Item(int index) const { return m_items[size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TPluginExplorerSelectedFile>> m_items;
};

} // namespace pelvaro
