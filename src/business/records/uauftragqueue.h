#pragma once

// The upload queue: the archive ids of orders waiting for a later upload, in
// "queue.xml" in the station's home directory (root "auftragqueue", one
// "auftrag" element per queued order, in queue order).
//
// Every change re-reads the file, changes it and writes it back through a
// temporary name under a lock, so two queue objects (or two processes) never
// undo each other's changes and a killed process never leaves half a file.
// A "queue.xml" that an older station left in its current directory is taken
// over into the home directory once.

#include <QString>
#include <QStringList>
#include <memory>

namespace pelvaro {

class TAuftragQueue
{
public:
    // The queue in the home directory; raises when the file does not parse.
    TAuftragQueue();
    // The queue in the given file (tests, tools); no take-over.
    explicit TAuftragQueue(const QString &fileName);
    ~TAuftragQueue();
    TAuftragQueue(const TAuftragQueue &) = delete;
    TAuftragQueue &operator=(const TAuftragQueue &) = delete;

    // Appends the id (no duplicate test) and saves.
    void Add(const QString &archivId);
    // Removes the first element whose text equals the id (exact comparison) and
    // saves; raises "Auftrag <id> not in Queue." when there is none.
    void Remove(const QString &archivId);
    // On the queue as last loaded or changed (exact comparison).
    bool Contains(const QString &archivId) const;
    // These read the file anew when it exists.
    int GetCount();
    QString GetFirst();
    QStringList Ids() const;

    QString FileName() const;
    // <home>/queue.xml
    static QString DefaultFileName();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelvaro
