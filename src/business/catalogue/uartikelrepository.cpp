/*
 * Keeps one catalogue behind a mutex-guarded shared pointer, which is replaced as a whole and
 * never altered in place. The getters compare the file's stamp with m_fileDate, load again when
 * the two differ, and then look things up in the one catalogue they took. Load takes the stamp and
 * hands it in m_loadingStamp to LoadFromXml, which records it, parses, publishes and then calls
 * the listeners. Edits change a copy of the current catalogue and publish that, without calling
 * the listeners.
 */
#include "uartikelrepository.h"

#include "business/settings/ufilestamp.h"
#include "uhaendlerrepository.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <pugixml.hpp>

namespace pelvaro {

namespace {

// Without an application object there is no user-interface thread to compare with, so the calling
// thread counts as it and may reload.
bool OnUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::optional<THaendler> FindInDirectory(std::int32_t id)
{
    if (const std::shared_ptr<const THaendler> dealer = THaendlerRepository::Instance().FindHaendler(id))
        return *dealer;
    return std::nullopt;
}

} // namespace

// Starts with an empty catalogue, so readers get a valid pointer before the first load. The stamp
// "0" is also what Load records for a missing file.
TArtikelRepository::TArtikelRepository(QString directory)
    : m_directory(std::move(directory))
    , m_katalog(std::make_shared<const TArtikelKatalog>())
    , m_fileDate(QStringLiteral("0"))
    , m_haendlerLookup(FindInDirectory)
{
}

TArtikelRepository::~TArtikelRepository() = default;

TArtikelRepository &TArtikelRepository::Instance()
{
    // Start-up creates the dealer directory first so the "dealer" element resolves.
    static const std::unique_ptr<TArtikelRepository> instance = [] {
        THaendlerRepository::Instance();
        return CreateSettings<TArtikelRepository>();
    }();
    return *instance;
}

QString TArtikelRepository::GetDirectory() const
{
    return m_directory.isEmpty() ? TSettings::GetDirectory() : m_directory;
}

QString TArtikelRepository::CurrentFileStamp() const
{
    return FileStamp(ArchivePath());
}

QString TArtikelRepository::FileDate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileDate;
}

void TArtikelRepository::Load()
{
    if (!QFileInfo::exists(ArchivePath())) {
        // A missing file resets only the stamp: the catalogue in use stays and no listener is
        // called.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileDate = QStringLiteral("0");
        return;
    }
    // The stamp of the file as it is before reading: a file replaced while it is
    // read then differs from it, and the next check loads it again.
    m_loadingStamp = CurrentFileStamp();
    TSettings::Load();
}

void TArtikelRepository::LoadFromXml(pugi::xml_document &doc)
{
    // The old dealer is copied out under the lock because parsing needs it after the lock is
    // released; readers are thus not held up while the file is parsed.
    THaendler previousDealer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previousDealer = m_katalog->Haendler;
        // The file is not read again until it changes, even when this load fails.
        m_fileDate = m_loadingStamp.isEmpty() ? CurrentFileStamp() : m_loadingStamp;
    }
    // Everything is read into a new catalogue; the one in use is replaced only
    // when the whole file was read.
    TArtikelKatalogPtr katalog = TArtikelKatalog::LoadFromXml(doc.document_element(), previousDealer, m_haendlerLookup);
    // Publishing comes first so that a handler asking for the catalogue gets the new one. Both
    // calls run without the mutex held: Publish locks it itself, and it is not recursive.
    Publish(std::move(katalog));
    NotifyChanged();
}

void TArtikelRepository::Save()
{
    TSettings::Save();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken after writing, so the program's own save does not look like a changed file to
    // CheckReload.
    m_fileDate = CurrentFileStamp();
}

void TArtikelRepository::SaveToXml(pugi::xml_document &doc)
{
    pugi::xml_node root = doc.document_element();
    // Snapshot instead of GetKatalog: a reload at this point could replace the edits that are
    // about to be saved.
    Snapshot()->SaveToXml(root);
}

void TArtikelRepository::CheckReload()
{
    if (!OnUiThread())
        return;
    // Held in a local because Load can fail before LoadFromXml has recorded a stamp. A listener
    // that calls a getter during the load starts no second one unless the file changed again, as
    // m_fileDate is set before the listeners run.
    const QString stamp = CurrentFileStamp();
    if (stamp == FileDate())
        return;
    try {
        Load();
    } catch (const std::exception &e) {
        {
            // A file that does not load is not tried again until it changes.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fileDate = stamp;
        }
        QString chain = ExceptionMessage(e);
        if (const auto *app = dynamic_cast<const ApplicationException *>(&e)) {
            for (const auto &inner : app->InnerMessages())
                chain += QStringLiteral(" / ") + inner.message;
        }
        LogError(QStringLiteral("TArtikelRepository.CheckReload: the article master could not be reloaded, "
                                "the catalogue in use stays: ") + chain);
    }
}

