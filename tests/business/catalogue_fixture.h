/*
 * Supplies a ready article master as XML text, a loader for any such text and a guard that makes a
 * catalogue the current one. LoadKatalog parses a string and passes its root to
 * TArtikelKatalog::LoadFromXml, and FixtureKatalog does this once for the built-in text and shares
 * the result. A test that needs a current catalogue hands that result, or its own, to KatalogGuard
 * and keeps the guard alive while the code under test runs.
 */
#pragma once

// A small article master used by the catalogue, order and totals tests.

#include "business/catalogue/uartikelkatalog.h"

#include <QString>
#include <pugixml.hpp>

namespace pelvaro::test {

// Tests compare exact values and even pieces of this text, so a change here reaches many of them.
// Some irregular spots are needed: price tiers out of order, Matt beside matt, Options beside
// options, a price with three decimals, and a comment and a foreign element that a save must keep.
// There is no article 1000, so direct printing has no article.
inline const char *kArtikelstammXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <!-- supplied by the lab -->
  <dealer>4711</dealer>
  <systemarticles>
    <cd>900</cd>
    <basefee>901</basefee>
    <delivery>902</delivery>
  </systemarticles>
  <categories>
    <category id="M" name="Sofortbilder" defaultartikel="110"/>
    <category id="P" name="Laborbilder" defaultartikel="150" exklusiv="True"/>
    <category id="D" name="Direktdruck"/>
  </categories>
  <groups>
    <group id="10" name="Bilder"/>
    <group id="11" name="Poster" specialEffects="False"/>
    <group id="20" name="Medien"/>
  </groups>
  <articles>
    <article name="Bild 10x15 matt" number="110" dsc="10X15M" active="True" category="M" default="True">
      <oberflaeche>Matt</oberflaeche>
      <group>10</group>
      <width>15</width>
      <height>10</height>
      <allowresize>True</allowresize>
      <preis>0,29</preis>
      <staffel>
        <staffelpreis min="100" number="110-100" barcode="4000000000100">0,19</staffelpreis>
        <staffelpreis min="20">0,27</staffelpreis>
        <staffelpreis min="50">0,25</staffelpreis>
      </staffel>
      <aktionen>
        <aktionspreis interval="10" type="percent">10</aktionspreis>
      </aktionen>
      <options type="korrektur" title="Bildkorrektur" default="auto">
        <value type="auto">Automatische Korrektur</value>
        <value type="none">Ohne Korrektur</value>
      </options>
      <Options type="rand">
        <value type="weiss">Weißer Rand</value>
      </Options>
    </article>
    <article name="Bild 10x15 glanz" number="111" active="True" category="M">
      <oberflaeche>Glanz</oberflaeche>
      <group>10</group>
      <width>15</width>
      <height>10</height>
      <preis>0,35</preis>
    </article>
    <article name="Bild 9x13 matt" number="113" active="True" category="M">
      <oberflaeche>matt</oberflaeche>
      <group>10</group>
      <width>13</width>
      <height>9</height>
      <preis>0,195</preis>
    </article>
    <article name="Poster 50x75" number="150" active="True" category="P">
      <group>11</group>
      <width>75</width>
      <height>50</height>
      <allowuploadoptimize>False</allowuploadoptimize>
      <preis>12,5</preis>
    </article>
    <article name="Daten-CD" number="900" active="False" system="True">
      <group>20</group>
      <preis>4,99</preis>
    </article>
    <article name="Grundgebühr" number="901" active="False" system="True">
      <preis>1,5</preis>
      <addons>
        <addon depends="country" comparator="notequal" criteria="DE" value="2,5" group="land"/>
        <addon depends="country" criteria="AT" value="3" group="land"/>
        <addon depends="group" criteria="11" value="1" group="poster"/>
        <addon depends="article" criteria="150" value="0,75" group="poster"/>
      </addons>
    </article>
    <article name="Versand" number="902" active="False" system="True">
      <preis>3,9</preis>
    </article>
  </articles>
  <foreign keep="yes">lab data</foreign>
</artikelstamm>
)XML";

inline std::shared_ptr<TArtikelKatalog> LoadKatalog(const char *xml, const THaendler &previous = THaendler(),
                                                    const TArtikelKatalog::HaendlerLookup &lookup = nullptr)
{
    // The document ends with this function, so the catalogue must own whatever it keeps from it.
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_string(xml);
    // Malformed XML is reported with pugixml's own description and never reaches the catalogue
    // loader.
    if (!result)
        throw std::runtime_error(result.description());
    return TArtikelKatalog::LoadFromXml(doc.document_element(), previous, lookup);
}

inline TArtikelKatalogPtr FixtureKatalog()
{
    // Loaded on the first call and then shared for the rest of the run; a test that wants to
    // change it must copy it first.
    static const TArtikelKatalogPtr katalog = LoadKatalog(kArtikelstammXml);
    return katalog;
}

// Installs a catalogue as the current one for the lifetime of the object.
class KatalogGuard
{
public:
    explicit KatalogGuard(TArtikelKatalogPtr katalog)
    {
        // The lambda holds its own shared pointer, so the catalogue lives as long as it is
        // installed, even if the caller lets go of it.
        TArtikelKatalog::SetAktuellQuelle([katalog] { return katalog; });
    }
    // Clears the source and does not bring back an earlier one, so guards should not be nested:
    // the end of the inner one would leave the outer without a catalogue.
    ~KatalogGuard() { TArtikelKatalog::SetAktuellQuelle(nullptr); }
};

} // namespace pelvaro::test
