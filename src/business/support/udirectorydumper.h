#pragma once

// A recursive listing of a folder for a support request: one line per entry
// with its time, size and path below the folder, sorted by name, links shown
// with their target and never entered, the walk never leaving the folder's file
// system. The listing goes into a file of its own in the station's temp folder.

#include <QString>
#include <QStringList>

namespace pelvaro {

class TDirectoryDumper
{
public:
    // Makes one listing; raises "%s.Execute @DebugFortchritt %d" on failure.
    void Execute(const QString &directory);
    const QStringList &Lines() const { return m_lines; }
    QString FileName() const { return m_fileName; }

    // Entries listed at most (a listing is for reading, not an inventory).
    static constexpr int kMaxEntries = 200000;

private:
    QStringList m_lines;
    QString m_fileName;
};

} // namespace pelvaro
