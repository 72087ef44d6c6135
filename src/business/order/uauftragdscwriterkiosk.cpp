/*
 * Writes the station's header block of the description file and picks the surface code that ends
 * its first line. Number, customer and picture lines come from the base writer's order, the branch
 * from HaendlerId or the user settings. WriteTextLine ends each line, so the strings here carry no
 * line breaks.
 */
#include "uauftragdscwriterkiosk.h"

#include "business/settings/uapplicationsettings.h"
#include "uauftrag.h"
#include "uauftragpositionbild.h"
#include "business/settings/uhaendler.h"
#include "ukunde.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"

namespace pelvaro {

QString TAuftragDscWriterKiosk::GetOberflaecheCode(const TAuftrag &auftrag)
{
    const std::vector<TAuftragPositionBild *> lines = auftrag.GetBildPositionen();
    if (lines.empty())
        return QStringLiteral("?");
    const TOberflaeche *surface = lines.front()->Oberflaeche;
    // the lab's codes, not the station's own surface values
    if (surface == TOberflaeche::Glanz())
        return QStringLiteral("0");
    if (surface == TOberflaeche::Matt())
        return QStringLiteral("1");
    return QStringLiteral("?");
}

void TAuftragDscWriterKiosk::WriteHeader()
{
    const TKunde &kunde = Auftrag().Kunde();
    // Both forms end in a blank, which parts this field from the next.
    const QString email = kunde.Email.isEmpty() ? QStringLiteral("NOEMAIL ") : kunde.Email + u' ';
    // Padding only widens: "1234" gets two blanks, a seven-character number stays uncut.
    WriteTextLine(AuftragNr().leftJustified(6, u' ') + u' ' + email + QStringLiteral("\"KIOSK\" ")
                  + QStringLiteral("V1.0 ") + u'O' + GetOberflaecheCode(Auftrag()));
    // A HaendlerId of 0 still counts as set.
    const int filiale = HaendlerId ? *HaendlerId : TApplicationSettings::Instance().UserSettings().Haendler().Id;
    WriteTextLine(QStringLiteral("Filiale:") + TApplicationUrlBuilder::FormatNumber(filiale));
    WriteTextLine(QStringLiteral("Name: ") + kunde.Name);
    WriteTextLine(QStringLiteral("Strasse: ") + kunde.Street);
    WriteTextLine(QStringLiteral("PLZ: ") + kunde.Zip);
    WriteTextLine(QStringLiteral("Ort: ") + kunde.City);
}

} // namespace pelvaro
