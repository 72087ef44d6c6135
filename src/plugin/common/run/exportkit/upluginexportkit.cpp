/*
 * Translates between the station's C interface and the Qt types of a run: texts, flags and
 * callbacks on the way in, errors and a status on the way out. The callbacks are stored first and
 * wrapped for a run later. Those wrappers point back to their TImageCallbacks, which must
 * therefore outlive them and stay at its address.
 */
#include "upluginexportkit.h"

#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

namespace pelvaro::PluginExportKit {

TPluginLoadLock::TPluginLoadLock()
    : TSharedInstanceLock(QStringLiteral("OrvanelPluginKarvel"))
{
}

QString Text(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

QChar DriveLetter(std::uint32_t letter)
{
    return letter ? QChar(char16_t(letter)) : QChar();
}

PelvaroStatus TImageCallbacks::RegisterEdit(PelvaroEditImageCallback callback, void *context)
{
    Edit = callback;
    EditContext = context;
    return PELVARO_STATUS_OK;
}

PelvaroStatus TImageCallbacks::RegisterView(PelvaroViewImageCallback callback, void *context)
{
    View = callback;
    ViewContext = context;
    return PELVARO_STATUS_OK;
}

std::function<void(const QString &, const QString &, bool &, bool &)> TImageCallbacks::EditImage() const
{
    // Whether there is an editor is settled here, so one registered later needs a new call; one
    // that replaces another is picked up, as the lambda reads Edit when it runs.
    if (!Edit)
        return {};
    return [this](const QString &file, const QString &article, bool &saved, bool &effectApplied) {
        std::int32_t s = saved ? 1 : 0, f = effectApplied ? 1 : 0;
        // These buffers end with the lambda, so the callback has to copy a text it wants to keep.
        const QByteArray name = file.toUtf8(), text = article.toUtf8();
        Edit(EditContext, name.constData(), text.constData(), &s, &f);
        saved = s != 0;
        effectApplied = f != 0;
    };
}

std::function<void(const QString &)> TImageCallbacks::ViewImage() const
{
    if (!View)
        return {};
    return [this](const QString &file) {
        const QByteArray name = file.toUtf8();
        View(ViewContext, name.constData());
    };
}

void AdoptProgramFolder(const QString &pluginDir)
{
    if (pluginDir.isEmpty())
        return;
    const QString up = pluginDir.endsWith(u'/') ? QStringLiteral("../..") : QStringLiteral("/../..");
    // The canonical path is empty for a folder that does not exist, and then nothing changes.
    // Example: /app/plugins/x gives /app.
    const QString program = QFileInfo(pluginDir + up).canonicalFilePath();
    // The override is the path of a program file, not a folder, hence the appended name.
    if (!program.isEmpty() && QFileInfo(Platform::ProgramDir()).canonicalFilePath() != program)
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
}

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

PelvaroStatus HandToSink(const TPluginAuftragPositionList &lines, PelvaroPositionSink sink, void *context)
{
    QString error;
    const PelvaroStatus status = PluginPositionExport::ToSink(lines, sink, context, &error);
    if (!error.isEmpty())
        LogError(QStringLiteral("Error in Run: ") + error);
    return status;
}

} // namespace pelvaro::PluginExportKit
