#include "upassthrough.h"

#include "usgiotransport.h"
#include "usimulateddrive.h"

#include <mutex>

namespace pelvaro {

namespace {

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
    static Layer l;
    return l;
}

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
        if (transport && !transport->Drives().empty())
            l.transport = std::move(transport);
    } catch (...) {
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
    for (const TScsiDrive &d : l.transport->Drives())
        known = known || (d.Adapter == adapter && d.Target == target && d.Lun == lun);
    if (!known) {
        result.Aspi = AspiStatus::NoDevice;
        return result;
    }
    const bool close = l.closeAlways || l.closeOnce;
    l.closeOnce = false;
    return l.transport->Execute(adapter, target, lun, command, close);
}

void TPassThrough::CloseAfterNextCommand()
{
    std::lock_guard guard(layer().mutex);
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
    return layer().letters ? layer().letters(device) : QString();
}

void TPassThrough::ResetForTests()
{
    std::lock_guard guard(layer().mutex);
    layer().transport.reset();
    layer().closeOnce = layer().closeAlways = false;
}

void TPassThrough::SetTransportFactoryForTests(std::function<std::unique_ptr<IScsiTransport>()> factory)
{
    std::lock_guard guard(layer().mutex);
    layer().factory = std::move(factory);
}

} // namespace pelvaro
