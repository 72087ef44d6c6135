/*
 * Turns the cart page's plug-in commands into actions and keeps their state in step with what is
 * installed. Connect has to come first: it registers the page, hooks the handlers and makes the
 * first scan, after which UpdateCommandStates has a list to judge by. A click arrives as a
 * parameter list, is split into id and data, and then leaves through OnInternalPlugin or
 * OnRunPlugin, or opens the update dialog. After that dialog the crawler scans again and the
 * states are worked out anew, so a new plug-in counts at once.
 */
#include "ufraauftragwarenkorbpluginpanel.h"

#include "ufrmpluginupdatedlg.h"
#include "uplugincommandcontroller.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "gui/skin/uskincommand.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"

namespace pelvaro {

TFraAuftragWarenKorbPluginPanel::TFraAuftragWarenKorbPluginPanel()
    : m_crawler(std::make_unique<TPluginInfoCrawler>()), m_commands(std::make_unique<TPluginCommandController>())
{
}

TFraAuftragWarenKorbPluginPanel::~TFraAuftragWarenKorbPluginPanel()
{
    // Without a Connect there is no page, and so nothing to take back from the controller.
    if (m_page)
        m_commands->RemoveTask(m_page);
    // The controller goes before the crawler because UpdateCommandStates hands it plug-ins that
    // come from the crawler.
    m_commands.reset();
    m_crawler.reset();
}

void TFraAuftragWarenKorbPluginPanel::Connect(TFraAuftragTask *page, TSkinController *skinController)
{
    m_page = page;
    m_skinController = skinController;
    m_commands->AddTask(page);
    WireCommands();
    RefreshPlugins();
}

void TFraAuftragWarenKorbPluginPanel::RefreshPlugins()
{
    m_crawler->Scan();
}

void TFraAuftragWarenKorbPluginPanel::WireCommands()
{
    m_commands->OnRun = [this](TFraCommandDispatcher *, const QStringList &p) { RunPluginCommand(p); };
    // Install, update and forced update share one handler: UpdatePluginCommand finds out itself
    // whether the plug-in is there already.
    const auto update = [this](TFraCommandDispatcher *, const QStringList &p) { UpdatePluginCommand(p); };
    m_commands->OnInstall = update;
    m_commands->OnUpdate = update;
    m_commands->OnForceUpdate = update;
}

TPluginInfo *TFraAuftragWarenKorbPluginPanel::FindPluginInfo(const QString &id) const
{
    return m_crawler->FindById(id);
}

const TSystemSettingsPlugin *TFraAuftragWarenKorbPluginPanel::FindSystemPlugin(const QString &id)
{
    // The result points into the settings' own list, so use it at once and don't keep it. The
    // match is exact, case included.
    for (const TSystemSettingsPlugin &entry : TApplicationSettings::Instance().SystemSettings().PluginVersions)
        if (entry.Name == id)
            return &entry;
    return nullptr;
}

void TFraAuftragWarenKorbPluginPanel::GetCommandParams(const QStringList &parameters, QString &id, QString &data)
{
    if (parameters.isEmpty())
        throw Exception(QStringLiteral("Missing parameter for plugin command"));
    id = parameters.at(0);
    // The data is optional and empty when only the id was given.
    data = parameters.size() > 1 ? parameters.at(1) : QString();
}

int TFraAuftragWarenKorbPluginPanel::GetInternalPluginKind(const QString &id)
{
    // Only the part after the first underscore counts: "INT_EINZELBILD" gives "EINZELBILD" and so
    // 0, while "INT_A_EINZELBILD" leaves "A_EINZELBILD" and raises. An id without an underscore is
    // compared whole.
    const qsizetype underscore = id.indexOf(u'_');
    const QString name = underscore >= 0 ? id.mid(underscore + 1) : id;
    if (name.compare(QStringLiteral("EINZELBILD"), Qt::CaseInsensitive) == 0)
        return 0;
    if (name.compare(QStringLiteral("KOMPLETTBILD"), Qt::CaseInsensitive) == 0)
        return 1;
    throw Exception(Format("Unknown internal plugin id %s", name));
}

void TFraAuftragWarenKorbPluginPanel::RunPluginCommand(const QStringList &parameters)
{
    QString id, data;
    GetCommandParams(parameters, id, data);
    if (id.left(3).compare(QStringLiteral("INT"), Qt::CaseInsensitive) == 0) {
        // The kind is worked out only when a handler is set, so an unknown internal id raises only
        // then.
        if (OnInternalPlugin)
            OnInternalPlugin(*this, GetInternalPluginKind(id), data);
        return;
    }
    if (!OnRunPlugin)
        return;
    // An id that is not installed is passed over without a message.
    if (TPluginInfo *plugin = FindPluginInfo(id))
        OnRunPlugin(*this, *plugin, data);
}

void TFraAuftragWarenKorbPluginPanel::UpdatePluginCommand(const QStringList &parameters)
{
    QString id, data;
    GetCommandParams(parameters, id, data);
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    const TSystemSettingsPlugin *entry = FindSystemPlugin(id);
    // The settings entry is required even for an installed plug-in; without one the update dialog
    // is not opened.
    if (!entry) {
        MessageDlg(QStringLiteral("Der Assistent ist derzeit nicht verfügbar."), TMsgDlgType::Information, mbOK);
        return;
    }
    std::unique_ptr<TPluginInfo> temporary;
    TPluginInfo *plugin = FindPluginInfo(id);
    if (!plugin) {
        temporary = std::make_unique<TPluginInfo>();
        temporary->Settings().AssignFromSystemPlugin(*entry);
        plugin = temporary.get();
    }
    // 0 means the dialog found nothing to offer. Other results, a cancelled dialog included, go on
    // to the rescan without a message.
    if (TFrmPluginUpdateDlg::Run(*plugin, m_page) == 0)
        MessageDlg(QStringLiteral("Es ist kein Update verfügbar."), TMsgDlgType::Warning, mbOK);
    temporary.reset();
    // Scan first, then set the states, since they are read from the scanned list.
    RefreshPlugins();
    UpdateCommandStates();
}

void TFraAuftragWarenKorbPluginPanel::UpdateCommandStates()
{
    for (TSkinCommand *command : m_commands->GetPluginCommands()) {
        const QStringList &params = command->Parameters;
        // Both lookups may give null here: the first for a plug-in not installed, the second for
        // one the settings don't list. Commands without a parameter are treated like the internal
        // ones.
        if (!params.isEmpty() && params.at(0).left(3) != u"INT") {
            m_commands->UpdateCommandState(*command, FindPluginInfo(params.at(0)), UpdatesAllowed,
                                           FindSystemPlugin(params.at(0)));
        } else {
            m_commands->UpdateInternalCommandState(*command);
        }
    }
}

} // namespace pelvaro
