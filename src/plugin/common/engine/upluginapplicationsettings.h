#pragma once

// The settings root of a design plug-in: the station's three shared settings
// files (read with the base classes), the plug-in's own description file, its
// folders below the plug-in folder and below its own working directory, its
// entry in the dealer's settings with the job counter, the chosen resize
// processor, the last error reported (what the engine's three-minute rule
// reads) and the input block of long operations.
//
// Each product derives its own root with its codes (print file prefix, import
// prefix, online id); the plug-in creates it once, at its first run, and
// everything reaches it through Instance().

#include "business/settings/uapplicationsettings.h"

#include <QDateTime>
#include <QString>
#include <memory>

class QObject;

namespace pelvaro {

class TPluginKatalogSettings;
class TPluginConcreteUserSettings;
class TPluginProjektDefinition;
class TPluginProjektPageLayoutUpgradeController;

// The help pages of a plug-in.
enum class THelpContextPlugin {
    hcAuswahl,
    hcKonfiguration,
    hcProduktKategorie,
    hcProduktKategorieDetail,
    hcArtikelImage,
    hcUebersicht,
    hcBackgroundCustom,
    hcBorderCustom,
    hcAutofill,
    hcKalenderCustomize,
    hcProjectLoad,
    hcProjectImportExport,
    hcAktionspreise,
};
// The context named like the enumerator ("hcUebersicht", any case); false when none is.
bool HelpContextFromName(const QString &name, THelpContextPlugin &context);

// How the layout cutter resizes images.
enum class TImageResizeProcessor { ImageMagick, StretchBlt, Bitmap32 };

class TPluginApplicationSettings : public TApplicationSettings
{
public:
    ~TPluginApplicationSettings() override;

    QString ClassName() const override { return QStringLiteral("TPluginApplicationSettings"); }

    // The three shared files with the base classes of the core model.
    std::unique_ptr<TUserSettings> UserSettingsClass() const override;
    std::unique_ptr<TSystemSettings> SystemSettingsClass() const override;
    std::unique_ptr<TVersionSettings> VersionSettingsClass() const override;
    // Raises "TPluginApplicationSettings Unsupported Method GetAuftragDscWriterClass".
    TAuftragDscWriterFactory GetAuftragDscWriterClass() const override;
    // Kind 0 (error) records the message and the time (Services::Now) as the
    // last error, whatever the details flag; then the log dump and the dialog.
    void HandleException(const QString &message, const std::exception &e, int kind, bool details) override;

    // The product's codes; the base raises "Unsupported method %s.<name>".
    virtual QString GetPluginExportPrefix() const;
    virtual QString GetPluginImportPrefix() const;
    virtual QString GetPluginOnlineId() const;
    // The class factories of the plug-in's own files.
    virtual std::unique_ptr<TPluginKatalogSettings> PluginSettingsClass() const;
    virtual std::unique_ptr<TPluginProjektPageLayoutUpgradeController> UpgradeControllerClass() const;
    virtual std::unique_ptr<TPluginProjektDefinition> ProjektDefinitionClass() const;

    // The root as this class; raises "TApplicationSettings.Instance: Not yet
    // initialized" before creation, "Invalid class typecast" for another root.
    static TPluginApplicationSettings &Instance();

    TUserSettings &GetUserSettings() const { return UserSettings(); }
    TSystemSettings &GetSystemSettings() const { return SystemSettings(); }
    TVersionSettings &GetVersionSettings() const { return VersionSettings(); }
    // The plug-in's description file (its catalogue), loaded at creation.
    TPluginKatalogSettings &PluginSettings() const { return *m_pluginSettings; }

    // The folder of the plug-in library, with a trailing separator: the folder
    // of the library this code is linked into, unless a test set another.
    static QString GetPluginDirectory();
    static void SetPluginDirectoryOverride(const QString &folder); // empty restores it

    QString GetTemplateDirectory() const;            // <plugin>/vorlagen
    QString GetSkinDirectory() const;                // <plugin>/skin
    QString GetHelpDirectory() const;                // <plugin>/hilfe/
    QString GetSaveDirectory() const;                // <work>/save/
    QString GetUserTemplateDirectory() const;        // <work>/vorlagen.usr/
    QString GetProjectTemplateDirectory() const;     // <work>/vorlagen.prj/
    // The plug-in's own temp folder (not the station's): <work>/temp/.
    QString GetTempDirectory() const;
    QString GetTempSubDirectory(const QString &name) const;
    QString GetUndoDirectory() const;                // <work>/temp/undo
    QString GetAutosaveDirectory() const;            // <work>/temp/autosave

    // <plugin>/hilfe/<page>; raises "Unsupported HelpContext" for a value outside the list.
    QString GetHelpFileName(THelpContextPlugin context) const;

    // "imagemagick", "stretchblt", "bitmap32" in any case; anything else raises
    // "Unknown ImageResizeMode %s" and keeps the choice.
    void SetImageResizeMode(const QString &name);
    TImageResizeProcessor GetImageResizeProcessorClass() const { return ImageResizeProcessorClass; }
    static QString GetDefaultImageExtension() { return QStringLiteral(".jpg"); }

    // The plug-in's entry in the dealer's settings, keyed by the description
    // file's id; created (with its working directory) and saved on first use.
    TPluginConcreteUserSettings *GetPluginUserSettings();
    // The station's working directory text, a separator, the plug-in folder
    // relative to the program folder ("%homedir%/work/plugins/kalender/").
    void InitializeWorkingDirectory(TPluginConcreteUserSettings &entry);
    // The next job number: the entry's last number, else the first line of
    // "plugin.dat" in the plug-in folder, else 0; plus one, stored in the entry
    // (saved with the user settings at the end of the run). A line that is no
    // number raises the conversion error.
    int NextProjectNumber();
    // Empties the temp folder, or its sub-folder of that name; the folder stays.
    void ClearTempDirectory(const QString &name = QString());

    // Swallows key, mouse, wheel, touch and tablet input of the whole application
    // until UnblockUserInput; blocking twice is blocking once.
    TPluginApplicationSettings &BlockUserInput();
    void UnblockUserInput();
    bool IsUserInputBlocked() const { return m_inputFilter != nullptr; }

    TImageResizeProcessor ImageResizeProcessorClass = TImageResizeProcessor::ImageMagick;
    QString LastExceptionMessage;
    QDateTime LastExceptionTime; // null: none recorded

protected:
    friend class TApplicationSettings;
    TPluginApplicationSettings();
    void Initialize() override;

private:
    TPluginConcreteUserSettings &Entry() const;

    std::unique_ptr<TPluginKatalogSettings> m_pluginSettings;
    std::unique_ptr<QObject> m_inputFilter;
    QString m_guardedWorkingDirectory;
};

} // namespace pelvaro
