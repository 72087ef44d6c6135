/*
 * Holds a small article catalogue as XML text and parses it on first use, so that price tests can
 * ask for an article by its number and get the same loaded data each time. A lookup goes from the
 * number through the shared catalogue to the article. That catalogue is the only state here, and a
 * test that altered it would alter it for later tests in the same process. Prices and tiers in the
 * XML are the basis of expected results, so a change to one of them can shift results in any test
 * that uses that article.
 */
#pragma once

// An article master of design products for the price tests: a calendar with
// pages included and extra pages, articles with promotions and tiers.

#include "business/catalogue/uartikel.h"
#include "business/catalogue_fixture.h"

namespace pelvaro::test {

// Calendar 10,00 with 24 pages included; extra pages 0,50 (0,40 from 10 pieces);
// a mug with promotions; a card at 3,125.
inline const char *kMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="K" name="Kalender"/></categories>
  <groups><group id="30" name="Fotoprodukte"/></groups>
  <articles>
    <article name="Kalender A4" number="300" active="True" category="K"><group>30</group>
      <preis>10,00</preis><preisPositionsIncluded>24</preisPositionsIncluded><preisPositionsInterval>4</preisPositionsInterval>
      <staffel><staffelpreis min="10">9,00</staffelpreis></staffel></article>
    <article name="Kalender A4 Interval 1" number="301" active="True" category="K"><group>30</group>
      <preis>10,00</preis><preisPositionsIncluded>24</preisPositionsIncluded><preisPositionsInterval>1</preisPositionsInterval></article>
    <article name="Zusatzseite" number="310" active="True" category="K"><group>30</group><preis>0,50</preis>
      <staffel><staffelpreis min="10">0,40</staffelpreis></staffel></article>
    <article name="Tasse" number="320" active="True" category="K"><group>30</group><preis>4,00</preis>
      <aktionen><aktionspreis interval="3" type="percent">50</aktionspreis></aktionen></article>
    <article name="Tasse Sonderpreis" number="321" active="True" category="K"><group>30</group><preis>4,00</preis>
      <aktionen><aktionspreis interval="5" type="total">3</aktionspreis><aktionspreis interval="2" type="value">0,25</aktionspreis></aktionen></article>
    <article name="Karte" number="330" active="True" category="K"><group>30</group><preis>3,125</preis>
      <aktionen><aktionspreis interval="3" type="percent">10</aktionspreis></aktionen></article>
    <article name="Fotobuch A4" number="340" active="True" category="K"><group>30</group><preis>25,00</preis>
      <staffel><staffelpreis min="5">24,00</staffelpreis><staffelpreis min="10">23,00</staffelpreis><staffelpreis min="20">22,00</staffelpreis></staffel>
      <aktionen><aktionspreis interval="3" type="percent">10</aktionspreis><aktionspreis interval="1" type="value">1</aktionspreis></aktionen></article>
    <article name="Wandkalender" number="350" active="True" category="K"><group>30</group><preis>20,00</preis>
      <options type="F" title="Oberfläche" default="m"><value type="m">Matt</value><value type="g">Glanz</value></options>
      <options type="O" title="Format"><value type="a">A4</value><value type="b">A3</value></options></article>
    <article name="Tischkalender" number="351" active="True" category="K"><group>30</group><preis>12,00</preis>
      <options type="X" title="Ständer"><value type="h">Holz</value></options></article>
    <article name="Karte ohne Aktion" number="331" active="True" category="K"><group>30</group><preis>3,125</preis></article>
  </articles>
</artikelstamm>)XML";

// Returns a copy of the pointer, not of the catalogue, so callers share one set of articles.
inline TArtikelKatalogPtr Master()
{
    // Initialised once, on the first call, even with several threads; pointing kMaster at other
    // text after that has no effect. If loading throws, the static stays uninitialised and the
    // next call tries again.
    static const TArtikelKatalogPtr katalog = test::LoadKatalog(kMaster);
    return katalog;
}

// Looks up by the number attribute, not by name or position: "310" asks for the extra page at
// 0,50, "300" for the calendar it extends.
inline const TArtikel &Article(const char *number)
{
    // The pointer from Master() is a temporary that ends with this statement; the static one
    // inside Master() remains, so the catalogue outlives the call. No check is made here for a
    // number the XML lacks; that case is left to FindArtikel.
    return Master()->FindArtikel(QString::fromLatin1(number));
}

} // namespace pelvaro::test
