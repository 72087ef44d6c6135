#pragma once

// The host side of one plug-in run: checks the plug-in's version, loads its
// library, hands it the station's context and three callbacks (image editor,
// read-only viewer, price list), runs its wizard modally, turns the lines it
// returns into picture lines and unloads the library again before Execute
// returns. Everything runs on the user-interface thread.

#include "uipluginrunner.h"

#include "system/image/uimagelibrary.h"
#include "system/ucursorsetter.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TArtikel;
class TPluginLibrary;
struct TPluginLineRecord;

class TPluginRunner : public IPluginRunner
{
public:
    TPluginRunner();
    ~TPluginRunner() override;

    bool IsVersionTooOld(const TPluginInfo &plugin, QString &minVersion, QString &minBuild) const override;
    void Execute(const TPluginInfo &plugin, const QString &pluginData, TAuftrag &auftrag) override;
    std::vector<std::unique_ptr<TPluginPosition>> &Positions() override { return m_positions; }
    void CleanWorkingDirectory(const TPluginInfo &plugin) override;
    // A new customer: when a plug-in ran for the last one, every plug-in's
    // temp folder is emptied, its autosave too, so no plug-in offers the last
    // customer's design for recovery; a design kept aside after an abnormal
    // end is then no longer handed back (TStationRecovery).
    static void CleanForNewCustomer();
    // The station is stopped from outside: the plug-in whose Run or Run2 runs
    // now is asked to end at once, asking nobody (its StopRun). False when no
    // run goes on. On the user-interface thread.
    static bool StopRunning();
    // The two start lines of a run in the log.
    void Log(const TPluginInfo &plugin) const;

    // The screens the callbacks open. The editor answers true when the user
    // confirmed it, with the edited picture (as the image library holds it, with
    // the file's EXIF and colour profiles) and whether an effect was applied.
    using TEditImageHook = std::function<bool(const QString &fileName, const TArtikel &article,
                                              ImageLibrary::TDecodedImage &edited, bool &effectApplied)>;
    using TViewImageHook = std::function<void(const QString &fileName)>;
    using TPreislisteHook = std::function<void(const QStringList &articleNumbers)>;
    // nullptr restores the station's own screen (the viewer and the price list);
    // the editor has no default here: the main window installs it, and without a
    // hook the edit callback only logs a warning.
    static void SetEditImageHook(TEditImageHook hook);
    static void SetViewImageHook(TViewImageHook hook);
    static void SetPreislisteHook(TPreislisteHook hook);

    // The callbacks as the plug-in reaches them (public for the tests of their rules).
    // Saved and EffectApplied are written only when the editor was confirmed and
    // the picture was written whole (temporary file, then rename).
    void EditImageCallback(const QString &fileName, const QString &articleText, bool &saved, bool &effectApplied);
    void ViewImageCallback(const QString &fileName);
    void PreislisteCallback(const QString &articleNumbers);

    // The article the editor works with for an article text "<nr> <w>,<h>".
    static TArtikel EditorArticle(const QString &articleText);

private:
    // Before a run: a design of this plug-in kept aside at the start after an
    // abnormal end becomes its temp folder again when the order's medium holds
    // the design's pictures; otherwise it stays aside.
    void HandBackKeptDesign(const TPluginInfo &plugin) const;
    void RunLibrary(TPluginLibrary &library, const TPluginInfo &plugin, const QString &pluginData, TAuftrag &auftrag,
                    ICursorSetterPtr &busy);
    void CreatePositionsFromXml(const QString &xml, const TAuftrag &auftrag);
    void CreatePositionsFromList(const std::vector<TPluginLineRecord> &lines, const TAuftrag &auftrag);
    void CheckPositionIdUnique(std::int64_t positionId, const TAuftrag &auftrag) const;
    static void ReloadUserSettings();

    std::vector<std::unique_ptr<TPluginPosition>> m_positions;
};

} // namespace pelvaro
