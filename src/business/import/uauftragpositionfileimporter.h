#pragma once

// Copies the image files of an order's picture lines and data-disc file lines into
// the temp folder of the working directory, under a numbered name ("5-IMG_0001.JPG"),
// and points the lines at the copies, so the customer may take the medium out.
//
// Each copy is written under a temporary name in the temp folder, hashed while it
// is copied and compared with the line's checksum, then renamed; a copy that fails
// leaves no file behind and its line untouched, and is reported with its reason.
// Lines whose file is missing are reported too. Files on the customer's medium are
// opened without following links.

#include "uauftragpositionfileimporterror.h"

#include <QString>
#include <functional>
#include <vector>

namespace pelvaro {

class TAuftrag;
class TAuftragFilenameNummernkreis;

class TAuftragPositionFileImporter
{
public:
    TAuftragPositionFileImporter();
    ~TAuftragPositionFileImporter();

    // Copies what is still waiting; errors are collected, never raised. Raises only
    // when the temp folder cannot be created ("Directory %s does not exist").
    void Execute(TAuftrag &order, TAuftragFilenameNummernkreis &counter);
    // Picture lines that still point at the customer's medium.
    static int GetPendingCount(const TAuftrag &order);

    const std::vector<TAuftragPositionFileImportError> &Errors() const { return m_errors; }
    int Progress() const { return m_progress; }
    QString CurrentFileName() const { return m_currentFileName; }
    std::function<void(TAuftragPositionFileImporter *)> OnProgress;

    // The folder the copies go to; empty (the default) takes the settings root's
    // temp folder.
    QString TempDirectory;

    // Copies source to target through a temporary name in the target's folder,
    // returning the MD5 of what was copied (32 upper-case hex digits). Raises
    // EInOutError with the reason; no file of either name is left on failure.
    static QString CopyWithChecksum(const QString &source, const QString &target);
    // The MD5 of a file (32 upper-case hex digits), read without following a link.
    // Raises EInOutError with the reason.
    static QString FileChecksum(const QString &path);
    // A file name the system accepts (at most 255 bytes).
    static bool IsNameAllowed(const QString &fileName);

private:
    QString TargetFolder() const;
    void Progress(int k, int n);
    bool CopyLine(const QString &source, const QString &folder, const QString &fileName,
                  TAuftragFilenameNummernkreis &counter, const QString &checksum, QString &newName,
                  QString &copiedChecksum);

    std::vector<TAuftragPositionFileImportError> m_errors;
    int m_progress = 0;
    QString m_currentFileName;
};

} // namespace pelvaro
