#pragma once

// The entries of an order: TAuftragEintrag is the common base of everything the
// order's line list holds (plain lines, picture lines, data-disc file lines).
//
// The order keeps what its pricing reads of every line in two arrays, one
// entry per line each in the order of the lines, so the price check and the
// totals walk a few contiguous bytes per line instead of the lines
// themselves. TAuftragPreisKern (16 bytes) holds what the walks read and
// write of every line: price, quantity, the article's place and the line's
// flags. TAuftragPreisFelder holds the rest, what only some lines' look-ups
// read: the line, its number's key, its text, its parent. Each value has one
// home in one of them. The values stay public fields of the line; a line in
// an order reads and writes them in the arrays (TPreisFeld, TPreisText), so
// the arrays can never disagree with the lines.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelvaro {

class TAuftrag;
struct TAuftragPreisFelder;
struct TAuftragPreisKern;
struct TAuftragPreisArrays;

class TAuftragEintrag
{
public:
    // What an entry is, fixed when it is made: the walks over an order's lines
    // (pricing, totals) tell the kinds apart by this tag instead of a type
    // look-up per entry.
    enum class Art : std::uint8_t { Position, Bild, CdFile };

    virtual ~TAuftragEintrag() = default;
    Art GetArt() const { return m_art; }

    // The entry's pricing fields in its order's array; nullptr while the entry
    // belongs to no order.
    TAuftragPreisFelder *PreisFelder() const;
    // The same line's entry in the order's compact array; nullptr likewise.
    TAuftragPreisKern *PreisKern() const;
    bool InAuftrag() const { return m_arrays != nullptr; }

protected:
    explicit TAuftragEintrag(Art art) : m_art(art) {}
    // A copy belongs to no order.
    TAuftragEintrag(const TAuftragEintrag &other) : m_art(other.m_art) {}
    TAuftragEintrag &operator=(const TAuftragEintrag &) { return *this; }

private:
    friend class TAuftrag;
    friend void AuftragPreisFelderAktualisieren(const TAuftragEintrag &entry);
    Art m_art;
    std::uint32_t m_index = 0;                 // place in the order
    TAuftragPreisArrays *m_arrays = nullptr; // the order's arrays
};

// What only some look-ups read of a line. Kept by the order
// (TAuftrag::PreisFelder).
struct TAuftragPreisFelder
{
    TAuftragEintrag *Line = nullptr;
    // ArtikelKey of the article number; 0 when the number does not pack into a
    // key (empty or longer than three characters): then the line's own
    // ArtikelNr tells.
    std::uint64_t Key = 0;
    // The characters and length of the text the line shows (its Text, else its
    // Bezeichnung): equal characters at an equal address are an equal text.
    // Only compared, never read through.
    const QChar *TextDaten = nullptr;
    std::int32_t TextLaenge = 0;
    std::int32_t ParentId = 0;
    TAuftragEintrag::Art Art = TAuftragEintrag::Art::Position;
    // A picture line that belongs to a product line.
    bool ProduktLinie = false;
};

// What the walks over an order's lines read and write of each line, 16
// bytes: the price, the quantity, the article's place and the line's kind and
// flags in one number. The only home of these values while the line belongs
// to an order; the kind flags follow the line's Art and ParentId.
struct TAuftragPreisKern
{
    // The flags in the low bits of Ort.
    static constexpr std::int32_t CdFile = 1;      // a data-disc file, no order line
    static constexpr std::int32_t Preiszeile = 2;  // a picture line that is no design product's sub-line
    static constexpr std::int32_t System = 4;      // SystemPosition
    static constexpr std::int32_t Aktion = 8;      // PreisAktion
    // Found with the article: the line shows its article's name as that
    // catalogue's row texts hold it (the same characters at the same address,
    // TArtikelKatalog::ZeilenTextAt). A changed text opens the article again.
    static constexpr std::int32_t Name = 16;
    static constexpr int FlagBits = 5;
    static constexpr std::int32_t Flags = (std::int32_t(1) << FlagBits) - 1;
    // Article places up to this fit beside the flags; a catalogue's places
    // beyond it count as no article (no catalogue comes near).
    static constexpr std::int32_t GroessterOrt = INT32_MAX >> FlagBits;
    // The article's place while it is not found yet (-1: the catalogue has
    // no such article).
    static constexpr std::int32_t ArtikelOffen = -2;

    double Preis = 0;
    std::int32_t Anzahl = 0;
    // The place of the line's article in the catalogue the order's
    // ArtikelStand names, found once by the price check (ArtikelOffen until
    // then, and again after the number or the text changes), shifted left by
    // FlagBits and or-ed with the flags: negative while the article is open
    // or not held.
    std::int32_t Ort = std::int32_t(std::uint32_t(ArtikelOffen) << FlagBits);

    std::int32_t ArtikelIndex() const { return Ort >> FlagBits; }
    bool Has(std::int32_t flag) const { return (Ort & flag) != 0; }
    // A picture line of an article the catalogue holds, no sub-line: the
    // lines the price check groups by article.
    bool IstPreiszeile() const { return Ort >= 0 && (Ort & Preiszeile) != 0; }

