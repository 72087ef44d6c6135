#pragma once

// The drive map: the station names its drives by letter ("E" in the settings and
// in the plug-in interface); this map gives each letter its mount point, its kind
// and how its device is recognised among the system's block devices.
//
// It lives in the registry INI, one key per letter:
//   SOFTWARE\Tessavo\Pelvaro\Drives\E  MountPoint=/media/card  Kind=card
//                                     Match=ID_PATH=pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0
// Kinds: card, usb, optical (removable media), folder (a plain folder, for
// example one that receives pictures over the air), network. Match holds udev
// properties "NAME=value" separated by ";"; a device matches when it has all of
// them (an empty Match never matches a device).

#include <QChar>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace pelvaro {

class TRegistry;

enum class TDriveKind { Unknown, Card, Usb, Optical, Folder, Network };

struct TDriveMapping
{
    QChar letter; // upper case
    QString mountPoint;
    TDriveKind kind = TDriveKind::Unknown;
    QString match;

    // The udev properties of Match.
    QMap<QString, QString> MatchProperties() const;
    // True when every property of Match is among the device's (case-sensitive values).
    bool MatchesDevice(const QMap<QString, QString> &deviceProperties) const;
};

class TDriveMap
{
public:
    static QString RegistryKey() { return QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro\\Drives"); }

    // Every mapped letter, A to Z.
    static std::vector<TDriveMapping> Load();
    static std::optional<TDriveMapping> Find(QChar letter);
    // The mapped letter whose mount point holds the path (the longest one), or none.
    static std::optional<TDriveMapping> FindHolding(const QString &path);
    // A path as the customer knows it: on a mapped drive its letter and the
    // folders below the mount point ("E:\DCIM\100DEMO"); any other path as it is.
    static QString CustomerPath(const QString &path);
    // Writes one letter's entry into the registry (the set-up tool and the demo).
    static void Write(TRegistry &registry, const TDriveMapping &mapping);

    static TDriveKind KindFromName(const QString &name); // Unknown for anything else
    static QString KindName(TDriveKind kind);

    // Tests replace where the map comes from; nullptr reads the registry again.
    static void SetSource(std::function<std::vector<TDriveMapping>()> source);
};

} // namespace pelvaro
