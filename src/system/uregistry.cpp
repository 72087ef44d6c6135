/*
 * Keeps text values in an INI file through QSettings, addressed by an open key and a value name.
 * The open key's group is put in front of the name, so a key has to be opened first; without one,
 * reads give empty results and WriteString raises. WriteString syncs to the file at once, unless
 * BeginUpdate leaves that to EndUpdate. A failed save shows in the QSettings status after the sync
 * and is raised as an Exception.
 */
#include "uregistry.h"

#include "system/uexception.h"
#include "uplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace pelvaro {

namespace {
// QSettings treats "/" as the group separator; a registry path uses "\".
QString groupOf(const QString &key)
{
    // "\SOFTWARE\Tessavo\Pelvaro\" becomes "SOFTWARE/Tessavo/Pelvaro"; with no outer separators
    // left, callers can append "/" and a name.
    QString g = key;
    g.replace(u'\\', u'/');
    while (g.startsWith(u'/'))
        g.remove(0, 1);
    while (g.endsWith(u'/'))
        g.chop(1);
    return g;
}
} // namespace

struct TRegistry::Private
{
    QString fileName;
    std::unique_ptr<QSettings> settings;
    QString openKey;   // group of the open key, empty when none
    bool writable = false;
    bool deferred = false; // writes wait for EndUpdate
};

TRegistry::TRegistry() : TRegistry(DefaultFileName()) {}

TRegistry::TRegistry(const QString &fileName) : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

TRegistry::~TRegistry() = default;

QString TRegistry::DefaultFileName()
{
    const QString env = qEnvironmentVariable("PELVARO_REGISTRY_FILE");
    if (!env.isEmpty())
        return env;
    // HomeDir raises without a usable application-data folder, and so does the default constructor
    // then.
    return Platform::HomeDir() + QStringLiteral("/registry.ini");
}

QString TRegistry::FileName() const { return d->fileName; }

bool TRegistry::KeyExists(const QString &key) const
{
    const QString g = groupOf(key);
    if (g.isEmpty())
        return false;
    if (!d->deferred) // the file as it is now; while updating, as this object left it
        d->settings->sync();
    // The closing separator keeps key "A/B" from being found through a value under "A/BC".
    const QString prefix = g + u'/';
    const QStringList keys = d->settings->allKeys();
    for (const QString &k : keys)
        if (k.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    // Closed first, so a failed open leaves no key open rather than the former one.
    CloseKey();
    if (!KeyExists(key))
        return false;
    d->openKey = groupOf(key);
    d->writable = false;
    return true;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    CloseKey();
    if (!canCreate && !KeyExists(key))
        return false;
    const QFileInfo info(d->fileName);
    // A file that does not exist yet has no permissions to ask for, so its folder decides.
    const bool fileWritable = info.exists() ? info.isWritable() : QFileInfo(info.absolutePath()).isWritable();
    if (!fileWritable || !d->settings->isWritable())
        return false;
    // Nothing is written here: with canCreate, a missing key comes into being with its first
    // value.
    d->openKey = groupOf(key);
    d->writable = true;
    return true;
}

void TRegistry::CloseKey()
{
    d->openKey.clear();
    d->writable = false;
}

QString TRegistry::ReadString(const QString &name) const
{
    if (d->openKey.isEmpty())
        return {};
    return d->settings->value(d->openKey + u'/' + name).toString();
}

bool TRegistry::ValueExists(const QString &name) const
{
    return !d->openKey.isEmpty() && d->settings->contains(d->openKey + u'/' + name);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    if (d->openKey.isEmpty() || !d->writable)
        throw Exception(Format("Failed to set data for '%s'", name));
    d->settings->setValue(d->openKey + u'/' + name, value);
    if (d->deferred)
        return;
    d->settings->sync();
    if (d->settings->status() != QSettings::NoError)
        throw Exception(Format("Failed to set data for '%s'", name));
}

void TRegistry::BeginUpdate()
{
    d->deferred = true;
}

void TRegistry::EndUpdate()
{
    if (!d->deferred)
        return;
    // Cleared before the sync, so that after a failure later writes are again synced one by one.
    // It is a flag and not a count: the first EndUpdate ends nested updates too.
    d->deferred = false;
    d->settings->sync();
    if (d->settings->status() != QSettings::NoError)
        throw Exception(Format("Failed to write %s", d->fileName));
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (d->openKey.isEmpty() || !d->writable || !d->settings->contains(d->openKey + u'/' + name))
        return false;
    d->settings->remove(d->openKey + u'/' + name);
    d->settings->sync();
    if (d->settings->status() != QSettings::NoError)
        throw Exception(Format("Failed to delete '%s'", name));
    return true;
}

QStringList TRegistry::GetValueNames() const
{
    if (d->openKey.isEmpty())
        return {};
    // childKeys lists the values directly in the group, not those of deeper keys. The group must
    // be ended again because the other methods pass paths from the root.
    d->settings->beginGroup(d->openKey);
    const QStringList names = d->settings->childKeys();
    d->settings->endGroup();
    return names;
}

} // namespace pelvaro
