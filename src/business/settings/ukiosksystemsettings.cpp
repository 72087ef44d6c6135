/*
 * Reads the drive type list from the system settings file and answers lookups in it. A failed
 * lookup returns a shared empty object, so callers get a valid reference without a null test.
 */
#include "ukiosksystemsettings.h"

#include <pugixml.hpp>

namespace pelvaro {

TKioskSystemSettings::TKioskSystemSettings() = default;
TKioskSystemSettings::~TKioskSystemSettings() = default;

const TDriveType &TKioskSystemSettings::EmptyDriveType()
{
    static const TDriveType empty;
    return empty;
}

void TKioskSystemSettings::LoadFromXml(pugi::xml_document &doc)
{
    TSystemSettings::LoadFromXml(doc);
    // Cleared before the early return, so reading a file without the section leaves no types from
    // an earlier load.
    DriveTypes.clear();
    const pugi::xml_node types = doc.document_element().child("drivetypes");
    if (!types)
        return;
    for (pugi::xml_node c = types.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TDriveType t;
        t.Type = Attribute(c, QStringLiteral("type"));
        t.Caption = Attribute(c, QStringLiteral("caption"));
        t.Image = Attribute(c, QStringLiteral("image"));
        const QString clean = Attribute(c, QStringLiteral("cleanOnAuftragNew"));
        // A missing or empty attribute means false and is not passed to StrToBool.
        t.CleanOnAuftragNew = !clean.isEmpty() && StrToBool(clean);
        DriveTypes.push_back(t);
    }
}

void TKioskSystemSettings::GetDriveTypeCaptions(QStringList &captions) const
{
    for (const auto &t : DriveTypes)
        captions << t.Caption;
}

// The reference points into DriveTypes and becomes invalid when the list is loaded again; copy
// what must last.
const TDriveType &TKioskSystemSettings::FindDriveTypeByType(const QString &type) const
{
    for (const auto &t : DriveTypes)
        if (t.Type == type)
            return t;
    return EmptyDriveType();
}

const TDriveType &TKioskSystemSettings::FindDriveTypeByCaption(const QString &caption) const
{
    for (const auto &t : DriveTypes)
        if (t.Caption == caption)
            return t;
    return EmptyDriveType();
}

} // namespace pelvaro
