#pragma once

// One order line as a plug-in hands it to the station: which article under which
// designation, how many at which unit price, the print file and its preview
// picture, and how it hangs together with the other lines of one product (a main
// line and its child lines). Plain data: every setter stores, nothing checks.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TPluginAuftragPosition
{
public:
    QString ClassName() const { return QStringLiteral("TPluginAuftragPosition"); }

    // The article text: the article number (padded with blanks to three
    // characters), one blank, the designation.
    const QString &GetArtikel() const { return m_artikel; }
    void SetArtikel(const QString &value) { m_artikel = value; }
    double GetPreis() const { return m_preis; }
    void SetPreis(double value) { m_preis = value; }
    std::int32_t GetAnzahl() const { return m_anzahl; }
    void SetAnzahl(std::int32_t value) { m_anzahl = value; }
    const QString &GetFilename() const { return m_filename; }
    void SetFilename(const QString &value) { m_filename = value; }
    const QString &GetFilenameThumbnail() const { return m_filenameThumbnail; }
    void SetFilenameThumbnail(const QString &value) { m_filenameThumbnail = value; }
    std::int32_t GetPositionId() const { return m_positionId; }
    void SetPositionId(std::int32_t value) { m_positionId = value; }
    std::int32_t GetParentId() const { return m_parentId; }
    void SetParentId(std::int32_t value) { m_parentId = value; }
    // Pages priced with the product's page article; 0 when none.
    std::int32_t GetArtikelSeitePositionCnt() const { return m_artikelSeitePositionCnt; }
    void SetArtikelSeitePositionCnt(std::int32_t value) { m_artikelSeitePositionCnt = value; }

    // The article number, whole: the text before the blank that ends it (a
    // number shorter than three characters is padded, a longer one runs on to
    // its blank). "12  Kalender" -> "12", "1234 Kalender" -> "1234".
    QString GetArtikelNr() const;
    // The designation: everything after the blank that ends the number.
    QString GetBezeichnung() const;
    // Builds the article text from a number and a designation.
    static QString MakeArtikel(const QString &artikelNr, const QString &bezeichnung);

private:
    // Index of the blank that ends the article number, or the text's length.
    qsizetype NumberEnd() const;

    QString m_artikel;
    double m_preis = 0;
    std::int32_t m_anzahl = 0;
    QString m_filename;
    QString m_filenameThumbnail;
    std::int32_t m_positionId = 0;
    std::int32_t m_parentId = 0;
    std::int32_t m_artikelSeitePositionCnt = 0;
};

} // namespace pelvaro
