/*
 * Keeps one transport for the whole process and sends every drive command through it. Initialize
 * picks the transport and keeps it only if it finds a drive; until then Execute answers NotOpen
 * and the queries return empty values. All state sits in one Layer behind one lock, which is held
 * while a command runs, so commands from several threads go out one after another.
 */
#include "upassthrough.h"

#include "usgiotransport.h"
#include "usimulateddrive.h"

#include "system/platform/udrivemap.h"

#include <QFile>
#include <libudev.h>
#include <mutex>
#include <sys/stat.h>

namespace pelvaro {

namespace {

// The mutex is recursive because factories, transports and letter lookups are called with it held
// and may call back into TPassThrough.
struct Layer
{
    std::recursive_mutex mutex;
    std::unique_ptr<IScsiTransport> transport;
    std::function<std::unique_ptr<IScsiTransport>()> factory;
    std::function<QString(const QString &)> letters;
    bool closeOnce = false;
    bool closeAlways = false;
};

Layer &layer()
{
    // Built on first use, so it does not depend on the order in which other static objects are set
    // up.
    static Layer l;
    return l;
}

// The udev properties of a device node ("/dev/sr0").
QMap<QString, QString> DeviceProperties(const QString &device)
{
    QMap<QString, QString> properties;
    struct stat info;
    // Without a device node there is nothing to ask udev for, and the empty map makes MappedLetter
    // give no letter.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return properties;
    udev *context = udev_new();
    if (!context)
        return properties;
    // The device number alone is ambiguous: block and character devices are numbered separately,
    // so udev needs the type too.
    const char type = S_ISBLK(info.st_mode) ? 'b' : 'c';
    if (udev_device *dev = udev_device_new_from_devnum(context, type, info.st_rdev)) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(dev))
        {
            properties.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                              QString::fromUtf8(udev_list_entry_get_value(entry)));
        }
        udev_device_unref(dev);
    }
    udev_unref(context);
    return properties;
}

// The lowest optical letter of the drive map whose match fits the device.
QString MappedLetter(const QString &device)
{
    // Ends here when nothing is known of the device, so that no mapping is matched against an
    // empty set.
    const QMap<QString, QString> properties = DeviceProperties(device);
    if (properties.isEmpty())
        return QString();
    // The first match wins, so the result is the lowest letter only as long as Load lists the
    // letters in ascending order.
    for (const TDriveMapping &m : TDriveMap::Load()) {
        if (m.kind == TDriveKind::Optical && m.MatchesDevice(properties))
            return QString(m.letter);
    }
    return QString();
}

// An installed factory goes before the environment variable, and that before the real drives. The
// caller holds the layer's lock.
std::unique_ptr<IScsiTransport> MakeTransport()
{
    Layer &l = layer();
    if (l.factory)
        return l.factory();
    const QString simulated = qEnvironmentVariable("PELVARO_SIMULATED_RECORDER");
    if (!simulated.isEmpty())
        return std::make_unique<TSimulatedDrive>(simulated);
    return std::make_unique<TSgIoTransport>();
}

} // namespace

bool TPassThrough::Initialize(bool internal, const QString &dllPath)
{
    Q_UNUSED(internal);
    Q_UNUSED(dllPath);
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    if (l.transport)
        return true;
    try {
        auto transport = MakeTransport();
        // A transport without drives is dropped, so a later Initialize starts afresh and can find
        // a drive attached since.
        if (transport && !transport->Drives().empty())
            l.transport = std::move(transport);
    } catch (...) {
        // Whatever a transport throws while it is being set up becomes a plain failure, and the
        // layer stays closed.
        return false;
    }
    return l.transport != nullptr;
}

bool TPassThrough::IsOpen()
{
    std::lock_guard guard(layer().mutex);
    return layer().transport != nullptr;
}

QString TPassThrough::Name()
{
    std::lock_guard guard(layer().mutex);
    return layer().transport ? layer().transport->Name() : QString();
}

int TPassThrough::AdapterCount()
{
    std::lock_guard guard(layer().mutex);
    int count = 0;
    if (layer().transport) {
        for (const TScsiDrive &d : layer().transport->Drives())
            count = std::max(count, d.Adapter + 1);
    }
    return count;
}

std::vector<TScsiDrive> TPassThrough::Drives()
{
    std::lock_guard guard(layer().mutex);
    // The list is returned by value and can be walked without the lock.
    return layer().transport ? layer().transport->Drives() : std::vector<TScsiDrive>();
}

TScsiResult TPassThrough::Execute(int adapter, int target, int lun, TScsiCommand &command)
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    TScsiResult result;
    if (!l.transport) {
        result.Aspi = AspiStatus::NotOpen;
        return result;
    }
    bool known = false;
    // The address must match in all three parts. An unknown one returns below without using up a
    // pending close request.
    for (const TScsiDrive &d : l.transport->Drives())
        known = known || (d.Adapter == adapter && d.Target == target && d.Lun == lun);
    if (!known) {
        result.Aspi = AspiStatus::NoDevice;
        return result;
    }
    // The one-time request is read and cleared before the command is sent, so it covers this
    // command even if that fails.
    const bool close = l.closeAlways || l.closeOnce;
    l.closeOnce = false;
    return l.transport->Execute(adapter, target, lun, command, close);
}

void TPassThrough::CloseAfterNextCommand()
{
    std::lock_guard guard(layer().mutex);
    // The request waits for the next command to any known drive, so it must be set directly before
    // the command it is meant for.
    layer().closeOnce = true;
}

void TPassThrough::SetCloseAfterEachCommand(bool on)
{
    std::lock_guard guard(layer().mutex);
    layer().closeAlways = on;
}

bool TPassThrough::CloseAfterEachCommand()
{
    std::lock_guard guard(layer().mutex);
    return layer().closeAlways;
}

void TPassThrough::SetDriveLetterLookup(std::function<QString(const QString &)> lookup)
{
    std::lock_guard guard(layer().mutex);
    layer().letters = std::move(lookup);
}

QString TPassThrough::DriveLetter(const QString &device)
{
    std::lock_guard guard(layer().mutex);
    // An installed lookup replaces the drive map completely: its empty answer is not followed by a
    // search in the map.
    return layer().letters ? layer().letters(device) : MappedLetter(device);
}

void TPassThrough::ResetForTests()
{
    std::lock_guard guard(layer().mutex);
    // The factory and the letter lookup stay installed; only the transport and the close flags are
    // dropped.
    layer().transport.reset();
    layer().closeOnce = layer().closeAlways = false;
}

void TPassThrough::SetTransportFactoryForTests(std::function<std::unique_ptr<IScsiTransport>()> factory)
{
    std::lock_guard guard(layer().mutex);
    // Takes effect when the next transport is made; one that is already open stays in use.
    layer().factory = std::move(factory);
}

} // namespace pelvaro
