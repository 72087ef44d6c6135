/*
 * Keeps an order's lines together with a parallel set of pricing data. The lines sit in
 * m_positionen, while m_preis holds two rows per line under the same index, and an attached line
 * points back to them through m_arrays and m_index. InsertEintrag, RemovePosition and
 * ClearPositionen change all three arrays together and draw a new stamp, so the price check can
 * walk the compact rows alone. Each row can also remember where its article stands in a catalogue,
 * which holds only for the catalogue stamp in ArtikelStand. Sums are worked out by
 * TAuftragStatistik on request, whereas Volumes and TotalKB keep what the last CountVolumes
 * stored.
 */
#include "uauftrag.h"

#include "business/settings/uapplicationsettings.h"
#include "uauftragpositionbild.h"
#include "uauftragstatistik.h"
#include "business/settings/uusersettings.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelkey.h"
#include "system/files/ufiletools.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace pelvaro {

namespace {
// Guards g_mediumSource, which is shared by all orders of the process.
std::mutex g_mediumMutex;
std::function<std::int64_t()> g_mediumSource;

// 700 MB, the size of a CD, when no settings say otherwise.
constexpr std::int64_t kDefaultMediumSize = std::int64_t(700) * 1024 * 1024;

// The recorder's medium size of the user settings ("mediasize", bytes).
std::int64_t UserSettingsMediumSize()
{
    // Without application settings, or with a stored size of zero or less, the default applies:
    // 700 * 1024 * 1024 = 734003200 bytes.
    if (TApplicationSettings::HasInstance()) {
        const std::int64_t size = TApplicationSettings::Instance().UserSettings().Recorder.MediaSize;
        if (size > 0)
            return size;
    }
    return kDefaultMediumSize;
}
} // namespace

TAuftrag::TAuftrag()
    : m_zahlungsArt(std::make_unique<TZahlungsArtKeine>())
    , m_gutschein(std::make_unique<TGutschein>())
{
    // An order without lines takes a stamp too, so two fresh orders never compare as equal.
    NeuerAufbau();
}

