#pragma once

// A design plug-in's catalogue: the description file "system.zip" beside the
// plug-in library, read whole (the station itself reads only its identity).
// It names the product categories the plug-in offers, the products (articles of
// the article master) of each category with their page counts, and a few
// plug-in-wide defaults. Loaded once when the plug-in starts; never written.
//
// The file name carries the plug-in data suffix the host hands over: the
// suffix "abc" makes "systemabc.zip" holding "systemabc.xml".

#include "business/plugin/upluginsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"

#include <QString>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelvaro {

// The page count of a product for one contained category of a combination.
class TPluginProduktSeitenAnzahl
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProduktSeitenAnzahl"); }
    // Failures become "%s.LoadfromXml".
    void LoadFromXml(const pugi::xml_node &node);

    QString ContainingCategory;
    int Pages = 0;
};

class TPluginProdukt
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProdukt"); }
    // Failures become "%s.LoadFromXml".
    void LoadFromXml(const pugi::xml_node &node);
    // Pages of the first page-count entry of that category (case matters); 0 when none.
    int GetPagesForCategory(const QString &categoryId) const;
    bool HasPageCount() const { return Pages > 0 || !PageCounts.empty(); }

    QString Name;
    QString ArtikelNr;
    QString ArtikelNrPage;
    QString Category;
    int Pages = 0;
    bool PageFilling = true;
    int PagesPreFilled = 0;
    QString PreviewId;
    int BestellmengeMin = 0;
    std::vector<TPluginProduktSeitenAnzahl> PageCounts;
};

// Presets of the autofill.
class TPluginAutofillSettings
{
public:
    // Both children must be present.
    void LoadFromXml(const pugi::xml_node &node);

    bool UseTextAreaLayouts = true;
    bool AlwaysWindowFilling = false;
};

class TPluginKatalogSettings : public TPluginSettings
{
public:
    TPluginKatalogSettings();
    ~TPluginKatalogSettings() override;

    QString ClassName() const override { return QStringLiteral("TPluginKatalogSettings"); }
    // "system" + the plug-in data suffix + ".zip"; the folder is GetDirectory().
    QString FileName() const override;
    // Makes the folder given to LoadFromDirectory (with a trailing separator) the
    // class-wide plug-in folder, refuses a suffix that would not keep the name
    // one plain file name, and loads.
    void Load() override;
    // Reads the whole catalogue; the lists are not cleared (one load per object).
    void LoadFromXml(pugi::xml_document &doc) override;

    // Class-wide: the suffix of the file name, fed from the plug-in interface
    // before the first run, and the folder of the last load.
    static void SetPluginData(const QString &suffix);
    static QString PluginData();
    static QString PluginDirectory();

    // The first category with that id (case matters); raises
    // "ProduktKategorie %s not found in list".
    TPluginProduktKategorie *FindProduktKategorie(const QString &id) const;
    std::vector<const TPluginProduktKategorie *> GetProduktKategorien() const;
    std::vector<const TPluginProdukt *> GetProdukte() const;

    std::vector<std::unique_ptr<TPluginProduktKategorie>> ProduktKategorien;
    std::vector<std::unique_ptr<TPluginProdukt>> Produkte;
    int AutoSave = 0; // minutes; 0 or less: no timed autosave
    QString ProductCategorySkinFile;
    TPluginAutofillSettings Autofill;

    // Limits of a catalogue the plug-in takes: entries of a list, and the page
    // counts a product may ask for (rendering fills a project up to them).
    static constexpr int kMaxListEntries = 10000;
    static constexpr int kMaxPages = 10000;
};

} // namespace pelvaro
