#include "umorvenaexports.h"

#include "gui/skin/upressguard.h"
#include "gui/skin/uskinfonts.h"
#include "gui/umessagedlg.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/position/upluginpositionexport.h"
#include "system/files/ufiletools.h"
#include "system/platform/uplatform.h"
#include "system/ufrmexception.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "umorvenaapplicationsettings.h"
#include "uplugin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

namespace pelvaro::MorvenaExports {

namespace {

struct Module
{
    std::uint32_t browseDrive = 0;
    QString initialDir;
    PelvaroEditImageCallback edit = nullptr;
    void *editContext = nullptr;
    PelvaroViewImageCallback view = nullptr;
    void *viewContext = nullptr;
    bool initialised = false;
};

Module &M()
{
    static Module module;
    return module;
}

// The message of a failed start: the error and, for a chain, its inner messages.
QString ChainMessage(const std::exception &e)
{
    QString message = ExceptionMessage(e);
    if (const auto *chain = dynamic_cast<const ApplicationException *>(&e)) {
        QStringList inner;
        for (const ApplicationExceptionEntry &entry : chain->InnerMessages())
            inner << entry.message;
        if (!inner.isEmpty())
            message += QStringLiteral("\r\n") + inner.join(QStringLiteral("\r\n"));
    }
    return message;
}

// The library lies in <program folder>/plugins/morvena: it reads the station's files.
void AdoptProgramFolder()
{
    const QString program =
        QFileInfo(TMorvenaApplicationSettings::GetPluginDir() + QStringLiteral("/../..")).canonicalFilePath();
    if (!program.isEmpty() && QFileInfo(Platform::ProgramDir()).canonicalFilePath() != program)
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
}

void InitializePlugin()
{
    AdoptProgramFolder();
    LogInfo(QStringLiteral("Initializing Morvena Plugin"));
    InstallErrorDialog();
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TMorvenaApplicationSettings>();
    M().initialised = true;
}

void RunLines(TPluginAuftragPositionList &lines)
{
    Module &m = M();
    try {
        if (!m.initialised)
            InitializePlugin();
        LogInfo(QStringLiteral("Running Morvena Plugin"));
        TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
        try {
            TFileTools::ForceDirectories(settings.GetTempDir());
        } catch (const std::exception &e) {
            LogWarning(ExceptionMessage(e));
        }
        TPlugin plugin;
        plugin.BrowseDrive = m.browseDrive ? QChar(char16_t(m.browseDrive)) : QChar();
        plugin.InitialDir = m.initialDir;
        if (m.edit) {
            plugin.EditImage = [](const QString &file, const QString &article, bool &flag1, bool &flag2) {
                std::int32_t saved = flag1 ? 1 : 0, effect = flag2 ? 1 : 0;
                const QByteArray name = file.toUtf8(), text = article.toUtf8();
                M().edit(M().editContext, name.constData(), text.constData(), &saved, &effect);
            };
        }
        if (m.view) {
            plugin.ViewImage = [](const QString &file) {
                const QByteArray name = file.toUtf8();
                M().view(M().viewContext, name.constData());
            };
        }
        plugin.Execute(lines);
    } catch (const std::exception &e) {
        lines.clear();
        const QString message = ChainMessage(e);
        LogError(message);
        MessageDlg(QStringLiteral("Fehler beim Starten des Plugins.\r\n\r\n") + message, TMsgDlgType::Error, mbOK);
    }
}

// Nothing of the run may outlive the library: deferred deletes, the press
// filter and the fonts of this copy of the skin code.
void FinishRun()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TPressGuard::RemoveFilter();
    TSkinFonts::RemoveFonts();
}

} // namespace

std::uint32_t GetPluginInterfaceVersion()
{
    return PELVARO_PLUGIN_INTERFACE_VERSION;
}

PelvaroStatus SetBrowseDrive(std::uint32_t letter)
{
    M().browseDrive = letter;
    return PELVARO_STATUS_OK;
}

PelvaroStatus SetBrowseInitialDir(const char *dir)
{
    try {
        M().initialDir = QString::fromUtf8(dir ? dir : "");
        return PELVARO_STATUS_OK;
    } catch (...) {
        return PELVARO_STATUS_ERROR;
    }
}

PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context)
{
    M().edit = callback;
    M().editContext = context;
    return PELVARO_STATUS_OK;
}

PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback, void *context)
{
    M().view = callback;
    M().viewContext = context;
    return PELVARO_STATUS_OK;
}

PelvaroStatus Run(PelvaroPositionSink sink, void *context)
{
    try {
        TPluginAuftragPositionList lines;
        RunLines(lines);
        FinishRun();
        QString error;
        const PelvaroStatus status = PluginPositionExport::ToSink(lines, sink, context, &error);
        if (!error.isEmpty())
            LogError(QStringLiteral("Error in Run: ") + error);
        return status;
    } catch (...) {
        try {
            FinishRun();
        } catch (...) {
        }
        return PELVARO_STATUS_ERROR;
    }
}

void ResetForTests()
{
    M() = Module();
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
}

} // namespace pelvaro::MorvenaExports
