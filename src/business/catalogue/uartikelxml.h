#pragma once

// Value rules of the article files, shared by the article master and the article
// import (internal to the catalogue; includes pugixml, so never include it from
// a public header).

#include "uartikel.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include <pugixml.hpp>

namespace pelvaro::ArtikelXml {

inline QString Utf8(const char *text) { return QString::fromUtf8(text); }
inline QByteArray Bytes(const QString &text) { return text.toUtf8(); }

// "true"/"false" in any case, or a number (0 false); anything else raises.
bool ParseBool(const QString &text);
// Counts, sizes and ids are 32-bit: a number outside that range does not convert
// (it must not wrap around into some other value).
std::int32_t ParseInt(const QString &text);
// Amounts use the decimal comma only, no grouping: a decimal point does not
// convert ("12.50" is never 1250 nor 12.5), neither do "inf" or "nan".
double ParseAmount(const QString &text);

QString RequiredAttribute(const pugi::xml_node &node, const char *name);
pugi::xml_node RequiredChild(const pugi::xml_node &node, const char *name);

template <typename F>
void ForEachElement(const pugi::xml_node &node, F f)
{
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element)
            f(child);
    }
}

// Where an article's group and product line are looked up (nothing found: none).
struct TArtikelLookups
{
    std::function<const TArtikelGruppe *(const QString &id)> gruppe;
    std::function<const TProduktLinie *(const QString &id)> linie;
    // The master refuses a width without a height; the import reads each alone.
    bool widthNeedsHeight = true;
};

// Reads every item of one article element: attributes, flags, amounts, tiers,
// promotions (one that cannot be applied is logged and kept as written in
// KeptAktionen), surcharges and options. Raises on format errors.
void ReadArtikelItems(const pugi::xml_node &node, TArtikel &article, const TArtikelLookups &lookups);

// A record as the file holds it, to be written back unchanged, and back again.
QByteArray RawXml(const pugi::xml_node &node);
void AppendRawXml(pugi::xml_node &parent, const QByteArray &xml);

} // namespace pelvaro::ArtikelXml