    void Set(std::int32_t flag, bool on) { Ort = on ? (Ort | flag) : (Ort & ~flag); }
    // The article's place, and whether the line shows its name.
    void SetArtikel(std::int32_t index, bool name)
    {
        Ort = std::int32_t(std::uint32_t(index) << FlagBits) | (Ort & Flags & ~Name) | (name ? Name : 0);
    }
    // The kind flags of a line of that kind and parent.
    void SetArt(TAuftragEintrag::Art art, std::int32_t parentId)
    {
        Set(CdFile, art == TAuftragEintrag::Art::CdFile);
        Set(Preiszeile, art == TAuftragEintrag::Art::Bild && parentId == 0);
    }
};
static_assert(sizeof(TAuftragPreisKern) == 16);

// The order's two arrays, one entry per line each, in the order of the lines.
struct TAuftragPreisArrays
{
    std::vector<TAuftragPreisFelder> Felder;
    std::vector<TAuftragPreisKern> Kern;
    // The Stand of the catalogue the entries' article places refer to
    // (TAuftrag::ArtikelStand); 0: none yet, every entry's article open.
    std::uint64_t ArtikelStand = 0;
};

// Where a line's article stands in the catalogue it was taken from, found
// when the line took it (TAuftragPositionBild::SetArtikel): what the price
// check's look-up gives for the article number of that key in the catalogue
// of that Stand, and the characters of the name that catalogue's row texts
// hold there. The order takes it for the line while the line's number has
// that key and the order's places refer to that catalogue, so a fresh
// order's first pricing looks no article up.
struct TAuftragArtikelOrt
{
    std::uint64_t Stand = 0; // 0: none known
    std::uint64_t Key = 0;   // never 0 where Stand is given
    std::int32_t Index = -1; // -1: that catalogue has no such article
    std::int32_t NameLaenge = 0;
    const QChar *NameDaten = nullptr; // only compared, never read through
};

inline TAuftragPreisFelder *TAuftragEintrag::PreisFelder() const
{
    return m_arrays ? &m_arrays->Felder[m_index] : nullptr;
}

inline TAuftragPreisKern *TAuftragEintrag::PreisKern() const
{
    return m_arrays ? &m_arrays->Kern[m_index] : nullptr;
}

// Fills the entry's pricing fields in its order's arrays from the entry's
// texts, kind and parent (its article opened where its number or text
// changed); nothing while it belongs to no order.
void AuftragPreisFelderAktualisieren(const TAuftragEintrag &entry);

// Where a TPreisFeld's value lives while its line belongs to an order: read
// and written in the line's entries of the order's arrays.
namespace PreisHeim {
struct Anzahl
{
    static std::int32_t Lesen(const TAuftragEintrag &e) { return e.PreisKern()->Anzahl; }
    static void Schreiben(const TAuftragEintrag &e, std::int32_t v) { e.PreisKern()->Anzahl = v; }
};
struct Preis
{
    static double Lesen(const TAuftragEintrag &e) { return e.PreisKern()->Preis; }
    static void Schreiben(const TAuftragEintrag &e, double v) { e.PreisKern()->Preis = v; }
};
template <std::int32_t Flag>
struct KernFlag
{
    static bool Lesen(const TAuftragEintrag &e) { return e.PreisKern()->Has(Flag); }
    static void Schreiben(const TAuftragEintrag &e, bool v) { e.PreisKern()->Set(Flag, v); }
};
using SystemPosition = KernFlag<TAuftragPreisKern::System>;
using PreisAktion = KernFlag<TAuftragPreisKern::Aktion>;
struct ParentId
{
    static std::int32_t Lesen(const TAuftragEintrag &e) { return e.PreisFelder()->ParentId; }
    static void Schreiben(const TAuftragEintrag &e, std::int32_t v)
    {
        TAuftragPreisFelder &felder = *e.PreisFelder();
        felder.ParentId = v;
        e.PreisKern()->SetArt(felder.Art, v);
    }
};
} // namespace PreisHeim

// A number or flag of a line that pricing reads: used like the plain value.
// While the line belongs to an order the value is its entry in the order's
// arrays (writing it writes there, reading it reads there; Heim says where),
// so the price check sets the prices of a long order in the arrays without
// going to each line; when the line leaves the order it keeps the value as
// it stood (Festhalten). A copy is a plain value of its own.
template <typename T, typename Heim>
class TPreisFeld
{
public:
    TPreisFeld(TAuftragEintrag *owner, T value) : m_owner(owner), m_value(value) {}
    TPreisFeld(const TPreisFeld &other) : m_value(other.Get()) {}
    TPreisFeld &operator=(const TPreisFeld &other) { return *this = other.Get(); }
    TPreisFeld &operator=(T value)
    {
        m_value = value;
        if (m_owner && m_owner->InAuftrag())
            Heim::Schreiben(*m_owner, value);
        return *this;
    }
    operator T() const { return Get(); }
    T Get() const
    {
        if (m_owner && m_owner->InAuftrag())
            return Heim::Lesen(*m_owner);
        return m_value;
    }
    // Takes the value from the order's arrays; the order calls it before the
    // line leaves it.
    void Festhalten() { m_value = Get(); }

