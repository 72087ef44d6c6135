/*
 * Turns the text of article elements into typed fields, and carries what it does not interpret as
 * raw UTF-8 bytes. ReadArtikelItems drives the rest: it reads the plain fields first, then tiers,
 * promotions and surcharges, then collects unknown attributes and elements, and finally reads the
 * options. The parsers and the Required functions report bad input by throwing, so after an error
 * the article is only partly filled and should be discarded.
 */
#include "uartikelxml.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"

#include <limits>

namespace pelvaro::ArtikelXml {

bool ParseBool(const QString &text)
{
    return Numbers::StrToBool(text);
}

std::int32_t ParseInt(const QString &text)
{
    // Converted in 64 bits first so that the range can be checked: "2147483648" is read in full
    // and then refused, where a plain cast would give -2147483648. The message shows the text
    // untrimmed, as it was given.
    const std::int64_t value = Numbers::StrToInt(text.trimmed());
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return static_cast<std::int32_t>(value);
}

double ParseAmount(const QString &text)
{
    // Checked before the conversion, so "1.234,50" is refused as well, although it has a decimal
    // comma.
    if (text.contains(QLatin1Char('.')))
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return Numbers::StrToFloat(text);
}

QString RequiredAttribute(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    // Tests for presence, not content: an attribute written as an empty text passes and returns an
    // empty string. Reading value() directly could not tell the two apart, since pugixml returns
    // an empty text for a missing attribute too.
    if (!attribute)
        throw Exception(Format("Attribute %s of %s not found", Utf8(name), Utf8(node.name())));
    return Utf8(attribute.value());
}

pugi::xml_node RequiredChild(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_node child = node.child(name);
    if (!child)
        throw Exception(Format("Child %s not found", Utf8(name)));
    return child;
}

QByteArray RawXml(const pugi::xml_node &node)
{
    struct Writer : pugi::xml_writer
    {
        QByteArray bytes;
        // Appends because pugixml may deliver the output in several pieces.
        void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), qsizetype(size)); }
    } writer;
    // Raw format adds no indentation or line breaks, so repeated loading and saving does not pile
    // up white space.
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

void AppendRawXml(pugi::xml_node &parent, const QByteArray &xml)
{
    // Comments must be asked for, as pugixml's default parsing drops them and a kept record would
    // lose its own. The encoding matches the one RawXml writes.
    parent.append_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_comments,
                         pugi::encoding_utf8);
}


