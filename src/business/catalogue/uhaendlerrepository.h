#pragma once

// The dealer directory "dealer.zip" supplied by the lab, with the head office id.
// Like the article master it reads into a new directory and swaps it in only when
// the whole file was read, and reloads when the file changes.

#include "business/settings/uhaendler.h"
#include "business/settings/usettings.h"

#include <QString>
#include <memory>
#include <mutex>

namespace pelvaro {

class THaendlerRepository : public TSettings
{
public:
    // directory: where the file lies (with a trailing separator); empty = the home directory.
    explicit THaendlerRepository(QString directory = QString());
    ~THaendlerRepository() override;

    static THaendlerRepository &Instance();

    QString ClassName() const override { return QStringLiteral("THaendlerRepository"); }
    QString FileName() const override { return QStringLiteral("dealer.zip"); }
    bool StoredInHomeDir() const override { return true; }
    QString GetDirectory() const override;

    // Reads the file when it exists; a missing file is no error.
    void Load() override;
    void LoadFromXml(pugi::xml_document &doc) override;
    // The station never writes this file: raises "THaendlerRepository.Save: Unsupported Method".
    void Save() override;

    void CheckReload();
    // After the reload check: the first dealer with the number; nullptr when none.
    std::shared_ptr<const THaendler> FindHaendler(std::int32_t id);
    TZentrale GetZentrale() const;
    QString GetVersion() const;
    int Count() const;

private:
    struct Daten
    {
        THaendlerList haendler;
        QString version;
        TZentrale zentrale;
    };
    std::shared_ptr<const Daten> Snapshot() const;

    QString m_directory;
    mutable std::mutex m_mutex;
    std::shared_ptr<const Daten> m_daten;
    QString m_fileDate;
};

} // namespace pelvaro
