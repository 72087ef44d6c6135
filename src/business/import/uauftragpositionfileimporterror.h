#pragma once

// One file the import could not copy into the working directory.

#include <QString>

namespace pelvaro {

class TAuftragPositionFileImportError
{
public:
    enum TKind {
        FileMissing = 1, // the file is not there to be copied
        CopyFailed = 2,  // reading, writing or checking the copy failed (Reason says why)
        NameTooLong = 3, // the numbered copy's name is longer than a file name may be
    };
    TAuftragPositionFileImportError(int kind, QString fileName, QString reason = QString())
        : Kind(kind), FileName(std::move(fileName)), Reason(std::move(reason))
    {
    }
    int Kind;
    QString FileName; // full path
    QString Reason;
};

} // namespace pelvaro
