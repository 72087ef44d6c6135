/*
 * Translates between drive letters and mount points. Load builds the list from the registry or a
 * replacement source and normalises it; Find and FindHolding search a fresh list on each call, so
 * a changed entry takes effect at the next lookup. CustomerPath builds on FindHolding, and Write
 * stores an entry under the key and value names that Load reads. The replacement source is shared
 * by the process and guarded by a mutex.
 */
#include "udrivemap.h"

#include "umounttable.h"
#include "system/uregistry.h"
#include "system/uexception.h"

#include <QDir>
#include <QMutex>

namespace pelvaro {

namespace {
QMutex g_driveMapMutex;
std::function<std::vector<TDriveMapping>()> g_source;

const std::pair<TDriveKind, const char *> kKinds[] = {
    {TDriveKind::Card, "card"},       {TDriveKind::Usb, "usb"},        {TDriveKind::Optical, "optical"},
    {TDriveKind::Folder, "folder"},   {TDriveKind::Network, "network"},
};

} // namespace

QMap<QString, QString> TDriveMapping::MatchProperties() const
{
    QMap<QString, QString> props;
    for (const QString &pair : match.split(u';', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "ID_PATH=a=b" gives the value "a=b". Parts without a
        // name are dropped, and a repeated name keeps its last value.
        const int eq = pair.indexOf(u'=');
        if (eq > 0)
            props.insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
    }
    return props;
}

bool TDriveMapping::MatchesDevice(const QMap<QString, QString> &device) const
{
    const QMap<QString, QString> wanted = MatchProperties();
    // Without this check the loop below would find nothing to refuse and an empty Match would fit
    // every device.
    if (wanted.isEmpty())
        return false;
    // value() returns an empty string for a missing property, so contains() is needed to tell
    // "absent" from "present but empty" when the wanted value is empty.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (device.value(it.key()) != it.value() || !device.contains(it.key()))
            return false;
    return true;
}

TDriveKind TDriveMap::KindFromName(const QString &name)
{
    for (const auto &[kind, text] : kKinds)
        if (name.trimmed().compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return kind;
    return TDriveKind::Unknown;
}

QString TDriveMap::KindName(TDriveKind kind)
{
    for (const auto &[k, text] : kKinds)
        if (k == kind)
            return QString::fromLatin1(text);
    // Unknown is not in the table and gives an empty name, which KindFromName turns back into
    // Unknown.
    return QString();
}

void TDriveMap::SetSource(std::function<std::vector<TDriveMapping>()> source)
{
    QMutexLocker lock(&g_driveMapMutex);
    g_source = std::move(source);
}

std::vector<TDriveMapping> TDriveMap::Load()
{
    std::function<std::vector<TDriveMapping>()> source;
    {
        QMutexLocker lock(&g_driveMapMutex);
        source = g_source;
    }
    std::vector<TDriveMapping> result;
    if (source) {
        result = source();
    } else {
        TRegistry reg;
        for (char c = 'A'; c <= 'Z'; ++c) {
            const QString key = RegistryKey() + u'\\' + QChar::fromLatin1(c);
            if (!reg.OpenKeyReadOnly(key))
                continue;
            TDriveMapping m;
            m.letter = QChar::fromLatin1(c);
            m.mountPoint = reg.ReadString(QStringLiteral("MountPoint"));
            m.kind = KindFromName(reg.ReadString(QStringLiteral("Kind")));
            m.match = reg.ReadString(QStringLiteral("Match"));
            reg.CloseKey();
            result.push_back(m);
        }
    }
    // Entries from a replacement source pass through here too. Find relies on the upper-case
    // letters, and FindHolding on cleaned mount points when it compares their lengths.
    for (TDriveMapping &m : result) {
        m.letter = m.letter.toUpper();
        if (!m.mountPoint.isEmpty())
            m.mountPoint = TMountTable::CleanPath(m.mountPoint);
    }
    return result;
}

std::optional<TDriveMapping> TDriveMap::Find(QChar letter)
{
    const QChar up = letter.toUpper();
    for (const TDriveMapping &m : Load())
        if (m.letter == up)
            return m;
    return std::nullopt;
}

std::optional<TDriveMapping> TDriveMap::FindHolding(const QString &path)
{
    // QDir takes an empty path as the current directory, which would otherwise be looked up by
    // mistake.
    if (path.isEmpty())
        return std::nullopt;
    const QString p = TMountTable::CleanPath(QDir(path).absolutePath());
    std::optional<TDriveMapping> best;
    // With D at /media and E at /media/card, the path /media/card/DCIM is held by both and E wins
    // as the longer. At equal length the earlier entry stays.
    for (const TDriveMapping &m : Load())
        if (TMountTable::Holds(m.mountPoint, p) && (!best || m.mountPoint.size() > best->mountPoint.size()))
            best = m;
    return best;
}

QString TDriveMap::CustomerPath(const QString &path)
{
    const std::optional<TDriveMapping> drive = FindHolding(path);
    if (!drive)
        return path;
    const QString p = TMountTable::CleanPath(QDir(path).absolutePath());
    const QString below = QDir(TMountTable::CleanPath(drive->mountPoint)).relativeFilePath(p);
    QString shown = QString(drive->letter.toUpper()) + QStringLiteral(":\\");
    // The mount point itself has the relative path "." and is shown as just "E:\".
    if (!below.isEmpty() && below != QLatin1String("."))
        shown += QString(below).replace(u'/', u'\\');
    return shown;
}

void TDriveMap::Write(TRegistry &registry, const TDriveMapping &mapping)
{
    // The mount point is stored as given, since Load cleans it when reading. A key that cannot be
    // opened raises before any value is written.
    const QString key = RegistryKey() + u'\\' + mapping.letter.toUpper();
    if (!registry.OpenKey(key, true))
        throw Exception(QStringLiteral("Drive map: the registry cannot be written"));
    registry.WriteString(QStringLiteral("MountPoint"), mapping.mountPoint);
    registry.WriteString(QStringLiteral("Kind"), KindName(mapping.kind));
    registry.WriteString(QStringLiteral("Match"), mapping.match);
    registry.CloseKey();
}

} // namespace pelvaro
