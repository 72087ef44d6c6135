#pragma once

// Lists the order archive: one entry per archive folder with the order read
// from its order file, the zip's path and its date. A folder without zip or
// with an archive that cannot be read is logged at Error and left out.

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TAuftrag;

class TAuftragArchivEntry
{
public:
    TAuftragArchivEntry(std::unique_ptr<TAuftrag> auftrag, QString fileName, QDateTime date);
    ~TAuftragArchivEntry();
    TAuftragArchivEntry(const TAuftragArchivEntry &) = delete;
    TAuftragArchivEntry &operator=(const TAuftragArchivEntry &) = delete;

    TAuftrag &Auftrag() const { return *m_auftrag; }
    const QString &FileName() const { return m_fileName; }
    // The zip's last-write time, local time.
    const QDateTime &Date() const { return m_date; }

private:
    std::unique_ptr<TAuftrag> m_auftrag;
    QString m_fileName;
    QDateTime m_date;
};

using TAuftragArchivEntries = std::vector<std::unique_ptr<TAuftragArchivEntry>>;

class TAuftragArchivLister
{
public:
    // archivDirectory empty: the archive directory of the user settings.
    explicit TAuftragArchivLister(QString archivDirectory = QString());

    // Appends the entries in folder-name order. A missing archive directory
    // raises the file list's error.
    void List(TAuftragArchivEntries &entries);

private:
    QString m_archivDirectory;
};

} // namespace pelvaro
