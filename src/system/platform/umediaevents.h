#pragma once

// Media notices of the whole process: a medium was inserted into or taken out of
// one of the station's drives (by letter).
//
// TMediaEvents is the hub every TCDEvents listens to. Its sources:
// - the system: a libudev monitor on block devices plus the mount table. A medium
//   change in a device that already exists (a card slot, an optical drive) is a
//   media notice; a whole new device (a USB stick plugged in) is not. The letter
//   is the lowest mapped letter whose udev match fits the device, and an arrival
//   is announced once the letter's mount point is mounted;
// - folder-kind letters: their folder appearing (arrival) or vanishing (removal);
// - tests and tools: Insert and Remove.
// Notices are delivered on the user-interface thread.

#include "umounttable.h"

#include <QChar>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

struct TDriveMapping;

// Turns udev events and mount-table changes into media notices (no I/O of its own).
class TMediaEventFilter
{
public:
    // arrived, letter
    std::function<void(bool, QChar)> Notify;

    // One udev event of the block subsystem: its action ("add", "change",
    // "remove") and properties. The map is the drive map to match against.
    void OnUdevEvent(const QString &action, const QMap<QString, QString> &properties,
                     const std::vector<TDriveMapping> &map, const TMountTable &mounts);
    // The mount table changed: pending arrivals whose mount point is now mounted fire.
    void OnMountTableChanged(const std::vector<TDriveMapping> &map, const TMountTable &mounts);

    // True when the event tells of a medium change in an existing device.
    static bool IsMediaChange(const QString &action, const QMap<QString, QString> &properties);
    // True when the device holds a medium after the change.
    static bool HasMedia(const QMap<QString, QString> &properties);
    // The lowest mapped letter whose match fits, or a null character.
    static QChar LowestMatchingLetter(const QMap<QString, QString> &properties, const std::vector<TDriveMapping> &map);
    QSet<QChar> Pending() const { return m_pending; }

private:
    QSet<QChar> m_pending;
};

class TMediaEvents : public QObject
{
    Q_OBJECT
public:
    static TMediaEvents &Instance();
    // Frees the hub when there is one; the next Instance makes a new one. A
    // plug-in's own copy goes at the end of its run, before the library does.
    // User-interface thread only, with no source running.
    static void FreeInstance();

    // Starts the system's sources (udev, mount table, folder-kind letters); the
    // program calls it once at start. Without it only Insert and Remove notify.
    void StartSystemSources();
    void StopSystemSources();
    bool SystemSourcesRunning() const;

    // Announce a medium by hand (tests, tools).
    void Insert(QChar letter);
    void Remove(QChar letter);

signals:
    void MediaArrived(QChar letter);
    void MediaRemoved(QChar letter);

private:
    TMediaEvents();
    ~TMediaEvents() override;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelvaro
