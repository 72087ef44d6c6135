#pragma once

// Finds the archive of an order by its archive id (the folder's name, without
// opening anything) or else by the lab's order number (opening the archives one
// by one). Folders without a readable archive are skipped.

#include <QString>
#include <functional>

namespace pelvaro {

class TAuftragArchivCrawler
{
public:
    using TProgressCallback = std::function<void(TAuftragArchivCrawler &sender)>;

    // archivDirectory empty: the archive directory of the user settings.
    explicit TAuftragArchivCrawler(QString archivDirectory = QString());

    // Percent 0-100.
    int Progress = 0;
    // The zip found by the last Find; empty when none.
    QString FileName;

    void Find(const QString &id, TProgressCallback progress = {});

private:
    QString m_archivDirectory;
};

} // namespace pelvaro
