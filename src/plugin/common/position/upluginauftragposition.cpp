/*
 * Splits and joins the article text at one blank, looked for from index 3 so that padding inside a
 * short number does not count.
 */
#include "upluginauftragposition.h"

namespace pelvaro {

qsizetype TPluginAuftragPosition::NumberEnd() const
{
    const qsizetype blank = m_artikel.indexOf(u' ', 3);
    return blank < 0 ? m_artikel.size() : blank;
}

QString TPluginAuftragPosition::GetArtikelNr() const
{
    return m_artikel.left(NumberEnd()).trimmed();
}

QString TPluginAuftragPosition::GetBezeichnung() const
{
    // Without such a blank this starts past the end and gives an empty string.
    return m_artikel.mid(NumberEnd() + 1);
}

QString TPluginAuftragPosition::MakeArtikel(const QString &artikelNr, const QString &bezeichnung)
{
    return artikelNr.leftJustified(3, u' ') + u' ' + bezeichnung;
}

} // namespace pelvaro
