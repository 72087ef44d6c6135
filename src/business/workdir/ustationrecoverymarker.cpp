// The run marker: written when the message loop starts, noting a stop from
// outside, removed at a normal end; a start reads from it how the last run ended.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "business/settings/uapplicationsettings.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace pelvaro {

using namespace StationRecoveryPrivate;

namespace StationRecoveryPrivate {

// The marker's line of a stop from outside.
const QByteArray kStoppedKey = "stopped=";

TLastEnd LastEnd()
{
    QFile marker(TStationRecovery::MarkerPath());
    if (!marker.exists())
        return TLastEnd::Normal;
    if (marker.open(QIODevice::ReadOnly))
        for (const QByteArray &line : marker.read(4096).split('\n'))
            if (line.startsWith(kStoppedKey))
                return TLastEnd::Stopped;
    return TLastEnd::Abnormal;
}

} // namespace StationRecoveryPrivate

QString TStationRecovery::MarkerPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.running");
}

bool TStationRecovery::LastRunEndedAbnormally()
{
    return LastEnd() == TLastEnd::Abnormal;
}

bool TStationRecovery::LastRunStoppedFromOutside()
{
    return LastEnd() == TLastEnd::Stopped;
}

void TStationRecovery::MarkRunning()
{
    try {
        QSaveFile file(MarkerPath());
        if (!file.open(QIODevice::WriteOnly))
            throw EInOutError(file.errorString());
        const QByteArray text = "pid=" + QByteArray::number(static_cast<qint64>(::getpid())) + "\nstarted="
            + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        if (file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Run marker not written (%1): %2").arg(MarkerPath(), ExceptionMessage(e)));
    }
}

void TStationRecovery::MarkStopped()
{
    const QString path = MarkerPath();
    try {
        QByteArray text;
        QFile old(path);
        if (old.open(QIODevice::ReadOnly))
            text = old.read(4096);
        old.close();
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        text += kStoppedKey + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Stop not noted in the run marker (%1): %2").arg(path, ExceptionMessage(e)));
    }
}

void TStationRecovery::MarkEnded()
{
    const QString marker = MarkerPath();
    // A folder that must stay without a record: the marker tells the next
    // start to keep it aside, as after an abnormal end.
    if (s_mustStayUnrecorded && !WriteMustStay()) {
        LogError(QStringLiteral("Run marker kept: folders must stay and their record could not be written"));
        return;
    }
    s_mustStayUnrecorded = false;
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        LogError(QStringLiteral("Run marker not removed: ") + marker);
}

} // namespace pelvaro
