#pragma once

// A list of the files or sub-folders below a base folder, by relative name
// ("x/b.jpg"), filled when it is created. Hidden entries (dot names) and links
// are skipped: a link on a customer's medium is never followed.

#include <QString>
#include <QStringList>
#include <functional>

namespace pelvaro {

class TFileList
{
public:
    enum class Kind { Files = 0, Folders = 1 };
    using FolderCallback = std::function<void(TFileList &list, const QString &folder)>;

    // Raises "Directory <folder>/ does not exist" when the base folder is missing.
    TFileList(const QString &baseFolder, Kind kind, bool recursive = false, FolderCallback onFolder = {});

    const QStringList &Items() const { return m_items; }
    QStringList &Items() { return m_items; }
    qsizetype Count() const { return m_items.size(); }
    const QString &BaseFolder() const { return m_base; }

    void ScanDirectory(const QString &relativeFolder);

private:
    QStringList m_items;
    Kind m_kind;
    QString m_base; // with trailing "/"
    bool m_recursive;
    FolderCallback m_onFolder;
};

} // namespace pelvaro
