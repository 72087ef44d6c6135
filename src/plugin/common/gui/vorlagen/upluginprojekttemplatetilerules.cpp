/*
 * Decides from the arguments alone, with no state between calls, whether a catalogue entry gets a
 * tile, which flag bits that tile carries and whether a fetch is due.
 */
#include "upluginprojekttemplatetilerules.h"

#include "plugin/common/vorlagen/upluginprojekttemplatecrawler.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedefinition.h"
#include "plugin/common/vorlagen/upluginprojekttemplatenames.h"
#include "system/text/ustringtools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro::TemplateTiles {

bool IsShown(const TPluginProjektTemplateDefinition &definition, const TTemplateTileFilter &filter, bool installed)
{
    if (!filter.ProduktKategorien.isEmpty()
        && !filter.ProduktKategorien.contains(definition.ProduktKategorie, Qt::CaseInsensitive))
        return false;
    if (!filter.KategorieId.isEmpty() && filter.KategorieId != QStringLiteral("*")
        && definition.Category != filter.KategorieId)
        return false;
    if (filter.Ansicht == TTemplateAnsicht::Installed && !installed)
        return false;
    if (filter.Ansicht == TTemplateAnsicht::NotInstalled && installed)
        return false;
    // Visibility comes last and can only hide further: a deprecated entry has no place in the
    // NotInstalled view, which has already turned installed ones away.
    switch (definition.Visibility) {
    case TPluginProjektTemplateVisibility::None:
        return false;
    case TPluginProjektTemplateVisibility::Deprecated:
        return installed;
    case TPluginProjektTemplateVisibility::All:
        break;
    }
    return true;
}

std::uint8_t State(const TPluginProjektTemplateDefinition &definition, const TPluginProjektTemplateEntry *installed,
                   bool showSource)
{
    std::uint8_t state = 0;
    if (!installed) {
        state = tsNotInstalled | tsGrey;
    } else if (TemplateFolder::IsVersionText(installed->Version) && TemplateFolder::IsVersionText(definition.Version)) {
        // The parts both versions have decide first; then the longer one is the newer (1.2 < 1.2.1).
        const QStringList a = installed->Version.trimmed().split(u'.');
        const QStringList b = definition.Version.trimmed().split(u'.');
        int order = 0;
        for (qsizetype i = 0; i < qMax(a.size(), b.size()) && order == 0; ++i) {
            // A missing part counts as 0: 1.2 against 1.2.1 compares 0 with 1 in the third round
            // and gives -1, while 1.2 and 1.2.0 come out equal.
            const qint64 x = i < a.size() ? a[i].toLongLong() : 0;
            const qint64 y = i < b.size() ? b[i].toLongLong() : 0;
            order = x < y ? -1 : (x > y ? 1 : 0);
        }
        // An equal or higher installed version leaves the state at 0, as does a non-empty
        // installed version when either text fails IsVersionText.
        if (order < 0)
            state = tsUpdate;
    } else if (installed->Version.isEmpty()) {
        // a package without "version.txt": any offered version is newer
        state = tsUpdate;
    }
    if (showSource)
        state |= tsSource;
    return state;
}

bool CatalogueUpdateDue(const QDateTime &lastUpdate, const QDateTime &now, bool failedBefore)
{
    if (failedBefore)
        return false;
    // Calendar days count, not hours: a fetch at 23:59 is due again at 00:01. Without a valid last
    // fetch it is due at once.
    return !lastUpdate.isValid() || lastUpdate.date() < now.date();
}

} // namespace pelvaro::TemplateTiles
