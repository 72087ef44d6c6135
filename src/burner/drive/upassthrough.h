#pragma once

// The pass-through layer of the whole process: opened once, it sends the drive
// access class's commands to the drives through one transport: SG_IO on the
// optical drives (/dev/srN), or the simulated recorder when the environment
// variable PELVARO_SIMULATED_RECORDER names its folder. There is no ASPI library
// on Linux: both values of Internal open this layer.

#include "uscsitransport.h"

#include <QString>
#include <functional>
#include <memory>

namespace pelvaro {

class TPassThrough
{
public:
    // Opens the layer when a transport finds at least one drive; an open layer stays open.
    static bool Initialize(bool internal, const QString &dllPath);
    static bool IsOpen();
    static QString Name();
    // Highest adapter number of the drive table plus 1.
    static int AdapterCount();
    static std::vector<TScsiDrive> Drives();
    // No open layer: NotOpen; an address without a drive: NoDevice.
    static TScsiResult Execute(int adapter, int target, int lun, TScsiCommand &command);
    // Closes the drive's handle after the next command only (tray, medium removal).
    static void CloseAfterNextCommand();
    // Closes the handle after every command from now on (after a burn).
    static void SetCloseAfterEachCommand(bool on);
    static bool CloseAfterEachCommand();

    // The drive letter of a device: the lowest optical letter of the station's drive
    // map whose udev match fits it, empty when none. Tests replace the lookup.
    static void SetDriveLetterLookup(std::function<QString(const QString &device)> lookup);
    static QString DriveLetter(const QString &device);

    // Tests: closes the layer so the next Initialize makes a new transport, or
    // installs a transport of their own (null restores the choice above).
    static void ResetForTests();
    static void SetTransportFactoryForTests(std::function<std::unique_ptr<IScsiTransport>()> factory);
};

} // namespace pelvaro
