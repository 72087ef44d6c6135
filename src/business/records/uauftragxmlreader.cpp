/*
 * Fills an order from the XML that TAuftragXmlWriter produces. Read loads a file within the size
 * limit and hands it to ReadBytes, which parses it, checks the root element and then passes the
 * root to one method for each section. Values go into the order as they are read, so a caller
 * should drop the order after an error. Elements read through Optional may be missing, and each
 * has its own fallback. Both money and picture file names pass a strict check before they are
 * used.
 */
#include "uauftragxmlreader.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/usettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QFile>

#include <cmath>
#include <functional>
#include <limits>
#include <pugixml.hpp>

namespace pelvaro {

namespace {

QString Required(const pugi::xml_node &parent, const char *name)
{
    return TSettings::RequireChildText(parent, QString::fromLatin1(name));
}

bool Optional(const pugi::xml_node &parent, const char *name, QString &value)
{
    return TSettings::OptionalChildText(parent, QString::fromLatin1(name), value);
}

std::int32_t ToInt32(const QString &text)
{
    return TSettings::StrToInt32(text);
}

// The range is tested on the 64-bit value before narrowing: 4294967296 cast to int first would
// turn into 0 and pass as valid. The accepted values are -1, 0 and 1.
const TOberflaeche *ToSurface(const QString &text)
{
    const qint64 value = TSettings::StrToInt(text);
    if (value < -1 || value > 1)
        throw Exception(Format("%d is no valid value for the TOberflaeche enum", value));
    return TOberflaeche::FromInteger(static_cast<int>(value));
}

// Shared by the order and its picture lines, which differ only in the setter they pass in. With an
// empty id, no current catalogue or an id the catalogue lacks, apply is not called and the target
// keeps the product line it had. An order can thus be read on a station whose catalogue no longer
// has the line.
void ApplyProduktLinie(const QString &id, const std::function<void(const TProduktLinie &)> &apply)
{
    if (id.isEmpty())
        return;
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    if (!katalog)
        return;
    if (const TProduktLinie *line = katalog->FindProduktLinie(id))
        apply(*line);
}

} // namespace

double TAuftragXmlReader::ParseMoney(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A point is refused before parsing, so "1.234,50" raises instead of being read as some other
    // amount, while "12,50" gives 12.5.
    bool ok = !trimmed.contains(u'.');
    double value = 0;
    if (ok)
        value = Numbers::ParseDecimalComma(trimmed, &ok);
    // Infinity and NaN are refused as well. A NaN would otherwise slip through the test for
    // negative vouchers, as comparing it with 0 is always false.
    if (!ok || !std::isfinite(value))
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return value;
}

// Both kinds of slash count as a folder part on every platform, and a colon in second place is
// taken as a drive, as in "C:a.jpg". A zero character would end the name early in C file
// functions. The importer sets the picture's Directory to its temp folder, so the name must not
// bring a folder of its own.
bool TAuftragXmlReader::IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0))
        && !(name.size() >= 2 && name.at(1) == u':');
}

void TAuftragXmlReader::Read(TAuftrag &auftrag, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file %s: %s", fileName, file.errorString()));
    // Rejects a large file before any of it is read. The second test after reading covers a file
    // that grew in the meantime or did not report its real size.
    if (file.size() > kMaxFileSize)
        throw EInOutError(Format("File %s is larger than %d bytes", fileName, kMaxFileSize));
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        throw EInOutError(Format("File %s is larger than %d bytes", fileName, kMaxFileSize));
    ReadBytes(auftrag, bytes);
}

