#pragma once

// Copies the image files of an order's picture lines and data-disc file lines into
// the temp folder of the working directory, under a numbered name ("5-IMG_0001.JPG"),
// and points the lines at the copies, so the customer may take the medium out.
//
// Each copy is written in the temp folder without a name (or under a temporary
// one), hashed and compared with the line's checksum (or with the fingerprint of
// a digest known from an earlier read of the file), then named; a copy that
// fails leaves no file behind and its line untouched, and is reported with its
// reason. A few
// files are copied at once; lines, numbers and errors keep the order of the lines.
// Lines whose file is missing are reported too. Files on the customer's medium are
// opened without following links.

#include "uauftragpositionfileimporterror.h"
#include "system/files/ucheckedfilecopy.h"

#include <QHash>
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

    // The digest of a source file read earlier (the whole-disc scan): its copy is
    // proven against the fingerprint instead of a second MD5, as long as the
    // line's checksum is that digest's MD5.
    void AddKnownDigest(const QString &source, const TFileDigest &digest);
    // A file name the system accepts (at most 255 bytes).
    static bool IsNameAllowed(const QString &fileName);

private:
    QString TargetFolder() const;
    void Progress(int k, int n);
    // Gives the line's copy its numbered name and makes sure the folder is there;
    // false (error set) when the name is refused.
    bool PrepareCopy(const QString &source, const QString &folder, const QString &fileName,
                     TAuftragFilenameNummernkreis &counter, QString &newName, TAuftragPositionFileImportError &error);

    TFileDigest Expected(const QString &source, const QString &checksum) const;

    QHash<QString, TFileDigest> m_known; // by absolute path
    std::vector<TAuftragPositionFileImportError> m_errors;
    int m_progress = 0;
    QString m_currentFileName;
};

} // namespace pelvaro
