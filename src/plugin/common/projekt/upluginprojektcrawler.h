#pragma once

// The saved projects of a folder (<work>/save): one entry per project folder
// with its name, dates, size, category and page count. A folder that cannot be
// read stays listed with its error and without category, so the load dialog
// can say so; those using the list for changes (migration, clean-ups) pass
// such entries by. Folders starting with "." are the save's own and not listed.

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektDefinition;

class TPluginProjektSaveEntry
{
public:
    bool HasError() const { return !Error.isEmpty(); }

    QString Name;
    QString Id;
    QString Error;
    QDateTime Modified;
    qint64 Size = 0;
    QDateTime Created;
    const TPluginProduktKategorie *Kategorie = nullptr; // not owned
    int PageCount = 0;
};

class TPluginProjektCrawler
{
public:
    explicit TPluginProjektCrawler(std::vector<const TPluginProduktKategorie *> categories, int maxAgeDays = -1);
    ~TPluginProjektCrawler();
    QString ClassName() const { return QStringLiteral("TPluginProjektCrawler"); }

    // Lists the project folders of the folder (by name); nothing when it does not exist.
    void Execute(const QString &folder);
    // The entry of that folder name, or nullptr.
    const TPluginProjektSaveEntry *Find(const QString &id) const;

    std::vector<std::unique_ptr<TPluginProjektSaveEntry>> Entries;
    QString Folder;
    int MaxAgeDays = -1;
    // Definitions are read as this one's class (nullptr: the base class).
    const TPluginProjektDefinition *DefinitionClass = nullptr;

private:
    std::vector<const TPluginProduktKategorie *> m_categories;
};

// Project names of combinations carry " - " and the category's title.
class TPluginProjektSaveNameExtender
{
public:
    explicit TPluginProjektSaveNameExtender(std::vector<const TPluginProduktKategorie *> categories)
        : m_categories(std::move(categories))
    {
    }
    QString ExtendName(const QString &name, const TPluginProduktKategorie &category) const;
    // The first category (in list order) whose suffix ends the name has it removed.
    QString RemoveExtension(const QString &name) const;
    const TPluginProduktKategorie *FindKategorie(const QString &name) const;

private:
    std::vector<const TPluginProduktKategorie *> m_categories;
};

} // namespace pelvaro
