#pragma once

// The article master "artikelstamm.zip": product lines, groups and articles with
// tier prices, promotions, surcharges and options, supplied by the lab.
//
// The catalogue is published as an immutable snapshot (TArtikelKatalogPtr). A load
// parses into a new catalogue and swaps it in only when the whole file was read;
// a failed load keeps the catalogue in use. Reloads happen only on the
// user-interface thread; other threads (the order sender and its optimiser) get
// the current snapshot without checking the file. Articles are handed out as
// TArtikelPtr, which keeps their catalogue alive after a reload.

#include "uartikelkatalog.h"
#include "business/settings/usettings.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pelvaro {

class TArtikelRepository : public TSettings
{
public:
    // directory: where the file lies (with a trailing separator); empty = the home directory.
    explicit TArtikelRepository(QString directory = QString());
    ~TArtikelRepository() override;

    // The program's instance, created (and loaded) on first use, alive until the end.
    static TArtikelRepository &Instance();

    QString ClassName() const override { return QStringLiteral("TArtikelRepository"); }
    QString FileName() const override { return QStringLiteral("artikelstamm.zip"); }
    bool StoredInHomeDir() const override { return true; }
    QString GetDirectory() const override;

    // Reads the file when it exists; a missing file is no error. On failure the
    // catalogue in use stays and the error is raised.
    void Load() override;
    void LoadFromXml(pugi::xml_document &doc) override;
    // Writes groups, articles and the product lines' default articles into the
    // stored document; everything else in the file stays.
    void Save() override;
    void SaveToXml(pugi::xml_document &doc) override;

    // Reloads when the file changed since the last load or save. Only on the
    // user-interface thread; a failed reload is logged and the old catalogue stays.
    void CheckReload();

    // The current catalogue (after the reload check).
    TArtikelKatalogPtr GetKatalog();
    // The current catalogue without looking at the file (any thread).
    TArtikelKatalogPtr Snapshot() const;

    // The article list of the current catalogue (after the reload check); it keeps
    // its catalogue alive while it is held. Edits go through SetArtikelList.
    std::shared_ptr<const TArtikelList> GetArtikelList();
    TArtikelPtr FindArtikel(const QString &number);
    std::shared_ptr<const TProduktLinie> FindProduktLinie(const QString &id);
    std::shared_ptr<const TArtikelGruppe> FindGruppe(const QString &id);
    TArtikelPtr GetCdArtikel();
    TArtikelPtr GetVersandArtikel();
    TArtikelPtr GetGrundgebuehrArtikel();
    TArtikelPtr GetDirektDruckArtikel();
    TArtikelPtr GetDirektDruckDoppelArtikel();
    TArtikelPtr GetDefaultArtikel();
    static QString GetFreitextArtikelNr() { return QStringLiteral("999"); }
    static QString GetErsparnisArtikelNr() { return QStringLiteral("1003"); }

    // Editing (user-interface thread; no reload check, no save): each publishes a
    // new catalogue.
    void AddGruppe(const QString &id, const QString &name, bool specialEffects);
    void ClearGruppen();
    void SetArtikelList(TArtikelList list);
    // Publishes an edited copy of the catalogue (the configuration's article page).
    void SetKatalog(const TArtikelKatalog &katalog);

    // Change listeners, called after every completed load in the order they attached.
    int AttachChanged(std::function<void()> handler);
    void DetachChanged(int id);
    void NotifyChanged();

    // How the "dealer" element is resolved; by default the dealer directory.
    void SetHaendlerLookup(TArtikelKatalog::HaendlerLookup lookup);

    // Identity of the file as last loaded or saved (modification time, size, inode);
    // 0 before the first load.
    QString FileDate() const;

private:
    QString CurrentFileStamp() const;
    void Publish(TArtikelKatalogPtr katalog);
    template <typename F>
    void Edit(F change);

    QString m_directory;
    mutable std::mutex m_mutex; // guards m_katalog and m_fileDate
    TArtikelKatalogPtr m_katalog;
    QString m_fileDate;
    QString m_loadingStamp; // taken before a load reads the file
    TArtikelKatalog::HaendlerLookup m_haendlerLookup;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

} // namespace pelvaro
