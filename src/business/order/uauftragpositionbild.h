#pragma once

// A picture line: one image file printed as one article.

#include "uauftragposition.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/catalogue/uproduktlinie.h"

#include <QString>
#include <cstdint>

namespace pelvaro {

class TArtikel;

class TAuftragPositionBild : public TAuftragPosition
{
public:
    // Copy states of the image file.
    static constexpr std::uint8_t CopyOnMedium = 0;  // still on the customer's medium
    static constexpr std::uint8_t CopyCopied = 1;    // copied into the working directory
    static constexpr std::uint8_t CopyCreated = 2;   // created by the station

    TAuftragPositionBild(); // gets a new id

    // Read for every line by the price check and the totals (kept in the
    // order's pricing array as well).
    // Position id of the plug-in product this line belongs to.
    TPreisFeld<std::int32_t, PreisHeim::ParentId> ParentId{this, 0};
    std::int32_t PositionId = 0; // id of the line within a plug-in's product
    TPreisFeld<bool, PreisHeim::SystemPosition> SystemPosition{this, false};
    // A promotion price applies.
    TPreisFeld<bool, PreisHeim::PreisAktion> PreisAktion{this, false};

    QString Filename; // without directory
    const TOberflaeche *Oberflaeche = TOberflaeche::Keine();
    QString Directory;
    std::uint8_t CopyState = CopyOnMedium;
    std::int32_t Breite = 0;
    std::int32_t Hoehe = 0;
    const TOberflaeche *OberflaecheSupported = TOberflaeche::Keine();
    QString Checksum; // MD5 of the file, 32 upper-case hex digits
    QString FilenameOriginal;    // the file's name on the customer's medium
    QString AuspraegungCodes;    // blank-separated keys of the chosen option values
    std::int32_t ArtikelSeitePositionCnt = 0; // pages of a design product

    const QString &Id() const { return m_id; }
    const TProduktLinie &ProduktLinie() const { return m_produktLinie; }
    void SetProduktLinie(const TProduktLinie &line);

    // The base fields, then from a picture line every own field except the id.
    void Assign(const TAuftragPosition *source) override;
    QString GetFileName() const;
    // Takes number, name, dsc, both prices, product line, supported surface, size
    // and the system flag from the article.
    void SetArtikel(const TArtikel &article);
    bool HasSize() const { return Breite >= 1 && Hoehe >= 1; }
    bool HasParent() const { return ParentId != 0; }
    // Reads the file and stores its MD5; raises EInOutError when it cannot be read.
    void CalcMd5();

    // A new GUID in its standard text form.
    static QString CreateGuid();

private:
    QString m_id;
    TProduktLinie m_produktLinie;
};

// A data-disc file line of a whole-disc order (no price).
class TAuftragPositionCdFile : public TAuftragEintrag
{
public:
    TAuftragPositionCdFile() : TAuftragEintrag(Art::CdFile) {}

    QString Directory;
    QString FileName;
    bool Copied = false; // copied into the working directory

    QString GetFileName() const;
    void Assign(const TAuftragPositionCdFile *source)
    {
        if (source && source != this) {
            Directory = source->Directory;
            FileName = source->FileName;
            Copied = source->Copied;
        }
    }
};

// The entry as a picture line; nullptr for other entries.
inline TAuftragPositionBild *AsBild(TAuftragEintrag *entry)
{
    return entry && entry->GetArt() == TAuftragEintrag::Art::Bild ? static_cast<TAuftragPositionBild *>(entry) : nullptr;
}
inline const TAuftragPositionBild *AsBild(const TAuftragEintrag *entry)
{
    return AsBild(const_cast<TAuftragEintrag *>(entry));
}

} // namespace pelvaro
