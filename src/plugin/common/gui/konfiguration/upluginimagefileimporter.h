#pragma once

// Brings one picked image into the project's working folder
// (<work>/temp/<category>/) under the first free name "<prefix>_<nnnnn>.jpg".
//
// A JPEG named ".jpg" is copied byte for byte unless it carries an Adobe RGB
// profile without being marked sRGB in its EXIF data; everything else is decoded
// (first frame only) and written as a JPEG, converted to sRGB with the program
// folder's "srgb.icm" when the station's Adobe RGB test passed. The target is
// written under a temporary name and renamed, so it is whole or absent. Files of
// the station's own folders are refused.

#include <QString>
#include <functional>

namespace pelvaro {

class TPluginImageFileImporter
{
public:
    // Kinds of OnConfirm questions.
    static constexpr int ckAdobeRgbUnconverted = 1;

    // folder: the project's temp folder (created when missing).
    explicit TPluginImageFileImporter(const QString &targetFolder);

    QString ClassName() const { return QStringLiteral("TPluginImageFileImporter"); }

    // Imports the file and sets ImportedFileName. Raises when the file cannot be
    // read, is refused or cannot be written (nothing is left in the folder then);
    // a declined question ends with the silent abort.
    void Execute(const QString &source);

    // True only when the file has EXIF data whose colour space is "sRGB"; a
    // failed read is logged and counts as not sRGB.
    static bool IsSRgb(const QString &file);
    // True when the file lies in a folder of the station itself (program folder,
    // home directory, working directories) and not on a medium mounted there.
    static bool IsStationFile(const QString &file);

    QString TargetFolder;  // with a trailing separator
    QString FilePrefix;    // the plug-in's import prefix and "_" ("KAL_")
    QString ImportedFileName;
    // Asked before an Adobe RGB image goes in unconverted: (file name without
    // folder, kind, allow); allow false ends the import silently.
    std::function<void(const QString &fileName, int kind, bool &allow)> OnConfirm;

private:
    QString NextTargetName() const;
    void CopyImage(const QString &source, const QString &target) const;
    void ConvertImage(const QString &source, const QString &target, bool adobeRgb);
    void TestAdobeRgbConversion(const QString &file);
};

} // namespace pelvaro
