#pragma once

// Reads an archived order back: with images every entry is unpacked into the
// temp folder and the picture lines point there; without images only the order
// file is read (in memory, nothing is unpacked).

#include <QString>
#include <functional>

namespace pelvaro {

class TAuftrag;

class TAuftragImporter
{
public:
    using TProgressCallback = std::function<void(TAuftragImporter &sender)>;

    // Percent 0-100.
    int Progress = 0;
    // Where the files go; empty = the working directory's temp folder.
    QString TempDirectory;

    void Import(const QString &zipPath, TAuftrag &auftrag, TProgressCallback progress = {}, bool withImages = true);

private:
    TProgressCallback m_progress;
};

} // namespace pelvaro
