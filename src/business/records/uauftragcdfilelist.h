#pragma once

// The data-disc files of an archived whole-disc order. The order file has no
// place for them, so the archive stores each file below "cdfiles/<n>/" and lists
// them in "cdfiles.xml" (root "cdfiles", one "file" per line in line order with
// the attributes "entry", "name" and "copied"); the import restores the lines.

#include <QByteArray>
#include <QString>
#include <vector>

namespace pelvaro {

class TAuftrag;

class TAuftragCdFileList
{
public:
    struct Entry
    {
        QString entry;  // name inside the archive
        QString name;   // the line's file name (may hold folders of the medium)
        QString source; // full path of the file when collected
        bool copied = false;
    };

    // The data-disc file lines of the order.
    void Collect(const TAuftrag &auftrag);
    QByteArray ToBytes() const;
    // Reads a list; every entry must lie below "cdfiles/" and be a safe name.
    void Parse(const QByteArray &bytes);
    // Appends one data-disc file line per entry, its file below folder.
    void Restore(TAuftrag &auftrag, const QString &folder) const;

    const std::vector<Entry> &Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace pelvaro
