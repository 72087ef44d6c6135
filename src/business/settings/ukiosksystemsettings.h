#pragma once

// The station edition's system settings: the base plus the drive types.

#include "usystemsettings.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TDriveType
{
public:
    QString Caption;
    QString Type;
    // When a new order starts, the main window empties such a drive's folder.
    bool CleanOnAuftragNew = false;
    QString Image;
    void Assign(const TDriveType &other) { *this = other; }
};

class TKioskSystemSettings : public TSystemSettings
{
public:
    TKioskSystemSettings();
    ~TKioskSystemSettings() override;

    QString ClassName() const override { return QStringLiteral("TKioskSystemSettings"); }
    void LoadFromXml(pugi::xml_document &doc) override;

    void GetDriveTypeCaptions(QStringList &captions) const;
    // First match (case-sensitive), else the shared empty drive type.
    const TDriveType &FindDriveTypeByType(const QString &type) const;
    const TDriveType &FindDriveTypeByCaption(const QString &caption) const;
    // The drive type every failed lookup returns (all fields empty).
    static const TDriveType &EmptyDriveType();

    std::vector<TDriveType> DriveTypes;
};

} // namespace pelvaro
