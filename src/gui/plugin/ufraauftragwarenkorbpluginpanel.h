#pragma once

// The cart page's plug-in buttons: which of them show and work (installed or
// not, too old or not, updates allowed or not), and what their clicks do: run
// an installed plug-in or one of the station's internal ones (both handed to
// the cart page), or open the update dialog to install or update one.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace pelvaro {

class TFraAuftragTask;
class TPluginCommandController;
class TPluginInfo;
class TPluginInfoCrawler;
class TSkinController;
struct TSystemSettingsPlugin;

class TFraAuftragWarenKorbPluginPanel
{
public:
    TFraAuftragWarenKorbPluginPanel();
    ~TFraAuftragWarenKorbPluginPanel();
    TFraAuftragWarenKorbPluginPanel(const TFraAuftragWarenKorbPluginPanel &) = delete;
    TFraAuftragWarenKorbPluginPanel &operator=(const TFraAuftragWarenKorbPluginPanel &) = delete;

    QString ClassName() const { return QStringLiteral("TFraAuftragWarenKorbPluginPanel"); }

    // Keeps page and controller, registers the page with the command
    // controller, wires the commands and scans the installed plug-ins.
    void Connect(TFraAuftragTask *page, TSkinController *skinController);
    void RefreshPlugins();
    // Sets the state of every "plugin." command of the page.
    void UpdateCommandStates();

    // The installed plug-in with that id (ignoring case, the last of several).
    TPluginInfo *FindPluginInfo(const QString &id) const;
    // The first plug-in entry of the system settings named exactly so.
    static const TSystemSettingsPlugin *FindSystemPlugin(const QString &id);
    // Raises "Missing parameter for plugin command" without any parameter.
    static void GetCommandParams(const QStringList &parameters, QString &id, QString &data);
    // 0 for "..._EINZELBILD", 1 for "..._KOMPLETTBILD" (ignoring case); raises
    // "Unknown internal plugin id %s" otherwise.
    static int GetInternalPluginKind(const QString &id);

    TPluginInfoCrawler &Crawler() const { return *m_crawler; }
    TPluginCommandController &CommandController() const { return *m_commands; }

    bool UpdatesAllowed = true;
    std::function<void(TFraAuftragWarenKorbPluginPanel &sender, TPluginInfo &plugin, const QString &data)> OnRunPlugin;
    std::function<void(TFraAuftragWarenKorbPluginPanel &sender, int kind, const QString &data)> OnInternalPlugin;

private:
    void WireCommands();
    void RunPluginCommand(const QStringList &parameters);
    void UpdatePluginCommand(const QStringList &parameters);

    std::unique_ptr<TPluginInfoCrawler> m_crawler;
    std::unique_ptr<TPluginCommandController> m_commands;
    TFraAuftragTask *m_page = nullptr;
    TSkinController *m_skinController = nullptr;
};

} // namespace pelvaro