// Expects a fresh article: absent optional items leave the field as it is, and KeptAktionen is
// only appended to. Name, number and dsc are the exception and become empty when missing.
void ReadArtikelItems(const pugi::xml_node &node, TArtikel &article, const TArtikelLookups &lookups)
{
    article.Name = Utf8(node.attribute("name").value());
    article.Number = Utf8(node.attribute("number").value());
    article.Dsc = Utf8(node.attribute("dsc").value());
    article.Active = ParseBool(RequiredAttribute(node, "active"));
    if (const pugi::xml_attribute category = node.attribute("category")) {
        // The lookup function may be unset, and calling an empty std::function would throw. With
        // no lookup or an unknown id the article's product line stays untouched; the group below
        // is handled alike.
        if (const TProduktLinie *line = lookups.linie ? lookups.linie(Utf8(category.value())) : nullptr)
            article.SetProduktLinie(*line);
    }
    if (const pugi::xml_attribute system = node.attribute("system"))
        article.System = ParseBool(Utf8(system.value()));
    if (const pugi::xml_attribute def = node.attribute("default"))
        article.Default = ParseBool(Utf8(def.value()));

    if (const pugi::xml_node surface = node.child("oberflaeche"))
        article.Oberflaeche = TOberflaeche::FromString(Utf8(surface.child_value()));
    if (const pugi::xml_node group = node.child("group")) {
        if (const TArtikelGruppe *g = lookups.gruppe ? lookups.gruppe(Utf8(group.child_value())) : nullptr)
            article.SetGruppe(*g);
    }
    // A height alone is accepted in either mode. A width alone throws while widthNeedsHeight is
    // set; otherwise a width of "10" sets Width to 10 and leaves Height as it was.
    if (const pugi::xml_node width = node.child("width")) {
        const pugi::xml_node height = node.child("height");
        if (!height && lookups.widthNeedsHeight)
            throw Exception(Format("Zu Artikel %s wurde zwar eine Breite, aber keine Höhe eingegeben", article.Number));
        article.Width = ParseInt(Utf8(width.child_value()));
        if (height)
            article.Height = ParseInt(Utf8(height.child_value()));
    } else if (const pugi::xml_node height = node.child("height")) {
        article.Height = ParseInt(Utf8(height.child_value()));
    }
    if (const pugi::xml_node barcode = node.child("barcode"))
        article.Barcode = Utf8(barcode.child_value());
    if (const pugi::xml_node n = node.child("allowresize"))
        article.AllowResize = ParseBool(Utf8(n.child_value()));
    if (const pugi::xml_node n = node.child("allowuploadoptimize"))
        article.AllowUploadOptimize = ParseBool(Utf8(n.child_value()));
    if (const pugi::xml_node n = node.child("plugintitle"))
        article.PluginTitle = ParseBool(Utf8(n.child_value()));
    if (const pugi::xml_node n = node.child("preis"))
        article.Price = ParseAmount(Utf8(n.child_value()));
    if (const pugi::xml_node n = node.child("preisPositionsIncluded"))
        article.PreisPositionsIncluded = ParseInt(Utf8(n.child_value()));
    if (const pugi::xml_node n = node.child("preisPositionsInterval"))
        article.PreisPositionsInterval = ParseInt(Utf8(n.child_value()));

    // A missing list is no error, since the children of an empty pugixml node are an empty range.
    // Each child element counts as a tier whatever its name: min "10" with the text "0,25" means
    // 0.25 apiece from 10 pieces on.
    ForEachElement(node.child("staffel"), [&](const pugi::xml_node &t) {
        TArtikelStaffelPreis tier;
        tier.Minimum = ParseInt(RequiredAttribute(t, "min"));
        tier.Number = Utf8(t.attribute("number").value());
        tier.Barcode = Utf8(t.attribute("barcode").value());
        tier.Price = ParseAmount(Utf8(t.child_value()));
        article.AddStaffelPreis(tier);
    });
    ForEachElement(node.child("aktionen"), [&](const pugi::xml_node &p) {
        TArtikelAktionsPreis promotion;
        // All three values are parsed before the interval is judged, so a bad type or amount still
        // raises even when the interval is 0. A refused promotion ends only its own round, and the
        // next one is read as usual.
        promotion.Interval = ParseInt(RequiredAttribute(p, "interval"));
        promotion.Kind = TArtikelAktionsPreis::TypeFromText(RequiredAttribute(p, "type"));
        promotion.Value = ParseAmount(Utf8(p.child_value()));
        // Every interval-th piece is reduced: an interval below 1 cannot be applied.
        if (promotion.Interval < 1) {
            LogError(Format("Article %s: promotion with interval %d refused", article.Number, promotion.Interval));
            article.KeptAktionen << RawXml(p);  // written back unchanged on save
            return;
        }
        article.AddAktionsPreis(promotion);
    });
    ForEachElement(node.child("addons"), [&](const pugi::xml_node &a) {
        TArtikelZuschlag rule;
        rule.Dependency = TArtikelZuschlag::DependencyFromText(RequiredAttribute(a, "depends"));
        // Without the attribute the rule keeps its initial comparator. Missing criteria or group
        // become empty texts, while depends and value are mandatory.
        if (const pugi::xml_attribute comparator = a.attribute("comparator"))
            rule.Comparator = TArtikelZuschlag::ComparatorFromText(Utf8(comparator.value()));
        rule.Criteria = Utf8(a.attribute("criteria").value());
        rule.Group = Utf8(a.attribute("group").value());
        rule.Value = ParseAmount(RequiredAttribute(a, "value"));
        article.AddZuschlag(rule);
    });
    // What the station does not know is kept for writing back.
    static const char *const knownAttributes[] = {"name", "number", "dsc", "active", "category", "system", "default"};
    // Both lists must match the names read above, compared with exact case. A name read but not
    // listed would also be kept as unknown; a name listed but not read would be lost on saving.
    static const char *const knownElements[] = {
        "oberflaeche", "group", "width", "height", "barcode", "allowresize", "allowuploadoptimize", "plugintitle",
        "preis", "preisPositionsIncluded", "preisPositionsInterval", "staffel", "aktionen", "addons"};
    article.KeptAttributes.clear();
    // The byte arrays copy names and values, so they outlive the XML document.
    for (const pugi::xml_attribute a : node.attributes()) {
        if (std::none_of(std::begin(knownAttributes), std::end(knownAttributes),
                         [&a](const char *known) { return std::strcmp(known, a.name()) == 0; }))
            article.KeptAttributes.append({QByteArray(a.name()), QByteArray(a.value())});
    }
    article.KeptElements.clear();
    ForEachElement(node, [&](const pugi::xml_node &e) {
        // Options are matched in any case, here and in the loop below. The two tests must agree,
        // or an element could be both kept raw and read as an option, or neither.
        if (QString::compare(Utf8(e.name()), QLatin1String("options"), Qt::CaseInsensitive) == 0)
            return;
        if (std::none_of(std::begin(knownElements), std::end(knownElements),
                         [&e](const char *known) { return std::strcmp(known, e.name()) == 0; }))
            article.KeptElements << RawXml(e);
    });
    ForEachElement(node, [&](const pugi::xml_node &o) {
        if (QString::compare(Utf8(o.name()), QLatin1String("options"), Qt::CaseInsensitive) != 0)
            return;
        TArtikelAuspraegung option;
        option.LoadFromXml(o);
        article.AddAuspraegung(option);
    });
}

} // namespace pelvaro::ArtikelXml