void TAuftrag::NeuerAufbau()
{
    // The counter is shared by all orders. fetch_add returns the old value, so the first stamp is
    // 1 and the 0 of an unset m_aufbau is not handed out. Relaxed order is enough because the
    // number only has to be unique; no other data is published through it.
    static std::atomic<std::uint64_t> last{0};
    m_aufbau = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TAuftrag::~TAuftrag()
{
    // Iterators may keep lines alive longer than the order. Those lines must let go of m_preis
    // before it is destroyed, or their fields would read freed rows.
    Release();
}

TAuftragPreisFelder TAuftrag::ReadPreisFelder(const TAuftragEintrag &entry)
{
    TAuftragPreisFelder felder;
    // The row keeps a writable pointer because FindPositionByArtikelNr hands the line out through
    // it.
    felder.Line = const_cast<TAuftragEintrag *>(&entry);
    felder.Art = entry.GetArt();
    if (const TAuftragPosition *line = AsPosition(&entry)) {
        felder.Key = ArtikelKey(line->ArtikelNr);
        const QString &text = line->Text.isEmpty() ? line->Bezeichnung : line->Text;
        // The text is held by address and length, not copied. The row therefore has to be read
        // again once the line's string changes its buffer, which AuftragPreisFelderAktualisieren
        // does.
        felder.TextDaten = text.constData();
        felder.TextLaenge = static_cast<std::int32_t>(std::min<qsizetype>(text.size(), INT32_MAX));
        if (const TAuftragPositionBild *bild = AsBild(line)) {
            felder.ParentId = bild->ParentId;
            felder.ProduktLinie = !bild->ProduktLinie().IsEmpty();
        }
    }
    return felder;
}

TAuftragPreisKern TAuftrag::ReadPreisKern(const TAuftragEintrag &entry)
{
    TAuftragPreisKern kern;
    std::int32_t parentId = 0;
    if (const TAuftragPosition *line = AsPosition(&entry)) {
        kern.Preis = line->Preis;
        kern.Anzahl = line->Anzahl;
        if (const TAuftragPositionBild *bild = AsBild(line)) {
            parentId = bild->ParentId;
            kern.Set(TAuftragPreisKern::System, bild->SystemPosition);
            kern.Set(TAuftragPreisKern::Aktion, bild->PreisAktion);
        }
    }
    // parentId is still 0 here for entries that are not picture lines.
    kern.SetArt(entry.GetArt(), parentId);
    return kern;
}

namespace {

// The entry's article where it is open and the line knows its place in the
// catalogue the order's places refer to (or they refer to none yet: then to
// that one from now on). What the price check's look-up would give.
void ArtikelOrtNehmen(const TAuftragPreisFelder &felder, TAuftragPreisKern &kern, std::uint64_t &stand)
{
    // A place already found is kept, and without a key there is nothing to compare the line's
    // place with.
    if (kern.ArtikelIndex() != TAuftragPreisKern::ArtikelOffen || felder.Key == 0)
        return;
    const TAuftragPosition *line = AsPosition(felder.Line);
    if (!line)
        return;
    const TAuftragArtikelOrt &ort = line->ArtikelOrt();
    // The line's place counts only if it was found for the present key and in the order's own
    // catalogue. With an order stamp of 5, a place from catalogue 7 is refused and the article
    // stays open for the price check; with an order stamp of 0 it is taken and the order's stamp
    // becomes 7.
    if (ort.Stand == 0 || ort.Key != felder.Key || (stand != 0 && stand != ort.Stand))
        return;
    stand = ort.Stand;
    // The second argument says that the line shows the catalogue's own name. Comparing address and
    // length settles this without reading the characters; an equal text in another buffer counts
    // as different.
    kern.SetArtikel(ort.Index,
                    ort.Index >= 0 && ort.NameDaten == felder.TextDaten && ort.NameLaenge == felder.TextLaenge);
}

} // namespace

void AuftragPreisFelderAktualisieren(const TAuftragEintrag &entry)
{
    if (TAuftragPreisFelder *felder = entry.PreisFelder()) {
        // The article found for the line stays while its number and the text
        // it shows do; a number that gives no key may have changed with any
        // text.
        const TAuftragPreisFelder before = *felder;
        *felder = TAuftrag::ReadPreisFelder(entry);
        // Price, count and marks are left alone, since an attached line keeps those values in this
        // row. Only the kind and the article's place are derived again.
        TAuftragPreisKern &kern = *entry.PreisKern();
        kern.SetArt(felder->Art, felder->ParentId);
        if (before.Key == 0 || felder->Key != before.Key || felder->TextDaten != before.TextDaten
            || felder->TextLaenge != before.TextLaenge)
            kern.SetArtikel(TAuftragPreisKern::ArtikelOffen, false);
        // A place opened just above can be filled again at once if the line already knows its new
        // article.
        ArtikelOrtNehmen(*felder, kern, entry.m_arrays->ArtikelStand);
    }
}

TAuftragArtikelOrt TAuftrag::FindArtikelOrt(const TArtikelKatalog &katalog, std::uint64_t key, const QString &number)
{
    TAuftragArtikelOrt ort;
    ort.Stand = katalog.Stand();
    ort.Key = key;
    ort.Index = katalog.FindArtikelIndex(key, number);
    // A place above the limit of the compact entry is given as -1, the same result as for an
    // article that was not found.
    if (ort.Index > TAuftragPreisKern::GroessterOrt)
        ort.Index = -1;
    if (ort.Index >= 0) {
        const QString &name = katalog.ZeilenTextAt(ort.Index).Name;
        ort.NameDaten = name.constData();
        ort.NameLaenge = static_cast<std::int32_t>(name.size());
    }
    return ort;
}

// The cast below is unchecked: the entry at this place must be a TAuftragPosition. The order's
// ArtikelStand is not touched here, so the caller has to finish its walk with ArtikelGefunden.
std::int32_t TAuftrag::FindArtikelIndex(std::size_t at, const TArtikelKatalog &katalog)
{
    const TAuftragPreisFelder &felder = m_preis.Felder[at];
    const TAuftragArtikelOrt ort =
        FindArtikelOrt(katalog, felder.Key, static_cast<const TAuftragPosition *>(felder.Line)->ArtikelNr);
    m_preis.Kern[at].SetArtikel(ort.Index, ort.Index >= 0 && ort.NameDaten == felder.TextDaten
                                               && ort.NameLaenge == felder.TextLaenge);
    return ort.Index;
}

// While this value stands, ArtikelOrtNehmen refuses every place, as the stamp is neither 0 nor
// that of a catalogue. Lines added or changed during the walk thus stay open instead of mixing two
// catalogues.
void TAuftrag::ArtikelNeuFinden()
{
    // Stands count up from 1 and never reach this.
    m_preis.ArtikelStand = UINT64_MAX;
}

// From here on lines may bring their own places from this catalogue. Called too early, it would
// pass off places of the former catalogue as places of this one.
void TAuftrag::ArtikelGefunden(const TArtikelKatalog &katalog)
{
    m_preis.ArtikelStand = katalog.Stand();
}

void TAuftrag::InsertEintrag(int index, TAuftragEintragPtr entry)
{
    // The plain pointer is taken first because entry is moved into the array below.
    TAuftragEintrag *line = entry.get();
    if (!line)
        return;
    // An entry belongs to one order at a time.
    Q_ASSERT(!line->m_arrays);
    // An index outside the order is pulled to its ends: with 3 lines, 9 appends at 3 and -1
    // inserts at 0.
    const auto at = static_cast<std::size_t>(std::clamp(index, 0, PositionCount()));
    // The arrays grow (by doubling) before any changes, so a failed
    // allocation leaves them alike.
    const auto grow = [](auto &array) {
        // The first line reserves 16 places and the 17th raises that to 32. The inserts below then
        // need no memory, so none of them can fail after another has gone through.
        if (array.size() == array.capacity())
            array.reserve(std::max<std::size_t>(16, array.capacity() * 2));
    };
    grow(m_positionen);
    grow(m_preis.Felder);
    grow(m_preis.Kern);
    // Both rows are read before the line is attached. Once m_arrays is set, its price fields look
    // into the arrays, where their values have yet to be placed.
    const TAuftragPreisFelder felder = ReadPreisFelder(*line);
    TAuftragPreisKern kern = ReadPreisKern(*line);
    ArtikelOrtNehmen(felder, kern, m_preis.ArtikelStand);
    m_positionen.insert(m_positionen.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    m_preis.Felder.insert(m_preis.Felder.begin() + static_cast<std::ptrdiff_t>(at), felder);
    m_preis.Kern.insert(m_preis.Kern.begin() + static_cast<std::ptrdiff_t>(at), kern);
    line->m_arrays = &m_preis;
    // Gives the new line its index and moves the following ones up by one; until then their
    // m_index points one row too low.
    Renumber(at);
    NeuerAufbau();
}

void TAuftrag::Renumber(std::size_t from)
{
    for (std::size_t i = from; i < m_positionen.size(); ++i)
        m_positionen[i]->m_index = static_cast<std::uint32_t>(i);
}

// Festhalten has to run while m_arrays is still set and the line's rows still exist, since it
// fetches the values from there. Callers therefore detach first and erase afterwards.
void TAuftrag::Loesen(TAuftragEintrag &entry)
{
    // The values the price check left in the arrays go back into the line.
    if (TAuftragPosition *line = AsPosition(&entry)) {
        line->Anzahl.Festhalten();
        line->Preis.Festhalten();
        if (TAuftragPositionBild *bild = AsBild(line)) {
            bild->ParentId.Festhalten();
            bild->SystemPosition.Festhalten();
            bild->PreisAktion.Festhalten();
        }
    }
    entry.m_arrays = nullptr;
}

void TAuftrag::Release()
{
    // A line no one else holds goes with the order: it keeps nothing.
    for (const TAuftragEintragPtr &line : m_positionen)
        if (line.use_count() > 1)
            Loesen(*line);
        else
            line->m_arrays = nullptr;
}

void TAuftrag::ClearPositionen()
{
    // Must come before the arrays are emptied, because lines still held elsewhere copy their
    // values out of them.
    Release();
    m_positionen.clear();
    m_preis.Felder.clear();
    m_preis.Kern.clear();
    m_preis.ArtikelStand = 0; // no entry refers to a catalogue
    NeuerAufbau();
}

void TAuftrag::Assign(const TAuftrag &source, bool withVoucher)
{
    // Assigning an order to itself without withVoucher would otherwise clear its own voucher.
    if (&source == this)
        return;
    AuftragId = source.AuftragId;
    ArchivId = source.ArchivId;
    ExportMediumDirectory = source.ExportMediumDirectory;
    m_kunde.Assign(&source.m_kunde);
    CdOnly = source.CdOnly;
    // Each order owns its payment, so the source's is cloned rather than shared.
    m_zahlungsArt = source.m_zahlungsArt->Clone();
    if (withVoucher)
        m_gutschein->Assign(source.m_gutschein.get());
    else
        m_gutschein->Clear();
}

void TAuftrag::InsertPosition(int index, std::unique_ptr<TAuftragEintrag> line)
{
    InsertEintrag(index, TAuftragEintragPtr(std::move(line)));
}

void TAuftrag::RemovePosition(const TAuftragEintrag *line)
{
    const int index = IndexOfPosition(line);
    if (index < 0)
        return;
    const auto at = static_cast<std::size_t>(index);
    Loesen(*m_positionen[at]);
    m_positionen.erase(m_positionen.begin() + index);
    m_preis.Felder.erase(m_preis.Felder.begin() + index);
    m_preis.Kern.erase(m_preis.Kern.begin() + index);
    Renumber(at);
    NeuerAufbau();
}

int TAuftrag::IndexOfPosition(const TAuftragEintrag *line) const
{
    // By address only: callers ask about lines they hold by pointer, which an
    // earlier removal (a parent taking its sub-lines along) may have freed.
    if (!line)
        return -1;
    // The line's own m_index would be quicker, but reading it would touch a line that may already
    // be freed.
    for (std::size_t i = 0; i < m_positionen.size(); ++i)
        if (m_positionen[i].get() == line)
            return static_cast<int>(i);
    return -1;
}

void TAuftrag::CountVolumes(std::int64_t mediumSize)
{
    std::int32_t volumes = 1;
    std::int64_t totalKb = 0;
    std::int64_t sum = 0;
    auto count = [&](std::int64_t size) {
        // Files are placed in order and never moved back to an earlier medium, and one that would
        // fill the medium exactly starts the next. With a medium of 100 and files of 60, 40 and
        // 30, the 40 opens medium 2, the 30 joins it, and the result is 2. An order without files
        // gives 1.
        if (sum + size >= mediumSize) {
            ++volumes;
            sum = 0;
        }
        sum += size;
    };
    for (const auto &line : m_positionen) {
        if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(line.get())) {
            const std::int64_t size = TFileTools::GetFileSize(bild->GetFileName());
            count(size);
            // Each file is rounded down by itself, so two files of 1500 bytes add 2 KB.
            totalKb += size / 1024;
        }
    }
    // The CD files go on filling the medium the pictures ended on. They count for the volumes but
    // not for TotalKB.
    if (CdOnly) {
        for (const auto &line : m_positionen) {
            if (const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(line.get()))
                count(TFileTools::GetFileSize(file->GetFileName()));
        }
    }
    // Stored only at the end: if reading a file size throws, the former figures remain.
    Volumes = volumes;
    TotalKB = totalKb;
}

void TAuftrag::CountVolumes()
{
    // The source is copied under the lock and called after it is released, so a source that itself
    // calls SetMediumSizeSource does not block on the mutex.
    std::function<std::int64_t()> source;
    {
        std::lock_guard<std::mutex> lock(g_mediumMutex);
        source = g_mediumSource;
    }
    CountVolumes(source ? source() : UserSettingsMediumSize());
}

void TAuftrag::SetMediumSizeSource(std::function<std::int64_t()> source)
{
    std::lock_guard<std::mutex> lock(g_mediumMutex);
    g_mediumSource = std::move(source);
}

std::vector<TAuftragPositionBild *> TAuftrag::GetBildPositionen() const
{
    std::vector<TAuftragPositionBild *> result;
    for (const auto &line : m_positionen) {
        if (auto *bild = AsBild(line.get()))
            result.push_back(bild);
    }
    return result;
}

TAuftragPosition *TAuftrag::FindPositionByArtikelNr(const QString &number) const
{
    const std::uint64_t key = ArtikelKey(number);
    for (const TAuftragPreisFelder &felder : m_preis.Felder) {
        // CD files are passed over because the cast below holds only for TAuftragPosition and its
        // subclasses.
        if (felder.Art == TAuftragEintrag::Art::CdFile || felder.Key != key)
            continue;
        auto *position = static_cast<TAuftragPosition *>(felder.Line);
        // An equal key other than 0 settles the match. Key 0 is shared by all numbers that give no
        // key, so there the numbers themselves are compared.
        if (key != 0 || position->ArtikelNr == number)
            return position;
    }
    return nullptr;
}

IAuftragPositionIteratorPtr TAuftrag::GetPositionIterator() const
{
    return std::make_shared<TAuftragPositionIterator>(m_positionen);
}

IAuftragPositionIteratorPtr TAuftrag::GetBildIterator() const
{
    return std::make_shared<TAuftragPositionBildIterator>(m_positionen);
}

IAuftragPositionIteratorPtr TAuftrag::GetCdFileIterator() const
{
    return std::make_shared<TAuftragPositionCdFileIterator>(m_positionen);
}

int TAuftrag::GetBildCount() const
{
    return static_cast<int>(std::count_if(m_positionen.begin(), m_positionen.end(), [](const TAuftragEintragPtr &line) {
        return AsBild(line.get()) != nullptr;
    }));
}

int TAuftrag::GetCdFileCount() const
{
    return static_cast<int>(std::count_if(m_positionen.begin(), m_positionen.end(), [](const TAuftragEintragPtr &line) {
        return dynamic_cast<const TAuftragPositionCdFile *>(line.get()) != nullptr;
    }));
}

void TAuftrag::SetZahlungsArt(std::unique_ptr<TZahlungsArtInformation> payment)
{
    // A null payment becomes TZahlungsArtKeine, because ZahlungsArt() dereferences the pointer
    // without a check.
    m_zahlungsArt = payment ? std::move(payment) : std::make_unique<TZahlungsArtKeine>();
}

double TAuftrag::GetBildSumme(bool usePrice, const QString &artikelNr, const QString &gruppenMuster) const
{
    // The statistic gets only the address of the criteria, which therefore must live until the
    // amount has been read.
    const TArtikelCriteria criteria(artikelNr, gruppenMuster);
    return TAuftragStatistik(*this, true, usePrice, &criteria).GesamtBetrag();
}

double TAuftrag::GetGesamtbetrag() const
{
    return TAuftragStatistik(*this, false, true, nullptr).GesamtBetrag();
}

std::int32_t TAuftrag::GetBildAnzahl() const
{
    return TAuftragStatistik(*this, true, true, nullptr).GesamtAnzahl();
}

int TAuftrag::AttachChanged(std::function<void()> handler)
{
    // Numbers start at 1 and are not reused, so detaching an old one cannot hit a later listener.
    // The map sorts by number, which gives the order of attaching.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(handler));
    return id;
}

void TAuftrag::DetachChanged(int id)
{
    m_listeners.erase(id);
}

void TAuftrag::NotifyChanged()
{
    // The round runs on this copy: a handler detached meanwhile by another is still called once
    // more, and one attached meanwhile is first called in the next round.
    const auto listeners = m_listeners; // handlers may detach themselves
    for (const auto &[id, handler] : listeners)
        handler();
}

} // namespace pelvaro