void TAuftragXmlReader::ReadBytes(TAuftrag &auftrag, const QByteArray &bytes)
{
    pugi::xml_document doc;
    // encoding_auto lets the parser work out the encoding from the data, so files not in UTF-8 can
    // be read too.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        throw Exception(Format("XML parse error: %s at offset %d", QString::fromUtf8(parsed.description()),
                               static_cast<long long>(parsed.offset)));
    const pugi::xml_node root = doc.document_element();
    // Only the root name ignores case; the child lookup in pugixml compares names exactly.
    if (!root || TSettings::NodeName(root).compare(QLatin1String("auftrag"), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Unexpected file format"));

    auftrag.AuftragId = TSettings::Attribute(root, QStringLiteral("id"));
    // An order read with a non-empty id here cannot be passed to TAuftragExporter::Export again,
    // which refuses it.
    auftrag.ArchivId = Required(root, "archivid");
    QString text;
    // A file without this element leaves the directory that the order already had.
    if (Optional(root, "exportmediumdir", text))
        auftrag.ExportMediumDirectory = text;
    ReadKunde(auftrag, root);
    auftrag.CdOnly = TSettings::StrToBool(Required(root, "cdonly"));
    ApplyProduktLinie(Required(root, "produktlinie"),
                      [&auftrag](const TProduktLinie &line) { auftrag.SetProduktLinie(line); });
    ReadZahlungsArt(auftrag, root);
    // The writer leaves the element out when there is no voucher, so its presence alone decides
    // whether voucher data is read.
    if (root.child("gutschein"))
        ReadGutschein(auftrag, root);
    ReadPositionen(auftrag, root);
}

void TAuftragXmlReader::ReadKunde(TAuftrag &auftrag, const pugi::xml_node &root)
{
    const pugi::xml_node node = TSettings::RequireChild(root, QStringLiteral("kunde"));
    TKunde &k = auftrag.Kunde();
    k.Name = Required(node, "name");
    k.Street = Required(node, "strasse");
    k.Country = Required(node, "land");
    k.Zip = Required(node, "plz");
    k.City = Required(node, "ort");
    k.Email = Required(node, "email");
}

void TAuftragXmlReader::ReadZahlungsArt(TAuftrag &auftrag, const pugi::xml_node &root)
{
    const pugi::xml_node node = TSettings::RequireChild(root, QStringLiteral("zahlungsart"));
    const QString typ = TSettings::Attribute(node, QStringLiteral("typ"));
    // The payment is built completely and handed over at the end, so an unknown type or a failing
    // field leaves the order's payment as it was. The type words are compared exactly, including
    // case, and have to match what TypeWord gives the writer.
    std::unique_ptr<TZahlungsArtInformation> payment;
    if (typ == QLatin1String("none")) {
        payment = std::make_unique<TZahlungsArtKeine>();
    } else if (typ == QLatin1String("creditcard")) {
        auto card = std::make_unique<TZahlungsArtKreditKarte>();
        card->Id = Required(node, "id");
        payment = std::move(card);
    } else if (typ == QLatin1String("bankcollection")) {
        auto bank = std::make_unique<TZahlungsArtBankeinzug>();
        Optional(node, "blz", bank->Blz);
        Optional(node, "kontonr", bank->KontoNr);
        payment = std::move(bank);
    } else if (typ == QLatin1String("invoice")) {
        payment = std::make_unique<TZahlungsArtRechnung>();
    } else {
        throw Exception(QStringLiteral("Invalid payment type '") + typ + u'\'');
    }
    auftrag.SetZahlungsArt(std::move(payment));
}

void TAuftragXmlReader::ReadGutschein(TAuftrag &auftrag, const pugi::xml_node &root)
{
    const pugi::xml_node node = root.child("gutschein");
    TGutschein &g = auftrag.Gutschein();
    g.Code = Required(node, "nr");
    const QString wert = Required(node, "wert");
    const QString betragMin = Required(node, "betragmin");
    // Both amounts are parsed and tested before either is stored. Only the code is already on the
    // voucher when this raises.
    const double value = ParseMoney(wert);
    const double minValue = ParseMoney(betragMin);
    // A negative voucher would raise the total instead of lowering it.
    if (value < 0 || minValue < 0)
        throw Exception(Format("Invalid voucher '%s' in order file: negative amount (wert %s, betragmin %s)",
                               g.Code, wert, betragMin));
    g.Value = value;
    g.MinValue = minValue;
    QString text;
    g.System = Optional(node, "system", text) ? TSettings::StrToBool(text) : false;
    // A missing type, or any word other than "percent", means a voucher for a fixed amount.
    g.Percent = Optional(node, "type", text) && text.compare(QLatin1String("percent"), Qt::CaseInsensitive) == 0;
    Optional(node, "artikelnr", g.Article);
    Optional(node, "artikelgruppe", g.ArticleGroup);
    g.Used = Optional(node, "used", text) ? TSettings::StrToBool(text) : false;
}

void TAuftragXmlReader::ReadPositionen(TAuftrag &auftrag, const pugi::xml_node &root)
{
    const pugi::xml_node positionen = TSettings::RequireChild(root, QStringLiteral("positionen"));
    for (pugi::xml_node pos = positionen.first_child(); pos; pos = pos.next_sibling()) {
        // Skips stray text between the lines. The name of an element is not tested, so each child
        // element counts as an order line.
        if (pos.type() != pugi::node_element)
            continue;
        const bool isBild = TSettings::StrToBool(TSettings::Attribute(pos, QStringLiteral("bild")));
        std::unique_ptr<TAuftragPosition> line;
        TAuftragPositionBild *bild = nullptr;
        if (isBild) {
            auto created = std::make_unique<TAuftragPositionBild>();
            // The line keeps owning the object; bild is a second, typed view of it for the picture
            // fields below. Moving the unique_ptr does not move the object, so the pointer stays
            // valid.
            bild = created.get();
            line = std::move(created);
        } else {
            line = std::make_unique<TAuftragPosition>();
        }
        line->ArtikelNr = Required(pos, "artikelnr");
        line->Bezeichnung = Required(pos, "bezeichnung");
        Optional(pos, "text", line->Text);
        Optional(pos, "dsc", line->Dsc);
        line->Preis = ParseMoney(Required(pos, "preis"));
        QString text;
        // Without a base price the price itself is used: "4,99" in preis alone sets both to 4.99.
        line->PreisBasis = Optional(pos, "preisbasis", text) ? ParseMoney(text) : line->Preis;
        line->Anzahl = ToInt32(Required(pos, "anzahl"));
        if (bild) {
            bild->Filename = Required(pos, "filename");
            if (!IsPlainFileName(bild->Filename))
                throw Exception(Format("Invalid file name '%s' in order file", bild->Filename));
            // The image came with the order and does not have to be copied from its original place
            // again.
            bild->CopyState = TAuftragPositionBild::CopyCopied;
            Optional(pos, "filenameOriginal", bild->FilenameOriginal);
            // text is reused for all optional fields, so it may be looked at only after Optional
            // has returned true for the field at hand.
            bild->OberflaecheSupported = Optional(pos, "oberflaechesupported", text) ? ToSurface(text) : TOberflaeche::Matt();
            bild->Oberflaeche = Optional(pos, "oberflaeche", text) ? ToSurface(text) : TOberflaeche::Matt();
            bild->Breite = Optional(pos, "breite", text) ? ToInt32(text) : 0;
            bild->Hoehe = Optional(pos, "hoehe", text) ? ToInt32(text) : 0;
            if (Optional(pos, "produktlinie", text))
                ApplyProduktLinie(text, [bild](const TProduktLinie &pl) { bild->SetProduktLinie(pl); });
            if (!Optional(pos, "checksum", bild->Checksum))
                bild->Checksum.clear();
            Optional(pos, "auspraegungCodes", bild->AuspraegungCodes);
            // The writer leaves this out when it is 0; the picture then keeps the value it was
            // created with.
            if (Optional(pos, "artikelSeitePositionCnt", text))
                bild->ArtikelSeitePositionCnt = ToInt32(text);
            if (Optional(pos, "preisaktion", text))
                bild->PreisAktion = TSettings::StrToBool(text);
            // An element that is present but empty counts as missing here, so StrToBool never sees
            // an empty text.
            if (Optional(pos, "systemposition", text) && !text.isEmpty())
                bild->SystemPosition = TSettings::StrToBool(text);
            if (Optional(pos, "positionid", text))
                bild->PositionId = ToInt32(text);
            if (Optional(pos, "parentid", text))
                bild->ParentId = ToInt32(text);
        }
        // Added only once it is complete: if the third line fails, the order holds the first two
        // and no half-read one.
        auftrag.AddPosition(std::move(line));
    }
}

} // namespace pelvaro
