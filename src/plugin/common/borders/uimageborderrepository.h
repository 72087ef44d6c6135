#pragma once

// The border catalogue: "config.zip" (a settings archive) in the folder
// "borders" beside the program, read again whenever the file changes, plus the
// borders that installed theme packages add while the plug-in runs.

#include "business/settings/usettings.h"
#include "plugin/common/borders/uimageborder.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace pelvaro {

class TImageBorderRepository : public TSettings
{
public:
    // A catalogue of the folder (with or without trailing separator); empty:
    // "borders" beside the program. Nothing is read until Load.
    explicit TImageBorderRepository(const QString &directory = QString());
    ~TImageBorderRepository() override;

    // The process-wide catalogue, read on first use. A catalogue that cannot
    // be read is logged and stays empty (its borders are unavailable).
    static TImageBorderRepository &Instance();
    // Drops the process-wide catalogue (the plug-in's unload, tests).
    static void FreeInstance();

    QString ClassName() const override { return QStringLiteral("TImageBorderRepository"); }
    QString FileName() const override { return QStringLiteral("config.zip"); }
    QString GetDirectory() const override;
    // Reads the catalogue when its file exists (none: no borders of its own).
    void Load() override;
    void LoadFromXml(pugi::xml_document &doc) override;
    // Raises "TImageBorderRepository.Save: Unsupported Method".
    void Save() override;

    // The first border whose id equals the id ignoring case; nullptr when
    // missing and allowed, else raises "TImageBorderRepository.GetBorder:
    // Border %s not found".
    const TImageBorder *GetBorder(const QString &id, bool allowMissing) const;
    // Known, its folder exists, and the parameter value is empty or one of its values.
    bool IsBorderAvailable(const QString &id, const QString &parameterValue) const;
    // Every border; unless skipReloadCheck, the catalogue is read again first
    // when its file's date changed (logged and emptied when it cannot be read).
    const std::vector<std::shared_ptr<TImageBorder>> &GetBorders(bool skipReloadCheck = false);
    // Reads the "config.zip" of another folder (a theme package's borders)
    // into this catalogue, with that folder as the catalogue folder meanwhile.
    void LoadFromDirectory(const QString &folder);
    // A theme border: kept through reloads until RemoveAddedBorders.
    void AddBorder(std::unique_ptr<TImageBorder> border);
    void RemoveAddedBorders();

    QString Version;

private:
    QDateTime FileDate() const;

    QString m_directory;
    QString m_loadDirectory; // set while LoadFromDirectory runs
    std::vector<std::shared_ptr<TImageBorder>> m_borders;
    std::vector<std::shared_ptr<TImageBorder>> m_added;
    QDateTime m_fileDate;
};

} // namespace pelvaro