    TPreisFeld &operator+=(T value) { return *this = static_cast<T>(Get() + value); }
    TPreisFeld &operator-=(T value) { return *this = static_cast<T>(Get() - value); }
    TPreisFeld &operator++() { return *this += T(1); }
    TPreisFeld &operator--() { return *this -= T(1); }
    T operator++(int) { const T old = Get(); ++*this; return old; }
    T operator--(int) { const T old = Get(); --*this; return old; }

private:
    TAuftragEintrag *m_owner = nullptr;
    T m_value;
};

// A text of a line that pricing reads (article number, name, free text): a
// QString whose assignment also updates the line's entry in its order's
// array. What would change the text in place is not offered; assign a new
// text instead. A copy is a plain text of its own.
class TPreisText : public QString
{
public:
    explicit TPreisText(TAuftragEintrag *owner) : m_owner(owner) {}
    TPreisText(const TPreisText &other) : QString(other) {}
    TPreisText &operator=(const TPreisText &other)
    {
        QString::operator=(static_cast<const QString &>(other));
        Changed();
        return *this;
    }
    template <typename S>
    TPreisText &operator=(S &&text)
    {
        QString::operator=(std::forward<S>(text));
        Changed();
        return *this;
    }

    // Read access only.
    const QChar operator[](qsizetype i) const { return QString::operator[](i); }
    const QChar *data() const { return QString::constData(); }
    QString::const_iterator begin() const { return QString::cbegin(); }
    QString::const_iterator end() const { return QString::cend(); }

    template <typename... A> void append(A &&...) = delete;
    template <typename... A> void prepend(A &&...) = delete;
    template <typename... A> void insert(A &&...) = delete;
    template <typename... A> void remove(A &&...) = delete;
    template <typename... A> void replace(A &&...) = delete;
    template <typename... A> void fill(A &&...) = delete;
    template <typename... A> void resize(A &&...) = delete;
    template <typename... A> void truncate(A &&...) = delete;
    template <typename... A> void chop(A &&...) = delete;
    template <typename... A> void clear(A &&...) = delete;
    template <typename... A> void squeeze(A &&...) = delete;
    template <typename... A> void reserve(A &&...) = delete;
    template <typename... A> void detach(A &&...) = delete;
    template <typename... A> void swap(A &&...) = delete;
    template <typename... A> void setNum(A &&...) = delete;
    template <typename... A> void setUnicode(A &&...) = delete;
    template <typename... A> void setUtf16(A &&...) = delete;
    template <typename... A> void setRawData(A &&...) = delete;
    template <typename... A> void push_back(A &&...) = delete;
    template <typename... A> void push_front(A &&...) = delete;
    template <typename... A> void erase(A &&...) = delete;
    template <typename... A> void removeIf(A &&...) = delete;
    template <typename... A> void shrink_to_fit(A &&...) = delete;
    template <typename A> TPreisText &operator+=(A &&) = delete;

private:
    void Changed() const
    {
        if (m_owner)
            AuftragPreisFelderAktualisieren(*m_owner);
    }
    TAuftragEintrag *m_owner = nullptr;
};

// A plain order line: fees, delivery, free text, savings and plug-in lines.
// Field names follow the order file.
class TAuftragPosition : public TAuftragEintrag
{
public:
    TAuftragPosition() : TAuftragEintrag(Art::Position) {}
    TAuftragPosition(const TAuftragPosition &) = delete;
    TAuftragPosition &operator=(const TAuftragPosition &) = delete;

    TPreisFeld<std::int32_t, PreisHeim::Anzahl> Anzahl{this, 0}; // quantity
    // Unit price charged (set by the price check).
    TPreisFeld<double, PreisHeim::Preis> Preis{this, 0};
    double PreisBasis = 0;   // unit price before the price check
    TPreisText ArtikelNr{this};
    TPreisText Bezeichnung{this}; // article name
    TPreisText Text{this};        // free text; shown instead of the name when not empty
    QString Dsc;                  // text for the order description file

    // Copies the seven fields from any order line, and where its article stands.
    virtual void Assign(const TAuftragPosition *source);

    // Where the article the line took stands in its catalogue; none when the
    // line took no article of a catalogue.
    const TAuftragArtikelOrt &ArtikelOrt() const { return m_artikelOrt; }

protected:
    explicit TAuftragPosition(Art art) : TAuftragEintrag(art) {}
    TAuftragArtikelOrt m_artikelOrt;
};

// The entry as an order line (picture lines included); nullptr for other entries.
inline TAuftragPosition *AsPosition(TAuftragEintrag *entry)
{
    return entry && entry->GetArt() != TAuftragEintrag::Art::CdFile ? static_cast<TAuftragPosition *>(entry) : nullptr;
}
inline const TAuftragPosition *AsPosition(const TAuftragEintrag *entry)
{
    return AsPosition(const_cast<TAuftragEintrag *>(entry));
}

} // namespace pelvaro
