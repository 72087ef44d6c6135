#pragma once

// The rules of the template browser's tiles: which catalogue entries get a
// tile, the state a tile shows, and when the catalogue is fetched anew.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace pelvaro {

class TPluginProjektTemplateDefinition;
class TPluginProjektTemplateEntry;

enum class TTemplateAnsicht { All, Installed, NotInstalled };

struct TTemplateTileFilter
{
    QStringList ProduktKategorien;  // empty: every product category
    QString KategorieId;            // empty or "*": every theme category
    TTemplateAnsicht Ansicht = TTemplateAnsicht::All;
};

namespace TemplateTiles {

// The tile's flags: the base's 1 bold, 2 grey, 4 source line; 8 update available; 16 not installed.
enum : std::uint8_t { tsBold = 1, tsGrey = 2, tsSource = 4, tsUpdate = 8, tsNotInstalled = 16 };

// True when the entry gets a tile: its product category and theme category
// pass the filter, the "Ansicht" matches, and it is visible ("none" never,
// "deprecated" only while installed).
bool IsShown(const TPluginProjektTemplateDefinition &definition, const TTemplateTileFilter &filter, bool installed);

// 18 when not installed; 8 when the installed version is lower than the
// catalogue's (compared as numbers: 1.10 is above 1.9); else 0; plus 4 with
// the source line.
std::uint8_t State(const TPluginProjektTemplateDefinition &definition, const TPluginProjektTemplateEntry *installed,
                   bool showSource);

// The catalogue is fetched by itself once a day: when the last fetch was
// before today and no fetch failed while the browser is open.
bool CatalogueUpdateDue(const QDateTime &lastUpdate, const QDateTime &now, bool failedBefore);

} // namespace TemplateTiles

} // namespace pelvaro
