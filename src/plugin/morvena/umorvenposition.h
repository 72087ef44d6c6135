#pragma once

// One file of a data-disc order: format, count and surface, the file it
// currently stands for (the customer's file until it is imported, the imported
// copy afterwards) and the path the customer chose, which never changes.

#include "umorvenoberflaeche.h"

#include <QString>

namespace pelvaro {

class TMorvenPosition
{
public:
    QString FormatName;
    int Anzahl = 0;
    const TMorvenOberflaeche *Oberflaeche = TMorvenOberflaeche::Keine();
    QString Folder;   // with a trailing separator
    QString FileName;
    bool Imported = false;
    QString SourcePath;

    QString GetFullPath() const;
    // Folder and file name from the path; the source path stays.
    void SetFullPath(const QString &path);
};

} // namespace pelvaro
