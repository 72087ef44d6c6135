#pragma once

// A plug-in working directory of scratch folders for the storage tests: a
// template "tpl" with layouts L1 (backgrounds "blau", "rot") and L2 ("gruen"),
// a category "kat" made from it, working images, and pages written as XML.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {
class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
} // namespace pelvaro

namespace pelvaro::test {

struct ProjektWork
{
    // Builds the folders below root (which must exist) as a deletable root.
    explicit ProjektWork(const QString &root, bool doubleSided = false);
    ~ProjektWork();

    QString Work() const { return root + u'/'; }
    QString Save() const { return root + QStringLiteral("/save"); }
    QString Temp() const { return root + QStringLiteral("/temp/kat"); }
    QString Templates() const { return root + QStringLiteral("/vorlagen"); }
    // A small JPEG of that colour written to the path; returns the path.
    static QString WriteImage(const QString &path, unsigned rgb, int size = 16);
    // The working definition: the template loaded.
    std::unique_ptr<TPluginProjektDefinition> LoadTemplate() const;
    // A page from the inside of <areas> and its sides.
    static std::unique_ptr<TPluginProjektPageLayout> Page(const QByteArray &areas, const QByteArray &sides);
    static QByteArray ImageArea(const QString &file, const char *location, const char *side = "single",
                                const QByteArray &extra = QByteArray(), int width = 100);
    static QByteArray SingleSide(const char *layout = "L1", const char *background = "blau");
    // The file a stored path names below the working directory.
    static QString Resolve(const QString &work, const QString &stored);
    // sha256 of every file below the folder by relative path, sorted; dot folders included.
    static QStringList Manifest(const QString &folder);
    // Every entry below the folder, hidden ones too, by path relative to it: a
    // file's sha256 (hex; "unreadable" when it cannot be read), "folder", or
    // "link <target>". With `only`, the entries below those top-level names only.
    static QMap<QString, QByteArray> EntryManifest(const QString &folder, const QStringList &only = {});

    QString root;
    std::unique_ptr<TPluginProduktKategorie> kategorie;
};

// A photo book of two parts on the template of the work: cover "u"
// ("Umschlag") and inside "i" ("Inhalt"), neither standalone, combined as
// "buch" ("Buch").
struct ProjektKombination
{
    explicit ProjektKombination(const ProjektWork &work);
    ~ProjektKombination();
    std::vector<const TPluginProduktKategorie *> All() const;

    std::unique_ptr<TPluginProduktKategorie> u, i, buch;
};

} // namespace pelvaro::test
