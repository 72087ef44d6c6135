#pragma once

// Finds the details page of an article: the files in the program's "artikel"
// folder and its subfolders, each named after an article number (the extension
// does not count, letter case does not either). Loaded once; files added later
// are seen after the next Load.

#include <QHash>
#include <QString>

namespace pelvaro {

class TArtikelDetailsExplorer
{
public:
    // folder: the details folder; empty = "artikel" in the program folder.
    explicit TArtikelDetailsExplorer(QString folder = QString());

    void Load();
    bool HasDetails(const QString &artikelNr) const;
    // The full path of the details file; empty when there is none.
    QString GetDetailsFile(const QString &artikelNr) const;
    int Count() const { return static_cast<int>(m_files.size()); }

private:
    QString m_folder;
    QHash<QString, QString> m_files; // lower-case number -> path
};

} // namespace pelvaro
