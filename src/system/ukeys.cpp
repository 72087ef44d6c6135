/*
 * Looks up named texts in an INI file that is parsed once and then served from memory. The named
 * getters all go through Value, which locks the shared store, has ensureLoaded fill it on first
 * use, and returns the text or raises EKeysError. Names are lower-cased both when stored and when
 * looked up, so their case doesn't matter.
 */
#include "ukeys.h"

#include "uexception.h"
#include "uplatform.h"

#include <QFile>
#include <QHash>
#include <mutex>

namespace pelvaro::Keys {

namespace {

struct KeyStore
{
    std::mutex mutex;
    bool loaded = false;
    QString path;
    QString error;
    QHash<QString, QString> values;
};

KeyStore &store()
{
    static KeyStore s;
    return s;
}

// A minimal INI reader: "[Section]" headers, "Name=Value" lines, ";" and "#"
// comment lines. The value is everything behind the first "=", trimmed; one pair
// of surrounding double quotes is removed so values may keep blanks at the ends.
// No list or escape handling: a password may hold any printable character.
QHash<QString, QString> parseKeysSection(const QByteArray &bytes)
{
    QHash<QString, QString> result;
    bool inKeys = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inKeys = line.mid(1, line.size() - 2).trimmed().compare(QStringLiteral("Keys"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inKeys)
            continue;
        // Only the first "=" splits, so "Name=a=b" gives "a=b"; a line without "=" (-1) or without
        // a name (0) is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // A lone quote both starts and ends its value; the length check keeps it as text.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A name given twice keeps its last value.
        result.insert(name.toLower(), value);
    }
    return result;
}

void ensureLoaded(KeyStore &s)
{
    if (s.loaded)
        return;
    // Set before the file is opened, so a failed load counts too: its error text is kept and
    // raised on each later lookup until ReloadForTests, even if the file has appeared since.
    s.loaded = true;
    s.path = KeysFilePath();
    s.values.clear();
    s.error.clear();
    QFile f(s.path);
    if (!f.exists()) {
        s.error = Format("Keys file %s not found", s.path);
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        s.error = Format("Keys file %s cannot be read: %s", s.path, f.errorString());
        return;
    }
    s.values = parseKeysSection(f.readAll());
}

} // namespace

QString KeysFilePath()
{
    // An empty variable counts as unset.
    const QString env = qEnvironmentVariable("PELVARO_KEYS_FILE");
    if (!env.isEmpty())
        return env;
    return Platform::ProgramDir() + QStringLiteral("/keys.ini");
}

QString Value(const QString &name)
{
    KeyStore &s = store();
    std::lock_guard lock(s.mutex);
    ensureLoaded(s);
    if (!s.error.isEmpty())
        throw EKeysError(s.error);
    const auto it = s.values.constFind(name.toLower());
    // A key with an empty value is reported as missing, so callers never receive an empty text.
    if (it == s.values.constEnd() || it->isEmpty())
        throw EKeysError(Format("Key %s missing in keys file %s", name, s.path));
    // The copy is made while the lock is still held.
    return *it;
}

QString SettingsPassword() { return Value(QStringLiteral("SettingsPassword")); }
QString ExportPassword() { return Value(QStringLiteral("ExportPassword")); }
QString FtpSessionKey() { return Value(QStringLiteral("FtpSessionKey")); }
QString HttpCheckKey() { return Value(QStringLiteral("HttpCheckKey")); }
QString CardReplySuffix() { return Value(QStringLiteral("CardReplySuffix")); }

void ReloadForTests()
{
    KeyStore &s = store();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.values.clear();
    s.error.clear();
}

} // namespace pelvaro::Keys
