#pragma once

// Brings the registry values that name the program's folder back in line with
// the folder of the running program file, and checks that the image library is
// usable (it must decode JPEG, PNG and TIFF) before anything else runs.

#include <QString>
#include <QStringList>
#include <functional>

namespace pelvaro {

class TRegistry;

class TKioskRegistryPatcher
{
public:
    static const QString kImageMagickKey;
    static const QString kProgramKey;
    static const QString kUninstallKey;

    // Works on the station's registry file, or on the given one (tests).
    explicit TKioskRegistryPatcher(const QString &registryFile = QString());
    ~TKioskRegistryPatcher();

    // Image library, program path, uninstall entry, in this order. Raises when
    // the image library lacks a coder the station needs.
    void Execute();

    void PatchImageLibrary();
    void PatchProgramPath();
    void PatchUninstallEntry();
    // Program path and uninstall entry, in one write of the registry file.
    void PatchFolders();

    static QString ProgramFolder();
    static QString CoderFolder();

    // The coders the station needs and cannot run without.
    static QStringList RequiredCoders();
    // The required coders the image library cannot read; tests replace the probe.
    static QStringList MissingCoders();
    static void SetCoderProbe(std::function<bool(const QString &coder)> probe);

private:
    // The repairs into an open registry; true when a value was written.
    bool PatchProgramPath(TRegistry &reg);
    bool PatchUninstallEntry(TRegistry &reg);

    QString m_file;
};

} // namespace pelvaro
