/*
 * Serialises an order to the XML that TAuftragXmlReader reads back. ToBytes builds the whole
 * document in memory, one method adding each section under the root, and Write stores the result.
 * Element names, money format, type words and the rules on what may be left out form a contract
 * with the reader, so a change here usually needs one there. The order itself is not modified.
 */
#include "uauftragxmlwriter.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragpositioniterator.h"
#include "business/settings/usettings.h"
#include "system/files/ufiletools.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {

void AddText(pugi::xml_node &parent, const char *name, const QString &value)
{
    TSettings::AppendChildText(parent, QString::fromLatin1(name), value);
}

QString BoolText(bool value)
{
    return Numbers::BoolToStr(value);
}

QString IntText(long long value)
{
    return QString::number(value);
}

} // namespace

// Counterpart of TAuftragXmlReader::ParseMoney, which accepts no decimal point and no grouping, so
// the text must contain neither.
QString TAuftragXmlWriter::FormatMoney(double value)
{
    return Numbers::FormatDecimalComma(value);
}

void TAuftragXmlWriter::Write(const TAuftrag &auftrag, const QString &fileName)
{
    // The bytes are complete before the file is touched; an error while building them leaves an
    // existing file as it was.
    TFileTools::WriteFileAtomic(fileName, ToBytes(auftrag));
}

QByteArray TAuftragXmlWriter::ToBytes(const TAuftrag &auftrag)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";

    pugi::xml_node root = doc.append_child("auftrag");
    // TAuftragXmlReader does not look at this version, so raising it does not make the reader
    // refuse a file.
    TSettings::SetAttribute(root, QStringLiteral("version"), QStringLiteral("1"));
    TSettings::SetAttribute(root, QStringLiteral("id"), auftrag.AuftragId);

    // Written as it stands on the order, which is why the exporter sets the id before calling
    // this.
    AddText(root, "archivid", auftrag.ArchivId);
    AddText(root, "exportmediumdir", auftrag.ExportMediumDirectory);
    WriteKunde(auftrag, root);
    AddText(root, "cdonly", BoolText(auftrag.CdOnly));
    AddText(root, "produktlinie", auftrag.ProduktLinie().Id);
    WriteZahlungsArt(auftrag, root);
    // The element is left out entirely when there is no voucher; the reader takes an existing
    // element as a voucher and wants its code and amounts.
    if (auftrag.HasGutschein())
        WriteGutschein(auftrag, root);
    WritePositionen(auftrag, root);
    return TSettings::SerializeDocument(doc);
}

void TAuftragXmlWriter::WriteKunde(const TAuftrag &auftrag, pugi::xml_node &root)
{
    pugi::xml_node kunde = root.append_child("kunde");
    const TKunde &k = auftrag.Kunde();
    AddText(kunde, "name", k.Name);
    AddText(kunde, "strasse", k.Street);
    AddText(kunde, "land", k.Country);
    AddText(kunde, "plz", k.Zip);
    AddText(kunde, "ort", k.City);
    AddText(kunde, "email", k.Email);
}

void TAuftragXmlWriter::WriteZahlungsArt(const TAuftrag &auftrag, pugi::xml_node &root)
{
    pugi::xml_node node = root.append_child("zahlungsart");
    const TZahlungsArtInformation &payment = auftrag.ZahlungsArt();
    TSettings::SetAttribute(node, QStringLiteral("typ"), payment.TypeWord());
    // Only card and bank payments have data of their own; the other types are described by the typ
    // attribute alone. A new payment type with fields needs a branch here and one in the reader,
    // which raises on type words it does not know.
    if (const auto *card = dynamic_cast<const TZahlungsArtKreditKarte *>(&payment)) {
        AddText(node, "id", card->Id);
    } else if (const auto *bank = dynamic_cast<const TZahlungsArtBankeinzug *>(&payment)) {
        AddText(node, "blz", bank->Blz);
        AddText(node, "kontonr", bank->KontoNr);
    }
}

void TAuftragXmlWriter::WriteGutschein(const TAuftrag &auftrag, pugi::xml_node &root)
{
    const TGutschein &g = auftrag.Gutschein();
    pugi::xml_node node = root.append_child("gutschein");
    AddText(node, "nr", g.Code);
    AddText(node, "wert", FormatMoney(g.Value));
    AddText(node, "betragmin", FormatMoney(g.MinValue));
    AddText(node, "system", BoolText(g.System));
    // The voucher model knows two kinds; an amount voucher is "value".
    AddText(node, "type", g.Percent ? QStringLiteral("percent") : QStringLiteral("value"));
    AddText(node, "artikelnr", g.Article);
    AddText(node, "artikelgruppe", g.ArticleGroup);
    AddText(node, "used", BoolText(g.Used));
}

void TAuftragXmlWriter::WritePositionen(const TAuftrag &auftrag, pugi::xml_node &root)
{
    pugi::xml_node positionen = root.append_child("positionen");
    IAuftragPositionIteratorPtr it = auftrag.GetPositionIterator();
    while (it->HasNext()) {
        // The iterator can yield items that are not a TAuftragPosition; those do not get into the
        // file.
        const auto *line = dynamic_cast<const TAuftragPosition *>(it->Next());
        if (!line)
            continue;
        const auto *bild = dynamic_cast<const TAuftragPositionBild *>(line);
        pugi::xml_node pos = positionen.append_child("position");
        // The reader picks the class of the line from this attribute, so it has to agree with the
        // picture fields written below.
        TSettings::SetAttribute(pos, QStringLiteral("bild"), BoolText(bild != nullptr));
        AddText(pos, "artikelnr", line->ArtikelNr);
        AddText(pos, "bezeichnung", line->Bezeichnung);
        AddText(pos, "text", line->Text);
        AddText(pos, "dsc", line->Dsc);
        AddText(pos, "preis", FormatMoney(line->Preis));
        AddText(pos, "preisbasis", FormatMoney(line->PreisBasis));
        AddText(pos, "anzahl", IntText(line->Anzahl));
        // A plain line ends here, after the seven elements that both kinds share.
        if (!bild)
            continue;
        AddText(pos, "filename", bild->Filename);
        AddText(pos, "filenameOriginal", bild->FilenameOriginal);
        // Both surfaces are dereferenced without a test, so a picture line must have them set. The
        // numbers must lie between -1 and 1, or the reader rejects the file.
        AddText(pos, "oberflaechesupported", IntText(bild->OberflaecheSupported->GetValue()));
        AddText(pos, "oberflaeche", IntText(bild->Oberflaeche->GetValue()));
        AddText(pos, "breite", IntText(bild->Breite));
        AddText(pos, "hoehe", IntText(bild->Hoehe));
        AddText(pos, "produktlinie", bild->ProduktLinie().Id);
        AddText(pos, "checksum", bild->Checksum);
        AddText(pos, "auspraegungCodes", bild->AuspraegungCodes);
        // Only a value other than 0 is written; the reader treats the element as optional.
        if (bild->ArtikelSeitePositionCnt != 0)
            AddText(pos, "artikelSeitePositionCnt", IntText(bild->ArtikelSeitePositionCnt));
        AddText(pos, "preisaktion", BoolText(bild->PreisAktion));
        AddText(pos, "systemposition", BoolText(bild->SystemPosition));
        // Written even when 0, unlike the count above, so the link between a line and its parent
        // can be read back from the file as it was.
        AddText(pos, "positionid", IntText(bild->PositionId));
        AddText(pos, "parentid", IntText(bild->ParentId));
    }
}

} // namespace pelvaro
