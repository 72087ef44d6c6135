#pragma once

// What the cart needs of the plug-in runner: one run of one design plug-in.
// The cart creates a runner through CreatePluginRunner() for every run, sets
// its browse drive and folder, asks IsVersionTooOld, calls Execute with its
// order, moves the picture line of every TPluginPosition into the order, calls
// CleanWorkingDirectory and keeps BrowseDir for the next run. Tests replace
// the factory with their own runner.

#include <QChar>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TArtikel;

class TAuftrag;
class TAuftragPositionBild;
class TPluginInfo;

// One order line a plug-in returned.
struct TPluginPosition
{
    TPluginPosition();
    ~TPluginPosition();
    TPluginPosition(TPluginPosition &&) noexcept;
    TPluginPosition &operator=(TPluginPosition &&) noexcept;

    // The new picture line; the cart takes it with std::move into the order.
    std::unique_ptr<TAuftragPositionBild> Position;
    // The line's preview picture as the plug-in gave it; empty when none.
    QString Thumbnail;
};

class IPluginRunner
{
public:
    virtual ~IPluginRunner() = default;

    // Minimum version and build the system settings demand of the plug-in (empty
    // when they do not list it) and whether the plug-in is below them.
    virtual bool IsVersionTooOld(const TPluginInfo &plugin, QString &minVersion, QString &minBuild) const = 0;
    // Loads, feeds, runs and unloads the plug-in; afterwards Positions() holds
    // the returned lines (none when the plug-in returned nothing). Raises
    // "TPluginRunner.Execute" around the cause; a cancelled run ends silently
    // (EAbort is not raised) with no lines.
    virtual void Execute(const TPluginInfo &plugin, const QString &pluginData, TAuftrag &auftrag) = 0;
    // The lines of the last Execute, in the plug-in's order.
    virtual std::vector<std::unique_ptr<TPluginPosition>> &Positions() = 0;
    // Empties the plug-in's temp folder once the cart has taken the lines over
    // (folders named "autosave" stay).
    virtual void CleanWorkingDirectory(const TPluginInfo &plugin) = 0;

    // Drive whose contents the plug-in's image browser shows first; null = none.
    QChar BrowseDrive;
    // Folder the image browser starts in; after a run the folder it last showed.
    QString BrowseDir;
    // Called once when the plug-in's run has returned, before any line is built.
    std::function<void(IPluginRunner &sender)> OnPluginReturned;
    // Asked for each line a plug-in hands over line by line (Run), while the
    // plug-in still runs: a non-empty answer refuses the hand-over's lines. The
    // plug-in learns it at once and offers nothing more for them (a protocol of
    // the order, say); when it ends so, Refusal holds the answer and
    // Positions() is empty.
    // Lines handed over as one document (Run2) are not asked.
    std::function<QString(const TArtikel &artikel)> CheckLine;
    // Called with CheckLine's answer as soon as it refuses a line, while the
    // plug-in still runs (the customer is told before the plug-in goes on).
    // The lines handed over so far are dropped: a plug-in may take its
    // customer back to the order and hand it over anew, beginning with a main
    // line (lines of the refused hand-over that still come are refused too).
    std::function<void(const QString &why)> OnLinesRefused;
    // Why the lines of the last Execute were refused (the plug-in's last
    // hand-over); empty when they were not.
    QString Refusal;
};

using TPluginRunnerFactory = std::function<std::unique_ptr<IPluginRunner>()>;

// A new runner from the current factory (by default a TPluginRunner).
std::unique_ptr<IPluginRunner> CreatePluginRunner();
// Replaces the factory; nullptr restores the default.
void SetPluginRunnerFactory(TPluginRunnerFactory factory);

} // namespace pelvaro
