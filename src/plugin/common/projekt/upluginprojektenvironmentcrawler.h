#pragma once

// The environment files of product combinations: those of <work>/save, the
// older "produktkombination.env" inside project folders, and the one-time
// migration from the older form to the newer.

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektEnvironment;

class TPluginProjektEnvironmentCrawler
{
public:
    explicit TPluginProjektEnvironmentCrawler(std::vector<const TPluginProduktKategorie *> categories);
    ~TPluginProjektEnvironmentCrawler();
    QString ClassName() const { return QStringLiteral("TPluginProjektEnvironmentCrawler"); }

    // Every ".env" file directly in the folder but "produktkombination.env", by
    // name; one equal to a listed one is dropped. A file that cannot be read is
    // logged and passed by, so one damaged file hides no other combination.
    void Execute(const QString &folder);
    TPluginProjektEnvironment *FindEnvironment(const QString &fileName) const;

    std::vector<std::unique_ptr<TPluginProjektEnvironment>> Environments;
    // Environment files that could not be read or were refused: file name and cause.
    std::vector<std::pair<QString, QString>> Refused;

protected:
    void Add(const QString &path);
    std::vector<const TPluginProduktKategorie *> m_categories;
};

class TPluginProjektEnvironmentOldCrawler : public TPluginProjektEnvironmentCrawler
{
public:
    using TPluginProjektEnvironmentCrawler::TPluginProjektEnvironmentCrawler;
    QString ClassName() const { return QStringLiteral("TPluginProjektEnvironmentOldCrawler"); }
    // Every "produktkombination.env" (any case) below the folder.
    void Execute(const QString &folder);
};

class TPluginProjektEnvironmentMigrator
{
public:
    // saveDir empty: the settings root's <work>/save.
    explicit TPluginProjektEnvironmentMigrator(std::vector<const TPluginProduktKategorie *> categories,
                                               const QString &saveDir = QString());
    QString ClassName() const { return QStringLiteral("TPluginProjektEnvironmentMigrator"); }

    // Writes a new environment file for every old one that is not superseded,
    // then deletes the old files; on failure the new files go and the old stay.
    // Errors: "%s.Execute".
    void Execute();
    // A direct sub-folder of the save folder holds "produktkombination.env".
    static bool NeedsMigration(const QString &saveDir);

    QStringList NewFiles;

private:
    QString SaveAsNewEnvironment(TPluginProjektEnvironment &environment, const QString &projectFolder);
    void DeleteOldEnvironments();
    std::vector<const TPluginProduktKategorie *> m_categories;
    QString m_saveDir;
};

} // namespace pelvaro
