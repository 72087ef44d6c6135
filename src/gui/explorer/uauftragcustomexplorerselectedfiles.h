#pragma once

// Which file of the customer's medium became which picture line, so the file
// list can mark the files already in the order.

#include <QString>
#include <vector>

namespace pelvaro {

class TAuftragPositionBild;

class TAuftragCustomExplorerSelectedFiles
{
public:
    void Add(const QString &sourcePath, const TAuftragPositionBild *line);
    // Exact, case-sensitive comparison of the full path.
    bool Contains(const QString &path) const;
    void Remove(const TAuftragPositionBild *line);
    // The file name (without folder) of the line's first entry; empty when none.
    QString GetSourceFileName(const TAuftragPositionBild *line) const;
    // Drops entries whose line is gone or carries another id now, and adds one for
    // every line without an entry (source path: the line's original file name).
    void Sync(const std::vector<TAuftragPositionBild *> &lines);
    int Count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString sourcePath;
        const TAuftragPositionBild *line;
        QString id;
    };
    std::vector<Entry> m_entries;
};

} // namespace pelvaro
