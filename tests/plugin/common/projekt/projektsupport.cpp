/*
 * Sets up a working directory on disk for the storage tests and describes its contents afterwards.
 * The ProjektWork constructor writes the template folder through the definition's own save and
 * adds two layout files by hand; LoadTemplate later reads that folder back through the normal
 * loader. Page, ImageArea and SingleSide make pages in memory whose sides name those layouts and
 * backgrounds. Manifest and EntryManifest turn a folder into comparable values, so a test can tell
 * whether a run changed it. ProjektKombination copies the category of an existing ProjektWork into
 * two parts and joins them under a third.
 */
#include "projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "support/testsupport.h"
#include "system/files/ufiletools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <pugixml.hpp>

namespace pelvaro::test {

namespace {

// Turns a failed write into an exception, so a broken setup ends the test at its cause and not
// later at a missing layout.
void WriteOrThrow(const QString &path, const QByteArray &bytes)
{
    if (!WriteFile(path, bytes))
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray TemplateLayout(const char *id, const QByteArray &backgrounds)
{
    // The id serves as layout id, as name and as the layoutid of the single side, so the side
    // refers back to its own layout.
    return QByteArray("<pagelayout id=\"") + id + "\" name=\"" + id + "\"><areas/><backgrounds>" + backgrounds
        + "</backgrounds><sides><side type=\"single\" layoutid=\"" + id + "\"/></sides></pagelayout>";
}

} // namespace

ProjektWork::ProjektWork(const QString &rootFolder, bool doubleSided)
    : root(rootFolder), kategorie(std::make_unique<TPluginProduktKategorie>())
{
    // Registered here and withdrawn in the destructor, so the permission for this root lasts as
    // long as the object.
    TFileTools::AddDeletableRoot(root);
    QDir().mkpath(Save());
    QDir().mkpath(Temp());
    const QString tpl = Templates() + QStringLiteral("/tpl");
    QDir().mkpath(tpl);
    TPluginProjektDefinition def;
    pugi::xml_document doc;
    const QByteArray xml = QByteArray("<template id=\"tpl\"><description>Vorlage</description><faktor>10</faktor>"
                                      "<defaultlayout/><width>1000</width><height>700</height><sided>")
        + (doubleSided ? "double" : "single") + "</sided><styles/></template>";
    doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    def.LoadFromXml(doc);
    // The folder is given by hand because this definition was parsed from memory and not loaded
    // from a directory.
    def.Directory = tpl;
    def.SaveToDirectory(tpl, false);
    // The layouts are written next to the saved definition, in the same folder that LoadTemplate
    // opens. The tests' default side uses L1 with "blau", so that id must stay in this file.
    WriteOrThrow(tpl + QStringLiteral("/l1.xml"),
              TemplateLayout("L1", "<background id=\"blau\" filename=\"blau.jpg\" textBgColor=\"clWhite\"/><background id=\"rot\" filename=\"rot.jpg\" textBgColor=\"clWhite\"/>"));
    WriteOrThrow(tpl + QStringLiteral("/l2.xml"), TemplateLayout("L2", "<background id=\"gruen\" filename=\"gruen.jpg\" textBgColor=\"clWhite\"/>"));
    kategorie->Id = QStringLiteral("kat");
    kategorie->Template = QStringLiteral("tpl");
    kategorie->Title = QStringLiteral("Fotobuch");
}

ProjektWork::~ProjektWork() { TFileTools::RemoveDeletableRoot(root); }

QString ProjektWork::WriteImage(const QString &path, unsigned rgb, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(rgb);
    if (!image.save(path, "JPEG"))
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

std::unique_ptr<TPluginProjektDefinition> ProjektWork::LoadTemplate() const
{
    auto def = std::make_unique<TPluginProjektDefinition>();
    def->Load(Templates() + QStringLiteral("/tpl"), false);
    return def;
}

std::unique_ptr<TPluginProjektPageLayout> ProjektWork::Page(const QByteArray &areas, const QByteArray &sides)
{
    // The page bears the id of template layout L1 but has an empty backgrounds list of its own.
    const QByteArray xml =
        "<pagelayout id=\"L1\" name=\"Seite\"><areas>" + areas + "</areas><backgrounds/><sides>" + sides + "</sides></pagelayout>";
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    auto page = std::make_unique<TPluginProjektPageLayout>();
    page->LoadFromXml(doc);
    return page;
}

QByteArray ProjektWork::ImageArea(const QString &file, const char *location, const char *side, const QByteArray &extra,
                                  int width)
{
    // An area of the right side starts at 600, one of another side at 10, so the two do not
    // overlap at the default width of 100. The extra XML goes in before the image element.
    return QByteArray("<imagearea ownerside=\"") + side + "\"><left>" + (QByteArray(side) == "right" ? "600" : "10")
        + "</left><top>10</top><width>" + QByteArray::number(width) + "</width><height>100</height>" + extra
        + "<image><filename>" + file.toUtf8() + "</filename><location>" + location
        + "</location><rotation>0</rotation><left>0</left><top>0</top><width>100</width><height>100</height></image>"
          "</imagearea>";
}

QByteArray ProjektWork::SingleSide(const char *layout, const char *background)
{
    return QByteArray("<side type=\"single\" enabled=\"1\" layoutid=\"") + layout + "\" background=\"" + background
        + "\"/>";
}

QStringList ProjektWork::Manifest(const QString &folder)
{
    QStringList lines;
    const QMap<QString, QByteArray> files = FileContents(folder);
    // One line is the path, a blank and the hash, for example "p/a.jpg 9f…". Renamed, added,
    // removed or changed files therefore show up as differing lines.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines << it.key() + u' '
                + QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
    lines.sort();
    return lines;
}

QMap<QString, QByteArray> ProjektWork::EntryManifest(const QString &folder, const QStringList &only)
{
    QMap<QString, QByteArray> manifest;
    // Hidden and System bring in dot entries and broken links. Without FollowSymlinks the walk
    // does not descend into linked folders, so a link cannot lead it out of the folder or round in
    // a circle.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        // The first path segment decides: with only = {"save"}, both "save" itself and
        // "save/p/a.jpg" stay, while "temp/kat" is skipped.
        if (!only.isEmpty() && !only.contains(name.section(u'/', 0, 0)))
            continue;
        const QFileInfo info(path);
        // Links must be tested first, since isDir follows a link and would report one that points
        // to a folder as "folder".
        if (info.isSymLink()) {
            manifest.insert(name, "link " + info.symLinkTarget().toUtf8());
        } else if (info.isDir()) {
            manifest.insert(name, "folder");
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // The file is hashed as a stream. A failed open or a failed read both end in
            // "unreadable", so such an entry still appears in the manifest.
            manifest.insert(name, file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex()
                                                                                          : QByteArray("unreadable"));
        }
    }
    return manifest;
}

} // namespace pelvaro::test

namespace pelvaro::test {
QString ProjektWork::Resolve(const QString &work, const QString &stored)
{
    if (stored.startsWith(u'/'))
        return stored;
    // No separator is added, so work must end in a slash, as Work() returns it: "/w/" and
    // "save\p\a.jpg" give "/w/save/p/a.jpg". The copy is needed because replace changes the string
    // in place.
    return work + QString(stored).replace(u'\\', u'/');
}

// Both parts start as copies of the category and so keep its template "tpl"; the book starts blank
// and is tied to them through the ids in Contains.
ProjektKombination::ProjektKombination(const ProjektWork &work)
    : u(std::make_unique<TPluginProduktKategorie>(*work.kategorie)),
      i(std::make_unique<TPluginProduktKategorie>(*work.kategorie)), buch(std::make_unique<TPluginProduktKategorie>())
{
    u->Id = QStringLiteral("u");
    u->Title = QStringLiteral("Umschlag");
    u->Standalone = false;
    i->Id = QStringLiteral("i");
    i->Title = QStringLiteral("Inhalt");
    i->Standalone = false;
    buch->Id = QStringLiteral("buch");
    buch->Title = QStringLiteral("Buch");
    buch->Contains = QStringList{QStringLiteral("u"), QStringLiteral("i")};
}

// Defined here because the header has just a forward declaration of the category, and unique_ptr
// needs the complete type to delete it.
ProjektKombination::~ProjektKombination() = default;

std::vector<const TPluginProduktKategorie *> ProjektKombination::All() const
{
    // The combination comes first, then its parts in the order of Contains. The pointers are
    // borrowed and must not outlive this object.
    return {buch.get(), u.get(), i.get()};
}

} // namespace pelvaro::test