TArtikelKatalogPtr TArtikelRepository::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_katalog;
}

TArtikelKatalogPtr TArtikelRepository::GetKatalog()
{
    CheckReload();
    return Snapshot();
}

void TArtikelRepository::Publish(TArtikelKatalogPtr katalog)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_katalog = std::move(katalog);
}

std::shared_ptr<const TArtikelList> TArtikelRepository::GetArtikelList()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return std::shared_ptr<const TArtikelList>(k, &k->GetArtikelList());
}

TArtikelPtr TArtikelRepository::FindArtikel(const QString &number)
{
    // The lookup and Halten use the same k: fetching the catalogue twice could pair an article
    // with a newer catalogue that does not own it.
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->FindArtikel(number));
}

std::shared_ptr<const TProduktLinie> TArtikelRepository::FindProduktLinie(const QString &id)
{
    const TArtikelKatalogPtr k = GetKatalog();
    const TProduktLinie *line = k->FindProduktLinie(id);
    // The returned pointer shares ownership of the whole catalogue but points at the line. An
    // unknown id gives a truly empty pointer, which holds no catalogue.
    return line ? std::shared_ptr<const TProduktLinie>(k, line) : nullptr;
}

std::shared_ptr<const TArtikelGruppe> TArtikelRepository::FindGruppe(const QString &id)
{
    const TArtikelKatalogPtr k = GetKatalog();
    const TArtikelGruppe *group = k->FindGruppe(id);
    return group ? std::shared_ptr<const TArtikelGruppe>(k, group) : nullptr;
}

TArtikelPtr TArtikelRepository::GetCdArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetCdArtikel());
}

TArtikelPtr TArtikelRepository::GetVersandArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetVersandArtikel());
}

TArtikelPtr TArtikelRepository::GetGrundgebuehrArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetGrundgebuehrArtikel());
}

TArtikelPtr TArtikelRepository::GetDirektDruckArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetDirektDruckArtikel());
}

TArtikelPtr TArtikelRepository::GetDirektDruckDoppelArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetDirektDruckDoppelArtikel());
}

TArtikelPtr TArtikelRepository::GetDefaultArtikel()
{
    const TArtikelKatalogPtr k = GetKatalog();
    return TArtikelKatalog::Halten(k, k->GetDefaultArtikel());
}

// If the change throws, nothing is published. Copying and publishing lock separately, so of two
// edits running at once the later would drop the earlier one's change; edits must stay on one
// thread.
template <typename F>
void TArtikelRepository::Edit(F change)
{
    auto copy = std::make_shared<TArtikelKatalog>(*Snapshot());
    change(*copy);
    Publish(std::move(copy));
}

void TArtikelRepository::AddGruppe(const QString &id, const QString &name, bool specialEffects)
{
    Edit([&](TArtikelKatalog &k) { k.AddGruppe(id, name, specialEffects); });
}

void TArtikelRepository::ClearGruppen()
{
    Edit([](TArtikelKatalog &k) { k.ClearGruppen(); });
}

void TArtikelRepository::SetArtikelList(TArtikelList list)
{
    Edit([&](TArtikelKatalog &k) { k.SetArtikelList(std::move(list)); });
}

void TArtikelRepository::SetKatalog(const TArtikelKatalog &katalog)
{
    Publish(std::make_shared<const TArtikelKatalog>(katalog));
}

int TArtikelRepository::AttachChanged(std::function<void()> handler)
{
    // Ids rise from 1 and the map is sorted by id, which gives the calling order. Detaching an
    // unknown id does nothing.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(handler));
    return id;
}

void TArtikelRepository::DetachChanged(int id)
{
    m_listeners.erase(id);
}

void TArtikelRepository::NotifyChanged()
{
    const auto listeners = m_listeners; // handlers may detach themselves
    for (const auto &[id, handler] : listeners)
        handler();
}

void TArtikelRepository::SetHaendlerLookup(TArtikelKatalog::HaendlerLookup lookup)
{
    // Takes effect with the next load; the dealer in the current catalogue is not resolved again.
    m_haendlerLookup = std::move(lookup);
}

} // namespace pelvaro
