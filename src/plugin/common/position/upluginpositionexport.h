#pragma once

// The two ways order lines cross the plug-in boundary: the XML document of Run2
// (root "positionen", one "position" a line) and the sink records of Run.

#include "system/plugin/pelvaro_plugin.h"

#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginAuftragPosition;

using TPluginAuftragPositionList = std::vector<std::unique_ptr<TPluginAuftragPosition>>;

namespace PluginPositionExport {

// The XML text of the lines, in list order: "artikelnr" (the whole number),
// "bezeichnung", "filename", "anzahl", "preis" (decimal comma),
// "artikelSeitePositionCnt" (only when not 0), "filenamethumbnail",
// "positionid", "parentid". Indented, lines ended by CR LF.
QString ToXml(const TPluginAuftragPositionList &lines);

// Hands the lines to the host's sink in order and returns the first status that
// is not OK. The sink's article text holds the number in three characters: a
// line whose number is longer cannot cross it, so such a list is refused before
// any line goes (ERROR, *error names the number).
PelvaroStatus ToSink(const TPluginAuftragPositionList &lines, PelvaroPositionSink sink, void *context,
                     QString *error);

} // namespace PluginPositionExport

} // namespace pelvaro
